/*
 * Drives one thread by a count of display refreshes at kRefreshesPerSecond. Each turn waits,
 * either in the event source's poll or on its own condition variable. It then runs work posted
 * from other threads and advances the refresh count: by one in virtual time, or to the refresh the
 * steady clock has reached. It fires due display links between the before and after hooks, and
 * last runs the performLater work taken at the start of the turn. A DisplayLink shares a LinkState
 * with the loop's link list.
 */
#include "host/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace host {

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
// A wait with nothing due still wakes now and then: the loop notices stop() without an event.
constexpr int kIdleWaitMs = 500;

} // namespace

// Used only when no event source does the waiting: performOnMainThread sets wake under the mutex,
// so a notify sent before wait blocks is not lost.
struct RunLoop::Waiter {
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
};

RunLoop& RunLoop::main()
{
    // Never destroyed: display links held by singletons may outlive every static.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

RunLoop::RunLoop() : _waiter(std::make_unique<Waiter>()) { _start = realMicroseconds(); }

int64_t RunLoop::realMicroseconds() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Restarts the clock and refresh count at 0; links count from refresh 0 again.
void RunLoop::setTime(Time time)
{
    _time = time;
    _refresh = 0;
    _start = realMicroseconds();
    for (auto& link : _links)
        link->addedAt = 0;
}

// Rounded up, so refreshAt(microsecondsOfRefresh(n)) is never below n.
int64_t RunLoop::microsecondsOfRefresh(uint64_t refresh) const
{
    // Rounded up, so a wait until this time reaches the refresh.
    return static_cast<int64_t>((refresh * kMicrosecondsPerSecond + kRefreshesPerSecond - 1) / kRefreshesPerSecond);
}

uint64_t RunLoop::refreshAt(int64_t microseconds) const
{
    if (microseconds <= 0)
        return 0;
    return static_cast<uint64_t>(microseconds) * kRefreshesPerSecond / kMicrosecondsPerSecond;
}

int64_t RunLoop::nowMicroseconds() const
{
    // Virtual time comes from the refresh count, so it moves only when turns advance it.
    if (_time == Time::Virtual)
        return static_cast<int64_t>(_refresh * kMicrosecondsPerSecond / kRefreshesPerSecond);
    return realMicroseconds() - _start;
}

void RunLoop::performLater(std::function<void()> work) { _later.push_back(std::move(work)); }

void RunLoop::performOnMainThread(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        _posted.push_back(std::move(work));
    }
    if (_events.wake && _events.waits) {
        _events.wake();
    } else {
        std::lock_guard<std::mutex> lock(_waiter->mutex);
        _waiter->wake = true;
        _waiter->woken.notify_one();
    }
}

void RunLoop::setEventSource(EventSource source) { _events = std::move(source); }

void RunLoop::add(const std::shared_ptr<LinkState>& link)
{
    // Re-adding a link already present restarts its count from now without storing it twice.
    link->addedAt = _refresh;
    if (std::find(_links.begin(), _links.end(), link) == _links.end())
        _links.push_back(link);
}

void RunLoop::remove(const std::shared_ptr<LinkState>& link)
{
    _links.erase(std::remove(_links.begin(), _links.end(), link), _links.end());
}

size_t RunLoop::liveLinkCount() const { return _links.size(); }

void RunLoop::fireLinks(uint64_t refresh)
{
    const uint64_t previous = refresh > 0 ? refresh - 1 : 0;
    // A copy: targets add and remove links (a new interval replaces the link being fired).
    const std::vector<std::shared_ptr<LinkState>> links = _links;
    for (const auto& link : links) {
        if (!link->valid)
            continue;
        const uint64_t interval = static_cast<uint64_t>(link->interval);
        // Fires once when one of its refreshes came since it last could, however many passed.
        const uint64_t since = std::max(previous, link->addedAt);
        // A link never fires on the refresh it was added at. It fires when refresh / interval
        // passes since / interval, e.g. interval 2 and addedAt 0: refresh 4 fires (2 > 3/2 = 1),
        // while refresh 5 does not (2 is not above 4/2 = 2).
        if (refresh <= link->addedAt || refresh / interval <= since / interval)
            continue;
        // The target may destroy the link, and with it the function being run: call a copy.
        const std::function<void()> target = link->target;
        if (target)
            target();
    }
}

void RunLoop::runPostedWork()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        // Taken under the lock and run outside it, so posted work may post more; that waits for
        // the next turn.
        work.swap(_posted);
    }
    if (!work.empty())
        noteWork();
    for (auto& w : work)
        w();
}

int RunLoop::millisecondsToNextDueRefresh() const
{
    uint64_t next = UINT64_MAX;
    for (const auto& link : _links) {
        if (!link->valid)
            continue;
        const uint64_t interval = static_cast<uint64_t>(link->interval);
        const uint64_t base = std::max(_refresh, link->addedAt);
        // The next multiple of interval after base, e.g. refresh 5 with interval 3 gives (5/3 + 1)
        // * 3 = 6.
        next = std::min(next, (base / interval + 1) * interval);
    }
    if (next == UINT64_MAX)
        return -1;
    const int64_t remaining = microsecondsOfRefresh(next) - nowMicroseconds();
    if (remaining <= 0)
        return 0;
    // Rounded up to whole milliseconds, so the wait does not end just before the refresh.
    return static_cast<int>((remaining + 999) / 1000);
}

void RunLoop::wait(int timeoutMs)
{
    // An event source that waits itself gets the whole timeout; otherwise the condition variable
    // waits and poll(0) then only collects what arrived.
    if (_events.poll && _events.waits) {
        _events.poll(timeoutMs);
        return;
    }
    if (timeoutMs != 0) {
        std::unique_lock<std::mutex> lock(_waiter->mutex);
        const auto woken = [this] { return _waiter->wake; };
        if (timeoutMs < 0)
            _waiter->woken.wait(lock, woken);
        else
            _waiter->woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), woken);
        // Consumed, so the next wait blocks again.
        _waiter->wake = false;
    }
    if (_events.poll)
        _events.poll(0);
}

void RunLoop::runTurn()
{
    std::vector<std::function<void()>> later;
    later.swap(_later);

    // Only real time with no performLater work blocks: not at all when work is posted, else until
    // the next due refresh, capped at kIdleWaitMs even with no link due (-1).
    if (_time == Time::Real && later.empty()) {
        bool posted = false;
        {
            std::lock_guard<std::mutex> lock(_postedMutex);
            posted = !_posted.empty();
        }
        int timeout = posted ? 0 : millisecondsToNextDueRefresh();
        if (timeout < 0 || timeout > kIdleWaitMs)
            timeout = kIdleWaitMs;
        wait(timeout);
    } else {
        wait(0);
    }
    runPostedWork();

    // Real time may jump several refreshes after a long turn; links still fire once for that turn.
    const uint64_t reached = _time == Time::Virtual ? _refresh + 1 : refreshAt(nowMicroseconds());
    if (reached > _refresh && !_stopped) {
        _refresh = reached;
        if (_beforeRefresh)
            _beforeRefresh(_refresh);
        fireLinks(_refresh);
        if (_afterRefresh)
            _afterRefresh(_refresh);
    }

    // Work that performLater queues during these calls lands in the emptied _later and runs next
    // turn.
    if (!later.empty())
        noteWork();
    for (auto& w : later)
        w();
}

void RunLoop::run(long frames)
{
    // A negative frames runs until stop(); runFrames instead treats a negative n as zero.
    const uint64_t end = frames < 0 ? UINT64_MAX : _refresh + static_cast<uint64_t>(frames);
    while (!_stopped && _refresh < end)
        runTurn();
}

void RunLoop::runFrames(long n)
{
    const uint64_t end = _refresh + static_cast<uint64_t>(std::max(0L, n));
    while (_refresh < end && !_stopped)
        runTurn();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, long maxRefreshes)
{
    const uint64_t end = _refresh + static_cast<uint64_t>(std::max(0L, maxRefreshes));
    // The predicate is checked before every turn, so one already true runs no turn; false means
    // the refresh budget or stop() ended it.
    while (!pred()) {
        if (_refresh >= end || _stopped)
            return false;
        runTurn();
    }
    return true;
}

void RunLoop::reset()
{
    // Marked invalid first, so their DisplayLinks report isValid false and cannot be added again.
    for (auto& link : _links)
        link->valid = false;
    _links.clear();
    _later.clear();
    {
        std::lock_guard<std::mutex> lock(_postedMutex);
        _posted.clear();
    }
    _events = EventSource();
    _beforeRefresh = nullptr;
    _afterRefresh = nullptr;
    _stopped = false;
    _refresh = 0;
    _start = realMicroseconds();
}

// DisplayLink

DisplayLink::DisplayLink(std::function<void()> target) : _state(std::make_shared<RunLoop::LinkState>())
{
    _state->target = std::move(target);
}

DisplayLink::~DisplayLink() { invalidate(); }

// Kept at 1 or more, since fireLinks and millisecondsToNextDueRefresh divide by it.
void DisplayLink::setFrameInterval(int interval) { _state->interval = interval < 1 ? 1 : interval; }

int DisplayLink::frameInterval() const { return _state->interval; }

void DisplayLink::addToRunLoop(RunLoop& loop)
{
    // An invalidated link stays out of every loop; moving it to another loop takes it out of the
    // old one.
    if (!_state->valid)
        return;
    if (_loop && _loop != &loop)
        _loop->remove(_state);
    _loop = &loop;
    loop.add(_state);
}

void DisplayLink::invalidate()
{
    _state->valid = false;
    if (_loop)
        _loop->remove(_state);
    _loop = nullptr;
}

bool DisplayLink::isValid() const { return _state->valid; }

} // namespace host
