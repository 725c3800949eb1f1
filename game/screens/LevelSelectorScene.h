// The level selector: the sixteen levels as a 4 x 4 grid of buttons over the factory-floor backdrop,
// locked levels with a lock and open ones with their rating lamps. One tap on an open level is taken:
// the panel flies out, the wheel pops up, the music fades, and three seconds after the tap that
// level's game screen takes over; later taps are ignored.
#pragma once

#include "game/Preferences.h"
#include "game/screens/BaseScene.h"

#include <cstdint>

namespace kiln {
class Sprite;
} // namespace kiln

class LevelSelectorScene : public Screen<LevelSelectorScene> {
public:
    static constexpr int LEVEL_COUNT = int(Preferences::kLevelCount);

    void buildScene(float w, float h) override;
    // Runs the base body: the music cross-fade works here.
    void onFrame(float dt) override;
    void reservedHook() override {}
    bool handleTouchBegan(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchMoved(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchEnded(kiln::Touch* touch, kiln::Event* event) override;
    void handleTouchCancelled(kiln::Touch*, kiln::Event*) override {}

    // Levels up to the last level won + 1 are open; the comparison cannot wrap.
    static bool isLevelOpen(int level);

    // The level of the accepted tap, 0 before it.
    int getSelectedLevel() const { return selectedLevel; }
    kiln::Sprite* getLevelsPanel() const { return levelsPanel; }
    kiln::Sprite* getSpinner() const { return spinner; }

protected:
    friend class Screen<LevelSelectorScene>;
    LevelSelectorScene() = default;

    // False when the panel cannot be built (the sheet or a frame is missing): the grid stays empty.
    bool buildLevelsPanel(float w, float h);
    void chooseLevel(int level);
    void startLevel(kiln::Node* panel);

    // Children of the screen (or of the panel): not retained, the tree owns them.
    kiln::Sprite* levelsPanel = nullptr;
    kiln::Node* pressedButton = nullptr;
    int32_t selectedLevel = 0;
    kiln::Sprite* spinner = nullptr;
};
