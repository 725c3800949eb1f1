// The game's application object: at launch it configures the engine (60 frames a second, a design
// resolution of 1024 x 768 with a fixed height, content scale 1, resources under "ipad") and runs the
// splash screen; in the background the animation stops and in the foreground it starts again (the
// music plays on). Exactly one exists, built in main before the platform runs, with the platform
// services it installs for the game.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/platform/ios/Application.h"

class SystemUtils;

// A resource folder and the screen size, in pixels, it is drawn for.
struct ResourceDirectory {
    kiln::Size size;
    char directory[100];
};

// iphone 960 x 640, ipad 1024 x 768, ipadhd 2048 x 1536: only "ipad" is used, on every screen.
extern const ResourceDirectory RESOURCE_DIRECTORIES[3];
extern const kiln::Size DESIGN_RESOLUTION_SIZE;

class AppDelegate : private kiln::Application {
public:
    // utils becomes the game's platform services instance (not owned: it outlives this object).
    explicit AppDelegate(SystemUtils* utils);
    ~AppDelegate() override;

    // Makes a GL view named "Gorbel" when the director has none; false only when there is no view or
    // no splash screen to show.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
