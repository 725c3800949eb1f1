/*
 * Accumulates thread CPU time per phase in file-level state. switchTo charges the nanoseconds
 * since lastMark to the current phase, then moves both the mark and the phase on. Re-enabling
 * restarts the mark, so time spent disabled is charged to no phase.
 */
#include "kiln/core/FrameTimings.h"

#include <ctime>

namespace kiln {

namespace {

int64_t threadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FrameTimings::Phase current = FrameTimings::OUTSIDE;
int64_t lastMark = 0;
int64_t totals[FrameTimings::PHASE_COUNT] = {};

} // namespace

void FrameTimings::setEnabled(bool enabled)
{
    if (enabled && !s_enabled)
        lastMark = threadNanoseconds();
    s_enabled = enabled;
}

void FrameTimings::reset()
{
    for (int64_t& total : totals)
        total = 0;
    lastMark = threadNanoseconds();
}

// A phase outside 0 to PHASE_COUNT - 1 reads as 0 rather than indexing past totals.
int64_t FrameTimings::total(Phase phase) { return phase >= 0 && phase < PHASE_COUNT ? totals[phase] : 0; }

FrameTimings::Phase FrameTimings::switchTo(Phase phase)
{
    const int64_t now = threadNanoseconds();
    totals[current] += now - lastMark;
    lastMark = now;
    const Phase previous = current;
    current = phase;
    return previous;
}

} // namespace kiln
