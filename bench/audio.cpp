// Audio engine figures: playEffect of a loaded effect (time per call), and the first play of an
// unloaded effect against libsndfile's own decode of the same file (as a ratio, since the machines are
// shared and noisy). Runs on OpenAL Soft's null output.
#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KASimpleAudioEngine.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "tests/support/audio/SoundFiles.h"
#include "tests/support/core/TempFolder.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median of repeated timings of f, in microseconds.
template <typename F>
double medianMicros(int repetitions, F f)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long rawDecode(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return 0;
    std::vector<short> samples(static_cast<size_t>(info.frames) * info.channels);
    long got = static_cast<long>(sf_readf_short(file, samples.data(), info.frames));
    sf_close(file);
    return got;
}

} // namespace

int main()
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    const kiln::test::TempFolder folder("kiln-audio-bench");
    const std::string mono = folder.path("effect.mp3");
    const std::string stereo = folder.path("stereo.mp3");
    if (!audiotest::writeMp3(mono, 1, 44100, 44100, audiotest::sine(440)) ||
        !audiotest::writeMp3(stereo, 2, 44100, 44100, audiotest::sine(440)))
        return 1;

    auto* audio = KilnAudio::SimpleAudioEngine::getInstance();
    if (audio->playEffect(mono.c_str()) >= 0xFEEDBAB) {
        fprintf(stderr, "no audio output\n");
        return 1;
    }

    // playEffect of a loaded 1 s MP3.
    const int calls = 20000;
    std::vector<double> batches;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            audio->playEffect(mono.c_str());
        batches.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    std::sort(batches.begin(), batches.end());
    audio->stopAllEffects();
    printf("playEffect, loaded 1 s mono MP3:            %8.2f us per call (median of 5 x %d)\n", batches[2], calls);

    // First play of an unloaded file: unload, then play (decode, upload, play) against the raw decode.
    for (const std::string& path : {mono, stereo}) {
        const double first = medianMicros(31, [&] {
            audio->unloadEffect(path.c_str());
            audio->playEffect(path.c_str());
        });
        const double raw = medianMicros(31, [&] { rawDecode(path); });
        printf("first playEffect, 1 s %s MP3:            %8.1f us; libsndfile decode alone %8.1f us; ratio %.2f"
               " (%.1f%% of a 16.7 ms frame)\n",
               path == mono ? "mono  " : "stereo", first, raw, first / raw, first / 16667.0 * 100.0);
    }

    // Music streaming under load: queue underruns over 10 s of a looping 1 s stereo MP3 while two threads
    // keep two cores busy, as rendering does on a two-core machine.
    audio->playBackgroundMusic(stereo.c_str(), true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    const unsigned busy = 2;
    for (unsigned i = 0; i < busy; ++i)
        burners.emplace_back([&] {
            volatile double x = 0;
            while (!stop.load(std::memory_order_relaxed))
                x = x + std::sqrt(x + 1.0);
        });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (std::thread& t : burners)
        t.join();
    host::MusicPlayer* player =
        KASimpleAudioEngine::sharedEngine()->audioManager()->backgroundMusic()->audioSourcePlayer();
    printf("music streaming, 10 s with %u busy threads: %llu underruns, still playing: %s\n", busy,
           static_cast<unsigned long long>(player ? player->underruns() : 0),
           audio->isBackgroundMusicPlaying() ? "yes" : "no");
    audio->stopBackgroundMusic();

    KASimpleAudioEngine::end();
    return 0;
}
