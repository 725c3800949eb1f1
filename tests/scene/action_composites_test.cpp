// Composite, callback and easing actions stepped by hand, without a node: a recording action
// logs what its parent does to it.
#include "kiln/core/Ref.h"
#include "kiln/core/StringUtils.h"
#include "kiln/scene/actions/ActionEase.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

using Log = std::vector<std::string>;

// Logs "name.start", "name(t)" and "name.stop"; its clone is named "name+" and its reverse
// "name'" (or null when built as not reversible).
class Recorder : public ActionInterval {
public:
    // The autorelease pool owns the recorder until a parent retains it; the fixture's TearDown
    // clears the pool.
    static Recorder* create(Log* log, const std::string& name, float duration, bool reversible = true)
    {
        auto* recorder = new Recorder(log, name, reversible);
        recorder->initWithDuration(duration);
        recorder->autorelease();
        return recorder;
    }

    // The clone keeps the log, duration and reversibility and adds '+'. The reverse adds an
    // apostrophe and is always reversible itself.
    Recorder* clone() const override { return create(_log, _name + "+", _duration, _reversible); }
    Recorder* reverse() const override { return _reversible ? create(_log, _name + "'", _duration) : nullptr; }
    // Logs '.start' every time a parent starts or restarts it, which is how the tests see a
    // Sequence go back to an earlier child.
    void startWithTarget(Node* target) override
    {
        ActionInterval::startWithTarget(target);
        _log->push_back(_name + ".start");
    }
    // Every stop leaves a '.stop', including one from a parent moving past this child.
    void stop() override
    {
        _log->push_back(_name + ".stop");
        ActionInterval::stop();
    }
    // Keeps each t exactly in values for comparisons, and in the log rounded to four significant
    // digits. For example, 0.90045 prints as 0.9005.
    void update(float t) override
    {
        values.push_back(t);
        _log->push_back(StringUtils::format("%s(%.4g)", _name.c_str(), t));
    }

    std::vector<float> values;

private:
    Recorder(Log* log, std::string name, bool reversible) : _log(log), _name(std::move(name)), _reversible(reversible)
    {}

    Log* _log;
    std::string _name;
    bool _reversible;
};

// Joins entries with single spaces, with no leading or trailing space.
std::string join(const Log& log)
{
    std::string text;
    for (const std::string& entry : log)
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

class ActionComposites : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    Recorder* rec(const std::string& name, float duration, bool reversible = true)
    {
        return Recorder::create(&log, name, duration, reversible);
    }
    CallFunc* call(const std::string& name)
    {
        // Captures the name by copy; executing the callback appends it to the fixture's log.
        return CallFunc::create([this, name] { log.push_back(name); });
    }
    // As the action manager runs an action: start, one step per dt, and once done "done" in the
    // log and stop; steps after that are not taken.
    void run(FiniteTimeAction* action, const std::vector<float>& dts)
    {
        // There is no node: every action in this fixture runs with a null target.
        action->startWithTarget(nullptr);
        for (float dt : dts) {
            action->step(dt);
            // Checked after each step, so steps listed after the one that finishes are never
            // taken, and stop runs once.
            if (action->isDone()) {
                log.push_back("done");
                action->stop();
                return;
            }
        }
    }

    Log log;
};

// Sequence

TEST_F(ActionComposites, SequenceRunsItsChildrenInOrder)
{
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> make;
        std::vector<float> dts;
        const char* expected;
    };
    // dts are the times between ticks, and the first tick counts no time. So in the first case, 0,
    // 0.25 and 0.25 give the 0.5 s sequence t = 0, 0.5 and 1.
    const Case cases[] = {
        {"callback after a move runs once, after the move's update(1) and stop",
         [&] { return Sequence::create(rec("a", 0.5f), call("call")); },
         {0.0f, 0.25f, 0.25f},
         "a.start a(0) a(0.5) a(1) a.stop call done"},
        {"callback at the head runs on the first tick",
         [&] { return Sequence::create(call("call"), rec("b", 1.0f)); },
         {0.016f},
         "call b.start b(0)"},
        {"one huge step finishes the first action before the second starts",
         [&] { return Sequence::create(rec("a", 1.0f), rec("b", 1.0f)); },
         {0.0f, 10.0f},
         "a.start a(0) a(1) a.stop b.start b(1) done b.stop"},
        {"callbacks nested in a head sequence run once each",
         [&] { return Sequence::create(Sequence::create(call("c1"), call("c2")), rec("m", 0.5f)); },
         // The head sequence lasts 1.1920929e-7 s, so m starts late and ends a step later.
         {0.0f, 0.25f, 0.3f},
         "c1 c2 m.start m(0.5) m(1) done m.stop"},
        {"three callbacks: zero duration, each runs once",
         [&] { return Sequence::create(call("c1"), call("c2"), call("c3")); },
         {0.0f, 0.1f},
         "c1 c2 c3 done"},
        {"a single action is padded and finishes",
         [&] { return Sequence::create(rec("a", 0.5f)); },
         {0.0f, 0.5f},
         "a.start a(0) a(1) a.stop done"},
        {"a single callback runs once", [&] { return Sequence::create(call("call")); }, {0.0f, 0.1f}, "call done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // make builds a fresh action for each case, so no state carries over. In the third case,
        // one 10 s step ends a with a(1) and starts b straight at b(1).
        run(c.make(), c.dts);
        EXPECT_EQ(join(log), c.expected);
    }
}

TEST_F(ActionComposites, SequenceUnderABouncingTimeRunsBackwards)
{
    // bounce(0.36) ~ 0.98 lies in the second child, bounce(0.5) = 0.765625 back in the first.
    Sequence* sequence = Sequence::create(rec("a", 0.8f), rec("b", 0.2f));
    run(EaseBounceOut::create(sequence), {0.0f, 0.36f, 0.14f});
    // The split is 0.8 of 1.0. So 0.98 maps into b as (0.98 - 0.8) / 0.2 ≈ 0.9005, and 0.765625
    // maps back into a as 0.765625 / 0.8 ≈ 0.957. Going back, b is rewound to 0 and stopped before
    // a restarts.
    EXPECT_EQ(join(log), "a.start a(0) a(1) a.stop b.start b(0.9005) b(0) b.stop a.start a(0.957)");
}

TEST_F(ActionComposites, SequenceCreateReadsUpToTheFirstNull)
{
    // A null first argument gives null, and so does a null in either slot of the two-action forms.
    EXPECT_EQ(Sequence::create(nullptr), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(rec("a", 1.0f), nullptr), nullptr);
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, rec("a", 1.0f)), nullptr);

    // Sequence durations add up (1 + 2 + 3 = 6). A null ends the list, so (a, null, c) lasts only
    // a's 1 s. Spawn takes its longest child, 2 s.
    EXPECT_FLOAT_EQ(Sequence::create(rec("a", 1.0f), rec("b", 2.0f), rec("c", 3.0f))->getDuration(), 6.0f);
    EXPECT_FLOAT_EQ(Sequence::create(rec("a", 1.0f), rec("b", 2.0f), nullptr)->getDuration(), 3.0f);
    EXPECT_FLOAT_EQ(Sequence::create(rec("a", 1.0f), nullptr, rec("c", 3.0f))->getDuration(), 1.0f);
    EXPECT_FLOAT_EQ(Spawn::create(rec("a", 1.0f), rec("b", 2.0f), rec("c", 0.5f))->getDuration(), 2.0f);

    Vector<FiniteTimeAction*> list{rec("a", 1.0f), rec("b", 0.5f)};
    EXPECT_FLOAT_EQ(Sequence::create(list)->getDuration(), 1.5f);
    EXPECT_FLOAT_EQ(Spawn::create(list)->getDuration(), 1.0f);
    // An empty vector gives null, like a null first argument.
    EXPECT_EQ(Sequence::create(Vector<FiniteTimeAction*>()), nullptr);
}

TEST_F(ActionComposites, ZeroDurationsStayDefined)
{
    // A zero delay and a sequence or spawn of callbacks all last FLT_EPSILON rather than 0.
    // ExtraAction and RepeatForever report exactly 0.
    EXPECT_EQ(DelayTime::create(0.0f)->getDuration(), FLT_EPSILON);
    EXPECT_EQ(ExtraAction::create()->getDuration(), 0.0f);
    EXPECT_EQ(RepeatForever::create(DelayTime::create(1.0f))->getDuration(), 0.0f);
    EXPECT_EQ(Sequence::create(call("c"))->getDuration(), FLT_EPSILON);
    EXPECT_EQ(Spawn::create(call("c1"), call("c2"))->getDuration(), FLT_EPSILON);

    // A zero-length action applies t = 0 on its first tick and t = 1 on the next.
    Recorder* instantMove = rec("a", 0.0f);
    run(instantMove, {0.0f, 0.016f});
    EXPECT_EQ(join(log), "a.start a(0) a(1) done a.stop");
}

// Spawn

TEST_F(ActionComposites, SpawnRunsItsChildrenSideBySide)
{
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> make;
        std::vector<float> dts;
        const char* expected;
    };
    const Case cases[] = {
        {"the shorter child finishes at its own time",
         [&] { return Spawn::create(rec("a", 1.0f), rec("b", 0.5f)); },
         {0.0f, 0.5f, 0.5f},
         "a.start a(0) b.start b(0) a(0.5) b(1) b.stop a(1) done a.stop"},
        {"the longer second child",
         [&] { return Spawn::create(rec("a", 0.5f), rec("b", 1.0f)); },
         {0.0f, 1.0f},
         "b.start a.start a(0) b(0) a(1) a.stop b(1) done b.stop"},
        {"two callbacks run once each",
         [&] { return Spawn::create(call("c1"), call("c2")); },
         {0.0f, 0.1f, 0.1f},
         "c1 c2 done"},
        {"a single callback runs once", [&] { return Spawn::create(call("call")); }, {0.0f, 0.1f}, "call done"},
        {"a callback beside a move runs once, at the start",
         [&] { return Spawn::create(call("call"), rec("m", 1.0f)); },
         {0.0f, 0.5f, 0.5f},
         "m.start call m(0) m(0.5) m(1) done m.stop"},
    };
    // As the logs show, the shorter child is padded and starts only on the spawn's first update,
    // after the other child has started. The shorter child is stopped at its own end while the
    // longer one runs on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        run(c.make(), c.dts);
        EXPECT_EQ(join(log), c.expected);
    }
}

// RepeatForever

TEST_F(ActionComposites, RepeatForeverCarriesTheOvershootIntoTheNextCycle)
{
    Recorder* inner = rec("a", 1.0f);
    RepeatForever* repeat = RepeatForever::create(inner);
    repeat->startWithTarget(nullptr);
    // The child lasts 1 s and each step is 0.75 s. The first step counts no time, giving a(0), and
    // the second gives a(0.75). The third reaches 1.5 s, so a ends at a(1), restarts, and gets the
    // 0.5 s left over.
    for (int i = 0; i < 3; ++i) {
        repeat->step(0.75f);
        EXPECT_FALSE(repeat->isDone());
    }
    EXPECT_EQ(join(log), "a.start a(0) a(0.75) a(1) a.start a(0) a(0.5)");
    EXPECT_FLOAT_EQ(inner->getElapsed(), 0.5f);

    // An overshoot of more than one cycle keeps only the remainder.
    log.clear();
    // 0.5 + 2.75 = 3.25 s. a finishes once, the two whole cycles in between are not run, and a
    // restarts at the 0.25 remainder.
    repeat->step(2.75f);
    EXPECT_EQ(join(log), "a(1) a.start a(0) a(0.25)");
}

TEST_F(ActionComposites, RepeatForeverFiresItsCallbackOncePerCycle)
{
    int calls = 0;
    RepeatForever* repeat =
        RepeatForever::create(Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] { ++calls; })));
    repeat->startWithTarget(nullptr);
    repeat->step(0.25f); // the first step counts no time
    // Each cycle is four 0.25 s steps through the 1 s delay, after which the callback has run once
    // more.
    for (int cycle = 1; cycle <= 5; ++cycle) {
        for (int i = 0; i < 4; ++i)
            repeat->step(0.25f);
        EXPECT_EQ(calls, cycle);
    }
    EXPECT_FALSE(repeat->isDone());
}

// Reverse and clone

TEST_F(ActionComposites, ReverseOfACompositeWithAnIrreversibleChildIsNull)
{
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> make;
    };
    // ScaleTo and FadeTo, like a Recorder built as not reversible, have no reverse. One such child
    // anywhere, even nested or under an ease or RepeatForever, makes the whole reverse null.
    const Case cases[] = {
        {"Sequence(x, -)", [&] { return Sequence::create(rec("x", 1.0f, false), rec("d", 1.0f)); }},
        {"Sequence(-, x)", [&] { return Sequence::create(rec("d", 1.0f), rec("x", 1.0f, false)); }},
        {"Sequence(ScaleTo, Delay)",
         [&] { return Sequence::create(ScaleTo::create(1.0f, 2.0f), DelayTime::create(1.0f)); }},
        {"Sequence(Delay, FadeTo)", [&] { return Sequence::create(DelayTime::create(1.0f), FadeTo::create(1.0f, 9)); }},
        {"nested",
         [&] { return Sequence::create(Sequence::create(rec("d", 1.0f), rec("x", 1.0f, false)), call("c")); }},
        {"Spawn(x, -)", [&] { return Spawn::create(rec("x", 1.0f, false), rec("d", 2.0f)); }},
        {"Spawn(-, x)", [&] { return Spawn::create(rec("d", 1.0f), FadeTo::create(0.5f, 0)); }},
        {"RepeatForever", [&] { return RepeatForever::create(ScaleTo::create(1.0f, 2.0f)); }},
        {"EaseExponentialIn", [&] { return EaseExponentialIn::create(rec("x", 1.0f, false)); }},
        {"EaseExponentialOut", [&] { return EaseExponentialOut::create(FadeTo::create(1.0f, 0)); }},
        {"EaseSineInOut", [&] { return EaseSineInOut::create(rec("x", 1.0f, false)); }},
        {"EaseBounceIn", [&] { return EaseBounceIn::create(rec("x", 1.0f, false)); }},
        {"EaseBounceOut",
         [&] { return EaseBounceOut::create(Sequence::create(ScaleTo::create(1.0f, 0.0f), call("c"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiniteTimeAction* action = c.make();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->reverse(), nullptr);
    }
}

TEST_F(ActionComposites, ReverseRunsTheReversedChildrenBackwards)
{
    // Reversing a sequence reverses each child and their order: b' runs first, for its 0.5 s, then
    // a'.
    Sequence* reversed = Sequence::create(rec("a", 1.0f), rec("b", 0.5f))->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 1.5f);
    // With steps 0 and 1.5 over 1.5 s, b' jumps from 0 to its end. a' is applied only at 1, never
    // at 0.
    run(reversed, {0.0f, 1.5f});
    EXPECT_EQ(join(log), "b'.start b'(0) b'(1) b'.stop a'.start a'(1) done a'.stop");

    log.clear();
    Spawn* spawn = Spawn::create(rec("a", 1.0f), rec("b", 0.5f))->reverse();
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.0f);
    run(spawn, {0.0f, 1.0f});
    // The padded (b, delay) becomes (delay, b'): b' runs in the second half.
    EXPECT_EQ(join(log), "a'.start a'(0) a'(1) b'.start b'(1) done a'.stop b'.stop");

    log.clear();
    // RepeatForever reverses its inner action, so it starts a' in place of a.
    RepeatForever* repeat = RepeatForever::create(rec("a", 1.0f))->reverse();
    ASSERT_NE(repeat, nullptr);
    repeat->startWithTarget(nullptr);
    EXPECT_EQ(join(log), "a'.start");

    // A delay reverses to a delay of the same length, and ExtraAction reverses to another
    // ExtraAction.
    EXPECT_FLOAT_EQ(DelayTime::create(2.0f)->reverse()->getDuration(), 2.0f);
    EXPECT_NE(dynamic_cast<ExtraAction*>(ExtraAction::create()->reverse()), nullptr);
}

TEST_F(ActionComposites, CloneGivesAFreshIndependentCopy)
{
    Sequence* original = Sequence::create(rec("a", 1.0f), rec("b", 1.0f));
    // Steps 0 and 1.5 leave the 2 s sequence at 1.5 s, not done, so run does not stop it.
    run(original, {0.0f, 1.5f});
    ASSERT_FALSE(original->isDone());

    log.clear();
    // The clone is unstarted: elapsed 0, no target, and cloned children named 'a+' and 'b+'.
    Sequence* copy = original->clone();
    EXPECT_FLOAT_EQ(copy->getDuration(), 2.0f);
    EXPECT_EQ(copy->getElapsed(), 0.0f);
    EXPECT_EQ(copy->getTarget(), nullptr);
    run(copy, {0.0f, 0.5f});
    EXPECT_EQ(join(log), "a+.start a+(0) a+(0.5)");

    // The original goes on from where it was, with its own children.
    log.clear();
    // 0.5 s more brings the original to its full 2 s, so its own b, not b+, gets t = 1.
    original->step(0.5f);
    EXPECT_EQ(join(log), "b(1)");

    log.clear();
    // The shorter b+ is padded, so it starts only on the first update, after a+.
    Spawn* spawn = Spawn::create(rec("a", 1.0f), rec("b", 0.5f))->clone();
    run(spawn, {0.0f});
    EXPECT_EQ(join(log), "a+.start a+(0) b+.start b+(0)");

    log.clear();
    RepeatForever::create(rec("a", 1.0f))->clone()->startWithTarget(nullptr);
    EXPECT_EQ(join(log), "a+.start");
}

// Easing

TEST(EaseCurves, MatchTheirFormulas)
{
    struct Case {
        const char* name;
        float (*curve)(float);
        float t;
        float expected;
    };
    // The values fit 2^(10(t - 1)) - 0.001 for ExponentialIn: 2^-5 - 0.001 = 0.03025 at 0.5, and
    // 0.999 at 1. For ExponentialOut they fit 1 - 2^(-10t): 0.96875 at 0.5, yet exactly 1 at t =
    // 1.
    const Case cases[] = {
        {"ExponentialIn", EaseExponentialIn::curve, 0.0f, 0.0f},
        {"ExponentialIn", EaseExponentialIn::curve, 0.25f, 0.0045242717f},
        {"ExponentialIn", EaseExponentialIn::curve, 0.5f, 0.03025f},
        {"ExponentialIn", EaseExponentialIn::curve, 1.0f, 0.999f},
        {"ExponentialOut", EaseExponentialOut::curve, 0.0f, 0.0f},
        {"ExponentialOut", EaseExponentialOut::curve, 0.25f, 0.82322330f},
        {"ExponentialOut", EaseExponentialOut::curve, 0.5f, 0.96875f},
        {"ExponentialOut", EaseExponentialOut::curve, 1.0f, 1.0f},
        {"SineInOut", EaseSineInOut::curve, 0.0f, 0.0f},
        {"SineInOut", EaseSineInOut::curve, 0.25f, 0.14644661f},
        {"SineInOut", EaseSineInOut::curve, 0.5f, 0.5f},
        {"SineInOut", EaseSineInOut::curve, 1.0f, 1.0f},
        {"BounceOut", EaseBounceOut::curve, 0.0f, 0.0f},
        {"BounceOut", EaseBounceOut::curve, 0.25f, 0.47265625f},
        {"BounceOut", EaseBounceOut::curve, 0.5f, 0.765625f},
        {"BounceOut", EaseBounceOut::curve, 0.8f, 0.94f},
        {"BounceOut", EaseBounceOut::curve, 0.95f, 0.98453125f},
        {"BounceOut", EaseBounceOut::curve, 1.0f, 1.0f},
        {"BounceIn", EaseBounceIn::curve, 0.0f, 0.0f},
        {"BounceIn", EaseBounceIn::curve, 0.25f, 0.02734375f},
        {"BounceIn", EaseBounceIn::curve, 0.5f, 0.234375f},
        {"BounceIn", EaseBounceIn::curve, 1.0f, 1.0f},
    };
    // BounceOut is 7.5625 t² up to 1/2.75, so 0.25 gives 0.47265625. BounceIn(t) is 1 -
    // BounceOut(1 - t), so 0.25 gives 1 - 0.97265625. SineInOut at 0.25 is (1 - cos(π/4)) / 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.t);
        if (c.t == 0.0f || c.t == 1.0f)
            EXPECT_EQ(c.curve(c.t), c.expected); // the ends are exact
        else
            EXPECT_NEAR(c.curve(c.t), c.expected, 2e-7f);
    }
}

TEST(EaseCurves, BounceIsContinuousAtItsThresholds)
{
    // Both sides of each threshold must give about 1. 7.5625 is 2.75 squared, so at 1/2.75 the
    // first arc gives exactly 1.
    for (double edge : {1 / 2.75, 2 / 2.75, 2.5 / 2.75}) {
        SCOPED_TRACE(edge);
        const float below = std::nextafter(static_cast<float>(edge), 0.0f);
        const float above = std::nextafter(static_cast<float>(edge), 1.0f);
        // Each arc meets the next at 1.
        EXPECT_NEAR(EaseBounce::bounceTime(below), 1.0f, 1e-6f);
        EXPECT_NEAR(EaseBounce::bounceTime(above), 1.0f, 1e-6f);
    }
    // ExponentialIn dips a little below 0 just after the start, as its formula says.
    EXPECT_LT(EaseExponentialIn::curve(0.001f), 0.0f);
    EXPECT_GT(EaseExponentialIn::curve(0.001f), -2.4e-5f);
}

TEST_F(ActionComposites, EasingPassesTheReshapedTimeToItsInnerAction)
{
    struct Case {
        const char* name;
        std::function<ActionEase*(ActionInterval*)> make;
        float (*curve)(float);
    };
    const Case cases[] = {
        {"ExponentialIn", [](ActionInterval* a) { return EaseExponentialIn::create(a); }, EaseExponentialIn::curve},
        {"ExponentialOut", [](ActionInterval* a) { return EaseExponentialOut::create(a); }, EaseExponentialOut::curve},
        {"SineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); }, EaseSineInOut::curve},
        {"BounceIn", [](ActionInterval* a) { return EaseBounceIn::create(a); }, EaseBounceIn::curve},
        {"BounceOut", [](ActionInterval* a) { return EaseBounceOut::create(a); }, EaseBounceOut::curve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Recorder* inner = rec("a", 2.0f);
        ActionEase* ease = c.make(inner);
        ASSERT_NE(ease, nullptr);
        EXPECT_EQ(ease->getDuration(), 2.0f);
        EXPECT_EQ(ease->getInnerAction(), inner);
        // Over the 2 s duration, the steps 0, 0.5, 0.5 and 1.0 give t = 0, 0.25, 0.5 and 1. The
        // inner action must get exactly curve(t) for each.
        run(ease, {0.0f, 0.5f, 0.5f, 1.0f});
        const std::vector<float> expected = {c.curve(0.0f), c.curve(0.25f), c.curve(0.5f), c.curve(1.0f)};
        EXPECT_EQ(inner->values, expected);
        EXPECT_EQ(log.front(), "a.start");
        EXPECT_EQ(log.back(), "a.stop"); // stopped with the ease

        // A null inner action makes each create return null.
        EXPECT_EQ(c.make(nullptr), nullptr);
    }
}

TEST_F(ActionComposites, EasingReverseSwapsInAndOutAroundTheReversedInnerAction)
{
    struct Case {
        const char* name;
        ActionEase* ease;
        const std::type_info& reverseType;
    };
    const Case cases[] = {
        {"ExponentialIn", EaseExponentialIn::create(rec("a", 1.0f)), typeid(EaseExponentialOut)},
        {"ExponentialOut", EaseExponentialOut::create(rec("a", 1.0f)), typeid(EaseExponentialIn)},
        {"SineInOut", EaseSineInOut::create(rec("a", 1.0f)), typeid(EaseSineInOut)},
        {"BounceIn", EaseBounceIn::create(rec("a", 1.0f)), typeid(EaseBounceOut)},
        {"BounceOut", EaseBounceOut::create(rec("a", 1.0f)), typeid(EaseBounceIn)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // In and Out swap on reverse, and SineInOut stays itself. Either way the inner action is
        // reversed, as the a' start shows. The clone keeps the type but has a new inner action,
        // a+.
        ActionEase* reversed = c.ease->reverse();
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(typeid(*reversed), c.reverseType);
        ActionEase* copy = c.ease->clone();
        EXPECT_EQ(typeid(*copy), typeid(*c.ease));
        EXPECT_NE(copy->getInnerAction(), c.ease->getInnerAction());
        reversed->startWithTarget(nullptr);
        copy->startWithTarget(nullptr);
        EXPECT_EQ(join(log), "a'.start a+.start");
    }
}

// Callbacks

class Counter : public Ref {
public:
    void hit() { ++hits; }
    void hitNode(Node* node)
    {
        ++hits;
        lastNode = node;
    }
    int hits = 0;
    // Starts at the non-null value 1, so a null after a callback proves that hitNode wrote it.
    Node* lastNode = reinterpret_cast<Node*>(1);
};

TEST_F(ActionComposites, CallbacksKeepTheirSelectorTargetAndCloneWhatTheyCall)
{
    auto* counter = new Counter();
    {
        CallFunc* plain = CallFunc::create(counter, &Counter::hit);
        CallFuncN* withNode = CallFuncN::create(counter, &Counter::hitNode);
        // Each callback with a selector target retains it: 1 + 2 = 3.
        EXPECT_EQ(counter->getReferenceCount(), 3u);
        EXPECT_EQ(plain->getTargetCallback(), counter);

        // Two clones and a reverse retain it three more times, reaching 6. The four steps run
        // three copies plus withNode itself, once started.
        plain->clone()->step(0.0f);
        plain->reverse()->step(0.0f);
        withNode->clone()->step(0.0f);
        withNode->startWithTarget(nullptr);
        withNode->step(0.0f);
        EXPECT_EQ(counter->hits, 4);
        EXPECT_EQ(counter->lastNode, nullptr); // the action's target, null here
        EXPECT_EQ(counter->getReferenceCount(), 6u);
    }
    // Clearing the pool frees all five actions, and with them their references to counter.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(counter->getReferenceCount(), 1u);
    counter->release();

    // Callables survive cloning too.
    int calls = 0, nodeCalls = 0;
    // A callable is copied into clones and reverses, and each step runs it once.
    CallFunc::create([&] { ++calls; })->clone()->step(0.0f);
    CallFuncN::create([&](Node*) { ++nodeCalls; })->clone()->reverse()->step(0.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nodeCalls, 1);

    // A callback with a selector target and a callable keeps both in its clone.
    auto* holder = new Counter();
    CallFunc* both = CallFunc::create([&] { ++calls; });
    // initWithTarget adds a selector target beside the callable. The clone still runs the
    // callable, and once the pool is cleared, holder is back to its own single reference.
    both->initWithTarget(holder);
    both->clone()->execute();
    EXPECT_EQ(calls, 2);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(holder->getReferenceCount(), 1u);
    holder->release();

    // Nothing to call: nothing happens, and the instant action is done after one step.
    CallFunc* empty = CallFunc::create(std::function<void()>());
    // An empty callable is skipped on step, and the action is done after that one step.
    empty->step(0.0f);
    EXPECT_TRUE(empty->isDone());
    CallFunc::create(nullptr, static_cast<CallFunc::MemberFunction>(nullptr))->execute();
}

} // namespace
