/*
 * Carries out each move by building the target screen through its own factory and handing it to
 * the leaving screen's changeScene. Only toStart and toNextLevel make a choice, and both read
 * their input from the Preferences singleton: the saved last level and the game-over count.
 */
#include "game/screens/Navigation.h"

#include "game/Preferences.h"
#include "game/screens/LevelSelectorScene.h"
#include "game/screens/LoadingScene.h"
#include "game/screens/MainScene.h"
#include "game/screens/SplashScene.h"

namespace {

constexpr int kLoadingSeconds = 4;
constexpr int kShortLoadingSeconds = 2;

} // namespace

namespace Navigation {

kiln::Scene* firstScene() { return SplashScene::createScene(); }

void toMenu(BaseScene& from) { from.changeScene(MainScene::createScene()); }

void toStart(BaseScene& from)
{
    // A saved last level of 0 is read as no level won yet.
    if (Preferences::getInstance()->getLastLevel() != 0)
        toSelector(from);
    else
        toLevel(from, 1);
}

void toSelector(BaseScene& from) { from.changeScene(LevelSelectorScene::createScene()); }

void toLevel(BaseScene& from, int level) { from.changeScene(levelScene(level)); }

void toLoading(BaseScene& from, int level, int delaySeconds)
{
    from.changeScene(LoadingScene::createScene(level, delaySeconds));
}

void toNextLevel(BaseScene& from, int level)
{
    // Any level at or past kLevelCount goes home, so no loading screen is built for a level number
    // beyond the count.
    if (level >= int(Preferences::kLevelCount)) {
        toMenu(from);
        return;
    }
    // Odd counts wait 2 s and even counts wait 4 s. For example, a count of 3 gives the short wait
    // and a count of 4 gives the full one.
    const bool shortWait = Preferences::getInstance()->gameOverCount % 2 != 0;
    toLoading(from, level + 1, shortWait ? kShortLoadingSeconds : kLoadingSeconds);
}

} // namespace Navigation
