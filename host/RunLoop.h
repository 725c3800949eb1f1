// The main thread's run loop: the screen's refresh clock, the display links it fires, work put off
// to a later turn and work posted from other threads. In real time the screen refreshes at 60 Hz on
// the monotonic clock; the loop sleeps until the next refresh a link is due at, and a refresh that
// passes while the loop is busy is dropped, never caught up. In virtual time (headless) every turn
// is the next refresh, exactly 1/60 s after the last, and nothing sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class DisplayLink;

class RunLoop {
public:
    static constexpr int kRefreshesPerSecond = 60;
    enum class Time { Real, Virtual };

    // The loop of the main thread.
    static RunLoop& main();

    // Switches the clock; the refresh count and the time start again from 0.
    void setTime(Time time);
    Time time() const { return _time; }
    // Microseconds since the clock started: real, or floor(refresh x 10^6 / 60) in virtual time.
    int64_t nowMicroseconds() const;
    // The last refresh the loop reached (0 before the first).
    uint64_t refreshCount() const { return _refresh; }

    // Runs work on this thread at the end of the next turn, after that turn's links (main thread).
    void performLater(std::function<void()> work);
    // Runs work on the main thread at the start of the next turn, waking a sleeping loop. Any thread.
    void performOnMainThread(std::function<void()> work);

    // The platform's event queue: poll(timeoutMs) hands every pending event on, waiting up to
    // timeoutMs for the first one (0: no waiting, -1: until one comes); wake() ends such a wait
    // from any thread. A source that cannot wait well (waits false) is only polled, and the loop
    // waits on a condition variable itself, as it does without a source.
    struct EventSource {
        std::function<void(int timeoutMs)> poll;
        std::function<void()> wake;
        bool waits = true;
    };
    void setEventSource(EventSource source);

    // Hooks run once per turn: before the links fire (layout, scripted input) and after a refresh
    // fired its links.
    using Hook = std::function<void(uint64_t refresh)>;
    void setBeforeRefreshHook(Hook hook) { _beforeRefresh = std::move(hook); }
    void setAfterRefreshHook(Hook hook) { _afterRefresh = std::move(hook); }

    // One turn: events, work from other threads, the refresh (links due at it), then the work put
    // off to this turn. In real time it first sleeps until there is something to do.
    void runTurn();
    // Turns until stop(), or until the virtual clock has run frames refreshes (-1: no limit).
    void run(long frames = -1);
    // Test hooks: turns for n refreshes; turns until pred() holds (true) or maxRefreshes pass (false).
    void runFrames(long n);
    bool runUntil(const std::function<bool()>& pred, long maxRefreshes);

    void stop() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // Lets turns run again after stop().
    void resume() { _stopped = false; }
    // Back to a fresh loop with no links, no work and the clock at 0 (tests).
    void reset();

    // Display links registered now.
    size_t liveLinkCount() const;

    // Turns so far that handled an event or ran work other than links (posted, put off): a count that
    // moves whenever something outside the display links may have changed what the program shows.
    uint64_t workCount() const { return _work; }
    void noteWork() { ++_work; }

private:
    friend class DisplayLink;
    struct LinkState {
        std::function<void()> target;
        int interval = 1;
        uint64_t addedAt = 0;
        bool valid = true;
    };

    RunLoop();
    uint64_t refreshAt(int64_t microseconds) const;
    int64_t microsecondsOfRefresh(uint64_t refresh) const;
    int64_t realMicroseconds() const;
    void add(const std::shared_ptr<LinkState>& link);
    void remove(const std::shared_ptr<LinkState>& link);
    void fireLinks(uint64_t refresh);
    void runPostedWork();
    // Milliseconds until the next refresh some link is due at; -1 with no link.
    int millisecondsToNextDueRefresh() const;
    void wait(int timeoutMs);

    Time _time = Time::Real;
    int64_t _start = 0; // real microseconds at which refresh 0 was
    uint64_t _refresh = 0;
    uint64_t _work = 0;
    bool _stopped = false;

    std::vector<std::shared_ptr<LinkState>> _links;
    std::vector<std::function<void()>> _later;

    std::mutex _postedMutex; // guards _posted
    std::vector<std::function<void()>> _posted;
    struct Waiter;
    std::unique_ptr<Waiter> _waiter;

    EventSource _events;
    Hook _beforeRefresh;
    Hook _afterRefresh;
};

// A timer fired on the screen's refresh: every frameInterval-th refresh while it is in a run loop.
// Destroying it removes it; it may be destroyed or invalidated from inside its own target.
class DisplayLink {
public:
    explicit DisplayLink(std::function<void()> target);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Refreshes per call; values below 1 count as 1 (an interval of 0 is not a timer).
    void setFrameInterval(int interval);
    int frameInterval() const;
    // Fires from the next refresh whose number is a multiple of the interval.
    void addToRunLoop(RunLoop& loop);
    // Removes it from its loop for good.
    void invalidate();
    bool isValid() const;

private:
    std::shared_ptr<RunLoop::LinkState> _state;
    RunLoop* _loop = nullptr;
};

} // namespace host
