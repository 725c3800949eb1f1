/*
 * Keeps a registry of every live Window and of the single key window. First-responder changes go
 * through one method, which shows or hides the keyboard depending on whether the old and new
 * responders implement TextInput.
 */
#include "host/Window.h"

#include "host/Keyboard.h"
#include "host/Screen.h"
#include "host/TextInput.h"
#include "host/ViewController.h"

#include <algorithm>

namespace host {

namespace {

// Raw pointers: each Window adds itself on construction and removes itself in its destructor.
std::vector<Window*>& allWindows()
{
    static std::vector<Window*> windows;
    return windows;
}

Window* s_keyWindow = nullptr;

} // namespace

Window::Window(const Rect& frame) : View(frame) { allWindows().push_back(this); }

Window::~Window()
{
    // A responder that takes text brought the keyboard up, so destroying the window takes it down.
    if (_firstResponder && dynamic_cast<TextInput*>(_firstResponder))
        Keyboard::hide();
    _firstResponder = nullptr;
    auto& windows = allWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (s_keyWindow == this)
        s_keyWindow = nullptr;
}

void Window::makeKeyAndVisible()
{
    s_keyWindow = this;
    _visible = true;
    Screen::mainScreen().show();
}

Window* Window::keyWindow() { return s_keyWindow; }

std::vector<Window*> Window::windows() { return allWindows(); }

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller)
{
    if (controller == _rootViewController)
        return;
    // The old view is removed only if it is still this window's subview.
    if (_rootViewController && _rootViewController->view() && _rootViewController->view()->superview() == this)
        _rootViewController->view()->removeFromSuperview();
    _rootViewController = controller;
    if (controller && controller->view()) {
        controller->view()->setFrame(bounds());
        addSubview(controller->view());
    }
}

bool Window::setFirstResponder(View* view)
{
    if (view == _firstResponder)
        return true;
    // The current responder resigns first, as on the platform; its resignFirstResponder comes back
    // here with null.
    if (_firstResponder && view)
        _firstResponder->resignFirstResponder();
    // Read after the resign: when that resign went through setFirstResponder(nullptr), old is null
    // here, so switching between two text views hides and then shows the keyboard.
    View* old = _firstResponder;
    _firstResponder = view;
    const bool oldTakesText = old && dynamic_cast<TextInput*>(old);
    const bool newTakesText = view && dynamic_cast<TextInput*>(view);
    if (oldTakesText && !newTakesText)
        Keyboard::hide();
    else if (newTakesText && !oldTakesText)
        Keyboard::show();
    // Always true; the window refuses no responder.
    return true;
}

} // namespace host
