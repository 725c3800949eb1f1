/*
 * Implements the view tree: each view owns its subviews through shared pointers and points back to
 * its superview with a raw pointer that is cleared when the parent dies. Changes of parent go
 * through setSuperview, which reports didMoveToWindow down the subtree only when the containing
 * window changes. Hit testing walks frame origins downward and coordinate conversion walks them
 * upward. First-responder calls defer to the containing Window.
 */
#include "host/View.h"

#include "host/Window.h"

#include <algorithm>

namespace host {

View::View(const Rect& frame) : _frame(frame) {}

View::~View()
{
    // Subviews that outlive this view (held elsewhere) forget it.
    for (auto& subview : _subviews)
        subview->_superview = nullptr;
}

void View::setFrame(const Rect& frame)
{
    // Only a change of size marks layout; moving the origin leaves it unmarked.
    if (!(frame.size == _frame.size))
        _needsLayout = true;
    _frame = frame;
}

void View::setContentScaleFactor(double scale)
{
    // Zero, negative and unchanged scales are ignored.
    if (scale > 0.0 && scale != _contentScaleFactor) {
        _contentScaleFactor = scale;
        _needsLayout = true;
    }
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    if (!view || view.get() == this)
        return;
    // Held here while it changes parents, so taking it from the old one cannot destroy it.
    std::shared_ptr<View> keep = view;
    if (view->_superview)
        view->removeFromSuperview();
    _subviews.push_back(keep);
    keep->setSuperview(this);
}

void View::removeFromSuperview()
{
    View* parent = _superview;
    if (!parent)
        return;
    // Resign while still attached: after setSuperview(nullptr), window() is null and the window's
    // responder pointer could no longer be cleared through this view.
    if (isFirstResponder())
        resignFirstResponder();
    // The parent's pointer may be the last owner; keep holds the view until setSuperview returns.
    std::shared_ptr<View> keep = shared_from_this();
    auto& siblings = parent->_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    setSuperview(nullptr);
}

void View::setSuperview(View* superview)
{
    Window* before = window();
    _superview = superview;
    // A move between two parents in the same window sends no notification and marks no layout.
    if (window() != before)
        notifyMovedToWindow();
}

void View::notifyMovedToWindow()
{
    _needsLayout = true;
    didMoveToWindow();
    for (auto& subview : _subviews)
        subview->notifyMovedToWindow();
}

Window* View::window() const
{
    // Walks up the superview chain; the first Window found, which may be this view itself, is the
    // answer.
    for (const View* v = this; v; v = v->_superview) {
        if (auto* w = dynamic_cast<const Window*>(v))
            return const_cast<Window*>(w);
    }
    return nullptr;
}

void View::layoutIfNeeded()
{
    // A held copy: a layout pass may change the tree.
    std::shared_ptr<View> keep = shared_from_this();
    if (_needsLayout) {
        _needsLayout = false;
        layoutSubviews();
    }
    // Copies the list, so subviews added or removed during a child's layout do not disturb this
    // loop.
    const std::vector<std::shared_ptr<View>> subviews = _subviews;
    for (auto& subview : subviews)
        subview->layoutIfNeeded();
}

View* View::hitTest(const Point& point)
{
    if (_hidden || !_userInteraction || !bounds().contains(point))
        return nullptr;
    // The last subview is tested first, since addSubview appends on top; the point is moved into
    // the subview's coordinates by subtracting its origin.
    for (auto it = _subviews.rbegin(); it != _subviews.rend(); ++it) {
        const View& sub = **it;
        const Point inSub{point.x - sub._frame.origin.x, point.y - sub._frame.origin.y};
        if (View* hit = (*it)->hitTest(inSub))
            return hit;
    }
    return this;
}

Point View::convertFromWindow(const Point& point) const
{
    Point p = point;
    // Subtracts the origin of each view except the topmost, whose origin is the window's own.
    // Example: a child at (10, 20) holding a grandchild at (5, 5) turns window point (30, 40) into
    // (15, 15) in the grandchild.
    for (const View* v = this; v && v->_superview; v = v->_superview) {
        p.x -= v->_frame.origin.x;
        p.y -= v->_frame.origin.y;
    }
    return p;
}

bool View::becomeFirstResponder()
{
    Window* w = window();
    if (!w || !canBecomeFirstResponder())
        return false;
    return w->setFirstResponder(this);
}

bool View::resignFirstResponder()
{
    Window* w = window();
    if (w && w->firstResponder() == this)
        w->setFirstResponder(nullptr);
    // Always true, even when the view was not the responder.
    return true;
}

bool View::isFirstResponder() const
{
    Window* w = window();
    return w && w->firstResponder() == this;
}

} // namespace host
