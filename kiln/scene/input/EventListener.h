// The base of the listeners that consumers register with the event dispatcher.
#pragma once

#include "kiln/core/Ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kiln {

class Event;
class Node;

class EventListener : public Ref {
public:
    enum class Type : int32_t {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    // True when the listener has what it needs to be registered.
    virtual bool checkAvailable();
    // A new autoreleased listener of the same kind with copies of the callbacks.
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered but is passed over.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    int getFixedPriority() const { return _fixedPriority; }
    Node* getAssociatedNode() const { return _node; }
    bool isRegistered() const { return _isRegistered; }
    bool isPaused() const { return _paused; }

protected:
    EventListener() = default;
    bool init(Type type, const ListenerID& listenerID, std::function<void(Event*)> callback);

    // The entry point the dispatcher calls for every kind but touches.
    std::function<void(Event*)> _onEvent;

private:
    friend class EventDispatcher;

    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0; // 0: ordered by the scene graph
    Node* _node = nullptr;  // not retained
    bool _paused = true;    // until the dispatcher resumes the node
    bool _isEnabled = true;
};

} // namespace kiln
