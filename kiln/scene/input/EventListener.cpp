/*
 * Fills in a listener's shared state, unregistered and paused until the dispatcher takes it, and
 * reports it available only when the generic callback is set.
 */
#include "kiln/scene/input/EventListener.h"

namespace kiln {

bool EventListener::init(Type type, const ListenerID& listenerID, std::function<void(Event*)> callback)
{
    _type = type;
    _listenerID = listenerID;
    _onEvent = std::move(callback);
    _isRegistered = false;
    _paused = true;
    _isEnabled = true;
    return true;
}

// Touch listeners pass no generic callback, so they override this to stay available.
bool EventListener::checkAvailable() { return static_cast<bool>(_onEvent); }

} // namespace kiln
