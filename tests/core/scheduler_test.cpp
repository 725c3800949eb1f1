// The scheduler: timers firing at their steps, per-frame updates by priority, and every change made
// to the tables from inside a timer or an update.
#include "kiln/core/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kiln;

namespace {

// A timer target that records its calls. Like a node, it leaves the scheduler when it dies.
class Target : public Ref {
public:
    // Without a scheduler the destructor leaves the scheduler alone. This suits the stack targets,
    // which are destroyed before their scheduler.
    explicit Target(Scheduler* scheduler = nullptr) : scheduler(scheduler) {}
    ~Target() override
    {
        if (scheduler)
            scheduler->unscheduleAllForTarget(this);
    }
    // The call is recorded before the hook runs, so a hook can read its own dt from calls.back().
    void a(float dt)
    {
        calls.push_back({"a", dt});
        if (onA)
            onA();
    }
    void b(float dt)
    {
        calls.push_back({"b", dt});
        if (onB)
            onB();
    }
    // Only the selector names, in call order, for checks on order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& call : calls)
            out.push_back(call.first);
        return out;
    }

    Scheduler* scheduler;
    std::vector<std::pair<std::string, float>> calls;
    // Hooks that run inside a timer call. The reentry tests use them to change the scheduler
    // mid-walk.
    std::function<void()> onA, onB;
};

const TimerSelector A = timerSelector(&Target::a);
const TimerSelector B = timerSelector(&Target::b);

// One case of the parameterised timer test. steps are the dt values passed to successive updates.
// scheduledAfter is whether the timer is still scheduled after the last step.
struct TimerRow {
    const char* name;
    float interval;
    uint32_t repeat;
    float delay;
    std::vector<float> steps;
    std::vector<std::pair<int, float>> firings; // (index of the step, argument)
    bool scheduledAfter;
};

// gtest prints the row by its name instead of a byte dump when a case fails.
void PrintTo(const TimerRow& row, std::ostream* os) { *os << row.name; }

class TimerTable : public ::testing::TestWithParam<TimerRow> {};

TEST_P(TimerTable, FiresAtTheExpectedStepsWithTheElapsedTime)
{
    const TimerRow& row = GetParam();
    Scheduler scheduler;
    Target target;
    std::vector<std::pair<int, float>> firings;
    int step = 0;
    // step is captured by reference, so each firing records the index of the update in progress
    // and the dt the timer was given.
    target.onA = [&] { firings.push_back({step, target.calls.back().second}); };
    // The arguments are selector, target, interval, repeat, delay and paused.
    scheduler.schedule(A, &target, row.interval, row.repeat, row.delay, false);
    for (; step < static_cast<int>(row.steps.size()); ++step)
        scheduler.update(row.steps[step]);

    ASSERT_EQ(firings.size(), row.firings.size());
    for (size_t i = 0; i < firings.size(); ++i) {
        EXPECT_EQ(firings[i].first, row.firings[i].first) << "firing " << i;
        EXPECT_FLOAT_EQ(firings[i].second, row.firings[i].second) << "firing " << i;
    }
    EXPECT_EQ(scheduler.isScheduled(A, &target), row.scheduledAfter);
}

const std::vector<float> quarters(8, 0.25f);

// In interval_overshoot_dropped, 1.7 fires and elapsed restarts at 0, so 0.5 + 0.5 fires again at
// step 3 with 1.0; carried overshoot would fire at step 2. In delay_overshoot_carried, 1.2 passes
// the delay of 1, and the 0.2 carried plus 0.3 reaches the 0.5 interval at step 2. With repeat 2,
// three firings happen before the timer leaves.
INSTANTIATE_TEST_SUITE_P(
    Scheduler, TimerTable,
    ::testing::Values(
        // The first step only starts the clock.
        TimerRow{"once_after_one_second", 1, 0, 0, quarters, {{4, 1.0f}}, false},
        TimerRow{"repeat_two_fires_three_times",
                 1,
                 2,
                 0,
                 std::vector<float>(10, 0.5f),
                 {{2, 1.0f}, {4, 1.0f}, {6, 1.0f}},
                 false},
        TimerRow{"delay_firing_counts_as_one", 1, 0, 0.5f, quarters, {{2, 0.5f}}, false},
        TimerRow{"interval_zero_every_step", 0, kRepeatForever, 0, {0.1f, 0.2f, 0.3f}, {{1, 0.2f}, {2, 0.3f}}, true},
        // One long step past both the delay and the interval fires once.
        TimerRow{"long_step_fires_once", 0, 0, 0.5f, {0.1f, 2.0f, 0.1f}, {{1, 2.0f}}, false},
        // Overshooting the interval is dropped...
        TimerRow{
            "interval_overshoot_dropped", 1, kRepeatForever, 0, {0.1f, 1.7f, 0.5f, 0.5f}, {{1, 1.7f}, {3, 1.0f}}, true},
        // ...overshooting the delay is carried.
        TimerRow{"delay_overshoot_carried",
                 0.5f,
                 kRepeatForever,
                 1,
                 {0.1f, 1.2f, 0.3f, 0.5f},
                 {{1, 1.2f}, {2, 0.5f}, {3, 0.5f}},
                 true}),
    [](const ::testing::TestParamInfo<TimerRow>& info) { return std::string(info.param.name); });

TEST(Scheduler, RescheduledSelectorOnlyTakesTheNewInterval)
{
    Scheduler scheduler;
    Target target;
    scheduler.schedule(A, &target, 5, 0, 0, true);
    scheduler.schedule(A, &target, 1, kRepeatForever, 0, false); // interval only: still paused, repeat 0
    scheduler.resumeTarget(&target);
    // The first update only starts the clock, and the remaining five add 2.5 s. That is under the
    // old 5 s interval, so any firing proves the new interval of 1 took effect.
    for (int i = 0; i < 6; ++i)
        scheduler.update(0.5f);
    EXPECT_EQ(target.calls.size(), 1u);
    EXPECT_FALSE(scheduler.isScheduled(A, &target));
}

TEST(Scheduler, NullTargetsAndSelectorsAreIgnored)
{
    Scheduler scheduler;
    Target target;
    // A null selector, a null target and a null per-frame key are each dropped without error.
    scheduler.schedule(nullptr, &target, 0, false);
    scheduler.schedule(A, nullptr, 0, false);
    scheduler.schedulePerFrame([](float) {}, nullptr, 0, false);
    scheduler.unschedule(A, nullptr);
    scheduler.unscheduleAllForTarget(nullptr);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_FALSE(scheduler.isScheduled(A, &target));
    EXPECT_TRUE(target.calls.empty());
}

TEST(SchedulerReentry, TimerUnschedulingItselfDoesNotSkipTheNextTimer)
{
    Scheduler scheduler;
    Target target;
    target.onA = [&] { scheduler.unschedule(A, &target); };
    scheduler.schedule(A, &target, 0, false);
    scheduler.schedule(B, &target, 0, false);
    for (int i = 0; i < 3; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(target.names(), (std::vector<std::string>{"a", "b", "b"}));
}

TEST(SchedulerReentry, UnscheduleAllForTargetFromItsOwnTimer)
{
    Scheduler scheduler;
    Target target;
    target.onA = [&] { scheduler.unscheduleAllForTarget(&target); };
    scheduler.schedule(A, &target, 0, false);
    scheduler.schedule(B, &target, 0, false);
    scheduler.schedulePerFrame([](float) {}, &target, 0, false);
    for (int i = 0; i < 3; ++i)
        scheduler.update(0.1f);
    EXPECT_EQ(target.names(), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(scheduler.isScheduled(B, &target));
    // The entry is gone: a new timer on the target starts from scratch.
    scheduler.schedule(B, &target, 0, false);
    // The first update of the fresh timer only starts its clock; the second fires it.
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(target.names(), (std::vector<std::string>{"a", "b"}));
}

TEST(SchedulerReentry, ChangesToOtherTargetsDuringTheTimerWalk)
{
    Scheduler scheduler;
    Target first, later, added;
    scheduler.schedule(A, &first, 0, false);
    scheduler.schedule(A, &later, 0, false);
    scheduler.update(0.1f); // starts both clocks
    first.onA = [&] {
        scheduler.unschedule(A, &later);
        scheduler.schedule(A, &added, 0, false);
    };
    // first removes later before later is reached, so later never fires. added joins the walk in
    // this tick.
    scheduler.update(0.1f);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_TRUE(later.calls.empty());
    // The new target's timer was updated in the same tick, which only started its clock.
    EXPECT_TRUE(added.calls.empty());
    first.onA = nullptr;
    scheduler.update(0.1f);
    EXPECT_EQ(added.calls.size(), 1u);
}

TEST(SchedulerReentry, RescheduleOfOwnSelectorSurvivesTheOldTimersEnd)
{
    Scheduler scheduler;
    Target target;
    int fired = 0;
    target.onA = [&] {
        // On the first firing the timer removes and re-adds its own selector. The old timer, which
        // has repeat 0, ends after its call without taking the new one with it.
        if (++fired == 1) {
            scheduler.unschedule(A, &target);
            scheduler.schedule(A, &target, 0, 0, 0, false);
        }
    };
    scheduler.schedule(A, &target, 0, 0, 0, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f); // fires; the old timer ends after its call
    EXPECT_TRUE(scheduler.isScheduled(A, &target));
    scheduler.update(0.1f); // the new timer's first update
    // The new timer has repeat 0, so after this single firing it is gone.
    scheduler.update(0.1f);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(scheduler.isScheduled(A, &target));
}

TEST(SchedulerReentry, TargetDestroyedInsideItsOwnTimer)
{
    Scheduler scheduler;
    // Heap target given the scheduler, so its destructor unschedules every timer of the target.
    auto* target = new Target(&scheduler);
    int aCalls = 0, bCalls = 0;
    // target is captured by value because the hook must release it after the record is written.
    target->onA = [target, &aCalls] {
        ++aCalls;
        target->release();
    };
    target->onB = [&bCalls] { ++bCalls; };
    scheduler.schedule(A, target, 0, false);
    scheduler.schedule(B, target, 0, false);
    for (int frame = 0; frame < 4; ++frame)
        scheduler.update(0.1f); // a releases the target; its destructor unschedules everything
    EXPECT_EQ(aCalls, 1);
    // b, scheduled after a, never runs on the dead target, not even later in the frame a killed it.
    EXPECT_EQ(bCalls, 0);
}

TEST(SchedulerPerFrame, RunsByPriorityThenOrderOfScheduling)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    // The ints serve only as distinct key addresses.
    int t[5];
    auto add = [&](const char* name, int* target, int priority) {
        scheduler.schedulePerFrame([&order, name](float) { order.push_back(name); }, target, priority, false);
    };
    add("0", &t[0], 0);
    add("-5a", &t[1], -5);
    add("3", &t[2], 3);
    add("-10", &t[3], -10);
    add("-5b", &t[4], -5);
    scheduler.update(0.1f);
    // Lower priorities run first, and equal priorities run in the order they were scheduled.
    EXPECT_EQ(order, (std::vector<std::string>{"-10", "-5a", "-5b", "0", "3"}));
}

TEST(SchedulerPerFrame, RemovalsAndChangesDuringUpdate)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    int self, later, mover;
    // self at -1 removes itself and later (priority 1) before later's turn, so later never runs.
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("self");
            scheduler.unscheduleUpdate(&self);
            scheduler.unscheduleUpdate(&later);
        },
        &self, -1, false);
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("mover");
            // Rescheduling mover's key at -100 during the tick replaces its callback but keeps
            // priority 0. So the second tick prints only "moved".
            scheduler.schedulePerFrame([&](float) { order.push_back("moved"); }, &mover, -100, false);
        },
        &mover, 0, false);
    scheduler.schedulePerFrame([&](float) { order.push_back("later"); }, &later, 1, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    // The priority change made during update is not taken; the new callback is, from the next tick.
    EXPECT_EQ(order, (std::vector<std::string>{"self", "mover", "moved"}));

    // The removed entries are gone after the tick: scheduling again takes the new callback.
    order.clear();
    // At 5, self again runs after moved, which is still at 0.
    scheduler.schedulePerFrame([&](float) { order.push_back("self again"); }, &self, 5, false);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"moved", "self again"}));
}

// Scheduling a key again at its priority replaces its callable, whether that happens between ticks
// or inside the callable itself (which runs to its end first).
TEST(SchedulerPerFrame, SchedulingAKeyAgainReplacesItsCallable)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    int key;
    scheduler.schedulePerFrame([&](float) { order.push_back("first"); }, &key, 0, false);
    // The second call, with the same key and priority, replaces the first callback before any
    // tick.
    scheduler.schedulePerFrame([&](float) { order.push_back("second"); }, &key, 0, false);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));

    // From inside: each generation hands over to the next, which has its own state.
    order.clear();
    scheduler.schedulePerFrame(
        [&](float) {
            order.push_back("old");
            const std::string name = "new";
            // name is copied into the new closure so it has its own state. The old one keeps
            // running to print "old ends".
            scheduler.schedulePerFrame([&order, name](float) { order.push_back(name); }, &key, 0, false);
            order.push_back("old ends");
        },
        &key, 0, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"old", "old ends", "new", "new"}));

    // Replaced and then removed in one tick: removal wins.
    order.clear();
    int other;
    // other, at -1, runs before key's slot at 0. key was replaced and then removed in the same
    // tick, and neither callback runs in either tick.
    scheduler.schedulePerFrame(
        [&](float) {
            scheduler.schedulePerFrame([&](float) { order.push_back("replacement"); }, &key, 0, false);
            scheduler.unscheduleUpdate(&key);
        },
        &other, -1, false);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_TRUE(order.empty());
}

TEST(SchedulerPerFrame, UnscheduleAllWithMinPriorityKeepsLowerPriorities)
{
    Scheduler scheduler;
    std::vector<int> ran;
    int t[3];
    for (int i = 0; i < 3; ++i)
        scheduler.schedulePerFrame([&ran, i](float) { ran.push_back(i); }, &t[i], (i - 1) * 5, false);
    Target timed;
    scheduler.schedule(A, &timed, 0, false);
    // Removes per-frame entries at priority 0 and above, and every timer. Only the -5 callback
    // survives.
    scheduler.unscheduleAllWithMinPriority(0);
    scheduler.update(0.1f);
    EXPECT_EQ(ran, (std::vector<int>{0}));
    EXPECT_FALSE(scheduler.isScheduled(A, &timed));
    // unscheduleAll then removes that last entry, so the next tick adds nothing.
    scheduler.unscheduleAll();
    scheduler.update(0.1f);
    EXPECT_EQ(ran, (std::vector<int>{0}));
}

TEST(SchedulerPerFrame, UnscheduleAllWithMinPriorityKeepsTheLowerCallbackOfATimedTarget)
{
    // One target with a timer and a per-frame callback below the cut: the timer goes, the
    // callback stays.
    Scheduler scheduler;
    Target target;
    int updates = 0;
    scheduler.schedulePerFrame([&updates](float) { ++updates; }, &target, -5, false);
    scheduler.schedule(A, &target, 0, false);
    scheduler.unscheduleAllWithMinPriority(0);
    EXPECT_FALSE(scheduler.isScheduled(A, &target));
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    // The -5 callback ran on both ticks even though its target lost its timer.
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(target.calls.empty());
}

TEST(SchedulerPause, PausedTimerKeepsItsElapsedTime)
{
    Scheduler scheduler;
    Target target;
    scheduler.schedule(A, &target, 1, false);
    scheduler.update(0.1f);
    // The first update starts the clock, and elapsed is 0.6 when the pause begins.
    scheduler.update(0.6f);
    scheduler.pauseTarget(&target);
    EXPECT_TRUE(scheduler.isTargetPaused(&target));
    // Ten seconds pass while paused and are not counted.
    scheduler.update(5.0f);
    scheduler.update(5.0f);
    EXPECT_TRUE(target.calls.empty());
    scheduler.resumeTarget(&target);
    scheduler.update(0.3f);
    EXPECT_TRUE(target.calls.empty());
    // 0.6 + 0.3 + 0.1 reaches the 1 s interval, and the timer fires with exactly 1.0.
    scheduler.update(0.1f);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_FLOAT_EQ(target.calls[0].second, 1.0f);
}

TEST(SchedulerPause, PausedPerFrameCallbackAndNewTimerJoinThePausedEntry)
{
    Scheduler scheduler;
    Target target;
    int frames = 0;
    scheduler.schedulePerFrame([&](float) { ++frames; }, &target, 0, true);
    scheduler.schedule(A, &target, 0, true);
    // Passing paused=false for a target whose entry is already paused does not resume it.
    scheduler.schedule(B, &target, 0, false); // the entry stays paused
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(target.calls.empty());
    scheduler.resumeTarget(&target);
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    // After resuming, the per-frame callback runs on both ticks. The interval-0 timers fire on the
    // second tick, since the first starts their clocks.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(target.names(), (std::vector<std::string>{"a", "b"}));
}

TEST(Scheduler, TimeScaleScalesEveryTimeStep)
{
    Scheduler scheduler;
    Target target;
    float seen = 0;
    scheduler.schedulePerFrame([&](float dt) { seen = dt; }, &target, 0, false);
    scheduler.schedule(A, &target, 0, false);
    // Each dt is multiplied by 0.5. The update of 0.2 delivers 0.1, and the timer's first update
    // of 0.05 only starts its clock.
    scheduler.setTimeScale(0.5f);
    scheduler.update(0.1f);
    scheduler.update(0.2f);
    EXPECT_FLOAT_EQ(seen, 0.1f);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_FLOAT_EQ(target.calls[0].second, 0.1f);
}

TEST(Scheduler, TypedScheduleUpdateCallsTheTargetsUpdate)
{
    struct Stepper : Ref {
        void update(float dt) { total += dt; }
        float total = 0;
    } stepper;
    Scheduler scheduler;
    // scheduleUpdate calls the target type's own update(dt) each tick at the given priority.
    scheduler.scheduleUpdate(&stepper, Scheduler::PRIORITY_SYSTEM, false);
    scheduler.update(0.25f);
    scheduler.update(0.25f);
    EXPECT_FLOAT_EQ(stepper.total, 0.5f);
    scheduler.unscheduleUpdate(&stepper);
    scheduler.update(0.25f);
    EXPECT_FLOAT_EQ(stepper.total, 0.5f);
}

TEST(Scheduler, QueuedFunctionsRunAfterTheTickAndTheirOwnQueueWaits)
{
    Scheduler scheduler;
    std::vector<std::string> order;
    scheduler.schedulePerFrame([&](float) { order.push_back("frame"); }, &order, 0, false);
    // Queued functions run after the per-frame callbacks of a tick. One queued while the queue is
    // running waits for the next tick.
    scheduler.performFunctionInKilnThread([&] {
        order.push_back("first");
        scheduler.performFunctionInKilnThread([&] { order.push_back("queued by first"); });
    });
    scheduler.performFunctionInKilnThread([&] { order.push_back("second"); });
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "first", "second"}));
    scheduler.update(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "first", "second", "frame", "queued by first"}));
}

} // namespace
