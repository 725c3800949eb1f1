// Shared set-up of the GL tests of the render library: the headless context with the capabilities
// gathered, a director that gives a pixel-exact 2D projection over the 1024 x 768 surface, and
// helpers that queue textured quads and read pixels back.
#pragma once

#include "kiln/core/Configuration.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Scheduler.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/QuadCommand.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "tests/support/core/GLTestContext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiln::test {

// The render-side view of a director: an orthographic projection over the surface, the test's
// renderer and scheduler, and a content scale of its own or read from elsewhere.
class TestDirector : public RenderDirector {
public:
    TestDirector() { Mat4::createOrthographicOffCenter(0, kSurfaceWidth, 0, kSurfaceHeight, -1024, 1024, &projection); }

    const Mat4& getProjectionMatrix() const override
    {
        ++projectionReads;
        return projection;
    }
    unsigned getTotalFrames() const override { return totalFrames; }
    double getAnimationInterval() const override { return interval; }
    Size getWinSize() const override { return winSize; }
    float getContentScaleFactor() const override { return scaleSource ? scaleSource() : contentScale; }
    void initMatrixStack() override { ++matrixStackResets; }
    Renderer* getRenderer() const override { return renderer; }
    Scheduler* getScheduler() const override { return scheduler; }

    Mat4 projection;
    mutable int projectionReads = 0;
    unsigned totalFrames = 0;
    double interval = 1.0 / 60.0;
    Size winSize{float(kSurfaceWidth), float(kSurfaceHeight)};
    int matrixStackResets = 0;
    Renderer* renderer = nullptr;
    Scheduler* scheduler = nullptr;
    float contentScale = 1.0f;
    // When set, the content scale comes from here (the real director's, say).
    float (*scaleSource)() = nullptr;
};

// Context, capabilities, the test director and a black, cleared surface.
class RenderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        Configuration::getInstance()->gatherGLInfo();
        setRenderDirector(&director);
        glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        setRenderDirector(nullptr);
        GLTest::TearDown();
    }

    TestDirector director;
};

using RGBA = std::array<uint8_t, 4>;

inline RGBA pixelAt(int x, int y)
{
    std::vector<uint8_t> p = readPixels(x, y, 1, 1);
    return {p[0], p[1], p[2], p[3]};
}

inline void expectNear(const RGBA& actual, const RGBA& expected, int tolerance, const char* what = "")
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
}

// An axis-aligned quad from (x, y) to (x + w, y + h) in surface pixels, texture row 0 at the top.
inline TexturedQuad makeQuad(float x, float y, float w, float h, Color4B color = Color4B(255, 255, 255, 255))
{
    TexturedQuad q;
    q.tl.position = Vec3(x, y + h, 0);
    q.bl.position = Vec3(x, y, 0);
    q.tr.position = Vec3(x + w, y + h, 0);
    q.br.position = Vec3(x + w, y, 0);
    q.tl.texCoord = {0, 0};
    q.bl.texCoord = {0, 1};
    q.tr.texCoord = {1, 0};
    q.br.texCoord = {1, 1};
    q.tl.color = q.bl.color = q.tr.color = q.br.color = color;
    return q;
}

// A texture of RGBA8888 pixels (row 0 at the top), nearest-filtered. Owned by the caller.
inline Texture2D* makeTexture(int width, int height, const std::vector<uint8_t>& rgba,
                              Texture2D::PixelFormat format = Texture2D::PixelFormat::RGBA8888)
{
    auto* texture = new Texture2D();
    texture->setAliasTexParameters();
    if (!texture->initWithData(rgba.data(), int64_t(rgba.size()), format, width, height, Size())) {
        texture->release();
        return nullptr;
    }
    return texture;
}

inline Texture2D* makeSolidTexture(RGBA color, int width = 2, int height = 2)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), color.begin(), color.end());
    return makeTexture(width, height, pixels);
}

inline GLProgramState* spriteState()
{
    return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
}

} // namespace kiln::test
