/*
 * Routes the platform's log lines and assertion failures to standard error. Asset faults go
 * through an atomically swapped reporter, falling back to the log when none is installed.
 */
#include "host/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

std::atomic<AssetFaultReporter> assetFaultReporter{nullptr};

} // namespace

void platformLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fflush(stderr);
}

void reportAssetFault(const char* file, const char* cause)
{
    // The acquire load pairs with the release store in setAssetFaultReporter, so a reporter
    // installed on one thread is seen by reporting threads. Null file or cause are replaced before
    // printing.
    if (AssetFaultReporter reporter = assetFaultReporter.load(std::memory_order_acquire))
        reporter(file, cause);
    else
        platformLog("Asset: %s: %s", file ? file : "", cause ? cause : "cannot be used");
}

void setAssetFaultReporter(AssetFaultReporter reporter)
{
    assetFaultReporter.store(reporter, std::memory_order_release);
}

AssetFaultReporter getAssetFaultReporter() { return assetFaultReporter.load(std::memory_order_acquire); }

void assertionFailed(const char* condition, const char* file, int line, const char* message)
{
    fprintf(stderr, "*** Assertion failure: %s (%s:%d) %s\n", condition, file, line, message ? message : "");
    // Flushed so the report is written before abort ends the process.
    fflush(stderr);
    abort();
}

} // namespace host
