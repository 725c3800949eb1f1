// The screen between a won level and the next: the factory-floor backdrop with its wheel turning, no
// music, the full-screen ad shown if one is ready, and after delaySeconds of its own time one fade to
// the level's game screen.
#pragma once

#include "game/screens/BaseScene.h"

#include <cstdint>

class LoadingScene : public Screen<LoadingScene> {
public:
    void buildScene(float w, float h) override;
    void onFrame(float dt) override;
    void reservedHook() override {}

    int getLevel() const { return level; }
    bool isFinished() const { return finished; }

    // Seconds of screen time before the level starts; read every frame.
    int32_t delaySeconds = 4;

protected:
    friend class Screen<LoadingScene>;
    explicit LoadingScene(int level, int32_t delaySeconds = 4) : delaySeconds(delaySeconds), level(level) {}

    int32_t level = 0;
    bool finished = false;
};
