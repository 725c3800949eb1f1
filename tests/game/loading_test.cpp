// The loading screen on the test clock: silence and the interstitial at build, and one change to its
// level on the first frame past its delay, which the caller sets after creating it.
#include "game/play/GameScene.h"
#include "game/screens/LoadingScene.h"
#include "tests/support/game/GameFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The music track last started, as a finished level leaves it.
struct Track : BaseScene {
    static void set(int track) { currentMusicTrack = track; }
};

class LoadingTest : public game::test::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(loadMenuSheets());
    }
};

TEST_F(LoadingTest, TheLevelStartsOnceOnTheFirstFramePastTheDelay)
{
    for (int delay : {4, 2}) {
        SCOPED_TRACE(delay);
        services.calls.clear();
        audio.clear();
        // A level's music plays when the game screen hands over.
        audio.musicPlaying = true;
        Track::set(BaseScene::GAME_MUSIC);
        kiln::Scene* scene = LoadingScene::createScene(7);
        auto* loading = dynamic_cast<LoadingScene*>(scene->getChildren().at(0));
        ASSERT_NE(loading, nullptr);
        if (delay != 4)
            loading->delaySeconds = delay;
        EXPECT_EQ(services.calls, std::vector<std::string>{"displayAd Gorbel Inter"});
        EXPECT_EQ(audio.calls, (std::vector<std::string>{"stopBackgroundMusic", "setBackgroundMusicVolume 1.0000"}));
        EXPECT_EQ(BaseScene::getCurrentMusicTrack(), BaseScene::NO_MUSIC);

        run(scene);
        float before = 0.0f;
        while (!loading->isFinished()) {
            before = loading->getElapsedTime();
            tick();
            ASSERT_LT(loading->getElapsedTime(), float(delay) + 0.1f);
        }
        EXPECT_LE(before, float(delay));
        EXPECT_GT(loading->getElapsedTime(), float(delay));
        advance(1.5);
        EXPECT_NE(screen<GameScene>(), nullptr);
        EXPECT_EQ(services.count("logEvent level_start_7"), 1);
        EXPECT_EQ(services.count("displayAd Gorbel Inter"), 1);
    }
}

TEST_F(LoadingTest, WithoutItsPicturesTheScreenStillLeadsToTheLevel)
{
    useBundleWithout({"loading_bg.png", "loading_circle.png"});
    kiln::Scene* scene = LoadingScene::createScene(3);
    auto* loading = dynamic_cast<LoadingScene*>(scene->getChildren().at(0));
    ASSERT_NE(loading, nullptr);
    loading->delaySeconds = 2;
    run(scene);
    advance(3.6);
    EXPECT_NE(screen<GameScene>(), nullptr);
    EXPECT_EQ(services.count("logEvent level_start_3"), 1);
}

} // namespace
