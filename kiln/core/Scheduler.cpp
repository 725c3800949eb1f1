/*
 * Runs two kinds of scheduled work each step: per-frame callbacks, kept in three lists by the sign
 * of their priority and found by target through _hashForUpdates, and timers, grouped per target in
 * _timerEntries and found through _hashForTimers. Callbacks may add or remove work while update
 * walks these, so removal is deferred: per-frame entries are only marked and swept after the
 * timers, a target's timer entry stays until its own turn ends, and a timer removed while it runs
 * is retained until its update returns. Functions queued from other threads run last, outside the
 * lock.
 */
#include "kiln/core/Scheduler.h"

#include <algorithm>
#include <iterator>

namespace kiln {

namespace {

// Puts a callable given during a walk in place of the old one; called only while the entry's
// callable is not running.
void takeReplacement(SchedulerListEntry& entry)
{
    if (!entry.replacement)
        return;
    entry.callback = std::move(entry.replacement);
    entry.replacement = nullptr;
}

} // namespace

// Timer

void Timer::setupTimerWithInterval(float seconds, uint32_t repeat, float delay)
{
    // -1 tells update that no step has passed since set-up, so calling set-up again also restarts
    // the clock.
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0f;
    _repeat = repeat;
    _runForever = repeat == kRepeatForever;
    _timesExecuted = 0;
}

void Timer::update(float dt)
{
    // The step in which the timer was scheduled does not count.
    if (_elapsed == -1.0f) {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    // Forever without a delay keeps no count, so _timesExecuted stays 0 and the cancel test below
    // is never reached.
    if (_runForever && !_useDelay) {
        if (_elapsed >= _interval) {
            trigger();
            _elapsed = 0.0f;
        }
        return;
    }

    // The delay firing and the interval firings are exclusive within one step, so a long step
    // fires once. Overshooting the delay carries over; overshooting the interval is dropped.
    if (_useDelay) {
        if (_elapsed >= _delay) {
            trigger();
            _elapsed -= _delay;
            ++_timesExecuted;
            _useDelay = false;
        }
    } else if (_elapsed >= _interval) {
        trigger();
        _elapsed = 0.0f;
        ++_timesExecuted;
    }

    // Runs after the firing, whose callback may already have unscheduled this timer; cancel then
    // finds nothing by identity and does nothing. Repeat 0 fires once.
    if (!_runForever && _timesExecuted > _repeat)
        cancel();
}

// Always succeeds; the scheduler and the target are stored without retaining either.
bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, TimerSelector selector, Ref* target, float seconds,
                                           uint32_t repeat, float delay)
{
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger()
{
    // The selector receives the accumulated time before the reset, so with interval 1 and a step
    // landing at 1.02 it is passed 1.02, not 1.
    if (_target && _selector)
        (_target->*_selector)(_elapsed);
}

void TimerTargetSelector::cancel()
{
    // By identity: the callback may have unscheduled this timer and scheduled a new one under the
    // same selector, which must survive.
    _scheduler->removeTimer(_target, this);
}

// Scheduler

Scheduler::Scheduler() { _functionsToPerform.reserve(30); }

Scheduler::~Scheduler() { unscheduleAll(); }

Scheduler::TimerEntries::iterator Scheduler::findTimerEntry(const void* target)
{
    auto found = _hashForTimers.find(target);
    return found == _hashForTimers.end() ? _timerEntries.end() : found->second;
}

Scheduler::TimerEntries::const_iterator Scheduler::findTimerEntry(const void* target) const
{
    auto found = _hashForTimers.find(target);
    return found == _hashForTimers.end() ? _timerEntries.cend() : TimerEntries::const_iterator(found->second);
}

void Scheduler::schedule(TimerSelector selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, kRepeatForever, 0.0f, paused);
}

void Scheduler::schedule(TimerSelector selector, Ref* target, float interval, uint32_t repeat, float delay, bool paused)
{
    if (!selector || !target)
        return;

    // The paused argument applies only when the target's entry is created here; an existing entry
    // keeps its pause state.
    auto entry = findTimerEntry(target);
    if (entry == _timerEntries.end()) {
        // Appending keeps update's target order; update reads the list to its end, so an entry
        // added during a step still gets its turn in that step, where its new timers only start
        // their clocks.
        entry = _timerEntries.emplace(_timerEntries.end());
        entry->target = target;
        entry->paused = paused;
        entry->timers.reserve(10);
        _hashForTimers.emplace(target, entry);
    } else {
        // For a selector already scheduled, repeat, delay and paused are ignored and the elapsed
        // time is not reset.
        for (TimerTargetSelector* timer : entry->timers) {
            if (timer->getSelector() == selector) {
                timer->setInterval(interval);
                return;
            }
        }
    }

    // Released right after the push, so what keeps the timer alive is its place in entry->timers;
    // this is why removeTimerAt and clearTimers retain a running timer before taking it out.
    auto* timer = new TimerTargetSelector();
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    entry->timers.pushBack(timer);
    timer->release();
}

bool Scheduler::isScheduled(TimerSelector selector, Ref* target) const
{
    auto entry = findTimerEntry(target);
    if (!selector || entry == _timerEntries.cend())
        return false;
    for (const TimerTargetSelector* timer : entry->timers)
        if (timer->getSelector() == selector)
            return true;
    return false;
}

void Scheduler::unschedule(TimerSelector selector, Ref* target)
{
    if (!selector || !target)
        return;
    auto entry = findTimerEntry(target);
    if (entry == _timerEntries.end())
        return;
    for (size_t i = 0; i < entry->timers.size(); ++i) {
        if (entry->timers.at(i)->getSelector() == selector) {
            removeTimerAt(entry, i);
            return;
        }
    }
}

void Scheduler::removeTimer(const void* target, Timer* timer)
{
    auto entry = findTimerEntry(target);
    if (entry == _timerEntries.end())
        return;
    for (size_t i = 0; i < entry->timers.size(); ++i) {
        if (entry->timers.at(i) == timer) {
            removeTimerAt(entry, i);
            return;
        }
    }
}

void Scheduler::removeTimerAt(TimerEntries::iterator entry, size_t index)
{
    TimerTargetSelector* timer = entry->timers.at(index);
    // The timer being updated stays alive until its update returns.
    if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
        timer->retain();
        entry->currentTimerSalvaged = true;
    }
    entry->timers.erase(index);
    // Keep the running loop on the timer that followed the removed one.
    if (entry->timerIndex >= static_cast<int64_t>(index))
        --entry->timerIndex;

    // An emptied entry that update is walking is left for update to delete after its turn; any
    // other is deleted now, which the loop tolerates because it fetches the next entry only after
    // the turn.
    if (entry->timers.empty()) {
        if (&*entry == _currentTarget)
            _currentTargetSalvaged = true;
        else
            removeTimerEntry(entry);
    }
}

void Scheduler::clearTimers(TimerEntries::iterator entry)
{
    // No index fix is needed: with the vector empty, the running loop's condition fails on its
    // next test.
    if (entry->currentTimer && !entry->currentTimerSalvaged) {
        entry->currentTimer->retain();
        entry->currentTimerSalvaged = true;
    }
    entry->timers.clear();
    if (&*entry == _currentTarget)
        _currentTargetSalvaged = true;
    else
        removeTimerEntry(entry);
}

// The hash goes first because entry->target can't be read once the list node is erased.
void Scheduler::removeTimerEntry(TimerEntries::iterator entry)
{
    _hashForTimers.erase(entry->target);
    _timerEntries.erase(entry);
}

void Scheduler::schedulePerFrame(std::function<void(float)> callback, void* target, int priority, bool paused)
{
    if (!callback || !target)
        return;

    auto found = _hashForUpdates.find(target);
    if (found != _hashForUpdates.end()) {
        SchedulerListEntry& existing = *found->second.entry;
        // A change of priority cannot be made while the lists are being walked; a change of callable
        // waits for the entry's next call.
        if (existing.priority == priority || _updateHashLocked) {
            // Clearing the mark undoes an unscheduleUpdate made earlier in the same walk. While
            // locked, a priority change is dropped: the entry keeps its list and place.
            existing.markedForDeletion = false;
            existing.paused = paused;
            if (_updateHashLocked) {
                existing.replacement = std::move(callback);
            } else {
                existing.callback = std::move(callback);
                existing.replacement = nullptr;
            }
            return;
        }
        removeUpdateFromHash(target);
    }

    SchedulerList* list = &_updates0List;
    auto position = _updates0List.end();
    // Zero priorities just append. Others go before the first entry with a higher priority, after
    // all equal ones: in a negative list of -5, -2, -2, a new -3 lands between -5 and the first
    // -2, and a new -2 at the end.
    if (priority != 0) {
        list = priority < 0 ? &_updatesNegList : &_updatesPosList;
        position = std::find_if(list->begin(), list->end(),
                                [priority](const SchedulerListEntry& e) { return e.priority > priority; });
    }
    auto entry =
        list->insert(position, SchedulerListEntry{std::move(callback), target, priority, paused, false, nullptr});
    _hashForUpdates.emplace(target, SchedulerHashUpdateEntry{list, entry});
}

void Scheduler::unscheduleUpdate(void* target)
{
    auto found = _hashForUpdates.find(target);
    if (found == _hashForUpdates.end())
        return;
    // A marked entry is skipped by the walk and removed in the sweep at the end of update; until
    // then it still answers pause queries.
    if (_updateHashLocked)
        found->second.entry->markedForDeletion = true;
    else
        removeUpdateFromHash(target);
}

void Scheduler::removeUpdateFromHash(void* target)
{
    auto found = _hashForUpdates.find(target);
    if (found == _hashForUpdates.end())
        return;
    // The place is copied out because erasing the map element destroys found->second.
    SchedulerHashUpdateEntry place = found->second;
    _hashForUpdates.erase(found);
    place.list->erase(place.entry);
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (!target)
        return;
    auto entry = findTimerEntry(target);
    if (entry != _timerEntries.end())
        clearTimers(entry);
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority)
{
    // Timers have no priority: all go. A target's per-frame callback goes only by its priority.
    for (auto entry = _timerEntries.begin(); entry != _timerEntries.end();) {
        // The next entry is taken first because clearTimers may erase this one.
        auto next = std::next(entry);
        clearTimers(entry);
        entry = next;
    }

    auto sweep = [this, minPriority](SchedulerList& list) {
        for (auto e = list.begin(); e != list.end();) {
            auto next = std::next(e);
            if (e->priority >= minPriority)
                unscheduleUpdate(e->target);
            e = next;
        }
    };
    // The negative list holds only priorities below 0, so it can match only when minPriority is
    // negative; likewise the zero list. The positive list is always checked entry by entry.
    if (minPriority < 0)
        sweep(_updatesNegList);
    if (minPriority <= 0)
        sweep(_updates0List);
    sweep(_updatesPosList);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(INT32_MIN); }

// A target with nothing scheduled is left alone; pausing it does not carry over to what is
// scheduled later.
void Scheduler::pauseTarget(void* target)
{
    auto entry = findTimerEntry(target);
    if (entry != _timerEntries.end())
        entry->paused = true;
    auto update = _hashForUpdates.find(target);
    if (update != _hashForUpdates.end())
        update->second.entry->paused = true;
}

void Scheduler::resumeTarget(void* target)
{
    auto entry = findTimerEntry(target);
    if (entry != _timerEntries.end())
        entry->paused = false;
    auto update = _hashForUpdates.find(target);
    if (update != _hashForUpdates.end())
        update->second.entry->paused = false;
}

// The timer entry's state wins when a target has both; the two can differ because schedule and
// schedulePerFrame store their paused arguments separately. An unknown target reads as not paused.
bool Scheduler::isTargetPaused(void* target) const
{
    auto entry = findTimerEntry(target);
    if (entry != _timerEntries.cend())
        return entry->paused;
    auto update = _hashForUpdates.find(target);
    return update != _hashForUpdates.end() && update->second.entry->paused;
}

void Scheduler::performFunctionInKilnThread(std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
}

void Scheduler::update(float dt)
{
    // While set, per-frame removals and callable changes are deferred instead of touching the
    // lists being walked.
    _updateHashLocked = true;
    if (_timeScale != 1.0f)
        dt *= _timeScale;

    // Per-frame callbacks. Removals only mark entries, so the next entry stays valid.
    for (SchedulerList* list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        for (auto e = list->begin(); e != list->end();) {
            auto next = std::next(e);
            // Swapping in here, before the call, lets a callback replace itself: the old callable
            // is not running at this point.
            if (!e->paused && !e->markedForDeletion) {
                takeReplacement(*e);
                e->callback(dt);
            }
            e = next;
        }
    }

    // Timers, target by target. The entry being updated is never deleted during its turn.
    for (auto entry = _timerEntries.begin(); entry != _timerEntries.end();) {
        // Lets removeTimerAt and clearTimers recognize this entry and leave its deletion to this
        // loop.
        _currentTarget = &*entry;
        _currentTargetSalvaged = false;
        // A paused target's timers are not updated at all, so their elapsed time does not grow
        // while paused.
        if (!entry->paused) {
            // The size is read on every pass, so a timer added to this target during its turn is
            // updated in the same step, which only starts its clock.
            for (entry->timerIndex = 0; entry->timerIndex < static_cast<int64_t>(entry->timers.size());
                 ++entry->timerIndex) {
                entry->currentTimer = entry->timers.at(static_cast<size_t>(entry->timerIndex));
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                // Drops the retain taken when the timer was removed mid-update; the timer may be
                // destroyed here.
                if (entry->currentTimerSalvaged)
                    entry->currentTimer->release();
                entry->currentTimer = nullptr;
            }
        }
        // Entries after this one may have gone during its callbacks; take the next one now.
        auto next = std::next(entry);
        // The entry is deleted only if it was emptied during its turn and nothing was scheduled on
        // it afterwards.
        if (_currentTargetSalvaged && entry->timers.empty())
            removeTimerEntry(entry);
        entry = next;
    }
    _currentTarget = nullptr;

    // Runs after the timers because timer callbacks can also unschedule or replace per-frame work.
    for (SchedulerList* list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        for (auto e = list->begin(); e != list->end();) {
            auto next = std::next(e);
            if (e->markedForDeletion)
                removeUpdateFromHash(e->target);
            else
                takeReplacement(*e);
            e = next;
        }
    }
    _updateHashLocked = false;

    // Functions from other threads: take the whole queue under the lock, run them outside it.
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        if (_functionsToPerform.empty())
            return;
        // Functions queued by the ones run below land in the emptied queue and wait for the next
        // update; they run with the lists unlocked, so their scheduling calls take effect at once.
        functions.swap(_functionsToPerform);
    }
    for (auto& function : functions)
        function();
}

} // namespace kiln
