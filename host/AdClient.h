// The advertising service's client, standing in for the platform's: initialised with the root view
// controller, then ads fetched, shown and removed by named space. Nothing is downloaded: a fetched
// space reports an ad loaded a set number of refreshes later (the host setting --ads-delay; never,
// when negative), showing puts nothing on the screen, and every call is recorded
// (host/CallRecorder.h, service "ads"). Main thread only.
#pragma once

#include "host/Geometry.h"

#include <cstdint>
#include <string>

namespace host {

class View;
class ViewController;

enum class AdSize { FullScreen, Banner };

class AdClient {
public:
    static void initialize(ViewController* rootViewController);
    static bool isInitialized();
    // Starts loading an ad for the space (restarting a load under way; a loaded ad stays loaded).
    static void fetchAd(const std::string& space, const Rect& frame, AdSize size);
    static bool isAdReady(const std::string& space);
    // Shows the space's ad when it is loaded; nothing otherwise.
    static void displayAd(const std::string& space, View* view, ViewController* presenting);
    // Hides the space's ad and forgets it (a new fetch is needed).
    static void removeAd(const std::string& space);
    static bool isAdVisible(const std::string& space);

    // Refreshes from a fetch to the ad being loaded; negative: never. The host setting by default.
    static void setLoadDelay(long refreshes);
    // Back to nothing initialised, fetched or shown, the delay from the host setting (tests).
    static void reset();
};

} // namespace host
