// Interval, callback and easing actions run on nodes through the director's action manager.
#include "kiln/scene/actions/ActionEase.h"
#include "kiln/scene/actions/ActionInstant.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kiln;

namespace {

// Fixture that gives each test a running node and the director's shared action manager. Every node
// made through newNode is stopped, exited and released in TearDown. The current autorelease pool
// is then cleared, so actions created with create() but never run go as well.
class NodeActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is the director's single instance, so tick steps the actions of every node
        // in the fixture, not just those of one node.
        manager = Director::getInstance()->getActionManager();
        node = newNode();
    }
    void TearDown() override
    {
        // Actions are stopped before onExit and release, so no action stays registered on the
        // shared manager for a node the fixture lets go.
        for (Node* n : nodes) {
            n->stopAllActions();
            n->onExit();
            n->release();
        }
        // Frees whatever was only autoreleased during the test, such as the nodes' actions and
        // actions that were created but never started.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A running node, held by the fixture.
    Node* newNode()
    {
        // create() returns an autoreleased node. The retain keeps it alive through the pool clears
        // that some tests do mid-test. onEnter makes it a running node, as it would be in a live
        // scene.
        Node* n = Node::create();
        n->retain();
        n->onEnter();
        nodes.push_back(n);
        return n;
    }
    // Steps all actions by dt seconds. The tests start each action with a tick of 0 before the
    // timed ticks.
    void tick(float dt) { manager->update(dt); }
    // A finished or stopped action is no longer counted, so 0 means every action of n has ended.
    size_t running(Node* n) const { return manager->getNumberOfRunningActionsInTarget(n); }

    ActionManager* manager = nullptr;
    Node* node = nullptr;
    std::vector<Node*> nodes;
};

TEST_F(NodeActions, ActionsChangeTheirNodeOverTime)
{
    // Each case gets a fresh node, prepares it, starts one action lasting 1 s and reads a single
    // value after each tick.
    struct Case {
        const char* name;
        std::function<void(Node*)> setUp;
        std::function<Action*()> make;
        std::function<float(Node*)> read;
        std::vector<float> expected; // after ticks of 0, 0.5 and 0.5 s
    };
    const auto x = [](Node* n) { return n->getPositionX(); };
    const auto y = [](Node* n) { return n->getPositionY(); };
    // Opacity is a byte, so the fade cases expect whole numbers. Halfway from 255 to 0 is 127.5,
    // which reads back as 127.
    const auto opacity = [](Node* n) { return static_cast<float>(n->getOpacity()); };
    // Worked example for MoveBy: the node starts at (10,10) and moves by (100,-50) over 1 s. At
    // 0.5 s it is at (60,-15) and at 1 s at (110,-40). Inside the Spawn, FadeOut lasts only 0.5 s,
    // so opacity is already 0 at the halfway tick while the move goes on to 100. RotateBy 720
    // reads 720, not 0.
    const Case cases[] = {
        {"MoveBy",
         [](Node* n) { n->setPosition(10.0f, 10.0f); },
         [] { return MoveBy::create(1.0f, Vec2(100.0f, -50.0f)); },
         x,
         {10.0f, 60.0f, 110.0f}},
        {"MoveBy y",
         [](Node* n) { n->setPosition(10.0f, 10.0f); },
         [] { return MoveBy::create(1.0f, Vec2(100.0f, -50.0f)); },
         y,
         {10.0f, -15.0f, -40.0f}},
        {"MoveTo",
         [](Node* n) { n->setPosition(0.0f, 40.0f); },
         [] { return MoveTo::create(1.0f, Vec2(0.0f, 0.0f)); },
         y,
         {40.0f, 20.0f, 0.0f}},
        {"RotateBy",
         [](Node* n) { n->setRotation(30.0f); },
         [] { return RotateBy::create(1.0f, 90.0f); },
         [](Node* n) { return n->getRotation(); },
         {30.0f, 75.0f, 120.0f}},
        {"RotateBy does not wrap",
         [](Node*) {},
         [] { return RotateBy::create(1.0f, 720.0f); },
         [](Node* n) { return n->getRotation(); },
         {0.0f, 360.0f, 720.0f}},
        {"RotateBy skew",
         [](Node*) {},
         [] { return RotateBy::create(1.0f, 90.0f, 45.0f); },
         [](Node* n) { return n->getRotationSkewY(); },
         {0.0f, 22.5f, 45.0f}},
        {"RotateBy 3D",
         [](Node*) {},
         [] { return RotateBy::create(1.0f, Vec3(10.0f, 20.0f, 30.0f)); },
         [](Node* n) { return n->getRotation3D().y; },
         {0.0f, 10.0f, 20.0f}},
        {"ScaleTo",
         [](Node*) {},
         [] { return ScaleTo::create(1.0f, 3.0f); },
         [](Node* n) { return n->getScaleZ(); },
         {1.0f, 2.0f, 3.0f}},
        {"ScaleTo x y takes z to 1",
         [](Node* n) { n->setScaleZ(3.0f); },
         [] { return ScaleTo::create(1.0f, 2.0f, 4.0f); },
         [](Node* n) { return n->getScaleZ(); },
         {3.0f, 2.0f, 1.0f}},
        {"ScaleTo y",
         [](Node*) {},
         [] { return ScaleTo::create(1.0f, 2.0f, 4.0f); },
         [](Node* n) { return n->getScaleY(); },
         {1.0f, 2.5f, 4.0f}},
        {"FadeTo truncates", [](Node*) {}, [] { return FadeTo::create(1.0f, 0); }, opacity, {255.0f, 127.0f, 0.0f}},
        {"FadeIn",
         [](Node* n) { n->setOpacity(0); },
         [] { return FadeIn::create(1.0f); },
         opacity,
         {0.0f, 127.0f, 255.0f}},
        {"FadeOut",
         [](Node* n) { n->setOpacity(200); },
         [] { return FadeOut::create(1.0f); },
         opacity,
         {200.0f, 100.0f, 0.0f}},
        {"Spawn(MoveBy 1, FadeOut 0.5): the fade",
         [](Node*) {},
         [] { return Spawn::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)), FadeOut::create(0.5f)); },
         opacity,
         {255.0f, 0.0f, 0.0f}},
        {"Spawn(MoveBy 1, FadeOut 0.5): the move",
         [](Node*) {},
         [] { return Spawn::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)), FadeOut::create(0.5f)); },
         x,
         {0.0f, 50.0f, 100.0f}},
        {"EaseExponentialIn ends 0.1 % short",
         [](Node*) {},
         [] { return EaseExponentialIn::create(MoveBy::create(1.0f, Vec2(1000.0f, 0.0f))); },
         x,
         {0.0f, 30.25f, 999.0f}},
        {"EaseSineInOut",
         [](Node*) {},
         [] { return EaseSineInOut::create(MoveTo::create(1.0f, Vec2(100.0f, 0.0f))); },
         x,
         {0.0f, 50.0f, 100.0f}},
        {"EaseBounceOut",
         [](Node*) {},
         [] { return EaseBounceOut::create(MoveBy::create(1.0f, Vec2(0.0f, 64.0f))); },
         y,
         {0.0f, 49.0f, 64.0f}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to every failure reported in this iteration.
        SCOPED_TRACE(c.name);
        Node* n = newNode();
        c.setUp(n);
        // make builds a new action on every call, so no two cases share an action object.
        n->runAction(c.make());
        std::vector<float> seen;
        // The first tick of 0 s starts the action without advancing it, so the first reading is
        // the value set in setUp.
        for (float dt : {0.0f, 0.5f, 0.5f}) {
            tick(dt);
            seen.push_back(c.read(n));
        }
        // ASSERT ends the test on a size mismatch, before the indexed loop below could read past
        // the end of expected.
        ASSERT_EQ(seen.size(), c.expected.size());
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR(seen[i], c.expected[i], 1e-3f) << "after tick " << i;
        EXPECT_EQ(running(n), 0u); // done and removed
    }
}

TEST_F(NodeActions, MovesAddUpWithEachOtherAndWithOutsideChanges)
{
    // Two MoveBys on one node each add their own share of every step. At 0.5 s that gives half of
    // 100 in x and half of 50 in y, so (50,25).
    node->runAction(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    node->runAction(MoveBy::create(1.0f, Vec2(0.0f, 50.0f)));
    tick(0.0f);
    tick(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(50.0f, 25.0f));
    tick(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(100.0f, 50.0f));

    // A MoveTo keeps what was done to the position while it runs.
    Node* other = newNode();
    // Worked: at 0.5 s the node is at (50,0). It is then set to (60,30), and the last 0.5 s adds
    // the remaining 50 in x. The result is (110,30), not the target (100,0).
    other->runAction(MoveTo::create(1.0f, Vec2(100.0f, 0.0f)));
    tick(0.0f);
    tick(0.5f);
    EXPECT_EQ(other->getPosition(), Vec2(50.0f, 0.0f));
    other->setPosition(60.0f, 30.0f);
    tick(0.5f);
    EXPECT_EQ(other->getPosition(), Vec2(110.0f, 30.0f));
}

TEST_F(NodeActions, ReversedActionsUndoTheOriginal)
{
    // Each case reads a value, runs the action to its end and checks that the value changed. It
    // then runs the reverse and checks that the value is back where it started.
    struct Case {
        const char* name;
        std::function<FiniteTimeAction*()> make;
        std::function<Vec2(Node*)> read;
    };
    const auto position = [](Node* n) { return n->getPosition(); };
    const Case cases[] = {
        {"MoveBy", [] { return MoveBy::create(1.0f, Vec2(30.0f, -20.0f)); }, position},
        {"Sequence(MoveBy, Delay, MoveBy)",
         [] {
             return Sequence::create(MoveBy::create(0.5f, Vec2(30.0f, 0.0f)), DelayTime::create(0.25f),
                                     MoveBy::create(0.5f, Vec2(0.0f, 7.0f)));
         },
         position},
        {"Spawn(MoveBy, RotateBy)",
         [] { return Spawn::create(MoveBy::create(0.5f, Vec2(30.0f, 5.0f)), RotateBy::create(1.0f, 45.0f, 10.0f)); },
         [](Node* n) { return Vec2(n->getPositionX() + n->getRotationSkewX(), n->getRotationSkewY()); }},
        {"EaseBounceIn(RotateBy)", [] { return EaseBounceIn::create(RotateBy::create(1.0f, 80.0f)); },
         [](Node* n) { return Vec2(n->getRotation(), 0.0f); }},
        {"EaseSineInOut(RotateBy 3D)",
         [] { return EaseSineInOut::create(RotateBy::create(1.0f, Vec3(5.0f, 6.0f, 7.0f))); },
         [](Node* n) { return Vec2(n->getRotation3D().x, n->getRotation3D().y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = newNode();
        n->setPosition(5.0f, 5.0f);
        const Vec2 before = c.read(n);
        FiniteTimeAction* action = c.make();
        // The reverse is taken before the original has run, so these cases cover reverses built
        // from the action's parameters alone.
        FiniteTimeAction* reversed = action->reverse();
        ASSERT_NE(reversed, nullptr);
        n->runAction(action);
        // At most 4 ticks of 1 s. The loop stops as soon as n has no action left, and 4 s covers
        // the longest case, the 1.25 s Sequence.
        for (int i = 0; i < 4 && running(n); ++i)
            tick(1.0f);
        // Checks that the original really changed the value, so the return check below cannot pass
        // without the reverse doing anything.
        EXPECT_FALSE(c.read(n).equals(before));
        n->runAction(reversed);
        for (int i = 0; i < 4 && running(n); ++i)
            tick(1.0f);
        EXPECT_NEAR(c.read(n).x, before.x, 1e-3f);
        EXPECT_NEAR(c.read(n).y, before.y, 1e-3f);
    }

    // MoveTo's reverse is a MoveBy by minus the delta of its last start.
    MoveTo* moveTo = MoveTo::create(1.0f, Vec2(40.0f, 0.0f));
    // early is taken before moveTo has started, and running it leaves the node at (40,0). late is
    // taken after runAction started moveTo from (0,0), where its delta was (40,0), so late moves
    // the node back to the origin.
    MoveBy* early = moveTo->reverse();
    node->runAction(moveTo);
    MoveBy* late = moveTo->reverse();
    tick(0.0f);
    tick(1.0f);
    node->runAction(early);
    tick(0.0f);
    tick(1.0f);
    EXPECT_EQ(node->getPosition(), Vec2(40.0f, 0.0f));
    node->runAction(late);
    tick(0.0f);
    tick(1.0f);
    EXPECT_EQ(node->getPosition(), Vec2(0.0f, 0.0f));
}

TEST_F(NodeActions, FadeInAndItsReverseReturnToTheStartingOpacity)
{
    node->setOpacity(100);
    FadeIn* in = FadeIn::create(1.0f);
    // The reverse is made before in has run. Worked: opacity goes from 100 up to 255 over the
    // first second and back down to 100 over the second.
    node->runAction(Sequence::create(in, in->reverse()));
    tick(0.0f);
    tick(1.0f);
    EXPECT_EQ(node->getOpacity(), 255);
    tick(1.0f);
    EXPECT_EQ(node->getOpacity(), 100);

    node->setOpacity(180);
    FadeOut* out = FadeOut::create(1.0f);
    node->runAction(Sequence::create(out, out->reverse()));
    // Three 1 s ticks cover the 2 s sequence even without a starting tick of 0. The sequence ends
    // with opacity back at 180 and no action left on the node.
    for (int i = 0; i < 3; ++i)
        tick(1.0f);
    EXPECT_EQ(node->getOpacity(), 180);
    EXPECT_EQ(running(node), 0u);
}

// Both kinds of reverse (the FadeOut of a FadeIn and the FadeIn of a FadeOut) fade back to where
// their original started, even once the original is gone.
TEST_F(NodeActions, AReversedFadeOutlivesItsOriginal)
{
    struct Case {
        const char* name;
        std::function<FadeTo*()> original;
        // start is the opacity the original begins at and end is where it finishes. cloneEnd is
        // where a clone of the reverse finishes.
        uint8_t start, end, cloneEnd;
    } cases[] = {
        {"reverse of a FadeIn", [] { return FadeIn::create(0.5f); }, 60, 255, 0},
        {"reverse of a FadeOut", [] { return FadeOut::create(0.5f); }, 200, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->setOpacity(c.start);
        FadeTo* back;
        {
            FadeTo* original = c.original();
            back = original->reverse();
            // back has to outlive this block and the pool clear below. The release at the end of
            // each case balances this retain.
            back->retain();
            node->runAction(original);
            tick(0.0f);
            tick(0.5f);
            EXPECT_EQ(node->getOpacity(), c.end);
        }
        // The action manager and the pool let the original go.
        PoolManager::getInstance()->getCurrentPool()->clear();
        // Running back twice shows it can be started again and still ends at the original's start
        // both times.
        for (int run = 0; run < 2; ++run) {
            node->setOpacity(c.end);
            node->runAction(back);
            tick(0.0f);
            tick(0.5f);
            EXPECT_EQ(node->getOpacity(), c.start);
        }
        // A clone is a plain fade to the end of its kind.
        node->runAction(back->clone());
        tick(0.0f);
        tick(0.5f);
        EXPECT_EQ(node->getOpacity(), c.cloneEnd);
        back->release();
    }
}

// A reverse needs only where its original started, not the original: reversing the last reverse
// again and again keeps no chain of earlier fades alive.
TEST_F(NodeActions, ReversingReversesKeepsNoChainOfFades)
{
    FadeIn* first = FadeIn::create(0.5f);
    first->retain();
    FadeTo* last = first;
    // Each reverse is built from the one before it. After the pool clear, a reference count of 1
    // on first shows that none of the 20000 reverses holds on to it.
    for (int i = 0; i < 20000; ++i)
        last = last->reverse();
    last->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(first->getReferenceCount(), 1u) << "held by nothing but the test";

    // Each reverse still fades back to where the one before it started. An even number of reverses
    // gives a FadeIn that ends where the FadeOut before it started.
    node->setOpacity(30);
    // first fades from 30 up to 255.
    node->runAction(first);
    tick(0.0f);
    tick(0.5f);
    EXPECT_EQ(node->getOpacity(), 255);
    // last comes from a reverse whose own original never ran, so it ends at 0 and not at 30 or
    // 255.
    node->runAction(last);
    tick(0.0f);
    tick(0.5f);
    EXPECT_EQ(node->getOpacity(), 0) << "its own original never started: from opacity 0";
    first->release();
    last->release();
}

TEST_F(NodeActions, CallbackAtTheEndOfASequenceGetsTheNode)
{
    std::vector<Vec2> calls;
    Node* received = nullptr;
    // CallFuncN passes in the node that runs the sequence. calls records the node's position each
    // time the callback runs.
    node->runAction(Sequence::create(MoveTo::create(0.5f, Vec2(100.0f, 0.0f)), CallFuncN::create([&](Node* n) {
                                         received = n;
                                         calls.push_back(n->getPosition());
                                     })));
    tick(0.0f);
    // At 0.25 s the move is half done, so the callback has not run yet.
    tick(0.25f);
    EXPECT_TRUE(calls.empty());
    // This tick finishes the move and runs the callback within the same tick.
    tick(0.25f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(received, node);
    EXPECT_EQ(calls[0], Vec2(100.0f, 0.0f)); // after the move's last update
    EXPECT_EQ(running(node), 0u);
    // An extra tick after the sequence has been removed brings no second call.
    tick(0.25f);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NodeActions, CallbackThatStopsItsOwnNodesActionsCompletes)
{
    bool returned = false;
    // The callback stops every action on its node, including the sequence that is running it and
    // the MoveBy added below.
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                         node->stopAllActions();
                                         returned = true;
                                     }),
                                     MoveBy::create(1.0f, Vec2(0.0f, 10.0f))));
    node->runAction(MoveBy::create(1.0f, Vec2(100.0f, 0.0f)));
    tick(0.0f);
    tick(0.5f);
    EXPECT_TRUE(returned);
    // The second action was removed before its turn in this tick.
    EXPECT_EQ(node->getPosition(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(running(node), 0u);
    // The pool clear lets the stopped actions go before the next tick. That tick leaves the node
    // at the origin.
    PoolManager::getInstance()->getCurrentPool()->clear();
    tick(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(0.0f, 0.0f));
}

TEST_F(NodeActions, ClonesRunOnTheirOwn)
{
    Node* other = newNode();
    other->setPosition(0.0f, 100.0f);
    Sequence* original = Sequence::create(MoveTo::create(1.0f, Vec2(50.0f, 50.0f)), RotateBy::create(1.0f, 90.0f));
    node->runAction(original);
    tick(0.0f);
    tick(0.5f);
    // The clone is made after the original has done half its move. It runs from the other node's
    // own position, (0,100), not from the original's progress.
    other->runAction(original->clone());
    tick(0.0f);
    // node is halfway through its MoveTo from (0,0) to (50,50), so at (25,25). other has only
    // started and is still at its initial position.
    EXPECT_EQ(node->getPosition(), Vec2(25.0f, 25.0f));
    EXPECT_EQ(other->getPosition(), Vec2(0.0f, 100.0f));
    // 3 s covers both 2 s sequences, with the original already 0.5 s in.
    for (int i = 0; i < 3; ++i)
        tick(1.0f);
    EXPECT_EQ(node->getRotation(), 90.0f);
    EXPECT_EQ(other->getPosition(), Vec2(50.0f, 50.0f));
    EXPECT_EQ(other->getRotation(), 90.0f);
}

TEST_F(NodeActions, RepeatForeverKeepsTurning)
{
    // RepeatForever starts the 1 s RotateBy again each time it ends.
    node->runAction(RepeatForever::create(RotateBy::create(1.0f, 90.0f)));
    tick(0.0f);
    for (int i = 0; i < 10; ++i)
        tick(0.75f);
    // 7.5 s: seven whole turns of 90 and half of the eighth, which starts from where the seventh ended.
    EXPECT_NEAR(node->getRotation(), 675.0f, 1e-3f);
    // RepeatForever never finishes, so its single action stays registered.
    EXPECT_EQ(running(node), 1u);
}

} // namespace
