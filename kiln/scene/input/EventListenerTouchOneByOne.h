// A touch listener that sees one finger at a time: it claims a finger by returning true from
// onTouchBegan, then gets that finger's moves and its end, and may swallow it from later listeners.
#pragma once

#include "kiln/scene/input/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace kiln {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();

    // A claimed touch is kept from the listeners after this one.
    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

protected:
    EventListenerTouchOneByOne() = default;
    bool init();

private:
    friend class EventDispatcher;

    std::vector<Touch*> _claimedTouches; // not retained
    bool _needSwallow = false;
};

} // namespace kiln
