// The baked sounds as a player hears them: each at the loudness of its role (ITU BS.1770), with its
// energy where tablet speakers play, room left for an effect over the music, clean starts and ends,
// and music of sixteen bars that does not repeat itself.
#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kAudio = std::string(KILN_BAKED_BUNDLE) + "/ipad/audio/";

struct Decoded {
    int rate = 0;
    std::vector<float> samples;
};

Decoded decode(const std::string& file)
{
    Decoded d;
    SF_INFO info{};
    SNDFILE* f = sf_open((kAudio + file).c_str(), SFM_READ, &info);
    if (!f)
        return d;
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    if (info.channels != 1 || got <= 0)
        return d;
    all.resize(size_t(got));
    d.rate = info.samplerate;
    d.samples = std::move(all);
    return d;
}

// Integrated loudness as the game plays the sound: a loop over a few seconds of repeats, a one-shot
// shorter than one 400 ms gating block repeated end to end (its loudness over its own length).
double loudness(const Decoded& d, bool loop)
{
    size_t repeats = 1;
    const size_t n = d.samples.size();
    if (loop)
        repeats = std::max<size_t>(2, size_t(std::ceil(3.0 * d.rate / double(n))));
    else if (n < size_t(d.rate) * 2 / 5)
        repeats = size_t(std::ceil(0.4 * d.rate / double(n)));
    ebur128_state* st = ebur128_init(1, unsigned(d.rate), EBUR128_MODE_I);
    if (!st)
        return -HUGE_VAL;
    for (size_t k = 0; k < repeats; ++k)
        ebur128_add_frames_float(st, d.samples.data(), n);
    double out = -HUGE_VAL;
    if (ebur128_loudness_global(st, &out) != EBUR128_SUCCESS)
        out = -HUGE_VAL;
    ebur128_destroy(&st);
    return out;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t j = 0; j < len / 2; ++j, w *= step) {
                std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// The power spectrum of samples [from, to) (DC left out), with the helpers that read it.
struct Spectrum {
    std::vector<double> power; // bin i is i * hzPerBin
    double hzPerBin = 0;

    Spectrum(const Decoded& d, size_t from = 0, size_t to = SIZE_MAX)
    {
        to = std::min(to, d.samples.size());
        size_t n = 1;
        while (n < to - from)
            n <<= 1;
        std::vector<std::complex<double>> a(n);
        for (size_t i = from; i < to; ++i)
            a[i - from] = d.samples[i];
        fft(a);
        power.assign(n / 2, 0.0);
        for (size_t i = 1; i < n / 2; ++i)
            power[i] = std::norm(a[i]);
        hzPerBin = double(d.rate) / double(n);
    }
    // The share of the energy in [lo, hi) Hz.
    double share(double lo, double hi) const
    {
        double in = 0, total = 0;
        for (size_t i = 1; i < power.size(); ++i) {
            total += power[i];
            double hz = double(i) * hzPerBin;
            if (hz >= lo && hz < hi)
                in += power[i];
        }
        return total > 0 ? in / total : 0;
    }
    double centroid() const
    {
        double weighted = 0, total = 0;
        for (size_t i = 1; i < power.size(); ++i)
            weighted += power[i] * double(i) * hzPerBin, total += power[i];
        return total > 0 ? weighted / total : 0;
    }
};

double shareBelow(const Decoded& d, double hz) { return Spectrum(d).share(0, hz); }

double dbfs(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-12)); }

// RMS level of samples [from, to) in dBFS.
double rmsDb(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? 10 * std::log10(std::max(sum / double(to - from), 1e-24)) : -240;
}

// Loudness by role, in LUFS: the music; one-shot effects over it; the big events (a blast, the
// result jingles, the high-score ticket); the push, repeated every half second while the worker
// shoves; the footsteps; the belt and the robot, which run for minutes under everything; and the
// last seconds' warning, which must be heard over the music.
enum Role { Music, Effect, Event, Push, Steps, Bed, Warning };
const double kTarget[] = {-24, -20, -16, -24, -30, -34, -21};

struct Expected {
    const char* file;
    Role role;
    bool loop;
};

const Expected kSounds[] = {
    {"bg.mp3", Music, true},        {"game.mp3", Music, true},           {"tap.mp3", Effect, false},
    {"walk.mp3", Steps, true},      {"push.mp3", Push, false},           {"merge.mp3", Effect, false},
    {"door.mp3", Effect, false},    {"fall.mp3", Effect, false},         {"convery.mp3", Bed, true},
    {"robot_walk.mp3", Bed, true},  {"teleport_in.mp3", Effect, false},  {"teleport_out.mp3", Effect, false},
    {"shock.mp3", Effect, false},   {"explosion.mp3", Event, false},     {"powerup.mp3", Effect, false},
    {"timer.mp3", Warning, true},   {"lightbulb.mp3", Effect, false},    {"you_win.mp3", Event, false},
    {"you_lose.mp3", Event, false}, {"new_highscore.mp3", Event, false},
};

TEST(SoundLevels, EachSoundSitsAtItsRolesLoudnessWithItsEnergyAbove150Hz)
{
    for (const Expected& s : kSounds) {
        SCOPED_TRACE(s.file);
        Decoded d = decode(s.file);
        ASSERT_FALSE(d.samples.empty()) << "does not decode";
        EXPECT_NEAR(loudness(d, s.loop), kTarget[s.role], s.role == Music ? 0.5 : 1.0);
        EXPECT_LE(shareBelow(d, 150), 0.5) << "most of it is below what small speakers play";
    }
}

// The highest sample of a one-shot played over a looping track from `offset` on, and the true peak
// (4x oversampled) of the same mix.
double mixedPeak(const Decoded& shot, const Decoded& music, size_t offset)
{
    const size_t n = music.samples.size();
    const float* m = music.samples.data();
    double peak = 0;
    for (size_t i = 0, j = offset % n; i < shot.samples.size(); ++i, j = j + 1 == n ? 0 : j + 1)
        peak = std::max(peak, double(std::fabs(shot.samples[i] + m[j])));
    return peak;
}

double mixedTruePeak(const Decoded& shot, const Decoded& music, size_t offset)
{
    std::vector<float> mix(shot.samples.size());
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = shot.samples[i] + music.samples[(offset + i) % music.samples.size()];
    ebur128_state* st = ebur128_init(1, unsigned(shot.rate), EBUR128_MODE_TRUE_PEAK);
    if (!st)
        return HUGE_VAL;
    ebur128_add_frames_float(st, mix.data(), mix.size());
    double peak = HUGE_VAL;
    if (ebur128_true_peak(st, 0, &peak) != EBUR128_SUCCESS)
        peak = HUGE_VAL;
    ebur128_destroy(&st);
    return peak;
}

TEST(SoundLevels, EveryOneShotOverEitherMusicStaysUnderMinusOneDbfs)
{
    const Decoded tracks[] = {decode("bg.mp3"), decode("game.mp3")};
    for (const Decoded& music : tracks)
        ASSERT_FALSE(music.samples.empty());
    for (const Expected& s : kSounds) {
        if (s.loop)
            continue;
        const Decoded shot = decode(s.file);
        ASSERT_FALSE(shot.samples.empty()) << s.file;
        for (size_t t = 0; t < 2; ++t) {
            SCOPED_TRACE(std::string(s.file) + (t ? " over game.mp3" : " over bg.mp3"));
            const Decoded& music = tracks[t];
            // 200 starts spread over the track; the three worst by sample peak are measured again
            // between the samples.
            std::vector<std::pair<double, size_t>> peaks;
            for (size_t k = 0; k < 200; ++k) {
                size_t offset = k * music.samples.size() / 200;
                peaks.emplace_back(mixedPeak(shot, music, offset), offset);
            }
            std::sort(peaks.rbegin(), peaks.rend());
            EXPECT_LE(dbfs(peaks[0].first), -1.0) << "sample peak, starting at sample " << peaks[0].second;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LE(dbfs(mixedTruePeak(shot, music, peaks[k].second)), -1.0)
                    << "true peak, starting at sample " << peaks[k].second;
        }
    }
}

TEST(SoundLevels, TheBedsTogetherSitSixLuUnderTheLevelMusicAndTheWarningOverIt)
{
    // The belt and the robot loop together through a level; summed over a few seconds they stay in
    // the background of the level music.
    const Decoded belt = decode("convery.mp3"), robot = decode("robot_walk.mp3"), music = decode("game.mp3"),
                  warning = decode("timer.mp3");
    ASSERT_FALSE(belt.samples.empty() || robot.samples.empty() || music.samples.empty() || warning.samples.empty());
    Decoded beds{belt.rate, std::vector<float>(size_t(belt.rate) * 6)};
    for (size_t i = 0; i < beds.samples.size(); ++i)
        beds.samples[i] = belt.samples[i % belt.samples.size()] + robot.samples[i % robot.samples.size()];
    const double musicLufs = loudness(music, true);
    EXPECT_LE(loudness(beds, false), musicLufs - 6);
    // The last seconds' tick-tock is heard on top of the music, and has its click where the music
    // is thin.
    EXPECT_GE(loudness(warning, true), musicLufs + 2);
    EXPECT_GE(Spectrum(warning).share(3000, 4000), 0.10);
}

TEST(SoundLevels, ThePushIsACardboardThudAndAScrapeWithNoHiss)
{
    const Decoded push = decode("push.mp3");
    ASSERT_FALSE(push.samples.empty());
    // Most of the first 60 ms is the thud, 150-450 Hz.
    EXPECT_GE(Spectrum(push, 0, size_t(0.06 * push.rate)).share(150, 450), 0.5);
    // The scrape is low-passed: almost nothing above 5 kHz.
    EXPECT_LE(Spectrum(push).share(5000, 1e9), 0.01);
}

TEST(SoundLevels, EverySoundStartsAtSilenceAndEveryOneShotDiesAwayBeforeItsEnd)
{
    for (const Expected& s : kSounds) {
        SCOPED_TRACE(s.file);
        const Decoded d = decode(s.file);
        ASSERT_FALSE(d.samples.empty());
        const std::vector<float>& x = d.samples;
        // No click in: a loop too, the first time it starts.
        EXPECT_LE(dbfs(std::fabs(x[0])), -40.0);
        if (s.loop)
            continue;
        const size_t ms = size_t(d.rate) / 1000, n = x.size();
        EXPECT_LE(rmsDb(x, n - 10 * ms, n), -60.0) << "the last 10 ms";
        // The jingles and the blast ring out: no note faded at the last moment, the 50 ms before
        // the final 80 ms are already 30 dB under the sound's loudest 50 ms.
        if (s.role != Event)
            continue;
        double loudest = -240;
        for (size_t at = 0; at + 50 * ms <= n; at += 5 * ms)
            loudest = std::max(loudest, rmsDb(x, at, at + 50 * ms));
        EXPECT_LE(rmsDb(x, n - 130 * ms, n - 80 * ms), loudest - 30) << "still sounding before the end";
    }
}

TEST(SoundLevels, TheLoudnessMeasureTellsLevelsAndBassApart)
{
    // The standard's reference: a full-scale 1 kHz sine reads -3.01 LUFS, so one of peak 0.1 reads
    // -23; ten times the amplitude reads 20 LU more.
    Decoded quiet{22050, std::vector<float>(22050 * 2)}, loud = quiet, bass = quiet;
    for (size_t i = 0; i < quiet.samples.size(); ++i) {
        double t = double(i) / 22050;
        quiet.samples[i] = float(0.1 * std::sin(2 * M_PI * 1000 * t));
        loud.samples[i] = 10 * quiet.samples[i];
        bass.samples[i] = float(0.5 * std::sin(2 * M_PI * 80 * t) + 0.1 * std::sin(2 * M_PI * 1000 * t));
    }
    EXPECT_NEAR(loudness(quiet, false), -23.0, 0.2);
    EXPECT_NEAR(loudness(loud, false) - loudness(quiet, false), 20, 0.1);
    EXPECT_GT(shareBelow(bass, 150), 0.9);
    EXPECT_LT(shareBelow(quiet, 150), 0.01);
    // A 50 ms click repeated end to end reads as loud as the same click held for its own length.
    Decoded click{22050, std::vector<float>(quiet.samples.begin(), quiet.samples.begin() + 1102)};
    EXPECT_NEAR(loudness(click, false), loudness(quiet, false), 0.3);
}

TEST(SoundLevels, MusicIsBrightInBothSectionsAndHasAQuietLowEnd)
{
    const struct {
        const char* file;
        bool bright; // the menu's bells and whistle, voiced high with the percussion over them
    } tracks[] = {{"bg.mp3", true}, {"game.mp3", false}};
    for (const auto& t : tracks) {
        const Decoded d = decode(t.file);
        ASSERT_FALSE(d.samples.empty()) << t.file;
        const size_t half = d.samples.size() / 2;
        for (size_t section = 0; section < 2; ++section) {
            SCOPED_TRACE(std::string(t.file) + (section ? " section B" : " section A"));
            const Spectrum s(d, section * half, (section + 1) * half);
            // The bass's sub an octave down: there, but under the mids.
            EXPECT_GE(s.share(0, 150), 0.05);
            EXPECT_LE(s.share(0, 150), 0.15);
            if (!t.bright)
                continue;
            EXPECT_GE(s.centroid(), 700.0);
            EXPECT_GE(s.share(1000, 4000), 0.12);
        }
    }
}

double correlation(const std::vector<float>& s, size_t a, size_t b, size_t n)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(s[a + i]) * s[b + i];
        aa += double(s[a + i]) * s[a + i];
        bb += double(s[b + i]) * s[b + i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 1;
}

TEST(SoundLevels, MusicHasSixteenDistinctBarsInTwoSections)
{
    const struct {
        const char* file;
        size_t samples; // 16 bars
    } tracks[] = {{"bg.mp3", 635040}, {"game.mp3", 705600}};
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.file);
        Decoded d = decode(t.file);
        ASSERT_EQ(d.samples.size(), t.samples);
        const size_t bar = t.samples / 16;
        double sameBar = 0, worst = 0;
        for (size_t a = 0; a < 16; ++a)
            for (size_t b = a + 1; b < 16; ++b) {
                double r = correlation(d.samples, a * bar, b * bar, bar);
                worst = std::max(worst, r);
                if (b == a + 8)
                    sameBar = std::max(sameBar, r);
            }
        // The second eight bars are a section of their own, not the first eight again.
        EXPECT_LT(sameBar, 0.6);
        // And no bar is a copy of another.
        EXPECT_LT(worst, 0.95);
    }
}

} // namespace
