// installPlatform: every seam a lower layer exposes is installed with the platform's own service, and
// uninstalling puts each back to its stand-in.
#include "host/Log.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/FolderFileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/platform/ios/FileUtilsApple.h"
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/input/Accelerometer.h"

#include <gtest/gtest.h>

using namespace kiln;

TEST(Platform, InstallLeavesNoSeamAtItsStandInAndUninstallRestoresThem)
{
    // The test main installed the platform already; installing twice changes nothing.
    installPlatform();
    // The second call has to leave every seam as the first call set it.
    installPlatform();
    // Both the factory and the instance it created are the Apple file utilities.
    EXPECT_EQ(FileUtils::getFactory(), &FileUtilsApple::newInstance);
    EXPECT_NE(dynamic_cast<FileUtilsApple*>(FileUtils::getInstance()), nullptr);
    EXPECT_EQ(Texture2D::getTextRenderer(), &Device::getTextureDataForText);
    EXPECT_EQ(host::getAssetFaultReporter(), &logAssetFault) << "the host's fonts are named as every asset is";

    Accelerometer* accelerometer = getAccelerometer();
    // Enabling the engine's accelerometer turns the iOS dispatcher on, and disabling it turns the
    // dispatcher off again.
    accelerometer->setEnabled(true);
    EXPECT_TRUE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled());
    accelerometer->setEnabled(false);
    EXPECT_FALSE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled());

    uninstallPlatform();
    // After uninstall, the factory, text renderer and fault reporter are null, and FileUtils falls
    // back to a FolderFileUtils instance.
    EXPECT_EQ(FileUtils::getFactory(), nullptr);
    EXPECT_NE(dynamic_cast<FolderFileUtils*>(FileUtils::getInstance()), nullptr);
    EXPECT_EQ(Texture2D::getTextRenderer(), nullptr);
    EXPECT_EQ(host::getAssetFaultReporter(), nullptr);
    // Uninstall replaces the accelerometer object, and enabling the replacement does not turn the
    // dispatcher on.
    EXPECT_NE(getAccelerometer(), accelerometer);
    getAccelerometer()->setEnabled(true);
    EXPECT_FALSE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled())
        << "the stand-in reaches no device";
    // Drops the FolderFileUtils instance before reinstalling, so later tests run with the platform
    // installed as the test main left it.
    FileUtils::destroyInstance();
    installPlatform();
}
