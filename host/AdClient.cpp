/*
 * Keeps process-wide state for an ad service. Each space name maps to its fetch time, counted in
 * main run-loop refreshes, plus whether it has loaded and been shown. Every call is logged through
 * CallRecorder under "ads". A space counts as loaded once the chosen number of refreshes has
 * passed since its fetch, and fetchAd and isAdReady check this lazily. removeAd forgets one space,
 * and reset forgets everything.
 */
#include "host/AdClient.h"

#include "host/CallRecorder.h"
#include "host/HostConfig.h"
#include "host/RunLoop.h"

#include <map>

namespace host {

namespace {

constexpr const char* kService = "ads";

struct Space {
    uint64_t fetchedAt = 0;
    bool fetched = false;
    bool loaded = false;
    bool visible = false;
};

struct Ads {
    bool initialized = false;
    bool delayChosen = false;
    long delay = 0;
    std::map<std::string, Space> spaces;
};

Ads& ads()
{
    static Ads a;
    return a;
}

long loadDelay()
{
    Ads& a = ads();
    if (!a.delayChosen) {
        // The host config is read once, at first need, unless setLoadDelay already fixed the
        // delay; later config changes go unseen.
        a.delay = hostConfig().adsDelay;
        a.delayChosen = true;
    }
    return a.delay;
}

// Loading finishes in its own time: looked at whenever someone asks.
void updateLoaded(Space& space)
{
    const long delay = loadDelay();
    // A negative delay means a fetched space never loads. For example, a space fetched at refresh
    // 100 with delay 3 loads once refreshCount reaches 103.
    if (space.fetched && !space.loaded && delay >= 0 &&
        RunLoop::main().refreshCount() >= space.fetchedAt + static_cast<uint64_t>(delay))
        space.loaded = true;
}

std::string number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

void AdClient::initialize(ViewController* rootViewController)
{
    ads().initialized = true;
    CallRecorder::record(kService, "initialize", {{"viewController", rootViewController ? "set" : "none"}});
}

bool AdClient::isInitialized() { return ads().initialized; }

void AdClient::fetchAd(const std::string& space, const Rect& frame, AdSize size)
{
    // operator[] creates the space's record on its first fetch.
    Space& s = ads().spaces[space];
    updateLoaded(s);
    // A loaded space keeps its fetch time, while fetching a space that has not loaded yet restarts
    // its wait from the current refresh.
    if (!s.loaded) {
        s.fetched = true;
        s.fetchedAt = RunLoop::main().refreshCount();
    }
    CallRecorder::record(kService, "fetchAd",
                         {{"space", space},
                          {"size", size == AdSize::FullScreen ? "fullscreen" : "banner"},
                          {"frame", "{{" + number(frame.origin.x) + "," + number(frame.origin.y) + "},{" +
                                        number(frame.size.width) + "," + number(frame.size.height) + "}}"}});
}

bool AdClient::isAdReady(const std::string& space)
{
    auto found = ads().spaces.find(space);
    // find keeps a query for an unknown space from creating a record, unlike operator[].
    if (found == ads().spaces.end())
        return false;
    updateLoaded(found->second);
    return found->second.loaded;
}

void AdClient::displayAd(const std::string& space, View* view, ViewController* presenting)
{
    const bool ready = isAdReady(space);
    // Only a loaded space becomes visible; an unready display only records shown "no".
    if (ready)
        ads().spaces[space].visible = true;
    CallRecorder::record(kService, "displayAd",
                         {{"space", space},
                          {"shown", ready ? "yes" : "no"},
                          {"view", view ? "set" : "none"},
                          {"presenting", presenting ? "set" : "none"}});
}

void AdClient::removeAd(const std::string& space)
{
    // Erasing drops fetch, load and visibility together, so the next fetch waits the full delay
    // again.
    ads().spaces.erase(space);
    CallRecorder::record(kService, "removeAd", {{"space", space}});
}

bool AdClient::isAdVisible(const std::string& space)
{
    auto found = ads().spaces.find(space);
    return found != ads().spaces.end() && found->second.visible;
}

void AdClient::setLoadDelay(long refreshes)
{
    // Overrides the configured delay and stops loadDelay from reading it.
    ads().delay = refreshes;
    ads().delayChosen = true;
}

// Replaces the whole state, clearing initialized and the chosen delay, so the config delay is read
// again at next need.
void AdClient::reset() { ads() = Ads(); }

} // namespace host
