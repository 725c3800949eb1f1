// The screens' common base on the headless director: touches routed to the screen's handlers and
// swallowed only when claimed, the hit test's edges, music by track and the cross-fade, effects under
// the sound switch with the audio facade's refusal codes, and the one fade to the next screen.
#include "game/screens/BaseScene.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/TransitionFade.h"
#include "tests/support/game/GameFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records what BaseScene hands it: the size passed to buildScene, a frame count and the touch
// phases it receives. Through a flag the caller owns, it also reports when it is destroyed, so
// tests can see when the director lets a screen go.
class TestScreen : public BaseScene {
public:
    // The destroyed pointer is set before init. If init fails, the delete still runs the
    // destructor, which sets the flag. On success the screen is autoreleased, so whatever adds it
    // as a child becomes its owner.
    static TestScreen* create(bool* destroyed = nullptr)
    {
        auto* screen = new TestScreen();
        screen->destroyed = destroyed;
        if (!screen->init()) {
            delete screen;
            return nullptr;
        }
        screen->autorelease();
        return screen;
    }
    // The screen in a fresh scene, as every screen's createScene makes it.
    static kiln::Scene* createScene(TestScreen** screen, bool* destroyed = nullptr)
    {
        // The scene holds the screen through addChild. A caller that does not run the scene at
        // once must retain it, as the scene-change tests do.
        kiln::Scene* scene = kiln::Scene::create();
        *screen = create(destroyed);
        scene->addChild(*screen);
        return scene;
    }
    ~TestScreen() override
    {
        // The flag outlives the screen, so tests can read it after the director has released the
        // screen.
        if (destroyed)
            *destroyed = true;
    }
    // currentMusicTrack is static and so carries over between tests. SetUp calls this so every
    // test starts with no track recorded.
    static void resetMusicTrack() { currentMusicTrack = NO_MUSIC; }

    void buildScene(float width, float height) override { built = {width, height}; }
    // The count is taken before the base runs, so every frame the director gives this screen is
    // counted. The hook runs last and sees the base's state for that frame.
    void onFrame(float dt) override
    {
        ++frames;
        BaseScene::onFrame(dt);
        if (everyFrame)
            everyFrame();
    }
    bool handleTouchBegan(kiln::Touch*, kiln::Event*) override
    {
        touches.push_back("began");
        // Returning false refuses the touch: the later phases then go to the next listener, and
        // the screen records only "began".
        return claim;
    }
    void handleTouchMoved(kiln::Touch*, kiln::Event*) override { touches.push_back("moved"); }
    void handleTouchEnded(kiln::Touch*, kiln::Event*) override { touches.push_back("ended"); }
    void handleTouchCancelled(kiln::Touch*, kiln::Event*) override { touches.push_back("cancelled"); }

    bool isFadingOut() const { return fadingOut; }
    bool isFadingIn() const { return fadingIn; }

    kiln::Size built;
    int frames = 0;
    // Defaults to claiming, so a screen swallows touches unless a test turns this off.
    bool claim = true;
    std::vector<std::string> touches;
    std::function<void()> everyFrame;
    bool* destroyed = nullptr;
};

class BaseSceneTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Runs after the fixture's own SetUp, so the reset applies to the freshly prepared audio
        // and preferences.
        TestScreen::resetMusicTrack();
    }
    // A screen running as the director's first scene, past its first (zero-step) frame.
    TestScreen* start()
    {
        TestScreen* s = nullptr;
        run(TestScreen::createScene(&s));
        // This zero-step frame is what lets the screen enter and build before a test looks at it.
        tick();
        return s;
    }
};

TEST_F(BaseSceneTest, InitTakesTheWindowSizeAndTheClockCountsTheScreensOwnFrames)
{
    TestScreen* s = start();
    // A second tick moves the measurement past the zero-length first frame. At 1/60 s per frame,
    // advance(1.0) must then add exactly 60 frames and 1 s to the screen's clock.
    tick();
    EXPECT_EQ(s->built.width, 1024.0f);
    EXPECT_EQ(s->built.height, 768.0f);
    EXPECT_EQ(s->getSceneWidth(), 1024);
    EXPECT_EQ(s->getSceneHeight(), 768);
    const int frames = s->frames;
    const float t0 = s->getElapsedTime();
    advance(1.0);
    EXPECT_EQ(s->frames, frames + 60);
    EXPECT_NEAR(s->getElapsedTime() - t0, 1.0f, 1e-3f);
}

TEST_F(BaseSceneTest, TouchesReachTheScreensHandlersAndOnlyAClaimedTouchIsSwallowed)
{
    TestScreen* s = start();
    struct Case {
        const char* name;
        bool claim;
        std::vector<const char*> phases;
        std::vector<std::string> screenSees;
        bool lowerSees;
    };
    const Case cases[] = {
        {"refused", false, {"began", "moved", "ended"}, {"began"}, true},
        {"claimed", true, {"began", "moved", "ended"}, {"began", "moved", "ended"}, false},
        {"cancelled", true, {"began", "cancelled"}, {"began"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->claim = c.claim;
        s->touches.clear();
        bool lowerBegan = false;
        // At fixed priority 1 this listener comes after the screen's own handler. It sees "began"
        // only when the screen declines the touch, as the refused case expects.
        auto* lower = kiln::EventListenerTouchOneByOne::create();
        lower->onTouchBegan = [&lowerBegan](kiln::Touch*, kiln::Event*) {
            lowerBegan = true;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(lower, 1);
        for (const char* phase : c.phases)
            touch(phase, 300, 200);
        // Removed after each case so listeners do not pile up across cases.
        director->getEventDispatcher()->removeEventListener(lower);
        EXPECT_EQ(s->touches, c.screenSees);
        EXPECT_EQ(lowerBegan, c.lowerSees);
    }
}

TEST_F(BaseSceneTest, ATouchIsInsideOnlyStrictlyWithinTheNodesBox)
{
    TestScreen* s = start();
    // The edges are compared exactly: the 2D projection converts touches without rounding.
    director->setProjection(kiln::Director::Projection::_2D);
    kiln::Node* button = kiln::Node::create();
    // A 100 x 50 box anchored at its corner spans x 0..100 and y 0..50 in the screen's space.
    // Points on any edge are outside, and the corners' nearest inner points (1,1) and (99,49) are
    // inside.
    button->setContentSize(kiln::Size(100, 50));
    button->setAnchorPoint(kiln::Vec2(0, 0));
    s->addChild(button);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {{0, 25, false},  {50, 0, false}, {100, 25, false}, {50, 50, false},
                          {-1, 25, false}, {1, 1, true},   {99, 49, true},   {50, 25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        kiln::Touch t;
        // Touch info is in window coordinates with y pointing down, so the y is flipped against
        // the 768-point height: the point (50, 25) is given as (50, 743).
        t.setTouchInfo(0, c.x, 768.0f - c.y);
        EXPECT_EQ(s->isTouchInside(button, &t), c.inside);
    }
    kiln::Touch t;
    t.setTouchInfo(0, 50, 768.0f - 25);
    // A missing node never contains a touch.
    EXPECT_FALSE(s->isTouchInside(nullptr, &t));
}

TEST_F(BaseSceneTest, MusicStartsATrackOnlyWhenItIsNotAlreadyPlaying)
{
    TestScreen* s = start();
    // Starting a track always stops the old one first and resets the volume to 1, then plays the
    // new one looped.
    const std::vector<std::string> startBg = {"stopBackgroundMusic", "setBackgroundMusicVolume 1.0000",
                                              "playBackgroundMusic audio/bg.mp3 loop=1"};

    // Music switch off: no call, and the track stays as it was.
    Preferences::getInstance()->setMusicOn(0);
    audio.clear();
    s->playMusic(BaseScene::MENU_MUSIC);
    EXPECT_TRUE(audio.calls.empty());
    EXPECT_EQ(BaseScene::getCurrentMusicTrack(), BaseScene::NO_MUSIC);
    Preferences::getInstance()->setMusicOn(1);

    s->playMusic(BaseScene::MENU_MUSIC);
    EXPECT_EQ(audio.calls, startBg);
    // The track numbers read back here are MENU_MUSIC 0, GAME_MUSIC 1 and NO_MUSIC 2.
    EXPECT_EQ(BaseScene::getCurrentMusicTrack(), 0);

    // The same track while it plays: nothing.
    audio.clear();
    s->playMusic(BaseScene::MENU_MUSIC);
    EXPECT_TRUE(audio.calls.empty());

    // The same track once it stopped: started again.
    audio.musicPlaying = false;
    s->playMusic(BaseScene::MENU_MUSIC);
    EXPECT_EQ(audio.calls, startBg);

    // Silence: stopped, volume back to 1, nothing played.
    audio.clear();
    s->playMusic(BaseScene::NO_MUSIC);
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"stopBackgroundMusic", "setBackgroundMusicVolume 1.0000"}));
    EXPECT_EQ(BaseScene::getCurrentMusicTrack(), 2);
    audio.clear();
    s->playMusic(BaseScene::GAME_MUSIC);
    EXPECT_EQ(audio.calls.back(), "playBackgroundMusic audio/game.mp3 loop=1");
    EXPECT_EQ(BaseScene::getCurrentMusicTrack(), 1);
}

TEST_F(BaseSceneTest, ACrossFadeLowersTheVolumeToZeroStopsAndRaisesItAgainOverTheSameTime)
{
    TestScreen* s = start();
    s->playMusic(BaseScene::MENU_MUSIC);
    audio.clear();
    // An empty path fades the current music down, stops it and brings the volume back up, with
    // nothing new played, so the recorded track stays 0.
    s->crossFadeMusic("", 2.0f);
    advance(4.5);
    EXPECT_FALSE(s->isFadingOut());
    EXPECT_FALSE(s->isFadingIn());
    EXPECT_EQ(audio.count("stopBackgroundMusic"), 1);
    EXPECT_EQ(audio.countStartingWith("playBackgroundMusic"), 0);
    EXPECT_EQ(BaseScene::getCurrentMusicTrack(), 0);

    const std::vector<float>& v = audio.volumes;
    // 4.5 s is 270 frames. At least 230 volume samples means both 120-frame phases were sampled.
    ASSERT_GE(v.size(), 230u);
    EXPECT_EQ(v.front(), 1.0f) << "the fade takes its start on its first frame";
    size_t bottom = 0;
    // bottom ends up at the last index of the initial non-increasing run, which is where the down
    // phase turns into the up phase.
    while (bottom + 1 < v.size() && v[bottom + 1] <= v[bottom])
        ++bottom;
    EXPECT_EQ(v[bottom], 0.0f);
    EXPECT_NEAR(double(bottom), 120.0, 1.0) << "2 s of 1/60 s frames down";
    EXPECT_NEAR(double(v.size() - 1 - bottom), 120.0, 1.0) << "and 2 s up";
    for (size_t i = bottom + 1; i < v.size(); ++i)
        ASSERT_GE(v[i], v[i - 1]);
    EXPECT_EQ(v.back(), 1.0f);
    // Linear: halfway down at 1 s.
    EXPECT_NEAR(v[60], 0.5f, 0.01f);
    // The stop falls between the two phases.
    size_t stopAt = 0;
    for (size_t i = 0; i < audio.calls.size(); ++i)
        if (audio.calls[i] == "stopBackgroundMusic")
            stopAt = i;
    // The last volume set before the stop is zero, so the music is silent when it is cut.
    EXPECT_EQ(audio.calls[stopAt - 1], "setBackgroundMusicVolume 0.0000");

    // Afterwards the old track starts again: it no longer plays.
    audio.clear();
    s->playMusic(BaseScene::MENU_MUSIC);
    EXPECT_EQ(audio.count("playBackgroundMusic audio/bg.mp3 loop=1"), 1);
}

TEST_F(BaseSceneTest, ACrossFadeOfNoLengthOrWithTheMusicOffSetsNoBrokenVolume)
{
    TestScreen* s = start();
    Preferences::getInstance()->setMusicOn(0);
    s->crossFadeMusic("", 2.0f);
    EXPECT_FALSE(s->isFadingOut());
    Preferences::getInstance()->setMusicOn(1);

    // A zero-length fade must not divide by its length. The volumes stay finite, and the next path
    // is played once rather than looped.
    s->crossFadeMusic("audio/bg.mp3", 0.0f);
    advance(0.2);
    EXPECT_FALSE(s->isFadingOut());
    EXPECT_FALSE(s->isFadingIn());
    for (float v : audio.volumes)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(audio.count("playBackgroundMusic audio/bg.mp3 loop=0"), 1) << "the next path plays once";

    const std::string tooLong(300, 'a');
    audio.clear();
    // A path of 300 characters starts no fade.
    s->crossFadeMusic(tooLong.c_str(), 1.0f);
    EXPECT_FALSE(s->isFadingOut());
}

TEST_F(BaseSceneTest, EffectsFollowTheSoundSwitchAndARefusedEffectIsNoSound)
{
    TestScreen* s = start();
    struct Case {
        const char* name;
        bool soundOn;
        unsigned int facadeAnswer; // 0: the facade hands out its next id
        unsigned int expected;
        int playCalls;
    };
    const Case cases[] = {
        {"playing", true, 0, 1, 1},
        {"file not loaded", true, 0xFEEDBAB, 0, 1},
        {"no source free", true, 0xFEEDFAC, 0, 1},
        {"sound off", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio.clear();
        // Resetting nextId makes the accepted case's id predictable: the facade hands out 1.
        audio.nextId = 1;
        audio.refuseWith = c.facadeAnswer;
        Preferences::getInstance()->setSoundOn(c.soundOn ? 1 : 0);
        // Refusal codes and the sound switch both come back as 0, the id that means no sound is
        // playing.
        EXPECT_EQ(s->playEffect("audio/tap.mp3", true), c.expected);
        EXPECT_EQ(audio.countStartingWith("playEffect audio/tap.mp3 loop=1"), c.playCalls);
    }
    audio.clear();
    // Id 0 is skipped without reaching the facade, and any other id is passed on as it is.
    s->stopEffect(0);
    EXPECT_TRUE(audio.calls.empty());
    s->stopEffect(7);
    EXPECT_EQ(audio.calls, std::vector<std::string>{"stopEffect 7"});
}

TEST_F(BaseSceneTest, ChangeSceneFadesOnceToTheNextScreenAndLaterCallsAreIgnored)
{
    bool firstGone = false;
    TestScreen* first = nullptr;
    run(TestScreen::createScene(&first, &firstGone));
    tick();
    TestScreen* second = nullptr;
    kiln::Scene* secondScene = TestScreen::createScene(&second);
    TestScreen* third = nullptr;
    kiln::Scene* thirdScene = TestScreen::createScene(&third);
    // Retained so both scenes outlive the autorelease pool while frames run. They are released at
    // the end of the test.
    secondScene->retain();
    thirdScene->retain();

    first->changeScene(secondScene);
    // The first call has already started the change, so this call is ignored and the third scene
    // never runs.
    first->changeScene(thirdScene); // a second tap
    EXPECT_TRUE(first->isChangingScene());
    tick();
    ASSERT_NE(director->getRunningScene()->getTransitionInScene(), nullptr);
    EXPECT_EQ(director->getRunningScene()->getTransitionInScene(), secondScene);
    // 1.2 s is long enough for the fade to end and for the director to release the first screen.
    advance(1.2);
    EXPECT_EQ(director->getRunningScene(), secondScene);
    EXPECT_TRUE(firstGone) << "the old screen is released after the hand-over";
    EXPECT_GT(second->frames, 0);
    EXPECT_EQ(third->frames, 0) << "the ignored scene never ran";
    secondScene->release();
    thirdScene->release();
}

TEST_F(BaseSceneTest, AChangeAskedWhileFadingInWaitsForTheFadeAndTheOutgoingScreenCannotChangeAgain)
{
    TestScreen* first = nullptr;
    run(TestScreen::createScene(&first));
    tick();
    TestScreen* second = nullptr;
    kiln::Scene* secondScene = TestScreen::createScene(&second);
    first->changeScene(secondScene);
    tick();
    ASSERT_EQ(director->getRunningScene()->getTransitionInScene(), secondScene);

    // Mid-fade the incoming screen asks for the next one: the engine refuses a second transition,
    // so the change is made once the first one ends.
    advance(0.3);
    // While a transition runs, the engine returns nullptr for a new fade. changeScene therefore
    // has to hold the request rather than build its transition right away.
    EXPECT_EQ(kiln::TransitionFade::create(1.0f, kiln::Scene::create()), nullptr);
    TestScreen* third = nullptr;
    kiln::Scene* thirdScene = TestScreen::createScene(&third);
    second->changeScene(thirdScene);
    EXPECT_TRUE(second->isChangingScene());
    // At 1.2 s from the first fade's start, that fade is over and the held change has begun its
    // own fade.
    advance(0.9);
    EXPECT_EQ(director->getRunningScene()->getTransitionInScene(), thirdScene);
    advance(1.2);
    EXPECT_EQ(director->getRunningScene(), thirdScene);
    EXPECT_GT(third->frames, 0);
}

TEST_F(BaseSceneTest, AScreenBeingTakenOutByAnotherTransitionDropsItsChange)
{
    TestScreen* first = nullptr;
    run(TestScreen::createScene(&first));
    tick();
    kiln::Scene* other = kiln::Scene::create();
    // An outside transition already owns this screen's exit, so the screen's own changeScene has
    // nothing to hand over to.
    director->replaceScene(kiln::TransitionFade::create(1.0f, other));
    tick();
    TestScreen* late = nullptr;
    kiln::Scene* lateScene = TestScreen::createScene(&late);
    lateScene->retain();
    first->changeScene(lateScene);
    // The dropped change leaves the screen not changing scene, and the late scene is never run.
    EXPECT_FALSE(first->isChangingScene());
    advance(1.5);
    EXPECT_EQ(director->getRunningScene(), other);
    EXPECT_EQ(late->frames, 0);
    lateScene->release();
}

TEST_F(BaseSceneTest, AScreenWhoseSceneIsStillPendingOutlivesItsOwnChange)
{
    TestScreen* first = nullptr;
    run(TestScreen::createScene(&first));
    tick();
    bool pendingGone = false;
    TestScreen* pending = nullptr;
    director->replaceScene(TestScreen::createScene(&pending, &pendingGone));
    // Clearing the pool leaves the director's reference as the only one. Letting the pending scene
    // go then destroys the screen, which is why the screen has to stay alive until its own
    // changeScene returns.
    kiln::PoolManager::getInstance()->getCurrentPool()->clear(); // the director holds it alone
    // Before a frame runs it, the pending screen asks for the next one: the director lets the
    // pending scene go, and with it the screen, which must still be there when its call returns.
    TestScreen* next = nullptr;
    pending->changeScene(TestScreen::createScene(&next));
    EXPECT_TRUE(pending->isChangingScene());
    advance(1.5);
    // The pending screen is destroyed only after the change, and the next screen still runs.
    EXPECT_TRUE(pendingGone);
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next->frames, 0);
}

} // namespace
