/*
 * Tracks each finger from down to up in a table keyed by the source's id, and delivers Touch
 * objects to the view that was hit when the finger went down. touchDown creates the entry, and
 * touchMove and touchUp update the same Touch, so its address stays fixed. touchUp, touchCancel
 * and cancelAll take the finger out of the table before any view is called. A second table counts
 * live touches per view, so that a view without multiple touch refuses further fingers.
 */
#include "host/Touch.h"

#include "host/View.h"
#include "host/Window.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace host {

namespace {

// An entry exists for every id between down and up, whether or not a view receives it; activeCount
// and isDown count both kinds.
struct Finger {
    std::unique_ptr<Touch> touch; // null: ignored until it lifts
    const View* owner = nullptr;  // the view the touch began in (only compared, never used)
};

// Function-local static, so the table is built on first use rather than during static
// initialisation.
std::map<uint64_t, Finger>& fingers()
{
    static std::map<uint64_t, Finger> f;
    return f;
}

// Live touches by the view they began in, so a touch down costs no walk over every finger: a script
// may hold a great many down at once.
std::unordered_map<const View*, size_t>& touchCounts()
{
    static std::unordered_map<const View*, size_t> counts;
    return counts;
}

bool viewHasTouch(const View* view)
{
    auto found = touchCounts().find(view);
    return found != touchCounts().end() && found->second > 0;
}

// Called only for fingers that carry a Touch, matching the increment in touchDown; the entry is
// erased at zero, so touchCounts holds only views with live touches.
void forgetTouch(const Finger& finger)
{
    auto found = touchCounts().find(finger.owner);
    if (found != touchCounts().end() && --found->second == 0)
        touchCounts().erase(found);
}

} // namespace

Point Touch::locationInView(const View* view) const { return view ? view->convertFromWindow(_location) : _location; }

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertFromWindow(_previous) : _previous;
}

void TouchInput::touchDown(uint64_t id, double x, double y)
{
    auto& all = fingers();
    if (all.count(id))
        return; // already down: the source lost an up
    // Entered before the hit test: when the finger is refused below, this entry stays with a null
    // touch, so its moves are dropped and its up only removes it.
    Finger& finger = all[id];
    Window* window = Window::keyWindow();
    View* hit = window ? window->hitTest(Point{x, y}) : nullptr;
    // Example: a view without multiple touch that already holds one finger has count 1, so a
    // second finger that hits it is refused.
    if (!hit || (!hit->isMultipleTouchEnabled() && viewHasTouch(hit)))
        return;
    auto touch = std::make_unique<Touch>();
    touch->_location = touch->_previous = Point{x, y};
    touch->_phase = TouchPhase::Began;
    // shared_from_this needs the view to be owned by a shared_ptr; the Touch keeps only a weak
    // reference, so a destroyed view stops receiving its touches.
    std::shared_ptr<View> view = hit->shared_from_this();
    touch->_view = view;
    Touch* raw = touch.get();
    finger.touch = std::move(touch);
    finger.owner = hit;
    ++touchCounts()[hit];
    view->touchesBegan({raw});
}

void TouchInput::touchMove(uint64_t id, double x, double y)
{
    auto found = fingers().find(id);
    if (found == fingers().end() || !found->second.touch)
        return;
    Touch* touch = found->second.touch.get();
    // The previous location becomes the last reported one, so previousLocationInView gives the
    // step of this move.
    touch->_previous = touch->_location;
    touch->_location = Point{x, y};
    touch->_phase = TouchPhase::Moved;
    if (std::shared_ptr<View> view = touch->_view.lock())
        view->touchesMoved({touch});
}

void TouchInput::touchUp(uint64_t id, double x, double y)
{
    auto found = fingers().find(id);
    if (found == fingers().end())
        return;
    // Out of the table before the view hears of it: the view may start new touches.
    std::unique_ptr<Touch> touch = std::move(found->second.touch);
    // owner is read before the erase, since the entry is destroyed with it.
    if (touch)
        forgetTouch(found->second);
    fingers().erase(found);
    if (!touch)
        return;
    touch->_previous = touch->_location;
    touch->_location = Point{x, y};
    touch->_phase = TouchPhase::Ended;
    if (std::shared_ptr<View> view = touch->_view.lock())
        view->touchesEnded({touch.get()});
}

void TouchInput::touchCancel(uint64_t id)
{
    auto found = fingers().find(id);
    if (found == fingers().end())
        return;
    std::unique_ptr<Touch> touch = std::move(found->second.touch);
    if (touch)
        forgetTouch(found->second);
    fingers().erase(found);
    if (!touch)
        return;
    // The location stays at the last move; a cancel carries no point.
    touch->_phase = TouchPhase::Cancelled;
    if (std::shared_ptr<View> view = touch->_view.lock())
        view->touchesCancelled({touch.get()});
}

void TouchInput::cancelAll()
{
    // The table is emptied before any view is called, so a view that starts touches from its
    // callback fills a fresh table; the cancelled touches stay alive in this local map until
    // return.
    std::map<uint64_t, Finger> cancelled;
    cancelled.swap(fingers());
    touchCounts().clear();
    // One call per view with all of its touches.
    std::map<View*, std::pair<std::shared_ptr<View>, std::vector<Touch*>>> byView;
    for (auto& [id, finger] : cancelled) {
        if (!finger.touch)
            continue;
        finger.touch->_phase = TouchPhase::Cancelled;
        if (std::shared_ptr<View> view = finger.touch->_view.lock()) {
            // Keyed by raw pointer, with the shared_ptr kept in the entry so each view outlives
            // the calls below; touches whose view is gone are marked Cancelled but reported to no
            // one.
            auto& entry = byView[view.get()];
            entry.first = view;
            entry.second.push_back(finger.touch.get());
        }
    }
    for (auto& [raw, entry] : byView)
        entry.first->touchesCancelled(entry.second);
}

size_t TouchInput::activeCount() { return fingers().size(); }

bool TouchInput::isDown(uint64_t id) { return fingers().count(id) > 0; }

void TouchInput::reset()
{
    // Unlike cancelAll, the Touch objects are destroyed with no callback to any view.
    fingers().clear();
    touchCounts().clear();
}

} // namespace host
