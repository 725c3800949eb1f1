/*
 * Stands in for the platform keyboard. show and hide toggle SDL text input and, unless the setting
 * switches it off, post a will/did pair of notifications. Each notification carries the keyboard's
 * frames, mapped from interface coordinates into the device's portrait coordinates for the status
 * bar's current orientation. The s_shown flag makes a repeated show or hide do nothing.
 */
#include "host/Keyboard.h"

#include "host/HostConfig.h"
#include "host/NotificationCenter.h"
#include "host/Screen.h"
#include "host/StatusBar.h"

#include <SDL.h>

namespace host {

const char* const kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";

namespace {

// Set before text input or notifications change, so observers calling isShown during a post see
// the new state.
bool s_shown = false;

bool isLandscape()
{
    const InterfaceOrientation o = statusBarOrientation();
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// The width of the interface, in points.
double interfaceWidth()
{
    const Size device = Keyboard::deviceScreenSize();
    // In landscape the interface runs along the device's long side: with a 768 x 1024 device the
    // interface is 1024 points wide.
    return isLandscape() ? device.height : device.width;
}

// An interface rectangle (origin bottom left, y up, the screen's points) in the device's
// coordinates for the current orientation.
Rect toDevice(const Rect& e)
{
    // Example in LandscapeRight: frameOnScreen(352) maps (0,0,1024,352) to (0,0,352,1024), and the
    // off-screen frame (0,-352,1024,352) maps to (-352,0,352,1024). In Portrait on 768 x 1024 it
    // maps (0,0,768,352) to (0,672,768,352), flipping y.
    const Size device = Keyboard::deviceScreenSize();
    const double fw = device.width;
    const double fh = device.height;
    const double ex = e.origin.x, ey = e.origin.y, ew = e.size.width, eh = e.size.height;
    switch (statusBarOrientation()) {
    case InterfaceOrientation::Portrait:
        return makeRect(ex, fh - ey - eh, ew, eh);
    case InterfaceOrientation::PortraitUpsideDown:
        return makeRect(fw - ex - ew, ey, ew, eh);
    case InterfaceOrientation::LandscapeRight:
        return makeRect(ey, ex, eh, ew);
    case InterfaceOrientation::LandscapeLeft:
        return makeRect(fw - ey - eh, ex, eh, ew);
    }
    return e;
}

void setTextInput(bool on)
{
    // Without initialised SDL video, as in some tests, only the state and the notifications
    // change.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

} // namespace

Size Keyboard::deviceScreenSize()
{
    const Size bounds = Screen::mainScreen().bounds().size;
    return isLandscape() ? Size{bounds.height, bounds.width} : bounds;
}

Rect Keyboard::frameOnScreen(double height) { return toDevice(makeRect(0.0, 0.0, interfaceWidth(), height)); }

Rect Keyboard::frameOffScreen(double height) { return toDevice(makeRect(0.0, -height, interfaceWidth(), height)); }

void Keyboard::post(const char* name, const Rect& begin, const Rect& end, double duration)
{
    KeyboardNotificationInfo info{begin, end, duration};
    NotificationCenter::defaultCenter().postNotification(name, &info);
}

void Keyboard::show()
{
    if (s_shown)
        return;
    s_shown = true;
    setTextInput(true);
    // Text input follows the keyboard even when notifications are off.
    if (!hostConfig().keyboardNotifications)
        return;
    const Rect off = frameOffScreen(kHeight);
    const Rect on = frameOnScreen(kHeight);
    post(kKeyboardWillShowNotification, off, on, kAnimationDuration);
    post(kKeyboardDidShowNotification, off, on, kAnimationDuration);
}

void Keyboard::hide()
{
    if (!s_shown)
        return;
    s_shown = false;
    setTextInput(false);
    if (!hostConfig().keyboardNotifications)
        return;
    const Rect off = frameOffScreen(kHeight);
    const Rect on = frameOnScreen(kHeight);
    post(kKeyboardWillHideNotification, on, off, kAnimationDuration);
    post(kKeyboardDidHideNotification, on, off, kAnimationDuration);
}

bool Keyboard::isShown() { return s_shown; }

} // namespace host
