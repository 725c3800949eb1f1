// The fade transition: the hand-over between scenes with every life-cycle call once, touches held
// until it ends, refused and cut-short transitions, and its pixels.
#include "kiln/core/Scheduler.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/TransitionFade.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace kiln;
using kiln::test::RGBA;

namespace {

std::vector<std::string> events;

int count(const std::string& event) { return int(std::count(events.begin(), events.end(), event)); }

// A scene that logs its life cycle as "<name>.<call>", counts the steps of a timer it schedules at
// creation, and can be filled with one colour.
class SpyScene : public Scene {
public:
    static SpyScene* create(const std::string& name, bool* destroyed = nullptr)
    {
        auto* scene = new SpyScene();
        scene->init();
        scene->setName(name);
        scene->_destroyed = destroyed;
        scene->schedule(timerSelector(&SpyScene::tick));
        scene->autorelease();
        return scene;
    }
    ~SpyScene() override
    {
        if (_destroyed)
            *_destroyed = true;
    }
    void onEnter() override
    {
        log("onEnter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        log("onEnterTransitionDidFinish");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        log("onExitTransitionDidStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        log("onExit");
        Scene::onExit();
    }
    void cleanup() override
    {
        log("cleanup");
        Scene::cleanup();
    }
    void tick(float) { ++ticks; }

    int ticks = 0;

private:
    void log(const char* call) { events.push_back(getName() + "." + call); }
    bool* _destroyed = nullptr;
};

class TransitionTest : public kiln::test::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        events.clear();
    }
    // Starts scene as the first scene and brings it on stage.
    void start(Scene* scene)
    {
        director->runWithScene(scene);
        ticks(2);
    }
};

TEST_F(TransitionTest, FadeHandsOverWithEveryLifeCycleCallOnce)
{
    bool outDestroyed = false;
    SpyScene* out = SpyScene::create("out", &outDestroyed);
    SpyScene* in = SpyScene::create("in");
    in->retain();
    start(out);
    events.clear();

    TransitionFade* fade = TransitionFade::create(1.0f, in);
    ASSERT_NE(fade, nullptr);
    fade->retain();
    EXPECT_EQ(fade->getOutScene(), out);
    EXPECT_EQ(fade->getInScene(), in);
    director->replaceScene(fade);
    tick();

    // Entered: touches off, both scenes running, the incoming one hidden under the fade layer.
    EXPECT_EQ(director->getRunningScene(), fade);
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(events, (std::vector<std::string>{"out.onExitTransitionDidStart", "in.onEnter"}));
    EXPECT_TRUE(out->isRunning());
    EXPECT_TRUE(in->isRunning());
    EXPECT_FALSE(in->isVisible());
    ASSERT_NE(fade->getChildByTag(TransitionFade::kFadeLayerTag), nullptr);

    int frames = 1;
    int outTicks = 0;
    while (director->getRunningScene() == fade && frames < 200) {
        outTicks = out->ticks;
        tick();
        ++frames;
        if (director->getRunningScene() == fade) {
            EXPECT_FALSE(director->getEventDispatcher()->isEnabled()) << "frame " << frames;
        }
    }
    // One second of fade, then one scheduler step to ask for the switch and one frame to make it.
    EXPECT_GE(frames, 61);
    EXPECT_LE(frames, 64);
    EXPECT_EQ(director->getRunningScene(), in);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    // Both scenes ran their timers during the fade.
    EXPECT_GT(outTicks, 55);
    EXPECT_GT(in->ticks, 55);

    const std::vector<std::string> expected = {
        "out.onExitTransitionDidStart", "in.onEnter", "out.onExit", "in.onEnterTransitionDidFinish", "out.cleanup",
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(in->isRunning());
    EXPECT_TRUE(in->isVisible());
    for (Scene* scene : {static_cast<Scene*>(in), static_cast<Scene*>(out)}) {
        EXPECT_EQ(scene->getPosition(), Vec2(0, 0));
        EXPECT_EQ(scene->getScale(), 1.0f);
        EXPECT_EQ(scene->getRotation(), 0.0f);
    }
    EXPECT_EQ(fade->getChildByTag(TransitionFade::kFadeLayerTag), nullptr);

    // The incoming scene runs on; the outgoing one goes with the transition.
    const int inTicks = in->ticks;
    tick();
    EXPECT_EQ(in->ticks, inTicks + 1);
    EXPECT_EQ(fade->getReferenceCount(), 1u);
    EXPECT_FALSE(outDestroyed);
    fade->release();
    EXPECT_TRUE(outDestroyed);
    in->release();
}

TEST_F(TransitionTest, TouchesWaitForTheHandOver)
{
    start(SpyScene::create("out"));
    SpyScene* in = SpyScene::create("in");
    Layer* layer = Layer::create();
    int touches = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&touches](Touch*, Event*) { return ++touches > 0; };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);
    in->addChild(layer);
    director->replaceScene(TransitionFade::create(0.5f, in));
    for (int i = 0; i < 32; ++i) {
        tick();
        touch("began", 1, 10, 10);
        touch("ended", 1, 10, 10);
    }
    EXPECT_EQ(touches, 0);
    ticks(4);
    ASSERT_EQ(director->getRunningScene(), in);
    touch("began", 1, 10, 10);
    touch("ended", 1, 10, 10);
    EXPECT_EQ(touches, 1);
}

TEST_F(TransitionTest, RefusedTransitions)
{
    SpyScene* a = SpyScene::create("a");
    EXPECT_EQ(TransitionFade::create(1.0f, nullptr), nullptr);

    // Nothing runs yet: the outgoing scene is a new empty scene.
    TransitionFade* first = TransitionFade::create(1.0f, a);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getOutScene(), nullptr);
    EXPECT_NE(first->getOutScene(), a);

    start(a);
    EXPECT_EQ(TransitionFade::create(1.0f, a), nullptr) << "the scene that already runs";
    EXPECT_EQ(TransitionFade::create(1.0f, TransitionFade::create(1.0f, SpyScene::create("x"))), nullptr)
        << "a transition as the incoming scene";

    // While a transition runs, a second one is refused, and the first still hands over.
    SpyScene* b = SpyScene::create("b");
    director->replaceScene(TransitionFade::create(0.5f, b));
    tick();
    EXPECT_EQ(TransitionFade::create(0.5f, SpyScene::create("c")), nullptr);
    ticks(40);
    EXPECT_EQ(director->getRunningScene(), b);
    EXPECT_EQ(count("b.onEnter"), 1);
    EXPECT_EQ(count("b.onEnterTransitionDidFinish"), 1);

    // Once it has handed over, transitions are accepted again.
    EXPECT_NE(TransitionFade::create(0.5f, SpyScene::create("d")), nullptr);
}

TEST_F(TransitionTest, ATransitionCutShortLeavesNothingRunning)
{
    bool outDestroyed = false, inDestroyed = false;
    start(SpyScene::create("out", &outDestroyed));
    SpyScene* in = SpyScene::create("in", &inDestroyed);
    in->runAction(RepeatForever::create(RotateBy::create(1.0f, 90.0f)));
    director->replaceScene(TransitionFade::create(1.0f, in));
    ticks(10);
    events.clear();
    director->replaceScene(SpyScene::create("other"));
    ticks(3);
    const std::vector<std::string> expected = {
        "out.onExit",    "in.onExitTransitionDidStart",      "in.onExit", "in.cleanup", "out.cleanup",
        "other.onEnter", "other.onEnterTransitionDidFinish",
    };
    EXPECT_EQ(events, expected);
    // Both scenes are freed, the incoming one although it ran an endless action.
    EXPECT_TRUE(outDestroyed);
    EXPECT_TRUE(inDestroyed);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

TEST_F(TransitionTest, TheIncomingSceneReplacedInDirectlyRunsAfresh)
{
    start(SpyScene::create("out"));
    SpyScene* in = SpyScene::create("in");
    director->replaceScene(TransitionFade::create(1.0f, in));
    ticks(10);
    director->replaceScene(in);
    ticks(2);
    EXPECT_EQ(director->getRunningScene(), in);
    EXPECT_TRUE(in->isRunning());
    EXPECT_TRUE(in->isVisible());
    EXPECT_EQ(count("in.onEnter"), 2);
    EXPECT_EQ(count("in.onExit"), 1);
}

// The fade through black over a white scene into a red one.
TEST_F(TransitionTest, FadePixels)
{
    Scene* white = Scene::create();
    white->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
    start(white);
    EXPECT_EQ(pixelAt(512, 384), (RGBA{255, 255, 255, 255}));
    Scene* red = Scene::create();
    red->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));

    director->replaceScene(TransitionFade::create(1.0f, red));
    // The transition comes on at the next frame; its fade takes its first, empty step at the frame
    // after, so the fade has run (frames - 1) / 60 s in the rows below.
    tick();
    struct Row {
        int frames; // since the transition came on
        RGBA colour;
    };
    const Row rows[] = {
        {16, {128, 128, 128, 255}}, {31, {0, 0, 0, 255}}, {46, {128, 0, 0, 255}}, {66, {255, 0, 0, 255}}};
    int done = 0;
    for (const Row& row : rows) {
        ticks(row.frames - done);
        done = row.frames;
        SCOPED_TRACE(row.frames);
        const RGBA p = pixelAt(512, 384);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], row.colour[c], 6) << "channel " << c;
    }
    EXPECT_EQ(director->getRunningScene(), red);
}

} // namespace
