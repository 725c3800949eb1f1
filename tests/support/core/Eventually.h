// Waiting in a test for what another thread or process brings about: the condition is polled, the
// core given away between polls, until it holds. No wait expects a time: the one bound sits under
// ctest's limit on a test (600 s), far past any loaded run, so that a condition that never comes
// fails the wait with the caller's message rather than at that limit.
#pragma once

#include <chrono>
#include <future>
#include <thread>

namespace kiln::test {

constexpr std::chrono::seconds kWaitBound{540};

// True once condition() holds; false when the bound passed first. between() runs before each poll
// after the first (a frame, say), then the core goes to the others for a moment.
template <class Condition, class Between>
bool eventually(Condition condition, Between between)
{
    const auto bound = std::chrono::steady_clock::now() + kWaitBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <class Condition>
bool eventually(Condition condition)
{
    return eventually(condition, [] {});
}

// Whether the work behind future has ended; never waits, so a poll of eventually() can ask it.
template <class T>
bool isReady(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace kiln::test
