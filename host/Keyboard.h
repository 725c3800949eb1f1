// The on-screen keyboard a desktop does not have: while a view that takes text is the first
// responder, the host takes text input from the real keyboard, and it posts the platform's keyboard
// notifications around the change (unless switched off), with a keyboard over the bottom of the
// screen. Main thread only.
#pragma once

#include "host/Geometry.h"

namespace host {

// The notification names, as the platform spells them.
extern const char* const kKeyboardWillShowNotification;
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidHideNotification;

// What a keyboard notification carries (the object of the post): the keyboard's frames before and
// after, in the device's portrait screen coordinates as the platform gives them, and how long the
// keyboard moves.
struct KeyboardNotificationInfo {
    Rect frameBegin;
    Rect frameEnd;
    double animationDuration = 0.0;
};

class Keyboard {
public:
    // Height of the synthesised keyboard, in points, and its animation time.
    static constexpr double kHeight = 352.0;
    static constexpr double kAnimationDuration = 0.25;

    // Text input on, then will-show and did-show.
    static void show();
    // Text input off, then will-hide and did-hide.
    static void hide();
    static bool isShown();

    // The screen as the device's own coordinates see it: portrait, so the bounds' sides swap in a
    // landscape orientation.
    static Size deviceScreenSize();
    // The device-coordinate frame of a keyboard that covers the bottom `height` points of the
    // interface, for the status bar's current orientation (the inverse of what the OpenGL view
    // does to a notification's frames), and one just off the screen below it.
    static Rect frameOnScreen(double height);
    static Rect frameOffScreen(double height);

    // Posts one notification with the given frames (tests and the synthesis above).
    static void post(const char* name, const Rect& begin, const Rect& end, double duration);
};

} // namespace host
