// The analytics service's client, standing in for the platform's: a session started with the
// application's key, named events with or without a parameter dictionary, and the end of a timed
// event. Nothing leaves the machine: every call is recorded (host/CallRecorder.h, service
// "analytics"). Main thread only.
#pragma once

#include <map>
#include <string>

namespace host {

class AnalyticsClient {
public:
    using Parameters = std::map<std::string, std::string>;

    // The key is recorded in memory as given and written to the record file masked after its first
    // four characters.
    static void startSession(const std::string& apiKey);
    static bool isSessionStarted();
    static void logEvent(const std::string& name);
    static void logEvent(const std::string& name, const Parameters& parameters);
    static void endTimedEvent(const std::string& name, const Parameters& parameters);
    // Back to no session (tests).
    static void reset();
};

} // namespace host
