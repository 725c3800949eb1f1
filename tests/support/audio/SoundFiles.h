// Sound files made on the spot with libsndfile (a test signal in WAV or MP3) and whole-file reads and
// writes. Links no test framework, so benchmarks use it too.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

// One sample of a test signal for frame i of channel c.
using Signal = std::function<double(long frame, int channel)>;

inline Signal sine(double hz, double amplitude = 0.5, int rate = 44100)
{
    return [=](long i, int) { return amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate); };
}

// Writes frames of signal in the libsndfile format given (e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16).
inline bool writeSound(const std::string& path, int format, int channels, int rate, long frames, const Signal& signal)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<double> samples(static_cast<size_t>(frames) * channels);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = signal(i, c);
    const bool ok = sf_writef_double(file, samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

inline bool writeWav16(const std::string& path, int channels, int rate, long frames, const Signal& signal)
{
    return writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, frames, signal);
}

inline bool writeMp3(const std::string& path, int channels, int rate, long frames, const Signal& signal)
{
    return writeSound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, channels, rate, frames, signal);
}

inline bool writeBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok;
}

inline std::string readBytes(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    fclose(f);
    return out;
}

} // namespace audiotest
