// One accelerometer sample, in g along the device axes.
#pragma once

#include "kiln/core/Ref.h"

namespace kiln {

class Acceleration : public Ref {
public:
    Acceleration() = default;
    Acceleration(double x, double y, double z, double timestamp) : x(x), y(y), z(z), timestamp(timestamp) {}
    // A copy is a new object with the same sample.
    Acceleration(const Acceleration& other) : Ref(), x(other.x), y(other.y), z(other.z), timestamp(other.timestamp) {}
    Acceleration& operator=(const Acceleration& other)
    {
        x = other.x;
        y = other.y;
        z = other.z;
        timestamp = other.timestamp;
        return *this;
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0; // seconds
};

} // namespace kiln
