// A batch of touches that changed together, with what happened to them.
#pragma once

#include "kiln/scene/input/Event.h"

#include <cstdint>
#include <vector>

namespace kiln {

class Touch;

class EventTouch : public Event {
public:
    enum class EventCode : int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch() : Event(Type::TOUCH) { _touches.reserve(5); }

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }

    // The touches are not retained: their owner keeps them alive for the dispatch.
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

} // namespace kiln
