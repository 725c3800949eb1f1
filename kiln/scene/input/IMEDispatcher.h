// Routes the platform's text input: typed text and backspaces to the receiver with the input focus,
// keyboard notifications to every attached receiver.
#pragma once

#include "kiln/scene/input/IMEDelegate.h"

#include <cstddef>
#include <memory>

namespace kiln {

class IMEDispatcher {
public:
    // Created on first use, from any thread.
    static IMEDispatcher* sharedDispatcher();

    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    // Receivers are not owned: one detaches itself before it goes. Detaching the receiver with
    // the focus clears the focus.
    void attachDelegate(IMEDelegate* delegate);
    void detachDelegate(IMEDelegate* delegate);
    // Gives the focus to an attached receiver; null, or one not attached, clears it.
    void setFocusedDelegate(IMEDelegate* delegate);
    IMEDelegate* getFocusedDelegate() const;

    ~IMEDispatcher();

private:
    IMEDispatcher();
    struct Impl;
    void notifyAll(void (IMEDelegate::*notification)(IMEKeyboardNotificationInfo&), IMEKeyboardNotificationInfo& info);

    std::unique_ptr<Impl> _impl;
};

} // namespace kiln
