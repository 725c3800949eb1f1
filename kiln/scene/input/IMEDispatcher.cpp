/*
 * Keeps the list of text receivers and the one that has the input focus. Typed text and backspaces
 * go only to the focused receiver, while the four keyboard notifications go to every attached one.
 * Focus can be given only to an attached receiver, and detaching clears it, so the focused pointer
 * is either null or in the list.
 */
#include "kiln/scene/input/IMEDispatcher.h"

#include <algorithm>
#include <vector>

namespace kiln {

// Kept out of the header; attachDelegate lets neither nulls nor duplicates into the list.
struct IMEDispatcher::Impl {
    std::vector<IMEDelegate*> delegateList;
    IMEDelegate* delegateWithIme = nullptr;
};

IMEDispatcher::IMEDispatcher() : _impl(new Impl) {}

IMEDispatcher::~IMEDispatcher() = default;

IMEDispatcher* IMEDispatcher::sharedDispatcher()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static IMEDispatcher instance;
    return &instance;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    // Null or empty text is dropped, and so is any text while nothing has the focus.
    if (text && length > 0 && _impl->delegateWithIme)
        _impl->delegateWithIme->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_impl->delegateWithIme)
        _impl->delegateWithIme->deleteBackward();
}

void IMEDispatcher::notifyAll(void (IMEDelegate::*notification)(IMEKeyboardNotificationInfo&),
                              IMEKeyboardNotificationInfo& info)
{
    // A copy: a receiver may detach itself (or another) while it is told.
    const std::vector<IMEDelegate*> delegates = _impl->delegateList;
    for (IMEDelegate* delegate : delegates) {
        const auto& live = _impl->delegateList;
        // Each receiver is checked against the live list just before its call, so one detached by
        // an earlier receiver in the same round is skipped.
        if (delegate && std::find(live.begin(), live.end(), delegate) != live.end())
            (delegate->*notification)(info);
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardWillShow, info);
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardDidShow, info);
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardWillHide, info);
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info)
{
    notifyAll(&IMEDelegate::keyboardDidHide, info);
}

void IMEDispatcher::attachDelegate(IMEDelegate* delegate)
{
    auto& list = _impl->delegateList;
    if (delegate && std::find(list.begin(), list.end(), delegate) == list.end())
        list.push_back(delegate);
}

void IMEDispatcher::detachDelegate(IMEDelegate* delegate)
{
    auto& list = _impl->delegateList;
    // Removes every match; a pointer that was never attached leaves the list unchanged.
    list.erase(std::remove(list.begin(), list.end(), delegate), list.end());
    if (_impl->delegateWithIme == delegate)
        _impl->delegateWithIme = nullptr;
}

void IMEDispatcher::setFocusedDelegate(IMEDelegate* delegate)
{
    const auto& list = _impl->delegateList;
    const bool attached = delegate && std::find(list.begin(), list.end(), delegate) != list.end();
    _impl->delegateWithIme = attached ? delegate : nullptr;
}

IMEDelegate* IMEDispatcher::getFocusedDelegate() const { return _impl->delegateWithIme; }

} // namespace kiln
