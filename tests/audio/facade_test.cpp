// The facade the game calls, over the whole engine on a loopback device.
#include "tests/support/audio/AudioFixtures.h"
#include "tests/support/core/TempBundle.h"

#include "host/Folders.h"
#include "host/MusicPlayer.h"
#include "kiln/audio/ios/KABufferManager.h"
#include "kiln/audio/ios/KASimpleAudioEngine.h"
#include "kiln/audio/ios/KASoundEngine.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/FileUtils.h"

#include <thread>

using namespace audiotest;
using KilnAudio::SimpleAudioEngine;

namespace {

// Fixture with a bundle of two half-second sine files, audio/tap.mp3 in mono and audio/bg.mp3 in
// stereo; the shared engine is taken only after the bundle root and file lookups point at the
// temporary folder.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::MusicPlayer::setManualPumping(true);
        host::setBundleRoot(dir.root());
        kiln::test::useFolderFileUtils(dir.root(), dir.path("documents"));
        // The audio folder must exist before the files are written into it, and a nonzero shell
        // status fails the setup.
        ASSERT_EQ(system(("mkdir -p " + dir.path("audio")).c_str()), 0);
        ASSERT_TRUE(writeMp3(dir.path("audio/tap.mp3"), 1, 44100, 44100, sine(441, 0.5)));
        ASSERT_TRUE(writeMp3(dir.path("audio/bg.mp3"), 2, 44100, 44100, sine(441, 0.5)));
        // Cached lookups are dropped so that names resolve against the files just written.
        kiln::FileUtils::getInstance()->purgeCachedEntries();
        audio = SimpleAudioEngine::getInstance();
    }
    void TearDown() override
    {
        // Ends the shared engine before file lookups are stopped, the reverse of the order SetUp
        // used.
        KASimpleAudioEngine::end();
        kiln::test::stopFolderFileUtils();
    }

    TempFolder dir;
    // Held for the whole test, so that the sounds played can be rendered and measured.
    Loopback loopback;
    SimpleAudioEngine* audio = nullptr;
};

} // namespace

TEST_F(FacadeTest, VolumesAreClamped)
{
    struct Case {
        // Above 1 clamps to 1, below 0 to 0, and NaN stores 1; values already in range are kept as
        // they are, so exact equality is checked.
        float given, stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        audio->setBackgroundMusicVolume(c.given);
        EXPECT_EQ(audio->getBackgroundMusicVolume(), c.stored);
        audio->setEffectsVolume(c.given);
        EXPECT_EQ(audio->getEffectsVolume(), c.stored);
    }
    // Muted effects report the volume they will have again.
    audio->setEffectsVolume(0.4f);
    // Muting goes through the engine under the facade, yet the facade still reports the stored 0.4
    // rather than 0.
    KASimpleAudioEngine::sharedEngine()->setMute(true);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.4f);
}

TEST_F(FacadeTest, EffectsByName)
{
    // A name with no file and a null name are both refused with the same code.
    EXPECT_EQ(audio->playEffect("audio/none.mp3"), kKAPlayRefused);
    EXPECT_EQ(audio->playEffect(nullptr), kKAPlayRefused);
    KABufferManager* buffers = KASimpleAudioEngine::sharedEngine()->bufferManager();
    const std::string full = dir.path("audio/none.mp3");
    // The refused play loaded nothing under the full path.
    EXPECT_EQ(buffers->bufferForFile(full, false), kKAInvalidBufferId);
    ASSERT_TRUE(writeMp3(full, 1, 44100, 4410, sine(441)));
    // Once the file exists and cached lookups are dropped, the same name plays and gets an id
    // below the refusal code.
    kiln::FileUtils::getInstance()->purgeCachedEntries();
    const unsigned id = audio->playEffect("audio/none.mp3");
    EXPECT_LT(id, kKAPlayRefused);

    // The name and its full path share one buffer.
    audio->preloadEffect("audio/tap.mp3");
    const int tap = buffers->bufferForFile(dir.path("audio/tap.mp3"), false);
    EXPECT_NE(tap, kKAInvalidBufferId);
    const unsigned a = audio->playEffect("audio/tap.mp3");
    // Playing by the full path with every argument given takes another source but finds the buffer
    // the name already loaded.
    const unsigned b = audio->playEffect(dir.path("audio/tap.mp3").c_str(), false, 1.0f, 0.0f, 1.0f);
    EXPECT_NE(a, b);
    EXPECT_EQ(buffers->bufferForFile(dir.path("audio/tap.mp3"), false), tap);
    // A short render first lets gain changes finish ramping before loudness is measured.
    loopback.render(512);
    EXPECT_GT(rms(loopback.render(2048)), 0.1);

    audio->pauseAllEffects();
    // An RMS below 1e-4 counts as silence, and above 0.1 as heard.
    EXPECT_LT(rms(loopback.render(2048)), 1e-4);
    audio->resumeAllEffects();
    EXPECT_GT(rms(loopback.render(2048)), 0.1);
    audio->stopAllEffects();
    EXPECT_LT(rms(loopback.render(2048)), 1e-4);

    audio->unloadEffect("audio/tap.mp3");
    // Unloading by name removes the entry kept under the full path.
    EXPECT_EQ(buffers->bufferForFile(dir.path("audio/tap.mp3"), false), kKAInvalidBufferId);
}

TEST_F(FacadeTest, MusicByName)
{
    audio->playBackgroundMusic("audio/bg.mp3", true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->willPlayBackgroundMusic());
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("audio/bg.mp3", true);
    // Stopped with false, the music can still be rewound, and rewinding starts it playing again.
    audio->stopBackgroundMusic(false);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->rewindBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

// Two threads asking at the same moment must get the same engine pointer.
TEST(Facade, OneEngineObjectAcrossThreads)
{
    Loopback loopback;
    KASimpleAudioEngine* seen[2] = {};
    std::thread first([&] { seen[0] = KASimpleAudioEngine::sharedEngine(); });
    std::thread second([&] { seen[1] = KASimpleAudioEngine::sharedEngine(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    // Constructing a second engine directly aborts with this message; the death test runs it in a
    // child process, so the shared engine here is left alone.
    EXPECT_DEATH(KASimpleAudioEngine(), "Attempted to allocate a second instance of a singleton.");
    KASimpleAudioEngine::end();
}
