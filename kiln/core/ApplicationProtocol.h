// The engine's interface of the application: the launch, background and foreground calls the game
// answers, and the platform services the engine asks for: the frame interval of the display driver
// (which the director sets), the user's language and the kind of device.
#pragma once

namespace kiln {

// The user's language, by the code of the first preferred language; every language not listed is
// ENGLISH.
enum class LanguageType : int {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
};

// The kind of device.
enum class Platform : int {
    OS_IPHONE = 4,
    OS_IPAD = 5,
};

class ApplicationProtocol {
public:
    // The one application object of the process, or null before it is made and after it goes.
    static ApplicationProtocol* getSharedApplication() { return s_sharedApplication; }

    // Destroys the script-engine manager and the autorelease pools.
    virtual ~ApplicationProtocol();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Seconds between two frames of the display driver.
    virtual void setAnimationInterval(double interval) = 0;
    virtual LanguageType getCurrentLanguage() = 0;
    // The language code of the first preferred language ("en", "pt"), in a buffer the next call
    // overwrites.
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    // The view's new size in pixels after a rotation.
    virtual void applicationScreenSizeChanged(int width, int height) = 0;

protected:
    // Records this object as the shared application.
    ApplicationProtocol();

private:
    static ApplicationProtocol* s_sharedApplication;
};

} // namespace kiln
