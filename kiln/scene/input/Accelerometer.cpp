/*
 * Keeps one process-wide accelerometer pointer. It starts at, and on a null install falls back to,
 * an implementation whose calls do nothing, so getAccelerometer never returns null.
 */
#include "kiln/scene/input/Accelerometer.h"

namespace kiln {

namespace {

class NoAccelerometer : public Accelerometer {
public:
    void setEnabled(bool) override {}
    void setInterval(float) override {}
};

NoAccelerometer standIn;
Accelerometer* installed = &standIn;

} // namespace

Accelerometer* getAccelerometer() { return installed; }

void setAccelerometer(Accelerometer* accelerometer) { installed = accelerometer ? accelerometer : &standIn; }

} // namespace kiln
