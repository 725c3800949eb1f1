/*
 * Implements Layer. Every layer is sized to the window by init. Each enable setter builds an event
 * listener whose callbacks call the layer's virtual handlers, then registers it with the event
 * dispatcher at scene-graph priority. Disabling goes through removeListener, which unregisters the
 * listener and clears the stored pointer. Each setter first compares its flag with the requested
 * value, so repeating a value does nothing. Touch mode and swallowing changes take effect by
 * disabling the listener and enabling it again.
 */
#include "kiln/scene/main/Layer.h"

#include "kiln/core/StringUtils.h"
#include "kiln/scene/input/Accelerometer.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerAcceleration.h"
#include "kiln/scene/input/EventListenerKeyboard.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

Layer::Layer()
{
    // The anchor point is set to the centre while it is ignored for positioning.
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer* Layer::create()
{
    Layer* layer = new Layer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool Layer::init()
{
    // getInstance creates the director if none exists yet. The content size is the window size in
    // points, and init never fails.
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

std::string Layer::getDescription() const { return StringUtils::format("<Layer | Tag = %d>", _tag); }

bool Layer::onTouchBegan(Touch*, Event*) { return true; }
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}
void Layer::onAcceleration(Acceleration*, Event*) {}
void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode, Event*) {}

// The pointer is taken by reference so that the layer's own member is cleared. A null listener
// returns at once, so callers may call this whether or not one is registered.
void Layer::removeListener(EventListener*& listener)
{
    if (!listener)
        return;
    _eventDispatcher->removeEventListener(listener);
    listener = nullptr;
}

void Layer::setTouchEnabled(bool enabled)
{
    if (_touchEnabled == enabled)
        return;
    // The flag is stored before the listener check. Enabling while a listener is still held keeps
    // that listener unchanged.
    _touchEnabled = enabled;
    if (!enabled) {
        removeListener(_touchListener);
        return;
    }
    if (_touchListener)
        return;
    // Any mode other than ONE_BY_ONE gets an all-at-once listener. Only the one-by-one listener
    // takes the swallowing setting.
    if (_touchMode == ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(_swallowsTouches);
        listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        _touchListener = listener;
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& t, Event* e) { onTouchesBegan(t, e); };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& t, Event* e) { onTouchesMoved(t, e); };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& t, Event* e) { onTouchesEnded(t, e); };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& t, Event* e) { onTouchesCancelled(t, e); };
        _touchListener = listener;
    }
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::setTouchMode(int mode)
{
    if (_touchMode == mode)
        return;
    _touchMode = mode;
    // Disabling removes the listener and nulls it. Without that null, the enable call would stop
    // at the held-listener check and keep the old mode's listener.
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setSwallowsTouches(bool swallowsTouches)
{
    if (_swallowsTouches == swallowsTouches)
        return;
    _swallowsTouches = swallowsTouches;
    if (_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setAccelerometerEnabled(bool enabled)
{
    if (_accelerometerEnabled == enabled)
        return;
    _accelerometerEnabled = enabled;
    // The device accelerometer is switched on every change. Any previous listener is removed in
    // both directions before a new one is added.
    getAccelerometer()->setEnabled(enabled);
    removeListener(_accelerationListener);
    if (!enabled)
        return;
    _accelerationListener =
        EventListenerAcceleration::create([this](Acceleration* a, Event* e) { onAcceleration(a, e); });
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
}

void Layer::setAccelerometerInterval(double seconds)
{
    // Otherwise the call is ignored. The seconds are narrowed to float.
    if (_accelerometerEnabled && _running)
        getAccelerometer()->setInterval(static_cast<float>(seconds));
}

void Layer::setKeyboardEnabled(bool enabled)
{
    if (_keyboardEnabled == enabled)
        return;
    _keyboardEnabled = enabled;
    // A held listener is dropped in both directions, and enabling then builds a fresh one.
    removeListener(_keyboardListener);
    if (!enabled)
        return;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [this](EventKeyboard::KeyCode k, Event* e) { onKeyPressed(k, e); };
    listener->onKeyReleased = [this](EventKeyboard::KeyCode k, Event* e) { onKeyReleased(k, e); };
    _keyboardListener = listener;
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_keyboardListener, this);
}

} // namespace kiln
