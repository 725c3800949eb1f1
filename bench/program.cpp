// The whole program, headless, as main builds it: start-up time to the first splash frame and to the
// interactive main menu, frames per second on the main menu and on level 16 at 1024 x 768 with the
// CPU of a frame split into game (scheduler: game rules and actions), engine (scene visit and render
// submission) and GL (presenting and finishing the GL's work), and the CPU the process uses while the
// game is paused or in the background, paced in real time.
//
// Then, each in a process of its own so that every figure starts cold, as a player's run does:
//   idle state S cpu_pct X             the process's CPU over KILN_IDLE_SECONDS (10) in each life-cycle
//                                      state (playing, inactive, background), in a window on a virtual X
//                                      server (Xvfb, started here when there is no DISPLAY)
//   level_build level L cpu_ms X zlib_ms Z
//                                      the main thread's CPU building level L's scene, its sheets not yet
//                                      loaded, beside zlib alone inflating the same sheets, each into a
//                                      new buffer of its size, in a process started alike (medians of
//                                      KILN_BENCH_ROUNDS, 3)
//   level_upload level L gl_ms U       the same child's main-thread CPU for GL alone uploading the sheets
//                                      zlib produced, each into a new texture kept to the end as a level
//                                      keeps its sheets: zlib_ms + gl_ms is what a build cannot go under
//   first_frame cpu_ms X peer_ms P     the main thread's CPU from exec to the first presented frame, in the
//                                      window, beside the bare SDL2 program bench_program_peer (medians of
//                                      KILN_BENCH_ROUNDS interleaved rounds)
//
// scripts/bench program [frames]   (the Release tree; the baked bundle of that tree)
#include "game/AppDelegate.h"
#include "game/ios/AppController.h"
#include "game/ios/SystemUtilsIOS.h"
#include "game/play/GameScene.h"
#include "game/screens/MainScene.h"
#include "game/screens/SplashScene.h"
#include "host/Application.h"
#include "host/FrameCapture.h"
#include "host/HostConfig.h"
#include "host/Memory.h"
#include "host/RunLoop.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/scene/RunningScreen.h"

#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/FileUtils.h"

#include <GLES2/gl2.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double processCPUSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the phases of each frame through the director's own events, and the GL's share by a link
// fired right after the frame driver's in the same refresh, which waits for the GL to finish.
class FrameSplit {
public:
    FrameSplit()
    {
        kiln::EventDispatcher* events = kiln::Director::getInstance()->getEventDispatcher();
        _listeners[0] = kiln::EventListenerCustom::create(kiln::Director::EVENT_AFTER_UPDATE,
                                                          [this](kiln::EventCustom*) { _afterUpdate = Clock::now(); });
        _listeners[1] = kiln::EventListenerCustom::create(kiln::Director::EVENT_AFTER_DRAW,
                                                          [this](kiln::EventCustom*) { _afterDraw = Clock::now(); });
        for (auto* listener : _listeners)
            events->addEventListenerWithFixedPriority(listener, 1);
        _end = std::make_unique<host::DisplayLink>([this] { frameEnded(); });
        markStart();
    }
    ~FrameSplit()
    {
        *_alive = false;
        for (auto* listener : _listeners)
            kiln::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
    }

    // Links fire in the order they were added: this one after the frame driver's.
    void attach() { _end->addToRunLoop(host::RunLoop::main()); }
    void reset() { _frames = 0, _game = _engine = _gl = 0.0; }

    void print(const char* what, double wall) const
    {
        const double n = _frames ? _frames : 1;
        printf("%-14s %6.1f frames/s   per frame: game %6.3f ms  engine %6.3f ms  GL %6.3f ms  (%ld frames)\n", what,
               _frames / wall, 1e3 * _game / n, 1e3 * _engine / n, 1e3 * _gl / n, _frames);
    }

private:
    // Work queued for the main loop runs first thing in every tick.
    // The chain ends with this object: left running it would also redraw every paused tick.
    void markStart()
    {
        kiln::Director::getInstance()->performInMainLoop([this, alive = _alive] {
            if (!*alive)
                return;
            _frameStart = Clock::now();
            markStart();
        });
    }

    void frameEnded()
    {
        glFinish();
        const auto end = Clock::now();
        if (_afterUpdate < _frameStart || _afterDraw < _afterUpdate)
            return; // not a drawn frame
        _game += std::chrono::duration<double>(_afterUpdate - _frameStart).count();
        _engine += std::chrono::duration<double>(_afterDraw - _afterUpdate).count();
        _gl += std::chrono::duration<double>(end - _afterDraw).count();
        ++_frames;
    }

    kiln::EventListenerCustom* _listeners[2] = {};
    std::unique_ptr<host::DisplayLink> _end;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    Clock::time_point _frameStart, _afterUpdate, _afterDraw;
    long _frames = 0;
    double _game = 0, _engine = 0, _gl = 0;
};

void runFor(double wallSeconds)
{
    host::RunLoop& loop = host::RunLoop::main();
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(wallSeconds));
        loop.performOnMainThread([&] { loop.stop(); });
    });
    loop.run();
    timer.join();
    loop.resume();
}

// The calling thread's CPU (the main thread's in every child run), to the nanosecond.
double threadCPUMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

long envLong(const char* name, long fallback)
{
    const char* text = getenv(name);
    return text && atol(text) > 0 ? atol(text) : fallback;
}

// The settings of a child run: its own documents folder, the baked bundle, a window unless headless.
struct ChildRun {
    explicit ChildRun(bool headless)
    {
        // As the program's main starts.
        host::pinAllocatorThresholds();
        kiln::installPlatform();
        host::HostConfig& config = host::hostConfig();
        config.headless = headless;
        config.documentsDir = documents.root();
        config.bundleDir = KILN_BUNDLE_DIR;
        ok = host::beginRun();
    }
    ~ChildRun()
    {
        if (ok)
            host::endRun();
    }
    const kiln::test::TempFolder documents{"kiln-bench"};
    bool ok = false;
};

// The program launched as its main launches it (after the host run has begun); it ends with the scope.
struct LaunchedProgram {
    LaunchedProgram() { host::Application::shared().launch(*controller); }
    // Runs the loop until the main menu is up; false when it never came.
    bool reachMenu()
    {
        return host::RunLoop::main().runUntil([] { return kiln::test::runningScreen<MainScene>() != nullptr; }, 1200);
    }
    SystemUtilsIOS services;
    AppDelegate application{&services};
    std::unique_ptr<AppController> controller = std::make_unique<AppController>();
};

// The main thread's CPU from exec to the first frame the program presents, in milliseconds.
int firstFrameChild()
{
    double cpu = -1;
    {
        ChildRun run(false);
        if (!run.ok)
            return 1;
        LaunchedProgram program;
        host::RunLoop& loop = host::RunLoop::main();
        for (int turns = 0; turns < 600 && cpu < 0; ++turns) {
            loop.runFrames(1);
            if (kiln::Director::getInstance()->getTotalFrames() > 0) {
                glFinish();
                cpu = threadCPUMilliseconds();
            }
        }
        kiln::Application::shutdown();
    }
    if (cpu < 0)
        return 1;
    printf("first_frame_child cpu_ms %.1f\n", cpu);
    return 0;
}

// Inflates a whole gzip file's bytes into out; the bytes produced, or -1.
long inflateInto(const std::string& packed, unsigned char* out, size_t capacity)
{
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = out;
    stream.avail_out = uInt(capacity);
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return -1;
    const int status = inflate(&stream, Z_FINISH);
    const long produced = long(stream.total_out);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? produced : -1;
}

// A cold build of one level's scene after the menu has come up.
int levelBuildChild(int level)
{
    double build = -1;
    {
        ChildRun run(true);
        if (!run.ok)
            return 1;
        LaunchedProgram program;
        if (!program.reachMenu())
            return 1;
        host::RunLoop& loop = host::RunLoop::main();
        const double before = threadCPUMilliseconds();
        kiln::Scene* scene = GameScene::createScene(level);
        build = threadCPUMilliseconds() - before;
        kiln::Director::getInstance()->replaceScene(scene);
        loop.runFrames(2);
        kiln::Application::shutdown();
    }
    printf("level_build_child cpu_ms %.1f\n", build);
    return 0;
}

// zlib alone on one level's sheets, in a process started as the one that builds it: each sheet's
// bytes read beforehand, then inflated into a new buffer of the size its trailer gives, which is
// freed after, as a program that only inflated them would. Then GL alone on what zlib produced:
// each sheet's pixels uploaded into a new texture, as the build's textures are.
int zlibChild()
{
    double zlib = -1, upload = 0;
    {
        ChildRun run(true);
        if (!run.ok)
            return 1;
        LaunchedProgram program;
        if (!program.reachMenu())
            return 1;
        std::vector<std::string> sheets;
        for (const char* atlas : GameScene::ATLAS_NAMES) {
            const std::string path =
                kiln::FileUtils::getInstance()->fullPathForFilename(std::string(atlas) + ".pvr.gz");
            std::ifstream in(path, std::ios::binary);
            sheets.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        using Buffer = std::unique_ptr<unsigned char, void (*)(void*)>;
        auto inflated = [](const std::string& bytes) {
            size_t size = 0;
            if (bytes.size() >= 4) {
                const auto* tail = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
                size = tail[0] | tail[1] << 8 | tail[2] << 16 | size_t(tail[3]) << 24;
            }
            Buffer out(static_cast<unsigned char*>(malloc(size + 1)), free);
            if (out && inflateInto(bytes, out.get(), size + 1) < 0)
                out.reset();
            return out;
        };
        const double start = threadCPUMilliseconds();
        for (const std::string& bytes : sheets) {
            if (!inflated(bytes))
                return 1;
        }
        zlib = threadCPUMilliseconds() - start;

        // A PVR 3 sheet: 52 bytes of header, its metadata, then the RGBA pixels of its one level.
        std::vector<GLuint> textures(sheets.size());
        glGenTextures(GLsizei(textures.size()), textures.data());
        for (size_t i = 0; i < sheets.size(); ++i) {
            Buffer pvr = inflated(sheets[i]);
            if (!pvr)
                return 1;
            uint32_t header[13];
            std::memcpy(header, pvr.get(), sizeof header);
            const double before = threadCPUMilliseconds();
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(header[7]), GLsizei(header[6]), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pvr.get() + 52 + header[12]);
            upload += threadCPUMilliseconds() - before;
        }
        glFinish();
        glDeleteTextures(GLsizei(textures.size()), textures.data());
        kiln::Application::shutdown();
    }
    printf("zlib_child zlib_ms %.1f gl_ms %.1f\n", zlib, upload);
    return 0;
}

// The process's CPU in each life-cycle state, in a window and in real time, from the main menu on;
// coming back from each state must show the same scene with the same music playing.
int idleChild(double seconds)
{
    ChildRun run(false);
    if (!run.ok)
        return 1;
    LaunchedProgram program;
    if (!program.reachMenu())
        return 1;
    host::Application& app = host::Application::shared();
    host::RunLoop& loop = host::RunLoop::main();
    loop.runFrames(60);
    struct State {
        const char* what;
        void (*enter)(host::Application&);
        void (*leave)(host::Application&);
    };
    const State states[] = {
        {"playing", [](host::Application&) {}, [](host::Application&) {}},
        {"inactive", [](host::Application& a) { a.resignActive(); }, [](host::Application& a) { a.becomeActive(); }},
        {"background", [](host::Application& a) { a.enterBackground(); },
         [](host::Application& a) { a.enterForeground(); }},
    };
    int status = 0;
    for (const State& state : states) {
        kiln::Scene* scene = kiln::Director::getInstance()->getRunningScene();
        state.enter(app);
        const double cpu = processCPUSeconds();
        const auto wall = Clock::now();
        runFor(seconds);
        printf("idle state %s cpu_pct %.2f\n", state.what, 100.0 * (processCPUSeconds() - cpu) / secondsSince(wall));
        fflush(stdout);
        state.leave(app);
        loop.runFrames(10);
        const bool sameScene = kiln::Director::getInstance()->getRunningScene() == scene;
        const bool music = KilnAudio::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying();
        if (!sameScene || !music) {
            fprintf(stderr, "after %s: %s\n", state.what, !sameScene ? "another scene runs" : "the music stopped");
            status = 1;
        }
    }
    kiln::Application::shutdown();
    return status;
}

// This program's own path, for its child runs.
std::string selfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Runs a command and returns its standard output (empty when it failed).
std::string capture(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return pclose(pipe) == 0 ? output : std::string();
}

// The number after key in text; -1 when absent.
double field(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? -1.0 : atof(text.c_str() + at + key.size() + 1);
}

// An X display is named by a DISPLAY that is set and not empty (X reads an empty one as none).
bool displayNamed()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

// A virtual X server of our own while the window measurements run, when there is no display.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (displayNamed())
            return;
        for (int number = 90 + getpid() % 50; number < 200 && _pid <= 0; ++number) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            struct stat info {};
            if (stat(socket.c_str(), &info) == 0)
                continue;
            const std::string display = ":" + std::to_string(number);
            _pid = fork();
            if (_pid == 0) {
                freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            // Ready once its socket exists; gone if it exited.
            for (int tries = 0; tries < 500; ++tries) {
                if (stat(socket.c_str(), &info) == 0) {
                    setenv("DISPLAY", display.c_str(), 1);
                    return;
                }
                int status = 0;
                if (waitpid(_pid, &status, WNOHANG) == _pid) {
                    _pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~VirtualDisplay()
    {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    bool available() const { return displayNamed(); }

private:
    pid_t _pid = -1;
};

void childMeasurements()
{
    const std::string self = selfPath();
    const long rounds = envLong("KILN_BENCH_ROUNDS", 3);
    fflush(stdout);

    for (int level = 1; level <= 16; ++level) {
        std::vector<double> build, zlib, upload;
        for (long round = 0; round < rounds; ++round) {
            const double built =
                field(capture(self + " --level-build " + std::to_string(level) + " 2>/dev/null"), "cpu_ms");
            const std::string alone = capture(self + " --zlib " + std::to_string(level) + " 2>/dev/null");
            const double inflated = field(alone, "zlib_ms"), uploaded = field(alone, "gl_ms");
            if (built >= 0 && inflated >= 0 && uploaded >= 0)
                build.push_back(built), zlib.push_back(inflated), upload.push_back(uploaded);
        }
        if (build.empty()) {
            printf("level_build level %d failed\n", level);
        } else {
            printf("level_build level %d cpu_ms %.1f zlib_ms %.1f\n", level, median(build), median(zlib));
            printf("level_upload level %d gl_ms %.1f\n", level, median(upload));
        }
        fflush(stdout);
    }

    // This process ran headless: its children in a window must not inherit the offscreen video driver.
    unsetenv("SDL_VIDEODRIVER");
    VirtualDisplay display;
    if (!display.available()) {
        printf("first_frame and idle states skipped: no X display and no Xvfb\n");
        return;
    }
    std::vector<double> ours, peer;
    for (long round = 0; round < rounds; ++round) {
        const double mine = field(capture(self + " --first-frame 2>/dev/null"), "cpu_ms");
        const double theirs = field(capture(std::string(KILN_PROGRAM_PEER) + " 2>/dev/null"), "cpu_ms");
        if (mine >= 0 && theirs >= 0)
            ours.push_back(mine), peer.push_back(theirs);
    }
    if (ours.empty())
        printf("first_frame failed\n");
    else
        printf("first_frame cpu_ms %.1f peer_ms %.1f\n", median(ours), median(peer));
    fflush(stdout);

    const std::string seconds = std::to_string(envLong("KILN_IDLE_SECONDS", 10));
    const std::string idle = capture(self + " --idle " + seconds + " 2>/dev/null");
    printf("%s", idle.empty() ? "idle states failed\n" : idle.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--first-frame") == 0)
        return firstFrameChild();
    if (argc > 2 && std::strcmp(argv[1], "--level-build") == 0)
        return levelBuildChild(atoi(argv[2]));
    if (argc > 2 && std::strcmp(argv[1], "--zlib") == 0)
        return zlibChild();
    if (argc > 2 && std::strcmp(argv[1], "--idle") == 0)
        return idleChild(atof(argv[2]));
    const long frames = argc > 1 ? std::max(60L, atol(argv[1])) : 600;
    const auto start = Clock::now();
    host::pinAllocatorThresholds();
    kiln::installPlatform();
    host::HostConfig& config = host::hostConfig();
    config.headless = true;
    const kiln::test::TempFolder documents("kiln-bench");
    config.documentsDir = documents.root();
    config.bundleDir = KILN_BUNDLE_DIR;
    if (!host::beginRun())
        return 1;

    host::RunLoop& loop = host::RunLoop::main();
    double firstFrame = -1;
    host::FrameCapture::setObserver(nullptr);
    {
        LaunchedProgram program;
        while (firstFrame < 0 && loop.refreshCount() < 600) {
            loop.runFrames(1);
            if (kiln::Director::getInstance()->getTotalFrames() > 0 && kiln::test::runningScreen<SplashScene>())
                firstFrame = secondsSince(start);
        }
        // The menu takes input once its fade has ended: 2 s of splash and 1 s of fade, virtual.
        loop.runUntil([] { return kiln::test::runningScreen<MainScene>() != nullptr; }, 600);
        const double menu = secondsSince(start);
        printf("start-up: first splash frame %.3f s, interactive main menu %.3f s (wall clock; %.2f s of the "
               "game's own time)\n",
               firstFrame, menu, loop.nowMicroseconds() / 1e6);

        auto split = std::make_unique<FrameSplit>();
        split->attach();
        loop.runFrames(60);
        split->reset();
        auto t = Clock::now();
        loop.runFrames(frames);
        split->print("main menu", secondsSince(t));

        kiln::Director::getInstance()->replaceScene(GameScene::createScene(16));
        loop.runFrames(120);
        split->reset();
        t = Clock::now();
        loop.runFrames(frames);
        split->print("level 16", secondsSince(t));
        // Its link would wake the loop every refresh.
        split.reset();

        // Real time from here: the loop sleeps between the refreshes it has work at.
        loop.setTime(host::RunLoop::Time::Real);
        struct State {
            const char* what;
            void (*enter)();
            void (*leave)();
        };
        const State states[] = {
            {"playing", [] {}, [] {}},
            {"paused", [] { host::Application::shared().resignActive(); },
             [] { host::Application::shared().becomeActive(); }},
            {"background", [] { host::Application::shared().enterBackground(); },
             [] { host::Application::shared().enterForeground(); }},
        };
        for (const State& state : states) {
            state.enter();
            const double cpu = processCPUSeconds();
            const auto wall = Clock::now();
            runFor(3.0);
            printf("CPU while %-10s %5.1f %% of one core\n", state.what,
                   100.0 * (processCPUSeconds() - cpu) / secondsSince(wall));
            state.leave();
        }
        kiln::Application::shutdown();
    }
    host::endRun();
    childMeasurements();
    return 0;
}
