// The scheduler: per-frame callbacks ordered by priority, repeating timers on target objects, and
// the queue through which other threads hand functions to the main thread.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/core/Vector.h"

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kiln {

class Scheduler;

// A member function of a target taking the time since its last call, in seconds. Take one from a
// derived class with timerSelector(&MyNode::tick).
using TimerSelector = void (Ref::*)(float);

template <class T>
TimerSelector timerSelector(void (T::*method)(float))
{
    return static_cast<TimerSelector>(method);
}

// The repeat count that means "forever".
constexpr uint32_t kRepeatForever = 0xFFFFFFFEu;

// A repeating call with an interval, an optional first delay and a repeat count.
class Timer : public Ref {
public:
    // Repeat n fires n + 1 times; kRepeatForever never stops. The first update after set-up only
    // starts the clock.
    void setupTimerWithInterval(float seconds, uint32_t repeat, float delay);
    void update(float dt);

    virtual void trigger() = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr; // not retained
    float _elapsed = -1.0f;          // -1: not updated since set-up
    bool _runForever = false;
    bool _useDelay = false;
    uint32_t _timesExecuted = 0;
    uint32_t _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
};

// A timer that calls selector on target (neither retained).
class TimerTargetSelector : public Timer {
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, TimerSelector selector, Ref* target, float seconds, uint32_t repeat,
                          float delay);

    TimerSelector getSelector() const { return _selector; }
    Ref* getTarget() const { return _target; }

    void trigger() override;
    // Removes this very timer from its scheduler (not whatever now runs under its selector).
    void cancel() override;

private:
    Ref* _target = nullptr;
    TimerSelector _selector = nullptr;
};

// The timers of one target.
struct SchedulerHashTimerEntry {
    Vector<TimerTargetSelector*> timers;
    void* target = nullptr;
    int64_t timerIndex = 0;
    TimerTargetSelector* currentTimer = nullptr;
    bool currentTimerSalvaged = false;
    bool paused = false;
};

// One per-frame callback.
struct SchedulerListEntry {
    std::function<void(float)> callback;
    void* target = nullptr;
    int priority = 0;
    bool paused = false;
    bool markedForDeletion = false;
    // A callable given while the lists are walked (perhaps from inside callback itself, which must
    // not be destroyed while it runs); it takes callback's place before the entry's next call.
    std::function<void(float)> replacement;
};

using SchedulerList = std::list<SchedulerListEntry>;

// Where the per-frame entry of a target lives.
struct SchedulerHashUpdateEntry {
    SchedulerList* list = nullptr;
    SchedulerList::iterator entry;
};

// Targets are not retained and are known by address: the timers, the per-frame callback and the
// pause state of one object all go by the same pointer.
class Scheduler : public Ref {
public:
    // Priority of the engine's own per-frame work that must run before everything else.
    static constexpr int PRIORITY_SYSTEM = INT32_MIN;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    // Scales every time step the callbacks and timers see; 1 is real time.
    void setTimeScale(float scale) { _timeScale = scale; }

    // Advances everything by dt seconds: per-frame callbacks (negative, zero, positive priority),
    // then timers target by target, then the functions queued for the main thread.
    void update(float dt);

    // Timers. A selector already scheduled for the target only takes the new interval.
    void schedule(TimerSelector selector, Ref* target, float interval, uint32_t repeat, float delay, bool paused);
    void schedule(TimerSelector selector, Ref* target, float interval, bool paused);
    void unschedule(TimerSelector selector, Ref* target);
    bool isScheduled(TimerSelector selector, Ref* target) const;

    // Per-frame callbacks, at most one per target. Lower priorities run first; equal priorities run
    // in the order scheduled.
    void schedulePerFrame(std::function<void(float)> callback, void* target, int priority, bool paused);
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void unscheduleUpdate(void* target);

    // Removes every timer and the per-frame callback of target. Whatever owns a target calls this
    // before the target is destroyed: the scheduler does not retain targets.
    void unscheduleAllForTarget(void* target);
    void unscheduleAllWithMinPriority(int minPriority);
    void unscheduleAll();

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Queues function to run on the main thread at the end of the next update. Any thread.
    void performFunctionInKilnThread(std::function<void()> function);

private:
    friend class TimerTargetSelector;

    using TimerEntries = std::list<SchedulerHashTimerEntry>;

    void removeTimer(const void* target, Timer* timer);
    void removeTimerAt(TimerEntries::iterator entry, size_t index);
    void clearTimers(TimerEntries::iterator entry);
    void removeTimerEntry(TimerEntries::iterator entry);
    void removeUpdateFromHash(void* target);
    TimerEntries::iterator findTimerEntry(const void* target);
    TimerEntries::const_iterator findTimerEntry(const void* target) const;

    float _timeScale = 1.0f;

    SchedulerList _updatesNegList;
    SchedulerList _updates0List;
    SchedulerList _updatesPosList;
    std::unordered_map<void*, SchedulerHashUpdateEntry> _hashForUpdates;

    // Timer entries in the order their targets first came, with a pointer-keyed index.
    TimerEntries _timerEntries;
    std::unordered_map<const void*, TimerEntries::iterator> _hashForTimers;

    SchedulerHashTimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;

    std::mutex _performMutex;
    std::vector<std::function<void()>> _functionsToPerform;
};

} // namespace kiln
