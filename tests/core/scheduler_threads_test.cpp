// Functions handed to the scheduler from other threads run on the next tick, each thread's in order.
#include "kiln/core/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kiln;

namespace {

TEST(SchedulerThreads, FunctionsFromOtherThreadsRunOnTheTickInTheirThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 1000;
    Scheduler scheduler;
    std::vector<std::vector<int>> seen(kThreads); // touched by the ticking thread only
    std::atomic<int> started{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&scheduler, &seen, &started, t] {
            ++started;
            for (int i = 0; i < kCalls; ++i)
                scheduler.performFunctionInKilnThread([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    // Tick while the threads queue.
    auto total = [&] {
        size_t n = 0;
        for (const auto& s : seen)
            n += s.size();
        return n;
    };
    while (started.load() < kThreads || total() < static_cast<size_t>(kThreads * kCalls)) {
        scheduler.update(1.0f / 60);
        std::this_thread::yield();
    }
    for (auto& thread : threads)
        thread.join();
    scheduler.update(1.0f / 60);

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kCalls)) << "thread " << t;
        for (int i = 0; i < kCalls; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

} // namespace
