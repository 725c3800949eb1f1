// The event dispatcher: touch routing by scene-graph and fixed priority, swallowing, and listeners
// added or removed during a delivery.
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/EventTouch.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// A scene of real nodes wired to a dispatcher of the test's own, which orders its scene-graph
// listeners from root.
class Dispatch : public ::testing::Test {
protected:
    // The dispatcher is created with new and released in TearDown. The scene source returns null
    // while sceneRunning is false, and the test expects no ordering from root in that case.
    void SetUp() override
    {
        dispatcher = new EventDispatcher();
        dispatcher->setEnabled(true);
        dispatcher->setRunningSceneSource([this] { return sceneRunning ? root : nullptr; });
        root = makeNode(nullptr);
        for (int i = 0; i < 3; ++i) {
            touches[i] = new Touch();
            // Touch ids are 1 to 3, at x 0, 10 and 20 and y 20, so ids in the log read as the
            // finger's index plus one.
            touches[i]->setTouchInfo(i + 1, 10.0f * i, 20.0f);
        }
    }
    void TearDown() override
    {
        // Exit first, so that running nodes leave before their references go.
        if (root->isRunning())
            root->onExit();
        root->release();
        dispatcher->release(); // the nodes that still hold it let go when they go
        for (Touch* touch : touches)
            touch->release();
        // Clearing the pool frees the autoreleased nodes and listeners each test created.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A child is held by its parent. A parentless node is retained here, so the caller must
    // release it, as TearDown does for root.
    Node* makeNode(Node* parent, int localZOrder = 0)
    {
        Node* node = Node::create();
        // Set before any listener is added through this node, so scene-graph listeners land in
        // this test's dispatcher.
        node->setEventDispatcher(dispatcher);
        if (parent)
            parent->addChild(node, localZOrder);
        else
            node->retain();
        return node;
    }

    // A one-by-one listener that logs "<name>:<callback><touch id>".
    EventListenerTouchOneByOne* oneByOne(Node* node, const std::string& name, bool claim = true, bool swallow = false)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, name, claim](Touch* t, Event*) {
            log.push_back(name + ":began" + std::to_string(t->getId()));
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch* t, Event*) {
            log.push_back(name + ":moved" + std::to_string(t->getId()));
        };
        listener->onTouchEnded = [this, name](Touch* t, Event*) {
            log.push_back(name + ":ended" + std::to_string(t->getId()));
        };
        listener->onTouchCancelled = [this, name](Touch* t, Event*) {
            log.push_back(name + ":cancelled" + std::to_string(t->getId()));
        };
        if (node)
            dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    EventListenerTouchAllAtOnce* allAtOnce(Node* node, const std::string& name)
    {
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Logs the concatenated ids of the batch: fingers 1 and 3 give "all:began13".
        auto logAll = [this, name](const char* what) {
            return [this, name, what](const std::vector<Touch*>& ts, Event*) {
                std::string ids;
                for (Touch* t : ts)
                    ids += std::to_string(t->getId());
                log.push_back(name + ":" + what + ids);
            };
        };
        listener->onTouchesBegan = logAll("began");
        listener->onTouchesMoved = logAll("moved");
        listener->onTouchesEnded = logAll("ended");
        listener->onTouchesCancelled = logAll("cancelled");
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }

    void touch(EventTouch::EventCode code, std::vector<Touch*> batch)
    {
        // The event lives on the stack, so dispatch must finish within this call.
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(batch);
        dispatcher->dispatchEvent(&event);
    }
    // Began, moved and ended for the first finger.
    void tap()
    {
        touch(EventTouch::EventCode::BEGAN, {touches[0]});
        touch(EventTouch::EventCode::MOVED, {touches[0]});
        touch(EventTouch::EventCode::ENDED, {touches[0]});
    }
    void custom(const std::string& name)
    {
        EventCustom event(name);
        dispatcher->dispatchEvent(&event);
    }
    // extra runs after the log entry, so changes it makes to the dispatcher happen during the
    // delivery.
    EventListenerCustom* customListener(const std::string& eventName, const std::string& name, int priority,
                                        std::function<void()> extra = nullptr)
    {
        auto* listener = EventListenerCustom::create(eventName, [this, name, extra](EventCustom*) {
            log.push_back(name);
            if (extra)
                extra();
        });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        return listener;
    }

    EventDispatcher* dispatcher = nullptr;
    Node* root = nullptr;
    // Tests clear it to make the scene source report no running scene.
    bool sceneRunning = true;
    // Allocated with new in SetUp and released in TearDown. Their addresses stay fixed across a
    // test.
    Touch* touches[3] = {};
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

struct RoutingRow {
    const char* name;
    bool bClaims;
    bool bSwallows;
    bool bPaused;
    bool withAllAtOnce;
    Log expected;
};

// Makes gtest print the row's name instead of its bytes when a case fails.
void PrintTo(const RoutingRow& row, std::ostream* os) { *os << row.name; }

class TouchRouting : public Dispatch, public ::testing::WithParamInterface<RoutingRow> {};

// Siblings a (earlier) and b (later): b is drawn over a and hears first. a claims without
// swallowing, so an all-at-once listener on the parent sees what b leaves.
TEST_P(TouchRouting, OneFingerThroughTwoSiblings)
{
    const RoutingRow& row = GetParam();
    Node* a = makeNode(root);
    Node* b = makeNode(root);
    oneByOne(a, "A");
    oneByOne(b, "B", row.bClaims, row.bSwallows);
    if (row.withAllAtOnce)
        allAtOnce(root, "all");
    root->onEnter();
    // Paused after onEnter, so b is running but its listeners are skipped.
    if (row.bPaused)
        b->pause();
    tap();
    EXPECT_EQ(log, row.expected);
}

// When B declines, its swallow flag has no effect and its moved and ended calls vanish. When B
// swallows, neither A nor the all-at-once listener hears the finger at all.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, TouchRouting,
    ::testing::Values(
        RoutingRow{"b_swallows", true, true, false, false, {"B:began1", "B:moved1", "B:ended1"}},
        RoutingRow{"b_claims_and_passes_on",
                   true,
                   false,
                   false,
                   false,
                   {"B:began1", "A:began1", "B:moved1", "A:moved1", "B:ended1", "A:ended1"}},
        RoutingRow{"b_declines", false, true, false, false, {"B:began1", "A:began1", "A:moved1", "A:ended1"}},
        RoutingRow{"b_paused", true, true, true, false, {"A:began1", "A:moved1", "A:ended1"}},
        RoutingRow{"all_at_once_b_swallows", true, true, false, true, {"B:began1", "B:moved1", "B:ended1"}},
        RoutingRow{"all_at_once_b_passes_on",
                   true,
                   false,
                   false,
                   true,
                   {"B:began1", "A:began1", "all:began1", "B:moved1", "A:moved1", "all:moved1", "B:ended1", "A:ended1",
                    "all:ended1"}},
        RoutingRow{"all_at_once_b_declines",
                   false,
                   true,
                   false,
                   true,
                   {"B:began1", "A:began1", "all:began1", "A:moved1", "all:moved1", "A:ended1", "all:ended1"}}),
    [](const ::testing::TestParamInfo<RoutingRow>& info) { return std::string(info.param.name); });

TEST_F(Dispatch, SwallowedFingersAreLeftOutOfTheAllAtOnceBatch)
{
    Node* top = makeNode(root);
    auto* listener = oneByOne(top, "one", true, true);
    // Only finger 2 is claimed and swallowed, so the all-at-once batch keeps fingers 1 and 3.
    listener->onTouchBegan = [this](Touch* t, Event*) {
        log.push_back("one:began" + std::to_string(t->getId()));
        return t->getId() == 2;
    };
    allAtOnce(root, "all");
    root->onEnter();
    touch(EventTouch::EventCode::BEGAN, {touches[0], touches[1], touches[2]});
    // After finger 2 is taken out, the batch is empty, so the all-at-once listener is not called.
    touch(EventTouch::EventCode::ENDED, {touches[1]}); // only a swallowed finger: nobody else is called
    EXPECT_EQ(log, (Log{"one:began1", "one:began2", "one:began3", "all:began13", "one:ended2"}));
}

TEST_F(Dispatch, SceneGraphOrderFollowsDrawingOrder)
{
    Node* p = makeNode(root);
    Node* s = makeNode(root);
    Node* below = makeNode(p, -1);
    Node* above = makeNode(p, 1);
    oneByOne(p, "p", false);
    oneByOne(s, "s", false);
    oneByOne(below, "below", false);
    oneByOne(above, "above", false);
    oneByOne(above, "above2", false); // same node: order of addition
    root->onEnter();

    // Each call starts from an empty log. The cancel ends the finger, so the next call begins
    // afresh.
    auto began = [this] {
        log.clear();
        touch(EventTouch::EventCode::BEGAN, {touches[0]});
        touch(EventTouch::EventCode::CANCELLED, {touches[0]});
        return log;
    };
    // Drawn: below, p, above, s. The last drawn hears first; a child below 0 comes after its parent.
    EXPECT_EQ(began(), (Log{"s:began1", "above:began1", "above2:began1", "p:began1", "below:began1"}));

    p->setGlobalZOrder(1); // drawn after everything at global Z 0
    // Only p moves to global Z 1. Its children keep global Z 0 and stay in their places after s.
    EXPECT_EQ(began(), (Log{"p:began1", "s:began1", "above:began1", "above2:began1", "below:began1"}));

    p->setGlobalZOrder(0);
    s->setLocalZOrder(-5); // now drawn first of all
    EXPECT_EQ(began(), (Log{"above:began1", "above2:began1", "p:began1", "below:began1", "s:began1"}));
}

TEST_F(Dispatch, FixedPrioritiesSurroundTheSceneGraph)
{
    Node* n = makeNode(root);
    oneByOne(n, "graph", false);
    for (int priority : {2, -1, 1, -7}) {
        auto* l = oneByOne(nullptr, "fixed" + std::to_string(priority), false);
        dispatcher->addEventListenerWithFixedPriority(l, priority);
    }
    auto* zero = oneByOne(nullptr, "zero", false);
    // Priority 0 is rejected for fixed listeners, so it stays unregistered and never hears the
    // touch.
    dispatcher->addEventListenerWithFixedPriority(zero, 0); // not a fixed priority
    EXPECT_FALSE(zero->isRegistered());
    root->onEnter();
    touch(EventTouch::EventCode::BEGAN, {touches[0]});
    // Negative fixed priorities hear before the scene-graph listeners and positive ones after,
    // each in ascending order.
    EXPECT_EQ(log, (Log{"fixed-7:began1", "fixed-1:began1", "graph:began1", "fixed1:began1", "fixed2:began1"}));

    log.clear();
    for (int priority : {3, -1, 1, -5})
        customListener("e", "custom" + std::to_string(priority), priority);
    custom("e");
    // Custom listeners follow the same ascending order by priority.
    EXPECT_EQ(log, (Log{"custom-5", "custom-1", "custom1", "custom3"}));
}

TEST_F(Dispatch, ListenersOfNodesThatDoNotRunHearNothing)
{
    Node* n = makeNode(root);
    oneByOne(n, "n");
    // Before onEnter the node is not running and is ignored. After onExit the same holds for the
    // third finger.
    touch(EventTouch::EventCode::BEGAN, {touches[0]});
    EXPECT_TRUE(log.empty());
    root->onEnter();
    touch(EventTouch::EventCode::BEGAN, {touches[1]});
    root->onExit();
    touch(EventTouch::EventCode::BEGAN, {touches[2]});
    EXPECT_EQ(log, (Log{"n:began2"}));
}

TEST_F(Dispatch, OrderingWaitsForARunningScene)
{
    Node* a = makeNode(root);
    Node* b = makeNode(root);
    oneByOne(a, "a", false);
    oneByOne(b, "b", false);
    root->onEnter();
    sceneRunning = false;
    touch(EventTouch::EventCode::BEGAN, {touches[0]});
    // With no running scene the listeners are not sorted by the graph and hear in the order they
    // were added.
    EXPECT_EQ(log, (Log{"a:began1", "b:began1"})); // unordered: as added
    log.clear();
    sceneRunning = true;
    touch(EventTouch::EventCode::BEGAN, {touches[1]});
    EXPECT_EQ(log, (Log{"b:began2", "a:began2"}));
}

TEST_F(Dispatch, ListenerRemovedInItsCallbackHearsNoMoreAndIsReleasedAfterwards)
{
    Node* n = makeNode(root);
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    auto* quitter = oneByOne(n, "quitter");
    // The lambda's copy of alive becomes the only owner once alive is reset, so watch shows
    // whether the listener itself has been freed.
    quitter->onTouchBegan = [this, alive, quitter](Touch* t, Event*) {
        log.push_back("quitter:began" + std::to_string(t->getId()));
        dispatcher->removeEventListener(quitter);
        return true;
    };
    alive.reset();
    oneByOne(root, "root", false);
    root->onEnter();
    // Empties the pool, leaving the dispatcher as the sole owner of the listeners.
    PoolManager::getInstance()->getCurrentPool()->clear(); // the dispatcher holds the listeners

    bool aliveAfterCallback = false;
    auto* probe = oneByOne(nullptr, "probe", false);
    // Fixed priority 1 runs after the scene-graph listeners in the same delivery, so it samples
    // the quitter right after its removal.
    probe->onTouchBegan = [&](Touch*, Event*) {
        aliveAfterCallback = !watch.expired();
        return false;
    };
    dispatcher->addEventListenerWithFixedPriority(probe, 1);
    touch(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
    EXPECT_TRUE(aliveAfterCallback);
    EXPECT_TRUE(watch.expired());
    // The quitter hears only finger 1. Finger 2, in the same batch, reaches root alone, and the
    // listener is freed only after the delivery.
    EXPECT_EQ(log, (Log{"quitter:began1", "root:began1", "root:began2"}));
}

TEST_F(Dispatch, ListenerAddedInACallbackHearsOnlyLaterEvents)
{
    customListener("e", "first", 1, [this] {
        // The size guard adds the new listener once, on the first delivery only.
        if (log.size() == 1)
            customListener("e", "added", -1);
    });
    custom("e");
    EXPECT_EQ(log, (Log{"first"}));
    custom("e");
    // On the second delivery, the listener added at priority -1 hears before "first" at 1.
    EXPECT_EQ(log, (Log{"first", "added", "first"}));
}

TEST_F(Dispatch, NestedDispatchOfTheSameEventLeavesTheOuterWalkIntact)
{
    EventListenerCustom* a = nullptr;
    a = customListener("e", "A", 1, [this, &a] {
        dispatcher->removeEventListener(a);
        custom("e");
    });
    customListener("e", "B", 2);
    customListener("e", "C", 3);
    custom("e");
    // The nested delivery already skips the removed A, giving B and C. The outer walk then resumes
    // and also reaches B and C.
    EXPECT_EQ(log, (Log{"A", "B", "C", "B", "C"}));
    log.clear();
    custom("e");
    EXPECT_EQ(log, (Log{"B", "C"}));
}

TEST_F(Dispatch, RemovalFromAnotherGroupIsReleasedAtTheEndOfTheDelivery)
{
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    auto* other = EventListenerCustom::create("other", [alive](EventCustom*) {});
    dispatcher->addEventListenerWithFixedPriority(other, 1);
    alive.reset();
    // Removing a listener of another event name mid-delivery still frees it by the time the
    // delivery returns.
    customListener("e", "remover", 1, [this, other] { dispatcher->removeEventListener(other); });
    PoolManager::getInstance()->getCurrentPool()->clear();
    custom("e");
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(dispatcher->hasEventListener("other"));
}

TEST_F(Dispatch, ListenerRemovedAndAddedAgainDuringADelivery)
{
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    auto* target = EventListenerCustom::create("other", [this, alive](EventCustom*) { log.push_back("target"); });
    dispatcher->addEventListenerWithFixedPriority(target, 1);
    alive.reset();
    int round = 0;
    customListener("e", "juggler", 1, [this, target, &round] {
        dispatcher->removeEventListener(target);
        dispatcher->addEventListenerWithFixedPriority(target, 2);
        // round++ is 1 on the second delivery, so only that one ends with the target removed.
        if (round++ == 1)
            dispatcher->removeEventListener(target); // and out again
    });
    PoolManager::getInstance()->getCurrentPool()->clear();

    // Out and back in during one delivery leaves exactly one registration, now at priority 2.
    custom("e"); // out and back in: one registration
    custom("other");
    EXPECT_EQ(log, (Log{"juggler", "target"}));
    custom("e"); // out, in, out: gone and released
    custom("other");
    EXPECT_EQ(log, (Log{"juggler", "target", "juggler"}));
    EXPECT_TRUE(watch.expired());
}

TEST_F(Dispatch, StoppedEventIsDeliveredAfreshNextTime)
{
    bool stop = true;
    auto* first = EventListenerCustom::create("e", [&](EventCustom* e) {
        log.push_back("first");
        if (stop)
            e->stopPropagation();
    });
    dispatcher->addEventListenerWithFixedPriority(first, 1);
    customListener("e", "second", 2);
    EventCustom reused("e");
    dispatcher->dispatchEvent(&reused);
    // The stopped flag stays set on the event after the delivery.
    EXPECT_TRUE(reused.isStopped());
    stop = false;
    // Redispatching the same event reaches both listeners, so a new dispatch does not inherit the
    // stop.
    dispatcher->dispatchEvent(&reused);
    EXPECT_EQ(log, (Log{"first", "first", "second"}));
}

TEST_F(Dispatch, FingerEndedWhileTheClaimingNodeWasPausedIsForgotten)
{
    Node* n = makeNode(root);
    oneByOne(n, "n");
    root->onEnter();
    touch(EventTouch::EventCode::BEGAN, {touches[0]});
    n->pause();
    // The end arrives while n is paused and is not delivered, but the finger is still forgotten.
    touch(EventTouch::EventCode::ENDED, {touches[0]});
    n->resume();
    // A new finger whose Touch has the old one's address.
    touch(EventTouch::EventCode::MOVED, {touches[0]});
    touch(EventTouch::EventCode::ENDED, {touches[0]});
    EXPECT_EQ(log, (Log{"n:began1"}));
}

TEST_F(Dispatch, DisabledDispatcherDeliversNothingAndForgetsEndedFingers)
{
    Node* n = makeNode(root);
    oneByOne(n, "n");
    customListener("e", "custom", 1);
    root->onEnter();

    touch(EventTouch::EventCode::BEGAN, {touches[0]}); // claimed
    dispatcher->setEnabled(false);
    // While the dispatcher is disabled this finger is never claimed, and the end of finger 1 is
    // dropped yet forgets the finger.
    touch(EventTouch::EventCode::BEGAN, {touches[1]}); // never claimed
    touch(EventTouch::EventCode::ENDED, {touches[0]});
    custom("e");
    dispatcher->setEnabled(true);
    touch(EventTouch::EventCode::MOVED, {touches[0], touches[1]});
    touch(EventTouch::EventCode::ENDED, {touches[0], touches[1]});
    EXPECT_EQ(log, (Log{"n:began1"}));
}

TEST_F(Dispatch, RemoveAllKeepsTheReservedNames)
{
    Node* n = makeNode(root);
    oneByOne(n, "n");
    root->onEnter();
    customListener("event_come_to_foreground", "foreground", 1);
    customListener("event_renderer_recreated", "renderer", 1);
    customListener("e", "custom", 1);
    // The test expects listeners for these two names to survive, while every other listener goes.
    dispatcher->removeAllEventListeners();
    tap();
    custom("e");
    custom("event_come_to_foreground");
    custom("event_renderer_recreated");
    EXPECT_EQ(log, (Log{"foreground", "renderer"}));
}

TEST_F(Dispatch, RegisteredListenerIsNotAddedTwice)
{
    auto* listener = customListener("e", "once", 1);
    // Already registered, so both this add and the scene-graph add below are ignored: one
    // delivery, at priority 1.
    dispatcher->addEventListenerWithFixedPriority(listener, 2);
    Node* n = makeNode(root);
    dispatcher->addEventListenerWithSceneGraphPriority(listener, n);
    custom("e");
    EXPECT_EQ(log, (Log{"once"}));
}

TEST_F(Dispatch, NodeDestroyedInsideItsOwnListener)
{
    // The loner is not in root's tree. It is running and has only the retain taken here once the
    // pool is cleared.
    Node* loner = Node::create();
    loner->retain();
    loner->setEventDispatcher(dispatcher);
    loner->onEnter();
    auto* listener = oneByOne(loner, "loner", false);
    listener->onTouchBegan = [this, loner](Touch*, Event*) {
        log.push_back("loner");
        loner->onExit();
        // After this release, the loner's listener gets no later touch in the batch or in later
        // events, while root still hears all three fingers.
        loner->release(); // the last reference: its listeners leave during the delivery
        return false;
    };
    oneByOne(root, "root", false);
    root->onEnter();
    PoolManager::getInstance()->getCurrentPool()->clear();
    touch(EventTouch::EventCode::BEGAN, {touches[0], touches[1]});
    touch(EventTouch::EventCode::BEGAN, {touches[2]});
    EXPECT_EQ(log, (Log{"root:began1", "loner", "root:began2", "root:began3"}));
}

TEST_F(Dispatch, RemoveListenersForATargetAndItsSubtree)
{
    Node* parent = makeNode(root);
    Node* child = makeNode(parent);
    oneByOne(parent, "parent", false);
    oneByOne(child, "child", false);
    oneByOne(root, "root", false);
    root->onEnter();
    // true also removes the child's listeners, leaving only root's.
    dispatcher->removeEventListenersForTarget(parent, true);
    touch(EventTouch::EventCode::BEGAN, {touches[0]});
    EXPECT_EQ(log, (Log{"root:began1"}));
}

} // namespace
