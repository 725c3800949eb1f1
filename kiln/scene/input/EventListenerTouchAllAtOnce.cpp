/*
 * Builds all-at-once touch listeners, which receive the changed touches as one batch. The generic
 * callback is left empty because the dispatcher calls the touch callbacks on its own path.
 */
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"

namespace kiln {

const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__kl_touch_all_at_once";

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create()
{
    auto* listener = new EventListenerTouchAllAtOnce();
    if (!listener->init()) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerTouchAllAtOnce::init() { return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr); }

// Overrides the base test, which would fail here since init passes no generic callback. Any one of
// the four callbacks is enough.
bool EventListenerTouchAllAtOnce::checkAvailable()
{
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone()
{
    // Starts from a fresh create, so enabled and paused state are not copied, then copies the four
    // callbacks.
    EventListenerTouchAllAtOnce* copy = create();
    if (!copy)
        return nullptr;
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    return copy;
}

} // namespace kiln
