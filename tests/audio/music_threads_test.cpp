// The threads of the audio engine: music players streaming on their own threads, buffers loaded in the
// background while effects play, and the manager created on a background operation. Runs on OpenAL
// Soft's null output in real time.
#include "tests/support/audio/AudioFixtures.h"
#include "tests/support/core/Eventually.h"

#include "host/MusicPlayer.h"
#include "host/NotificationCenter.h"
#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KASoundEngine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace audiotest;
using namespace std::chrono_literals;

namespace {

using kiln::test::eventually;

} // namespace

// Half-second files, so that a file played once fits in the player's first buffers: when its thread
// gets no core for that long, the output plays it through meanwhile, and the thread's next step finds
// the end, sets the position back to 0 and posts the finished event. So no wait here is for a position
// of a file played once; each waits for something that stays: the finished event, a position of a
// looping file (which goes round until stopped), or a step the test runs itself.
TEST(MusicThreads, StreamingPlayerOnItsThread)
{
    TempFolder dir;
    const std::string low = dir.path("low.mp3"), high = dir.path("high.mp3");
    ASSERT_TRUE(writeMp3(low, 2, 44100, 44100 / 2, sine(441)));
    ASSERT_TRUE(writeMp3(high, 2, 44100, 44100 / 2, sine(882)));
    KAAudioManager::configure(kKAModeEffectsAndMusic);
    KAAudioManager* m = KAAudioManager::sharedManager();
    ASSERT_TRUE(m->soundEngine()->functioning());

    // Finished events reach the main thread through the poster, as the scheduler's queue would carry them.
    std::atomic<int> posted{0};
    host::MusicPlayer::setEventPoster([&] { ++posted; });
    int finished = 0;
    m->setBackgroundMusicCompletionListener([&] { ++finished; });

    // Played once, the file ends on its thread, which rewinds it and posts the finished event.
    m->playBackgroundMusic(low, false);
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    ASSERT_TRUE(eventually([&] { return posted.load() > 0; })) << "the file never finished";
    EXPECT_FALSE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(m->backgroundMusic()->audioSourcePlayer()->currentTime(), 0.0);
    host::MusicPlayer::drainEvents();
    EXPECT_EQ(finished, 1);

    // Looping, the file streams until stopped. The cross-fade's per-frame volume changes come from this
    // thread meanwhile, until the player's thread, the only one moving it, has moved the position
    // from the start; it is back there only at the instant of each wrap.
    m->playBackgroundMusic(high, true);
    host::MusicPlayer* player = m->backgroundMusic()->audioSourcePlayer();
    ASSERT_NE(player, nullptr);
    int frame = 0;
    EXPECT_TRUE(eventually([&] { return frame >= 20 && player->currentTime() > 0.0; },
                           [&] { m->backgroundMusic()->setVolume(1.0f - static_cast<float>(frame++ % 20) / 20.0f); }))
        << "the looping file never streamed";

    m->pauseBackgroundMusic();
    // The first streaming step after the pause takes it in. Steps are serialised, so the test runs
    // one itself rather than guessing from the clock when the player's thread has: from then on the
    // position stays where it is, through any number of further steps on either thread.
    player->pump();
    const double pausedAt = player->currentTime();
    EXPECT_FALSE(player->isPlaying());
    for (int i = 0; i < 3; ++i)
        player->pump();
    EXPECT_EQ(player->currentTime(), pausedAt) << "a paused player does not move";

    // Resumed, it streams on, and leaves the paused position but for an instant each round.
    m->resumeBackgroundMusic();
    ASSERT_TRUE(eventually([&] { return player->currentTime() != pausedAt; })) << "the resumed file never streamed";

    // Replaced while it streams: its thread stops mid-stream, and the new file loops on a thread of its own.
    const std::uint64_t replaced = player->serial();
    m->playBackgroundMusic(low, true);
    host::MusicPlayer* looping = m->backgroundMusic()->audioSourcePlayer();
    ASSERT_NE(looping, nullptr);
    EXPECT_NE(looping->serial(), replaced);
    // Moved near its end, it shows a position short of that point only once it has wrapped, and then
    // for nine tenths of every round; had it ended instead, it would stay at 0.
    looping->setCurrentTime(0.45);
    EXPECT_TRUE(eventually([&] {
        const double now = looping->currentTime();
        return now > 0.0 && now < 0.45;
    })) << "the loop never wrapped";
    EXPECT_TRUE(m->isBackgroundMusicPlaying());
    EXPECT_EQ(posted.load(), 1) << "a looping file, or one replaced, does not finish";
    host::MusicPlayer::setEventPoster(nullptr);
    m->setBackgroundMusicCompletionListener(nullptr);
    KAAudioManager::end();
}

// A position asked for reads back from the moment it is asked for: the step that takes it in on the
// player's thread shows neither the position from before nor any other in between.
TEST(MusicThreads, APositionAskedForReadsBackWhileTheThreadTakesItIn)
{
    TempFolder dir;
    ASSERT_TRUE(writeMp3(dir.path("music.mp3"), 2, 44100, 2 * 44100, sine(441)));
    std::string error;
    auto player = host::MusicPlayer::createWithContentsOfFile(dir.path("music.mp3"), &error);
    ASSERT_NE(player, nullptr) << error;
    player->prepareToPlay(); // its thread, woken by each request
    // Paused, the player takes each request in one step and leaves the position there; reading all
    // through that step catches any other value it shows.
    int other = 0;
    for (int i = 0; i < 200; ++i) {
        const double asked = i % 2 ? 0.5 : 1.5;
        player->setCurrentTime(asked);
        for (int read = 0; read < 1000; ++read)
            other += player->currentTime() != asked;
    }
    EXPECT_EQ(other, 0);
    EXPECT_FALSE(player->isPlaying());
}

TEST(MusicThreads, BuffersLoadInTheBackgroundWhileEffectsPlay)
{
    TempFolder dir;
    KASoundEngine engine;
    ASSERT_TRUE(engine.functioning());
    ASSERT_TRUE(writeWav16(dir.path("now.wav"), 1, 22050, 2205, sine(441)));
    ASSERT_TRUE(engine.loadBuffer(0, dir.path("now.wav")));
    std::vector<KABufferLoadRequest> requests;
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir.path("bg" + std::to_string(i) + ".mp3");
        ASSERT_TRUE(writeMp3(path, 1, 22050, 22050, sine(441)));
        // Ids past the table's end make the loader grow it while this thread reads it.
        requests.push_back({path, 70 + 20 * i});
    }
    std::mutex mutex;
    bool complete = false;
    std::thread::id postedOn;
    auto token = host::NotificationCenter::defaultCenter().addObserver(kKAN_AsynchLoadComplete,
                                                                       [&](const std::string&, const void*) {
                                                                           std::lock_guard<std::mutex> lock(mutex);
                                                                           complete = true;
                                                                           postedOn = std::this_thread::get_id();
                                                                       });
    engine.loadBuffersAsynchronously(requests);
    int played = 0;
    for (bool finished = false; !finished;) {
        played += engine.playSound(0, 0, 1, 0, 1, false) < kKAPlayRefused;
        engine.validateBufferId(110);
        engine.bufferDurationInSeconds(90);
        std::lock_guard<std::mutex> lock(mutex);
        finished = complete;
    }
    EXPECT_GT(played, 0);
    EXPECT_NE(postedOn, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(engine.asynchLoadProgress(), 1.0f);
    for (const KABufferLoadRequest& request : requests)
        EXPECT_TRUE(engine.validateBufferId(request.soundId)) << request.soundId;
    EXPECT_EQ(engine.bufferTotal(), 112);

    // Nothing to load: complete as soon as the loader gets to it, however long a loaded machine keeps
    // it waiting; the completion is posted from within the load, so it has come once the loads end.
    {
        std::lock_guard<std::mutex> lock(mutex);
        complete = false;
    }
    engine.setAsynchLoadProgress(0.5f);
    engine.loadBuffersAsynchronously({});
    engine.waitForAsynchronousLoads();
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(complete);
    }
    EXPECT_FLOAT_EQ(engine.asynchLoadProgress(), 1.0f);
    host::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(MusicThreads, WaitingForLoadsLetsAFinishedLoadQueueTheNext)
{
    TempFolder dir;
    KASoundEngine engine;
    ASSERT_TRUE(engine.functioning());
    ASSERT_TRUE(writeWav16(dir.path("first.wav"), 1, 22050, 2205, sine(441)));
    ASSERT_TRUE(writeWav16(dir.path("second.wav"), 1, 22050, 2205, sine(441)));
    std::atomic<int> completions{0};
    auto token = host::NotificationCenter::defaultCenter().addObserver(
        kKAN_AsynchLoadComplete, [&](const std::string&, const void*) {
            if (completions++ == 0) {
                // The main thread is waiting by now; the next batch is queued from the loader's thread.
                std::this_thread::sleep_for(100ms);
                engine.loadBuffersAsynchronously({{dir.path("second.wav"), 1}});
            }
        });
    engine.loadBuffersAsynchronously({{dir.path("first.wav"), 0}});
    auto waited = std::async(std::launch::async, [&] { engine.waitForAsynchronousLoads(); });
    if (!eventually([&] { return kiln::test::isReady(waited); })) {
        ADD_FAILURE() << "waiting for the loads never returns: the loader cannot queue its next batch";
        std::fflush(nullptr);
        std::_Exit(1); // the waiting thread holds what the engine's destructor needs
    }
    EXPECT_EQ(completions.load(), 2);
    EXPECT_TRUE(engine.validateBufferId(0));
    EXPECT_TRUE(engine.validateBufferId(1));
    host::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(MusicThreads, ManagerCreatedOnceWhenRaced)
{
    std::atomic<int> notified{0};
    auto token = host::NotificationCenter::defaultCenter().addObserver(
        kKAN_AudioManagerInitialised, [&](const std::string&, const void*) { ++notified; });
    KAAudioManager::initAsynchronously(kKAModeEffectsAndMusic);
    KAAudioManager::initAsynchronously(kKAModeEffectsOnly); // only the first counts
    KAAudioManager* mine = KAAudioManager::sharedManager();
    KAAudioManager::waitForAsynchronousInitialisation();
    EXPECT_EQ(KAAudioManager::sharedManager(), mine);
    EXPECT_EQ(notified.load(), 1);
    EXPECT_EQ(mine->mode(), kKAModeEffectsAndMusic);
    EXPECT_EQ(KAAudioManager::sharedManagerState(), kKAStateInitialised);
    host::NotificationCenter::defaultCenter().removeObserver(token);
    KAAudioManager::end();
}
