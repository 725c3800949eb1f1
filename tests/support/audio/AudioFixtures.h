// Shared by the audio tests: sound files made on the spot with libsndfile, a scratch folder, and an
// OpenAL Soft loopback device that the test renders by hand to hear exactly what the engine plays.
#pragma once

#include "host/AudioDevice.h"
#include "tests/support/audio/SoundFiles.h"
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
                                       attributes = {ALC_FORMAT_CHANNELS_SOFT,
                                                     ALC_STEREO_SOFT,
                                                     ALC_FORMAT_TYPE_SOFT,
                                                     ALC_FLOAT_SOFT,
                                                     ALC_FREQUENCY,
                                                     kRate,
                                                     0};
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
