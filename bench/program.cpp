// The whole program, headless, as main builds it: start-up time to the first splash frame and to the
// interactive main menu, frames per second on the main menu and on level 16 at 1024 x 768 with the
// CPU of a frame split into game (scheduler: game rules and actions), engine (scene visit and render
// submission) and GL (presenting and finishing the GL's work), and the CPU the process uses while the
// game is paused or in the background, paced in real time.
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
#include "host/RunLoop.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/scene/RunningScreen.h"

#include <GLES2/gl2.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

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
        for (auto* listener : _listeners)
            kiln::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
    }

    // Links fire in the order they were added: this one after the frame driver's.
    void attach() { _end->addToRunLoop(host::RunLoop::main()); }
    void reset() { _frames = 0, _game = _engine = _gl = 0.0; }

    void print(const char* what, double wall) const
    {
        const double n = _frames ? _frames : 1;
        printf("%-14s %6.1f frames/s   per frame: game %6.3f ms  engine %6.3f ms  GL %6.3f ms  (%ld frames)\n",
               what, _frames / wall, 1e3 * _game / n, 1e3 * _engine / n, 1e3 * _gl / n, _frames);
    }

private:
    // Work queued for the main loop runs first thing in every tick.
    void markStart()
    {
        kiln::Director::getInstance()->performInMainLoop([this] {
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

} // namespace

int main(int argc, char** argv)
{
    const long frames = argc > 1 ? std::max(60L, atol(argv[1])) : 600;
    const auto start = Clock::now();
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
        SystemUtilsIOS services;
        AppDelegate application(&services);
        auto controller = std::make_unique<AppController>();
        host::Application::shared().launch(*controller);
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
    return 0;
}
