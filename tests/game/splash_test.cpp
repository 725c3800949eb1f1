// The splash screen on the test clock: the sheets load on the first frame past 1 s and the fade to
// the main menu starts once, on the first frame past 2 s; the picture covers the window's width; a
// missing sheet or picture leaves the rest working.
#include "game/screens/MainScene.h"
#include "game/screens/SplashScene.h"
#include "kiln/render/Image.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/game/GameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SplashTest : public game::test::GameTest {
protected:
    static bool cached(const char* frame) { return kiln::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame); }
    // One frame name from each menu sheet: common, main0, main1.
    static std::vector<bool> sheetsLoaded()
    {
        return {cached("trunko_lever.png"), cached("main_bg.png"), cached("zoffy_pump.png")};
    }
    // The scene the running transition brings in, or null.
    kiln::Scene* incoming() const { return director->getRunningScene()->getTransitionInScene(); }

    // Starts the splash and ticks to its first counted frame; returns it.
    SplashScene* start()
    {
        run(SplashScene::createScene());
        SplashScene* splash = screen<SplashScene>();
        EXPECT_NE(splash, nullptr);
        while (splash && splash->getElapsedTime() == 0.0f)
            tick();
        return splash;
    }
};

TEST_F(SplashTest, SheetsLoadOnTheFramePastOneSecondAndTheMenuFollowsOnceOnTheFramePastTwo)
{
    SplashScene* splash = start();
    ASSERT_NE(splash, nullptr);
    kiln::Scene* splashScene = director->getRunningScene();

    while (splash->getElapsedTime() + 1.0f / 60.0f <= 1.0f) {
        tick();
        ASSERT_EQ(splash->isPreloaded(), splash->getElapsedTime() > 1.0f);
    }
    EXPECT_EQ(sheetsLoaded(), std::vector<bool>({false, false, false}));
    tick();
    ASSERT_GT(splash->getElapsedTime(), 1.0f);
    EXPECT_EQ(sheetsLoaded(), std::vector<bool>({true, true, true}));

    while (splash->getElapsedTime() + 1.0f / 60.0f <= 2.0f) {
        tick();
        ASSERT_FALSE(splash->isFinished());
    }
    EXPECT_EQ(director->getRunningScene(), splashScene);
    tick();
    ASSERT_TRUE(splash->isFinished());
    tick();
    kiln::Scene* menuScene = incoming();
    ASSERT_NE(menuScene, nullptr);
    ASSERT_FALSE(menuScene->getChildren().empty());
    EXPECT_NE(dynamic_cast<MainScene*>(menuScene->getChildren().at(0)), nullptr);
    // However many frames follow, that one change is all.
    for (int i = 0; i < 60 && incoming(); ++i) {
        ASSERT_EQ(incoming(), menuScene);
        tick();
    }
    advance(0.5);
    EXPECT_EQ(director->getRunningScene(), menuScene);
    MainScene* menu = screen<MainScene>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isBuilt()) << "the menu is built from the frames the splash loaded";
}

TEST_F(SplashTest, OneLongFrameLoadsTheSheetsAndStartsTheChangeLoadingFirst)
{
    SplashScene* splash = start();
    ASSERT_NE(splash, nullptr);
    now += 2500000;
    director->mainLoop();
    EXPECT_TRUE(splash->isPreloaded());
    EXPECT_TRUE(splash->isFinished());
    tick();
    kiln::Scene* menuScene = incoming();
    ASSERT_NE(menuScene, nullptr);
    // The menu was built in that frame, after the load: its art was there.
    auto* menu = dynamic_cast<MainScene*>(menuScene->getChildren().at(0));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isBuilt());
}

TEST_F(SplashTest, TheSplashCoversTheWindowWidthInStepsOfOneHundredthAndTheLogoFollows)
{
    struct Case {
        int pictureWidth;
        float scale, logoScale;
    };
    const Case cases[] = {{1024, 1.0f, 1.0f}, {1000, 1.03f, 0.927f}, {1200, 1.0f, 1.0f}};
    const std::string key = kiln::FileUtils::getInstance()->fullPathForFilename("splash.png");
    kiln::TextureCache* textures = director->getTextureCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureWidth);
        // A picture of the width wanted stands in the texture cache where "splash.png" is read from.
        textures->removeTextureForKey(key);
        std::vector<uint8_t> pixels(size_t(c.pictureWidth) * 8 * 4, 255);
        auto* image = new kiln::Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), int64_t(pixels.size()), c.pictureWidth, 8, 8, false));
        ASSERT_NE(textures->addImageWithKey(image, key), nullptr);
        image->release();

        SplashScene* splash = SplashScene::create();
        ASSERT_NE(splash, nullptr);
        ASSERT_EQ(splash->getChildrenCount(), 2);
        auto* background = static_cast<kiln::Sprite*>(splash->getChildren().at(0));
        auto* logo = static_cast<kiln::Sprite*>(splash->getChildren().at(1));
        EXPECT_NEAR(background->getScale(), c.scale, 1e-4f);
        EXPECT_GE(background->getBoundingBox().size.width, 1024.0f);
        EXPECT_NEAR(background->getPositionX(), 512.0f, 1e-4f);
        EXPECT_NEAR(logo->getScale(), c.logoScale, 1e-4f);
        const kiln::Size l = logo->getBoundingBox().size;
        EXPECT_NEAR(logo->getPositionX(), 1024.0f - 0.7f * l.width, 1e-3f);
        EXPECT_NEAR(logo->getPositionY(), 768.0f - 0.5f * l.height, 1e-3f);
        // Its top edge touches the window's top.
        EXPECT_NEAR(logo->getBoundingBox().getMaxY(), 768.0f, 1e-3f);
    }
}

TEST_F(SplashTest, AMissingSheetIsSkippedAndTheOthersStillLoad)
{
    useBundleWithout({"common.pvr.gz"});
    SplashScene* splash = start();
    ASSERT_NE(splash, nullptr);
    advance(1.1);
    EXPECT_TRUE(splash->isPreloaded());
    EXPECT_EQ(sheetsLoaded(), std::vector<bool>({false, true, true}));
}

TEST_F(SplashTest, AMissingPictureIsNamedAndTheScreenStillMovesOn)
{
    useBundleWithout({"splash.png", "splash_logo.png"});
    testing::internal::CaptureStdout();
    SplashScene* splash = start();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(log.find("SplashScene: picture splash.png is missing"), std::string::npos) << log;
    EXPECT_EQ(splash->getChildrenCount(), 0);
    advance(2.1);
    EXPECT_TRUE(splash->isFinished());
    EXPECT_EQ(sheetsLoaded(), std::vector<bool>({true, true, true}));
}

} // namespace
