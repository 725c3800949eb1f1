// The sound-effect engine on a loopback device: what plays, on which source, and what is heard.
#include "tests/support/audio/AudioFixtures.h"

#include "host/NotificationCenter.h"
#include "kiln/audio/ios/KASoundEngine.h"

using namespace audiotest;

namespace {

// Reads the AL playback state of a source name; returns 0 when the query writes nothing.
ALint sourceState(ALuint source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Name of the buffer attached to a source; 0 means none is attached.
ALint sourceBuffer(ALuint source)
{
    ALint buffer = 0;
    alGetSourcei(source, AL_BUFFER, &buffer);
    return buffer;
}

// Fixture with an engine of 32 sources and two loaded buffers: id 0 holds a.wav (1 s at 441 Hz)
// and id 1 holds b.wav (0.1 s at 882 Hz).
class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<KASoundEngine>();
        ASSERT_TRUE(engine->functioning());
        // The tests below count on exactly 32 sources, for example 33 plays to wrap the round
        // robin.
        ASSERT_EQ(engine->sourceTotal(), 32);
        // A second of 441 Hz at half scale, and a shorter 882 Hz tone.
        ASSERT_TRUE(writeWav16(dir.path("a.wav"), 1, 44100, 44100, sine(441, 0.5)));
        // 4410 frames at 44100 Hz is 0.1 s, the duration the handle test reads back.
        ASSERT_TRUE(writeWav16(dir.path("b.wav"), 1, 44100, 4410, sine(882, 0.5)));
        ASSERT_TRUE(engine->loadBuffer(0, dir.path("a.wav")));
        ASSERT_TRUE(engine->loadBuffer(1, dir.path("b.wav")));
    }

    // Renders a little first so gain changes have finished ramping.
    std::vector<float> hear(int frames = 4410)
    {
        loopback.render(512);
        return loopback.render(frames);
    }

    TempFolder dir;
    Loopback loopback;
    // Members are destroyed in reverse order of declaration, so the engine goes before the
    // loopback and the folder.
    std::unique_ptr<KASoundEngine> engine;
};

} // namespace

TEST_F(SoundEngineTest, WhatIsHeard)
{
    // Arguments as the tests use them: buffer id, source group, pitch, pan, gain, loop; the
    // returned id is an AL source name, and it is below kKAPlayRefused when the sound plays.
    std::uint32_t id = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_LT(id, kKAPlayRefused);
    // Loudness at gain 1 and master gain 1, the reference for the ratios below.
    const double full = rms(hear());
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(frequency(hear()), 441, 15);

    engine->stopSound(id);
    EXPECT_LT(rms(hear()), 1e-4) << "stop silences";

    id = engine->playSound(0, 0, 1.0f, 0.0f, 0.5f, false);
    // Half the gain must give half the RMS, within 0.03 of that ratio.
    EXPECT_NEAR(rms(hear()) / full, 0.5, 0.03) << "gain 0.5 is half as loud";
    engine->stopSound(id);

    id = engine->playSound(0, 0, 2.0f, 0.0f, 1.0f, false);
    EXPECT_NEAR(frequency(hear()), 882, 20) << "pitch 2 halves the period";
    engine->stopSound(id);

    id = engine->playSound(0, 0, 1.0f, -1.0f, 1.0f, false);
    std::vector<float> left = hear();
    // Channel 0 is left and channel 1 is right.
    EXPECT_GT(rms(left, 0), 0.1);
    EXPECT_LT(rms(left, 1), rms(left, 0) * 0.05) << "pan -1 is left only";
    engine->stopSound(id);

    // The master gain is set while each sound keeps its own gain of 1.
    engine->setMasterGain(0.5f);
    id = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    EXPECT_NEAR(rms(hear()) / full, 0.5, 0.03) << "the master gain scales every effect";
}

// 33 plays on 32 sources: the first 32 get distinct sources, and the 33rd, playing buffer 1, takes
// the first one back.
TEST_F(SoundEngineTest, RoundRobinCutsTheOldestSound)
{
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 33; ++i)
        ids.push_back(engine->playSound(i == 32 ? 1 : 0, 0, 1.0f, 0.0f, 1.0f, false));
    for (int i = 1; i < 32; ++i)
        EXPECT_NE(ids[i], ids[0]);
    EXPECT_EQ(ids[32], ids[0]);
    // The reused source now holds buffer 1's AL buffer.
    EXPECT_EQ(static_cast<ALuint>(sourceBuffer(ids[0])), engine->bufferInfo(1).bufferId);
}

TEST_F(SoundEngineTest, LoopingSoundsAreNotCutOff)
{
    // Deviation kept on purpose: a loop that still sounds keeps its source.
    const std::uint32_t loop = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    // 40 plays, more than the 32 sources, never take the looping source while it sounds.
    for (int i = 0; i < 40; ++i) {
        std::uint32_t id = engine->playSound(1, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_LT(id, kKAPlayRefused);
        EXPECT_NE(id, loop);
    }
    EXPECT_EQ(sourceState(loop), AL_PLAYING);
    // Once stopped, the source is handed out again.
    engine->stopSound(loop);
    // Within one round of 32 plays, the stopped loop's source comes back.
    bool reused = false;
    for (int i = 0; i < 32; ++i)
        reused |= engine->playSound(1, 0, 1.0f, 0.0f, 1.0f, false) == loop;
    EXPECT_TRUE(reused);
}

// All 32 sources are paused mid-sound; each new play must still get a source, take buffer 1 and be
// playing.
TEST_F(SoundEngineTest, PausedSourcesTakeTheirNewBuffer)
{
    for (int i = 0; i < 32; ++i)
        engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    engine->pauseAllSounds();
    for (int i = 0; i < 32; ++i) {
        std::uint32_t id = engine->playSound(1, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_LT(id, kKAPlayRefused);
        EXPECT_EQ(static_cast<ALuint>(sourceBuffer(id)), engine->bufferInfo(1).bufferId);
        EXPECT_EQ(sourceState(id), AL_PLAYING);
    }
    // Only buffer 1's 882 Hz is heard, so no paused source kept its old buffer.
    EXPECT_NEAR(frequency(hear(2048)), 882, 30) << "the new sound is heard, not the paused one";
}

TEST_F(SoundEngineTest, NonInterruptibleGroupOnlyHandsOutFinishedSources)
{
    // Group 0 has 2 sources and group 1 has 30, together the 32 the engine has.
    const int sizes[] = {2, 30};
    ASSERT_TRUE(engine->defineSourceGroups(sizes, 2));
    engine->setSourceGroupNonInterruptible(0, true);
    EXPECT_LT(engine->playSound(1, 0, 1, 0, 1, false), kKAPlayRefused);
    EXPECT_LT(engine->playSound(1, 0, 1, 0, 1, false), kKAPlayRefused);
    const int start = engine->sourceGroup(0)->startIndex;
    EXPECT_EQ(engine->playSound(1, 0, 1, 0, 1, false), kKANoFreeSource);
    // The refused play must not move the group's start index.
    EXPECT_EQ(engine->sourceGroup(0)->startIndex, start);
    // Buffer 1 lasts 4410 frames; 1024 more let both sources reach their end, so the group can
    // hand one out.
    loopback.render(4410 + 1024); // past their end
    EXPECT_LT(engine->playSound(1, 0, 1, 0, 1, false), kKAPlayRefused);
}

TEST_F(SoundEngineTest, BlockedGroupsAndDisabledEngineRefuse)
{
    std::uint32_t id = engine->playSound(0, 0, 1, 0, 1, false);
    engine->setSourceGroupEnabled(0, true); // true blocks the group
    EXPECT_TRUE(engine->sourceGroupEnabled(0));
    // Blocking the group stops what already plays in it.
    EXPECT_EQ(sourceState(id), AL_STOPPED);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);
    engine->setSourceGroupEnabled(0, false);
    EXPECT_LT(engine->playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);

    id = engine->playSound(0, 0, 1, 0, 1, false);
    // Disabling the whole engine stops its sources too, and enabling it lets plays through again.
    engine->setEnabled(false);
    EXPECT_EQ(sourceState(id), AL_STOPPED);
    EXPECT_EQ(engine->playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);
    engine->setEnabled(true);
    EXPECT_LT(engine->playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);

    // Ids and groups outside the tables are refused, not read.
    EXPECT_EQ(engine->playSound(5, 0, 1, 0, 1, false), kKAPlayRefused);
    // Buffer id 5 has nothing loaded, -1 and 100000 lie outside the table, and group 3 does not
    // exist because only group 0 is defined.
    EXPECT_EQ(engine->playSound(-1, 0, 1, 0, 1, false), kKAPlayRefused);
    EXPECT_EQ(engine->playSound(100000, 0, 1, 0, 1, false), kKAPlayRefused);
    EXPECT_EQ(engine->playSound(0, 3, 1, 0, 1, false), kKAPlayRefused);
}

// Resuming a stopped source leaves it stopped; only a paused source plays on.
TEST_F(SoundEngineTest, ResumeOnlyResumesPausedSources)
{
    std::uint32_t id = engine->playSound(0, 0, 1, 0, 1, false);
    engine->pauseSound(id);
    EXPECT_EQ(sourceState(id), AL_PAUSED);
    engine->resumeSound(id);
    EXPECT_EQ(sourceState(id), AL_PLAYING);
    engine->stopSound(id);
    engine->resumeSound(id);
    EXPECT_EQ(sourceState(id), AL_STOPPED);
}

// Mute sets the listener gain to 0 but keeps the master gain; a master gain set while muted is
// applied only on unmute, here 0.3.
TEST_F(SoundEngineTest, MuteKeepsTheMasterGain)
{
    engine->setMasterGain(0.5f);
    engine->setMute(true);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    engine->playSound(0, 0, 1, 0, 1, false);
    EXPECT_LT(rms(hear()), 1e-4);
    engine->setMasterGain(0.3f);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    engine->setMute(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.3f);
    EXPECT_GT(rms(hear()), 0.05);
}

TEST_F(SoundEngineTest, SoundSourceHandles)
{
    // The handle holds one source for buffer 0 in group 0; 64 plays, twice the source count, never
    // take that source.
    std::unique_ptr<KASoundSource> handle = engine->soundSourceForSound(0, 0);
    ASSERT_TRUE(handle);
    const ALuint held = handle->sourceId();
    EXPECT_EQ(handle->soundId(), 0);
    // Buffer 0 lasts 1 s; after switching to buffer 1 the duration reads 4410 / 44100 = 0.1 s.
    EXPECT_FLOAT_EQ(handle->durationInSeconds(), 1.0f);
    // The engine's own plays never take a held source.
    for (int i = 0; i < 64; ++i)
        EXPECT_NE(engine->playSound(1, 0, 1, 0, 1, false), held);

    engine->stopAllSounds();
    handle->setGain(0.8f);
    EXPECT_TRUE(handle->play());
    EXPECT_TRUE(handle->isPlaying());
    // Muting a handle keeps its gain of 0.8 for when it is unmuted.
    handle->setMute(true);
    EXPECT_FLOAT_EQ(handle->gain(), 0.8f);
    EXPECT_LT(rms(hear()), 1e-4);
    handle->setMute(false);
    EXPECT_GT(rms(hear()), 0.05);
    handle->setPan(-1.0f);
    EXPECT_FLOAT_EQ(handle->pan(), -1.0f);
    EXPECT_FALSE(handle->setSoundId(7)) << "an id with no buffer is refused";
    EXPECT_TRUE(handle->setSoundId(1));
    EXPECT_FLOAT_EQ(handle->durationInSeconds(), 0.1f);
    // A disabled handle refuses to play.
    handle->setEnabled(false);
    EXPECT_FALSE(handle->play());

    handle.reset();
    bool reused = false;
    for (int i = 0; i < 32; ++i)
        reused |= engine->playSound(1, 0, 1, 0, 1, false) == held;
    EXPECT_TRUE(reused) << "releasing the handle frees its source";
}

// Mute and enable pass from the group to each of its targets: a target added while the group is
// muted is muted on arrival, and a removed target keeps its last state.
TEST_F(SoundEngineTest, TargetGroupPassesMuteOn)
{
    auto group = std::make_shared<KAAudioInterruptTargetGroup>();
    std::shared_ptr<KASoundSource> first = engine->soundSourceForSound(0, 0);
    group->addAudioInterruptTarget(first);
    group->setMute(true);
    EXPECT_TRUE(group->mute());
    EXPECT_TRUE(first->mute());
    std::shared_ptr<KASoundSource> later = engine->soundSourceForSound(1, 0);
    group->addAudioInterruptTarget(later);
    EXPECT_TRUE(later->mute()) << "muted on arrival";
    group->setEnabled(false);
    EXPECT_FALSE(first->enabled());
    group->removeAudioInterruptTarget(later.get());
    group->setEnabled(true);
    EXPECT_TRUE(first->enabled());
    EXPECT_FALSE(later->enabled());
}

TEST_F(SoundEngineTest, SourceGroupSizesAreChecked)
{
    const int tooMany[] = {20, 13};
    const int negative[] = {-1, 5};
    // 20 + 13 = 33 exceeds the 32 sources and a negative size is invalid; either refusal leaves
    // the single default group.
    EXPECT_FALSE(engine->defineSourceGroups(tooMany, 2));
    EXPECT_FALSE(engine->defineSourceGroups(negative, 2));
    EXPECT_EQ(engine->sourceGroupTotal(), 1u);

    // A group of no sources (a non-number counts 0) plays nothing and reads nothing out of bounds.
    kiln::ValueVector sizes{kiln::Value(4), kiln::Value("x"), kiln::Value(28)};
    // 4 + 0 + 28 = 32, so this definition is accepted.
    ASSERT_TRUE(engine->defineSourceGroups(sizes));
    EXPECT_EQ(engine->sourceGroupTotal(), 3u);
    // Group 1 has no sources, so the play finds none free rather than being refused.
    EXPECT_EQ(engine->playSound(0, 1, 1, 0, 1, false), kKANoFreeSource);
    EXPECT_LT(engine->playSound(0, 2, 1, 0, 1, false), kKAPlayRefused);
    // A group index past the table reads as false.
    EXPECT_FALSE(engine->sourceGroupEnabled(9));
}

TEST_F(SoundEngineTest, BufferTable)
{
    // 1 s mono 16-bit at 44100 Hz; a 1.5 s file reports 1.5 s, not a whole second.
    EXPECT_EQ(engine->bufferSizeInBytes(0), 88200);
    EXPECT_EQ(engine->bufferFrequencyInHertz(0), 44100);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(0), 1.0f);
    ASSERT_TRUE(writeWav16(dir.path("long.wav"), 1, 22050, 33075, sine(441)));
    ASSERT_TRUE(engine->loadBuffer(2, dir.path("long.wav")));
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(2), 1.5f);
    // Id 9 has nothing loaded, so size and duration both read -1.
    EXPECT_EQ(engine->bufferSizeInBytes(9), -1);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(9), -1.0f);

    // Growth by multiples of 16 entries.
    EXPECT_EQ(engine->bufferTotal(), 64);
    struct Case {
        int id;
        int total;
    } growth[] = {{64, 80}, {79, 80}, {80, 96}, {100, 112}};
    for (const Case& c : growth) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(engine->loadBuffer(c.id, dir.path("b.wav")));
        EXPECT_EQ(engine->bufferTotal(), c.total);
    }
    int16_t sample = 0;
    // An id of 1 << 30 is refused without growing the table, which stays at 112.
    EXPECT_FALSE(engine->loadBufferFromData(1 << 30, &sample, AL_FORMAT_MONO16, 2, 44100));
    EXPECT_EQ(engine->bufferTotal(), 112);

    // A failed load marks the entry; a later good load replaces it.
    EXPECT_FALSE(engine->loadBuffer(3, dir.path("missing.wav")));
    EXPECT_EQ(engine->bufferInfo(3).bufferState, kKABufferFailed);
    EXPECT_TRUE(engine->loadBuffer(3, dir.path("b.wav")));
    EXPECT_TRUE(engine->validateBufferId(3));
}

TEST_F(SoundEngineTest, UnloadDetachesEverySourceThatHoldsTheBuffer)
{
    std::uint32_t id = engine->playSound(0, 0, 1, 0, 1, true);
    ASSERT_LT(id, kKAPlayRefused);
    // A source that holds the buffer without the engine's bookkeeping knowing (attached directly).
    const ALuint stray = engine->sourceName(31);
    alSourcei(stray, AL_BUFFER, static_cast<ALint>(engine->bufferInfo(0).bufferId));
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    // Unloading stops the engine's own source, detaches the buffer from the stray source too, and
    // marks the entry empty so it can be loaded again.
    EXPECT_TRUE(engine->unloadBuffer(0));
    EXPECT_EQ(sourceState(id), AL_STOPPED);
    EXPECT_EQ(sourceBuffer(id), 0);
    EXPECT_EQ(sourceBuffer(stray), 0);
    EXPECT_EQ(engine->bufferInfo(0).bufferState, kKABufferEmpty);
    EXPECT_TRUE(engine->loadBuffer(0, dir.path("b.wav")));
}

// The loopback fixture counts one open on construction and one close on destruction, and the
// current context must be cleared afterwards.
TEST(SoundEngine, TeardownClosesWhatItOpened)
{
    Loopback loopback;
    {
        KASoundEngine engine;
        EXPECT_EQ(loopback.opened, 1);
        EXPECT_EQ(alcGetCurrentContext(), engine.openALContext());
    }
    EXPECT_EQ(loopback.closed, 1);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST(SoundEngine, NoDeviceRefusesEverything)
{
    // With a device hook that returns null, the engine does not function: loads, plays and handles
    // are refused, and stops are still called without a device.
    host::setAudioDeviceHooks({[](std::vector<ALCint>&) -> ALCdevice* { return nullptr; }, nullptr});
    KASoundEngine engine;
    EXPECT_FALSE(engine.functioning());
    int16_t sample = 0;
    EXPECT_FALSE(engine.loadBufferFromData(0, &sample, AL_FORMAT_MONO16, 2, 44100));
    EXPECT_EQ(engine.playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);
    engine.stopSound(5);
    engine.stopAllSounds();
    EXPECT_EQ(engine.soundSourceForSound(0, 0), nullptr);
    host::setAudioDeviceHooks({});
}

TEST(SoundEngine, NoContextMeansNoFreeSource)
{
    // A device on which no context can be made: the engine has no sources and says so.
    host::setAudioDeviceHooks({[](std::vector<ALCint>& attributes) -> ALCdevice* {
                                   // The attribute list is zero-terminated, and a frequency of -5
                                   // leaves the loopback device with no context.
                                   attributes = {ALC_FREQUENCY, -5, 0};
                                   return alcLoopbackOpenDeviceSOFT(nullptr);
                               },
                               nullptr});
    KASoundEngine engine;
    EXPECT_EQ(engine.openALContext(), nullptr);
    EXPECT_EQ(engine.sourceTotal(), 0);
    // Without a context, the master gain still reads its default of 1.
    EXPECT_FLOAT_EQ(engine.masterGain(), 1.0f);
    EXPECT_EQ(engine.playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);
    host::setAudioDeviceHooks({});
}

TEST(SoundEngine, PlayWithoutContextPostsBadContext)
{
    Loopback loopback;
    TempFolder dir;
    KASoundEngine engine;
    ASSERT_TRUE(writeWav16(dir.path("a.wav"), 1, 44100, 4410, sine(441)));
    ASSERT_TRUE(engine.loadBuffer(0, dir.path("a.wav")));
    int posted = 0;
    auto token = host::NotificationCenter::defaultCenter().addObserver(
        kKAN_BadAlContext, [&](const std::string&, const void*) { ++posted; });
    // With no current context, a play finds no source and posts kKAN_BadAlContext once; making the
    // engine's context current again lets it play.
    alcMakeContextCurrent(nullptr);
    EXPECT_EQ(engine.playSound(0, 0, 1, 0, 1, false), kKANoFreeSource);
    EXPECT_EQ(posted, 1);
    alcMakeContextCurrent(engine.openALContext());
    EXPECT_LT(engine.playSound(0, 0, 1, 0, 1, false), kKAPlayRefused);
    host::NotificationCenter::defaultCenter().removeObserver(token);
}
