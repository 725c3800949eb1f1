// A platform services double for game tests: every call is recorded, in order, as one line of text
// ("fetchAd Gorbel Banner full=0"), and nothing leaves the process.
#pragma once

#include "game/SystemUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace game::test {

class RecordingSystemUtils : public SystemUtils {
public:
    void share(int level) override { record("share " + std::to_string(level)); }
    void logEvent(const char* name) override { record(std::string("logEvent ") + name); }
    void logEventWithParameter(const char* name, const char* key, const char* value) override
    {
        record(std::string("logEventWithParameter ") + name + " " + key + "=" + value);
    }
    void endTimedEvent(const char* name) override { record(std::string("endTimedEvent ") + name); }
    void fetchAd(const char* space, bool fullScreen) override
    {
        record(std::string("fetchAd ") + space + (fullScreen ? " full=1" : " full=0"));
    }
    void displayAd(const char* space) override { record(std::string("displayAd ") + space); }
    void removeAd(const char* space) override { record(std::string("removeAd ") + space); }
    void showActivityIndicator() override { record("showActivityIndicator"); }
    void hideActivityIndicator() override { record("hideActivityIndicator"); }

    // How many recorded calls read exactly line.
    int count(const std::string& line) const { return int(std::count(calls.begin(), calls.end(), line)); }
    // How many recorded calls start with prefix.
    int countStartingWith(const std::string& prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
    }

    std::vector<std::string> calls;

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
};

} // namespace game::test
