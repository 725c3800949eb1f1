// A listener for keys going down and up.
#pragma once

#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/input/EventListener.h"

#include <functional>
#include <string>

namespace kiln {

class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;

    // The callbacks start empty, so assign at least one before registering or checkAvailable
    // fails.
    static EventListenerKeyboard* create();

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    // Both run with the key code and the original event. A key-down reaches only onKeyPressed and
    // a key-up only onKeyReleased.
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

protected:
    EventListenerKeyboard() = default;
    bool init();
};

} // namespace kiln
