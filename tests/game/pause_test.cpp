// The pause panel and the buttons of both panels on the headless director: pausing freezes the level
// and closing resumes it; no pointer into the closed panel is used again; a finger sliding off a
// button releases it; the sound and music switches; where next, restart and home lead, once per tap;
// and a restart that leaves the new screen's loops playing.
#include "game/Preferences.h"
#include "game/play/GameScene.h"
#include "game/screens/LoadingScene.h"
#include "game/screens/MainScene.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/menus/MenuItemSprite.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"
#include "tests/support/game/GameSceneProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using game::test::GameSceneProbe;

// The panel's state, which the shared probe does not open.
struct Panel : GameScene {
    static kiln::LayerColor* overlay(GameScene* g) { return g->*&Panel::pauseOverlay; }
    static kiln::Node* play(GameScene* g) { return g->*&Panel::playButton; }
    static kiln::Node* home(GameScene* g) { return g->*&Panel::homeButton; }
    static kiln::Node* restart(GameScene* g) { return g->*&Panel::restartButton; }
    static kiln::Node* close(GameScene* g) { return g->*&Panel::closeButton; }
    static kiln::Node* share(GameScene* g) { return g->*&Panel::shareButton; }
    static kiln::Node* soundArea(GameScene* g) { return g->*&Panel::soundSwitchArea; }
    static kiln::Node* musicArea(GameScene* g) { return g->*&Panel::musicSwitchArea; }
    static kiln::Node* soundOn(GameScene* g) { return g->*&Panel::soundOnSprite; }
    static kiln::Node* musicOn(GameScene* g) { return g->*&Panel::musicOnSprite; }
    static kiln::Node* soundLeverOf(GameScene* g) { return g->*&Panel::soundLever; }
    static kiln::Node* musicLeverOf(GameScene* g) { return g->*&Panel::musicLever; }
    static kiln::Node* pressed(GameScene* g) { return g->*&Panel::pressedButton; }
    static kiln::LayerColor* results(GameScene* g) { return g->*&Panel::resultOverlay; }
    static unsigned int conveyorLoop(GameScene* g) { return g->*&Panel::conveyorSoundId; }
    static unsigned int robotLoop(GameScene* g) { return g->*&Panel::robotSoundId; }
    static int32_t levelOf(GameScene* g) { return g->*&Panel::level; }
    static bool ended(GameScene* g) { return g->*&Panel::gameEnded; }
};

constexpr int V = GameScene::VOID;
// A robot pacing a ledge of its own, a belt of three pieces, and a row where one push right takes the
// red box into the hatch (the level is won) or into a hole (lost).
// clang-format off
constexpr int32_t kWinTable[GameScene::ROWS][GameScene::COLUMNS] = {
    {19, 0, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, 15, 16, 17, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
    {0, 0, -2, 7, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {V, V, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
};
constexpr int32_t kLoseTable[GameScene::ROWS][GameScene::COLUMNS] = {
    {19, 0, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, 15, 16, 17, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
    {0, 0, -2, 7, V, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {V, V, V, V, V, V, V, V, V, V, V},
    {V, V, V, V, V, V, V, V, V, V, V},
};
// clang-format on

// "pref.ini": the sound switch at byte 1, the music switch at byte 5.
constexpr size_t kSoundByte = 1;
constexpr size_t kMusicByte = 5;

class PauseTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(loadMenuSheets());
    }

    // A level on a table of the test (null: the level's own), as the first scene or replacing the last.
    GameSceneProbe* start(int level, const int32_t (*table)[GameScene::COLUMNS] = kWinTable)
    {
        GameSceneProbe* game = GameSceneProbe::make(level, table ? &table[0][0] : nullptr);
        kiln::Scene* scene = GameSceneProbe::scene(game);
        if (director->getRunningScene()) {
            director->replaceScene(scene);
            tick();
        } else {
            run(scene);
        }
        // The first frame only starts the clock: the screen runs from the next one.
        tick();
        return game;
    }

    // The middle of a node's content in window points (a sprite's centre, an area's middle).
    static kiln::Vec2 centreOf(kiln::Node* node)
    {
        const kiln::Size size = node->getContentSize();
        return node->convertToWorldSpace(kiln::Vec2(0.5f * size.width, 0.5f * size.height));
    }
    void tapOn(kiln::Node* node)
    {
        ASSERT_NE(node, nullptr);
        const kiln::Vec2 at = centreOf(node);
        tap(at.x, at.y);
    }
    // A tap on the HUD's pause button, through its menu.
    void tapPause(GameSceneProbe* game) { tapOn(game->pauseButton); }

    // One push right, then the level's end and its result panel at rest.
    void pushAndFinish(GameSceneProbe* game)
    {
        const kiln::Vec2 base = game->joystickBase->getPosition();
        const float right = base.x + 0.5f * game->joystickBase->getBoundingBox().size.width;
        touch("began", right, base.y);
        advance(0.1);
        touch("ended", right, base.y);
        for (int i = 0; i < 300 && !game->resultPanel; ++i)
            tick();
        ASSERT_NE(game->resultPanel, nullptr) << "the level did not end";
        advance(0.6);
    }

    // The screen that the running scene shows once the fade has ended.
    template <typename Screen>
    Screen* afterFade()
    {
        advance(1.1);
        return screen<Screen>();
    }

    size_t callsSoFar() const { return services.calls.size(); }
    std::vector<std::string> callsSince(size_t from) const
    {
        return std::vector<std::string>(services.calls.begin() + long(from), services.calls.end());
    }
};

TEST_F(PauseTest, PauseFreezesTheLevelAndBothButtonsResumeIt)
{
    struct Case {
        const char* name;
        kiln::Node* (*button)(GameScene*);
    };
    for (const Case& c : {Case{"close", &Panel::close}, Case{"play", &Panel::play}}) {
        SCOPED_TRACE(c.name);
        GameSceneProbe* game = start(3);
        advance(1.2);
        ASSERT_NE(game->robotSoundId, 0u);
        ASSERT_NE(game->conveyorSoundId, 0u);
        const size_t before = callsSoFar();

        tapPause(game);
        ASSERT_NE(Panel::overlay(game), nullptr);
        EXPECT_EQ(callsSince(before), std::vector<std::string>{"displayAd Gorbel Banner"});
        EXPECT_EQ(audio.calls.back(), "stopAllEffects");
        EXPECT_EQ(game->conveyorSoundId, 0u);
        EXPECT_EQ(game->robotSoundId, 0u);
        EXPECT_FALSE(game->pauseButton->isEnabled());

        // Timer and robots stand still while the panel is open.
        const int seconds = game->secondsLeft;
        const kiln::Vec2 robotAt = game->robots.at(0)->getPosition();
        advance(2.0);
        EXPECT_EQ(game->secondsLeft, seconds);
        EXPECT_EQ(game->robots.at(0)->getPosition(), robotAt);

        // The panel goes 0.2 s after the tap, with the banner.
        const size_t beforeClose = callsSoFar();
        tapOn(c.button(game));
        advance(0.1);
        EXPECT_NE(Panel::overlay(game), nullptr);
        advance(0.15);
        ASSERT_EQ(Panel::overlay(game), nullptr);
        EXPECT_EQ(callsSince(beforeClose),
                  (std::vector<std::string>{"removeAd Gorbel Banner", "fetchAd Gorbel Banner full=0"}));
        // Nothing points into the panel once it is gone.
        for (kiln::Node* (*field)(GameScene*) :
             {&Panel::play, &Panel::home, &Panel::restart, &Panel::close, &Panel::soundArea, &Panel::musicArea,
              &Panel::soundOn, &Panel::musicOn, &Panel::soundLeverOf, &Panel::musicLeverOf, &Panel::pressed})
            EXPECT_EQ(field(game), nullptr);

        // The level runs again (a robot moves one second, then turns for one); the loops stay silent
        // until the sound switch is turned.
        advance(2.2);
        EXPECT_LT(game->secondsLeft, seconds);
        EXPECT_NE(game->robots.at(0)->getPosition(), robotAt);
        EXPECT_EQ(game->conveyorSoundId, 0u);
        EXPECT_EQ(game->robotSoundId, 0u);

        // The pause button works again.
        ASSERT_TRUE(game->pauseButton->isEnabled());
        tapPause(game);
        EXPECT_NE(Panel::overlay(game), nullptr);
    }
}

TEST_F(PauseTest, ResultPanelAfterAPauseTouchesNoNodeOfThePauseGone)
{
    GameSceneProbe* game = start(3);
    advance(0.2);
    tapPause(game);
    ASSERT_NE(Panel::overlay(game), nullptr);
    const kiln::Vec2 soundAt = centreOf(Panel::soundArea(game));
    const kiln::Vec2 musicAt = centreOf(Panel::musicArea(game));
    const kiln::Vec2 closeAt = centreOf(Panel::close(game));
    tapOn(Panel::close(game));
    advance(0.3);
    ASSERT_EQ(Panel::overlay(game), nullptr);

    pushAndFinish(game);
    ASSERT_TRUE(game->won);
    const std::vector<uint8_t> stored = prefsBytes();
    // Where the switches and the close button were: nothing there any more (the sanitizer watches).
    for (const kiln::Vec2& at : {soundAt, musicAt, closeAt}) {
        touch("began", at.x, at.y);
        touch("moved", at.x + 1.0f, at.y);
        touch("ended", at.x + 1.0f, at.y);
    }
    EXPECT_EQ(prefsBytes(), stored);
    EXPECT_TRUE(Preferences::getInstance()->isSoundOn());

    const size_t before = callsSoFar();
    tapOn(Panel::share(game));
    EXPECT_EQ(callsSince(before), (std::vector<std::string>{"logEventWithParameter share state=win", "share 3"}));

    tapOn(Panel::home(game));
    EXPECT_EQ(services.calls.back(), "removeAd Gorbel Banner");
    EXPECT_NE(afterFade<MainScene>(), nullptr);
}

TEST_F(PauseTest, ALostLevelSharesWithoutALevelAndHasNoNext)
{
    GameSceneProbe* game = start(3, kLoseTable);
    pushAndFinish(game);
    ASSERT_FALSE(game->won);
    EXPECT_EQ(Panel::play(game), nullptr);
    const size_t before = callsSoFar();
    tapOn(Panel::share(game));
    EXPECT_EQ(callsSince(before), (std::vector<std::string>{"logEventWithParameter share state=lose", "share 0"}));
}

TEST_F(PauseTest, SlidingOffReleasesTheButtonWithoutActing)
{
    struct Case {
        const char* name;
        kiln::Node* (*button)(GameScene*);
        bool sinks;
    };
    const Case pauseButtons[] = {{"play", &Panel::play, true},
                                 {"home", &Panel::home, true},
                                 {"restart", &Panel::restart, true},
                                 {"close", &Panel::close, true},
                                 {"sound switch", &Panel::soundArea, false},
                                 {"music switch", &Panel::musicArea, false}};

    GameSceneProbe* game = start(3);
    advance(0.2);
    tapPause(game);
    ASSERT_NE(Panel::overlay(game), nullptr);
    const std::vector<uint8_t> stored = prefsBytes();
    const size_t before = callsSoFar();
    const size_t soundsBefore = audio.calls.size();

    auto slideOff = [&](kiln::Node* button, bool sinks, bool reportMove) {
        const kiln::Vec2 rest = button->getPosition();
        const kiln::Vec2 at = centreOf(button);
        touch("began", at.x, at.y);
        EXPECT_EQ(Panel::pressed(game), button);
        if (sinks) {
            EXPECT_LT(button->getPositionY(), rest.y);
        }
        if (reportMove) {
            touch("moved", at.x, at.y + 300.0f);
            EXPECT_EQ(Panel::pressed(game), nullptr);
        }
        touch("ended", at.x, at.y + 300.0f);
        EXPECT_EQ(button->getPosition(), rest);
        // Pressed again and released on it: it sinks by one depth only.
        if (sinks) {
            touch("began", at.x, at.y);
            EXPECT_NEAR(button->getPositionY(), rest.y - 0.05f * button->getBoundingBox().size.height, 1e-3f);
            touch("moved", at.x, at.y + 300.0f);
            touch("ended", at.x, at.y + 300.0f);
        }
    };
    for (bool reportMove : {true, false}) {
        for (const Case& c : pauseButtons) {
            SCOPED_TRACE(std::string(c.name) + (reportMove ? ", moved off" : ", lifted off"));
            slideOff(c.button(game), c.sinks, reportMove);
        }
    }
    advance(0.5);
    EXPECT_NE(Panel::overlay(game), nullptr);
    EXPECT_EQ(callsSince(before), std::vector<std::string>{});
    EXPECT_EQ(audio.calls.size(), soundsBefore);
    EXPECT_EQ(prefsBytes(), stored);

    // The result panel's share area likewise.
    tapOn(Panel::close(game));
    advance(0.3);
    pushAndFinish(game);
    const size_t beforeShare = callsSoFar();
    SCOPED_TRACE("share");
    slideOff(Panel::share(game), false, true);
    EXPECT_EQ(callsSince(beforeShare), std::vector<std::string>{});
}

TEST_F(PauseTest, SwitchesWhilePaused)
{
    GameSceneProbe* game = start(3);
    advance(0.2);
    tapPause(game);
    ASSERT_NE(Panel::overlay(game), nullptr);
    auto shows = [&](kiln::Node* lever, kiln::Node* picture) {
        const auto* on = static_cast<kiln::Node*>(lever->getUserData());
        EXPECT_EQ(on->isVisible(), picture->isVisible());
        EXPECT_NE(lever->isVisible(), picture->isVisible());
        return picture->isVisible();
    };
    EXPECT_TRUE(shows(Panel::soundLeverOf(game), Panel::soundOn(game)));
    EXPECT_TRUE(shows(Panel::musicLeverOf(game), Panel::musicOn(game)));

    // Sound off: every effect stops and the store says so.
    tapOn(Panel::soundArea(game));
    EXPECT_FALSE(shows(Panel::soundLeverOf(game), Panel::soundOn(game)));
    EXPECT_EQ(audio.calls.back(), "stopAllEffects");
    EXPECT_EQ(prefsBytes().at(kSoundByte), 0);

    // Sound on, still paused: the belt and robot loops start again at once.
    audio.clear();
    tapOn(Panel::soundArea(game));
    EXPECT_TRUE(shows(Panel::soundLeverOf(game), Panel::soundOn(game)));
    EXPECT_EQ(audio.calls, (std::vector<std::string>{"playEffect audio/convery.mp3 loop=1",
                                                     "playEffect audio/robot_walk.mp3 loop=1"}));
    EXPECT_NE(game->conveyorSoundId, 0u);
    EXPECT_NE(game->robotSoundId, 0u);
    EXPECT_EQ(audio.loopingIds.count(game->conveyorSoundId), 1u);
    EXPECT_EQ(audio.loopingIds.count(game->robotSoundId), 1u);
    EXPECT_EQ(prefsBytes().at(kSoundByte), 1);
    EXPECT_NE(Panel::overlay(game), nullptr);

    // Music off, then on: the level's track again at full volume.
    tapOn(Panel::musicArea(game));
    EXPECT_FALSE(shows(Panel::musicLeverOf(game), Panel::musicOn(game)));
    EXPECT_FALSE(audio.musicPlaying);
    EXPECT_EQ(prefsBytes().at(kMusicByte), 0);
    audio.clear();
    tapOn(Panel::musicArea(game));
    EXPECT_TRUE(shows(Panel::musicLeverOf(game), Panel::musicOn(game)));
    EXPECT_TRUE(audio.musicPlaying);
    EXPECT_EQ(audio.musicPath, "audio/game.mp3");
    EXPECT_EQ(audio.musicVolume, 1.0f);
    EXPECT_EQ(audio.count("playBackgroundMusic audio/game.mp3 loop=1"), 1);
    EXPECT_EQ(prefsBytes().at(kMusicByte), 1);
}

// Next, home and restart, each tapped three times: one change of scene, to the right screen, with
// the panel's calls (and the next screen's own) once.
TEST_F(PauseTest, PanelButtonsLeadOnOncePerTap)
{
    enum class Panel_ { Pause, Won, Lost };
    enum class Goes { Loading, Main, Game };
    struct Case {
        const char* name;
        int level;
        Panel_ panel;
        int gamesBefore; // gameOverCount before the level ends
        kiln::Node* (*button)(GameScene*);
        Goes goes;
        int delay; // the loading screen's, when it goes there
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"next, first game of the launch",
         3,
         Panel_::Won,
         0,
         &Panel::play,
         Goes::Loading,
         2,
         {"logEventWithParameter gameover next=4", "displayAd Gorbel Inter"}},
        {"next, second game of the launch",
         3,
         Panel_::Won,
         1,
         &Panel::play,
         Goes::Loading,
         4,
         {"logEventWithParameter gameover next=4", "displayAd Gorbel Inter"}},
        {"next after the last level",
         16,
         Panel_::Won,
         0,
         &Panel::play,
         Goes::Main,
         0,
         {"logEventWithParameter gameover next=17"}},
        {"home after a loss", 3, Panel_::Lost, 0, &Panel::home, Goes::Main, 0, {"removeAd Gorbel Banner"}},
        {"restart after a loss",
         3,
         Panel_::Lost,
         0,
         &Panel::restart,
         Goes::Game,
         0,
         {"logEvent gameover-restart", "removeAd Gorbel Banner", "fetchAd Gorbel Banner full=0",
          "logEvent level_start_3"}},
        {"home from the pause", 5, Panel_::Pause, 0, &Panel::home, Goes::Main, 0, {"removeAd Gorbel Banner"}},
        {"restart from the pause",
         5,
         Panel_::Pause,
         0,
         &Panel::restart,
         Goes::Game,
         0,
         {"logEvent gameover-restart", "removeAd Gorbel Banner", "fetchAd Gorbel Banner full=0",
          "logEvent level_start_5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preferences::getInstance()->gameOverCount = c.gamesBefore;
        GameSceneProbe* game = start(c.level, c.panel == Panel_::Lost ? kLoseTable : kWinTable);
        advance(0.2);
        if (c.panel == Panel_::Pause) {
            tapPause(game);
            ASSERT_NE(Panel::overlay(game), nullptr);
        } else {
            pushAndFinish(game);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(game->won, c.panel == Panel_::Won);
        }
        kiln::Node* button = c.button(game);
        ASSERT_NE(button, nullptr);
        const size_t before = callsSoFar();
        tapOn(button);
        tapOn(button);
        tick();
        tapOn(button);
        EXPECT_EQ(callsSince(before), c.calls);

        switch (c.goes) {
        case Goes::Loading: {
            LoadingScene* loading = afterFade<LoadingScene>();
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->getLevel(), c.level + 1);
            EXPECT_EQ(loading->delaySeconds, c.delay);
            break;
        }
        case Goes::Main:
            EXPECT_NE(afterFade<MainScene>(), nullptr);
            break;
        case Goes::Game: {
            GameScene* next = afterFade<GameScene>();
            ASSERT_NE(next, nullptr);
            EXPECT_NE(next, static_cast<GameScene*>(game));
            EXPECT_EQ(Panel::levelOf(next), c.level);
            break;
        }
        }
    }
}

TEST_F(PauseTest, RestartLeavesTheNewScreensLoopsPlaying)
{
    // Level 10 has belts and a robot, and so has the screen the restart builds.
    GameSceneProbe* game = start(10, nullptr);
    advance(0.2);
    tapPause(game);
    // Loops running under the panel, as after turning the sound off and on again.
    tapOn(Panel::soundArea(game));
    tapOn(Panel::soundArea(game));
    const unsigned int oldConveyor = game->conveyorSoundId;
    ASSERT_NE(oldConveyor, 0u);
    ASSERT_NE(game->robotSoundId, 0u);
    // The audio engine hands out again the ids it frees (its sources): the new screen's loops may get
    // the old screen's numbers.
    audio.nextId = oldConveyor;

    tapOn(Panel::restart(game));
    GameScene* next = afterFade<GameScene>();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, static_cast<GameScene*>(game));
    advance(2.0);
    const unsigned int conveyor = Panel::conveyorLoop(next);
    const unsigned int robot = Panel::robotLoop(next);
    ASSERT_NE(conveyor, 0u);
    ASSERT_NE(robot, 0u);
    ASSERT_FALSE(Panel::ended(next));
    EXPECT_EQ(audio.loopingIds.count(conveyor), 1u) << "the belt loop of the new screen was stopped";
    EXPECT_EQ(audio.loopingIds.count(robot), 1u) << "the robot loop of the new screen was stopped";
}

// A belt can deliver the last box while the pause panel is open: the result panel comes up under it.
// Closing the pause then keeps the result panel's buttons and leaves the pause button off.
TEST_F(PauseTest, LevelEndingUnderThePauseKeepsItsResultButtons)
{
    GameSceneProbe* game = start(3);
    advance(0.2);
    tapPause(game);
    kiln::Node* pauseClose = Panel::close(game);
    ASSERT_NE(pauseClose, nullptr);
    // As a belt delivery or the timer would end it.
    game->gameOver();
    advance(1.0);
    ASSERT_NE(game->resultPanel, nullptr);
    kiln::Node* home = Panel::home(game);
    ASSERT_NE(home, nullptr);

    tapOn(pauseClose);
    advance(0.3);
    ASSERT_EQ(Panel::overlay(game), nullptr);
    EXPECT_EQ(Panel::home(game), home);
    EXPECT_FALSE(game->pauseButton->isEnabled());
    // The pause cannot open over the result panel.
    game->pauseButton->setEnabled(true);
    tapPause(game);
    EXPECT_EQ(Panel::overlay(game), nullptr);

    tapOn(home);
    EXPECT_NE(afterFade<MainScene>(), nullptr);
}

} // namespace
