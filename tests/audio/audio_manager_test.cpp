// The audio manager and its music channels: modes, transport, mute, interruptions, resigning, and the
// music as heard on a loopback device (players pumped by hand).
#include "tests/support/audio/AudioFixtures.h"

#include "host/AudioSession.h"
#include "host/MusicPlayer.h"
#include "host/NotificationCenter.h"
#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KAPropertyModifier.h"
#include "kiln/audio/ios/KASoundEngine.h"

#include <cmath>
#include <vector>

using namespace audiotest;

namespace {

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Players advance only when play() pumps them, so each test sets how far the music gets;
        // the sleeper adds each requested wait to slept instead of blocking, which lets the
        // interruption test read the total time spent between activation retries.
        host::MusicPlayer::setManualPumping(true);
        host::AudioSession::sharedInstance().setSleeper([this](double s) { slept += s; });
        // One second of 441 Hz: exactly 441 periods, so it loops without a seam.
        ASSERT_TRUE(writeWav16(dir.path("music.wav"), 1, 44100, 44100, sine(441, 0.5)));
        // 4410 frames at 44100 Hz is 0.1 s of tone, short enough for the completion tests to play
        // past its end in a few chunks.
        ASSERT_TRUE(writeWav16(dir.path("short.wav"), 1, 44100, 4410, sine(441, 0.5)));
        // A second, different file (stereo MP3, 882 Hz) so that loading it counts as a change of
        // file for the delegate test.
        ASSERT_TRUE(writeMp3(dir.path("other.mp3"), 2, 44100, 44100, sine(882, 0.5)));
        music = dir.path("music.wav");
    }
    void TearDown() override
    {
        // The manager is a process-wide singleton, so it is ended here rather than destroyed with
        // the fixture.
        KAAudioManager::end();
        // The next test in this process starts as the first would: default mode, a fresh session.
        KAAudioManager::configure(kKAModeMusicUnlessOtherAudio);
        host::AudioSession::sharedInstance().reset();
    }

    // configure must come before sharedManager for the mode to take effect when the singleton is
    // created; later calls return the same manager.
    KAAudioManager* manager(int mode = kKAModeEffectsAndMusic)
    {
        KAAudioManager::configure(mode);
        return KAAudioManager::sharedManager();
    }

    // Pumps the music players and renders, chunk by chunk, as the streaming threads would.
    std::vector<float> play(int frames)
    {
        // Collects what the loopback renders; the tests read it as two floats per frame, which is
        // why sample offsets are halved into frames.
        std::vector<float> out;
        while (frames > 0) {
            for (host::MusicPlayer* player : host::MusicPlayer::allPlayers())
                player->pump();
            // At most 1024 frames per pump, e.g. play(2500) renders 1024, 1024, then 452.
            const int chunk = frames < 1024 ? frames : 1024;
            std::vector<float> part = loopback.render(chunk);
            out.insert(out.end(), part.begin(), part.end());
            frames -= chunk;
        }
        // One last pump lets players react to the final chunk, such as reaching the end of the
        // file, before the caller checks state; play(0) does only this pump.
        for (host::MusicPlayer* player : host::MusicPlayer::allPlayers())
            player->pump();
        return out;
    }

    double playedSeconds()
    {
        // Position of the background-music channel's player, in seconds of file time.
        return KAAudioManager::sharedManager()->backgroundMusic()->audioSourcePlayer()->currentTime();
    }

    TempFolder dir;
    Loopback loopback;
    std::string music;
    double slept = 0;
};

} // namespace

// One manager is reused for every case, so each row changes only the other-audio flag and the
// mode; mode 2 is checked first without and then with other audio, and -1 and 7 check values
// outside that run.
TEST_F(AudioManagerTest, ModesChooseTheCategory)
{
    KAAudioManager* m = manager();
    struct Case {
        int mode;
        bool otherAudio;
        const char* category;
        bool music;
    } cases[] = {
        {0, false, host::kAudioSessionCategoryAmbient, false},
        {1, false, host::kAudioSessionCategorySoloAmbient, true},
        {2, false, host::kAudioSessionCategorySoloAmbient, true},
        {2, true, host::kAudioSessionCategoryAmbient, false},
        {3, false, host::kAudioSessionCategoryPlayback, true},
        {4, false, host::kAudioSessionCategoryPlayAndRecord, true},
        {7, true, host::kAudioSessionCategoryAmbient, false},
        {-1, false, host::kAudioSessionCategorySoloAmbient, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        host::AudioSession::sharedInstance().setOtherAudioPlaying(c.otherAudio);
        m->setMode(c.mode);
        EXPECT_EQ(host::AudioSession::sharedInstance().category(), c.category);
        EXPECT_EQ(m->willPlayBackgroundMusic(), c.music);
    }
}

TEST_F(AudioManagerTest, UnconfiguredManagerLeavesMusicToOtherAudio)
{
    // Set before the first sharedManager call, so the manager starts in the default mode TearDown
    // restored, with other audio already playing.
    host::AudioSession::sharedInstance().setOtherAudioPlaying(true);
    int initialised = 0;
    auto token = host::NotificationCenter::defaultCenter().addObserver(
        kKAN_AudioManagerInitialised, [&](const std::string&, const void*) {
            ++initialised;
            KAAudioManager::sharedManager(); // re-entering the class lock must not deadlock
        });
    KAAudioManager* m = KAAudioManager::sharedManager();
    // The nested sharedManager call inside the observer must not post the notification a second
    // time.
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(KAAudioManager::sharedManagerState(), kKAStateInitialised);
    EXPECT_EQ(m->mode(), kKAModeMusicUnlessOtherAudio);
    m->playBackgroundMusic(music, true);
    // The same state value MutedOrForbiddenMusicNeverStarts expects for a load that is not
    // started; a missing file leaves 0 instead.
    EXPECT_EQ(m->backgroundMusic()->state(), 1);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    host::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(AudioManagerTest, MusicIsHeardAndLoopsWithoutASeam)
{
    KAAudioManager* m = manager();
    m->playBackgroundMusic(music, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    // 2.5 s across two loop points: never a gap and never a jump larger than the tone's own slope.
    std::vector<float> out = play(44100 * 5 / 2);
    double worstJump = 0;
    // Starts past the first 1024 frames and steps by 2 so each difference is between consecutive
    // frames of the same channel.
    for (size_t i = 2 + 2048; i < out.size(); i += 2)
        worstJump = std::max(worstJump, double(std::fabs(out[i] - out[i - 2])));
    // The steepest step of a 0.5-amplitude sine at 441 Hz is 0.5·2π·441/44100 ≈ 0.0314 per frame;
    // the 1.2 factor gives about 0.0377 of headroom.
    EXPECT_LT(worstJump, 0.5 * 2 * M_PI * 441 / 44100 * 1.2);
    // Each window is 256 frames; a steady 0.5-amplitude sine has an RMS near 0.354, so anything
    // under 0.2 means part of the window went silent.
    for (size_t start = 2048; start + 512 <= out.size(); start += 512) {
        std::vector<float> window(out.begin() + start, out.begin() + start + 512);
        ASSERT_GT(rms(window), 0.2) << "gap at frame " << start / 2;
    }
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(host::MusicPlayer::allPlayers().front()->underruns(), 0u);

    // The game's music is MP3: its loop has no gap either (the encoder's padding is trimmed).
    ASSERT_TRUE(writeMp3(dir.path("loop.mp3"), 2, 44100, 44100, sine(441, 0.5)));
    m->playBackgroundMusic(dir.path("loop.mp3"), true);
    out = play(44100 * 5 / 2);
    // The MP3 check skips the first 2048 frames instead of 1024.
    for (size_t start = 4096; start + 512 <= out.size(); start += 512) {
        std::vector<float> window(out.begin() + start, out.begin() + start + 512);
        ASSERT_GT(rms(window), 0.2) << "gap at frame " << start / 2;
    }

    // Effects gain and mute belong to the effects: the music does not change.
    const double before = rms(play(4096));
    // Only the effects master gain changes; the ratio of music levels before and after must stay
    // within 5% of 1.
    m->soundEngine()->setMasterGain(0.1f);
    EXPECT_NEAR(rms(play(4096)) / before, 1.0, 0.05);
}

TEST_F(AudioManagerTest, Transport)
{
    KAAudioManager* m = manager();
    KALongAudioSource* channel = m->backgroundMusic();
    m->playBackgroundMusic(music, true);
    // 22050 frames is 0.5 s of file time.
    play(22050);
    EXPECT_NEAR(playedSeconds(), 0.5, 0.05);

    m->pauseBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // While paused, pumping and rendering produce silence and must not advance the position.
    EXPECT_LT(rms(play(4096)), 1e-4);
    const double at = playedSeconds();
    EXPECT_NEAR(at, 0.5, 0.05);
    m->resumeBackgroundMusic();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_GT(rms(play(4096)), 0.2);
    // 4096 frames add about 0.093 s to the position held at the pause.
    EXPECT_NEAR(playedSeconds(), at + 4096.0 / 44100, 0.03) << "resume continues from the position";

    // Playing the loaded file again starts it from the beginning.
    m->playBackgroundMusic(music, true);
    play(1024);
    EXPECT_LT(playedSeconds(), 0.05);

    m->stopBackgroundMusic();
    m->resumeBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying()) << "resume after stop does nothing";
    // After a stop, resume has nothing to continue, but rewind both resets and starts the channel.
    EXPECT_TRUE(channel->stopped());
    m->rewindBackgroundMusic();
    EXPECT_TRUE(m->isBackgroundMusicPlaying()) << "rewinding starts playback";
}

// A player that gets no step for longer than its queue lasts: the output plays all that was queued and
// its source stops. Paused then, the music keeps the place where it fell silent, and goes on from there.
TEST_F(AudioManagerTest, APauseAfterTheOutputRanDryKeepsWhereTheMusicFellSilent)
{
    KAAudioManager* m = manager();
    ASSERT_TRUE(writeWav16(dir.path("long.wav"), 1, 44100, 4 * 44100, sine(441, 0.5)));
    // A 4 s file, not looped, so the end of the file cannot refill the queue.
    m->playBackgroundMusic(dir.path("long.wav"), false);
    play(0); // the one step: the first buffers queued and started
    // Three seconds rendered with no pump in between, so only the buffers queued by the single
    // pump can sound.
    const std::vector<float> heard = loopback.render(3 * 44100);
    size_t sounding = heard.size();
    // Scans back from the end to the last sample louder than 1e-3; e.g. a last loud sample at
    // index 88199 gives 88200 samples, 44100 frames, 1.0 s.
    while (sounding > 0 && std::fabs(heard[sounding - 1]) < 1e-3f)
        --sounding;
    const double fellSilentAt = static_cast<double>(sounding / 2) / 44100;
    ASSERT_GT(fellSilentAt, 0.5);
    ASSERT_LT(fellSilentAt, 2.5) << "the queue outlasted the output: it never ran dry";

    m->pauseBackgroundMusic();
    // A pump so the player takes in the pause before its position is read.
    play(0);
    // The position must be where the sound stopped, not the 3 s the output ran.
    EXPECT_NEAR(playedSeconds(), fellSilentAt, 0.01);
    m->resumeBackgroundMusic();
    EXPECT_GT(rms(play(4096)), 0.2);
    EXPECT_NEAR(playedSeconds(), fellSilentAt + 4096.0 / 44100, 0.03) << "resume goes on from there";
}

TEST_F(AudioManagerTest, MutedOrForbiddenMusicNeverStarts)
{
    KAAudioManager* m = manager();
    // Mute is set before anything is loaded, so the first load already happens while muted.
    m->setMute(true);
    m->playBackgroundMusic(music, true);
    KALongAudioSource* channel = m->backgroundMusic();
    EXPECT_EQ(channel->state(), 1);
    // Loading with looping on sets the channel to loop without end (-1).
    EXPECT_EQ(channel->numberOfLoops(), -1);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    // The same file again, and a rewind, still do not start it.
    m->playBackgroundMusic(music, true);
    m->rewindBackgroundMusic();
    m->resumeBackgroundMusic();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_LT(rms(play(4096)), 1e-4);
    EXPECT_EQ(channel->audioSourcePlayer()->volume(), 0.0f) << "a load while muted stays silent";

    m->setMute(false);
    // With mute off, the mode alone must still keep the music from starting, even for a second
    // play of the same file.
    m->setMode(kKAModeEffectsOnly);
    m->playBackgroundMusic(music, true);
    m->playBackgroundMusic(music, true);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    m->setMode(kKAModeEffectsAndMusic);
    m->playBackgroundMusic(music, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    // Once allowed to play, the channel is back at full volume after the earlier muted load.
    EXPECT_EQ(channel->audioSourcePlayer()->volume(), 1.0f);
}

TEST_F(AudioManagerTest, DisablingMusicDoesNotRestartIt)
{
    KAAudioManager* m = manager();
    m->playBackgroundMusic(music, true);
    play(8192);
    // Disabling stops the music and rewinds it to the start rather than pausing it.
    m->setEnabled(false);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_LT(rms(play(4096)), 1e-4);
    EXPECT_LT(playedSeconds(), 0.01) << "rewound";
    m->setEnabled(true);
    m->playBackgroundMusic(music, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, BrokenFileIsRetried)
{
    KAAudioManager* m = manager();
    // This path does not exist yet, so the first play fails to load it.
    const std::string late = dir.path("late.wav");
    m->playBackgroundMusic(late, true);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(m->backgroundMusic()->state(), 0);
    // Volume and transport calls on the channel with no file loaded must be harmless; the 0.5
    // volume is kept and applied once the file loads.
    m->backgroundMusic()->setVolume(0.5f);
    m->pauseBackgroundMusic();
    m->stopBackgroundMusic();
    m->rewindBackgroundMusic();
    ASSERT_TRUE(writeWav16(late, 1, 44100, 44100, sine(441, 0.5)));
    // The same path is tried again now that the file exists, rather than the earlier failure being
    // remembered.
    m->playBackgroundMusic(late, true);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(m->backgroundMusic()->audioSourcePlayer()->volume(), 0.5f);
    EXPECT_GT(rms(play(8192)), 0.05);

    // Only channel indices 0 and 1 are used in these tests; 2 and -1 give no source.
    EXPECT_EQ(m->audioSourceForChannel(2), nullptr);
    EXPECT_EQ(m->audioSourceForChannel(-1), nullptr);
    // Loading into channel 5 returns null, while channel 1 returns a source.
    EXPECT_EQ(m->audioSourceLoad(music, 5), nullptr);
    EXPECT_NE(m->audioSourceLoad(music, 1), nullptr);
}

TEST_F(AudioManagerTest, ChangingFilesTellsTheDelegate)
{
    // Counts file-change callbacks: the first load of music.wav counts, its repeat does not, and
    // the MP3 counts again, giving 2.
    struct Recorder : KALongAudioSourceDelegate {
        int changes = 0;
        void kaAudioSourceFileDidChange(KALongAudioSource*) override { ++changes; }
    } recorder;
    KALongAudioSource* channel = manager()->audioSourceForChannel(1);
    channel->setDelegate(&recorder);
    channel->load(music);
    channel->load(music);
    channel->load(dir.path("other.mp3"));
    EXPECT_EQ(recorder.changes, 2);
    // Cleared because the channel belongs to the singleton and would otherwise keep a pointer to
    // this local recorder.
    channel->setDelegate(nullptr);
}

TEST_F(AudioManagerTest, FinishingIsReportedOnce)
{
    KAAudioManager* m = manager();
    int finished = 0;
    m->setBackgroundMusicCompletionListener([&] { ++finished; });
    m->playBackgroundMusic(dir.path("short.wav"), false);
    // 8192 frames outlast the 4410-frame file, so it ends during this call.
    play(8192);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(finished, 0) << "delivered only when the events are drained";
    host::MusicPlayer::drainEvents();
    // Draining twice still delivers the end only once.
    host::MusicPlayer::drainEvents();
    EXPECT_EQ(finished, 1);

    // Two more loops: three plays of 0.1 s, then the end.
    m->playBackgroundMusic(dir.path("short.wav"), false);
    // Two extra loops make 3 × 4410 = 13230 frames; 11182 frames keep it short of the end, and
    // 4096 more reach 15278, past it.
    m->backgroundMusic()->setNumberOfLoops(2);
    play(4410 * 3 - 2048);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    play(4096);
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    // Loops asked for once the whole file is already decoded and queued still count.
    m->playBackgroundMusic(dir.path("short.wav"), false);
    play(1024);
    // Loops are asked for after 1024 frames; 4410 × 4 = 17640 frames later the music must still be
    // playing.
    m->backgroundMusic()->setNumberOfLoops(-1);
    play(4410 * 4);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());

    // A file replaced before its end event is drained reports nothing.
    m->playBackgroundMusic(dir.path("short.wav"), false);
    play(8192);
    // The end event of short.wav is still pending when music.wav replaces it, so draining must not
    // call the listener.
    m->playBackgroundMusic(music, true);
    host::MusicPlayer::drainEvents();
    EXPECT_EQ(finished, 1);
    play(44100 * 2);
    EXPECT_TRUE(m->isBackgroundMusicPlaying()) << "looping forever never finishes";
    // Cleared so the listener, which captures the local counter by reference, is never called
    // after the test returns.
    m->setBackgroundMusicCompletionListener(nullptr);
}

TEST_F(AudioManagerTest, InterruptionsRestoreSessionAndContext)
{
    KAAudioManager* m = manager();
    host::AudioSession& session = host::AudioSession::sharedInstance();
    ALCcontext* context = m->soundEngine()->openALContext();
    m->playBackgroundMusic(music, true);

    const int attempts = session.activationAttempts();
    // The first begin adds one activation attempt; the repeated begin must add none.
    session.beginInterruption();
    session.beginInterruption();
    EXPECT_TRUE(m->interrupted());
    EXPECT_EQ(session.activationAttempts(), attempts + 1) << "a second begin changes nothing";
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(m->isBackgroundMusicPlaying()) << "the platform paused the player";

    // Three failed activations then a success make four attempts; the sleeper sums the waits
    // between them to 1.5 s.
    session.failNextActivations(3);
    session.endInterruption();
    EXPECT_FALSE(m->interrupted());
    EXPECT_EQ(session.activationAttempts(), attempts + 1 + 4);
    EXPECT_DOUBLE_EQ(slept, 1.5);
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(m->isBackgroundMusicPlaying()) << "the player was told the interruption ended";

    // An end without a begin does nothing; one that never manages to activate gives up after 11 tries.
    session.endInterruption();
    EXPECT_EQ(session.activationAttempts(), attempts + 5);
    // The begin adds one attempt (attempts + 6); the end then gives up after 11 failed tries, 5.0
    // s of waits, yet still makes the context current again.
    session.beginInterruption();
    session.failNextActivations(100);
    slept = 0;
    session.endInterruption();
    EXPECT_EQ(session.activationAttempts(), attempts + 6 + 11);
    EXPECT_DOUBLE_EQ(slept, 5.0);
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_FALSE(m->audioSessionActive());
    // Clears the leftover failures so later activations in this test process succeed.
    session.failNextActivations(0);
}

TEST_F(AudioManagerTest, BadContextResumesOnlyDuringAnInterruption)
{
    KAAudioManager* m = manager();
    ALCcontext* context = m->soundEngine()->openALContext();
    const int attempts = host::AudioSession::sharedInstance().activationAttempts();
    // With no interruption in progress, the bad-context notice makes no activation attempt.
    host::NotificationCenter::defaultCenter().postNotification(kKAN_BadAlContext);
    EXPECT_EQ(host::AudioSession::sharedInstance().activationAttempts(), attempts);

    // Called directly to mark the manager interrupted; the next bad-context notice then ends the
    // interruption and restores the context.
    m->audioSessionInterrupted();
    host::NotificationCenter::defaultCenter().postNotification(kKAN_BadAlContext);
    EXPECT_FALSE(m->interrupted());
    EXPECT_EQ(alcGetCurrentContext(), context);
}

TEST_F(AudioManagerTest, ResignStopAndResume)
{
    KAAudioManager* m = manager();
    // Resign stops the music and switches the category to Ambient; becoming active switches back
    // to SoloAmbient and restarts from the same place.
    m->setResignBehavior(kKAResignStopAndResume, true);
    m->playBackgroundMusic(music, true);
    play(22050);
    host::NotificationCenter::defaultCenter().postNotification("UIApplicationWillResignActiveNotification");
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(host::AudioSession::sharedInstance().category(), host::kAudioSessionCategoryAmbient);
    // Rendering while resigned must not move the position, so afterwards it is 0.5 s plus only the
    // 1024 frames played after becoming active.
    play(4096);
    host::NotificationCenter::defaultCenter().postNotification("UIApplicationDidBecomeActiveNotification");
    EXPECT_EQ(host::AudioSession::sharedInstance().category(), host::kAudioSessionCategorySoloAmbient);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    play(1024);
    EXPECT_NEAR(playedSeconds(), 0.5 + 1024.0 / 44100, 0.05) << "continues from where it was";

    // Paused at resign: stays stopped.
    m->pauseBackgroundMusic();
    m->applicationWillResignActive();
    m->applicationDidBecomeActive();
    EXPECT_FALSE(m->isBackgroundMusicPlaying());

    // Doing nothing changes nothing.
    m->setResignBehavior(kKAResignDoNothing, false);
    m->playBackgroundMusic(music, true);
    m->applicationWillResignActive();
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    m->applicationDidBecomeActive();
    host::NotificationCenter::defaultCenter().postNotification("UIApplicationWillTerminateNotification");
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
}

TEST_F(AudioManagerTest, FadeOutReachesSilenceOnTime)
{
    KAAudioManager* m = manager();
    m->playBackgroundMusic(music, true);
    play(4096);
    // Fades channel 0 from 1.0 to 0.0 and, once complete, stops its target; the checks below
    // expect that to leave the channel paused.
    KALongAudioSourceFader fader(m->sharedAudioSourceForChannel(0), kKAInterpolationLinear, 1.0f, 0.0f);
    fader.setStopTargetWhenComplete(true);
    // Half a second in 1024-frame steps.
    const int steps = 22050 / 1024;
    double first = 0, last = 0;
    // steps is 22050 / 1024 = 21, so the loop passes 1/21 up to 22/21; the last value is beyond
    // 1.0, which completes the fade.
    for (int i = 1; i <= steps + 1; ++i) {
        fader.modify(float(i) / steps);
        double level = rms(play(1024));
        if (i == 1)
            first = level;
        // i = 20 is the last measured step, at 20/21 of the fade; with a linear fall from 1.0 the
        // volume there is about 0.05, well under 15% of the first step.
        if (i == steps - 1)
            last = level;
    }
    EXPECT_GT(first, 0.2);
    EXPECT_LT(last, first * 0.15);
    EXPECT_EQ(m->backgroundMusic()->volume(), 0.0f);
    EXPECT_FALSE(m->isBackgroundMusicPlaying()) << "the completed fade paused the channel";
    EXPECT_TRUE(m->backgroundMusic()->paused());
    EXPECT_LT(rms(play(2048)), 1e-4);
}

TEST_F(AudioManagerTest, SecondManagerIsAnAssertion)
{
    manager();
    // A second manager while the shared one exists must abort with this message.
    EXPECT_DEATH(KAAudioManager(1), "Attempted to allocate a second instance of a singleton.");
}

TEST_F(AudioManagerTest, InterruptionEndsOnlyForThePlayersItPaused)
{
    // Counts end-of-interruption callbacks per delegate.
    struct Recorder : host::MusicPlayerDelegate {
        int ended = 0;
        void audioPlayerEndInterruption(host::MusicPlayer*) override { ++ended; }
    };
    Recorder first, second;
    host::AudioSession& session = host::AudioSession::sharedInstance();
    auto player = host::MusicPlayer::createWithContentsOfFile(music, nullptr);
    ASSERT_NE(player, nullptr);
    player->setDelegate(&first);
    player->play();
    session.beginInterruption();
    EXPECT_FALSE(player->isPlaying());
    // During the interruption the player is replaced; its successor may well take its address.
    player.reset();
    player = host::MusicPlayer::createWithContentsOfFile(music, nullptr);
    ASSERT_NE(player, nullptr);
    player->setDelegate(&second);
    // Neither player is told the interruption ended: the first no longer exists, and the second
    // was made after the interruption began.
    session.endInterruption();
    EXPECT_EQ(first.ended, 0);
    EXPECT_EQ(second.ended, 0) << "a player made after the beginning was never paused by it";
    EXPECT_FALSE(player->isPlaying());
}
