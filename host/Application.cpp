/*
 * Connects SDL's desktop events and a scripted touch file to the application object.
 * ApplicationMain reads the host settings, loads the script and checks the bundle. beginRun then
 * configures folders, screen and captures, starts video and hands the main run loop pollEvents,
 * wakeEvents and a hook run before each refresh. That hook lays out the windows and calls
 * runScripted, which delivers due tap releases and then the refresh's scripted events. handleEvent
 * turns desktop events into touches, text, accelerometer samples and life-cycle changes. endRun
 * undoes beginRun once the delegate is gone.
 */
#include "host/Application.h"

#include "host/Folders.h"
#include "host/FrameCapture.h"
#include "host/HostConfig.h"
#include "host/Keyboard.h"
#include "host/MotionManager.h"
#include "host/MusicPlayer.h"
#include "host/NotificationCenter.h"
#include "host/QuitSignal.h"
#include "host/RunLoop.h"
#include "host/Screen.h"
#include "host/ScriptedInput.h"
#include "host/StatusBar.h"
#include "host/TextInput.h"
#include "host/Touch.h"
#include "host/Window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <vector>

namespace host {

const char* const kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace {

void post(const char* name) { NotificationCenter::defaultCenter().postNotification(name); }

// Touch ids of SDL fingers carry the top bit, so they never meet the mouse's or a script's.
constexpr uint64_t kFingerBit = 1ull << 63;
// Taps of a script use ids of their own.
constexpr uint64_t kTapIdBase = 1ull << 62;
// Scripted events delivered between two looks for a termination signal.
constexpr size_t kEventsBetweenSignalChecks = 1024;

// The SDL user event type registered in beginRun; wakeEvents pushes it to end a blocking wait in
// pollEvents.
uint32_t s_wakeEvent = 0;

uint64_t fingerId(SDL_TouchID touch, SDL_FingerID finger)
{
    // The touch device's id is multiplied and XORed with the finger's, so the same finger number
    // on two devices gives different ids. Setting the top bit keeps them apart from kMouseId and
    // tap ids.
    const uint64_t hash = static_cast<uint64_t>(touch) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(finger);
    return hash | kFingerBit;
}

// A point of the SDL window (its coordinates) in points of the screen. Without a window (headless)
// the coordinates are the screen's pixels.
Point windowToPoints(SDL_Window* window, int x, int y)
{
    // Example: a window of 800×600 with a drawable of 1600×1200 and a screen scale of 2 gives rx =
    // 2, so x = 100 maps to 100 points. A size of zero, or no window, leaves the ratio at 1.
    int windowW = 0, windowH = 0, drawableW = 0, drawableH = 0;
    if (window) {
        SDL_GetWindowSize(window, &windowW, &windowH);
        SDL_GL_GetDrawableSize(window, &drawableW, &drawableH);
    }
    const double scale = Screen::mainScreen().scale();
    const double rx = windowW > 0 && drawableW > 0 ? static_cast<double>(drawableW) / windowW : 1.0;
    const double ry = windowH > 0 && drawableH > 0 ? static_cast<double>(drawableH) / windowH : 1.0;
    return Point{x * rx / scale, y * ry / scale};
}

TextInput* textResponder()
{
    // Text goes nowhere unless the keyboard is shown and the key window's first responder is a
    // TextInput.
    Window* window = Window::keyWindow();
    if (!window || !Keyboard::isShown())
        return nullptr;
    return dynamic_cast<TextInput*>(window->firstResponder());
}

// The first accelerometer SDL finds, opened while the program runs.
SDL_Sensor* s_accelerometer = nullptr;

void openAccelerometer()
{
    // Only when SDL's sensor subsystem was started. The loop opens the first accelerometer found
    // and stops there.
    if (!SDL_WasInit(SDL_INIT_SENSOR))
        return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            s_accelerometer = SDL_SensorOpen(i);
            return;
        }
    }
}

void closeAccelerometer()
{
    if (s_accelerometer)
        SDL_SensorClose(s_accelerometer);
    // Cleared, so a later run opens afresh and a second close does nothing.
    s_accelerometer = nullptr;
}

// What the run loop does between the desktop's events and the program's scripted input.
struct Run {
    ScriptedInput script;
    struct PendingUp {
        uint64_t refresh;
        uint64_t id;
        double x, y;
    };
    // In the order of their refresh, which only grows: due ones leave from the front.
    std::deque<PendingUp> pendingUps;
    // Tap ids count up from 2^62, below the finger bit, so they never match SDL finger ids.
    uint64_t nextTapId = kTapIdBase;
};

void runScripted(Run& run, uint64_t refresh)
{
    using Kind = ScriptedEvent::Kind;
    Application& app = Application::shared();
    // A script may hold any number of events for one refresh: a termination signal is looked for
    // every so many, so the program still ends within a refresh or two.
    size_t delivered = 0;
    // Counts every delivery. On each 1024th it checks for a termination signal and pumps SDL for a
    // pending quit. When either is found, runScripted returns and stops delivering for this
    // refresh.
    const auto quitPending = [&delivered] {
        if (++delivered % kEventsBetweenSignalChecks != 0)
            return false;
        if (quitSignalled())
            return true;
        SDL_PumpEvents();
        return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
    };
    // Releases go before the refresh's new events, so a tap from refresh r lifts at the start of r
    // + 1.
    while (!run.pendingUps.empty() && run.pendingUps.front().refresh <= refresh) {
        if (quitPending())
            return;
        const Run::PendingUp up = run.pendingUps.front();
        run.pendingUps.pop_front();
        TouchInput::touchUp(up.id, up.x, up.y);
    }
    while (const ScriptedEvent* next = run.script.takeNext(refresh)) {
        if (quitPending())
            return;
        const ScriptedEvent& e = *next;
        switch (e.kind) {
        case Kind::Down:
            TouchInput::touchDown(e.id, e.x, e.y);
            break;
        case Kind::Move:
            TouchInput::touchMove(e.id, e.x, e.y);
            break;
        case Kind::Up:
            TouchInput::touchUp(e.id, e.x, e.y);
            break;
        case Kind::Cancel:
            TouchInput::touchCancel(e.id);
            break;
        case Kind::Tap: {
            const uint64_t id = run.nextTapId++;
            TouchInput::touchDown(id, e.x, e.y);
            // A tap is a press now and a release one refresh later at the same point, so views see
            // it across one refresh boundary.
            run.pendingUps.push_back({refresh + 1, id, e.x, e.y});
            break;
        }
        case Kind::Resign:
            app.resignActive();
            break;
        case Kind::Activate:
            app.becomeActive();
            break;
        case Kind::Background:
            app.enterBackground();
            break;
        case Kind::Foreground:
            app.enterForeground();
            break;
        case Kind::Quit:
            // The run ends after this refresh: its frame is the last one, captured like the last of
            // a --frames count.
            FrameCapture::requestAtRefresh(refresh);
            // This only asks the run loop to stop, so the rest of this refresh's events are still
            // delivered.
            app.terminate();
            break;
        case Kind::Text:
            if (TextInput* input = textResponder())
                input->insertText(e.text);
            break;
        case Kind::Backspace:
            if (TextInput* input = textResponder())
                input->deleteBackward();
            break;
        case Kind::Capture:
            // Refused names are reported with their script line, and the run goes on.
            if (!FrameCapture::requestNamed(e.text))
                fprintf(stderr, "script line %d: \"%s\" is not a plain file name; no capture\n", e.line,
                        e.text.c_str());
            break;
        case Kind::URL:
            // The URL arrives as if from the source application "script"; the delegate's answer is
            // dropped.
            app.openURL(e.text, "script");
            break;
        }
    }
}

void pollEvents(int timeoutMs)
{
    SDL_Event event;
    if (timeoutMs != 0) {
        // Zero only drains the queue. A negative timeout blocks until an event comes, and a
        // positive one waits up to that many milliseconds. The event got from the wait is handled
        // first, then everything queued.
        const int got = timeoutMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeoutMs);
        if (got)
            Application::shared().handleEvent(event);
    }
    while (SDL_PollEvent(&event))
        Application::shared().handleEvent(event);
    // Checked after draining, so a signal ends the run even when SDL delivered nothing.
    if (quitSignalled())
        Application::shared().terminate();
}

void wakeEvents()
{
    // Only the type is set. handleEvent counts it as work and otherwise ignores it in its default
    // branch.
    SDL_Event event{};
    event.type = s_wakeEvent;
    SDL_PushEvent(&event);
}

// A folder with something in it besides hidden files (a build's marks): a missing, emptied or
// unreadable bundle is refused at start-up.
bool hasBundle(const std::string& root)
{
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        // The first name not starting with '.' ends the search. This also skips "." and "..".
        if (entry->d_name[0] != '.') {
            any = true;
            break;
        }
    }
    closedir(dir);
    return any;
}

void usage(const char* program, const std::string& error)
{
    fprintf(stderr, "%s: %s\n", program, error.c_str());
    fprintf(stderr,
            "usage: %s [--headless] [--frames N] [--size WxH] [--scale S] [--bundle DIR] [--documents DIR]\n"
            "          [--system-version V] [--idiom pad|phone] [--orientation 1..4] [--capture DIR]\n"
            "          [--capture-every N] [--touches FILE] [--ads-delay N|never] [--share-result ok|cancel|error]\n"
            "          [--native-share] [--no-keyboard-notifications] [--record FILE]\n",
            program);
}

} // namespace

Application& Application::shared()
{
    // A function-local static, made on first use and kept for the whole process.
    static Application application;
    return application;
}

bool Application::launch(ApplicationDelegate& delegate)
{
    _delegate = &delegate;
    // The launch's answer is returned, but the notification, layout and activation happen whatever
    // it was.
    const bool launched = delegate.didFinishLaunching();
    post(kApplicationDidFinishLaunchingNotification);
    // The views are laid out once launching has returned, as the platform does: a view laid out
    // earlier would draw before the engine has its view.
    layoutWindows();
    becomeActive();
    return launched;
}

void Application::resignActive()
{
    // The guard makes repeated focus losses or scripted resigns call the delegate only once.
    if (!_active)
        return;
    _active = false;
    // The platform takes every finger away from an application that stops being active.
    TouchInput::cancelAll();
    if (_delegate)
        _delegate->willResignActive();
    post(kApplicationWillResignActiveNotification);
}

void Application::becomeActive()
{
    // Refused while in the background: a focus gain while minimised does nothing, and
    // enterForeground clears _background before calling this.
    if (_active || _background)
        return;
    _active = true;
    if (_delegate)
        _delegate->didBecomeActive();
    post(kApplicationDidBecomeActiveNotification);
}

void Application::enterBackground()
{
    if (_background)
        return;
    // Resigning first means the delegate hears willResignActive before didEnterBackground. If the
    // application was already inactive, that step does nothing.
    resignActive();
    _background = true;
    if (_delegate)
        _delegate->didEnterBackground();
    post(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    if (!_background)
        return;
    _background = false;
    if (_delegate)
        _delegate->willEnterForeground();
    post(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

// Returns at once. The delegate hears willTerminate only after RunLoop::run returns in
// ApplicationMain.
void Application::terminate() { RunLoop::main().stop(); }

void Application::willTerminate()
{
    if (_delegate)
        _delegate->willTerminate();
    post(kApplicationWillTerminateNotification);
}

bool Application::openURL(const std::string& url, const std::string& sourceApplication)
{
    // False with no delegate.
    return _delegate && _delegate->openURL(url, sourceApplication);
}

void Application::layoutWindows()
{
    for (Window* window : Window::windows())
        window->layoutIfNeeded();
}

void Application::reset()
{
    _delegate = nullptr;
    _active = false;
    _background = false;
    _statusBarHidden = false;
}

void Application::handleEvent(const SDL_Event& event)
{
    // Every event counts as work for the run loop, including the wake event, which falls into the
    // default branch.
    RunLoop::main().noteWork();
    SDL_Window* window = Screen::mainScreen().window();
    switch (event.type) {
    case SDL_QUIT:
        terminate();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            resignActive();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            becomeActive();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            enterForeground();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Mouse events SDL makes from touches are left to the finger events.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            break;
        {
            const Point p = windowToPoints(window, event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN)
                TouchInput::touchDown(TouchInput::kMouseId, p.x, p.y);
            else
                TouchInput::touchUp(TouchInput::kMouseId, p.x, p.y);
        }
        break;
    case SDL_MOUSEMOTION:
        // Moves count only while the left button is held, so hovering produces no touch.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
            break;
        {
            const Point p = windowToPoints(window, event.motion.x, event.motion.y);
            TouchInput::touchMove(TouchInput::kMouseId, p.x, p.y);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Fingers that SDL makes from the mouse are skipped, since the mouse branches above
        // already handled it.
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID)
            break;
        const Rect bounds = Screen::mainScreen().bounds();
        // SDL gives finger positions from 0 to 1 across the window. Scaled by the bounds, 0.5 on a
        // screen 320 points wide becomes 160.
        const double x = event.tfinger.x * bounds.size.width;
        const double y = event.tfinger.y * bounds.size.height;
        const uint64_t id = fingerId(event.tfinger.touchId, event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN)
            TouchInput::touchDown(id, x, y);
        else if (event.type == SDL_FINGERMOTION)
            TouchInput::touchMove(id, x, y);
        else
            TouchInput::touchUp(id, x, y);
        break;
    }
    case SDL_TEXTINPUT:
        if (TextInput* input = textResponder())
            input->insertText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        if (TextInput* input = textResponder()) {
            // An empty editing string ends the composition and drops the marked text.
            if (event.edit.text[0] == '\0')
                input->unmarkText();
            else
                input->setMarkedText(event.edit.text);
        }
        break;
    case SDL_KEYDOWN:
        if (TextInput* input = textResponder()) {
            const SDL_Keycode key = event.key.keysym.sym;
            // Only Backspace and Return keys are acted on here. Typed characters arrive as
            // SDL_TEXTINPUT.
            if (key == SDLK_BACKSPACE)
                input->deleteBackward();
            else if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
                input->insertText("\n");
        }
        break;
    case SDL_SENSORUPDATE:
        if (s_accelerometer && event.sensor.which == SDL_SensorGetInstanceID(s_accelerometer)) {
            AccelerometerData data;
            // Negated and in units of gravity, so a reading of −9.80665 becomes 1.0.
            data.x = -event.sensor.data[0] / SDL_STANDARD_GRAVITY;
            data.y = -event.sensor.data[1] / SDL_STANDARD_GRAVITY;
            data.z = -event.sensor.data[2] / SDL_STANDARD_GRAVITY;
            // Seconds of the run loop's clock: 2,500,000 µs gives 2.5.
            data.timestamp = static_cast<double>(RunLoop::main().nowMicroseconds()) / 1e6;
            MotionManager::injectAccelerometerSample(data);
        }
        break;
    default:
        break;
    }
}

bool beginRun(const std::function<void(uint64_t)>& beforeRefresh)
{
    const HostConfig& config = hostConfig();
    if (config.headless) {
        // Before SDL or OpenAL start: no window system and no sound device are needed.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
    // Set here as well as in ApplicationMain, so tests calling beginRun alone get the configured
    // folder.
    if (!config.bundleDir.empty())
        setBundleRoot(config.bundleDir);
    if (!config.documentsDir.empty())
        setDocumentsDir(config.documentsDir);
    Screen::mainScreen().configure(config.width, config.height, config.scale);
    setStatusBarOrientation(static_cast<InterfaceOrientation>(config.orientation));
    FrameCapture::setDirectory(config.captureDir);
    FrameCapture::setEvery(config.captureEvery);
    // The last frame of a --frames count is captured. A count of zero or less requests no capture
    // here.
    if (config.frames > 0)
        FrameCapture::requestAtRefresh(static_cast<uint64_t>(config.frames));

    // Before SDL starts, which then leaves the two signals to us.
    catchQuitSignals();
    if (!Screen::startVideo()) {
        // Released on failure, so the caller's process is not left with the signals caught.
        releaseQuitSignals();
        return false;
    }
    s_wakeEvent = SDL_RegisterEvents(1);
    openAccelerometer();

    RunLoop& loop = RunLoop::main();
    loop.setTime(config.headless ? RunLoop::Time::Virtual : RunLoop::Time::Real);
    // Without a window SDL's wait for events polls every millisecond: the loop waits by itself then.
    loop.setEventSource({pollEvents, wakeEvents, !config.headless});
    // Windows are laid out before the caller's callback, so scripted touches meet views already
    // placed.
    loop.setBeforeRefreshHook([beforeRefresh](uint64_t refresh) {
        Application::shared().layoutWindows();
        if (beforeRefresh)
            beforeRefresh(refresh);
    });
    // Finished music is reported on a player's thread and handled on this one, also while the
    // game is paused.
    MusicPlayer::setEventPoster([] { RunLoop::main().performOnMainThread([] { MusicPlayer::drainEvents(); }); });
    return true;
}

void endRun()
{
    // Cleared first, so no player thread posts to a run loop that is being reset. The signals are
    // released last, after video has stopped.
    MusicPlayer::setEventPoster(nullptr);
    Application::shared().reset();
    RunLoop::main().reset();
    TouchInput::reset();
    closeAccelerometer();
    Screen::stopVideo();
    releaseQuitSignals();
}

int ApplicationMain(int argc, char** argv, const std::function<std::unique_ptr<ApplicationDelegate>()>& makeDelegate,
                    const std::function<void()>& shutdown)
{
    // A fallback name for when argv is empty.
    const char* program = argc > 0 ? argv[0] : "kiln";
    HostConfig& config = hostConfig();
    std::string error;
    // Wrong settings exit with 2 after the usage text. The environment is read before argv.
    if (!readHostEnvironment(config, &error) || !parseHostArguments(argc, argv, config, &error)) {
        usage(program, error);
        return 2;
    }
    Run run;
    // The script loads before anything starts, so a bad file fails with 2 without opening a
    // window.
    if (!config.touchesFile.empty() && !run.script.load(config.touchesFile, &error)) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 2;
    }
    // Set before the check, so the folder named by the settings is the one checked.
    if (!config.bundleDir.empty())
        setBundleRoot(config.bundleDir);
    if (!hasBundle(bundleRoot())) {
        // Without its bundle the program would only ever draw black.
        const char* source = !config.bundleDir.empty()
                                 ? "--bundle or KILN_BUNDLE_DIR"
                                 : "the executable's folder; --bundle or KILN_BUNDLE_DIR names another";
        fprintf(stderr, "%s: no bundle found: searched %s (%s); the program cannot start without its art and sound\n",
                program, bundleRoot().c_str(), source);
        // Exit status 1 keeps a missing bundle apart from the argument errors, which use 2.
        return 1;
    }
    const std::string name = program;
    // Everything after the last '/': "/opt/game/run" gives "run".
    Screen::mainScreen().setTitle(name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1));
    // The hook captures run by reference. run stays alive past endRun because it lives in this
    // function.
    if (!beginRun([&run](uint64_t refresh) { runScripted(run, refresh); }))
        return 1;
    {
        // The block's end destroys the delegate before endRun stops video.
        std::unique_ptr<ApplicationDelegate> delegate = makeDelegate();
        Application::shared().launch(*delegate);
        RunLoop::main().run(config.frames);
        Application::shared().willTerminate();
        if (shutdown)
            shutdown();
        // The delegate goes (with its windows and their GL contexts) before video stops.
    }
    endRun();
    return 0;
}

} // namespace host
