// Shared set-up of the sprite tests: a temporary bundle with PNG images and sheet property lists
// written at test time, and a drawing fixture with the headless context and the director over a
// 1024 x 768 test view with a 2D projection, with helpers that draw a subtree and read pixels.
#pragma once

#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Value.h"
#include "kiln/render/Image.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "tests/support/core/GLTestContext.h"
#include "tests/support/core/TempBundle.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kiln::test {

using RGBA = std::array<uint8_t, 4>;

// Writes a width x height RGBA PNG whose pixel (x, y), row 0 at the top, is pixel(x, y).
inline bool writePng(const std::string& path, int width, int height, const std::function<RGBA(int, int)>& pixel)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(size_t(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA p = pixel(x, y);
            std::copy(p.begin(), p.end(), row.begin() + x * 4);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A temporary bundle that also writes pictures.
class SpriteBundle : public TempBundle {
public:
    SpriteBundle() : TempBundle("kiln-sprites") {}

    bool png(const std::string& name, int width, int height, RGBA color = {255, 255, 255, 255}) const
    {
        return writePng(path(name), width, height, [color](int, int) { return color; });
    }
};

class SpriteGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        Configuration::getInstance()->gatherGLInfo();
        director = Director::getInstance();
        director->setOpenGLView(TestGLView::create(float(kSurfaceWidth), float(kSurfaceHeight)));
        director->setProjection(Director::Projection::_2D);
        renderer = director->getRenderer();
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(director->getTextureCache(), nullptr);
        glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
        clear();
    }

    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        GLTest::TearDown();
    }

    static void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Visits root as the frame would and draws what it queued; returns the draw calls.
    ptrdiff_t drawFrame(Node* root)
    {
        root->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        return renderer->getDrawnBatches();
    }

    // A texture of the given RGBA pixels (row 0 at the top), nearest-filtered, autoreleased.
    static Texture2D* texture(int width, int height, const std::vector<uint8_t>& rgba, bool premultiplied = false)
    {
        auto* image = new Image();
        image->initWithRawData(rgba.data(), int64_t(rgba.size()), width, height, 8, premultiplied);
        auto* t = new Texture2D();
        const bool ok = t->initWithImage(image);
        image->release();
        if (!ok) {
            t->release();
            return nullptr;
        }
        t->setAliasTexParameters();
        t->autorelease();
        return t;
    }
    static Texture2D* solidTexture(RGBA color, int width, int height, bool premultiplied = false)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.insert(pixels.end(), color.begin(), color.end());
        return texture(width, height, pixels, premultiplied);
    }

    static RGBA pixelAt(int x, int y)
    {
        const std::vector<uint8_t> p = readPixels(x, y, 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }

    Director* director = nullptr;
    Renderer* renderer = nullptr;
};

} // namespace kiln::test
