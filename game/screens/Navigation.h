// Every move between the game's screens, in one place: splash -> menu -> selector (or level 1 before
// any level is won) -> game -> next level through the loading screen, home to the menu, or the same
// level again. Each move is one fade from the screen being left (BaseScene::changeScene), so a screen
// changes scene at most once.
#pragma once

namespace kiln {
class Scene;
} // namespace kiln

class BaseScene;

namespace Navigation {

// The first scene the program runs: the splash screen.
kiln::Scene* firstScene();

void toMenu(BaseScene& from);
// What the menu's play button opens: the level selector once a level has been won, else level 1.
void toStart(BaseScene& from);
void toSelector(BaseScene& from);
void toLevel(BaseScene& from, int level);
// The loading screen, which starts level after delaySeconds of its own time.
void toLoading(BaseScene& from, int level, int delaySeconds);
// After level: the menu when it was the last level, else the loading screen of the next one, whose
// wait is shortened to two seconds after every other game over (an ad has already been shown).
void toNextLevel(BaseScene& from, int level);

// The game screen of level inside a fresh scene. Defined beside the game screen (play/GameScene.cpp),
// so that the screens reach the rules of play only through this declaration.
kiln::Scene* levelScene(int level);

} // namespace Navigation
