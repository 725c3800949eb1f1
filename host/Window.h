// The window the application's views live in, shaped after the platform's window: the root view
// controller, the key window that receives typed text, and the first responder. Making a window key
// and visible shows the screen's output (host/Screen.h). Main thread only.
#pragma once

#include "host/View.h"

#include <memory>
#include <vector>

namespace host {

class ViewController;

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    // This window becomes the key window and the screen shows.
    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    bool isVisible() const { return _visible; }
    // The key window, or null.
    static Window* keyWindow();
    // The windows that exist, in the order they were made.
    static std::vector<Window*> windows();

    // The controller's view becomes the window's content, filling its bounds; the window holds the
    // controller. Null removes it.
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    const std::shared_ptr<ViewController>& rootViewController() const { return _rootViewController; }

    // The view that receives typed text. Setting another view first resigns the current one; a
    // view that takes text (host/TextInput.h) brings up the keyboard (host/Keyboard.h) and starts
    // text input, and when none does any longer the keyboard goes.
    View* firstResponder() const { return _firstResponder; }
    bool setFirstResponder(View* view);

private:
    std::shared_ptr<ViewController> _rootViewController;
    View* _firstResponder = nullptr; // not held: the view tree holds it
    bool _visible = false;
};

} // namespace host
