// A listener for the custom events of one name; the name is its listener ID.
#pragma once

#include "kiln/scene/input/EventListener.h"

#include <functional>
#include <string>

namespace kiln {

class EventCustom;

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> callback);

    bool checkAvailable() override;
    EventListenerCustom* clone() override;

protected:
    EventListenerCustom() = default;
    bool init(const std::string& eventName, std::function<void(EventCustom*)> callback);

private:
    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace kiln
