// The application's delegate: at launch it builds the window, the OpenGL view (RGBA8, 24-bit depth
// with 8-bit stencil, no multisampling, one finger at a time) and the root view controller, starts
// the analytics session and the ad service, hands the view to the director and runs the
// application; afterwards it pauses and resumes the director as the application resigns and becomes
// active, and passes background and foreground to the application. Incoming URLs go to the social
// client, which handles none.
#pragma once

#include "host/Application.h"

#include <memory>

namespace host {
class Window;
}
class RootViewController;

class AppController : public host::ApplicationDelegate {
public:
    // The analytics key, a build setting (GORBEL_ANALYTICS_KEY) with a placeholder by default.
    static const char* const kAnalyticsKey;

    AppController();
    ~AppController() override;

    bool didFinishLaunching() override;
    void willResignActive() override;
    void didBecomeActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    bool openURL(const std::string& url, const std::string& sourceApplication) override;
    void willTerminate() override {}
    void didReceiveMemoryWarning() override {}

    const std::shared_ptr<host::Window>& window() const { return window_; }
    const std::shared_ptr<RootViewController>& viewController() const { return viewController_; }

    // The application's delegate, when it is one of these; null otherwise.
    static AppController* current();

private:
    std::shared_ptr<host::Window> window_;
    std::shared_ptr<RootViewController> viewController_;
};
