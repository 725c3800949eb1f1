// Shared by the audio tests: sound files made on the spot with libsndfile, a scratch folder, and an
// OpenAL Soft loopback device that the test renders by hand to hear exactly what the engine plays.
#pragma once

#include "host/AudioDevice.h"
#include "tests/support/core/TempFolder.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace audiotest {

using kiln::test::TempFolder;

// One sample of a test signal for frame i of channel c.
using Signal = std::function<double(long frame, int channel)>;

inline Signal sine(double hz, double amplitude = 0.5, int rate = 44100)
{
    return [=](long i, int) { return amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate); };
}

// Writes frames of signal in the libsndfile format given (e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16).
inline bool writeSound(const std::string& path, int format, int channels, int rate, long frames,
                       const Signal& signal)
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

// Stereo float output of a loopback device, rendered only when the test asks: while installed, every
// engine opens this device instead of the default one.
class Loopback {
public:
    static constexpr int kRate = 44100;

    Loopback()
    {
        host::setAudioDeviceHooks({[this](std::vector<ALCint>& attributes) -> ALCdevice* {
                                       ++opened;
                                       device = alcLoopbackOpenDeviceSOFT(nullptr);
                                       attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                                     ALC_FLOAT_SOFT, ALC_FREQUENCY, kRate, 0};
                                       return device;
                                   },
                                   [this](ALCdevice* d) {
                                       ++closed;
                                       if (d == device)
                                           device = nullptr;
                                       alcCloseDevice(d);
                                   }});
    }
    ~Loopback() { host::setAudioDeviceHooks({}); }

    // Interleaved left, right.
    std::vector<float> render(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        if (device)
            alcRenderSamplesSOFT(device, out.data(), frames);
        return out;
    }

    ALCdevice* device = nullptr;
    int opened = 0;
    int closed = 0;
};

// Root mean square of one channel (0 left, 1 right) of interleaved stereo, or of both (-1).
inline double rms(const std::vector<float>& stereo, int channel = -1)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < stereo.size(); ++i) {
        if (channel >= 0 && static_cast<int>(i % 2) != channel)
            continue;
        sum += static_cast<double>(stereo[i]) * stereo[i];
        ++count;
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

// Upward zero crossings per second of the left channel: the frequency of a pure tone.
inline double frequency(const std::vector<float>& stereo, int rate = Loopback::kRate)
{
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f)
            ++crossings;
    return crossings * static_cast<double>(rate) / (stereo.size() / 2);
}

} // namespace audiotest
