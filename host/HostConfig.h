// The harness's settings for one run of the program: window or headless, the screen, the folders,
// the device facts and what the stand-in clients answer. Read from KILN_* variables, then from the
// command line, which wins. The game itself reads none of it.
#pragma once

#include <string>

namespace host {

enum class ShareResult { Completed, Cancelled, Failed };

struct HostConfig {
    // No window and no sound device: the offscreen video driver, OpenAL Soft's null output, a GL
    // pbuffer and a virtual clock that steps 1/60 s a refresh without sleeping.
    bool headless = false;
    // Screen refreshes to run before the program ends by itself; -1: until it is quit.
    long frames = -1;
    // The screen in points, landscape, and its pixels per point.
    double width = 1024.0;
    double height = 768.0;
    double scale = 1.0;
    // Empty: the defaults of host/Folders.
    std::string bundleDir;
    std::string documentsDir;
    // Device facts.
    std::string systemVersion = "7.0";
    bool padIdiom = true;
    int orientation = 3; // landscape right
    // Frames saved as PNG into captureDir: every captureEvery-th refresh (0: none), the ones the
    // touches file asks for, and the last one.
    std::string captureDir;
    long captureEvery = 0;
    // A file of timed touches and life-cycle events to replay (host/ScriptedInput.h).
    std::string touchesFile;
    // Refreshes between an ad fetch and the ad being loaded; -1: never loaded.
    long adsDelay = 0;
    // How share dialogs complete, and whether the native dialog is offered.
    ShareResult shareResult = ShareResult::Cancelled;
    bool nativeShareAvailable = false;
    // Keyboard show and hide notifications synthesised around first-responder changes.
    bool keyboardNotifications = true;
    // Every call to the analytics, ad and social clients appended here as a JSON line: a regular
    // file, a pipe or FIFO that someone reads, a terminal or a device.
    std::string recordFile;
};

// The process's settings: the defaults overlaid with the KILN_* variables on first use.
HostConfig& hostConfig();

// Overlays the environment (KILN_HEADLESS, KILN_FRAMES, KILN_SIZE=WxH, KILN_SCALE, KILN_BUNDLE_DIR,
// KILN_DOCUMENTS_DIR, KILN_SYSTEM_VERSION, KILN_IDIOM=pad|phone, KILN_ORIENTATION, KILN_CAPTURE_DIR,
// KILN_CAPTURE_EVERY, KILN_TOUCHES, KILN_ADS_DELAY=N|never, KILN_SHARE_RESULT=ok|cancel|error,
// KILN_NATIVE_SHARE, KILN_KEYBOARD_NOTIFICATIONS=0|1, KILN_RECORD_FILE). False, with the reason,
// on a value that does not parse; the settings before it are kept.
bool readHostEnvironment(HostConfig& config, std::string* error);
// Overlays the options --headless, --frames N, --size WxH, --scale S, --bundle DIR, --documents DIR,
// --system-version V, --idiom pad|phone, --orientation 1..4, --capture DIR, --capture-every N,
// --touches FILE, --ads-delay N|never, --share-result ok|cancel|error, --native-share,
// --no-keyboard-notifications, --record FILE. False, with the reason, on an unknown option or a
// bad value.
bool parseHostArguments(int argc, char** argv, HostConfig& config, std::string* error);

} // namespace host
