// The device's accelerometer as layers switch it on, off and to an interval. The platform installs
// its own at start-up; until then a stand-in that ignores every call.
#pragma once

namespace kiln {

class Accelerometer {
public:
    virtual ~Accelerometer() = default;

    // Readings arrive as acceleration events while enabled.
    virtual void setEnabled(bool enabled) = 0;
    // Seconds between two readings.
    virtual void setInterval(float seconds) = 0;
};

// The installed accelerometer, or the stand-in. Never null.
Accelerometer* getAccelerometer();
// Installs accelerometer (null: the stand-in again). Not owned.
void setAccelerometer(Accelerometer* accelerometer);

} // namespace kiln
