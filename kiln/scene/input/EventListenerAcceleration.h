// A listener for accelerometer samples.
#pragma once

#include "kiln/scene/input/Acceleration.h"
#include "kiln/scene/input/EventListener.h"

#include <functional>
#include <string>

namespace kiln {

class EventListenerAcceleration : public EventListener {
public:
    static const std::string LISTENER_ID;

    // Returns an autoreleased listener, or null if init fails.
    static EventListenerAcceleration* create(std::function<void(Acceleration*, Event*)> callback);

    bool checkAvailable() override;
    EventListenerAcceleration* clone() override;

    // Public so it can be set or swapped after create. The entry point reads it on each event and
    // passes the sample along with the event.
    std::function<void(Acceleration*, Event*)> onAccelerationEvent;

protected:
    EventListenerAcceleration() = default;
    bool init(std::function<void(Acceleration*, Event*)> callback);
};

} // namespace kiln
