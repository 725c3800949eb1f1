// The texture cache's background loader: decoding on the worker, delivery one image a frame on
// the main thread, and shutdown.
#include "kiln/core/Scheduler.h"
#include "kiln/render/Image.h"
#include "tests/support/core/Eventually.h"
#include "tests/support/render/TextureCacheFixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace kiln::test {
namespace {

class TextureLoaderTest : public TextureCacheTest {
protected:
    void SetUp() override
    {
        TextureCacheTest::SetUp();
        scheduler = new Scheduler();
        director.scheduler = scheduler;
    }
    void TearDown() override
    {
        cache->waitForQuit();
        TextureCacheTest::TearDown(); // releases the cache, which unschedules itself
        director.scheduler = nullptr;
        scheduler->release();
    }

    // Runs frames until done() holds (a loaded machine under the sanitizers can starve the loader for
    // long); true when done.
    template <class Done>
    bool runFramesUntil(Done done)
    {
        return kiln::test::eventually(done, [this] { scheduler->update(1.0f / 60.0f); });
    }

    bool isDelivering() const
    {
        return scheduler->isScheduled(timerSelector(&TextureCache::addImageAsyncCallBack), cache);
    }

    Scheduler* scheduler = nullptr;
};

TEST_F(TextureLoaderTest, TwoRequestsForOneFileDeliverOneTexture)
{
    putPng("a.png", 8, 8);
    std::vector<Texture2D*> delivered;
    cache->addImageAsync("a.png", [&](Texture2D* texture) { delivered.push_back(texture); });
    cache->addImageAsync("a.png", [&](Texture2D* texture) { delivered.push_back(texture); });
    EXPECT_EQ(cache->getPendingCount(), 2);
    EXPECT_TRUE(isDelivering());
    ASSERT_TRUE(runFramesUntil([&] { return delivered.size() == 2; }));
    ASSERT_NE(delivered[0], nullptr);
    EXPECT_EQ(delivered[1], delivered[0]);
    EXPECT_EQ(cache->getTextureForKey("a.png"), delivered[0]);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(cache->getPendingCount(), 0);
    EXPECT_FALSE(isDelivering()) << "the per-frame step stops when nothing is pending";

    // A cached file calls back at once.
    Texture2D* immediate = nullptr;
    cache->addImageAsync("a.png", [&](Texture2D* texture) { immediate = texture; });
    EXPECT_EQ(immediate, delivered[0]);
}

TEST_F(TextureLoaderTest, AFileThatDoesNotDecodeIsDeliveredAsNullAndNamedInTheLog)
{
    put("garbage.png", Bytes(100, 0x42));
    bool called = false;
    Texture2D* delivered = reinterpret_cast<Texture2D*>(1);
    testing::internal::CaptureStdout();
    cache->addImageAsync("garbage.png", [&](Texture2D* texture) {
        called = true;
        delivered = texture;
    });
    const bool finished = runFramesUntil([&] { return called; });
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    EXPECT_NE(log.find("garbage.png: not an image of a known format"), std::string::npos) << log;
    EXPECT_EQ(delivered, nullptr);
    EXPECT_EQ(cache->getPendingCount(), 0);
    EXPECT_FALSE(isDelivering());
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureLoaderTest, TheWorkerNeverResolvesARelativeName)
{
    // A name that is not found stays relative; the worker must not look it up, since that reads
    // and fills the path cache the main thread is using meanwhile.
    const std::string late = putPng("late.png", 2, 2);
    Image* image = new Image();
    EXPECT_FALSE(image->initWithImageFileThreadSafe("late.png"));
    EXPECT_TRUE(image->initWithImageFileThreadSafe(late));
    image->release();

    for (int i = 0; i < 50; ++i)
        put("other" + std::to_string(i) + ".png", Bytes(4, 0));
    bool called = false;
    Texture2D* delivered = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync("missing.png", [&](Texture2D* texture) {
        called = true;
        delivered = texture;
    });
    for (int i = 0; i < 50; ++i) // each found name goes into the path cache
        FileUtils::getInstance()->fullPathForFilename("other" + std::to_string(i) + ".png");
    ASSERT_TRUE(runFramesUntil([&] { return called; }));
    EXPECT_EQ(delivered, nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureLoaderTest, UnboundResultsBecomeTexturesWithoutCallingBack)
{
    putPng("b.png", 2, 2);
    putPng("c.png", 2, 2);
    int calls = 0;
    cache->addImageAsync("b.png", [&](Texture2D*) { ++calls; });
    cache->addImageAsync("c.png", [&](Texture2D*) { ++calls; });
    cache->waitForQuit(); // every request is decoded before the worker stops
    cache->unbindImageAsync("b.png");
    ASSERT_TRUE(runFramesUntil([&] { return cache->getPendingCount() == 0; }));
    EXPECT_EQ(calls, 1) << "only c.png calls back";
    EXPECT_NE(cache->getTextureForKey("b.png"), nullptr);

    putPng("d.png", 2, 2);
    cache->addImageAsync("d.png", [&](Texture2D*) { ++calls; });
    cache->waitForQuit();
    cache->unbindAllImageAsync();
    ASSERT_TRUE(runFramesUntil([&] { return cache->getPendingCount() == 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(cache->getTextureForKey("d.png"), nullptr);
}

// A callback that destroys the cache it is called by (as a purge of everything would) is a bug the
// cache stops with a message, not a write into freed memory when the callback returns.
TEST_F(TextureLoaderTest, ACallbackThatDestroysTheCacheStopsTheProgram)
{
    putPng("e.png", 2, 2);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            bool called = false;
            cache->addImageAsync("e.png", [&](Texture2D*) {
                called = true;
                cache->release();
            });
            runFramesUntil([&] { return called; });
        },
        "TextureCache: destroyed from inside its own load callback");
}

// Starting the worker and stopping it at once, many times over: a lost wake-up leaves waitForQuit
// waiting for ever, which the test runner's time limit reports. No bound on the time taken here:
// on a loaded machine thread starts are slow, and that is no fault.
TEST_F(TextureLoaderTest, QuitReturnsAtOnceAndNeverLosesAWakeUp)
{
    cache->waitForQuit(); // never started
    putPng("d.png", 1, 1);
    for (int i = 0; i < 500; ++i) {
        cache->addImageAsync("d.png", nullptr);
        cache->waitForQuit();
    }
    EXPECT_EQ(cache->getPendingCount(), 500);
    ASSERT_TRUE(runFramesUntil([&] { return cache->getPendingCount() == 0; }));
    EXPECT_NE(cache->getTextureForKey("d.png"), nullptr);
}

} // namespace
} // namespace kiln::test
