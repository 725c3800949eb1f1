// N moving sprites of one 32 x 32 frame in a 1024 x 768 scene, run by the director's frame loop on
// a headless llvmpipe context, every sprite moved every frame, for N = 1,000, 10,000 and 50,000.
// One line per N:
//   sprites N cpu_ns_per_sprite X draw_calls D frame_ms F
// X is the engine's own CPU time (of the main thread) per sprite per frame: the director's frame (scheduler, scene visit with
// transforms, visibility tests, quads and queueing, then the renderer's sorting, batching and
// world-space copy) without the GL driver's work. llvmpipe processes vertices on the calling thread
// inside glDrawElements, so the driver's share is measured apart, as the same uploads and draws of
// the same world-space quads with nothing of the engine around them, and taken off. D is the draw
// calls of one frame; F the whole frame's wall time (moving the sprites, the director's frame and
// glFinish). A breakdown goes to standard error.
#include "host/HeadlessGL.h"
#include "kiln/core/Configuration.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/core/Ref.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace kiln;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmupFrames = 10;
constexpr int kMeasuredFrames = 60;

using Clock = std::chrono::steady_clock;

double nanoseconds(Clock::duration d) { return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()); }

// CPU time of the calling thread: on a shared machine the engine's cost, not the waits for a core.
double threadNs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

bool makeContext() { return host::makeHeadlessGLContextCurrent(kWidth, kHeight); }

class HeadlessView : public GLViewProtocol {
public:
    HeadlessView() { setFrameSize(float(kWidth), float(kHeight)); }
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// The driver's time for one frame's uploads and draws of quads, in runs of at most the renderer's
// buffer size and with its index type, averaged over the measured frames.
double driverFrameNs(const std::vector<TexturedQuad>& quads, Texture2D* texture, const Renderer* renderer)
{
    const ptrdiff_t run = renderer->getQuadCapacity();
    const bool intIndices = renderer->usesIntIndices();
    std::vector<GLuint> indices(size_t(run) * 6);
    for (ptrdiff_t i = 0; i < run; ++i) {
        const auto f = GLuint(i * 4);
        const GLuint pattern[6] = {f, f + 1, f + 2, f + 3, f + 2, f + 1};
        std::copy(pattern, pattern + 6, &indices[size_t(i) * 6]);
    }
    std::vector<GLushort> shortIndices(indices.begin(), indices.end());
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    GLStateCache::bindVAO(0);
    GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(TexturedQuad) * size_t(run)), nullptr, GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    if (intIndices)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    else
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(shortIndices.size() * 2), shortIndices.data(),
                     GL_STATIC_DRAW);
    GLStateCache::bindTexture2D(texture->getName());
    GLStateCache::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP")->apply(Mat4::IDENTITY);

    double total = 0;
    for (int f = 0; f < kWarmupFrames + kMeasuredFrames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const double start = threadNs();
        for (size_t first = 0; first < quads.size(); first += size_t(run)) {
            const size_t n = std::min(quads.size() - first, size_t(run));
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(TexturedQuad) * n), &quads[first], GL_DYNAMIC_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(n * 6), intIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
        }
        const double end = threadNs();
        glFinish();
        if (f >= kWarmupFrames)
            total += end - start;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    return total / kMeasuredFrames;
}

// The sprite's quad in the scene's space, as the renderer uploads it.
TexturedQuad worldQuad(Sprite* sprite)
{
    TexturedQuad q = sprite->getQuad();
    const Mat4& m = sprite->getNodeToParentTransform();
    for (QuadVertex* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
        const Vec3 p = v->position;
        v->position = Vec3(m.m[0] * p.x + m.m[4] * p.y + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[13], 0);
    }
    return q;
}

struct Mover {
    Sprite* sprite;
    Vec2 velocity;
};

// Moments within the director's frame, taken by listeners of its custom events.
struct FrameMarks {
    double afterUpdate = 0, afterVisit = 0, afterDraw = 0;
};

void run(Director* director, int count, Texture2D* texture, FrameMarks& marks, int64_t& virtualTime)
{
    std::mt19937 random(1234u + unsigned(count));
    std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), speed(-3, 3);

    Scene* scene = Scene::create();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 32, 32), false, Vec2::ZERO, Size(32, 32));
    std::vector<Mover> movers;
    movers.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        sprite->setPosition(x(random), y(random));
        scene->addChild(sprite);
        movers.push_back({sprite, Vec2(speed(random), speed(random))});
    }
    director->replaceScene(scene);
    virtualTime += 16667;
    director->mainLoop(); // switches to the scene

    double updateNs = 0, visitNs = 0, renderNs = 0, frameNs = 0, loopNs = 0;
    ptrdiff_t drawCalls = 0;
    for (int f = 0; f < kWarmupFrames + kMeasuredFrames; ++f) {
        const Clock::time_point start = Clock::now();
        for (Mover& m : movers) {
            Vec2 p = m.sprite->getPosition() + m.velocity;
            if (p.x < 0 || p.x > kWidth)
                m.velocity.x = -m.velocity.x;
            if (p.y < 0 || p.y > kHeight)
                m.velocity.y = -m.velocity.y;
            m.sprite->setPosition(p);
        }
        virtualTime += 16667;
        const double loopStart = threadNs();
        director->mainLoop();
        const double loopEnd = threadNs();
        glFinish();
        const Clock::time_point end = Clock::now();
        if (f >= kWarmupFrames) {
            updateNs += marks.afterUpdate - loopStart;
            visitNs += marks.afterVisit - marks.afterUpdate;
            renderNs += marks.afterDraw - marks.afterVisit;
            loopNs += loopEnd - loopStart;
            frameNs += nanoseconds(end - start);
            drawCalls = director->getRenderer()->getDrawnBatches();
        }
    }

    std::vector<TexturedQuad> quads;
    quads.reserve(movers.size());
    for (const Mover& m : movers)
        quads.push_back(worldQuad(m.sprite));
    const double driverNs = driverFrameNs(quads, texture, director->getRenderer()) * kMeasuredFrames;

    const double perSprite = double(kMeasuredFrames) * count;
    std::printf("sprites %d cpu_ns_per_sprite %.1f draw_calls %td frame_ms %.2f\n", count,
                (loopNs - driverNs) / perSprite, drawCalls, frameNs / kMeasuredFrames / 1e6);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "  N=%d per sprite: frame loop %.1f ns (update %.1f, visit %.1f, render %.1f), of which the "
                 "driver's uploads and draws %.1f ns\n",
                 count, loopNs / perSprite, updateNs / perSprite, visitNs / perSprite, renderNs / perSprite,
                 driverNs / perSprite);
}

} // namespace

int main()
{
    if (!makeContext()) {
        std::fprintf(stderr, "sprites: no headless GL context\n");
        return 1;
    }
    Configuration::getInstance()->gatherGLInfo();

    Director* director = Director::getInstance();
    int64_t virtualTime = 0;
    director->setClock([&virtualTime](int64_t* microseconds) {
        *microseconds = virtualTime;
        return true;
    });
    auto* view = new HeadlessView();
    director->setOpenGLView(view);
    view->release();
    director->setProjection(Director::Projection::_2D);
    if (!director->getRenderer()) {
        std::fprintf(stderr, "sprites: the director has no renderer\n");
        return 1;
    }

    FrameMarks marks;
    EventDispatcher* events = director->getEventDispatcher();
    events->addEventListenerWithFixedPriority(
        EventListenerCustom::create(Director::EVENT_AFTER_UPDATE, [&](EventCustom*) { marks.afterUpdate = threadNs(); }), 1);
    events->addEventListenerWithFixedPriority(
        EventListenerCustom::create(Director::EVENT_AFTER_VISIT, [&](EventCustom*) { marks.afterVisit = threadNs(); }), 1);
    events->addEventListenerWithFixedPriority(
        EventListenerCustom::create(Director::EVENT_AFTER_DRAW, [&](EventCustom*) { marks.afterDraw = threadNs(); }), 1);

    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t p = i / 4;
        pixels[i] = uint8_t(p * 7);
        pixels[i + 1] = uint8_t(p * 3);
        pixels[i + 2] = 200;
        pixels[i + 3] = (p / 32 + p % 32) % 4 ? 255 : 0;
    }
    auto* texture = new Texture2D();
    if (!texture->initWithData(pixels.data(), int64_t(pixels.size()), Texture2D::PixelFormat::RGBA8888, 32, 32,
                               Size(32, 32))) {
        std::fprintf(stderr, "sprites: cannot make the texture\n");
        return 1;
    }

    // A first scene to replace: replaceScene needs a running one.
    director->runWithScene(Scene::create());
    for (int count : {1000, 10000, 50000})
        run(director, count, texture, marks, virtualTime);

    texture->release();
    return 0;
}
