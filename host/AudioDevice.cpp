/*
 * Opens the OpenAL output device with fallbacks. Hooks, when set, replace opening and closing
 * entirely. Otherwise, before the first open, OpenAL Soft's null driver is chosen when the machine
 * has no ALSA playback device and no sound server socket. If the default device still will not
 * open, a loopback device is paced by a thread that renders into a scratch buffer. g_mutex guards
 * the hooks, the silent output and the music output values. closeAudioDevice must close devices
 * from openAudioDevice so that the pacer is joined first.
 */
#include "host/AudioDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace host {

namespace {

std::mutex g_mutex;
AudioDeviceHooks g_hooks;
ALCdevice* g_musicDevice = nullptr;
std::vector<ALCint> g_musicAttributes;

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool hasAlsaPlayback()
{
    DIR* dir = opendir("/dev/snd");
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // ALSA names playback devices like "pcmC0D0p"; capture devices end in 'c' instead.
        if (name.compare(0, 4, "pcmC") == 0 && name.back() == 'p') {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool hasSoundServer()
{
    // A non-empty PULSE_SERVER counts. Otherwise a server socket is looked for under
    // XDG_RUNTIME_DIR.
    const char* server = getenv("PULSE_SERVER");
    if (server && *server)
        return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    std::string dir = runtime;
    return exists(dir + "/pulse/native") || exists(dir + "/pipewire-0");
}

// Runs once, before OpenAL Soft reads its configuration on its first call.
void chooseDriverOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* drivers = getenv("ALSOFT_DRIVERS");
        const char* conf = getenv("ALSOFT_CONF");
        // A driver list or configuration file chosen by the user is left alone.
        if ((drivers && *drivers) || (conf && *conf))
            return;
        if (!hasAlsaPlayback() && !hasSoundServer())
            setenv("ALSOFT_DRIVERS", "null", 1);
    });
}

// A loopback device rendered at real-time pace into a scratch buffer: silent output for a machine where
// even the null output is unavailable.
struct SilentOutput {
    ALCdevice* device = nullptr;
    std::atomic<bool> quit{false};
    std::thread pacer;
};
SilentOutput* g_silent = nullptr;

constexpr ALCint kSilentRate = 44100;

void stopPacer(SilentOutput* silent)
{
    if (silent && silent->pacer.joinable()) {
        // Sets quit, then joins. A pacer that is not running is left alone.
        silent->quit = true;
        silent->pacer.join();
    }
}

// At exit, before OpenAL closes its devices, the pacing thread stops.
struct ExitStopper {
    // A static destructor: it runs at process exit under the lock and stops the pacer, without
    // freeing the SilentOutput.
    ~ExitStopper()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        stopPacer(g_silent);
    }
} g_exitStopper;

ALCdevice* openSilentOutput(std::vector<ALCint>& attributes)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device)
        return nullptr;
    // Stereo 16-bit at 44100 Hz, ending in 0. It goes back to the caller because a loopback
    // device's context needs its format given.
    attributes = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, kSilentRate, 0};
    auto* silent = new SilentOutput;
    silent->device = device;
    silent->pacer = std::thread([silent] {
        using clock = std::chrono::steady_clock;
        // Room for 4096 stereo frames of two shorts each.
        std::vector<short> scratch(2 * 4096);
        auto start = clock::now();
        long long rendered = 0;
        // A loopback device has no output format until its first context is made: rendering before
        // that reads buffers that do not exist yet. Time starts once a context of this device is current.
        bool configured = false;
        while (!silent->quit.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!configured) {
                ALCcontext* context = alcGetCurrentContext();
                if (!context || alcGetContextsDevice(context) != silent->device)
                    continue;
                configured = true;
                start = clock::now();
                continue;
            }
            double elapsed = std::chrono::duration<double>(clock::now() - start).count();
            // Frames owed since the start. At 0.5 s that is 22050 minus those already rendered,
            // taken in chunks of at most 4096: five full chunks and then 1570.
            long long due = static_cast<long long>(elapsed * kSilentRate) - rendered;
            while (due > 0) {
                ALCsizei n = static_cast<ALCsizei>(due < 4096 ? due : 4096);
                alcRenderSamplesSOFT(silent->device, scratch.data(), n);
                rendered += n;
                due -= n;
            }
        }
    });
    g_silent = silent;
    return device;
}

} // namespace

ALCdevice* openAudioDevice(std::vector<ALCint>& contextAttributes)
{
    AudioDeviceHooks hooks;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied under the lock and called without it, so a hook may itself call the functions
        // here that take g_mutex.
        hooks = g_hooks;
    }
    // Cleared, so a device opened normally gets no context attributes.
    contextAttributes.clear();
    if (hooks.open)
        return hooks.open(contextAttributes);
    chooseDriverOnce();
    if (ALCdevice* device = alcOpenDevice(nullptr))
        return device;
    std::lock_guard<std::mutex> lock(g_mutex);
    // While a silent output exists, a further failure to open returns null.
    if (g_silent)
        return nullptr; // one silent output per process
    return openSilentOutput(contextAttributes);
}

void closeAudioDevice(ALCdevice* device)
{
    if (!device)
        return;
    AudioDeviceHooks hooks;
    SilentOutput* silent = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hooks = g_hooks;
        // The silent output is detached under the lock. Its pacer is then joined before the device
        // closes, so rendering never touches a closed device.
        if (g_silent && g_silent->device == device) {
            silent = g_silent;
            g_silent = nullptr;
        }
    }
    if (silent) {
        stopPacer(silent);
        delete silent;
    }
    if (hooks.close)
        hooks.close(device);
    else
        alcCloseDevice(device);
}

void setAudioDeviceHooks(AudioDeviceHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hooks = std::move(hooks);
}

void setMusicOutput(ALCdevice* device, const std::vector<ALCint>& contextAttributes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only stored, not owned; musicOutputDevice and musicOutputAttributes hand these back.
    g_musicDevice = device;
    g_musicAttributes = contextAttributes;
}

ALCdevice* musicOutputDevice()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_musicDevice;
}

std::vector<ALCint> musicOutputAttributes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A copy made under the lock.
    return g_musicAttributes;
}

} // namespace host
