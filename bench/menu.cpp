// The main menu as a whole frame, and the splash screen's load of the menu sheets, on a headless
// llvmpipe context at 1024 x 768 with the baked bundle (build/<tree>/bundle). Two lines:
//   menu_frame cpu_us X wall_ms W draw_calls D
//   menu_sheets_load ms L
// X is the main thread's CPU for one director frame of the running menu (the factory's per-frame
// rules, actions, visit, render commands and the GL calls made on the main thread), W the wall time of
// that frame finished with glFinish, both medians over 600 frames (10 s of the factory, so rains, the
// hand and the belt's stops are all in); D the draw calls of the last frame. L is the wall time of
// loading the three menu sheets in one frame as the splash does (gunzip, PVR parse, upload, frame
// lists) with empty caches, the median of 9 loads.
#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "game/screens/MainScene.h"
#include "game/screens/ScreenArt.h"
#include "game/screens/SplashScene.h"
#include "host/Folders.h"
#include "host/HeadlessGL.h"
#include "kiln/audio/ios/KASimpleAudioEngine.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Ref.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/scene/TestGLView.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

int64_t threadNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t wallNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main()
{
    if (!host::makeHeadlessGLContextCurrent(kWidth, kHeight)) {
        std::fprintf(stderr, "menu: no headless GL context\n");
        return 1;
    }
    const kiln::test::TempFolder documents("kiln-bench-menu");
    host::setDocumentsDir(documents.path("Documents"));
    host::setBundleRoot(KILN_BAKED_BUNDLE);
    kiln::installPlatform();
    kiln::Configuration::getInstance()->gatherGLInfo();
    kiln::FileUtils::getInstance()->setSearchPaths({"ipad"});
    SystemUtils services;
    SystemUtils::setInstance(&services);

    kiln::Director* director = kiln::Director::getInstance();
    int64_t virtualTime = 0;
    director->setClock([&virtualTime](int64_t* microseconds) {
        *microseconds = virtualTime;
        return true;
    });
    director->setOpenGLView(kiln::test::TestGLView::create(float(kWidth), float(kHeight)));
    auto frame = [&] {
        virtualTime += 16667;
        director->mainLoop();
    };

    // The splash's hitch: the three sheets in one go, from empty caches each time.
    std::vector<double> loads;
    for (int i = 0; i < 9; ++i) {
        kiln::SpriteFrameCache::destroyInstance();
        director->getTextureCache()->removeAllTextures();
        kiln::Node* holder = kiln::Node::create();
        holder->retain();
        const int64_t start = wallNs();
        int loaded = 0;
        for (const char* name : SplashScene::MENU_ATLAS_NAMES)
            loaded += ScreenArt::loadSheet(holder, name, "%s.pvr.gz");
        glFinish();
        loads.push_back(double(wallNs() - start) / 1e6);
        holder->release();
        if (loaded != SplashScene::MENU_ATLAS_COUNT) {
            std::fprintf(stderr, "menu: the menu sheets are not in %s/ipad\n", KILN_BAKED_BUNDLE);
            return 1;
        }
    }

    std::srand(1);
    director->runWithScene(MainScene::createScene());
    for (int i = 0; i < 60; ++i)
        frame();
    glFinish();
    std::vector<double> cpu, wall;
    for (int i = 0; i < 600; ++i) {
        const int64_t wallStart = wallNs();
        const int64_t cpuStart = threadNs();
        frame();
        cpu.push_back(double(threadNs() - cpuStart) / 1e3);
        glFinish();
        wall.push_back(double(wallNs() - wallStart) / 1e6);
    }
    std::printf("menu_frame cpu_us %.0f wall_ms %.2f draw_calls %ld\n", median(cpu), median(wall),
                long(director->getRenderer()->getDrawnBatches()));
    std::printf("menu_sheets_load ms %.1f\n", median(loads));
    KASimpleAudioEngine::end();
    return 0;
}
