// The engine's interface of the application: the launch, background and foreground calls the game
// answers, and the frame interval of the platform's display driver, which the director sets.
#pragma once

namespace kiln {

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

protected:
    // Records this object as the shared application.
    ApplicationProtocol();

private:
    static ApplicationProtocol* s_sharedApplication;
};

} // namespace kiln
