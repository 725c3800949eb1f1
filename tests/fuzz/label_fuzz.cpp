// libFuzzer entry point for label layout: arbitrary UTF-8 laid out by a label of any font kind
// (TrueType, bitmap font, character map, platform font, and a font whose metrics come from the input
// itself), in a box or wrapped, with any alignment, on a headless GL context. The input:
//   byte 0: font kind (mod 5); byte 1: bits 0-1 horizontal and 2-3 vertical alignment, bit 4 a box,
//   bit 5 a wrap width; bytes 2-3: box or wrap width; byte 4: box height; byte 5: font size;
//   for kind 4, then: a line height (float) and eight glyphs 'a' to 'h' of width (float), advance
//   (int32), x and y offsets (floats); the rest is the text.
// Any crash, sanitizer report or leak is a find.
#include "host/HeadlessGL.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/Ref.h"
#include "kiln/platform/ios/Platform.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/Font.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/Label.h"

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string folder;

void removeFolder()
{
    if (!folder.empty() && std::system(("rm -rf '" + folder + "'").c_str()) != 0)
        std::fprintf(stderr, "fuzz: could not remove %s\n", folder.c_str());
}

void writeWhitePng(const std::string& path, int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = unsigned(width);
    image.height = unsigned(height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
        std::abort();
}

// A bitmap font of the printable ASCII characters in 8 x 12 cells of a 128 x 128 page, with one
// kerning pair.
void writeBitmapFont(const std::string& path)
{
    std::string fnt = "info face=\"Fuzz\" size=12 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
                      "aa=1 padding=0,0,0,0 spacing=1,1\n"
                      "common lineHeight=14 base=11 scaleW=128 scaleH=128 pages=1 packed=0\n"
                      "page id=0 file=\"page.png\"\n"
                      "chars count=95\n";
    for (int c = 32; c < 127; ++c) {
        const int cell = c - 32;
        char line[160];
        std::snprintf(line, sizeof line,
                      "char id=%d x=%d y=%d width=8 height=12 xoffset=0 yoffset=1 xadvance=9 page=0 chnl=0\n", c,
                      cell % 16 * 8, cell / 16 * 12);
        fnt += line;
    }
    fnt += "kernings count=1\nkerning first=65 second=86 amount=-2\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(fnt.data(), 1, fnt.size(), f) != fnt.size())
        std::abort();
    std::fclose(f);
}

// Metrics taken from the input as they come, whatever they are.
class InputFont : public kiln::Font {
public:
    struct Glyph {
        float width;
        int32_t advance;
        float offsetX;
        float offsetY;
    };

    InputFont(float lineHeight, const Glyph (&glyphs)[8]) : _lineHeight(lineHeight)
    {
        std::memcpy(_glyphs, glyphs, sizeof _glyphs);
        autorelease();
    }

    kiln::FontAtlas* createFontAtlas() override
    {
        auto* atlas = new kiln::FontAtlas(*this);
        atlas->setCommonLineHeight(_lineHeight);
        for (int i = 0; i < 8; ++i) {
            kiln::FontLetterDefinition def;
            def.letterCode = char16_t(u'a' + i);
            def.U = float(i) * 8.0f;
            def.V = 0.0f;
            def.width = _glyphs[i].width;
            def.height = _lineHeight;
            def.offsetX = _glyphs[i].offsetX;
            def.offsetY = _glyphs[i].offsetY;
            def.xAdvance = _glyphs[i].advance;
            def.validDefinition = true;
            atlas->addLetterDefinition(def);
        }
        std::vector<uint8_t> white(64 * 64 * 4, 255);
        auto* page = new kiln::Texture2D();
        page->initWithData(white.data(), int64_t(white.size()), kiln::Texture2D::PixelFormat::RGBA8888, 64, 64,
                           kiln::Size(64, 64));
        atlas->addTexture(page, 0);
        page->release();
        return atlas;
    }

    int* getHorizontalKernings(const std::u16string& text, int& outCount) const override
    {
        outCount = int(text.size());
        return text.empty() ? nullptr : new int[text.size()]();
    }

private:
    float _lineHeight;
    Glyph _glyphs[8];
};

constexpr size_t kHeader = 6;
constexpr size_t kMetrics = 4 + 8 * sizeof(InputFont::Glyph);

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!host::makeHeadlessGLContextCurrent(1024, 768))
        std::abort();
    kiln::installPlatform();
    kiln::Configuration::getInstance()->gatherGLInfo();
    kiln::Director::getInstance();
    char pattern[] = "/tmp/kiln-fuzz-label-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    folder = pattern;
    std::atexit(removeFolder);
    writeWhitePng(folder + "/page.png", 128, 128);
    writeWhitePng(folder + "/grid.png", 160, 96);
    writeBitmapFont(folder + "/font.fnt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    const int kind = data[0] % 5;
    const uint8_t flags = data[1];
    const unsigned width = unsigned(data[2]) | unsigned(data[3]) << 8;
    const unsigned height = data[4];
    const int fontSize = 1 + data[5] % 64;
    size_t at = kHeader;
    if (kind == 4 && size < kHeader + kMetrics)
        return 0;

    kiln::Label* label = kiln::Label::create();
    switch (kind) {
    case 0:
        label->setTTFConfig(kiln::TTFConfig(kTrueTypeFont, fontSize));
        break;
    case 1:
        label->setBMFontFilePath(folder + "/font.fnt");
        break;
    case 2:
        label->setCharMapFile(folder + "/grid.png", 1 + data[5] % 32, 1 + data[4] % 32, ' ');
        break;
    case 3:
        label->setSystemFontName("sans-serif");
        label->setSystemFontSize(float(fontSize));
        break;
    default: {
        float lineHeight;
        InputFont::Glyph glyphs[8];
        std::memcpy(&lineHeight, data + at, 4);
        std::memcpy(glyphs, data + at + 4, sizeof glyphs);
        at += kMetrics;
        auto* font = new InputFont(lineHeight, glyphs);
        label->setFontAtlas(font->createFontAtlas());
        break;
    }
    }
    label->setAlignment(kiln::TextHAlignment((flags & 3) % 3), kiln::TextVAlignment((flags >> 2 & 3) % 3));
    if (flags & 0x10)
        label->setDimensions(width, height);
    if (flags & 0x20)
        label->setMaxLineWidth(width);
    label->setString(std::string(reinterpret_cast<const char*>(data + at), size - at));
    volatile float sum = label->getContentSize().width + label->getContentSize().height;
    for (const kiln::Label::LetterInfo& letter : label->getLettersInfo())
        sum = sum + letter.position.x + letter.position.y;
    (void)sum;
    kiln::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
