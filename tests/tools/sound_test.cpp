// The baked sounds as a player hears them: each at the loudness of its role (ITU BS.1770), with its
// energy where tablet speakers play, and music of sixteen bars that does not repeat itself.
#include <gtest/gtest.h>

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
    if (!f) return d;
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    if (info.channels != 1 || got <= 0) return d;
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
    if (loop) repeats = std::max<size_t>(2, size_t(std::ceil(3.0 * d.rate / double(n))));
    else if (n < size_t(d.rate) * 2 / 5) repeats = size_t(std::ceil(0.4 * d.rate / double(n)));
    ebur128_state* st = ebur128_init(1, unsigned(d.rate), EBUR128_MODE_I);
    if (!st) return -HUGE_VAL;
    for (size_t k = 0; k < repeats; ++k) ebur128_add_frames_float(st, d.samples.data(), n);
    double out = -HUGE_VAL;
    if (ebur128_loudness_global(st, &out) != EBUR128_SUCCESS) out = -HUGE_VAL;
    ebur128_destroy(&st);
    return out;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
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

// The share of the signal's energy below `hz`, from its spectrum (DC left out).
double shareBelow(const Decoded& d, double hz)
{
    size_t n = 1;
    while (n < d.samples.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < d.samples.size(); ++i) a[i] = d.samples[i];
    fft(a);
    double low = 0, total = 0;
    for (size_t i = 1; i < n / 2; ++i) {
        double p = std::norm(a[i]);
        total += p;
        if (double(i) * d.rate / double(n) < hz) low += p;
    }
    return total > 0 ? low / total : 0;
}

enum Role { Effect, Event, Bed, Music };

struct Expected {
    const char* file;
    Role role;
    bool loop;
};

const Expected kSounds[] = {
    {"bg.mp3", Music, true},          {"game.mp3", Music, true},         {"tap.mp3", Effect, false},
    {"walk.mp3", Bed, true},          {"push.mp3", Effect, false},       {"merge.mp3", Effect, false},
    {"door.mp3", Effect, false},      {"fall.mp3", Effect, false},       {"convery.mp3", Bed, true},
    {"robot_walk.mp3", Bed, true},    {"teleport_in.mp3", Effect, false}, {"teleport_out.mp3", Effect, false},
    {"shock.mp3", Effect, false},     {"explosion.mp3", Event, false},   {"powerup.mp3", Effect, false},
    {"timer.mp3", Bed, true},         {"lightbulb.mp3", Effect, false},  {"you_win.mp3", Event, false},
    {"you_lose.mp3", Event, false},   {"new_highscore.mp3", Effect, false},
};

TEST(SoundLevels, EachSoundSitsAtItsRolesLoudnessWithItsEnergyAbove150Hz)
{
    // Target and tolerance in LUFS by role: effects, the big moments, what loops under play, music.
    const double target[] = {-16, -12, -24, -20}, tolerance[] = {2, 2, 2, 1};
    for (const Expected& s : kSounds) {
        SCOPED_TRACE(s.file);
        Decoded d = decode(s.file);
        ASSERT_FALSE(d.samples.empty()) << "does not decode";
        double lufs = loudness(d, s.loop);
        EXPECT_NEAR(lufs, target[s.role], tolerance[s.role]);
        EXPECT_LE(shareBelow(d, 150), 0.5) << "most of it is below what small speakers play";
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
        size_t samples;  // 16 bars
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
                if (b == a + 8) sameBar = std::max(sameBar, r);
            }
        // The second eight bars are a section of their own, not the first eight again.
        EXPECT_LT(sameBar, 0.6);
        // And no bar is a copy of another.
        EXPECT_LT(worst, 0.95);
    }
}

} // namespace
