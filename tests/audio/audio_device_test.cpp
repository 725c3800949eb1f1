// Opening the output: the null output chosen for a machine without sound, and the silent real-time
// fallback when no OpenAL Soft driver can open a device. Each case runs in a fresh child process,
// since OpenAL Soft reads its driver choice once, on the first call of the process.
#include "tests/support/audio/AudioFixtures.h"
#include "tests/support/core/Eventually.h"

#include "kiln/audio/ios/KASoundEngine.h"

#include <sys/stat.h>
#include <thread>

using namespace audiotest;

namespace {

bool machineHasSoundOutput()
{
    struct stat st;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string dir = runtime ? runtime : "";
    return stat("/dev/snd", &st) == 0 || getenv("PULSE_SERVER") ||
           (!dir.empty() &&
            (stat((dir + "/pulse/native").c_str(), &st) == 0 || stat((dir + "/pipewire-0").c_str(), &st) == 0));
}

// Plays a 0.1 s sound and checks that it sounds, then ends on its own as the output plays it. Returns
// the child's exit code; the scratch folder and the engine are gone by the time the child exits.
int playsInRealTime()
{
    TempFolder dir;
    KASoundEngine engine;
    if (!engine.functioning() || engine.sourceTotal() == 0)
        return 2;
    if (!writeWav16(dir.path("blip.wav"), 1, 44100, 4410, sine(441)) || !engine.loadBuffer(0, dir.path("blip.wav")))
        return 3;
    const std::uint32_t id = engine.playSound(0, 0, 1, 0, 1, false);
    if (id >= kKAPlayRefused)
        return 4;
    ALint state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        return 5;
    // The sound lasts 0.1 s; a loaded machine may run the output's clock late, so wait on the state.
    kiln::test::eventually([&] {
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        return state != AL_PLAYING;
    });
    return state == AL_STOPPED ? 0 : 6;
}

} // namespace

TEST(AudioDevice, NullOutputWhenTheMachineHasNoSound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("ALSOFT_DRIVERS");
            unsetenv("ALSOFT_CONF");
            const bool hasSound = machineHasSoundOutput();
            std::vector<ALCint> attributes;
            ALCdevice* device = host::openAudioDevice(attributes);
            const char* drivers = getenv("ALSOFT_DRIVERS");
            if (!hasSound && (!drivers || std::string(drivers) != "null"))
                exit(7);
            if (!device)
                exit(8);
            host::closeAudioDevice(device);
            exit(playsInRealTime());
        },
        testing::ExitedWithCode(0), "");
}

TEST(AudioDevice, SilentFallbackWhenNoDriverOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A driver list that cannot open anything on a machine without that sound server.
            setenv("ALSOFT_DRIVERS", "jack", 1);
            setenv("JACK_NO_START_SERVER", "1", 1);
            exit(playsInRealTime());
        },
        testing::ExitedWithCode(0), "");
}
