/*
 * Builds one-by-one touch listeners with no generic callback. Availability rests on onTouchBegan
 * alone, and clone carries over the swallow setting and the currently claimed touches.
 */
#include "kiln/scene/input/EventListenerTouchOneByOne.h"

namespace kiln {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__kl_touch_one_by_one";

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create()
{
    auto* listener = new EventListenerTouchOneByOne();
    if (!listener->init()) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

// The dispatcher calls the touch callbacks itself, so the generic entry point stays empty.
bool EventListenerTouchOneByOne::init() { return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr); }

// The move, end and cancel callbacks are optional. Without onTouchBegan no finger could ever be
// claimed.
bool EventListenerTouchOneByOne::checkAvailable() { return static_cast<bool>(onTouchBegan); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone()
{
    EventListenerTouchOneByOne* copy = create();
    if (!copy)
        return nullptr;
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    // The claimed list holds unretained pointers, so the copy refers to the same Touch objects as
    // the source without owning them.
    copy->_claimedTouches = _claimedTouches;
    copy->_needSwallow = _needSwallow;
    return copy;
}

} // namespace kiln
