// Per-frame cost of the runtime: the scheduler and action manager stepping many nodes, and the
// event dispatcher delivering one touch through many scene-graph listeners.
#include "kiln/core/Scheduler.h"
#include "kiln/scene/actions/Action.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/EventTouch.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kiln;

namespace {

// Moves its target by a fixed offset over its duration, as a move action does.
class Drift : public ActionInterval {
public:
    static Drift* create(float duration, const Vec2& by)
    {
        auto* action = new Drift();
        action->initWithDuration(duration);
        action->_by = by;
        action->autorelease();
        return action;
    }
    void startWithTarget(Node* target) override
    {
        ActionInterval::startWithTarget(target);
        _start = target->getPosition();
    }
    void update(float t) override { _target->setPosition(_start + _by * t); }
    Drift* clone() const override { return create(_duration, _by); }
    Drift* reverse() const override { return create(_duration, _by * -1.0f); }

private:
    Vec2 _start, _by;
};

class Ticker : public Node {
public:
    static Ticker* create()
    {
        auto* node = new Ticker();
        node->autorelease();
        return node;
    }
    void tick(float dt) { _total += dt; }

private:
    float _total = 0;
};

void setRate(benchmark::State& state, double perIteration)
{
    state.counters["per_target"] =
        benchmark::Counter(perIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every node runs a long interval action and a per-frame timer; one iteration is one frame of
// the director's scheduler (which steps the action manager first).
void BM_SchedulerAndActions(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool withActions = state.range(1) & 1;
    const bool withTimers = state.range(1) & 2;
    Director* director = Director::getInstance();
    Scheduler* scheduler = director->getScheduler();
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < count; ++i) {
        Ticker* node = Ticker::create();
        root->addChild(node);
        if (withActions)
            node->runAction(Drift::create(1.0e6f, Vec2(1, 1)));
        if (withTimers)
            node->schedule(timerSelector(&Ticker::tick));
    }
    root->onEnter();
    PoolManager::getInstance()->getCurrentPool()->clear();
    scheduler->update(1.0f / 60); // first steps start the clocks

    for (auto _ : state)
        scheduler->update(1.0f / 60);
    setRate(state, count);

    root->onExit();
    root->cleanup();
    root->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
// range(1): 1 actions only, 2 timers only, 3 both.
BENCHMARK(BM_SchedulerAndActions)->Args({10000, 3})->Args({10000, 1})->Args({10000, 2});

// One touch through many one-by-one listeners on sibling nodes, none of which claims it.
void BM_TouchThroughSceneGraphListeners(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool reorderEachTime = state.range(1) != 0;
    auto* dispatcher = new EventDispatcher();
    dispatcher->setEnabled(true);
    Node* root = Node::create();
    root->retain();
    root->setEventDispatcher(dispatcher);
    dispatcher->setRunningSceneSource([root] { return root; });
    int heard = 0;
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->setEventDispatcher(dispatcher);
        root->addChild(node, i % 7);
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&heard](Touch*, Event*) {
            ++heard;
            return false;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    }
    root->onEnter();
    PoolManager::getInstance()->getCurrentPool()->clear();

    auto* touch = new Touch();
    touch->setTouchInfo(0, 100, 100);
    EventTouch event;
    event.setEventCode(EventTouch::EventCode::BEGAN);
    event.setTouches({touch});
    dispatcher->dispatchEvent(&event); // orders the listeners
    for (auto _ : state) {
        if (reorderEachTime)
            dispatcher->setDirtyForNode(root); // as after a Z order change: walk and sort again
        dispatcher->dispatchEvent(&event);
    }
    if (heard < count)
        state.SkipWithError("listeners were not reached");
    setRate(state, count);

    touch->release();
    root->onExit();
    root->release();
    dispatcher->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_TouchThroughSceneGraphListeners)->Args({1000, 0})->Args({1000, 1});

// The director sends three custom events a frame that usually nobody hears.
void BM_CustomEventWithoutListeners(benchmark::State& state)
{
    auto* dispatcher = new EventDispatcher();
    dispatcher->setEnabled(true);
    EventCustom event("director_after_update");
    for (auto _ : state)
        dispatcher->dispatchEvent(&event);
    dispatcher->release();
}
BENCHMARK(BM_CustomEventWithoutListeners);

} // namespace
