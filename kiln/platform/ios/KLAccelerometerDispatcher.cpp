/*
 * Keeps one lazily created dispatcher that starts and stops the host's motion updates. It rotates
 * each sample from device axes into the current interface orientation and dispatches it through
 * the director as an acceleration event. _acceleration persists between samples, and each
 * dispatched sample overwrites every one of its fields.
 */
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"

#include "host/StatusBar.h"
#include "kiln/scene/input/EventAcceleration.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/main/Director.h"

namespace {
KLAccelerometerDispatcher* s_sharedDispatcher = nullptr;
}

KLAccelerometerDispatcher* KLAccelerometerDispatcher::sharedAccelerometerDispather()
{
    // Created on the first call. destroyInstance deletes it and resets the pointer, so a later
    // call makes a fresh one.
    if (!s_sharedDispatcher)
        s_sharedDispatcher = new KLAccelerometerDispatcher();
    return s_sharedDispatcher;
}

void KLAccelerometerDispatcher::destroyInstance()
{
    delete s_sharedDispatcher;
    s_sharedDispatcher = nullptr;
}

void KLAccelerometerDispatcher::setAccelerometerEnabled(bool isEnabled)
{
    if (isEnabled)
        _motionManager.startAccelerometerUpdates([this](const host::AccelerometerData& data) { accelerometer(data); });
    else
        _motionManager.stopAccelerometerUpdates();
}

void KLAccelerometerDispatcher::setAccelerometerInterval(float interval)
{
    _motionManager.setAccelerometerUpdateInterval(interval);
}

void KLAccelerometerDispatcher::accelerometer(const host::AccelerometerData& data)
{
    const double x0 = data.x;
    const double y0 = data.y;
    // For example, in LandscapeRight a sample with x 1 and y 0 becomes x 0 and y 1; z is never
    // rotated.
    switch (host::statusBarOrientation()) {
    case host::InterfaceOrientation::Portrait:
        _acceleration.x = x0;
        _acceleration.y = y0;
        break;
    case host::InterfaceOrientation::PortraitUpsideDown:
        _acceleration.x = -x0;
        _acceleration.y = -y0;
        break;
    case host::InterfaceOrientation::LandscapeRight:
        _acceleration.x = -y0;
        _acceleration.y = x0;
        break;
    case host::InterfaceOrientation::LandscapeLeft:
        _acceleration.x = y0;
        _acceleration.y = -x0;
        break;
    default:
        // Any other orientation drops the sample without dispatching, and the previous values stay
        // as they were.
        return;
    }
    _acceleration.z = data.z;
    _acceleration.timestamp = data.timestamp;
    // The event carries the freshly rotated values together with the sample's z and timestamp.
    kiln::EventAcceleration event(_acceleration);
    kiln::Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}
