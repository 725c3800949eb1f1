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
#include "tests/support/render/TestDirector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiln::test {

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
