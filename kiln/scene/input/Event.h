// The base of every event the dispatcher delivers.
#pragma once

#include "kiln/core/Ref.h"

#include <cstdint>

namespace kiln {

class Node;

class Event : public Ref {
public:
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    Type getType() const { return _type; }

    // Ends the delivery of this event after the current listener.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }

    // The node of the listener being called, or null for a listener with a fixed priority.
    Node* getCurrentTarget() const { return _currentTarget; }

protected:
    explicit Event(Type type) : _type(type) {}

private:
    friend class EventDispatcher;

    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

} // namespace kiln
