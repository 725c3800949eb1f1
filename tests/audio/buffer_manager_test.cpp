// Sound ids for file paths: reuse of freed ids, failed loads, and no decoding without a device.
#include "tests/support/audio/AudioFixtures.h"

#include "kiln/audio/ios/KABufferManager.h"
#include "kiln/audio/ios/KASoundEngine.h"
#include "kiln/audio/ios/KAUtilities.h"

#include <sys/inotify.h>
#include <unistd.h>

using namespace audiotest;

namespace {

class BufferManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
            ASSERT_TRUE(writeWav16(dir.path(name), 1, 22050, 2205, sine(441)));
        engine = std::make_unique<KASoundEngine>();
        manager = std::make_unique<KABufferManager>(engine.get());
    }

    TempFolder dir;
    Loopback loopback;
    std::unique_ptr<KASoundEngine> engine;
    std::unique_ptr<KABufferManager> manager;
};

} // namespace

TEST_F(BufferManagerTest, IdsAreReusedLastFreedFirst)
{
    EXPECT_EQ(manager->bufferForFile(dir.path("a.wav"), true), 0);
    EXPECT_EQ(manager->bufferForFile(dir.path("b.wav"), true), 1);
    EXPECT_EQ(manager->bufferForFile(dir.path("a.wav"), true), 0) << "the same path keeps its id";
    EXPECT_EQ(manager->bufferForFile(dir.path("c.wav"), false), kKAInvalidBufferId);

    manager->releaseBufferForFile(dir.path("a.wav"));
    EXPECT_FALSE(engine->validateBufferId(0));
    EXPECT_EQ(manager->bufferForFile(dir.path("c.wav"), true), 0);

    manager->releaseBufferForFile(dir.path("b.wav"));
    manager->releaseBufferForFile(dir.path("c.wav"));
    EXPECT_EQ(manager->bufferForFile(dir.path("a.wav"), true), 0);
    EXPECT_EQ(manager->bufferForFile(dir.path("b.wav"), true), 1);
    manager->releaseBufferForFile(dir.path("never-loaded.wav"));
    EXPECT_EQ(manager->bufferForFile(dir.path("d.wav"), true), 2);
}

TEST_F(BufferManagerTest, FailedLoadLeavesTheIdFree)
{
    EXPECT_EQ(manager->bufferForFile(dir.path("missing.wav"), true), kKAInvalidBufferId);
    EXPECT_EQ(manager->bufferForFile(dir.path("missing.wav"), false), kKAInvalidBufferId);
    EXPECT_EQ(manager->bufferForFile(dir.path("a.wav"), true), 0);
    // The file appears later: the next request tries it again.
    ASSERT_TRUE(writeWav16(dir.path("missing.wav"), 1, 22050, 100, sine(441)));
    EXPECT_EQ(manager->bufferForFile(dir.path("missing.wav"), true), 1);
}

TEST_F(BufferManagerTest, AnIdThatCannotBeReloadedIsRetired)
{
    // Entry 0's OpenAL buffer is held by a source behind the engine's back and cannot be deleted.
    ASSERT_EQ(manager->bufferForFile(dir.path("a.wav"), true), 0);
    const ALuint held = engine->bufferInfo(0).bufferId;
    ALuint outside = 0;
    alGenSources(1, &outside);
    alSourcei(outside, AL_BUFFER, static_cast<ALint>(held));
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    manager->releaseBufferForFile(dir.path("a.wav"));
    // New files still load, on other ids.
    const int b = manager->bufferForFile(dir.path("b.wav"), true);
    const int c = manager->bufferForFile(dir.path("c.wav"), true);
    EXPECT_GT(b, 0);
    EXPECT_GT(c, 0);
    EXPECT_NE(b, c);
    alSourcei(outside, AL_BUFFER, 0);
    alDeleteSources(1, &outside);
}

TEST(BufferManager, NoDeviceNoDecoding)
{
    host::setAudioDeviceHooks({[](std::vector<ALCint>&) -> ALCdevice* { return nullptr; }, nullptr});
    TempFolder dir;
    KASoundEngine engine;
    KABufferManager manager(&engine);
    // A file the engine could decode, were there a device to play it.
    ASSERT_TRUE(writeMp3(dir.path("long.mp3"), 2, 44100, 44100, sine(441, 0.5)));
    // Every open or read of the file is seen through the kernel's file events, queued as it happens.
    const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(inotify_add_watch(events, dir.path("long.mp3").c_str(), IN_OPEN | IN_ACCESS), 0);
    auto touched = [events] {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (read(events, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    };

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(manager.bufferForFile(dir.path("long.mp3"), true), kKAInvalidBufferId);
    EXPECT_FALSE(touched()) << "the file was opened or read with no device to play it";

    // The watch sees a decode.
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    void* decoded = KADecodeAudioFile(dir.path("long.mp3"), &size, &format, &freq);
    ASSERT_NE(decoded, nullptr);
    free(decoded);
    EXPECT_TRUE(touched());
    close(events);
    host::setAudioDeviceHooks({});
}
