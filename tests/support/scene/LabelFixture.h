// Shared set-up of the label tests: the font-test context and director, a renderer with a
// pixel-exact 2D projection over the 1024 x 768 surface, the platform text renderer behind a call
// counter, grid textures of solid-colour cells, and a font of fixed metrics for layout cases.
#pragma once

#include "kiln/render/Image.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/text/Font.h"
#include "kiln/scene/text/FontAtlas.h"
#include "tests/support/render/RenderFixture.h"
#include "tests/support/scene/FontFixtures.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kiln::test {

// Calls of the platform text renderer since the fixture started.
inline int& textRenders()
{
    static int count = 0;
    return count;
}

// The text renderer installed when the fixture started (the platform's in the platform's tests;
// none below it).
inline Texture2D::TextRenderer& installedTextRenderer()
{
    static Texture2D::TextRenderer renderer = nullptr;
    return renderer;
}

inline Data countingTextRenderer(const char* text, const FontDefinition& definition, int alignment, int& width,
                                 int& height, bool& premultiplied)
{
    ++textRenders();
    if (Texture2D::TextRenderer renderer = installedTextRenderer())
        return renderer(text, definition, alignment, width, height, premultiplied);
    return Data();
}

using RGBA = std::array<uint8_t, 4>;

class LabelTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        renderer = new Renderer();
        renderer->initGLView();
        renderDirector.renderer = renderer;
        renderDirector.scaleSource = [] { return Director::getInstance()->getContentScaleFactor(); };
        setRenderDirector(&renderDirector);
        textRenders() = 0;
        installedTextRenderer() = Texture2D::getTextRenderer();
        Texture2D::setTextRenderer(countingTextRenderer);
        glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
    }
    void TearDown() override
    {
        Texture2D::setTextRenderer(installedTextRenderer());
        setRenderDirector(nullptr);
        delete renderer;
        FontTest::TearDown();
    }

    // One frame of node on a black surface; returns the draw calls it took.
    ptrdiff_t drawFrame(Node* node)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render(); // counts from zero each frame
        return renderer->getDrawnBatches();
    }

    static RGBA pixelAt(int x, int y)
    {
        const std::vector<uint8_t> p = readPixels(x, y, 1, 1);
        return {p[0], p[1], p[2], p[3]};
    }

    // How many pixels of the rectangle satisfy test.
    static int countPixels(int x, int y, int width, int height, const std::function<bool(const RGBA&)>& test)
    {
        const std::vector<uint8_t> p = readPixels(x, y, width, height);
        int count = 0;
        for (size_t i = 0; i + 3 < p.size(); i += 4)
            count += test({p[i], p[i + 1], p[i + 2], p[i + 3]}) ? 1 : 0;
        return count;
    }
    static int litPixels(int x, int y, int width, int height)
    {
        return countPixels(x, y, width, height, [](const RGBA& c) { return c[0] > 40 || c[1] > 40 || c[2] > 40; });
    }

    // An RGBA texture of columns x rows cells of cell x cell pixels, each cell one solid colour,
    // nearest filtering.
    static Texture2D* gridTexture(int columns, int rows, int cell, const std::vector<RGBA>& colours,
                                  bool premultiplied = true)
    {
        const int width = columns * cell;
        const int height = rows * cell;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t index = size_t((y / cell) * columns + x / cell);
                const RGBA c = index < colours.size() ? colours[index] : RGBA{0, 0, 0, 0};
                std::copy(c.begin(), c.end(), pixels.begin() + (size_t(y) * size_t(width) + size_t(x)) * 4);
            }
        auto* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), int64_t(pixels.size()), width, height, 8, premultiplied));
        auto* texture = new Texture2D();
        EXPECT_TRUE(texture->initWithImage(image, Texture2D::PixelFormat::RGBA8888));
        image->release();
        texture->setAliasTexParameters();
        texture->autorelease();
        return texture;
    }

    Renderer* renderer = nullptr;
    TestDirector renderDirector;
};

// A font of fixed letter metrics over one white page, for layout cases.
class StubFont : public Font {
public:
    struct Glyph {
        float width;
        int advance;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
    };

    StubFont(float lineHeight, std::map<char16_t, Glyph> glyphs) : _lineHeight(lineHeight), _glyphs(std::move(glyphs))
    {
        autorelease();
    }

    // A new atlas with one reference, to hand to Label::setFontAtlas.
    FontAtlas* createFontAtlas() override
    {
        auto* atlas = new FontAtlas(*this);
        atlas->setCommonLineHeight(_lineHeight);
        float u = 0.0f;
        for (const auto& [code, glyph] : _glyphs) {
            FontLetterDefinition def;
            def.letterCode = code;
            def.U = u;
            def.V = 0.0f;
            def.width = glyph.width;
            def.height = _lineHeight;
            def.offsetX = glyph.offsetX;
            def.offsetY = glyph.offsetY;
            def.xAdvance = glyph.advance;
            def.validDefinition = true;
            atlas->addLetterDefinition(def);
            u += glyph.width;
        }
        std::vector<uint8_t> white(64 * 64 * 4, 255);
        auto* page = new Texture2D();
        page->initWithData(white.data(), int64_t(white.size()), Texture2D::PixelFormat::RGBA8888, 64, 64, Size(64, 64));
        atlas->addTexture(page, 0);
        page->release();
        return atlas;
    }

    int* getHorizontalKernings(const std::u16string& text, int& outCount) const override
    {
        outCount = int(text.size());
        if (text.empty())
            return nullptr;
        auto* kernings = new int[text.size()]();
        for (size_t i = 1; i < text.size(); ++i) {
            auto found = kerningPairs.find({text[i - 1], text[i]});
            if (found != kerningPairs.end())
                kernings[i] = found->second;
        }
        return kernings;
    }

    std::map<std::pair<char16_t, char16_t>, int> kerningPairs;

private:
    float _lineHeight;
    std::map<char16_t, Glyph> _glyphs;
};

} // namespace kiln::test
