// An accelerometer sample as an event.
#pragma once

#include "kiln/scene/input/Acceleration.h"
#include "kiln/scene/input/Event.h"

namespace kiln {

class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc) {}

    Acceleration* getAcceleration() { return &_acc; }

private:
    Acceleration _acc;
};

} // namespace kiln
