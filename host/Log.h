// The platform log and assertion handler that the iOS layer and the audio engine report through.
#pragma once

namespace host {

// One line to standard error, like the platform log.
void platformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A file of the program's own data that the host reads itself (a font, the fonts' configuration)
// and cannot use, with the cause. Goes to the reporter installed from above, the engine's, which
// names it as it names every other asset; with none installed, "Asset: <file>: <cause>" is written
// by platformLog. Safe from any thread.
void reportAssetFault(const char* file, const char* cause);
using AssetFaultReporter = void (*)(const char* file, const char* cause);
// Null puts the platformLog stand-in back.
void setAssetFaultReporter(AssetFaultReporter reporter);
// The installed reporter; null while the stand-in serves.
AssetFaultReporter getAssetFaultReporter();

// Reports a failed assertion and aborts.
[[noreturn]] void assertionFailed(const char* condition, const char* file, int line, const char* message);

} // namespace host

// Checked in every build type: the platform layer asserts on conditions that must never happen.
#define HOST_ASSERT(condition, message)                                                                                \
    ((condition) ? (void)0 : ::host::assertionFailed(#condition, __FILE__, __LINE__, (message)))
