// The first screen: the splash picture scaled to cover the window's width, the logo in the top right
// corner, the menus' sprite sheets loaded after one second and one fade to the main menu after two.
#pragma once

#include "game/screens/BaseScene.h"

class SplashScene : public Screen<SplashScene> {
public:
    // The menus' sheets: texture "<name>.pvr.gz", frames "<name>.plist".
    static constexpr int MENU_ATLAS_COUNT = 3;
    static const char* const MENU_ATLAS_NAMES[MENU_ATLAS_COUNT];

    void buildScene(float width, float height) override;
    // Loads the sheets past 1 s and changes to the main menu past 2 s, once each, loading first when
    // one frame crosses both. The music cross-fade is not run here.
    void onFrame(float dt) override;
    void reservedHook() override {}

    bool isPreloaded() const { return preloaded; }
    bool isFinished() const { return finished; }

protected:
    friend class Screen<SplashScene>;
    SplashScene() = default;

    // Every sheet of MENU_ATLAS_NAMES whose texture loads; a sheet that fails is skipped.
    void preloadMenuAtlases();

    bool preloaded = false;
    bool finished = false;
};
