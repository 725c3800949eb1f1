/*
 * Stands in for the analytics service: each call is handed to CallRecorder under the service
 * "analytics" and nothing is sent anywhere. The only state is whether a session was started, which
 * reset clears.
 */
#include "host/AnalyticsClient.h"

#include "host/CallRecorder.h"

namespace host {

namespace {

constexpr const char* kService = "analytics";
bool s_started = false;

CallArguments toArguments(const AnalyticsClient::Parameters& parameters)
{
    // Built from the dictionary's pairs, which a std::map yields in key order.
    return CallArguments(parameters.begin(), parameters.end());
}

} // namespace

void AnalyticsClient::startSession(const std::string& apiKey)
{
    s_started = true;
    // Keeps the first four characters and stars the rest: "abcdef12" becomes "abcd****". A key of
    // four characters or fewer is written whole.
    const std::string masked = apiKey.substr(0, 4) + std::string(apiKey.size() > 4 ? apiKey.size() - 4 : 0, '*');
    const CallArguments fileArgs{{"key", masked}};
    CallRecorder::record(kService, "startSession", {{"key", apiKey}}, {}, &fileArgs);
}

bool AnalyticsClient::isSessionStarted() { return s_started; }

void AnalyticsClient::logEvent(const std::string& name)
{
    CallRecorder::record(kService, "logEvent", {{"name", name}});
}

void AnalyticsClient::logEvent(const std::string& name, const Parameters& parameters)
{
    CallRecorder::record(kService, "logEvent", {{"name", name}}, toArguments(parameters));
}

void AnalyticsClient::endTimedEvent(const std::string& name, const Parameters& parameters)
{
    CallRecorder::record(kService, "endTimedEvent", {{"name", name}}, toArguments(parameters));
}

void AnalyticsClient::reset() { s_started = false; }

} // namespace host
