// The director on a test clock: the order of a frame, scene replacement with and without a
// transition, projections and matrix stacks, and the tear-down of a purge.
#include "kiln/core/Scheduler.h"
#include "kiln/scene/actions/Action.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"

#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/DirectorFixture.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiln;
using kiln::test::TestApplication;
using kiln::test::TestGLView;

namespace {

// Shared log for every spy scene, log action and per-frame callback. It lives at namespace scope
// so that scene destructors, which run after the test body lets go, can still append to it.
std::vector<std::string> events;

// A scene that logs its life cycle as "<name>.<call>".
class SpyScene : public Scene {
public:
    // The new scene is held only by the autorelease pool until something retains it. transitionTo
    // is stored as a raw pointer and is not retained, so the caller must keep that scene alive, as
    // the tests do with retain and release.
    static SpyScene* create(const std::string& name, Scene* transitionTo = nullptr)
    {
        auto* scene = new SpyScene();
        scene->init();
        scene->setName(name);
        scene->_transitionTo = transitionTo;
        scene->autorelease();
        return scene;
    }
    // Destruction is logged under the scene's name, so tests can see the exact moment the last
    // reference went, relative to the other calls.
    ~SpyScene() override { events.push_back(getName() + ".destroyed"); }

    // Each override logs before calling the base, so the entry comes ahead of anything the base
    // call triggers.
    void onEnter() override
    {
        events.push_back(getName() + ".onEnter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        events.push_back(getName() + ".onEnterTransitionDidFinish");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        events.push_back(getName() + ".onExitTransitionDidStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        events.push_back(getName() + ".onExit");
        Scene::onExit();
    }
    void cleanup() override
    {
        events.push_back(getName() + ".cleanup");
        Scene::cleanup();
    }
    // Logged once per frame that reaches the scene, so counting these entries counts the drawn
    // frames that included this scene.
    void visit(Renderer* renderer, const Mat4& transform, uint32_t flags) override
    {
        events.push_back(getName() + ".visit");
        Scene::visit(renderer, transform, flags);
    }
    // Stands in for a transition: it names the scene it hands over to.
    Scene* getTransitionInScene() const override { return _transitionTo; }

private:
    // Null for an ordinary scene, so getTransitionInScene returns null and the director treats it
    // as a plain scene.
    Scene* _transitionTo = nullptr;
};

// An action that logs each step.
class LogAction : public ActionInterval {
public:
    // A duration of 100 seconds keeps the action running across the few ticks a test makes.
    static LogAction* create()
    {
        auto* action = new LogAction();
        action->initWithDuration(100.0f);
        action->autorelease();
        return action;
    }
    // The action has no state, so clone and reverse just build a fresh one.
    LogAction* clone() const override { return create(); }
    LogAction* reverse() const override { return create(); }
    // Ignores the progress value and only logs "action", which places the action manager's step in
    // the frame order.
    void update(float) override { events.push_back("action"); }
};

class DirectorTest : public kiln::test::DirectorGLTest {
protected:
    // The log is shared by every test in the namespace, so it is emptied before the base fixture
    // prepares the director.
    void SetUp() override
    {
        events.clear();
        DirectorGLTest::SetUp();
    }

    // One tick of the display link at the given time in milliseconds.
    void tickAt(double milliseconds)
    {
        // The fixture's clock reports now in microseconds, so tickAt(16) sets 16000 before the
        // single mainLoop call.
        now = static_cast<int64_t>(milliseconds * 1000.0);
        director->mainLoop();
    }

    // Records the time step every per-frame update sees.
    void recordUpdates()
    {
        // The address of steps is the scheduler target, at priority 0 and not paused. Each update
        // appends the dt it received.
        director->getScheduler()->schedulePerFrame([this](float dt) { steps.push_back(dt); }, &steps, 0, false);
    }

    // Every dt the recorded per-frame update received, in order.
    std::vector<float> steps;
};

TEST_F(DirectorTest, FrameSequenceWithAFixedClock)
{
    recordUpdates();
    director->runWithScene(SpyScene::create("A"));

    struct Row {
        const char* what;
        double at; // ms
        // Optional call made just before the tick, such as pause or resume.
        void (*before)(Director*);
        bool updated; // the scheduler ran, with dt
        float dt;
        bool drawn; // a frame was presented
    };
    // Worked through: the first tick after runWithScene does nothing. At 16 and 32 the dt is
    // 0.016. The tick after pause is skipped. At 298 the frame is drawn but not updated. The tick
    // after resume is skipped. At 330 the dt is 16 ms, measured from 314. A reading of 320, behind
    // 330, skips the frame but becomes the new base, so 10320 gives a dt of exactly 10.0 with no
    // cap.
    const Row rows[] = {
        {"first tick after runWithScene", 0, nullptr, false, 0, false},
        {"second tick", 16, nullptr, true, 0.016f, true},
        {"third tick", 32, nullptr, true, 0.016f, true},
        {"first tick after pause", 48, [](Director* d) { d->pause(); }, false, 0, false},
        {"paused: drawn, not updated", 298, nullptr, false, 0, true},
        {"first tick after resume", 314, [](Director* d) { d->resume(); }, false, 0, false},
        {"after resume", 330, nullptr, true, 0.016f, true},
        {"clock stepping back", 320, nullptr, false, 0, false},
        {"ten second gap", 10320, nullptr, true, 10.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before)
            row.before(director);
        const size_t updatesBefore = steps.size();
        const int swapsBefore = view->swaps;
        tickAt(row.at);
        // ASSERT rather than EXPECT, so a missing update stops the row before steps.back() reads
        // an older entry.
        ASSERT_EQ(steps.size(), updatesBefore + (row.updated ? 1 : 0));
        if (row.updated) {
            EXPECT_NEAR(steps.back(), row.dt, 1e-5);
        }
        EXPECT_EQ(view->swaps, swapsBefore + (row.drawn ? 1 : 0));
    }
    // The scene came on at the first drawn frame, in this order, and was visited every drawn frame.
    const std::vector<std::string> expected = {
        "A.onEnter", "A.onEnterTransitionDidFinish", "A.visit", "A.visit", "A.visit", "A.visit", "A.visit"};
    EXPECT_EQ(events, expected);
    // Five rows draw: the second, the third, the paused one, the one after resume and the
    // ten-second gap. This matches the five visits.
    EXPECT_EQ(director->getTotalFrames(), 5u);
}

// With clockWorks false the tick is skipped entirely. The next good reading at 48 is measured from
// 16, giving 0.032, not 0.016.
TEST_F(DirectorTest, FailingClockSkipsTheFrame)
{
    recordUpdates();
    director->runWithScene(SpyScene::create("A"));
    tickAt(0);
    tickAt(16);
    clockWorks = false;
    tickAt(32);
    EXPECT_EQ(steps.size(), 1u);
    clockWorks = true;
    tickAt(48); // measured from the last good reading
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps.back(), 0.032f, 1e-5);
}

TEST_F(DirectorTest, AnimationIntervalReachesTheApplication)
{
    director->runWithScene(SpyScene::create("A"));
    director->pause();
    director->pause();
    director->resume();
    // runWithScene reports 1/60, the first pause reports 0.25, and the second pause reports
    // nothing because the director is already paused. Resume restores 1/60.
    const std::vector<double> expected = {1.0 / 60.0, 0.25, 1.0 / 60.0};
    EXPECT_EQ(application.intervals, expected);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);

    // Stopped, ticks do nothing at all; starting again skips one frame.
    auto* displayLink = static_cast<DisplayLinkDirector*>(director);
    tickAt(0);
    tickAt(16);
    const int swaps = view->swaps;
    displayLink->stopAnimation();
    tickAt(32);
    EXPECT_EQ(view->swaps, swaps);
    displayLink->startAnimation();
    // As after runWithScene or resume, the first tick after startAnimation is skipped. Only the
    // tick at 64 presents a frame.
    tickAt(48);
    EXPECT_EQ(view->swaps, swaps);
    tickAt(64);
    EXPECT_EQ(view->swaps, swaps + 1);
}

TEST_F(DirectorTest, UpdatesRunByPriorityWithActionsFirst)
{
    Scene* scene = SpyScene::create("A");
    director->runWithScene(scene);
    Scheduler* scheduler = director->getScheduler();
    // Only the distinct addresses matter here, as scheduler targets. The ints are never read.
    int targets[5];
    const int priorities[] = {3, 0, -5, -10, -5};
    const char* names[] = {"p3", "p0", "p-5a", "p-10", "p-5b"};
    for (int i = 0; i < 5; ++i) {
        std::string name = names[i];
        scheduler->schedulePerFrame([name](float) { events.push_back(name); }, &targets[i], priorities[i], false);
    }
    auto* listener = EventListenerCustom::create(Director::EVENT_AFTER_UPDATE,
                                                 [](EventCustom*) { events.push_back("after_update"); });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    tickAt(0);
    tickAt(16); // the scene enters during this frame, after the update
    scene->runAction(LogAction::create());
    // Emptied so that only the frame at 32 is checked, with the scene already running its action.
    events.clear();
    tickAt(32);
    // Actions step first. Then the per-frame updates run in ascending priority, and the equal
    // priorities -5 keep the order they were scheduled in (a before b). Then the after-update
    // event fires, then the visit.
    const std::vector<std::string> expected = {"action", "p-10", "p-5a", "p-5b", "p0", "p3", "after_update", "A.visit"};
    EXPECT_EQ(events, expected);
}

TEST_F(DirectorTest, CustomEventsOfTheFrame)
{
    for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW}) {
        std::string text = name;
        auto* listener = EventListenerCustom::create(name, [text, this](EventCustom* event) {
            EXPECT_EQ(event->getUserData(), director);
            events.push_back(text);
        });
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }
    // The first tick skips. The tick at 16 has no scene, so only after-update and after-draw fire.
    tickAt(0);
    tickAt(16); // no scene: no visit, so no after-visit
    director->runWithScene(SpyScene::create("A"));
    // Skipped as the first tick after runWithScene. At 48 the scene enters after the update and
    // before its visit.
    tickAt(32);
    tickAt(48);
    director->pause();
    // Skipped as the first tick after pause. At 314 the paused frame draws, so visit, after-visit
    // and after-draw fire with no after-update.
    tickAt(64);
    tickAt(314);
    const std::vector<std::string> expected = {"director_after_update",
                                               "director_after_draw",
                                               "director_after_update",
                                               "A.onEnter",
                                               "A.onEnterTransitionDidFinish",
                                               "A.visit",
                                               "director_after_visit",
                                               "director_after_draw",
                                               "A.visit",
                                               "director_after_visit",
                                               "director_after_draw"};
    EXPECT_EQ(events, expected);
}

TEST_F(DirectorTest, ReplaceSceneTwiceBeforeAFrame)
{
    director->runWithScene(SpyScene::create("A"));
    tickAt(0);
    tickAt(16);
    events.clear();
    director->replaceScene(SpyScene::create("B"));
    director->replaceScene(SpyScene::create("C"));
    // Both replacements are applied during this one frame: B's cleanup comes first, then A's exit
    // and destruction, then C's entry, with B destroyed last.
    tickAt(32);
    // B was never running: it gets no onExit, only its cleanup, and goes with the frame's pool.
    const std::vector<std::string> expected = {
        "B.cleanup", "A.onExitTransitionDidStart",   "A.onExit", "A.cleanup",  "A.destroyed",
        "C.onEnter", "C.onEnterTransitionDidFinish", "C.visit",  "B.destroyed"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(director->getRunningScene()->getName(), "C");
    // The two references are the director's running-scene pointer and its scene stack.
    EXPECT_EQ(director->getRunningScene()->getReferenceCount(), 2u); // running scene and stack
}

TEST_F(DirectorTest, ReplaceSceneBeforeAnyRunsStartsIt)
{
    director->replaceScene(SpyScene::create("A"));
    // A null scene is ignored: A stays the pending scene, as the log shows.
    director->replaceScene(nullptr);
    tickAt(0);
    tickAt(16);
    EXPECT_EQ(events, (std::vector<std::string>{"A.onEnter", "A.onEnterTransitionDidFinish", "A.visit"}));
    EXPECT_EQ(application.intervals.size(), 1u); // it started the animation like runWithScene
}

TEST_F(DirectorTest, TransitionsEnterAndExitTheirOwnScenes)
{
    director->runWithScene(SpyScene::create("A"));
    tickAt(0);
    tickAt(16);

    // To a transition: the outgoing scene gets no exit calls from the director.
    Scene* b = SpyScene::create("B");
    // T only stores b as a raw pointer, so b is retained here and released at the end.
    b->retain();
    director->replaceScene(SpyScene::create("T", b));
    events.clear();
    tickAt(32);
    // A is destroyed with no onExit or cleanup, because the incoming scene is a transition that
    // names its own incoming scene.
    EXPECT_EQ(events,
              (std::vector<std::string>{"A.destroyed", "T.onEnter", "T.onEnterTransitionDidFinish", "T.visit"}));

    // From the transition to its own incoming scene: the transition has entered it already.
    director->replaceScene(b);
    events.clear();
    tickAt(48);
    // B gets no onEnter from the director, because T named it as its incoming scene. Only T's exit
    // calls and B's visit appear.
    EXPECT_EQ(events, (std::vector<std::string>{"T.onExitTransitionDidStart", "T.onExit", "T.cleanup", "T.destroyed",
                                                "B.visit"}));
    b->release();
}

TEST_F(DirectorTest, SceneReplacedDuringATransitionStillEnters)
{
    director->runWithScene(SpyScene::create("A"));
    tickAt(0);
    tickAt(16);
    Scene* b = SpyScene::create("B");
    b->retain();
    director->replaceScene(SpyScene::create("T", b));
    tickAt(32);
    director->replaceScene(SpyScene::create("X"));
    events.clear();
    tickAt(48);
    // X is not T's incoming scene, so the director enters it normally after T is torn down.
    EXPECT_EQ(events, (std::vector<std::string>{"T.onExitTransitionDidStart", "T.onExit", "T.cleanup", "T.destroyed",
                                                "X.onEnter", "X.onEnterTransitionDidFinish", "X.visit"}));
    EXPECT_TRUE(director->getRunningScene()->isRunning());
    b->release();
}

TEST_F(DirectorTest, ConvertToGL)
{
    director->setProjection(Director::Projection::_2D);
    const struct {
        Vec2 view, gl;
    } rows2d[] = {{{0, 0}, {0, 768}}, {{512, 384}, {512, 384}}, {{1024, 768}, {1024, 0}}};
    for (const auto& row : rows2d) {
        const Vec2 p = director->convertToGL(row.view);
        EXPECT_NEAR(p.x, row.gl.x, 1e-3);
        EXPECT_NEAR(p.y, row.gl.y, 1e-3);
    }

    // In 3D, points of the z = 0 plane projected to the view come back where they were.
    director->setProjection(Director::Projection::_3D);
    const Mat4 clip = director->getClipTransform();
    for (const Vec2& world : {Vec2(0, 0), Vec2(512, 384), Vec2(1024, 768), Vec2(100, 700)}) {
        Vec4 v(world.x, world.y, 0.0f, 1.0f);
        clip.transformVector(&v);
        // Normalized device coordinates go to view points with y pointing down: x = (ndc + 1) / 2
        // × 1024 and y = (1 − ndc) / 2 × 768.
        const Vec2 viewPoint((v.x / v.w + 1.0f) * 0.5f * 1024.0f, (1.0f - v.y / v.w) * 0.5f * 768.0f);
        const Vec2 back = director->convertToGL(viewPoint);
        EXPECT_NEAR(back.x, world.x, 1e-2);
        EXPECT_NEAR(back.y, world.y, 1e-2);
    }
}

TEST_F(DirectorTest, ProjectionChangedEventAndSizes)
{
    int changes = 0;
    auto* listener = EventListenerCustom::create(Director::EVENT_PROJECTION_CHANGED, [&](EventCustom*) { ++changes; });
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(director->getProjection(), Director::Projection::_2D);
    EXPECT_EQ(director->getWinSize(), Size(1024, 768));
    // The content scale doubles the pixel size to 2048 by 1536. The GL viewport read back is still
    // expected to be 1024 by 768.
    director->setContentScaleFactor(2.0f);
    EXPECT_EQ(director->getWinSizeInPixels(), Size(2048, 1536));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
}

TEST_F(DirectorTest, MatrixStacksKeepTheirBottom)
{
    using Type = Director::MatrixStackType;
    Mat4 translated;
    Mat4::createTranslation(1, 2, 3, &translated);
    // Push copies the top, making the depth 2, and load replaces only that top.
    director->pushMatrix(Type::TEXTURE);
    director->loadMatrix(Type::TEXTURE, translated);
    EXPECT_EQ(director->getMatrix(Type::TEXTURE), translated);
    EXPECT_EQ(director->getMatrixStackDepth(Type::TEXTURE), 2u);
    director->popMatrix(Type::TEXTURE);
    director->popMatrix(Type::TEXTURE); // the last matrix stays
    EXPECT_EQ(director->getMatrixStackDepth(Type::TEXTURE), 1u);
    EXPECT_EQ(director->getMatrix(Type::TEXTURE), Mat4::IDENTITY);
    // Any other type reads the model-view stack; push, pop and load ignore it.
    director->loadMatrix(Type::MODELVIEW, translated);
    director->pushMatrix(static_cast<Type>(7));
    EXPECT_EQ(director->getMatrixStackDepth(Type::MODELVIEW), 1u);
    EXPECT_EQ(director->getMatrix(static_cast<Type>(7)), translated);
}

TEST_F(DirectorTest, PurgeTearsEverythingDown)
{
    director->runWithScene(SpyScene::create("A"));
    tickAt(0);
    tickAt(16);
    events.clear();
    // The view is retained so it outlives the director's tear-down, which lets its end count and
    // reference count be checked afterwards.
    view->retain();
    director->end();
    // The purge happens on this tick, not in end(). A gets onExit and cleanup but no
    // onExitTransitionDidStart.
    tickAt(32);
    EXPECT_EQ(events, (std::vector<std::string>{"A.onExit", "A.cleanup", "A.destroyed"}));
    EXPECT_EQ(view->ends, 1);
    // Once the director has let go, the only reference left is this test's own retain.
    EXPECT_EQ(view->getReferenceCount(), 1u);
    view->release();
    // The next use makes a new director.
    EXPECT_NE(Director::getInstance(), nullptr);
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr);
}

// Uses no fixture: the singleton gets a clock that reads the local now and a null view.
TEST(DirectorWithoutView, RunsAndConvertsWithoutAView)
{
    Director* director = Director::getInstance();
    int64_t now = 0;
    director->setClock([&](int64_t* microseconds) {
        *microseconds = now;
        return true;
    });
    director->setOpenGLView(nullptr);
    director->runWithScene(Scene::create());
    // Two ticks, because the first after runWithScene is skipped and the scene enters on the
    // second.
    director->mainLoop();
    now = 16000;
    director->mainLoop();
    EXPECT_TRUE(director->getRunningScene()->isRunning());
    // With no view there is no size to flip over, so points come back unchanged and the window
    // size is zero.
    EXPECT_EQ(director->convertToGL(Vec2(3, 4)), Vec2(3, 4));
    EXPECT_EQ(director->getWinSize(), Size::ZERO);
    // Events wait for a view.
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
}

} // namespace
