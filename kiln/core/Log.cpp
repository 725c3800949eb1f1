/*
 * Formats log text into a stack buffer, prints it, and hands it to an optional forwarder held in
 * an atomic. fatal formats once, logs through log, then also writes to standard error and aborts.
 * Asset faults are deduplicated by file name in a set guarded by a mutex.
 */
#include "kiln/core/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace kiln {

namespace {
std::atomic<LogForwarder> forwarder{nullptr};
constexpr size_t kLogBufferSize = 16 * 1024;
// The bound lets formatInto keep at most 16380 characters. log then appends '\n' and '\0' after
// them, filling 16382 of the 16384 bytes.
constexpr size_t kLogBound = 16381;

std::mutex faultsMutex;
std::set<std::string>& reportedFaults()
{
    static std::set<std::string> files;
    return files;
}
} // namespace

size_t formatInto(char* buffer, size_t bound, const char* format, va_list args)
{
    if (bound == 0)
        return 0;
    int n = vsnprintf(buffer, bound, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the untruncated length, so the result is clamped to the terminator's
    // index. For example, a 20000-character text with bound 16381 gives 16380.
    return static_cast<size_t>(n) < bound ? static_cast<size_t>(n) : bound - 1;
}

void log(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    size_t n = formatInto(buffer, kLogBound, format, args);
    va_end(args);
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
    fprintf(stdout, "kiln: %s", buffer);
    fflush(stdout);
    if (LogForwarder f = forwarder.load(std::memory_order_acquire))
        f(buffer);
}

void fatal(const char* format, ...)
{
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    const size_t n = formatInto(buffer, kLogBound, format, args);
    va_end(args);
    buffer[n] = '\0';
    log("%s", buffer);
    fprintf(stderr, "kiln: %s\n", buffer);
    fflush(stderr);
    abort();
}

void logAssetFault(const char* file, const char* cause)
{
    const std::string name = file ? file : "";
    {
        std::lock_guard<std::mutex> lock(faultsMutex);
        // A name already in the set makes insert report false, and the report is dropped. The lock
        // is released before logging, so log never runs under it.
        if (!reportedFaults().insert(name).second)
            return;
    }
    log("Asset: %s: %s", name.c_str(), cause ? cause : "cannot be used");
}

void resetAssetFaults()
{
    std::lock_guard<std::mutex> lock(faultsMutex);
    reportedFaults().clear();
}

void setLogForwarder(LogForwarder f) { forwarder.store(f, std::memory_order_release); }

} // namespace kiln
