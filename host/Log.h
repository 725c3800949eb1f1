// The platform log and assertion handler that the iOS layer and the audio engine report through.
#pragma once

namespace host {

// One line to standard error, like the platform log.
void platformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed assertion and aborts.
[[noreturn]] void assertionFailed(const char* condition, const char* file, int line, const char* message);

} // namespace host

// Checked in every build type: the platform layer asserts on conditions that must never happen.
#define HOST_ASSERT(condition, message)                                                                                \
    ((condition) ? (void)0 : ::host::assertionFailed(#condition, __FILE__, __LINE__, (message)))
