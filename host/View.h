// A rectangle of the screen in a tree of views, shaped after the platform's view: frame, bounds and
// content scale, superview and subviews, a layout pass, touches and the first responder. A view is
// held by shared pointers: its superview holds each subview, and so may its controller and others.
// Main thread only.
#pragma once

#include "host/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class Touch;
class Window;

struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The frame in the superview's coordinates; the bounds are (0, 0, frame size).
    const Rect& frame() const { return _frame; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect{{0.0, 0.0}, _frame.size}; }
    // Pixels per point of the view's drawing (1 until set).
    double contentScaleFactor() const { return _contentScaleFactor; }
    virtual void setContentScaleFactor(double scale);

    View* superview() const { return _superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
    // Adds view on top of the others, taking it from its former superview.
    void addSubview(const std::shared_ptr<View>& view);
    // The superview lets go of it (which may destroy it once nothing else holds it).
    void removeFromSuperview();
    // The window the view is in, if any.
    Window* window() const;
    virtual void didMoveToWindow() {}

    // Layout: marked on creation, on a change of size and on entering a window; run by
    // layoutIfNeeded, parents before children.
    void setNeedsLayout() { _needsLayout = true; }
    bool needsLayout() const { return _needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    bool isUserInteractionEnabled() const { return _userInteraction; }
    void setUserInteractionEnabled(bool enabled) { _userInteraction = enabled; }
    // Off by default: while one touch is on the view, further touches never reach it.
    bool isMultipleTouchEnabled() const { return _multipleTouch; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouch = enabled; }
    const Color& backgroundColor() const { return _background; }
    void setBackgroundColor(const Color& color) { _background = color; }
    // Opaque layers skip blending with what lies under them.
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _opaque = opaque; }

    // The deepest visible, interactive view containing point (in this view's coordinates), front
    // views first; null when none.
    View* hitTest(const Point& point);
    // A point of the window in this view's coordinates.
    Point convertFromWindow(const Point& point) const;

    // Touches of this view (the view hit when they began). The vectors hold the touches that
    // changed together.
    virtual void touchesBegan(const std::vector<Touch*>&) {}
    virtual void touchesMoved(const std::vector<Touch*>&) {}
    virtual void touchesEnded(const std::vector<Touch*>&) {}
    virtual void touchesCancelled(const std::vector<Touch*>&) {}

    // The first responder receives typed text. becomeFirstResponder succeeds only when
    // canBecomeFirstResponder answers true and the view is in a window.
    virtual bool canBecomeFirstResponder() { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

private:
    void setSuperview(View* superview);
    void notifyMovedToWindow();

    Rect _frame;
    double _contentScaleFactor = 1.0;
    View* _superview = nullptr; // not held: the superview holds this view
    std::vector<std::shared_ptr<View>> _subviews;
    bool _needsLayout = true;
    bool _hidden = false;
    bool _userInteraction = true;
    bool _multipleTouch = false;
    bool _opaque = false;
    Color _background;
};

} // namespace host
