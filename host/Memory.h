// The process's memory allocator, set up for a game that loads large pictures in bursts: called once
// at program start, before anything is allocated in earnest.
#pragma once

namespace host {

// Pins the C allocator's thresholds. By default glibc serves every block of 128 KiB or more with a
// mapping of its own and gives it back on free, raising that threshold as it goes and trimming the
// heap whenever its top is free: a level build that inflates a dozen sheets of several MiB, uploads
// them and frees the inflated copies then faults every page of every copy in afresh and grows the
// heap again and again. With the thresholds pinned, blocks up to 32 MiB come from the heap and a
// freed copy is reused by the next sheet; the heap keeps up to 128 MiB of free space at its top.
void pinAllocatorThresholds();

} // namespace host
