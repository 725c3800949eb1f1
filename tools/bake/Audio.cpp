// The game's sounds, synthesised: instruments and effect voices mixed into mono buffers, each sound
// set to its integrated loudness (ITU BS.1770) and encoded as MP3 through libsndfile. Loops are
// rendered into a ring, so a note that rings past the end continues at the start, and their filters
// go round the ring once before they write: a loop joins without a click.
//
// Tablet speakers play little below 200 Hz, so every voice keeps its weight in the mids: drums are
// knocks with a short body, basses are bright, and a high-pass under each effect takes what is left
// below 90 Hz. The music's basses carry a quiet sine an octave down, for headphones and phones.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace bake {
namespace {

// ---------------------------------------------------------------------------------------------
// Buffers, oscillators, filters

struct Mix {
    std::vector<float> s;
    int rate;
    bool ring; // a loop: writes past the end wrap to the start

    Mix(int rate_, double seconds, bool ring_) : s(size_t(std::llround(seconds * rate_))), rate(rate_), ring(ring_) {}

    void add(long i, float v)
    {
        const long n = long(s.size());
        if (ring)
            s[size_t(((i % n) + n) % n)] += v;
        else if (i >= 0 && i < n)
            s[size_t(i)] += v;
    }
    // Adds `other` (same length and kind) scaled by gain.
    void add(const Mix& other, double gain)
    {
        for (size_t i = 0; i < s.size() && i < other.s.size(); ++i)
            s[i] += float(gain * other.s[i]);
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

double midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// Square, saw and pulse waves hold only the harmonics below the Nyquist frequency of the note they
// play: at 22 kHz a naive square folds its upper harmonics back as out-of-tune whistles.
// Horn: a saw's harmonics with their phases spread (k^2 pi / 14), the same tone with lower peaks.
enum class Wave { Sine, Triangle, Square, Saw, Pulse, Horn }; // Pulse: a quarter of the cycle high

constexpr int kTableSize = 2048;

const std::vector<float>& waveTable(Wave w, int harmonics)
{
    // Each baking thread builds its own tables.
    thread_local std::map<std::pair<int, int>, std::vector<float>> cache;
    std::vector<float>& t = cache[{int(w), harmonics}];
    if (!t.empty())
        return t;
    t.assign(kTableSize + 1, 0.0f);
    std::vector<double> acc(kTableSize, 0.0);
    for (int n = 1; n <= harmonics; ++n) {
        double a = 0, phase = 0;
        bool cosine = false;
        switch (w) {
        case Wave::Sine:
            a = n == 1 ? 1 : 0;
            break;
        case Wave::Triangle:
            a = n % 2 ? 8 / (kPi * kPi * n * n) * ((n / 2) % 2 ? -1 : 1) : 0;
            break;
        case Wave::Square:
            a = n % 2 ? 4 / (kPi * n) * 0.7 : 0;
            break;
        case Wave::Saw:
            a = 2 / (kPi * n);
            break;
        case Wave::Horn:
            a = 2 / (kPi * n);
            phase = kPi * n * n / 14;
            break;
        case Wave::Pulse:
            a = 4 / (kPi * n) * std::sin(kPi * n * 0.25) * 0.7;
            cosine = true;
            break;
        }
        if (a == 0)
            continue;
        for (int i = 0; i < kTableSize; ++i) {
            double x = 2 * kPi * n * i / kTableSize;
            acc[size_t(i)] += a * (cosine ? std::cos(x) : std::sin(x + phase));
        }
    }
    for (int i = 0; i < kTableSize; ++i)
        t[size_t(i)] = float(acc[size_t(i)]);
    t[kTableSize] = t[0];
    return t;
}

struct Osc {
    const std::vector<float>* t;
    Osc(Wave w, double highestHz, int rate)
    {
        int h = std::max(1, std::min(64, int(0.45 * rate / std::max(highestHz, 1.0))));
        t = &waveTable(w, h);
    }
    float at(double phase) const
    {
        double p = (phase - std::floor(phase)) * kTableSize;
        int i = int(p);
        double f = p - i;
        return float((*t)[size_t(i)] * (1 - f) + (*t)[size_t(i) + 1] * f);
    }
};

// A note from f0 to f1 (exponential glide) with attack, exponential decay and a short release.
void tone(Mix& m, double at, double dur, double f0, double f1, double gain, Wave w = Wave::Sine, double attack = 0.005,
          double decay = 0, double vibrato = 0)
{
    const long start = std::lround(at * m.rate), n = std::lround(dur * m.rate);
    Osc osc(w, std::max(f0, f1) * (1 + vibrato), m.rate);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / m.rate, u = double(i) / n;
        double f = f0 * std::pow(f1 / f0, u) * (1 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::fmin(1.0, t / 0.15));
        phase += f / m.rate;
        double env = std::fmin(1.0, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0);
        env *= std::fmin(1.0, (dur - t) / 0.012); // no click at the end
        m.add(start + i, float(gain * env * osc.at(phase)));
    }
}

// A struck or plucked body: partials at ratios of f, each with its own level and decay time.
struct Partial {
    double ratio, level, decay;
};

void struck(Mix& m, double at, double dur, double f, double gain, std::initializer_list<Partial> partials,
            double attack = 0.001)
{
    const long start = std::lround(at * m.rate), n = std::lround(dur * m.rate);
    for (const Partial& p : partials) {
        double hz = f * p.ratio;
        if (hz > 0.45 * m.rate)
            continue;
        double w = 2 * kPi * hz / m.rate, k = std::exp(-1.0 / (p.decay * m.rate));
        double env = gain * p.level;
        for (long i = 0; i < n; ++i, env *= k) {
            double t = double(i) / m.rate;
            double e = env * std::fmin(1.0, t / attack) * std::fmin(1.0, (dur - t) / 0.01);
            m.add(start + i, float(e * std::sin(w * i)));
        }
    }
}

// A harmonic note whose upper harmonics die faster than its fundamental (plucked strings, synth
// bass): harmonic k has level 1/k^tilt and decays in decay / (1 + fade * (k - 1)) seconds.
void pluck(Mix& m, double at, double dur, double f, double gain, int harmonics, double tilt, double decay, double fade,
           double attack = 0.002)
{
    const long start = std::lround(at * m.rate), n = std::lround(dur * m.rate);
    for (int k = 1; k <= harmonics; ++k) {
        double hz = f * k;
        if (hz > 0.45 * m.rate)
            break;
        double w = 2 * kPi * hz / m.rate, d = decay / (1 + fade * (k - 1));
        double g = gain / std::pow(k, tilt), q = std::exp(-1.0 / (d * m.rate));
        double env = g;
        for (long i = 0; i < n; ++i, env *= q) {
            double t = double(i) / m.rate;
            double e = env * std::fmin(1.0, t / attack) * std::fmin(1.0, (dur - t) / 0.015);
            m.add(start + i, float(e * std::sin(w * i + k)));
        }
    }
}

// Second-order filter sections (the audio cookbook's forms).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    static Biquad make(char kind, double hz, double q, int rate)
    {
        Biquad f;
        f.set(kind, hz, q, rate);
        return f;
    }
    // kind: 'l' low-pass, 'h' high-pass, 'b' band-pass (0 dB at the centre).
    void set(char kind, double hz, double q, int rate)
    {
        hz = std::fmin(hz, 0.45 * rate);
        double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        if (kind == 'l') {
            b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0;
        } else if (kind == 'h') {
            b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0;
        } else {
            b0 = alpha / a0, b1 = 0, b2 = -alpha / a0;
        }
        a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    }
    double run(double x)
    {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Filters a whole buffer; a ring first goes round once so that its start continues its end.
void filter(Mix& m, char kind, double hz, double q = 0.707)
{
    Biquad f = Biquad::make(kind, hz, q, m.rate);
    if (m.ring)
        for (float v : m.s)
            f.run(v);
    for (float& v : m.s)
        v = float(f.run(v));
}

// Noise through a band-pass whose centre glides from f0 to f1; `gain` is about its RMS level
// whatever the band's width.
void band(Mix& m, double at, double dur, double gain, double f0, double f1, double q, double attack, double decay,
          uint32_t seed)
{
    Noise rng;
    rng.state += seed * 7919u;
    const long start = std::lround(at * m.rate), n = std::lround(dur * m.rate);
    Biquad f;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / m.rate;
        double hz = f0 * std::pow(f1 / f0, double(i) / n);
        if (i % 16 == 0)
            f.set('b', hz, q, m.rate);
        // A band-pass keeps about (hz / q) / nyquist of white noise's power.
        double norm = std::sqrt(q * 0.5 * m.rate / hz) * 1.7;
        double env = std::fmin(1.0, t / attack) * (decay > 0 ? std::exp(-t / decay) : 1.0);
        env *= std::fmin(1.0, (dur - t) / 0.01);
        m.add(start + i, float(gain * env * norm * f.run(rng.next())));
    }
}

// A small room (four combs into two all-passes) added to the buffer; a ring's tail wraps.
void room(Mix& m, double wet, double size = 1.0)
{
    const int combs[4] = {1116, 1188, 1277, 1356}, passes[2] = {225, 556};
    const double scale = m.rate / 44100.0;
    std::vector<float> out(m.s.size(), 0.0f);
    for (int c : combs) {
        std::vector<double> line(size_t(c * scale * size) + 1, 0.0);
        size_t at = 0;
        double lp = 0;
        for (int pass = m.ring ? 0 : 1; pass < 2; ++pass)
            for (size_t i = 0; i < m.s.size(); ++i) {
                double y = line[at];
                lp += 0.45 * (y - lp); // damping: the tail darkens
                line[at] = m.s[i] + 0.8 * lp;
                at = (at + 1) % line.size();
                if (pass == 1)
                    out[i] += float(y * 0.25);
            }
    }
    for (int p : passes) {
        std::vector<double> line(size_t(p * scale) + 1, 0.0);
        size_t at = 0;
        std::vector<float> in = out;
        for (int pass = m.ring ? 0 : 1; pass < 2; ++pass)
            for (size_t i = 0; i < in.size(); ++i) {
                double d = line[at];
                double y = -0.5 * in[i] + d;
                line[at] = in[i] + 0.5 * y;
                at = (at + 1) % line.size();
                if (pass == 1)
                    out[i] = float(y);
            }
    }
    for (size_t i = 0; i < m.s.size(); ++i)
        m.s[i] += float(wet * out[i]);
}

// What tablet speakers cannot play is taken away; levels are set later, by loudness. A one-shot
// ends where its tail has died away (70 dB under its peak) and fades over its last 60 ms, so the
// buffer it was mixed in only needs to be long enough: nothing rings into a cut. A loop is turned
// to start at its quietest join of the first 20 ms: the first time it plays it starts with no
// click, and turned round it still joins as before.
std::vector<float> finish(Mix& m, double highPass = 90)
{
    filter(m, 'h', highPass, 0.6);
    filter(m, 'h', highPass, 0.6);
    if (m.ring) {
        std::vector<float>& s = m.s;
        // Quietest on both sides of the join: the first sample and the last one before it.
        const size_t within = std::min(s.size(), size_t(0.02 * m.rate));
        auto loudness = [&s](size_t i) {
            return std::fmax(std::fabs(s[i]), std::fabs(s[(i + s.size() - 1) % s.size()]));
        };
        size_t quietest = 0;
        for (size_t i = 1; i < within; ++i)
            if (loudness(i) < loudness(quietest))
                quietest = i;
        std::rotate(s.begin(), s.begin() + long(quietest), s.end());
        return std::move(m.s);
    }
    std::vector<float>& s = m.s;
    float peak = 0;
    for (float v : s)
        peak = std::fmax(peak, std::fabs(v));
    const float quiet = peak * 3.2e-4f;
    size_t end = s.size();
    while (end > 0 && std::fabs(s[end - 1]) < quiet)
        --end;
    const size_t fade = std::min(size_t(0.06 * m.rate), end / 3);
    end = std::min(s.size(), end + fade / 2); // the fade starts a little before the tail is gone
    s.resize(end);
    for (size_t k = 0; k < fade; ++k)
        s[end - 1 - k] *= float(pulse(0.5 * double(k) / double(fade)));
    return std::move(m.s);
}

// ---------------------------------------------------------------------------------------------
// Drums and percussion, all with their weight above 150 Hz

// A knock: a short pitched body falling from 190 Hz, with a click on top.
void kick(Mix& m, double at, double gain)
{
    tone(m, at, 0.16, 190, 95, gain, Wave::Sine, 0.001, 0.045);
    tone(m, at, 0.06, 420, 260, gain * 0.35, Wave::Triangle, 0.0005, 0.015);
    band(m, at, 0.02, gain * 0.25, 3000, 2000, 1.0, 0.0005, 0.004, unsigned(at * 1000) + 1);
}
void snare(Mix& m, double at, double gain)
{
    band(m, at, 0.2, gain * 0.6, 2600, 2200, 0.7, 0.001, 0.055, unsigned(at * 1000) + 2);
    tone(m, at, 0.1, 240, 190, gain * 0.5, Wave::Triangle, 0.001, 0.035);
}
// Three quick slaps and a short tail.
void clap(Mix& m, double at, double gain)
{
    for (int k = 0; k < 3; ++k)
        band(m, at + k * 0.011, 0.02, gain * 0.7, 1400, 1300, 1.2, 0.0005, 0.005, unsigned(at * 1000) + 10 + k);
    band(m, at + 0.03, 0.16, gain * 0.6, 1500, 1200, 1.0, 0.002, 0.045, unsigned(at * 1000) + 13);
}
void hat(Mix& m, double at, double gain, double decay = 0.018)
{
    band(m, at, decay * 4 + 0.01, gain, 7500, 7000, 0.8, 0.0005, decay, unsigned(at * 997) + 3);
}
void shaker(Mix& m, double at, double gain)
{
    band(m, at, 0.09, gain, 5500, 6500, 1.2, 0.012, 0.03, unsigned(at * 991) + 4);
}
void rim(Mix& m, double at, double gain) { struck(m, at, 0.08, 820, gain, {{1, 1, 0.025}, {2.55, 0.5, 0.012}}); }
void woodblock(Mix& m, double at, double gain, double hz = 1050)
{
    struck(m, at, 0.1, hz, gain, {{1, 1, 0.04}, {2.7, 0.3, 0.01}});
}
void tambourine(Mix& m, double at, double gain)
{
    band(m, at, 0.14, gain, 8000, 8000, 1.5, 0.002, 0.04, unsigned(at * 983) + 5);
    struck(m, at, 0.12, 5200, gain * 0.3, {{1, 1, 0.04}, {1.37, 0.8, 0.03}});
}
// A struck sheet of metal: a few inharmonic partials (the factory's anvil, a robot's foot).
void clank(Mix& m, double at, double gain, double hz, double decay = 0.09)
{
    struck(m, at, decay * 4, hz, gain,
           {{1, 1, decay}, {2.41, 0.7, decay * 0.7}, {3.93, 0.5, decay * 0.5}, {5.7, 0.3, decay * 0.3}});
    band(m, at, 0.03, gain * 0.5, 4000, 3000, 1.0, 0.0005, 0.006, unsigned(hz));
}

// ---------------------------------------------------------------------------------------------
// Tuned instruments

void marimba(Mix& m, double at, int key, double gain)
{
    double f = midi(key);
    struck(m, at, 0.7, f, gain, {{1, 1, 0.3}, {3.93, 0.35, 0.05}, {9.2, 0.08, 0.015}}, 0.0015);
}
void glockenspiel(Mix& m, double at, int key, double gain, double ring = 1.4)
{
    double f = midi(key);
    struck(m, at, ring, f, gain, {{1, 1, 0.7}, {2.76, 0.35, 0.22}, {5.4, 0.2, 0.07}, {8.93, 0.08, 0.03}}, 0.001);
}
// A breathy whistle: a sine with delayed vibrato and a little air.
void whistle(Mix& m, double at, double len, int key, double gain)
{
    double f = midi(key);
    tone(m, at, len, f, f, gain, Wave::Sine, 0.035, 0, 0.012);
    tone(m, at, len, 2 * f, 2 * f, gain * 0.12, Wave::Sine, 0.05, 0, 0.012);
    band(m, at, len, gain * 0.05, 2 * f, 2 * f, 4, 0.03, 0, unsigned(key * 31 + at * 100));
}
// A quiet sine an octave under a bass note: the weight a phone or a headset plays, while the bass
// itself carries the line on a tablet's speaker.
void sub(Mix& m, double at, double len, int key, double gain)
{
    tone(m, at, len, midi(key - 12), midi(key - 12), gain, Wave::Sine, 0.01, len * 0.6);
}
// A pizzicato string: bright at the pluck, round after.
void pizzicato(Mix& m, double at, int key, double gain)
{
    pluck(m, at, 0.55, midi(key), gain, 14, 0.75, 0.32, 0.35, 0.003);
}
// A reed organ chord held under the B section: harmonics 1-4, slow in, slightly detuned pair.
void organ(Mix& m, double at, double len, int key, double gain)
{
    for (double detune : {0.997, 1.003}) {
        double f = midi(key) * detune;
        const long start = std::lround(at * m.rate), n = std::lround(len * m.rate);
        for (long i = 0; i < n; ++i) {
            double t = double(i) / m.rate;
            double env = std::fmin(1.0, t / 0.12) * std::fmin(1.0, (len - t) / 0.15);
            double p = 2 * kPi * f * t;
            double v = std::sin(p) + 0.5 * std::sin(2 * p) + 0.3 * std::sin(3 * p) + 0.18 * std::sin(4 * p);
            m.add(start + i, float(gain * 0.5 * env * v));
        }
    }
}
// Chip-tune lead: a pulse wave with a decay to a held level and a late vibrato.
void chip(Mix& m, double at, double len, int key, double gain, Wave w = Wave::Pulse)
{
    double f = midi(key);
    const long start = std::lround(at * m.rate), n = std::lround(len * m.rate);
    Osc osc(w, f * 1.02, m.rate);
    double phase = 0;
    for (long i = 0; i < n; ++i) {
        double t = double(i) / m.rate;
        double vib = 1 + 0.008 * std::sin(2 * kPi * 6 * t) * clamp01((t - 0.12) / 0.1);
        phase += f * vib / m.rate;
        double env = std::fmin(1.0, t / 0.004) * (0.6 + 0.4 * std::exp(-t / 0.06)) * std::fmin(1.0, (len - t) / 0.02);
        m.add(start + i, float(gain * env * osc.at(phase)));
    }
}
// Synth bass: a saw whose harmonics die off quickly, so the note barks and then rounds.
void synthBass(Mix& m, double at, double len, int key, double gain)
{
    pluck(m, at, len, midi(key), gain, 24, 0.9, 0.35, 0.45, 0.003);
}
// A brass section: saw harmonics that open over the attack.
void brass(Mix& m, double at, double len, int key, double gain)
{
    double f = midi(key);
    const long start = std::lround(at * m.rate), n = std::lround(len * m.rate);
    for (int k = 1; k <= 14 && f * k < 0.45 * m.rate; ++k) {
        double w = 2 * kPi * f * k / m.rate, opens = 0.012 * k;
        for (long i = 0; i < n; ++i) {
            double t = double(i) / m.rate;
            double env =
                std::fmin(1.0, t / opens) * (0.75 + 0.25 * std::exp(-t / 0.1)) * std::fmin(1.0, (len - t) / 0.04);
            // Harmonic k starts at phase k^2 pi / 14, not all at once: the same tone with its peaks
            // 4 dB lower, so a held chord takes its loudness without a limiter.
            double phase = kPi * k * k / 14;
            m.add(start + i, float(gain * env / k * std::sin(w * i * (1 + 0.002 * std::sin(2 * kPi * 5 * t)) + phase)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Music

// A bar's tune as "key[:eighths] ..." ("r" rests); an eighth lasts one unit unless given.
struct Note {
    double at, len; // in beats from the bar's start
    int key;
};
std::vector<Note> tune(const char* text)
{
    std::vector<Note> out;
    std::istringstream in(text);
    std::string tok;
    double at = 0;
    while (in >> tok) {
        size_t colon = tok.find(':');
        double eighths = colon == std::string::npos ? 1 : std::atof(tok.c_str() + colon + 1);
        if (tok[0] != 'r')
            out.push_back({at, eighths / 2, std::atoi(tok.c_str())});
        at += eighths / 2;
    }
    return out;
}

struct Chord {
    int root, third, fifth, seventh; // seventh 0: a triad
};

// The menu: 16 bars in F major at 133 bpm, swung. A: marimba broken chords, glockenspiel tune,
// pizzicato bass in halves, shaker and rim. B: organ chords with marimba off-beats, a whistled tune,
// a walking bass, kick and tambourine.
std::vector<float> menuMusic(int rate)
{
    const double beat = 0.45, bar = 4 * beat;
    const Chord chords[16] = {{53, 57, 60, 0},  {50, 53, 57, 0},  {46, 50, 53, 0}, {48, 52, 55, 0},
                              {53, 57, 60, 0},  {50, 53, 57, 0},  {55, 58, 62, 0}, {48, 52, 55, 58},
                              {46, 50, 53, 57}, {48, 52, 55, 0},  {45, 48, 52, 0}, {50, 53, 57, 60},
                              {55, 58, 62, 0},  {48, 52, 55, 58}, {53, 57, 60, 0}, {48, 52, 55, 58}};
    const char* melody[16] = {
        "72:2 69 72 77:2 76 74", "74:3 72 69:2 65:2",  "74 74 77:2 74 72 70:2", "67 69 70 72 79:4",
        "72:2 69 72 77:2 79 81", "81:3 79 77:2 74:2",  "70 74 79:2 77 76 74:2", "76:2 72:2 67:2 r:2",
        "77:3 74 70:4",          "72 74 76 79:3 76:2", "76:3 72 69:2 72:2",     "74:6 72 74",
        "79:2 77 74 70:2 74:2",  "76:2 79:2 84:3 82",  "81:2 77:2 72:2 69:2",   "70 69 67 64 60:2 64 67"};
    Mix lead(rate, 16 * bar, true), keys(rate, 16 * bar, true), low(rate, 16 * bar, true), kit(rate, 16 * bar, true);
    auto swing = [&](double beats) { // off-beat eighths come late
        double frac = beats - std::floor(beats);
        return std::fabs(frac - 0.5) < 1e-6 ? beats + 0.12 : beats;
    };
    for (int b = 0; b < 16; ++b) {
        const Chord& c = chords[b];
        const double t0 = b * bar;
        const bool partB = b >= 8;
        for (const Note& n : tune(melody[b])) {
            double at = t0 + swing(n.at) * beat;
            if (partB) { // the whistle doubled by a bell an octave up: a bright line over the organ
                whistle(lead, at, n.len * beat * 0.95, n.key, 0.45);
                glockenspiel(lead, at, n.key + 12, 0.32);
            } else { // the bells doubled an octave up, quieter
                glockenspiel(lead, at, n.key, 0.42);
                glockenspiel(lead, at, n.key + 12, 0.25);
            }
        }
        if (!partB) {
            // The second phrase answers the first with the broken chord turned over.
            const int up[8] = {c.root + 12, c.fifth,      c.third + 12, c.fifth,
                               c.root + 12, c.third + 12, c.fifth,      c.third};
            const int down[8] = {c.third + 12, c.root + 12, c.fifth,      c.third,
                                 c.fifth,      c.root + 12, c.third + 12, c.fifth + 12};
            for (int e = 0; e < 8; ++e)
                marimba(keys, t0 + swing(e * 0.5) * beat, (b < 4 ? up[e] : down[e]) + 12, e % 2 ? 0.22 : 0.3);
            const int second = c.fifth - 12 >= 43 ? c.fifth - 12 : c.fifth;
            pizzicato(low, t0, c.root, 0.5);
            pizzicato(low, t0 + 2 * beat, second, 0.45);
            sub(low, t0, 2 * beat, c.root, 0.3);
            sub(low, t0 + 2 * beat, 2 * beat, second, 0.27);
            for (int e = 0; e < 8; ++e)
                shaker(kit, t0 + swing(e * 0.5) * beat, e % 2 ? 0.2 : 0.11);
            rim(kit, t0 + beat, 0.32);
            rim(kit, t0 + 3 * beat, 0.32);
            kick(kit, t0, 0.35);
        } else {
            for (int k : {c.root + 24, c.third + 24, c.fifth + 24})
                organ(keys, t0, bar, k, 0.045);
            for (int e = 1; e < 8; e += 2)
                for (int k : {c.third + 24, c.fifth + 24, (c.seventh ? c.seventh : c.root + 12) + 24})
                    marimba(keys, t0 + swing(e * 0.5) * beat, k, 0.1);
            const Chord& next = chords[(b + 1) % 16];
            const int walk[4] = {c.root, c.third, c.fifth, next.root + (next.root > c.fifth ? -1 : 1)};
            for (int q = 0; q < 4; ++q) {
                pizzicato(low, t0 + q * beat, walk[q], 0.42);
                sub(low, t0 + q * beat, beat, walk[q], 0.25);
            }
            for (int e = 0; e < 8; ++e)
                shaker(kit, t0 + swing(e * 0.5) * beat, e % 2 ? 0.12 : 0.06);
            kick(kit, t0, 0.45);
            kick(kit, t0 + 2.5 * beat, 0.3);
            kick(kit, t0 + 2 * beat, 0.35);
            snare(kit, t0 + beat, 0.15);
            snare(kit, t0 + 3 * beat, 0.15);
            for (int q = 0; q < 4; ++q)
                tambourine(kit, t0 + swing(q + 0.5) * beat, 0.16);
        }
        if (b % 8 == 7) // a woodblock fill into the next section
            for (int k = 0; k < 3; ++k)
                woodblock(kit, t0 + (3 + k / 3.0) * beat, 0.2, 1050 + 150 * k);
    }
    Mix out(rate, 16 * bar, true);
    out.add(lead, 1.0);
    out.add(keys, 0.8);
    out.add(low, 0.9);
    out.add(kit, 0.9);
    room(out, 0.18);
    return finish(out, 45);
}

// The levels: 16 bars in A minor at 120 bpm, a factory groove. A: pulse-wave lead over a chip
// arpeggio, octave synth bass, kick, clap and eighth hats. B: square lead doubled a third below,
// brass stabs, syncopated bass, four on the floor, sixteenth hats and the anvil.
std::vector<float> levelMusic(int rate)
{
    const double beat = 0.5, bar = 4 * beat;
    const Chord chords[16] = {{57, 60, 64, 0}, {53, 57, 60, 0},  {48, 52, 55, 0}, {55, 59, 62, 0},
                              {57, 60, 64, 0}, {53, 57, 60, 0},  {55, 59, 62, 0}, {52, 56, 59, 0},
                              {53, 57, 60, 0}, {55, 59, 62, 0},  {52, 55, 59, 0}, {57, 60, 64, 0},
                              {50, 53, 57, 0}, {55, 59, 62, 65}, {48, 52, 55, 0}, {52, 56, 59, 62}};
    const char* melody[16] = {
        "76 76 74 76:2 72 74 76", "77:2 76 74 72:2 69:2", "72 72 74 76:2 79 76 72", "74:3 71 67:4",
        "76 76 74 76:2 81 79 76", "77:2 81 79 77:2 76:2", "74 76 77 79:2 77 76 74", "71:2 68:2 64:2 68 71",
        "81:4 79:2 77:2",         "79:4 76:2 74:2",       "76:3 79 83:4",           "81:6 76:2",
        "77:2 76 74 77:2 81:2",   "83:2 81 79 74:4",      "76 79 84:2 83 79 76:2",  "80:2 76:2 74:2 71:2"};
    Mix lead(rate, 16 * bar, true), keys(rate, 16 * bar, true), low(rate, 16 * bar, true), kit(rate, 16 * bar, true);
    for (int b = 0; b < 16; ++b) {
        const Chord& c = chords[b];
        const double t0 = b * bar;
        const bool partB = b >= 8;
        for (const Note& n : tune(melody[b])) {
            double at = t0 + n.at * beat, len = n.len * beat * 0.9;
            if (partB) {
                chip(lead, at, len, n.key - 12, 0.3, Wave::Square);
                // The harmony: the chord tone a third below the tune, or a sixth when none is.
                int under = n.key - 12 - 8;
                for (int k : {c.root, c.third, c.fifth, c.seventh}) {
                    int gap = ((n.key - k) % 12 + 12) % 12;
                    if (k && (gap == 3 || gap == 4))
                        under = n.key - 12 - gap;
                }
                chip(lead, at, len, under, 0.16, Wave::Square);
            } else {
                chip(lead, at, len, n.key, 0.3, Wave::Pulse);
            }
        }
        if (!partB) {
            // The second phrase runs the arpeggio down and adds a cowbell on the off-beats.
            const int arp[4] = {c.root + 12, c.third + 12, c.fifth + 12, c.root + 24};
            for (int s = 0; s < 16; ++s)
                chip(keys, t0 + s * beat / 4, beat / 4 * 0.8, arp[b < 4 ? s % 4 : 3 - s % 4], 0.07, Wave::Pulse);
            if (b >= 4)
                for (int q = 0; q < 4; ++q)
                    struck(kit, t0 + (q + 0.5) * beat, 0.15, 800, 0.12, {{1, 1, 0.05}, {1.5, 0.7, 0.04}});
            for (int e = 0; e < 8; ++e)
                synthBass(low, t0 + e * beat / 2, beat / 2 * 0.9, c.root - 12 + (e % 2 ? 12 : 0) + 12, 0.4);
            for (int h = 0; h < 2; ++h)
                sub(low, t0 + h * 2 * beat, 2 * beat, c.root, 0.3);
            kick(kit, t0, 0.6);
            kick(kit, t0 + 2 * beat, 0.6);
            kick(kit, t0 + 2.5 * beat, 0.4);
            clap(kit, t0 + beat, 0.35);
            clap(kit, t0 + 3 * beat, 0.35);
            for (int e = 0; e < 8; ++e)
                hat(kit, t0 + e * beat / 2, e % 2 ? 0.12 : 0.07);
        } else {
            for (double at : {0.0, 1.5, 2.5})
                for (int k : {c.third + 12, c.fifth + 12, (c.seventh ? c.seventh : c.root + 12) + 12})
                    brass(keys, t0 + at * beat, 0.35 * beat, k, 0.06);
            const double hits[6] = {0, 0.75, 1.5, 2, 2.75, 3.5};
            for (int k = 0; k < 6; ++k)
                synthBass(low, t0 + hits[k] * beat, 0.4 * beat, c.root + (k == 3 ? 19 : 12), 0.45);
            for (int h = 0; h < 2; ++h)
                sub(low, t0 + h * 2 * beat, 2 * beat, c.root, 0.3);
            for (int q = 0; q < 4; ++q)
                kick(kit, t0 + q * beat, 0.55);
            clap(kit, t0 + beat, 0.3);
            clap(kit, t0 + 3 * beat, 0.3);
            for (int s = 0; s < 16; ++s)
                hat(kit, t0 + s * beat / 4, s % 4 == 2 ? 0.13 : 0.06, s % 4 == 2 ? 0.06 : 0.015);
            if (b % 4 == 3)
                clank(kit, t0 + 3.5 * beat, 0.25, 540, 0.12);
        }
        if (b == 7 || b == 15) // a snare roll into the next section
            for (int k = 0; k < 4; ++k)
                snare(kit, t0 + (3 + k / 4.0) * beat, 0.12 + 0.04 * k);
    }
    Mix out(rate, 16 * bar, true);
    out.add(lead, 1.0);
    out.add(keys, 0.9);
    out.add(low, 0.9);
    out.add(kit, 0.85);
    room(out, 0.12, 0.8);
    return finish(out, 45);
}

// ---------------------------------------------------------------------------------------------
// Loudness

// Holds every sample at or under `ceiling` with a gain that dips over the 2 ms ahead of a peak and
// comes back over about 60 ms: a limiter, not a clipper, so a drum's crack loses level and
// keeps its shape. A ring's gain wraps like its samples.
void limit(std::vector<float>& s, int rate, double ceiling, bool ring)
{
    const long n = long(s.size()), ahead = std::max(1L, std::lround(0.002 * rate));
    if (n == 0)
        return;
    const double back = 1 - std::exp(-1.0 / (0.06 * rate));
    // The gain each sample asks for; past the ends of a one-shot, none.
    const long lead = ring ? n : 0, span = lead + n + 2 * ahead;
    auto index = [&](long i) { return ring ? ((i % n) + n) % n : i; };
    std::vector<double> need(size_t(span), 1.0);
    bool any = false;
    for (long k = 0; k < span; ++k) {
        long i = index(k - lead);
        if (i < 0 || i >= n)
            continue;
        double a = std::fabs(s[size_t(i)]);
        if (a > ceiling)
            need[size_t(k)] = ceiling / a, any = true;
    }
    if (!any)
        return;
    // The lowest gain asked for over the next `ahead` samples (a sliding minimum), eased back up
    // after it; a ring first goes round once so its start continues its end.
    std::vector<double> low(size_t(span), 1.0), held(size_t(span), 1.0);
    std::vector<long> window; // indices of rising need from `front` on
    size_t front = 0;
    for (long k = 0; k < span; ++k) {
        long j = k + ahead - 1;
        if (j < span) {
            while (window.size() > front && need[size_t(window.back())] >= need[size_t(j)])
                window.pop_back();
            window.push_back(j);
        }
        while (window[front] < k)
            ++front;
        low[size_t(k)] = need[size_t(window[front])];
    }
    double g = 1.0;
    for (long k = 0; k < span; ++k)
        held[size_t(k)] = g = std::fmin(low[size_t(k)], g + (1 - g) * back);
    // Averaged over the `ahead` samples before, every one of which already holds the peak's gain:
    // the gain moves smoothly and is at or under what each peak needs.
    double sum = 0;
    for (long k = 0; k < span; ++k) {
        sum += held[size_t(k)];
        if (k >= ahead)
            sum -= held[size_t(k - ahead)];
        long i = k - lead;
        if (i >= 0 && i < n)
            s[size_t(i)] = float(s[size_t(i)] * (k >= ahead - 1 ? sum / double(ahead) : held[size_t(k)]));
    }
}

// Sets the samples to `lufs` with no sample above `peakDb` dBFS: the level is raised to the loudness
// and the limiter takes the peaks, over a few rounds as limiting takes some loudness away.
void setLoudness(std::vector<float>& samples, int rate, double lufs, double peakDb, bool loop)
{
    const double ceiling = std::pow(10.0, peakDb / 20);
    const std::vector<float> source = samples;
    double measured = measureLoudness(samples, rate, loop);
    if (!std::isfinite(measured))
        return;
    // A held tone whose peaks stand too high is limited on every cycle, and raising it further
    // only squashes it (and lifts its tail): the limiter may take back at most 6 dB; past that the
    // sound falls short of its loudness, and its voices need a lower crest.
    const double unlimited = std::pow(10.0, (lufs - measured) / 20), most = unlimited * 2;
    double gain = unlimited;
    for (int round = 0; round < 8; ++round) {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(source[i] * gain);
        limit(samples, rate, ceiling, loop);
        measured = measureLoudness(samples, rate, loop);
        if (std::fabs(measured - lufs) < 0.05 || gain >= most)
            return;
        gain = std::fmin(most, gain * std::pow(10.0, (lufs - measured) / 20));
    }
}

} // namespace

double measureLoudness(const std::vector<float>& samples, int rate, bool loop)
{
    if (samples.empty())
        return -HUGE_VAL;
    size_t repeats = 1;
    if (loop)
        repeats = std::max<size_t>(2, size_t(std::ceil(3.0 * rate / double(samples.size()))));
    else if (samples.size() < size_t(rate) * 2 / 5)
        repeats = size_t(std::ceil(0.4 * rate / double(samples.size())));
    ebur128_state* st = ebur128_init(1, unsigned(rate), EBUR128_MODE_I);
    if (!st)
        return -HUGE_VAL;
    for (size_t k = 0; k < repeats; ++k)
        ebur128_add_frames_float(st, samples.data(), samples.size());
    double out = -HUGE_VAL;
    if (ebur128_loudness_global(st, &out) != EBUR128_SUCCESS)
        out = -HUGE_VAL;
    ebur128_destroy(&st);
    return out;
}

namespace {

bool writeMp3(const std::vector<float>& samples, int rate, const std::string& path)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "bake: cannot open %s for MP3: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(f, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    double level = samples.size() > size_t(rate) * 4 ? 0.6 : 0.4; // music a little smaller
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    sf_count_t written = sf_write_float(f, samples.data(), sf_count_t(samples.size()));
    bool ok = written == sf_count_t(samples.size());
    ok = (sf_close(f) == 0) && ok;
    if (!ok)
        std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
    return ok;
}

// The samples the game will decode from the file; empty when it does not read back.
std::vector<float> readMp3(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<float> out(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(std::max(info.channels, 1)));
    sf_count_t got = sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    out.resize(info.channels == 1 && got > 0 ? size_t(got) : 0);
    return out;
}

} // namespace

bool bakeSound(const Sound& sound, const std::string& dir)
{
    const std::vector<float> source = sound.synth(sound.rate);
    const std::string path = dir + "/" + sound.file;
    // The encoder drops a little of the top octave, and with it some loudness: what the file plays
    // is measured, and the level set again by the difference.
    double aim = sound.lufs;
    for (int round = 0; round < 3; ++round) {
        std::vector<float> samples = source;
        setLoudness(samples, sound.rate, aim, sound.peak, sound.loop);
        if (!writeMp3(samples, sound.rate, path))
            return false;
        double heard = measureLoudness(readMp3(path), sound.rate, sound.loop);
        if (!std::isfinite(heard) || std::fabs(heard - sound.lufs) < 0.15)
            break;
        aim += sound.lufs - heard;
    }
    return true;
}

void addSounds(Catalog& c)
{
    // Loudness by role: the music at -24 LUFS, one-shots at -20, the big moments at -16; what loops
    // under play sits far under the music (it plays for minutes beside it), the last seconds' warning
    // on top of it. Peaks: the music's stay under -10.5 dBFS and every other sound's under -6, so
    // any sound over the music sums below -1 dBFS.
    const double effect = -20, event = -16, music = -24, musicPeak = -10.5;
    auto add = [&c](const char* file, double lufs, bool loop, std::function<std::vector<float>(int)> synth,
                    double peak = -6) {
        c.sounds.push_back({std::string("audio/") + file, 22050, std::move(synth), lufs, loop, peak});
    };

    add("bg.mp3", music, true, menuMusic, musicPeak);
    add("game.mp3", music, true, levelMusic, musicPeak);

    add("tap.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.08, false);
        tone(m, 0, 0.05, 1500, 1000, 0.5, Wave::Sine, 0.0005, 0.014);
        struck(m, 0, 0.05, 2400, 0.2, {{1, 1, 0.008}});
        band(m, 0, 0.02, 0.15, 4000, 3000, 1.0, 0.0005, 0.004, 1);
        return finish(m);
    });
    // Footsteps on a steel floor, one every quarter second (two to the step of a cell); a loop.
    add("walk.mp3", -30, true, [](int rate) {
        Mix m(rate, 0.5, true);
        for (int k = 0; k < 2; ++k) {
            double t = k * 0.25;
            band(m, t, 0.05, 0.5, 1400 - 200 * k, 900, 1.5, 0.001, 0.012, 3 + k);
            tone(m, t, 0.06, 330 - 30 * k, 230, 0.4, Wave::Sine, 0.001, 0.014);
            struck(m, t + 0.004, 0.08, 1900 + 150 * k, 0.08, {{1, 1, 0.02}, {1.63, 0.6, 0.012}});
        }
        return finish(m);
    });
    // A cardboard box shoved across the plates: a dull thud, then a stick-slip scrape with no hiss.
    // The most repeated sound of a level (every half second while pushing), so it sits under the
    // other effects.
    add("push.mp3", effect - 4, false, [](int rate) {
        Mix m(rate, 0.5, false);
        Mix scrape(rate, 0.5, false);
        band(scrape, 0.03, 0.42, 0.6, 900, 700, 2.0, 0.03, 0.3, 11);
        band(scrape, 0.03, 0.42, 0.25, 2000, 1600, 3.0, 0.03, 0.25, 12);
        for (size_t i = 0; i < scrape.s.size(); ++i) { // the judder of the scrape
            double t = double(i) / rate;
            scrape.s[i] *= float(0.55 + 0.45 * std::sin(2 * kPi * 31 * t) * std::sin(2 * kPi * 7 * t + 1));
        }
        filter(scrape, 'l', 2800, 0.7);
        filter(scrape, 'l', 2800, 0.7);
        m.add(scrape, 0.8);
        tone(m, 0, 0.12, 330, 210, 0.6, Wave::Sine, 0.002, 0.035);
        band(m, 0, 0.08, 0.45, 320, 260, 1.5, 0.001, 0.025, 13);
        band(m, 0, 0.02, 0.12, 1200, 900, 1.0, 0.001, 0.006, 14);
        return finish(m);
    });
    // Two boxes pressed into one: an in-rushing swoosh, a squash, a clunk and a bright ring.
    add("merge.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.75, false);
        band(m, 0, 0.16, 0.35, 500, 2600, 2.5, 0.1, 0, 5);
        tone(m, 0.12, 0.08, 700, 300, 0.45, Wave::Triangle, 0.001, 0.03);
        clank(m, 0.15, 0.35, 620, 0.06);
        struck(m, 0.16, 0.58, midi(84), 0.22, {{1, 1, 0.25}, {2.0, 0.3, 0.12}, {3.0, 0.15, 0.05}});
        struck(m, 0.16, 0.58, midi(91), 0.16, {{1, 1, 0.2}, {2.0, 0.25, 0.1}});
        return finish(m);
    });
    // The lift: a clank of the gate and a hydraulic hiss.
    add("door.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.8, false);
        clank(m, 0, 0.5, 310, 0.08);
        tone(m, 0, 0.12, 220, 160, 0.4, Wave::Triangle, 0.001, 0.04);
        band(m, 0.06, 0.45, 0.25, 3500, 2200, 1.2, 0.06, 0.15, 8);
        clank(m, 0.36, 0.25, 420, 0.05);
        return finish(m);
    });
    // Something drops: a falling whistle and a landing thump.
    add("fall.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.75, false);
        tone(m, 0, 0.45, 1200, 300, 0.3, Wave::Triangle, 0.02, 0, 0.01);
        tone(m, 0.45, 0.18, 240, 150, 0.6, Wave::Sine, 0.001, 0.05);
        band(m, 0.45, 0.25, 0.45, 900, 500, 1.0, 0.001, 0.05, 9);
        band(m, 0.45, 0.05, 0.2, 3500, 2500, 1.0, 0.0005, 0.01, 10);
        return finish(m);
    });
    // The belt: a quiet rumble with a roller click eight times a second; a loop.
    add("convery.mp3", -34, true, [](int rate) {
        Mix m(rate, 1.0, true);
        band(m, 0, 1.0, 0.12, 260, 260, 0.8, 0.001, 0, 20);
        tone(m, 0, 1.0, 240, 240, 0.02, Wave::Triangle, 0.001);
        for (int k = 0; k < 8; ++k) {
            double t = k * 0.125;
            struck(m, t, 0.05, 1700 + 90 * (k % 3), 0.22, {{1, 1, 0.008}, {2.3, 0.5, 0.005}});
            band(m, t, 0.03, 0.14, 3200, 2600, 1.5, 0.0005, 0.005, 21 + k);
        }
        return finish(m);
    });
    // The robot: two short servo glides and a metal footfall a second; a loop.
    add("robot_walk.mp3", -34, true, [](int rate) {
        Mix m(rate, 1.0, true);
        for (int k = 0; k < 2; ++k) {
            double t = k * 0.5;
            Mix servo(rate, 1.0, true);
            tone(servo, t, 0.16, 620, 930, 0.2, Wave::Saw, 0.01);
            tone(servo, t, 0.16, 1240, 1860, 0.05, Wave::Sine, 0.01);
            filter(servo, 'b', 1100, 1.2);
            m.add(servo, 2.0);
            clank(m, t + 0.22, 0.4, 360 + 40 * k, 0.07);
            tone(m, t + 0.22, 0.08, 260, 200, 0.3, Wave::Sine, 0.001, 0.02);
        }
        return finish(m);
    });
    add("teleport_in.mp3", effect, false, [](int rate) {
        Mix m(rate, 1.1, false);
        tone(m, 0, 0.8, 250, 1600, 0.3, Wave::Sine, 0.05, 0, 0.03);
        tone(m, 0, 0.8, 375, 2400, 0.15, Wave::Triangle, 0.05, 0, 0.05);
        band(m, 0, 0.8, 0.06, 1500, 6000, 2.0, 0.2, 0.4, 40);
        for (int k = 0; k < 6; ++k)
            struck(m, 0.3 + k * 0.08, 0.2, midi(88 + (k % 3) * 4), 0.05, {{1, 1, 0.05}});
        return finish(m);
    });
    add("teleport_out.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.7, false);
        tone(m, 0, 0.65, 1600, 250, 0.3, Wave::Sine, 0.005, 0.4, 0.03);
        tone(m, 0, 0.65, 2400, 375, 0.15, Wave::Triangle, 0.005, 0.4, 0.05);
        band(m, 0, 0.4, 0.06, 5000, 1200, 2.0, 0.005, 0.2, 41);
        return finish(m);
    });
    // An electric shock: a crackling buzz in bursts.
    add("shock.mp3", effect, false, [](int rate) {
        Mix m(rate, 1.1, false);
        for (int k = 0; k < 9; ++k) {
            double t = k * 0.11 + 0.03 * hash01(k);
            Mix buzz(rate, 1.1, false);
            tone(buzz, t, 0.09, 220 + 60 * hash01(k + 50), 200, 0.4, Wave::Saw, 0.001, 0.05);
            filter(buzz, 'h', 400, 0.7);
            m.add(buzz, 1.0);
            band(m, t, 0.08, 0.3, 3500, 2500, 0.8, 0.001, 0.02, 60 + k);
        }
        return finish(m);
    });
    // The explosive box: a crack, a mid-band body that rolls off and debris that patters down.
    add("explosion.mp3", event, false, [](int rate) {
        Mix m(rate, 2.1, false);
        band(m, 0, 0.06, 0.6, 3000, 1800, 0.8, 0.0005, 0.015, 70);
        band(m, 0, 2.0, 0.75, 700, 230, 0.7, 0.004, 0.3, 71);
        band(m, 0, 1.0, 0.35, 1600, 700, 1.0, 0.003, 0.15, 72);
        tone(m, 0, 0.35, 220, 110, 0.5, Wave::Sine, 0.002, 0.1);
        for (int k = 0; k < 14; ++k) {
            double t = 0.2 + 0.9 * hash01(k + 300) * hash01(k + 301);
            band(m, t, 0.04, 0.15 * (1 - t / 1.3), 2500 + 2000 * hash01(k + 302), 2000, 2.0, 0.0005, 0.008, 73 + k);
        }
        return finish(m, 120);
    });
    add("powerup.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.6, false);
        const int notes[5] = {67, 71, 74, 79, 83};
        for (int i = 0; i < 5; ++i)
            tone(m, i * 0.05, 0.3, midi(notes[i]), midi(notes[i]), 0.28, Wave::Square, 0.002, 0.1);
        return finish(m);
    });
    // Tick-tock of the last seconds, a loop of one second over the music: each stroke has a bright
    // click at 3-4 kHz, where the music is thin, so the warning cuts through it.
    add("timer.mp3", music + 3, true, [](int rate) {
        Mix m(rate, 1.0, true);
        for (double t : {0.0, 0.5}) { // hollow blocks that ring a little: loud without high peaks
            double hz = t > 0 ? 1100 : 1500;
            struck(m, t, 0.3, hz, t > 0 ? 0.4 : 0.5, {{1, 1, 0.07}, {2.7, 0.3, 0.015}});
            struck(m, t, 0.06, t > 0 ? 3300 : 3700, 0.6, {{1, 1, 0.018}, {1.13, 0.5, 0.01}});
            band(m, t, 0.03, 0.4, 3600, 3300, 2.0, 0.0005, 0.008, 90 + unsigned(t * 10));
        }
        return finish(m);
    });
    add("lightbulb.mp3", effect, false, [](int rate) {
        Mix m(rate, 0.4, false);
        tone(m, 0, 0.35, midi(88), midi(88), 0.4, Wave::Sine, 0.001, 0.1);
        tone(m, 0, 0.35, midi(95), midi(95), 0.15, Wave::Sine, 0.001, 0.06);
        band(m, 0, 0.03, 0.2, 6000, 5000, 1.0, 0.0005, 0.008, 80);
        return finish(m);
    });
    // A brass fanfare: two pickups and a held major chord with a glockenspiel on top.
    add("you_win.mp3", event, false, [](int rate) {
        Mix m(rate, 3.4, false);
        const double at[4] = {0, 0.15, 0.3, 0.5};
        const int top[4] = {67, 67, 67, 72};
        for (int i = 0; i < 4; ++i) {
            double len = i == 3 ? 1.1 : 0.12;
            for (int k : {top[i] - 7, top[i] - 3, top[i]})
                brass(m, at[i], len, k, 0.12);
        }
        for (int k : {76, 79, 84})
            glockenspiel(m, 0.5 + (k - 76) * 0.012, k, 0.12, 2.8);
        kick(m, 0.5, 0.4);
        room(m, 0.2);
        return finish(m);
    });
    // A trombone sliding down: three falling notes and a long wobbling last.
    add("you_lose.mp3", event, false, [](int rate) {
        Mix m(rate, 3.0, false);
        const int notes[4] = {67, 66, 65, 64};
        for (int i = 0; i < 4; ++i) {
            double at = i * 0.32, len = i == 3 ? 1.1 : 0.3;
            Mix note(rate, 3.0, false);
            tone(note, at, len, midi(notes[i] - 12), midi(notes[i] - 12) * (i == 3 ? 0.96 : 1), 0.35, Wave::Horn, 0.03,
                 0, i == 3 ? 0.03 : 0.004);
            filter(note, 'l', 1400, 1.2);
            m.add(note, 1.0);
        }
        room(m, 0.15);
        return finish(m);
    });
    // The ticket printed: three bell strokes rising and a sparkle.
    add("new_highscore.mp3", event, false, [](int rate) {
        Mix m(rate, 3.2, false);
        const int notes[3] = {79, 84, 88};
        for (int i = 0; i < 3; ++i)
            glockenspiel(m, i * 0.14, notes[i], 0.3, 2.6);
        for (int k : {72, 76, 79})
            brass(m, 0.28, 0.5, k, 0.06);
        for (int k = 0; k < 8; ++k)
            struck(m, 0.45 + k * 0.06, 0.2, midi(96 + (k % 4) * 2), 0.06, {{1, 1, 0.06}});
        room(m, 0.15);
        return finish(m);
    });
}

} // namespace bake
