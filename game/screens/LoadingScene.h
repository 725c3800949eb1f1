// The screen between a won level and the next: the factory-floor backdrop with its wheel turning, no
// music, the full-screen ad shown if one is ready, and after delaySeconds of its own time one fade to
// the level's game screen.
#pragma once

#include "game/screens/BaseScene.h"

#include <cstdint>

class LoadingScene : public BaseScene {
public:
    // Null when the screen cannot be initialised.
    static LoadingScene* create(int level);
    // The loading screen is the scene's first child.
    static kiln::Scene* createScene(int level);

    void buildScene(float w, float h) override;
    // Read every frame: the game screen sets it (to 2) after creating the screen.
    void onFrame(float dt) override;
    void reservedHook() override {}

    int getLevel() const { return level; }
    bool isFinished() const { return finished; }

    // Seconds of screen time before the level starts.
    int32_t delaySeconds = 4;

protected:
    explicit LoadingScene(int level) : level(level) {}

    int32_t level = 0;
    bool finished = false;
};
