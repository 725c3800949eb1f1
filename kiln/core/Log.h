// The engine's one log function and the bounded formatting beneath it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace kiln {

// printf-style text, cut to 16380 characters, printed as "kiln: <text>\n" to standard output.
// It is passed on to the director's debug console only when both already exist.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For misuse that would otherwise corrupt memory: the text is logged as by log(), written to
// standard error too, and the process aborts.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats into buffer (bound bytes, bound >= 1) and returns the length written, which is at most
// bound - 1: unlike vsnprintf, never the length the text would have had.
size_t formatInto(char* buffer, size_t bound, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// A damaged or missing file of the program's own data, logged as "Asset: <file>: <cause>" the first
// time the file is reported in this process; later reports of the same file are dropped, so a file
// asked for every frame is named once. Safe from any thread.
void logAssetFault(const char* file, const char* cause);
// Forgets the files reported so far, so a test sees each report again.
void resetAssetFaults();

// Where log text goes after standard output; set by the director while its console lives.
using LogForwarder = void (*)(const char* text);
void setLogForwarder(LogForwarder forwarder);

} // namespace kiln
