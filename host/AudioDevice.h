// The OpenAL output device: opening it (with a silent fallback when the machine has no sound
// output), and the device that music players share with the sound-effect engine.
#pragma once

#include <AL/alc.h>

#include <functional>
#include <vector>

namespace host {

// Opens the default output device. Before the first OpenAL call of the process it checks whether the
// machine has any sound output (an ALSA playback device, a PulseAudio or PipeWire socket); with none,
// and with no OpenAL Soft driver or configuration chosen by the environment, it selects OpenAL Soft's
// null output. If the default device still cannot be opened, a loopback device is opened instead and
// paced in real time by a thread of its own that throws the samples away, so sounds take their real
// time either way. contextAttributes receives what the contexts of this device must be created with
// (empty for a real device). Null only when OpenAL cannot give any device.
ALCdevice* openAudioDevice(std::vector<ALCint>& contextAttributes);
// Closes a device from openAudioDevice (stopping its pacing thread, if any).
void closeAudioDevice(ALCdevice* device);

// Test seam: replaces how devices are opened and closed (for example with an ALC_SOFT_loopback device
// rendered by the test, or with nothing to stand for a machine without OpenAL). Empty functions
// restore the default.
struct AudioDeviceHooks {
    std::function<ALCdevice*(std::vector<ALCint>& contextAttributes)> open;
    std::function<void(ALCdevice*)> close;
};
void setAudioDeviceHooks(AudioDeviceHooks hooks);

// The device on which music players create their contexts, and the attributes for them; set by the
// sound-effect engine while its device is open. Null: players run silently on a clock.
void setMusicOutput(ALCdevice* device, const std::vector<ALCint>& contextAttributes);
ALCdevice* musicOutputDevice();
std::vector<ALCint> musicOutputAttributes();

} // namespace host
