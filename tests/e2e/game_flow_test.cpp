// The game as a player meets it, headless in the test's own process: the splash, the main menu after
// it, a tap on play starting level 1 (a first game goes straight to the tutorial), the tutorial's
// button taken through both boards into level 2; at each step the screen shown, what the analytics
// and ad clients heard, one frame checked against the screen's layout, and "pref.ini" at the end.
#include "game/Preferences.h"
#include "game/play/GameScene.h"
#include "game/screens/MainScene.h"
#include "game/screens/SplashScene.h"
#include "host/FrameCapture.h"
#include "host/HeadlessGL.h"
#include "tests/support/e2e/AppFixture.h"

#include <GLES2/gl2.h>

#include <filesystem>

namespace {

using e2e::test::AppTest;

struct Pixel {
    int r, g, b;
};

// The frames a check reads. The others (the test runs through minutes of play) are drawn with every
// GL call made but rasterised into one pixel and not read back, so that the run takes seconds on the
// software renderer however loaded the machine: pixels are the checks' business only.
class FrameWatch {
public:
    // After the launch: the program's GL context is current on this thread.
    static ::testing::AssertionResult rasteriseOnlyShots()
    {
        if (!host::currentHeadlessContext())
            return ::testing::AssertionFailure() << "no GL context is current after the launch";
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        return ::testing::AssertionSuccess();
    }
    ~FrameWatch()
    {
        if (host::currentHeadlessContext())
            glDisable(GL_SCISSOR_TEST);
    }

    // The next frame drawn whole, presented and kept.
    void shoot()
    {
        glDisable(GL_SCISSOR_TEST);
        host::FrameCapture::setObserver([this](const host::CapturedFrame& frame) { last = frame; });
        host::RunLoop::main().runFrames(1);
        host::FrameCapture::setObserver(nullptr);
        glEnable(GL_SCISSOR_TEST);
    }

    // A pixel of the last shot, in points of the window from its top left.
    Pixel at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(last.width) + static_cast<size_t>(x)) * 4;
        if (last.pixels.size() < i + 4)
            return {-1, -1, -1};
        return {last.pixels[i], last.pixels[i + 1], last.pixels[i + 2]};
    }

private:
    host::CapturedFrame last;
};

bool red(Pixel p) { return p.r > 170 && p.g < 100 && p.b < 100; }
bool green(Pixel p) { return p.g > 170 && p.r < 150 && p.b < 150; }
bool blue(Pixel p) { return p.b > 150 && p.r < 90; }
bool cream(Pixel p) { return p.r > 210 && p.g > 200 && p.b > 160; }
bool steel(Pixel p) { return p.b > p.r + 25 && p.b > 110 && p.b < 210; }

::testing::AssertionResult looks(bool (*kind)(Pixel), const char* name, Pixel p)
{
    if (kind(p))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << name << ", got (" << p.r << "," << p.g << "," << p.b << ")";
}

TEST_F(AppTest, SplashMenuPlayAndTheTutorialLeadIntoLevelTwo)
{
    launch();
    FrameWatch frames;
    ASSERT_TRUE(FrameWatch::rasteriseOnlyShots());
    ASSERT_TRUE(waitForScreen<SplashScene>(0.1));
    runSeconds(1.0);
    frames.shoot();
    EXPECT_TRUE(looks(red, "the splash's red box", frames.at(170, 500)));

    ASSERT_TRUE(waitForScreen<MainScene>(4.0)) << "the main menu follows the splash";
    runSeconds(0.5);
    frames.shoot();
    EXPECT_TRUE(looks(green, "the play button", frames.at(900, 470)));
    EXPECT_TRUE(looks(blue, "the worker's overalls", frames.at(100, 600)));
    EXPECT_FALSE(eventLogged("level_start_1"));

    tap(855, 490);
    ASSERT_TRUE(waitForScreen<GameScene>(3.0)) << "play starts the game";
    EXPECT_TRUE(eventLogged("level_start_1")) << "a first game starts at level 1";
    const auto fetches = host::CallRecorder::callsOf("ads", "fetchAd");
    ASSERT_FALSE(fetches.empty());
    EXPECT_EQ(fetches.back().arg("space"), "Gorbel Banner");
    EXPECT_EQ(fetches.back().arg("size"), "banner");
    runSeconds(2.0);
    frames.shoot();
    EXPECT_TRUE(looks(cream, "the guide's title plate", frames.at(512, 135)));
    EXPECT_TRUE(looks(steel, "a floor tile", frames.at(110, 650)));

    // The guide's button appears once each board's demonstration has run: tap it until level 2.
    const bool reachedLevel2 = loop().runUntil(
        [&] {
            if (eventLogged("level_start_2"))
                return true;
            tap(512, 300);
            runSeconds(0.5);
            return false;
        },
        60 * 60);
    ASSERT_TRUE(reachedLevel2) << "the tutorial leads into level 2";
    ASSERT_TRUE(waitForScreen<GameScene>(3.0));

    // The tutorial counts as level 1 won with three lamps, saved at once.
    const std::string path = Preferences::getFilePath();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(Preferences::kFileSize));
    Preferences::destroyInstance();
    Preferences* stored = Preferences::getInstance();
    EXPECT_EQ(stored->getLastLevel(), 1u);
    EXPECT_EQ(stored->getLevelRating(1), 3u);
    EXPECT_TRUE(stored->isSoundOn());
    EXPECT_TRUE(stored->isMusicOn());
}

} // namespace
