// Text input: what the platform's keyboard delivers, and the receivers that accept it.
#pragma once

#include "kiln/core/Geometry.h"

#include <cstddef>

namespace kiln {

// A change of the on-screen keyboard's frame, in GL points, with the duration of its animation.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// An object that accepts typed text, such as a text field.
class IMEDelegate {
public:
    virtual ~IMEDelegate() = default;

    // UTF-8 bytes, not terminated; length in bytes. The text comes unchecked from the keyboard:
    // a receiver validates it before use.
    virtual void insertText(const char* text, size_t length) = 0;
    virtual void deleteBackward() = 0;
    virtual void keyboardWillShow(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo&) {}
};

} // namespace kiln
