// The application and its run, shaped after the platform's application object and its main
// function: the delegate that hears of launch and of the life cycle, the mapping of the desktop's
// events (window focus and minimising, quitting, mouse, touch screen, keyboard, motion sensor) onto
// them, and the program's run loop. Main thread only.
//
// The life cycle follows the platform: becoming active follows the launch; going to the background
// resigns active first, and coming back to the foreground becomes active after. Each call comes only
// when the state changes. Window focus lost or gained resigns or becomes active, minimising and
// restoring goes to the background and back, quitting ends the run loop. After each delegate call the
// matching notification is posted on the default notification centre, as the platform does
// ("UIApplicationWillResignActiveNotification" and the like), for the parts of the engine that
// observe them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

union SDL_Event;

namespace host {

// The application's notifications, as the platform names them.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching() = 0;
    virtual void willResignActive() {}
    virtual void didBecomeActive() {}
    virtual void didEnterBackground() {}
    virtual void willEnterForeground() {}
    // An incoming URL, and whether it was handled.
    virtual bool openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/) { return false; }
    virtual void willTerminate() {}
    virtual void didReceiveMemoryWarning() {}
};

class Application {
public:
    static Application& shared();

    // The delegate (not owned) and its launch: didFinishLaunching, the first layout of the
    // windows once it has returned, then becoming active. The launch's answer.
    bool launch(ApplicationDelegate& delegate);
    ApplicationDelegate* delegate() const { return _delegate; }

    // The life cycle; also the test hooks.
    void resignActive();
    void becomeActive();
    void enterBackground();
    void enterForeground();
    bool isActive() const { return _active; }
    bool isInBackground() const { return _background; }
    // Asks the run loop to end (the delegate hears willTerminate when it has).
    void terminate();
    // willTerminate to the delegate, and its notification.
    void willTerminate();
    // Hands an incoming URL to the delegate; its answer.
    bool openURL(const std::string& url, const std::string& sourceApplication);

    void setStatusBarHidden(bool hidden) { _statusBarHidden = hidden; }
    bool isStatusBarHidden() const { return _statusBarHidden; }

    // One desktop event.
    void handleEvent(const SDL_Event& event);
    // Lays out the views of every window that need it.
    void layoutWindows();

    // Forgets the delegate and the life-cycle state (tests).
    void reset();

private:
    Application() = default;

    ApplicationDelegate* _delegate = nullptr; // not owned
    bool _active = false;
    bool _background = false;
    bool _statusBarHidden = false;
};

// The two ends of a run, for tests that run the program in their own process. beginRun applies the
// host settings (folders, screen, orientation, captures), starts video (offscreen and with OpenAL's
// null output when headless) and sets the run loop up: virtual time when headless, desktop events,
// the windows laid out and beforeRefresh run before each refresh's links. False when video cannot
// start. endRun undoes it: the delegate must be gone.
bool beginRun(const std::function<void(uint64_t refresh)>& beforeRefresh = {});
void endRun();

// The program's run: the host settings from the KILN_* variables and argv (host/HostConfig.h), the
// screen and the folders set from them, SDL video started (offscreen and with OpenAL's null output
// when headless), the delegate made by makeDelegate and launched, the run loop until the program is
// quit or has run its frames, then willTerminate, shutdown (the program's own teardown, while the
// delegate, its windows and their GL contexts still exist), the delegate destroyed and video
// stopped. 0, or 2 after printing the reason when the arguments or the touches file are wrong.
int ApplicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate,
                    const std::function<void()>& shutdown = {});

} // namespace host
