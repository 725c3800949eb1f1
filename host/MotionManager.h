// The motion sensor, shaped after the platform's motion manager: accelerometer updates at an
// interval, delivered to a handler. Desktops have no accelerometer; tests and the host loop feed
// samples with injectAccelerometerSample. Main thread only.
#pragma once

#include <functional>

namespace host {

// One reading in g along the device axes (z is -1 lying face up), timestamp in seconds.
struct AccelerometerData {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

class MotionManager {
public:
    using AccelerometerHandler = std::function<void(const AccelerometerData&)>;

    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    // Seconds between two delivered samples; samples that come sooner are dropped. Negative and NaN
    // values count as 0 (every sample).
    void setAccelerometerUpdateInterval(double seconds);
    double accelerometerUpdateInterval() const { return _interval; }

    // The handler receives every sample from now on (replacing an earlier handler) until stop.
    void startAccelerometerUpdates(AccelerometerHandler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const { return static_cast<bool>(_handler); }

    // Whether a sensor is there: true once a sample has been injected.
    static bool isAccelerometerAvailable();
    // A sample from the sensor, handed to every active manager on the calling thread.
    static void injectAccelerometerSample(const AccelerometerData& data);

private:
    void deliver(const AccelerometerData& data);

    AccelerometerHandler _handler;
    double _interval = 0.0;
    double _lastDelivered = 0.0;
    bool _delivered = false;
};

} // namespace host
