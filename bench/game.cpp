// The game screen on the headless llvmpipe context at 1024 x 768, with the baked bundle. One line per
// measure:
//   game_build level L first_ms X cached_ms Y      for L = 1 to 16
//   game_frame level L cpu_us X draw_calls D       for L = 10, 14 and 16
// first_ms is the wall time of GameScene::create (eleven sheets, background, HUD and board) with the
// texture and sprite-frame caches emptied first; cached_ms the same with the sheets cached (medians of
// five). cpu_us is the main thread's CPU for one frame of play, the median over 300 frames while the
// worker walks back and forth under the joystick and the belts and robots run: the scheduler's step
// (actions, the screen's rules) and the scene visit that queues the render commands, without the GL
// driver's work (the queue is dropped, not drawn). D is the draw calls of a whole frame drawn by the
// director. Sounds go to a silent audio facade, the platform services to the empty base class.
#include "game/SystemUtils.h"
#include "game/play/GameScene.h"
#include "host/Folders.h"
#include "host/HeadlessGL.h"
#include "kiln/audio/ios/SimpleAudioEngine.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Ref.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/scene/TestGLView.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace kiln;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kBuildRuns = 5;
constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 300;

// Plays nothing: the figures are the screen's, not the decoder's.
class SilentAudio : public KilnAudio::SimpleAudioEngine {
public:
    void playBackgroundMusic(const char*, bool) override {}
    void stopBackgroundMusic(bool) override {}
    bool isBackgroundMusicPlaying() override { return true; }
    void setBackgroundMusicVolume(float) override {}
    unsigned int playEffect(const char*, bool, float, float, float) override { return ++last; }
    void stopEffect(unsigned int) override {}
    void stopAllEffects() override {}
    unsigned int last = 0;
};

int64_t threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

int64_t virtualTime = 0;

void frame()
{
    virtualTime += 16667;
    Director::getInstance()->mainLoop();
}

// A finger on the window at (x, y) in design points from the bottom left.
void touch(const char* phase, float x, float y)
{
    GLViewProtocol* view = Director::getInstance()->getOpenGLView();
    float xs[1] = {x};
    float ys[1] = {float(kHeight) - y};
    intptr_t ids[1] = {1};
    const std::string p = phase;
    if (p == "began")
        view->handleTouchesBegin(1, ids, xs, ys);
    else if (p == "moved")
        view->handleTouchesMove(1, ids, xs, ys);
    else
        view->handleTouchesEnd(1, ids, xs, ys);
}

void loadSheet(const std::string& name)
{
    if (SpriteBatchNode::createWithFile(name + ".pvr.gz", 29))
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name + ".plist");
}

void emptyCaches()
{
    SpriteFrameCache::destroyInstance();
    Director::getInstance()->getTextureCache()->removeAllTextures();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The splash screen's sheet, which a real start has loaded before any level.
    loadSheet("common");
}

double timedCreate(int level)
{
    const double start = wallMs();
    GameScene* game = GameScene::create(level);
    const double ms = wallMs() - start;
    if (!game)
        std::fprintf(stderr, "game: level %d did not build\n", level);
    PoolManager::getInstance()->getCurrentPool()->clear();
    return ms;
}

void measureBuilds()
{
    for (int level = 1; level <= 16; ++level) {
        std::vector<double> first, cached;
        for (int run = 0; run < kBuildRuns; ++run) {
            emptyCaches();
            first.push_back(timedCreate(level));
            cached.push_back(timedCreate(level));
        }
        std::printf("game_build level %d first_ms %.1f cached_ms %.1f\n", level, median(first), median(cached));
        std::fflush(stdout);
    }
}

void measureFrames(int level)
{
    Director* director = Director::getInstance();
    director->replaceScene(GameScene::createScene(level));
    frame();
    frame();
    // The worker walks: the finger holds the joystick and swings from right to left every second.
    const float baseX = 0.15f * float(kWidth), baseY = 0.28f * float(kHeight);
    touch("began", baseX + 60.0f, baseY);
    std::vector<double> cpu;
    long drawCalls = 0;
    Renderer* renderer = director->getRenderer();
    for (int f = 0; f < kWarmupFrames + kMeasuredFrames; ++f) {
        if (f % 60 == 30)
            touch("moved", baseX + ((f / 60) % 2 ? 60.0f : -60.0f), baseY);
        // The frame's CPU without the GL: the step, then the visit that queues the commands.
        Scene* scene = director->getRunningScene();
        const int64_t start = threadNs();
        director->getScheduler()->update(1.0f / 60.0f);
        director->pushMatrix(Director::MatrixStackType::MODELVIEW);
        scene->visit(renderer, Mat4::IDENTITY, 0);
        director->popMatrix(Director::MatrixStackType::MODELVIEW);
        const int64_t spent = threadNs() - start;
        renderer->clean();
        PoolManager::getInstance()->getCurrentPool()->clear();
        // A whole frame as the director draws it, for its draw calls.
        frame();
        glFinish();
        if (f < kWarmupFrames)
            continue;
        cpu.push_back(double(spent) / 1000.0);
        drawCalls = long(renderer->getDrawnBatches());
    }
    touch("ended", baseX, baseY);
    std::printf("game_frame level %d cpu_us %.0f draw_calls %ld\n", level, median(cpu), drawCalls);
    std::fflush(stdout);
}

} // namespace

int main()
{
    // The progress store writes into a folder of this run, not the player's.
    const kiln::test::TempFolder documents("kiln-bench-game");
    setenv("KILN_DOCUMENTS_DIR", documents.root().c_str(), 1);
    if (!getenv("KILN_BUNDLE_DIR"))
        setenv("KILN_BUNDLE_DIR", KILN_BAKED_BUNDLE, 1);
    const std::string sheet = std::string(getenv("KILN_BUNDLE_DIR")) + "/ipad/game0.pvr.gz";
    if (!std::filesystem::exists(sheet)) {
        std::fprintf(stderr, "game: no baked bundle at %s (build the target kiln_bundle)\n", getenv("KILN_BUNDLE_DIR"));
        return 1;
    }

    installPlatform();
    if (!host::makeHeadlessGLContextCurrent(kWidth, kHeight)) {
        std::fprintf(stderr, "game: no headless GL context\n");
        return 1;
    }
    Configuration::getInstance()->gatherGLInfo();
    FileUtils::getInstance()->setSearchPaths({"ipad"});
    SilentAudio audio;
    KilnAudio::SimpleAudioEngine::setInstance(&audio);
    SystemUtils services;
    SystemUtils::setInstance(&services);

    Director* director = Director::getInstance();
    director->setClock([](int64_t* microseconds) {
        *microseconds = virtualTime;
        return true;
    });
    director->setOpenGLView(kiln::test::TestGLView::create(float(kWidth), float(kHeight)));
    director->runWithScene(Scene::create());
    frame();
    frame();

    measureBuilds();
    emptyCaches();
    for (int level : {10, 14, 16})
        measureFrames(level);

    director->replaceScene(Scene::create());
    frame();
    frame();
    KilnAudio::SimpleAudioEngine::setInstance(nullptr);
    return 0;
}
