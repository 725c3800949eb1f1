// The benchmarks' per-phase CPU clock: time goes to the phase that was running, scopes nest and give
// the phase back, and while off nothing is charged.
#include "kiln/core/FrameTimings.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace kiln;

namespace {

// Spends about milliseconds of this thread's CPU time.
void burn(int milliseconds)
{
    timespec start, now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    volatile unsigned sink = 0;
    do {
        for (int i = 0; i < 1000; ++i)
            sink = sink + unsigned(i);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    } while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < milliseconds);
}

TEST(FrameTimings, TimeGoesToThePhaseThatRan)
{
    FrameTimings::setEnabled(true);
    FrameTimings::reset();
    FrameTimings::enter(FrameTimings::VISIT);
    burn(20);
    {
        FrameTimings::Scope gl(FrameTimings::GL);
        burn(10);
        {
            FrameTimings::Scope sort(FrameTimings::SORT);
            burn(5);
        }
        burn(10);
    }
    burn(5);
    FrameTimings::enter(FrameTimings::OUTSIDE);
    FrameTimings::setEnabled(false);

    const double ms = 1e6;
    EXPECT_GE(FrameTimings::total(FrameTimings::VISIT), 25 * ms);
    EXPECT_LT(FrameTimings::total(FrameTimings::VISIT), 40 * ms) << "the nested phases are not the visit's";
    EXPECT_GE(FrameTimings::total(FrameTimings::GL), 20 * ms);
    EXPECT_LT(FrameTimings::total(FrameTimings::GL), 30 * ms);
    EXPECT_GE(FrameTimings::total(FrameTimings::SORT), 5 * ms);
    EXPECT_EQ(FrameTimings::total(FrameTimings::FILL), 0);
    EXPECT_EQ(FrameTimings::total(FrameTimings::PHASE_COUNT), 0) << "no such phase";

    // Off: marks change nothing.
    const int64_t visit = FrameTimings::total(FrameTimings::VISIT);
    FrameTimings::enter(FrameTimings::VISIT);
    burn(5);
    FrameTimings::enter(FrameTimings::OUTSIDE);
    EXPECT_EQ(FrameTimings::total(FrameTimings::VISIT), visit);
    FrameTimings::reset();
    EXPECT_EQ(FrameTimings::total(FrameTimings::VISIT), 0);
}

} // namespace
