/*
 * Builds listeners for named custom events. The event name becomes the listener ID, so every
 * listener of one name shares a dispatcher group. The stored callback is reached through the
 * generic entry point, which casts each event to EventCustom.
 */
#include "kiln/scene/input/EventListenerCustom.h"

#include "kiln/scene/input/EventCustom.h"

namespace kiln {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback)
{
    auto* listener = new EventListenerCustom();
    if (!listener->init(eventName, std::move(callback))) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerCustom::init(const std::string& eventName, std::function<void(EventCustom*)> callback)
{
    _onCustomEvent = std::move(callback);
    return EventListener::init(Type::CUSTOM, eventName, [this](Event* event) {
        if (_onCustomEvent)
            _onCustomEvent(static_cast<EventCustom*>(event));
    });
}

// Init always sets the wrapper lambda, so in practice this depends on _onCustomEvent being
// non-empty.
bool EventListenerCustom::checkAvailable() { return EventListener::checkAvailable() && _onCustomEvent; }

// The copy gets the same event name through getListenerID, so it joins the same group.
EventListenerCustom* EventListenerCustom::clone() { return create(getListenerID(), _onCustomEvent); }

} // namespace kiln
