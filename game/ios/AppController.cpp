/*
 * Carries out the delegate's lifecycle calls against the host window system and the engine's
 * director and application objects. Launch builds the window from the main screen's bounds, then
 * the OpenGL view inside it. Only once that view exists does it go on to the controller, window,
 * services and director, and the engine application runs last. Later calls fetch the director and
 * the engine application afresh each time, and the background and foreground hooks are skipped
 * while no engine application exists.
 */
#include "game/ios/AppController.h"

#include "game/ios/RootViewController.h"
#include "host/AdClient.h"
#include "host/AnalyticsClient.h"
#include "host/DeviceFacts.h"
#include "host/GLContext.h"
#include "host/Log.h"
#include "host/Screen.h"
#include "host/SocialClient.h"
#include "host/Window.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/scene/main/Director.h"

#ifndef GORBEL_ANALYTICS_KEY
#define GORBEL_ANALYTICS_KEY "KILNTESTKEY000000000"
#endif

namespace {

constexpr unsigned kDepth24Stencil8 = 0x88F0;

} // namespace

const char* const AppController::kAnalyticsKey = GORBEL_ANALYTICS_KEY;

AppController::AppController() = default;

AppController::~AppController() = default;

// Finds the delegate through the shared host application; the cast yields null when a delegate of
// another type is installed.
AppController* AppController::current() { return dynamic_cast<AppController*>(host::Application::shared().delegate()); }

bool AppController::didFinishLaunching()
{
    const host::Rect bounds = host::Screen::mainScreen().bounds();
    window_ = std::make_shared<host::Window>(bounds);

    // The view reports one finger at a time: multiple touch stays off.
    std::shared_ptr<KLEAGLView> eaglView = KLEAGLView::viewWithFrame(window_->bounds(), host::kEAGLColorFormatRGBA8,
                                                                     kDepth24Stencil8, false, nullptr, false, 0);
    // Without the view nothing can draw, so the app is asked to terminate; true still goes back,
    // as from a finished launch.
    if (!eaglView) {
        host::platformLog("AppController: no OpenGL view, nothing to show");
        host::Application::shared().terminate();
        return true;
    }

    viewController_ = std::make_shared<RootViewController>();
    viewController_->setWantsFullScreenLayout(true);
    viewController_->setView(eaglView);

    // Older systems take the view as a subview of the window; newer ones take the whole controller
    // as the window's root.
    if (host::systemVersionNumber(host::systemVersion()) < 6.0)
        window_->addSubview(viewController_->view());
    else
        window_->setRootViewController(viewController_);
    window_->makeKeyAndVisible();
    host::Application::shared().setStatusBarHidden(true);

    host::AnalyticsClient::startSession(kAnalyticsKey);
    host::AdClient::initialize(viewController_.get());

    // Wraps the same view the controller shows, so the director draws into what the window
    // displays.
    kiln::GLView* glView = kiln::GLView::createWithEAGLView(eaglView);
    kiln::Director::getInstance()->setOpenGLView(glView);

    if (kiln::Application* application = kiln::Application::getInstance())
        application->run();
    return true;
}

void AppController::willResignActive() { kiln::Director::getInstance()->pause(); }

void AppController::didBecomeActive()
{
    kiln::Director::getInstance()->resume();
    const std::string version = host::systemVersion();
    host::platformLog("System Version is %s", version.c_str());
    if (host::systemVersionNumber(version) > 6.0)
        host::SocialClient::activateApp();
}

void AppController::didEnterBackground()
{
    if (kiln::Application* application = kiln::Application::getInstance())
        application->applicationDidEnterBackground();
}

void AppController::willEnterForeground()
{
    if (kiln::Application* application = kiln::Application::getInstance())
        application->applicationWillEnterForeground();
}

bool AppController::openURL(const std::string& url, const std::string& sourceApplication)
{
    return host::SocialClient::handleOpenURL(url, sourceApplication);
}
