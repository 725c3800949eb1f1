// The main menu on the headless director: play leads once to level 1 or to the selector, a drag off
// does nothing, the levers switch, play and save the settings, the factory runs for a minute without
// losing a box, a belt piece or a cover, missing art stops the build cleanly, and a captured frame
// shows the panel, the play button and the levers where the screen put them.
#include "game/play/GameScene.h"
#include "game/screens/LevelSelectorScene.h"
#include "game/screens/MainScene.h"
#include "kiln/core/RefArray.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads the menu's own fields; the screen keeps them to itself.
struct Probe : MainScene {
    // Probe's code can form pointers to MainScene's protected members, and applying them to a
    // plain MainScene* reads that menu's field without the menu being a Probe.
    static kiln::Sprite* play(MainScene* s) { return s->*(&Probe::playButton); }
    static kiln::Sprite* musicLeverOf(MainScene* s) { return s->*(&Probe::musicLever); }
    static kiln::Sprite* soundLeverOf(MainScene* s) { return s->*(&Probe::soundLever); }
    static kiln::Sprite* musicLabel(MainScene* s) { return s->*(&Probe::musicOnLabel); }
    static kiln::Sprite* soundLabel(MainScene* s) { return s->*(&Probe::soundOnLabel); }
    static kiln::LayerColor* musicArea(MainScene* s) { return s->*(&Probe::musicToggleArea); }
    static kiln::LayerColor* soundArea(MainScene* s) { return s->*(&Probe::soundToggleArea); }
    static kiln::Sprite* handOf(MainScene* s) { return s->*(&Probe::hand); }
    static kiln::Sprite* pumpOf(MainScene* s) { return s->*(&Probe::pump); }
    static kiln::Layer* pieces(MainScene* s) { return s->*(&Probe::pieceLayer); }
    static bool running(MainScene* s) { return s->*(&Probe::beltRunning); }
    static const std::vector<kiln::Sprite*>& boxesOf(MainScene* s) { return s->*(&Probe::boxes); }
    static kiln::__Array* bottom(MainScene* s) { return s->*(&Probe::bottomBelt); }
    static kiln::__Array* top(MainScene* s) { return s->*(&Probe::topBelt); }
    static kiln::Sprite* light(MainScene* s, int i)
    {
        // Index 0 is the green light, 1 the yellow, and any other index the red.
        return i == 0 ? s->*(&Probe::greenLight) : i == 1 ? s->*(&Probe::yellowLight) : s->*(&Probe::redLight);
    }
};

// Taking the content centre through the node's world transform puts a tap on the node whatever its
// anchor, scale or parents.
kiln::Vec2 centreOnScreen(kiln::Node* node)
{
    const kiln::Size size = node->getContentSize();
    return node->convertToWorldSpace(kiln::Vec2(0.5f * size.width, 0.5f * size.height));
}

class MainMenuTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(loadMenuSheets());
    }
    // One tick after run() lets the scene enter and build before the menu is looked up.
    MainScene* start()
    {
        run(MainScene::createScene());
        tick();
        MainScene* menu = screen<MainScene>();
        EXPECT_NE(menu, nullptr);
        EXPECT_TRUE(menu && menu->isBuilt());
        return menu;
    }
    void tapNode(kiln::Node* node)
    {
        const kiln::Vec2 p = centreOnScreen(node);
        tap(p.x, p.y);
    }
    // A lever's user data is its "on" twin. The lever itself shows only while its setting is off.
    static kiln::Sprite* onTwin(kiln::Sprite* lever) { return static_cast<kiln::Sprite*>(lever->getUserData()); }
};

TEST_F(MainMenuTest, PlayStartsLevelOneOnAFirstGameAndTheSelectorOnceALevelWasWon)
{
    struct Case {
        uint32_t lastLevel;
        bool selector;
    };
    // lastLevel 0 stands for a first game and goes straight to level 1. 3 means a level was won,
    // so play opens the selector.
    for (const Case c : {Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(c.lastLevel);
        Preferences::getInstance()->setLastLevel(c.lastLevel);
        services.calls.clear();
        MainScene* menu = start();
        ASSERT_NE(menu, nullptr);
        kiln::Scene* menuScene = director->getRunningScene();
        audio.clear();
        tapNode(Probe::play(menu));
        EXPECT_EQ(audio.count("playEffect audio/tap.mp3 loop=0"), 1);
        // 0.2 s is still short of the 0.25 s wait. The later 1.5 s covers the wait and the
        // transition.
        advance(0.2);
        EXPECT_EQ(director->getRunningScene(), menuScene) << "the change waits 0.25 s";
        advance(1.5);
        if (c.selector) {
            EXPECT_NE(screen<LevelSelectorScene>(), nullptr);
            EXPECT_EQ(services.count("logEvent level_start_1"), 0);
        } else {
            EXPECT_NE(screen<GameScene>(), nullptr);
            EXPECT_EQ(services.count("logEvent level_start_1"), 1);
        }
    }
}

TEST_F(MainMenuTest, ADoubleTapOnPlayChangesSceneOnce)
{
    Preferences::getInstance()->setLastLevel(3);
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    services.calls.clear();
    tapNode(Probe::play(menu));
    // Taps come at 0, 0.1 and 0.5 s. The second falls inside the 0.25 s wait, and the third comes
    // after the change began.
    advance(0.1);
    tapNode(Probe::play(menu));
    advance(0.4);
    tapNode(Probe::play(menu));
    advance(2.0);
    EXPECT_NE(screen<LevelSelectorScene>(), nullptr);
    // Each selector built fetches one banner, so a single fetch means a single selector.
    EXPECT_EQ(services.count("fetchAd Gorbel Banner full=0"), 1) << "one selector was built";
}

TEST_F(MainMenuTest, APressDraggedOffPlayRaisesTheButtonAndDoesNothing)
{
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    kiln::Scene* menuScene = director->getRunningScene();
    kiln::Sprite* play = Probe::play(menu);
    const float restY = play->getPositionY();
    const kiln::Vec2 p = centreOnScreen(play);
    touch("began", p.x, p.y);
    // Pressing lowers the button by 4% of its height.
    EXPECT_NEAR(play->getPositionY(), restY - 0.04f * play->getBoundingBox().size.height, 1e-3f);
    // Moving the finger 400 points off the button raises it again before the touch ends.
    touch("moved", p.x, p.y + 400);
    EXPECT_EQ(play->getPositionY(), restY);
    touch("ended", p.x, p.y + 400);
    // A press that is cancelled, then a new press: the button goes down once, not twice.
    touch("began", p.x, p.y, 2);
    touch("cancelled", p.x, p.y, 2);
    touch("began", p.x, p.y, 3);
    EXPECT_NEAR(play->getPositionY(), restY - 0.04f * play->getBoundingBox().size.height, 1e-3f);
    touch("moved", p.x + 600, p.y, 3);
    touch("ended", p.x + 600, p.y, 3);
    EXPECT_EQ(play->getPositionY(), restY);
    advance(1.5);
    EXPECT_EQ(director->getRunningScene(), menuScene);
    // No effect played shows that none of the presses acted.
    EXPECT_EQ(audio.countStartingWith("playEffect"), 0);
}

TEST_F(MainMenuTest, TheLeversSwitchShowPlayAndSaveTheSettings)
{
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    kiln::Sprite* musicLever = Probe::musicLeverOf(menu);
    kiln::Sprite* soundLever = Probe::soundLeverOf(menu);
    // At the start music is on: its twin is visible and the lever is hidden.
    ASSERT_TRUE(onTwin(musicLever)->isVisible());
    ASSERT_FALSE(musicLever->isVisible());
    EXPECT_TRUE(onTwin(musicLever)->isFlippedX());

    struct Step {
        const char* name;
        bool music; // which lever
        bool onAfter;
        std::vector<std::string> audioCalls;
    };
    // The steps run in order, each from the state the one before left. The tap effect is heard
    // only while sound was on before the tap, so "sound on" plays nothing. Music on stops the
    // track, resets the volume to 1 and restarts the looped background track.
    const Step steps[] = {
        {"music off", true, false, {"playEffect audio/tap.mp3 loop=0", "stopBackgroundMusic"}},
        {"music on",
         true,
         true,
         {"playEffect audio/tap.mp3 loop=0", "stopBackgroundMusic", "setBackgroundMusicVolume 1.0000",
          "playBackgroundMusic audio/bg.mp3 loop=1"}},
        {"sound off", false, false, {"playEffect audio/tap.mp3 loop=0"}},
        {"sound on", false, true, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        audio.clear();
        tapNode(s.music ? Probe::musicArea(menu) : Probe::soundArea(menu));
        kiln::Sprite* lever = s.music ? musicLever : soundLever;
        EXPECT_EQ(onTwin(lever)->isVisible(), s.onAfter);
        EXPECT_EQ(lever->isVisible(), !s.onAfter);
        EXPECT_EQ((s.music ? Probe::musicLabel(menu) : Probe::soundLabel(menu))->isVisible(), s.onAfter);
        EXPECT_EQ(audio.calls, s.audioCalls);
        const std::vector<uint8_t> file = prefsBytes();
        // The store writes a fixed-size file. The sound switch is byte 1 and the music switch byte
        // 5.
        ASSERT_EQ(file.size(), 1365u);
        EXPECT_EQ(file[s.music ? 5 : 1], s.onAfter ? 1 : 0) << "saved at once";
    }
    // The state is the store's: a fresh store and a fresh menu read it back.
    tapNode(Probe::musicArea(menu));
    // Destroying the store makes the next getInstance read the file again, not the values kept in
    // memory.
    Preferences::destroyInstance();
    EXPECT_FALSE(Preferences::getInstance()->isMusicOn());
    EXPECT_TRUE(Preferences::getInstance()->isSoundOn());
    MainScene* again = MainScene::create();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Probe::musicLeverOf(again)->isVisible());
    EXPECT_FALSE(onTwin(Probe::musicLeverOf(again))->isVisible());
    EXPECT_FALSE(Probe::musicLabel(again)->isVisible());
}

// A minute of the factory on the test clock, checked every frame.
TEST_F(MainMenuTest, TheFactoryRunsAMinuteWithoutLosingABoxAPieceOrACover)
{
    // A fixed seed for std::rand makes the minute run the same way every time.
    std::srand(7);
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    const size_t boxCount = Probe::boxesOf(menu).size();
    const int64_t bottomCount = Probe::bottom(menu)->count();
    const int64_t topCount = Probe::top(menu)->count();
    // Each lamp is switched on by its own event (first landing, cover released, belt restarted) and
    // each switch-off comes with another lamp's switch-on, so the signal is never dark.
    bool wasLit[3] = {true, false, false};
    int switchedOn[3] = {0, 0, 0};
    int rains = 0;
    bool hadPieces = false;
    // 3600 ticks, that is 60 frames for each of 60 seconds.
    for (int frame = 0; frame < 60 * 60; ++frame) {
        tick();
        ASSERT_EQ(Probe::boxesOf(menu).size(), boxCount);
        ASSERT_EQ(Probe::bottom(menu)->count(), bottomCount);
        ASSERT_EQ(Probe::top(menu)->count(), topCount);
        for (kiln::__Array* belt : {Probe::bottom(menu), Probe::top(menu)}) {
            auto* first = static_cast<kiln::Node*>(belt->getObjectAtIndex(0));
            auto* last = static_cast<kiln::Node*>(belt->getLastObject());
            // Each belt must span the whole 1024-point width at every frame, with no gap at either
            // end.
            ASSERT_LE(first->getBoundingBox().getMinX(), 0.0f) << "frame " << frame;
            ASSERT_GE(last->getBoundingBox().getMaxX(), 1024.0f) << "frame " << frame;
            for (int64_t i = 1; i < belt->count(); ++i) {
                auto* a = static_cast<kiln::Node*>(belt->getObjectAtIndex(i - 1));
                auto* b = static_cast<kiln::Node*>(belt->getObjectAtIndex(i));
                // Neighbouring pieces sit exactly one piece width apart, within 0.01, so the belt
                // never opens a gap or overlaps.
                ASSERT_NEAR(b->getPositionX() - a->getPositionX(), a->getBoundingBox().size.width, 0.01f);
            }
        }
        // A cover is a child of the hand, and the hand holds at most one.
        ASSERT_LE(Probe::handOf(menu)->getChildrenCount(), 1);
        int visible = 0;
        for (int i = 0; i < 3; ++i) {
            const bool lit = Probe::light(menu, i)->isVisible();
            visible += lit;
            // Only frames where a lamp goes from dark to lit count as a switch-on.
            switchedOn[i] += lit && !wasLit[i];
            wasLit[i] = lit;
        }
        ASSERT_GE(visible, 1) << "frame " << frame;
        const bool hasPieces = Probe::pieces(menu)->getChildrenCount() > 0;
        // A rain is counted when the piece layer goes from empty to holding pieces.
        if (hasPieces && !hadPieces)
            ++rains;
        hadPieces = hasPieces;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(switchedOn[i], 2) << "lamp " << i;
    EXPECT_GE(rains, 2) << "the piece layer empties between rains";
    // Covers travel with the boxes: some box carries one.
    int covered = 0;
    for (kiln::Sprite* box : Probe::boxesOf(menu))
        covered += int(box->getChildrenCount());
    // A box's children are its covers.
    EXPECT_GE(covered, 1);
}

TEST_F(MainMenuTest, ARainOverBeforeTheBoxArrivesStopsTheBeltForOneFrame)
{
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    // The rain starts as soon as the belt runs; take it away at once, as if it had landed.
    tick();
    ASSERT_GT(Probe::pieces(menu)->getChildrenCount(), 0);
    Probe::pieces(menu)->removeAllChildren();
    int stoppedFrames = 0;
    bool stoppedOnce = false;
    // Counting stops on the first frame the belt runs after a stop. 600 frames caps the wait at 10
    // s.
    for (int frame = 0; frame < 600 && !stoppedOnce; ++frame) {
        tick();
        if (!Probe::running(menu))
            ++stoppedFrames;
        else if (stoppedFrames > 0)
            stoppedOnce = true;
    }
    EXPECT_TRUE(stoppedOnce);
    EXPECT_EQ(stoppedFrames, 1);
}

TEST_F(MainMenuTest, AHandWithoutACoverCarriesOnAndTakesANewOne)
{
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    kiln::Sprite* hand = Probe::handOf(menu);
    // Removing the hand's cover leaves the pump cycle to go on with nothing to carry.
    hand->removeAllChildren();
    // The first box stops under the pump at once; the hand's cycle takes 5 s.
    for (int frame = 0; frame < 60 * 8; ++frame) {
        tick();
        ASSERT_LE(hand->getChildrenCount(), 1);
    }
    EXPECT_EQ(hand->getChildrenCount(), 1) << "a new cover after the cycle";
}

TEST_F(MainMenuTest, MissingOrEmptyArtStopsTheBuildWithTheNameInTheLog)
{
    for (const char* frame : {"main_bg.png", "zoffy_box.png", "box_hand.png", "play_btn.png", "trunko_lever.png"}) {
        SCOPED_TRACE(frame);
        // Clearing the frame cache lets each case load the sheets afresh.
        kiln::SpriteFrameCache::destroyInstance();
        // An empty frame of the name goes in first: the sheets keep it.
        plantEmptyFrame(frame);
        ASSERT_TRUE(loadMenuSheets());
        // The build reports the missing frame on stdout, so stdout is captured around create().
        testing::internal::CaptureStdout();
        MainScene* menu = MainScene::create();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->isBuilt());
        EXPECT_NE(log.find(std::string("MainScene: frame ") + frame + " has no area"), std::string::npos) << log;
        // A screen that stopped its build stays still and ignores touches.
        menu->onFrame(0.5f);
        kiln::Touch t;
        t.setTouchInfo(0, 900, 700);
        // A stopped build still accepts the touch. The test requires only that this and the next
        // calls return without acting.
        EXPECT_TRUE(menu->handleTouchBegan(&t, nullptr));
        menu->handleTouchEnded(&t, nullptr);
    }
}

// The panel, the play button and each lever in its state, drawn where the screen put them: hiding
// one changes the pixels inside its rectangle on the screen and nowhere else.
TEST_F(MainMenuTest, ACapturedFrameShowsThePanelThePlayButtonAndTheLevers)
{
    // Whole frames are drawn so a captured frame has every node.
    drawWholeFrames();
    MainScene* menu = start();
    ASSERT_NE(menu, nullptr);
    // After 3 s on screen, pausing the director keeps the action manager from moving anything
    // between captures. The tick after the pause draws that still frame.
    advance(3.0);
    director->pause();
    tick();
    auto frame = [this] {
        tick();
        // Each capture draws one more frame and reads the whole 1024×768 window as RGBA.
        return kiln::test::readPixels(0, 0, 1024, 768);
    };
    const std::vector<uint8_t> shown = frame();
    kiln::Node* panel = Probe::play(menu)->getParent();
    for (kiln::Node* node : {panel, static_cast<kiln::Node*>(Probe::play(menu)),
                             static_cast<kiln::Node*>(onTwin(Probe::musicLeverOf(menu))),
                             static_cast<kiln::Node*>(onTwin(Probe::soundLeverOf(menu)))}) {
        node->setVisible(false);
        const std::vector<uint8_t> hidden = frame();
        node->setVisible(true);
        // The node's origin and far corner in window space give its rectangle. min and max keep it
        // ordered even under a flip or a negative scale.
        const kiln::Rect box = kiln::Rect(node->convertToWorldSpace(kiln::Vec2::ZERO), kiln::Size(0, 0));
        const kiln::Vec2 topRight =
            node->convertToWorldSpace(kiln::Vec2(node->getContentSize().width, node->getContentSize().height));
        const float x0 = std::min(box.origin.x, topRight.x), x1 = std::max(box.origin.x, topRight.x);
        const float y0 = std::min(box.origin.y, topRight.y), y1 = std::max(box.origin.y, topRight.y);
        int inside = 0, outside = 0;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                // Four bytes a pixel, in rows from y = 0.
                const size_t i = (size_t(y) * 1024 + size_t(x)) * 4;
                // Only red, green and blue are compared. Alpha is ignored.
                if (shown[i] == hidden[i] && shown[i + 1] == hidden[i + 1] && shown[i + 2] == hidden[i + 2])
                    continue;
                // A one-pixel margin lets the node's smoothed edges count as inside.
                if (x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1)
                    ++inside;
                else
                    ++outside;
            }
        SCOPED_TRACE(testing::Message() << "node at " << x0 << "," << y0 << " to " << x1 << "," << y1);
        // At least a quarter of the node's area must change when it is hidden.
        EXPECT_GT(inside, int(0.25f * (x1 - x0) * (y1 - y0)));
        EXPECT_EQ(outside, 0);
        // Within the window and in the panel's bottom-right quarter.
        EXPECT_GE(x0, 1024.0f / 2);
        EXPECT_LE(x1, 1024.0f);
        EXPECT_GE(y0, 0.0f);
        EXPECT_LE(y1, 768.0f / 2);
    }
    // Resuming undoes the pause for the fixture's teardown.
    director->resume();
}

} // namespace
