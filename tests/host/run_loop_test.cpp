// The run loop's refresh clock and display links: pacing in virtual time, links replaced or destroyed
// from inside their own call, dropped refreshes in real time, and work put off or posted across threads.
#include "host/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop.reset();
        loop.setTime(host::RunLoop::Time::Virtual);
    }
    void TearDown() override { loop.reset(); }

    host::RunLoop& loop = host::RunLoop::main();
};

TEST_F(RunLoopTest, LinksFireEveryIntervalRefreshesOfVirtualTime)
{
    struct Case {
        int interval;
        int calls; // over 60 refreshes
    };
    for (const Case c : {Case{1, 60}, Case{15, 4}, Case{2, 30}, Case{0, 60}, Case{-3, 60}, Case{60, 1}}) {
        SCOPED_TRACE(c.interval);
        loop.reset();
        loop.setTime(host::RunLoop::Time::Virtual);
        int calls = 0;
        host::DisplayLink link([&] { ++calls; });
        link.setFrameInterval(c.interval);
        EXPECT_GE(link.frameInterval(), 1);
        link.addToRunLoop(loop);
        loop.runFrames(60);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(loop.refreshCount(), 60u);
    }
}

TEST_F(RunLoopTest, VirtualClockAdvancesOneSixtiethOfASecondARefresh)
{
    EXPECT_EQ(loop.nowMicroseconds(), 0);
    loop.runFrames(3);
    EXPECT_EQ(loop.nowMicroseconds(), 50000);
    loop.runFrames(57);
    EXPECT_EQ(loop.nowMicroseconds(), 1000000);
    int64_t previous = loop.nowMicroseconds();
    for (int i = 0; i < 10; ++i) {
        loop.runFrames(1);
        const int64_t step = loop.nowMicroseconds() - previous;
        EXPECT_TRUE(step == 16666 || step == 16667) << step;
        previous = loop.nowMicroseconds();
    }
}

TEST_F(RunLoopTest, ALinkReplacedOrDestroyedFromItsOwnCallIsSafeAndOneStaysLive)
{
    // What a frame driver does when the frame changes its interval: the running link is destroyed
    // and a new one added, from inside the running link's target.
    std::unique_ptr<host::DisplayLink> link;
    int calls = 0;
    std::function<void()> target = [&] {
        ++calls;
        link = std::make_unique<host::DisplayLink>(target);
        link->setFrameInterval(calls % 2 ? 2 : 1);
        link->addToRunLoop(loop);
    };
    link = std::make_unique<host::DisplayLink>(target);
    link->addToRunLoop(loop);
    loop.runFrames(30);
    EXPECT_EQ(loop.liveLinkCount(), 1u);
    EXPECT_GT(calls, 10);
    // A link added during a refresh waits for a later one: never two calls in one refresh.
    EXPECT_LE(calls, 30);

    host::DisplayLink* self = nullptr;
    int selfCalls = 0;
    auto owned = std::make_unique<host::DisplayLink>([&] {
        ++selfCalls;
        delete self;
    });
    self = owned.release();
    self->addToRunLoop(loop);
    link.reset();
    loop.runFrames(5);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(loop.liveLinkCount(), 0u);
}

TEST_F(RunLoopTest, InvalidatedAndRemovedLinksStopFiring)
{
    int calls = 0;
    host::DisplayLink link([&] { ++calls; });
    link.addToRunLoop(loop);
    link.addToRunLoop(loop);
    EXPECT_EQ(loop.liveLinkCount(), 1u);
    loop.runFrames(2);
    link.invalidate();
    EXPECT_FALSE(link.isValid());
    link.addToRunLoop(loop); // an invalidated link never comes back
    loop.runFrames(5);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(loop.liveLinkCount(), 0u);
}

TEST_F(RunLoopTest, WorkPutOffRunsOnTheNextTurnAndPostedWorkComesFromAnyThread)
{
    std::vector<std::string> order;
    host::DisplayLink link([&] {
        order.push_back("link");
        if (order.size() == 1)
            loop.performLater([&] { order.push_back("later"); });
    });
    link.addToRunLoop(loop);
    loop.runFrames(2);
    // Not in the turn that asked: at the end of the next one, after its links.
    EXPECT_EQ(order, (std::vector<std::string>{"link", "link", "later"}));

    std::atomic<bool> ran{false};
    std::thread poster([&] { loop.performOnMainThread([&] { ran = true; }); });
    poster.join();
    EXPECT_FALSE(ran);
    loop.runFrames(1);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, RealTimeDropsMissedRefreshesInsteadOfCatchingUp)
{
    loop.setTime(host::RunLoop::Time::Real);
    // The refresh each call came at; the third call's frame takes more than six refreshes (this wait
    // is the slow frame itself, not a wait for something to happen).
    std::vector<uint64_t> at;
    host::DisplayLink link([&] {
        at.push_back(loop.refreshCount());
        if (at.size() == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(110));
        if (at.size() == 8)
            loop.stop();
    });
    link.addToRunLoop(loop);
    loop.run();
    ASSERT_EQ(at.size(), 8u);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_GT(at[i], at[i - 1]) << "one call a refresh at most, call " << i;
    // The refreshes missed in the long frame are skipped, not made up in a burst: the next call
    // comes at a refresh at least six on, and once.
    EXPECT_GE(at[3], at[2] + 6);
}

TEST_F(RunLoopTest, RealTimeSleepsUntilTheNextDueRefresh)
{
    loop.setTime(host::RunLoop::Time::Real);
    int calls = 0;
    host::DisplayLink paused([&] {
        if (++calls == 3)
            loop.stop();
    });
    paused.setFrameInterval(15); // four frames a second
    paused.addToRunLoop(loop);
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    loop.run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    EXPECT_GE(wall, 0.45);
    EXPECT_LT(cpu, wall * 0.2) << "the loop spun instead of sleeping";
}

} // namespace
