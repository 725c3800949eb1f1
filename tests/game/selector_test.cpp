// The level selector on the headless director: the grid over the last level won and the ratings, one
// accepted tap that starts its level exactly once three seconds later with the ad calls in order,
// taps that must do nothing, the backdrop closed up on a wide window, and missing art.
#include "game/play/GameScene.h"
#include "game/screens/LevelSelectorScene.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SelectorTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(loadMenuSheets());
    }
    // A store whose file says lastLevel (any 32-bit value) and the given ratings of levels 1, 2...
    void storeProgress(uint32_t lastLevel, const std::vector<uint32_t>& ratings = {})
    {
        // A zeroed store image of 1365 bytes, so any field not written below reads as zero.
        std::vector<uint8_t> b(1365, 0);
        // Writes v as a little-endian word, low byte first: put(1218, 5) stores 05 00 00 00 in
        // bytes 1218 to 1221.
        auto put = [&b](size_t at, uint32_t v) {
            for (size_t i = 0; i < 4; ++i)
                b[at + i] = uint8_t(v >> (8 * i));
        };
        put(1, 1);
        put(5, 1);
        put(1218, lastLevel);
        // The rating of level i + 1 goes at byte 18 + 4 * (i + 1), so level 1 is at 22 and level 2
        // at 26.
        for (size_t i = 0; i < ratings.size(); ++i)
            put(18 + 4 * (i + 1), ratings[i]);
        b[1341] = 1; // launched before
        writePrefsBytes(b);
        // Drops the current Preferences instance so that the next one is read from the bytes just
        // written.
        Preferences::destroyInstance();
    }
    LevelSelectorScene* start()
    {
        run(LevelSelectorScene::createScene());
        // One frame after run, so that screen() can find the selector inside the running scene.
        tick();
        LevelSelectorScene* selector = screen<LevelSelectorScene>();
        EXPECT_NE(selector, nullptr);
        // The `selector &&` guard keeps a failed lookup from dereferencing null; the caller still
        // gets the null back.
        EXPECT_TRUE(selector && selector->getLevelsPanel());
        return selector;
    }
    // Level buttons are children of the levels panel, tagged with their level number.
    static kiln::Node* button(LevelSelectorScene* s, int level) { return s->getLevelsPanel()->getChildByTag(level); }
    void tapLevel(LevelSelectorScene* s, int level)
    {
        kiln::Node* b = button(s, level);
        // The button's centre is half its content size in its own space, then converted to window
        // points for tap().
        const kiln::Vec2 p =
            b->convertToWorldSpace(kiln::Vec2(0.5f * b->getContentSize().width, 0.5f * b->getContentSize().height));
        tap(p.x, p.y);
    }
    static bool shows(kiln::Node* child, const std::string& frame)
    {
        auto* sprite = dynamic_cast<kiln::Sprite*>(child);
        kiln::SpriteFrame* cached = kiln::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        // This is false rather than crashing when the child is not a Sprite or the frame is not in
        // the cache.
        return sprite && cached && sprite->isFrameDisplayed(cached);
    }
};

TEST_F(SelectorTest, TheGridOpensLevelsUpToTheLastWonPlusOneAndNeverLocksLevelOne)
{
    struct Case {
        uint32_t lastLevel;
        int open;
    };
    // Each case maps the stored last level to the highest open level: 0 opens only 1, and 5 opens
    // 6. From 16 up, including 0xFFFFFFFF and 0x7FFFFFFF, all 16 levels are open, so a huge stored
    // value must never end up opening fewer.
    for (const Case c : {Case{0, 1}, Case{5, 6}, Case{16, 16}, Case{0xFFFFFFFFu, 16}, Case{0x7FFFFFFFu, 16}}) {
        SCOPED_TRACE(c.lastLevel);
        storeProgress(c.lastLevel);
        LevelSelectorScene* s = LevelSelectorScene::create();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getLevelsPanel()->getChildrenCount(), 16);
        for (int level = 1; level <= 16; ++level) {
            SCOPED_TRACE(level);
            kiln::Node* b = button(s, level);
            ASSERT_NE(b, nullptr);
            const bool open = level <= c.open;
            EXPECT_EQ(LevelSelectorScene::isLevelOpen(level), open);
            const std::string n = std::to_string(level);
            EXPECT_TRUE(shows(b->getChildren().at(0), open ? "num_" + n + "_s.png" : "num_" + n + ".png"));
            // An open button holds its number and three lamps, and a locked one holds its number
            // and the lock.
            ASSERT_EQ(b->getChildrenCount(), open ? 4 : 2);
            if (!open) {
                EXPECT_TRUE(shows(b->getChildren().at(1), "level_btn_lock.png"));
            }
        }
    }
}

TEST_F(SelectorTest, RatingsLightTheirLampsFromTheLeft)
{
    // Last level 4 opens levels 1 to 5, so all five have lamps. The rating 7 on level 5 must light
    // all three, like a rating of 3.
    storeProgress(4, {0, 1, 2, 3, 7});
    LevelSelectorScene* s = LevelSelectorScene::create();
    ASSERT_NE(s, nullptr);
    const std::vector<std::vector<bool>> expected = {
        {false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}, {true, true, true}};
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        kiln::Node* b = button(s, level);
        std::vector<bool> lit;
        // The first lamp must sit right of -1, and each later lamp right of the one before.
        float lastX = -1;
        for (int i = 1; i <= 3; ++i) {
            kiln::Node* lamp = b->getChildren().at(i);
            EXPECT_TRUE(shows(lamp, "level_light.png"));
            EXPECT_GT(lamp->getPositionX(), lastX) << "left first";
            lastX = lamp->getPositionX();
            lit.push_back(lamp->isVisible());
        }
        EXPECT_EQ(lit, expected[size_t(level - 1)]);
    }
}

TEST_F(SelectorTest, OneTapOnAnOpenLevelStartsItOnceOnTheFirstFramePastThreeSeconds)
{
    struct Case {
        int gameOverCount;
        bool adShown;
    };
    // The banner is displayed on the tap only when the stored game-over count is 2. Counts of 0
    // and 1 show no ad.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.gameOverCount);
        storeProgress(5);
        Preferences::getInstance()->gameOverCount = c.gameOverCount;
        services.calls.clear();
        LevelSelectorScene* s = start();
        ASSERT_NE(s, nullptr);
        // Building the selector fetches the banner exactly once before any tap.
        EXPECT_EQ(services.calls, std::vector<std::string>{"fetchAd Gorbel Banner full=0"});
        audio.clear();
        services.calls.clear();

        tapLevel(s, 4);
        EXPECT_EQ(s->getSelectedLevel(), 4);
        EXPECT_EQ(services.count("displayAd Gorbel Banner"), c.adShown ? 1 : 0);
        const float t0 = s->getElapsedTime();
        advance(0.2);
        // This second tap comes 0.2 s after the first, while the panel is leaving, and must not
        // change the selected level.
        tapLevel(s, 2); // ignored: the panel is leaving
        EXPECT_EQ(s->getSelectedLevel(), 4);
        // Ticks while the next 1/60 s frame would still end before 3 s after the tap, with 1e-4
        // slack. For example, at 2.95 s, 2.95 + 0.0167 < 2.9999, so it ticks again. Every one of
        // those frames must show no removeAd.
        while (s->getElapsedTime() - t0 + 1.0f / 60.0f < 3.0f - 1e-4f) {
            tick();
            ASSERT_EQ(services.count("removeAd Gorbel Banner"), 0) << "at " << s->getElapsedTime() - t0;
        }
        // The frame that crosses 3 s, plus one more, after which the banner has been removed
        // exactly once.
        tick();
        tick();
        EXPECT_EQ(services.count("removeAd Gorbel Banner"), 1);
        // Time for the change to the game screen to finish.
        advance(1.5);
        EXPECT_NE(screen<GameScene>(), nullptr);
        std::vector<std::string> expected;
        if (c.adShown)
            expected.push_back("displayAd Gorbel Banner");
        // The whole call list in order: the optional display, then remove, a fresh fetch, and the
        // level-start event for level 4.
        expected.insert(expected.end(),
                        {"removeAd Gorbel Banner", "fetchAd Gorbel Banner full=0", "logEvent level_start_4"});
        EXPECT_EQ(services.calls, expected);
        // The music faded out over two seconds on the way.
        EXPECT_EQ(audio.count("stopBackgroundMusic") >= 1, true);
    }
}

TEST_F(SelectorTest, ALockedLevelOrADragOffAndBackDoesNothing)
{
    storeProgress(2);
    LevelSelectorScene* s = start();
    ASSERT_NE(s, nullptr);
    services.calls.clear();
    audio.clear();
    // Last level 2 opens levels 1 to 3, so level 9 is locked.
    tapLevel(s, 9);
    kiln::Node* b = button(s, 3);
    const kiln::Vec2 p =
        b->convertToWorldSpace(kiln::Vec2(0.5f * b->getContentSize().width, 0.5f * b->getContentSize().height));
    touch("began", p.x, p.y);
    // The touch leaves button 3 by 300 points and comes back before ending, and that must not
    // select the level.
    touch("moved", p.x + 300, p.y);
    touch("moved", p.x, p.y);
    touch("ended", p.x, p.y);
    // Longer than the 3 s start delay, so a level that had been selected would have started by
    // now.
    advance(3.5);
    EXPECT_EQ(s->getSelectedLevel(), 0);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(audio.calls.empty());
    // No running actions on the panel and a spinner at scale 0 show that nothing began to leave.
    EXPECT_EQ(director->getActionManager()->getNumberOfRunningActionsInTarget(s->getLevelsPanel()), 0u);
    EXPECT_EQ(screen<LevelSelectorScene>(), s);
    EXPECT_EQ(s->getSpinner()->getScale(), 0.0f);
}

TEST_F(SelectorTest, OnAWideWindowTheBackdropScalesToTheWidthAndTheBackgroundSitsOnTheFloor)
{
    // A window 1364 points wide against 1024-wide art.
    view->setDesignResolutionSize(1364, 768, kiln::ResolutionPolicy::EXACT_FIT);
    LevelSelectorScene* s = LevelSelectorScene::create();
    ASSERT_NE(s, nullptr);
    auto* background = dynamic_cast<kiln::Sprite*>(s->getChildren().at(1));
    auto* floor = dynamic_cast<kiln::Sprite*>(s->getChildren().at(2));
    ASSERT_NE(background, nullptr);
    ASSERT_NE(floor, nullptr);
    // 1364 / 1024 = 1.33203..., so the background spans the full width, and the floor takes the
    // same scale.
    EXPECT_NEAR(background->getScale(), 1364.0f / 1024.0f, 1e-5f);
    EXPECT_NEAR(floor->getScale(), 1.33203f, 1e-5f);
    EXPECT_NEAR(background->getBoundingBox().size.width, 1364.0f, 1e-2f);
    // The background's bottom edge meets the floor's top edge.
    EXPECT_NEAR(background->getBoundingBox().getMinY(), floor->getBoundingBox().getMaxY(), 1e-3f);
    // The boxes stand in the bottom corners.
    auto* right = dynamic_cast<kiln::Sprite*>(s->getChildren().at(4));
    ASSERT_NE(right, nullptr);
    // The right-hand box's right edge is at the window's right edge and its bottom at y = 0.
    EXPECT_NEAR(right->getBoundingBox().getMaxX(), 1364.0f, 1e-3f);
    EXPECT_NEAR(right->getBoundingBox().getMinY(), 0.0f, 1e-3f);
}

TEST_F(SelectorTest, MissingArtStopsTheBuildAndTapsDoNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> missingFiles;
        const char* emptyFrame;
        const char* logged;
    };
    const Case cases[] = {
        {"no background", {"loading_bg.png"}, nullptr, "LevelSelectorScene: picture loading_bg.png is missing"},
        {"no selector sheet", {"selector.pvr.gz"}, nullptr, "LevelSelectorScene: frame levels_panel.png is missing"},
        {"empty button", {}, "level_btn.png", "LevelSelectorScene: frame level_btn.png has no area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores the full bundle and a fresh frame cache, so nothing removed in one
        // case carries into the next.
        useBakedBundle();
        kiln::SpriteFrameCache::destroyInstance();
        if (c.emptyFrame)
            plantEmptyFrame(c.emptyFrame);
        ASSERT_TRUE(loadMenuSheets());
        // Files are removed only after the menu sheets are loaded, so that just the selector's own
        // reads miss them.
        useBundleWithout(c.missingFiles);
        services.calls.clear();
        // The build's stdout is captured so the named missing file can be checked.
        testing::internal::CaptureStdout();
        LevelSelectorScene* s = LevelSelectorScene::create();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(s, nullptr);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(s->getLevelsPanel(), nullptr);
        kiln::Touch t;
        // A touch at the centre of the 1024 x 768 design area. With no panel, the touch is still
        // accepted but selects nothing.
        t.setTouchInfo(0, 512, 384);
        EXPECT_TRUE(s->handleTouchBegan(&t, nullptr));
        s->handleTouchEnded(&t, nullptr);
        EXPECT_EQ(s->getSelectedLevel(), 0);
    }
}

} // namespace
