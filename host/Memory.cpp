#include "host/Memory.h"

#include <malloc.h>

namespace host {

void pinAllocatorThresholds()
{
    // Setting either threshold also turns glibc's dynamic adjustment of both off.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

} // namespace host
