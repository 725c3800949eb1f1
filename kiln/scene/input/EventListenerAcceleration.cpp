/*
 * Builds accelerometer listeners: create allocates, runs init and returns an autoreleased object,
 * or null when init fails. Init wraps the public callback in the generic entry point the
 * dispatcher calls.
 */
#include "kiln/scene/input/EventListenerAcceleration.h"

#include "kiln/scene/input/EventAcceleration.h"

namespace kiln {

const std::string EventListenerAcceleration::LISTENER_ID = "__kl_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(std::function<void(Acceleration*, Event*)> callback)
{
    auto* listener = new EventListenerAcceleration();
    if (!listener->init(std::move(callback))) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerAcceleration::init(std::function<void(Acceleration*, Event*)> callback)
{
    onAccelerationEvent = std::move(callback);
    // The lambda reads onAccelerationEvent at call time, so replacing the member after create
    // changes what runs. An empty member turns the event into a no-op.
    return EventListener::init(Type::ACCELERATION, LISTENER_ID, [this](Event* event) {
        if (onAccelerationEvent)
            onAccelerationEvent(static_cast<EventAcceleration*>(event)->getAcceleration(), event);
    });
}

// Returns true even with no callback, since the wrapper checks for one before calling it.
bool EventListenerAcceleration::checkAvailable() { return true; }

EventListenerAcceleration* EventListenerAcceleration::clone() { return create(onAccelerationEvent); }

} // namespace kiln
