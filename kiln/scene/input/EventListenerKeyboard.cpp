/*
 * Builds keyboard listeners whose single generic entry point splits each key event by its pressed
 * flag. It forwards the key code to onKeyPressed or onKeyReleased and skips whichever is unset.
 */
#include "kiln/scene/input/EventListenerKeyboard.h"

namespace kiln {

const std::string EventListenerKeyboard::LISTENER_ID = "__kl_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new EventListenerKeyboard();
    if (!listener->init()) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerKeyboard::init()
{
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        if (keyEvent->isPressed()) {
            if (onKeyPressed)
                onKeyPressed(keyEvent->getKeyCode(), event);
        } else if (onKeyReleased) {
            onKeyReleased(keyEvent->getKeyCode(), event);
        }
    });
}

// Either callback is enough; both are public members, so one must be assigned after create and
// before registering.
bool EventListenerKeyboard::checkAvailable() { return onKeyPressed || onKeyReleased; }

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    // A failed create yields null. Enabled and paused state start fresh from init rather than
    // being copied.
    EventListenerKeyboard* copy = create();
    if (!copy)
        return nullptr;
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

} // namespace kiln
