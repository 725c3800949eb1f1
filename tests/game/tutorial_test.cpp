// The level-1 tutorial on the headless director: both demonstrations play themselves and the second
// tap leads into level 2 with the store updated; one tap advances one phase; steps left pending by a
// phase never run on the next phase's board, nor after the tutorial has ended.
#include "game/Preferences.h"
#include "game/play/GameScene.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"
#include "tests/support/game/GameSceneProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using game::test::GameSceneProbe;

// The tutorial's state, which the shared probe does not open.
struct Tutorial : GameScene {
    static int32_t& phase(GameScene* g) { return g->*&Tutorial::tutorialPhase; }
    static kiln::Node* button(GameScene* g) { return g->*&Tutorial::guideButton; }
    static kiln::Node* firstBox(GameScene* g) { return g->*&Tutorial::guideBox1; }
    static kiln::Node* secondBox(GameScene* g) { return g->*&Tutorial::guideBox2; }
    static bool walking(GameScene* g) { return g->*&Tutorial::autoWalk; }
    static int32_t levelOf(GameScene* g) { return g->*&Tutorial::level; }
    static void restartDemo(GameScene* g) { (g->*&Tutorial::restartTutorialDemo)(); }
};

uint32_t readWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (bytes.size() < offset + 4)
        return 0xFFFFFFFFu;
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Offsets in "pref.ini": the ratings start at byte 18, one word a level; the last level won at 1218.
constexpr size_t kRatingOfLevel1 = 18 + 4 * 1;
constexpr size_t kLastLevel = 1218;

class TutorialTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(loadMenuSheets());
    }

    // Level 1, as the first scene or replacing the last.
    GameSceneProbe* start()
    {
        GameSceneProbe* game = GameSceneProbe::make(1);
        kiln::Scene* scene = GameSceneProbe::scene(game);
        if (director->getRunningScene()) {
            director->replaceScene(scene);
            tick();
        } else {
            run(scene);
        }
        return game;
    }

    // Ticks until done() holds, at most seconds; the seconds it took, or -1.
    double until(const std::function<bool()>& done, double seconds)
    {
        const int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i <= frames; ++i) {
            if (done())
                return i / 60.0;
            tick();
        }
        return -1.0;
    }

    // The centre of a node in window points.
    static kiln::Vec2 centreOf(kiln::Node* node) { return node->getParent()->convertToWorldSpace(node->getPosition()); }

    void tapGuide(GameScene* game)
    {
        const kiln::Vec2 at = centreOf(Tutorial::button(game));
        tap(at.x, at.y);
    }

    // Plays the current phase's first demonstration through its delivery and the pause after it.
    void waitForPlayButton(GameScene* game, double seconds = 12.0)
    {
        ASSERT_GE(until([&] { return Tutorial::button(game) && Tutorial::button(game)->isVisible(); }, seconds), 0.0)
            << "the play button never showed in phase " << Tutorial::phase(game);
    }
};

TEST_F(TutorialTest, PlaysBothPhasesIntoLevelTwo)
{
    // The tutorial marks level 1 won with three lamps whatever the store held.
    Preferences::getInstance()->setLastLevel(5);
    GameSceneProbe* game = start();

    // Level 1 differs: no joystick, no pause button, the HUD out of view.
    EXPECT_FALSE(game->joystickBase->isVisible());
    EXPECT_FALSE(game->pauseButton->isVisible());
    EXPECT_FALSE(game->pauseButton->isEnabled());
    EXPECT_LE(game->hudBar->getBoundingBox().getMaxY(), 0.5f);
    ASSERT_NE(Tutorial::firstBox(game), nullptr);
    EXPECT_FALSE(Tutorial::button(game)->isVisible());

    // The worker stands 1.5 s, then walks right by itself.
    advance(1.4);
    EXPECT_EQ(game->playerCol, 2);
    EXPECT_FALSE(game->playerBusy);
    advance(0.3);
    EXPECT_TRUE(game->playerBusy || game->playerCol > 2);

    // It pushes the red box into the hatch; the play button waits 1.5 s after the delivery.
    ASSERT_GE(until([&] { return game->delivered == 1; }, 8.0), 0.0);
    EXPECT_EQ(game->playerCol, 7);
    advance(1.4);
    EXPECT_FALSE(Tutorial::button(game)->isVisible());
    advance(0.2);
    ASSERT_TRUE(Tutorial::button(game)->isVisible());

    // First tap: the second message box and the merge board of phase 1.
    tapGuide(game);
    advance(0.25);
    EXPECT_EQ(Tutorial::phase(game), 1);
    ASSERT_NE(Tutorial::secondBox(game), nullptr);
    EXPECT_EQ(game->grid[5 + 11 * 4], GameScene::BOX_ORANGE);
    EXPECT_EQ(game->grid[6 + 11 * 4], GameScene::BOX_ORANGE);
    EXPECT_EQ(game->playerCol, 2);
    EXPECT_FALSE(Tutorial::button(game)->isVisible());

    // The two orange boxes merge, then both reach the hatch.
    ASSERT_GE(until([&] { return game->delivered == 3; }, 10.0), 0.0);
    EXPECT_EQ(game->packed, 1);
    waitForPlayButton(game, 2.0);

    // Second tap: level 1 stored as won with three lamps, then level 2 without a loading screen.
    tapGuide(game);
    advance(0.25);
    const std::vector<uint8_t> bytes = prefsBytes();
    ASSERT_EQ(bytes.size(), size_t(Preferences::kFileSize));
    EXPECT_EQ(readWord(bytes, kRatingOfLevel1), 3u);
    EXPECT_EQ(readWord(bytes, kLastLevel), 1u);
    advance(1.2);
    GameScene* next = screen<GameScene>();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, game);
    EXPECT_EQ(Tutorial::levelOf(next), 2);
    EXPECT_EQ(services.count("logEvent level_start_2"), 1);
}

TEST_F(TutorialTest, DoubleTapAdvancesOnePhase)
{
    GameSceneProbe* game = start();
    waitForPlayButton(game);

    // Two taps before the next phase comes: the second finds no button.
    tapGuide(game);
    tapGuide(game);
    advance(0.1);
    tapGuide(game);
    advance(0.3);
    EXPECT_EQ(Tutorial::phase(game), 1);
    EXPECT_EQ(game->grid[6 + 11 * 4], GameScene::BOX_ORANGE);

    waitForPlayButton(game);
    tapGuide(game);
    tapGuide(game);
    advance(0.1);
    tapGuide(game);
    advance(0.3);
    EXPECT_EQ(Tutorial::phase(game), 2);
    advance(1.2);
    EXPECT_EQ(services.count("logEvent level_start_2"), 1);
    GameScene* next = screen<GameScene>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Tutorial::levelOf(next), 2);
}

// A phase change cancels what the phase before left pending: the next board stands its full 1.5 s
// and is built once.
TEST_F(TutorialTest, NextPhaseIgnoresStepsLeftPending)
{
    struct Case {
        const char* name;
        // Waits from the moment the play button shows to the moment of the tap.
        std::function<void(GameSceneProbe*)> beforeTap;
    };
    const Case cases[] = {
        // The second demonstration is walking: the steering is on at the tap.
        {"tap while the worker walks",
         [this](GameSceneProbe* g) {
             ASSERT_GE(until([&] { return Tutorial::walking(g) && g->playerBusy; }, 3.0), 0.0);
         }},
        // The second demonstration has delivered: its rebuild is pending at the tap.
        {"tap while a rebuild is pending",
         [this](GameSceneProbe* g) {
             ASSERT_GE(until([&] { return g->delivered == 2; }, 8.0), 0.0);
             advance(0.5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSceneProbe* game = start();
        waitForPlayButton(game);
        c.beforeTap(game);
        if (HasFatalFailure())
            return;
        tapGuide(game);
        advance(0.25);
        ASSERT_EQ(Tutorial::phase(game), 1);
        kiln::Node* worker = game->player;
        ASSERT_NE(worker, nullptr);
        // Nothing moves and nothing is rebuilt until the new board's own pause has passed.
        for (int frame = 0; frame < 75; ++frame) {
            tick();
            ASSERT_EQ(game->player, worker) << "rebuilt again at frame " << frame;
            ASSERT_EQ(game->playerCol, 2) << "walked at frame " << frame;
        }
        ASSERT_GE(until([&] { return game->playerCol > 2; }, 1.0), 0.0);
        EXPECT_EQ(game->player, worker);
    }
}

TEST_F(TutorialTest, NoRebuildOnceTheTutorialHasEnded)
{
    GameSceneProbe* game = start();
    waitForPlayButton(game);
    tapGuide(game);
    waitForPlayButton(game);
    // The second demonstration delivers again while the tutorial ends: its rebuild was pending.
    ASSERT_GE(until([&] { return game->delivered == 5; }, 10.0), 0.0);
    tapGuide(game);
    advance(0.2);
    ASSERT_EQ(Tutorial::phase(game), 2);
    // Watched through the fade and after it, when only this test holds it.
    game->retain();
    kiln::Node* worker = game->player;
    const int32_t cell = game->grid[8 + 11 * 4];

    // Asked for directly past the last phase, a rebuild changes nothing: there is no table for it.
    Tutorial::restartDemo(game);
    EXPECT_EQ(game->player, worker);
    EXPECT_EQ(game->grid[8 + 11 * 4], cell);

    // Through the fade to level 2 (the rebuild of the last delivery was due meanwhile) the old board
    // stays as it was.
    for (int frame = 0; frame < 100; ++frame) {
        tick();
        EXPECT_EQ(game->player, worker) << "rebuilt at frame " << frame;
    }
    GameScene* next = screen<GameScene>();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, game);
    EXPECT_EQ(Tutorial::levelOf(next), 2);
    game->release();
}

TEST_F(TutorialTest, TouchesOffThePlayButtonDoNothing)
{
    GameSceneProbe* game = start();
    const kiln::Vec2 joystick = game->joystickBase->getPosition();
    const float reach = game->joystickBase->getBoundingBox().size.width;
    const kiln::Vec2 pause = game->pauseButton->getParent()->convertToWorldSpace(game->pauseButton->getPosition());
    // Within the 1.5 s the worker stands: a steer right, a tap where the pause button would be, a
    // tap on the message box.
    touch("began", joystick.x + 0.5f * reach, joystick.y);
    touch("moved", joystick.x + 0.6f * reach, joystick.y);
    advance(0.3);
    touch("ended", joystick.x + 0.6f * reach, joystick.y);
    tap(pause.x, pause.y);
    const kiln::Vec2 box = centreOf(Tutorial::firstBox(game));
    tap(box.x, box.y);
    advance(0.5);
    EXPECT_EQ(game->playerCol, 2);
    EXPECT_FALSE(game->playerBusy);
    EXPECT_EQ(Tutorial::phase(game), 0);
    EXPECT_EQ(services.countStartingWith("displayAd"), 0);
}

} // namespace
