// The action core and the action manager, with test actions that record what they are asked to do.
#include "kiln/scene/actions/Action.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// Sets *destroyed from its destructor when a pointer was given, so a test can see the moment its
// last reference goes.
class ProbeNode : public Node {
public:
    explicit ProbeNode(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~ProbeNode() override
    {
        if (destroyed)
            *destroyed = true;
    }
    bool* destroyed;
};

// An interval action that records the normalised times it applies.
class Record : public ActionInterval {
public:
    // Logs each t it gets and then calls onUpdate, which may act on the manager mid-tick. Clones
    // share the log and the hook.
    static Record* create(float duration, std::vector<float>* log, std::function<void(Record*)> onUpdate = nullptr)
    {
        auto* action = new Record();
        action->initWithDuration(duration);
        action->log = log;
        action->onUpdate = std::move(onUpdate);
        action->autorelease();
        return action;
    }
    void update(float t) override
    {
        log->push_back(t);
        if (onUpdate)
            onUpdate(this);
    }
    void stop() override
    {
        // Counts stops, so a test can check that the manager ends an action exactly once.
        ++stops;
        ActionInterval::stop();
    }
    Record* clone() const override { return create(_duration, log, onUpdate); }
    Record* reverse() const override { return clone(); }

    std::vector<float>* log = nullptr;
    std::function<void(Record*)> onUpdate;
    int stops = 0;
};

// An instant action that runs a function, as a callback action would.
class Call : public ActionInstant {
public:
    static Call* create(std::function<void()> function)
    {
        auto* action = new Call();
        action->function = std::move(function);
        action->autorelease();
        return action;
    }
    // ActionInstant counts as done from the start, so function runs on the single step the manager
    // gives it.
    void update(float) override { function(); }
    Call* clone() const override { return create(function); }

    std::function<void()> function;
};

// An action that, when it ends, removes every action of its target, as a completion handler might.
class ClearOnStop : public ActionInterval {
public:
    static ClearOnStop* create(ActionManager* manager, bool* destroyed)
    {
        auto* action = new ClearOnStop();
        // With zero duration, the first tick applies t = 0, and the second applies t = 1 and then
        // stops.
        action->initWithDuration(0);
        action->manager = manager;
        action->destroyed = destroyed;
        action->autorelease();
        return action;
    }
    ~ClearOnStop() override { *destroyed = true; }
    void update(float) override {}
    void stop() override
    {
        // Read before the base stop, which clears the target while the original target remains, as
        // the step table checks.
        Node* target = getOriginalTarget();
        ActionInterval::stop();
        // Removes every action of the target, this one included, from inside the manager's own
        // call to stop.
        manager->removeAllActionsFromTarget(target);
    }
    ClearOnStop* clone() const override { return create(manager, destroyed); }
    ClearOnStop* reverse() const override { return clone(); }

    ActionManager* manager = nullptr;
    bool* destroyed = nullptr;
};

class Actions : public ::testing::Test {
protected:
    // Each starts with one reference, which TearDown drops again.
    void SetUp() override
    {
        manager = new ActionManager();
        node = new ProbeNode();
    }
    void TearDown() override
    {
        manager->release();
        node->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    ActionManager* manager = nullptr;
    ProbeNode* node = nullptr;
};

struct StepRow {
    const char* name;
    float duration;
    std::vector<float> steps;
    std::vector<float> times;
    int doneAtStep; // the step after which the action is gone
};

// Gives gtest the row's name to print for a failing parameter.
void PrintTo(const StepRow& row, std::ostream* os) { *os << row.name; }

class StepTable : public Actions, public ::testing::WithParamInterface<StepRow> {};

TEST_P(StepTable, AppliesNormalisedTimesAndEndsOnce)
{
    const StepRow& row = GetParam();
    std::vector<float> times;
    Record* action = Record::create(row.duration, &times);
    // Kept alive past the manager's release, so its state can be checked after it ends.
    action->retain();
    manager->addAction(action, node, false);
    EXPECT_EQ(action->getTarget(), node);

    for (size_t i = 0; i < row.steps.size(); ++i) {
        manager->update(row.steps[i]);
        // From step doneAtStep onwards, the node must have no running action.
        const bool gone = static_cast<int>(i) >= row.doneAtStep;
        EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), gone ? 0u : 1u) << "after step " << i;
    }
    ASSERT_EQ(times.size(), row.times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_FLOAT_EQ(times[i], row.times[i]) << "step " << i;
    EXPECT_EQ(action->stops, 1);
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), node);
    EXPECT_EQ(action->getReferenceCount(), 2u); // ours and the pool's: the manager let go
    action->release();
}

// The first step counts no time. halves applies 0, 0.5 and 1 with 0.5 s steps and is gone after
// the third. long_step_clamps applies 0, then clamps 2 s over 0.5 s to 1.
INSTANTIATE_TEST_SUITE_P(ActionInterval, StepTable,
                         ::testing::Values(
                             // A zero duration still applies t = 0 first, then t = 1.
                             StepRow{"zero_duration", 0.0f, {0.016f, 0.016f, 0.016f}, {0.0f, 1.0f}, 1},
                             StepRow{"halves", 1.0f, {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.5f, 1.0f}, 2},
                             // A negative duration is treated as the smallest one: its end state is applied.
                             StepRow{"negative_duration", -1.0f, {0.016f, 0.016f, 0.016f}, {0.0f, 1.0f}, 1},
                             StepRow{"long_step_clamps", 0.5f, {0.2f, 2.0f, 0.1f}, {0.0f, 1.0f}, 1}),
                         [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

TEST_F(Actions, InstantActionAppliesTheEndAtOnceAndReversesToACopy)
{
    int calls = 0;
    Call* action = Call::create([&] { ++calls; });
    // An instant action is done before it runs, and its reverse is a new copy.
    EXPECT_TRUE(action->isDone());
    ActionInstant* reversed = action->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(reversed, action);
    manager->addAction(action, node, false);
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(action->description(), "<Action | Tag = -1");
}

TEST_F(Actions, StopAllActionsFromInsideAnActionOfTheSameNode)
{
    std::vector<float> before, after;
    manager->addAction(Record::create(1, &before), node, false);
    manager->addAction(Call::create([&] { manager->removeAllActionsFromTarget(node); }), node, false);
    manager->addAction(Record::create(1, &after), node, false);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the manager holds the only references

    // The callback removes all three actions while the tick is on them. The first, already
    // stepped, logged once, and the third is never stepped.
    manager->update(0.1f);
    EXPECT_EQ(before.size(), 1u);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(node->getReferenceCount(), 1u); // the entry is gone and let go of the node
    manager->update(0.1f);
    EXPECT_EQ(before.size(), 1u);
}

TEST_F(Actions, AnActionThatRemovesEverythingWhenItStopsIsStillFreed)
{
    bool destroyed = false;
    std::vector<float> other;
    manager->addAction(ClearOnStop::create(manager, &destroyed), node, false);
    manager->addAction(Record::create(1, &other), node, false);
    PoolManager::getInstance()->getCurrentPool()->clear(); // the manager holds the only references

    // The first tick applies t = 0. The second applies t = 1, and its stop removes every action of
    // the node, the stopping one included; destroyed shows it was still freed.
    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(node->getReferenceCount(), 1u);
}

TEST_F(Actions, RemovingTheCurrentActionKeepsItAliveAndSkipsNothing)
{
    std::vector<float> self, next;
    // The first action removes itself inside its own update. It gets one step, the other action
    // keeps stepping on both ticks, and one action is left.
    manager->addAction(Record::create(1, &self, [this](Record* r) { manager->removeAction(r); }), node, false);
    manager->addAction(Record::create(1, &next), node, false);
    PoolManager::getInstance()->getCurrentPool()->clear();

    manager->update(0.1f);
    manager->update(0.1f);
    EXPECT_EQ(self.size(), 1u);
    EXPECT_EQ(next.size(), 2u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);
}

TEST_F(Actions, ActionsAddedDuringATick)
{
    auto* done = new ProbeNode();
    auto* fresh = new ProbeNode();
    std::vector<float> onDone, onCurrent, onFresh;
    manager->addAction(Record::create(1, &onDone), done, false); // this target's turn comes first
    manager->addAction(Call::create([&] {
                           manager->addAction(Record::create(1, &onDone), done, false);
                           manager->addAction(Record::create(1, &onCurrent), node, false);
                           manager->addAction(Record::create(1, &onFresh), fresh, false);
                       }),
                       node, false);
    manager->update(0.1f);
    EXPECT_EQ(onDone.size(), 1u);    // the added one waits for the next tick
    EXPECT_EQ(onCurrent.size(), 1u); // the target being stepped: same tick
    EXPECT_EQ(onFresh.size(), 1u);   // a new target comes later in the order: same tick
    manager->update(0.1f);
    // The count is 3: the first action's t = 0.1 plus the late one's t = 0.
    EXPECT_EQ(onDone.size(), 3u);
    // Clears the entries, which hold done and fresh, before the test drops its own references.
    manager->removeAllActions();
    done->release();
    fresh->release();
}

TEST_F(Actions, NodeHeldOnlyByItsEntryOutlivesItsTurn)
{
    bool destroyed = false;
    auto* doomed = new ProbeNode(&destroyed);
    bool aliveDuringStep = false;
    std::vector<float> next;
    manager->addAction(Call::create([&] {
                           // The callback removes its own node's actions, so the entry's reference
                           // is the last. The node must still be alive, with count 1, for the rest
                           // of the callback.
                           manager->removeAllActionsFromTarget(doomed);
                           aliveDuringStep = !destroyed && doomed->getReferenceCount() == 1;
                       }),
                       doomed, false);
    manager->addAction(Record::create(1, &next), node, false);
    doomed->release(); // only the entry holds it now
    manager->update(0.1f);
    EXPECT_TRUE(aliveDuringStep);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(next.size(), 1u); // the walk went on to the next target
}

TEST_F(Actions, PausedTargetIsStartedButNotSteppedAndKeepsItsTime)
{
    std::vector<float> times;
    Record* action = Record::create(1, &times);
    // Added paused: the action is started on the node at once, but the manager does not step it.
    manager->addAction(action, node, true);
    EXPECT_EQ(action->getTarget(), node);
    manager->update(0.5f);
    EXPECT_TRUE(times.empty());

    manager->resumeTarget(node);
    // After resume, the first tick counts no time (t = 0) and 0.5 gives t = 0.5. The 5 s tick
    // while paused adds nothing, so the last 0.5 lands at t = 1.
    manager->update(0.1f);
    manager->update(0.5f);
    manager->pauseTarget(node);
    manager->update(5.0f);
    manager->resumeTarget(node);
    manager->update(0.5f);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST(ActionsOnNodes, RunActionOnARunningNodeAndCleanupOnRemoval)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // This is the director's shared manager, which runAction uses.
    ActionManager* manager = Director::getInstance()->getActionManager();
    std::vector<float> times;

    // child is not running yet, so its entry starts paused. onEnter on the parent resumes it.
    child->runAction(Record::create(1, &times));
    manager->update(0.1f);
    EXPECT_TRUE(times.empty()); // not running: the entry is paused

    parent->onEnter();
    manager->update(0.1f);
    EXPECT_EQ(times.size(), 1u);

    // A callback that takes its own node out of the tree: its actions go with it.
    child->runAction(Call::create([child] { child->removeFromParent(); }));
    // On this tick the record, added first, steps before the callback takes the child out, so
    // times reaches 2. The removal drops the child's actions, and the next tick adds nothing.
    manager->update(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(child), 0u);
    manager->update(0.1f);
    EXPECT_EQ(times.size(), 2u);
    parent->onExit();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
