// A named event; it reaches the custom listeners registered under the same name.
#pragma once

#include "kiln/scene/input/Event.h"

#include <string>

namespace kiln {

class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

    const std::string& getEventName() const { return _eventName; }
    void* getUserData() const { return _userData; }
    void setUserData(void* data) { _userData = data; }

private:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace kiln
