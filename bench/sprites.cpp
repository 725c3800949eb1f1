// N moving sprites of one 32 x 32 texture in a 1024 x 768 scene, run by the director's frame loop on a
// headless llvmpipe context, every sprite moved every frame, for N = 1,000, 10,000 and 50,000 (each in
// a process of its own; --count N runs one). One line per N:
//   sprites N cpu_ns_per_sprite X gl_ns_per_sprite G draw_calls D frame_ms F
// X is the engine's main-thread CPU per sprite: moving the sprites (through the node's position
// getter and setter), then the frame's own phases timed where they run (scheduler and actions, the
// scene visit with transforms, visibility, quads and queueing, the queue's sort, the batch fill and the
// frame's remaining bookkeeping), without the GL calls and without the clear. G is the main-thread CPU
// of the GL calls (uploads, material changes, draws) per sprite, timed around them in place. D is the
// draw calls of one frame; F the finished frame's wall time (moving, the director's frame, glFinish).
// X, G and F are medians over the measured frames. --nearest samples the texture with nearest
// filtering instead of the default linear; --flush-every Q turns on the renderer's early draws (a
// draw and a GL flush every Q quads while the scene is visited). The phases go to standard error.
// bench/sdl_sprites.cpp draws the same scene through SDL2.
#include "bench/sprite_scene.h"
#include "host/HeadlessGL.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FrameTimings.h"
#include "kiln/core/Ref.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "tests/support/scene/TestGLView.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <vector>

using namespace kiln;
using namespace spritebench;

namespace {

struct Mover {
    Sprite* sprite;
    float vx, vy;
};

struct Phases {
    std::vector<double> move, update, clear, visit, sort, fill, gl, other;
};

int run(const Options& options)
{
    const int count = options.count;
    Director* director = Director::getInstance();
    int64_t virtualTime = 0;
    director->setClock([&virtualTime](int64_t* microseconds) {
        *microseconds = virtualTime;
        return true;
    });
    director->setOpenGLView(kiln::test::TestGLView::create(float(kWidth), float(kHeight)));
    director->setProjection(Director::Projection::_2D);
    if (!director->getRenderer()) {
        std::fprintf(stderr, "sprites: the director has no renderer\n");
        return 1;
    }
    director->getRenderer()->setFlushInterval(options.flushEvery);

    const std::vector<uint8_t> pixels = texturePixels();
    auto* texture = new Texture2D();
    if (!texture->initWithData(pixels.data(), int64_t(pixels.size()), Texture2D::PixelFormat::RGBA8888, kSpriteSize,
                               kSpriteSize, Size(kSpriteSize, kSpriteSize))) {
        std::fprintf(stderr, "sprites: cannot make the texture\n");
        return 1;
    }
    if (options.nearest)
        texture->setAliasTexParameters();
    else
        texture->setAntiAliasTexParameters();

    // A first scene to replace: replaceScene needs a running one.
    director->runWithScene(Scene::create());
    Scene* scene = Scene::create();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, kSpriteSize, kSpriteSize), false,
                                                        Vec2::ZERO, Size(kSpriteSize, kSpriteSize));
    std::vector<Mover> movers;
    movers.reserve(size_t(count));
    for (const Motion& m : startingMotions(count)) {
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        sprite->setPosition(m.x, m.y);
        scene->addChild(sprite);
        movers.push_back({sprite, m.vx, m.vy});
    }
    director->replaceScene(scene);
    for (int i = 0; i < 2; ++i) { // the first frame only starts the clock, the second switches scenes
        virtualTime += 16667;
        director->mainLoop();
    }
    glFinish();

    FrameTimings::setEnabled(true);
    Phases phases;
    std::vector<double> cpu, gl, frameNs;
    long drawCalls = 0;
    for (int f = 0; f < kWarmupFrames + options.frames; ++f) {
        const int64_t wallStart = wallNs();
        const int64_t moveStart = threadNs();
        for (Mover& m : movers) {
            Vec2 p = m.sprite->getPosition();
            step(p.x, p.y, m.vx, m.vy);
            m.sprite->setPosition(p);
        }
        const int64_t moveNs = threadNs() - moveStart;
        FrameTimings::reset();
        virtualTime += 16667;
        director->mainLoop();
        glFinish();
        const int64_t wallEnd = wallNs();
        if (f < kWarmupFrames)
            continue;
        auto t = [](FrameTimings::Phase p) { return double(FrameTimings::total(p)); };
        phases.move.push_back(double(moveNs));
        phases.update.push_back(t(FrameTimings::UPDATE));
        phases.clear.push_back(t(FrameTimings::CLEAR));
        phases.visit.push_back(t(FrameTimings::VISIT));
        phases.sort.push_back(t(FrameTimings::SORT));
        phases.fill.push_back(t(FrameTimings::FILL));
        phases.gl.push_back(t(FrameTimings::GL));
        phases.other.push_back(t(FrameTimings::OTHER));
        cpu.push_back(double(moveNs) + t(FrameTimings::UPDATE) + t(FrameTimings::VISIT) + t(FrameTimings::SORT) +
                      t(FrameTimings::FILL) + t(FrameTimings::OTHER));
        gl.push_back(t(FrameTimings::GL));
        frameNs.push_back(double(wallEnd - wallStart));
        drawCalls = long(director->getRenderer()->getDrawnBatches());
    }
    FrameTimings::setEnabled(false);

    const double n = count;
    printLine(count, median(cpu) / n, median(gl) / n, drawCalls, median(frameNs) / 1e6);
    std::fprintf(stderr,
                 "  N=%d %s, ns per sprite (means): move %.1f, update %.1f, visit %.1f, sort %.1f, fill %.1f, "
                 "other %.1f | gl %.1f | clear %.1f (us a frame %.0f)\n",
                 count, options.nearest ? "nearest" : "linear", mean(phases.move) / n, mean(phases.update) / n,
                 mean(phases.visit) / n, mean(phases.sort) / n, mean(phases.fill) / n, mean(phases.other) / n,
                 mean(phases.gl) / n, mean(phases.clear) / n, mean(phases.clear) / 1e3);
    texture->release();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.count == 0)
        return runEachCountApart(options) ? 0 : 1;

    pinMallocThresholds();
    if (!host::makeHeadlessGLContextCurrent(kWidth, kHeight)) {
        std::fprintf(stderr, "sprites: no headless GL context\n");
        return 1;
    }
    Configuration::getInstance()->gatherGLInfo();
    return run(options);
}
