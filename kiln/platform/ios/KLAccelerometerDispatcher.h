// Turns the motion sensor's samples into acceleration events for the director's event dispatcher,
// with the device axes mapped to the interface orientation.
#pragma once

#include "host/MotionManager.h"
#include "kiln/scene/input/Acceleration.h"

class KLAccelerometerDispatcher {
public:
    // The one dispatcher, made on first use.
    static KLAccelerometerDispatcher* sharedAccelerometerDispather();
    // Deletes the dispatcher (the next call makes a new one).
    static void destroyInstance();

    void setAccelerometerEnabled(bool isEnabled);
    void setAccelerometerInterval(float interval);
    bool isAccelerometerEnabled() const { return _motionManager.isAccelerometerActive(); }

    // One sample: axes mapped to the status bar's orientation, then dispatched at once. Samples in an
    // orientation outside the four known ones are dropped.
    void accelerometer(const host::AccelerometerData& data);

private:
    KLAccelerometerDispatcher() = default;

    kiln::Acceleration _acceleration;
    host::MotionManager _motionManager;
};
