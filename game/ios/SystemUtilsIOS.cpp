/*
 * Maps each game service call onto the host social, analytics and ad clients, turning the game's C
 * strings into owned strings first. Ad calls look up the root controller and its view through the
 * application delegate at each call, so they cope with nulls before the shell exists. The busy
 * overlay is a translucent grey view with a spinner inside, attached to a window. The shown flag
 * makes repeated show and hide calls do nothing, and hide releases both views.
 */
#include "game/ios/SystemUtilsIOS.h"

#include "game/ios/AppController.h"
#include "game/ios/RootViewController.h"
#include "host/ActivityIndicatorView.h"
#include "host/AdClient.h"
#include "host/AnalyticsClient.h"
#include "host/Log.h"
#include "host/Screen.h"
#include "host/SocialClient.h"
#include "host/Window.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"

#include <cstdio>
#include <string>

namespace {

// The level text takes the number through %d; the other text has no format field and is passed
// through "%s", so nothing in it is read as a format.
constexpr const char* kLevelText = "I Just completed level %d in Gorbel!";
constexpr const char* kNoLevelText = "Pushing boxes of zoffy never been so much fun";

// The game passes strings it owns for the call; a null one is taken as empty.
std::string text(const char* s) { return s ? s : ""; }

// The root view controller's view, or null when the app shell has not made one.
host::View* rootView()
{
    AppController* controller = AppController::current();
    if (!controller || !controller->viewController())
        return nullptr;
    return controller->viewController()->view().get();
}

host::ViewController* rootViewController()
{
    AppController* controller = AppController::current();
    return controller ? controller->viewController().get() : nullptr;
}

} // namespace

const char* const SystemUtilsIOS::kShareLink = "https://gorbel.invalid/";

SystemUtilsIOS::SystemUtilsIOS() = default;

SystemUtilsIOS::~SystemUtilsIOS() = default;

void SystemUtilsIOS::share(int level)
{
    // 128 bytes: snprintf cuts a longer text short rather than writing past the buffer.
    char message[128];
    if (level != 0)
        snprintf(message, sizeof message, kLevelText, level);
    else
        snprintf(message, sizeof message, "%s", kNoLevelText);

    host::ShareLinkParameters parameters;
    parameters.link = kShareLink;
    parameters.name = message;
    parameters.caption = "";
    parameters.linkDescription = "";

    // The share dialog is tried first; when the client cannot present it for these parameters, the
    // feed dialog gets the same text with an empty caption and description.
    if (host::SocialClient::canPresentShareDialog(parameters)) {
        // The native dialog shares the link alone.
        host::SocialClient::presentShareDialog(kShareLink, [](const std::string* error, const std::string& results) {
            if (error)
                host::platformLog("Error publishing story: %s", error->c_str());
            else
                host::platformLog("result %s", results.c_str());
        });
        return;
    }
    host::SocialClient::presentFeedDialog(
        {{"name", message}, {"caption", ""}, {"description", ""}, {"link", kShareLink}},
        [](host::FeedDialogResult result, const std::string& /*url*/, const std::string* error) {
            // Only errors and cancellations are logged; a completed feed post needs nothing more.
            if (result == host::FeedDialogResult::Error)
                host::platformLog("Error publishing story: %s", error ? error->c_str() : "");
            else if (result == host::FeedDialogResult::NotCompleted)
                host::platformLog("User cancelled.");
        });
}

void SystemUtilsIOS::logEvent(const char* name) { host::AnalyticsClient::logEvent(text(name)); }

void SystemUtilsIOS::logEventWithParameter(const char* name, const char* key, const char* value)
{
    host::AnalyticsClient::logEvent(text(name), {{text(key), text(value)}});
}

void SystemUtilsIOS::endTimedEvent(const char* name) { host::AnalyticsClient::endTimedEvent(text(name), {}); }

void SystemUtilsIOS::fetchAd(const char* space, bool fullScreen)
{
    host::View* view = rootView();
    // Without a root view, the ad is sized to the whole main screen.
    const host::Rect frame = view ? view->frame() : host::Screen::mainScreen().bounds();
    host::AdClient::fetchAd(text(space), frame, fullScreen ? host::AdSize::FullScreen : host::AdSize::Banner);
}

void SystemUtilsIOS::displayAd(const char* space)
{
    const std::string name = text(space);
    if (host::AdClient::isAdReady(name))
        host::AdClient::displayAd(name, rootView(), rootViewController());
}

void SystemUtilsIOS::removeAd(const char* space) { host::AdClient::removeAd(text(space)); }

void SystemUtilsIOS::showActivityIndicator()
{
    if (overlayShown)
        return;
    // Falls back to the first of the app's windows when none is key; with no window at all,
    // nothing is shown and the flag stays clear, so a later call tries again.
    host::Window* window = host::Window::keyWindow();
    if (!window) {
        const auto windows = host::Window::windows();
        window = windows.empty() ? nullptr : windows.front();
    }
    if (!window)
        return;
    overlayShown = true;
    kiln::GLViewProtocol* glView = kiln::Director::getInstance()->getOpenGLView();
    // The dimming view covers the engine's frame size, or is zero-sized when the director has no
    // view; the spinner's frame is fixed, its centre at 160,240 (123 + 74/2, 203 + 74/2).
    const kiln::Size size = glView ? glView->getFrameSize() : kiln::Size::ZERO;
    overlayView = std::make_shared<host::View>(host::makeRect(0.0, 0.0, size.width, size.height));
    overlayView->setBackgroundColor(host::Color{0.5, 0.5, 0.5, 0.5});
    overlaySpinner = std::make_shared<host::ActivityIndicatorView>(host::ActivityIndicatorStyle::WhiteLarge);
    overlaySpinner->setHidesWhenStopped(true);
    overlaySpinner->setFrame(host::makeRect(123.0, 203.0, 74.0, 74.0));
    overlayView->addSubview(overlaySpinner);
    window->addSubview(overlayView);
    overlaySpinner->startAnimating();
}

void SystemUtilsIOS::hideActivityIndicator()
{
    if (!overlayShown)
        return;
    if (overlaySpinner)
        overlaySpinner->stopAnimating();
    if (overlayView)
        overlayView->removeFromSuperview();
    // Shown again, the overlay is made afresh: nothing of this one is kept.
    overlaySpinner.reset();
    overlayView.reset();
    overlayShown = false;
}
