// The application on this platform: the one application object of the process (the base of the
// game's), its launch and frame driver, the frame interval, and the user's language and device.
// The game builds it in main, never as a static, and it goes before main returns.
#pragma once

#include "kiln/core/ApplicationProtocol.h"

namespace kiln {

class Application : public ApplicationProtocol {
public:
    Application();
    // Forgets the shared application, then destroys the script engine and the autorelease pools.
    ~Application() override;

    // The shared application; null before it is made and after it goes.
    static Application* getInstance();

    // Makes the run loop's clock the director's (virtual time when headless), launches the game
    // and, when it launched, starts the frame driver. 0 either way.
    int run();
    // The engine's end at program exit, while the view's context still exists: when the frame driver
    // runs, the director ends within one last frame of it, and what that frame autoreleased goes.
    static void shutdown();

    void setAnimationInterval(double interval) override;
    LanguageType getCurrentLanguage() override;
    // Up to three letters ("en", "pt", "fil"); "en" when the language cannot be told.
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    void applicationScreenSizeChanged(int width, int height) override;

private:
    static Application* s_instance;
};

} // namespace kiln
