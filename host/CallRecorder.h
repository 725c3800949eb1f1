// Every call the stand-ins for outside services (analytics, ads, social network) receive, kept in
// order for tests and, with a record file set, appended to it as one JSON object a line:
//   {"refresh":12,"service":"analytics","call":"logEvent","args":{"name":"level_start_1"}}
// A call waits while the file's reader is slow to take its line; a quit signal ends the wait, leaving
// the line out whole and the file given up. Nothing is sent anywhere. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

using CallArguments = std::vector<std::pair<std::string, std::string>>;

struct RecordedCall {
    uint64_t refresh = 0; // the run loop's refresh when the call came
    std::string service;
    std::string call;
    CallArguments args;
    // Nested string parameters (an event's dictionary); empty for most calls.
    CallArguments parameters;

    // The argument named key, or "" when there is none.
    std::string arg(const std::string& key) const;
};

class CallRecorder {
public:
    // fileArgs: what goes to the file when it differs from args (a key is written masked).
    static void record(const std::string& service, const std::string& call, const CallArguments& args,
                       const CallArguments& parameters = {}, const CallArguments* fileArgs = nullptr);
    static const std::vector<RecordedCall>& calls();
    // The calls of one service, and of one service and call name.
    static std::vector<RecordedCall> callsOf(const std::string& service, const std::string& call = "");
    static void clear();
    // The JSON-lines file; "" for none. Defaults to the host setting (KILN_RECORD_FILE).
    static void setFile(const std::string& path);
};

// The JSON form of one call, without the newline.
std::string toJSONLine(const RecordedCall& call, const CallArguments* fileArgs = nullptr);

} // namespace host
