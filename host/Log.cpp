#include "host/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace host {

void platformLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fflush(stderr);
}

void assertionFailed(const char* condition, const char* file, int line, const char* message)
{
    fprintf(stderr, "*** Assertion failure: %s (%s:%d) %s\n", condition, file, line, message ? message : "");
    fflush(stderr);
    abort();
}

} // namespace host
