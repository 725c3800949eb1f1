// The program entry: the allocator's thresholds, the platform's seams, then the game's platform
// services and its application object, built here and gone in reverse order when the run ends (never
// static objects, whose order of construction and destruction no one controls), then the platform's
// run loop with AppController as the delegate. The engine and its audio are ended explicitly while
// the window and its GL context still exist.
#include "game/AppDelegate.h"
#include "game/ios/AppController.h"
#include "game/ios/SystemUtilsIOS.h"
#include "host/Application.h"
#include "host/Memory.h"
#include "kiln/audio/ios/KASimpleAudioEngine.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/Platform.h"

#include <memory>

int main(int argc, char** argv)
{
    // Before the first large allocation: sheets are inflated and freed in bursts.
    host::pinAllocatorThresholds();
    kiln::installPlatform();
    SystemUtilsIOS services;
    AppDelegate application(&services);
    const int status = host::ApplicationMain(
        argc, argv, [] { return std::make_unique<AppController>(); },
        [] {
            kiln::Application::shutdown();
            // The music players, the sound engine and the output device close before the process ends.
            KASimpleAudioEngine::end();
        });
    kiln::uninstallPlatform();
    return status;
}
