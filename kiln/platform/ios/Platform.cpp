/*
 * Points each of four seams at its device implementation in installPlatform. uninstallPlatform
 * first destroys the FileUtils instance, then passes null to every setter that installPlatform
 * called.
 */
#include "kiln/platform/ios/Platform.h"

#include "host/Log.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/platform/ios/FileUtilsApple.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/input/Accelerometer.h"

namespace kiln {

namespace {

// Forwards both settings to Device's static functions and keeps no state of its own.
class DeviceAccelerometer : public Accelerometer {
public:
    void setEnabled(bool enabled) override { Device::setAccelerometerEnabled(enabled); }
    void setInterval(float seconds) override { Device::setAccelerometerInterval(seconds); }
};

// Static storage, so the pointer that setAccelerometer receives stays valid for the whole run.
DeviceAccelerometer deviceAccelerometer;

} // namespace

void installPlatform()
{
    FileUtils::setFactory(&FileUtilsApple::newInstance);
    Texture2D::setTextRenderer(&Device::getTextureDataForText);
    setAccelerometer(&deviceAccelerometer);
    host::setAssetFaultReporter(&logAssetFault);
}

void uninstallPlatform()
{
    FileUtils::destroyInstance();
    FileUtils::setFactory(nullptr);
    Texture2D::setTextRenderer(nullptr);
    setAccelerometer(nullptr);
    host::setAssetFaultReporter(nullptr);
}

} // namespace kiln
