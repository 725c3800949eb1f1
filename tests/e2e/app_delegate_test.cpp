// The game's application object at launch on two screen shapes, and in the background: design size,
// frame rate, search paths, content scale, the splash screen, and the animation stopped and restarted
// while the music plays on.
#include "game/screens/SplashScene.h"
#include "kiln/core/FileUtils.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "tests/support/e2e/AppFixture.h"
#include "tests/support/game/RecordingAudio.h"

namespace {

using e2e::test::AppTest;

// Each case sets the host screen before launching; the TearDown and SetUp at the end of the loop
// body give the next case a fresh program rather than a relaunch of a running one.
TEST_F(AppTest, LaunchOnTheIPadScreenConfiguresTheEngineAndShowsTheSplash)
{
    struct Case {
        double width, height;
        // The expected design width under a fixed height of 768: a 1136 by 640 screen gives 1136 ×
        // 768 / 640 = 1363.2, while the 1024 by 768 screen keeps 1024.
        float winWidth;
    };
    for (const Case c : {Case{1024, 768, 1024}, Case{1136, 640, 1363.2f}}) {
        SCOPED_TRACE(c.width);
        host::hostConfig().width = c.width;
        host::hostConfig().height = c.height;
        launch();
        ASSERT_TRUE(launched);
        EXPECT_NEAR(director()->getWinSize().width, c.winWidth, 1.0f);
        EXPECT_EQ(director()->getWinSize().height, 768);
        EXPECT_EQ(director()->getOpenGLView()->getResolutionPolicy(), kiln::ResolutionPolicy::FIXED_HEIGHT);
        EXPECT_DOUBLE_EQ(director()->getAnimationInterval(), 1.0 / 60.0);
        EXPECT_EQ(director()->getContentScaleFactor(), 1.0f);
        const auto& paths = kiln::FileUtils::getInstance()->getSearchPaths();
        ASSERT_EQ(paths.size(), 2u);
        // Only the last five characters of the first search path are compared, so the check holds
        // wherever the bundle's root lies.
        EXPECT_EQ(paths[0].substr(paths[0].size() - 5), "ipad/");
        EXPECT_EQ(screen<SplashScene>(), nullptr);
        loop().runFrames(2);
        EXPECT_NE(screen<SplashScene>(), nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(AppTest, TheBackgroundStopsTheAnimationAndLeavesTheMusicAlone)
{
    game::test::RecordingAudio audio;
    launch();
    runSeconds(1.0);
    auto* displayLinkDirector = dynamic_cast<kiln::DisplayLinkDirector*>(director());
    ASSERT_NE(displayLinkDirector, nullptr);
    // Calls made during launch and the first second are dropped, so the counts below see only the
    // trip to the background and back.
    audio.calls.clear();

    host::Application::shared().enterBackground();
    EXPECT_FALSE(displayLinkDirector->isAnimating());
    const unsigned frames = director()->getTotalFrames();
    runSeconds(0.5);
    EXPECT_EQ(director()->getTotalFrames(), frames);
    host::Application::shared().enterForeground();
    loop().runFrames(1);
    // The first frame back reports a zero delta, so the time spent away is not handed to the game
    // as one long step.
    EXPECT_EQ(director()->getDeltaTime(), 0.0f);
    loop().runFrames(1);
    EXPECT_GT(director()->getDeltaTime(), 0.0f);
    EXPECT_EQ(audio.count("pauseBackgroundMusic"), 0);
    EXPECT_EQ(audio.count("stopBackgroundMusic"), 0);
}

} // namespace
