// The game's sounds, synthesised: a few voices (tone, noise, drum) mixed into mono buffers and
// encoded as MP3 through libsndfile. Loops are rendered into a ring, so a note that rings past the
// end continues at the start and the loop joins without a click.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace bake {
namespace {

struct Mix {
    std::vector<float> s;
    int rate;
    bool ring;  // a loop: writes past the end wrap to the start

    Mix(int rate_, double seconds, bool ring_) : s(size_t(seconds * rate_)), rate(rate_), ring(ring_) {}

    void add(long i, float v)
    {
        const long n = long(s.size());
        if (ring) s[size_t(((i % n) + n) % n)] += v;
        else if (i >= 0 && i < n) s[size_t(i)] += v;
    }
};

// Pseudo-random noise in [-1, 1], reproducible.
struct Noise {
    uint32_t state = 0x12345678;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return float((state >> 8) & 0xffff) / 32768.0f - 1.0f;
    }
};

enum class Wave { Sine, Triangle, Square, Saw };

double wave(Wave w, double phase)
{
    double p = phase - std::floor(phase);
    switch (w) {
    case Wave::Sine: return std::sin(2 * kPi * p);
    case Wave::Triangle: return 4 * std::fabs(p - 0.5) - 1;
    case Wave::Square: return p < 0.5 ? 0.7 : -0.7;
    case Wave::Saw: return 2 * p - 1;
    }
    return 0;
}

// A tone from f0 to f1 (exponential glide) with attack and exponential decay.
void tone(Mix& m, double at, double dur, double f0, double f1, double gain, Wave w = Wave::Sine,
          double attack = 0.005, double decay = 0, double vibrato = 0)
{
    const long start = long(at * m.rate), n = long(dur * m.rate);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / m.rate, u = double(i) / n;
        double f = f0 * std::pow(f1 / f0, u) * (1 + vibrato * std::sin(2 * kPi * 6 * t));
        phase += f / m.rate;
        double env = std::fmin(1.0, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0);
        env *= std::fmin(1.0, (dur - t) / 0.01);  // no click at the end
        m.add(start + i, float(gain * env * wave(w, phase)));
    }
}

// Filtered noise burst: `tone` 0 (dark) .. 1 (bright).
void noise(Mix& m, double at, double dur, double gain, double brightness, double attack = 0.002, double decay = 0,
           uint32_t seed = 1)
{
    Noise rng;
    rng.state += seed * 7919u;
    const long start = long(at * m.rate), n = long(dur * m.rate);
    double lp = 0, k = 0.02 + 0.9 * brightness * brightness;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / m.rate;
        lp += k * (rng.next() - lp);
        double env = std::fmin(1.0, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0);
        env *= std::fmin(1.0, (dur - t) / 0.01);
        m.add(start + i, float(gain * env * (brightness > 0.95 ? rng.next() : lp * (1.5 - brightness))));
    }
}

void kick(Mix& m, double at, double gain) { tone(m, at, 0.25, 120, 40, gain, Wave::Sine, 0.002, 0.09); }
void snare(Mix& m, double at, double gain)
{
    noise(m, at, 0.18, gain, 0.8, 0.001, 0.05, unsigned(at * 1000));
    tone(m, at, 0.1, 220, 180, gain * 0.4, Wave::Triangle, 0.001, 0.04);
}
void hat(Mix& m, double at, double gain) { noise(m, at, 0.05, gain, 1.0, 0.001, 0.015, unsigned(at * 997)); }

double midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

std::vector<float> finish(Mix& m, double peak = 0.85)
{
    float top = 1e-6f;
    for (float v : m.s) top = std::fmax(top, std::fabs(v));
    float k = float(peak / top);
    for (float& v : m.s) v *= k;
    return std::move(m.s);
}

// A loop of `bars` bars of four beats over a chord progression: bass, arpeggio, pad and drums.
std::vector<float> music(int rate, double bpm, const int (*chords)[3], int chordCount, int bars, int lead,
                         Wave arpWave, bool busy)
{
    const double beat = 60.0 / bpm;
    Mix m(rate, bars * 4 * beat, true);
    for (int bar = 0; bar < bars; ++bar) {
        const int* ch = chords[bar % chordCount];
        double t0 = bar * 4 * beat;
        // Bass on beats 1 and 3, with a passing note.
        tone(m, t0, 1.8 * beat, midi(ch[0] - 12), midi(ch[0] - 12), 0.32, Wave::Triangle, 0.01, 0.6);
        tone(m, t0 + 2 * beat, 1.5 * beat, midi(ch[0] - 12), midi(ch[0] - 12), 0.28, Wave::Triangle, 0.01, 0.5);
        tone(m, t0 + 3.5 * beat, 0.45 * beat, midi(ch[2] - 24), midi(ch[2] - 24), 0.2, Wave::Triangle, 0.01, 0.2);
        // Soft pad.
        for (int k = 0; k < 3; ++k)
            tone(m, t0, 4 * beat, midi(ch[k]), midi(ch[k]), 0.045, Wave::Sine, 0.3, 0, 0.004);
        // Arpeggio in eighths, the pattern rising then falling.
        static const int pattern[8] = {0, 1, 2, 3, 2, 1, 0, 2};
        for (int e = 0; e < 8; ++e) {
            int idx = pattern[(e + bar) % 8];
            int note = (idx == 3 ? ch[0] + 12 : ch[idx]) + lead;
            tone(m, t0 + e * beat / 2, beat * 0.45, midi(note), midi(note), 0.09, arpWave, 0.004, 0.12);
        }
        // A lead tune: a two-bar motif on the chord tones, following the progression.
        static const double rhythm[2][5] = {{0, 1, 1.5, 2.5, 3}, {0, 0.5, 1, 2, 3}};
        static const int degrees[2][5] = {{2, 1, 0, 1, 2}, {0, 1, 2, 3, 2}};
        for (int k = 0; k < 5; ++k) {
            int d = degrees[bar % 2][k];
            int note = (d == 3 ? ch[0] + 12 : ch[d]) + 12;
            double len = (k == 4 ? 1.0 : (rhythm[bar % 2][k + 1] - rhythm[bar % 2][k])) * beat * 0.9;
            tone(m, t0 + rhythm[bar % 2][k] * beat, len, midi(note), midi(note), 0.07, Wave::Triangle, 0.01, 0.35, 0.006);
        }
        // Drums.
        for (int b = 0; b < 4; ++b) {
            double t = t0 + b * beat;
            if (b % 2 == 0) kick(m, t, 0.5);
            else snare(m, t, 0.22);
            hat(m, t + beat / 2, 0.08);
            if (busy) hat(m, t + beat / 4 * 3, 0.05);
        }
        if (busy && bar % 4 == 3) kick(m, t0 + 3.5 * beat, 0.35);
    }
    return finish(m, 0.8);
}

} // namespace

bool bakeSound(const Sound& sound, const std::string& dir)
{
    std::vector<float> samples = sound.synth(sound.rate);
    std::string path = dir + "/" + sound.file;
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "bake: cannot open %s for MP3: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = samples.size() > size_t(sound.rate) * 4 ? 0.6 : 0.4;  // music a little smaller
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_count_t written = sf_write_float(f, samples.data(), sf_count_t(samples.size()));
    bool ok = written == sf_count_t(samples.size());
    ok = (sf_close(f) == 0) && ok;
    if (!ok) std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
    return ok;
}

void addSounds(Catalog& c)
{
    auto add = [&c](const char* file, std::function<std::vector<float>(int)> synth) {
        c.sounds.push_back({std::string("audio/") + file, 22050, std::move(synth)});
    };

    // Menu music: relaxed, C major, 100 bpm, 12 bars (28.8 s).
    add("bg.mp3", [](int rate) {
        static const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
        return music(rate, 100, chords, 4, 12, 12, Wave::Triangle, false);
    });
    // Level music: busier, A minor, 120 bpm, 12 bars = 24 s.
    add("game.mp3", [](int rate) {
        static const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
        return music(rate, 120, chords, 4, 12, 12, Wave::Square, true);
    });

    add("tap.mp3", [](int rate) {
        Mix m(rate, 0.08, false);
        tone(m, 0, 0.05, 1800, 900, 0.5, Wave::Sine, 0.0005, 0.012);
        noise(m, 0, 0.02, 0.3, 1.0, 0.0005, 0.005);
        return finish(m);
    });
    // Footsteps, one every quarter second (two to the step of a cell); a loop.
    add("walk.mp3", [](int rate) {
        Mix m(rate, 0.5, true);
        for (int k = 0; k < 2; ++k) {
            noise(m, k * 0.25, 0.09, 0.7, 0.35, 0.002, 0.025, 3 + k);
            tone(m, k * 0.25, 0.07, 150 - 20 * k, 80, 0.35, Wave::Sine, 0.002, 0.02);
        }
        return finish(m, 0.6);
    });
    add("push.mp3", [](int rate) {
        Mix m(rate, 0.45, false);
        noise(m, 0, 0.42, 0.8, 0.25, 0.03, 0.25, 11);
        tone(m, 0, 0.4, 95, 70, 0.25, Wave::Saw, 0.03, 0.2);
        return finish(m, 0.7);
    });
    add("merge.mp3", [](int rate) {
        Mix m(rate, 0.7, false);
        const int notes[4] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i) tone(m, i * 0.06, 0.45, midi(notes[i]), midi(notes[i]), 0.3, Wave::Triangle, 0.003, 0.15);
        noise(m, 0.2, 0.4, 0.15, 1.0, 0.01, 0.1, 5);
        return finish(m);
    });
    add("door.mp3", [](int rate) {
        Mix m(rate, 0.5, false);
        tone(m, 0, 0.3, 90, 60, 0.6, Wave::Square, 0.002, 0.08);
        noise(m, 0, 0.12, 0.5, 0.5, 0.001, 0.03, 7);
        noise(m, 0.05, 0.4, 0.25, 0.9, 0.05, 0.12, 8);  // hydraulic hiss
        return finish(m);
    });
    add("fall.mp3", [](int rate) {
        Mix m(rate, 0.7, false);
        tone(m, 0, 0.45, 900, 200, 0.35, Wave::Sine, 0.01);
        kick(m, 0.45, 0.8);
        noise(m, 0.45, 0.2, 0.4, 0.3, 0.001, 0.05, 9);
        return finish(m);
    });
    // Belt hum with a roller rattle; a loop.
    add("convery.mp3", [](int rate) {
        Mix m(rate, 1.0, true);
        tone(m, 0, 1.0, 60, 60, 0.35, Wave::Saw, 0.001);
        tone(m, 0, 1.0, 120, 120, 0.15, Wave::Triangle, 0.001);
        for (int k = 0; k < 8; ++k) noise(m, k * 0.125, 0.05, 0.3, 0.6, 0.002, 0.012, 20 + k);
        return finish(m, 0.5);
    });
    // Servo whine rising and falling with a clank on each footfall; a loop.
    add("robot_walk.mp3", [](int rate) {
        Mix m(rate, 1.0, true);
        tone(m, 0, 0.5, 300, 520, 0.18, Wave::Square, 0.02);
        tone(m, 0.5, 0.5, 520, 300, 0.18, Wave::Square, 0.02);
        for (int k = 0; k < 2; ++k) {
            tone(m, k * 0.5 + 0.2, 0.15, 700, 650, 0.3, Wave::Triangle, 0.001, 0.03);
            noise(m, k * 0.5 + 0.2, 0.06, 0.3, 0.8, 0.001, 0.015, 30 + k);
        }
        return finish(m, 0.5);
    });
    add("teleport_in.mp3", [](int rate) {
        Mix m(rate, 0.85, false);
        tone(m, 0, 0.8, 200, 1600, 0.3, Wave::Sine, 0.05, 0, 0.03);
        tone(m, 0, 0.8, 300, 2400, 0.15, Wave::Triangle, 0.05, 0, 0.05);
        noise(m, 0, 0.8, 0.08, 1.0, 0.2, 0.4, 40);
        return finish(m);
    });
    add("teleport_out.mp3", [](int rate) {
        Mix m(rate, 0.7, false);
        tone(m, 0, 0.65, 1600, 250, 0.3, Wave::Sine, 0.005, 0.4, 0.03);
        tone(m, 0, 0.65, 2400, 375, 0.15, Wave::Triangle, 0.005, 0.4, 0.05);
        return finish(m);
    });
    add("shock.mp3", [](int rate) {
        Mix m(rate, 1.1, false);
        for (int k = 0; k < 9; ++k) {
            double t = k * 0.11 + 0.03 * hash01(k);
            tone(m, t, 0.09, 120 + 40 * hash01(k + 50), 110, 0.4, Wave::Saw, 0.001, 0.05);
            noise(m, t, 0.08, 0.35, 1.0, 0.001, 0.02, 60 + k);
        }
        return finish(m);
    });
    add("explosion.mp3", [](int rate) {
        Mix m(rate, 1.3, false);
        noise(m, 0, 1.25, 1.0, 0.35, 0.002, 0.35, 70);
        noise(m, 0, 0.3, 0.6, 1.0, 0.001, 0.06, 71);
        tone(m, 0, 0.8, 80, 30, 0.9, Wave::Sine, 0.002, 0.25);
        return finish(m, 0.9);
    });
    add("powerup.mp3", [](int rate) {
        Mix m(rate, 0.6, false);
        const int notes[5] = {67, 71, 74, 79, 83};
        for (int i = 0; i < 5; ++i) tone(m, i * 0.05, 0.3, midi(notes[i]), midi(notes[i]), 0.28, Wave::Square, 0.002, 0.1);
        return finish(m);
    });
    // Tick-tock of the last seconds; a loop of one second.
    add("timer.mp3", [](int rate) {
        Mix m(rate, 1.0, true);
        tone(m, 0, 0.06, 1500, 1400, 0.5, Wave::Sine, 0.0005, 0.015);
        tone(m, 0.5, 0.06, 1100, 1000, 0.4, Wave::Sine, 0.0005, 0.015);
        return finish(m, 0.6);
    });
    add("lightbulb.mp3", [](int rate) {
        Mix m(rate, 0.4, false);
        tone(m, 0, 0.35, midi(88), midi(88), 0.4, Wave::Sine, 0.001, 0.1);
        tone(m, 0, 0.35, midi(95), midi(95), 0.15, Wave::Sine, 0.001, 0.06);
        noise(m, 0, 0.03, 0.3, 1.0, 0.0005, 0.008, 80);
        return finish(m);
    });
    add("you_win.mp3", [](int rate) {
        Mix m(rate, 1.6, false);
        const int notes[6] = {60, 64, 67, 72, 67, 72};
        const double at[6] = {0, 0.14, 0.28, 0.42, 0.62, 0.76};
        for (int i = 0; i < 6; ++i)
            tone(m, at[i], i == 5 ? 0.8 : 0.2, midi(notes[i]), midi(notes[i]), 0.3, Wave::Square, 0.003, i == 5 ? 0.35 : 0.1);
        for (int k : {60, 64, 67}) tone(m, 0.76, 0.8, midi(k), midi(k), 0.12, Wave::Triangle, 0.01, 0.4);
        return finish(m);
    });
    add("you_lose.mp3", [](int rate) {
        Mix m(rate, 1.7, false);
        const int notes[4] = {67, 66, 65, 64};
        for (int i = 0; i < 4; ++i)
            tone(m, i * 0.3, i == 3 ? 1.0 : 0.3, midi(notes[i]), midi(notes[i]) * (i == 3 ? 0.97 : 1), 0.3, Wave::Triangle,
                 0.01, i == 3 ? 0.5 : 0.2, i == 3 ? 0.02 : 0);
        return finish(m);
    });
    add("new_highscore.mp3", [](int rate) {
        Mix m(rate, 1.3, false);
        const int notes[8] = {72, 76, 79, 84, 79, 84, 88, 91};
        for (int i = 0; i < 8; ++i) tone(m, i * 0.08, 0.4, midi(notes[i]), midi(notes[i]), 0.22, Wave::Triangle, 0.002, 0.15);
        for (int k = 0; k < 6; ++k) tone(m, 0.6 + k * 0.07, 0.15, midi(96 + (k % 3) * 3), midi(96), 0.08, Wave::Sine, 0.001, 0.05);
        return finish(m);
    });
}

} // namespace bake
