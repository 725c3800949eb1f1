// Fingers on the screen, shaped after the platform's touches: one object per finger for the whole
// time it is down (its address is a stable identity), its location in any view and its phase. The
// mouse, SDL's finger events and scripted touches all arrive through TouchInput, in points of the key
// window, and go to the view they began on. Main thread only.
#pragma once

#include "host/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    // The location in view's coordinates (null: the window's).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    TouchPhase phase() const { return _phase; }
    // The view the touch began on; null once that view is gone.
    View* view() const { return _view.lock().get(); }

private:
    friend class TouchInput;
    Point _location;
    Point _previous;
    TouchPhase _phase = TouchPhase::Began;
    std::weak_ptr<View> _view;
};

// Where touches come in. ids tell the sources' fingers apart (the host gives the mouse id 1).
class TouchInput {
public:
    // The mouse's id; SDL fingers have ids with the top bit set.
    static constexpr uint64_t kMouseId = 1;

    // A finger goes down at (x, y), points of the key window. It goes to the view hit there; when
    // that view does not take multiple touches and already has one, the finger is ignored until it
    // lifts (it never reaches the view).
    static void touchDown(uint64_t id, double x, double y);
    static void touchMove(uint64_t id, double x, double y);
    static void touchUp(uint64_t id, double x, double y);
    static void touchCancel(uint64_t id);
    // Cancels every finger down (the application resigns active), in one call per view.
    static void cancelAll();
    // Fingers down, ignored ones included.
    static size_t activeCount();
    static bool isDown(uint64_t id);
    // Forgets every finger without telling any view (tests).
    static void reset();
};

} // namespace host
