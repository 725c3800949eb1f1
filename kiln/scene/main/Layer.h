// A full-window node that can listen, on request, to touches (one at a time or all at once), to
// the accelerometer and to the keyboard, and hands what arrives to its own virtual handlers.
#pragma once

#include "kiln/scene/input/EventKeyboard.h"
#include "kiln/scene/main/Node.h"

#include <vector>

namespace kiln {

class Acceleration;
class Event;
class EventListener;
class Touch;

class Layer : public Node {
public:
    enum TouchMode : int { ALL_AT_ONCE = 0, ONE_BY_ONE = 1 };

    // A layer the size of the window, autoreleased.
    static Layer* create();

    bool init() override;
    std::string getDescription() const override;

    // A plain layer claims every touch that reaches its one-by-one listener.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

    // Changing the mode or the swallowing of an enabled layer registers its listener again.
    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return _touchMode; }
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    // Also switches the device accelerometer, which is shared by every layer.
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    // Only while the accelerometer is enabled and the layer runs.
    virtual void setAccelerometerInterval(double seconds);

    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeyboardEnabled(bool enabled);
    virtual bool isKeyboardEnabledAlias() const { return isKeyboardEnabled(); }
    virtual void setKeyboardEnabledAlias(bool enabled) { setKeyboardEnabled(enabled); }

    // Registers a listener of the current touch mode, ordered by the layer's place in the scene.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }

    // The listeners registered for this layer (held by the event dispatcher), or null.
    EventListener* getTouchListener() const { return _touchListener; }
    EventListener* getKeyboardListener() const { return _keyboardListener; }
    EventListener* getAccelerationListener() const { return _accelerationListener; }

protected:
    Layer();

    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    EventListener* _touchListener = nullptr;
    EventListener* _keyboardListener = nullptr;
    EventListener* _accelerationListener = nullptr;
    int _touchMode = ALL_AT_ONCE;
    bool _swallowsTouches = true;

private:
    void removeListener(EventListener*& listener);
};

} // namespace kiln
