// The renderer's CPU cost per sprite: 10,000 quad commands of one texture re-initialised, queued,
// sorted, copied into world space, uploaded and drawn in one batch, on a headless llvmpipe context.
// The driver's own work for the draw (vertex processing of 40,000 vertices) is measured apart on
// the same buffer contents, so that submission + batching = full frame - driver draw. Quads are
// zero-area, so no pixel is rasterised either way.
#include "kiln/render/Renderer.h"
#include "host/HeadlessGL.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/QuadCommand.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kiln;

namespace {

constexpr int kQuads = 10000;

bool makeContext()
{
    static bool made = [] {
        setenv("LP_NUM_THREADS", "2", 0);
        if (!host::makeHeadlessGLContextCurrent(64, 64))
            return false;
        Configuration::getInstance()->gatherGLInfo();
        return true;
    }();
    return made;
}

struct Scene {
    Scene()
    {
        const std::vector<unsigned char> white(16, 255);
        texture = new Texture2D();
        texture->initWithData(white.data(), 16, Texture2D::PixelFormat::RGBA8888, 2, 2, Size());
        state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
        quads.resize(kQuads);
        transforms.resize(kQuads);
        for (int i = 0; i < kQuads; ++i) {
            TexturedQuad& q = quads[size_t(i)];
            q.tl.texCoord = {0, 0};
            q.br.texCoord = {1, 1};
            q.tl.color = q.bl.color = q.tr.color = q.br.color = Color4B(255, 255, 255, 255);
            Mat4::createTranslation(float(i % 64), float(i / 64 % 64), 0, &transforms[size_t(i)]);
        }
        commands.resize(kQuads);
        renderer.initGLView();
    }
    ~Scene() { texture->release(); }

    // What the scene visit does for each sprite, then the renderer's frame.
    void frame()
    {
        for (int i = 0; i < kQuads; ++i) {
            commands[size_t(i)].init(0, texture->getName(), state, BlendFunc::ALPHA_PREMULTIPLIED, &quads[size_t(i)], 1,
                                     transforms[size_t(i)]);
            renderer.addCommand(&commands[size_t(i)]);
        }
        renderer.render();
    }

    Texture2D* texture = nullptr;
    GLProgramState* state = nullptr;
    std::vector<TexturedQuad> quads;
    std::vector<Mat4> transforms;
    std::vector<QuadCommand> commands;
    Renderer renderer;
};

void BM_TenThousandSpritesFrame(benchmark::State& st)
{
    if (!makeContext()) {
        st.SkipWithError("no headless GL context");
        return;
    }
    Scene scene;
    scene.frame();
    glFinish();
    for (auto _ : st) {
        scene.frame();
        st.PauseTiming();
        glFinish();
        st.ResumeTiming();
    }
    if (scene.renderer.getDrawnBatches() != 1)
        st.SkipWithError("the frame did not batch into one draw");
    st.SetItemsProcessed(st.iterations() * kQuads);
}

// The same glDrawElements on a buffer of the same 10,000 quads, with nothing of the engine around it.
void BM_DriverDrawOfTenThousandQuads(benchmark::State& st)
{
    if (!makeContext()) {
        st.SkipWithError("no headless GL context");
        return;
    }
    Scene scene; // for the texture, program and state
    std::vector<GLushort> indices(size_t(kQuads) * 6);
    for (int i = 0; i < kQuads; ++i) {
        const GLushort f = GLushort(i * 4);
        const GLushort pattern[6] = {
            f, GLushort(f + 1), GLushort(f + 2), GLushort(f + 3), GLushort(f + 2), GLushort(f + 1)};
        std::copy(pattern, pattern + 6, &indices[size_t(i) * 6]);
    }
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(TexturedQuad) * kQuads), scene.quads.data(), GL_DYNAMIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    GLStateCache::bindTexture2D(scene.texture->getName());
    GLStateCache::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    scene.state->apply(Mat4::IDENTITY);
    for (auto _ : st) {
        glDrawElements(GL_TRIANGLES, kQuads * 6, GL_UNSIGNED_SHORT, nullptr);
        st.PauseTiming();
        glFinish();
        st.ResumeTiming();
    }
    glDeleteBuffers(2, buffers);
    st.SetItemsProcessed(st.iterations() * kQuads);
}

} // namespace

BENCHMARK(BM_TenThousandSpritesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriverDrawOfTenThousandQuads)->Unit(benchmark::kMicrosecond);
