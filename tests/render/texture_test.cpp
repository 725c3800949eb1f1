// Textures: every uploadable format drawn and read back, the conversions, upload rules and
// failures, text through the text service seam, and sub-rectangle updates.
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/Image.h"
#include "tests/support/render/RenderFixture.h"

#include <cstdlib>
#include <cstring>

namespace kiln::test {
namespace {

using PF = Texture2D::PixelFormat;

// Fixture whose SetUp initialises the GL view after the base render setup, so every test here can
// draw and read pixels back through its renderer.
class TextureTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        renderer.initGLView();
    }

    // Draws texture over (x, y, 40, 40) with blending off and returns the centre pixel.
    RGBA draw(Texture2D* texture, float x = 100, float y = 100)
    {
        // The pixel read back, (x + 20, y + 20), is the quad's centre; with blending disabled it
        // holds the sampled texel unmixed with what was drawn before.
        TexturedQuad quad = makeQuad(x, y, 40, 40);
        QuadCommand command;
        command.init(0, texture->getName(), spriteState(), BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY);
        renderer.addCommand(&command);
        renderer.render();
        return pixelAt(int(x) + 20, int(y) + 20);
    }

    Renderer renderer;
};

// Packs 16-bit pixel values into bytes in the host's byte order, two bytes per value, so
// words({0x8410}) is one packed pixel.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Concatenates count copies of one pixel's bytes; count 0 gives an empty vector, and repeat({1,
// 2}, 3) gives {1, 2, 1, 2, 1, 2}.
std::vector<uint8_t> repeat(std::vector<uint8_t> pixel, int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

TEST_F(TextureTest, EveryUncompressedFormatUploadsAndDraws)
{
    struct Case {
        const char* name;
        PF format;
        std::vector<uint8_t> pixel;
        RGBA expected;
    };
    // Expected colours are what the 8-bit framebuffer shows: RGBA4444 0xF80C widens each nibble by
    // 17, giving 255, 8 * 17 = 136, 0 and 12 * 17 = 204; RGB565 0x8410 holds 16, 32 and 16, which
    // scale to about 132, 130 and 132, hence a tolerance of 1.
    const Case cases[] = {
        {"RGBA8888", PF::RGBA8888, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"BGRA8888", PF::BGRA8888, {30, 20, 10, 40}, {10, 20, 30, 40}},
        {"RGB888", PF::RGB888, {10, 20, 30}, {10, 20, 30, 255}},
        {"RGB565", PF::RGB565, words({0x8410}), {132, 130, 132, 255}},
        {"RGBA4444", PF::RGBA4444, words({0xF80C}), {255, 136, 0, 204}},
        {"RGB5A1", PF::RGB5A1, words({0xFC01}), {255, 132, 0, 255}},
        {"A8", PF::A8, {128}, {0, 0, 0, 128}},
        {"I8", PF::I8, {100}, {100, 100, 100, 255}},
        {"AI88", PF::AI88, {100, 200}, {100, 100, 100, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3 x 2 exercises the unpack alignment of odd row lengths.
        Texture2D* texture = makeTexture(3, 2, repeat(c.pixel, 6), c.format);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        // Every format, A8 included, must draw with the cached position-texture program; the
        // programs are compared by their GL names.
        EXPECT_EQ(texture->getGLProgram()->getProgram(),
                  GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture")->getProgram());
        expectNear(draw(texture), c.expected, 1);
        // Each case's texture is released inside the loop, so none outlives its trace.
        texture->release();
    }
}

TEST_F(TextureTest, RowsReachTheScreenInOrderWhateverTheirAlignment)
{
    // 3 x 2 RGB888: 9-byte rows need alignment 1; row 0 (red, green, blue) appears at the top.
    Texture2D* texture =
        makeTexture(3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 90, 90, 90, 200, 200, 200}, PF::RGB888);
    // GL_UNPACK_ALIGNMENT is read as the upload left it; 9-byte rows must have left it at 1.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    // The 300 x 200 quad spreads each texel over 100 x 100 pixels, so x = 50, 150 and 250 hit
    // columns 0 to 2, y = 150 hits row 0 and y = 50 hits row 1; a tolerance of 0 demands exact
    // texels.
    TexturedQuad quad = makeQuad(0, 0, 300, 200);
    QuadCommand command;
    command.init(0, texture->getName(), spriteState(), BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY);
    renderer.addCommand(&command);
    renderer.render();
    expectNear(pixelAt(50, 150), {255, 0, 0, 255}, 0);
    expectNear(pixelAt(150, 150), {0, 255, 0, 255}, 0);
    expectNear(pixelAt(250, 150), {0, 0, 255, 255}, 0);
    expectNear(pixelAt(50, 50), {9, 9, 9, 255}, 0);
    expectNear(pixelAt(250, 50), {200, 200, 200, 255}, 0);
    texture->release();

    struct Case {
        PF format;
        int width;
        int expected;
    };
    // Each expected alignment is the largest of 8, 4, 2 and 1 that divides the row's byte length:
    // RGBA8888 3 wide is 12 bytes, giving 4; 2 wide is 8 bytes, giving 8; A8 6 wide and RGB565 3
    // wide are 6 bytes, giving 2.
    for (Case c : {Case{PF::RGBA8888, 3, 4}, Case{PF::RGBA8888, 2, 8}, Case{PF::A8, 6, 2}, Case{PF::RGB565, 3, 2}}) {
        // The byte count comes from the format's bits per pixel, so each case uploads exactly one
        // row of zeros.
        const int bytes = c.width * Texture2D::getBitsPerPixelForFormat(c.format) / 8;
        Texture2D* t = makeTexture(c.width, 1, std::vector<uint8_t>(size_t(bytes)), c.format);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.expected) << int(c.format) << " x " << c.width;
        t->release();
    }
}

TEST_F(TextureTest, ConversionsFollowTheFixedTruncatingFormulas)
{
    struct Case {
        PF from;
        std::vector<uint8_t> pixel;
        PF to;
        std::vector<uint8_t> expected;
    };
    // Orange keeps the top bits of each channel: RGBA4444 is 255 >> 4 = F, 128 >> 4 = 8, 0 and 200
    // >> 4 = C, so 0xF80C; RGB565 is 31, 32 and 0, so 0xFC00.
    const std::vector<uint8_t> orange = {255, 128, 0, 200};
    // I8 0xAB puts 10101 into each five-bit field and 101010 into green, giving RGB565 0xAD55 and
    // RGB5A1 0xAD6B; RGB888 and I8 sources convert as fully opaque, and AI88 alpha 0x7F clears the
    // RGB5A1 bit.
    const Case cases[] = {
        {PF::RGBA8888, orange, PF::RGBA4444, words({0xF80C})},
        {PF::RGBA8888, orange, PF::RGB565, words({0xFC00})},
        {PF::RGBA8888, orange, PF::RGB5A1, words({0xFC01})},
        {PF::RGBA8888, orange, PF::I8, {151}},
        {PF::RGBA8888, orange, PF::AI88, {151, 200}},
        {PF::RGBA8888, orange, PF::A8, {200}},
        {PF::RGBA8888, orange, PF::RGB888, {255, 128, 0}},
        {PF::RGB888, {255, 255, 255}, PF::I8, {255}},
        {PF::RGB888, {1, 1, 1}, PF::AI88, {1, 255}},
        {PF::RGB888, {255, 128, 0}, PF::RGBA8888, {255, 128, 0, 255}},
        {PF::RGB888, {255, 128, 0}, PF::RGB5A1, words({0xFC01})},
        {PF::RGB888, {255, 128, 0}, PF::RGBA4444, words({0xF80F})},
        {PF::I8, {0xAB}, PF::RGB565, words({0xAD55})},
        {PF::I8, {0xAB}, PF::RGBA8888, {0xAB, 0xAB, 0xAB, 255}},
        {PF::I8, {0xAB}, PF::RGB888, {0xAB, 0xAB, 0xAB}},
        {PF::I8, {0xAB}, PF::AI88, {0xAB, 255}},
        {PF::I8, {0xAB}, PF::RGBA4444, words({0xAAAF})},
        {PF::I8, {0xAB}, PF::RGB5A1, words({0xAD6B})},
        {PF::AI88, {0xAB, 0x80}, PF::RGBA8888, {0xAB, 0xAB, 0xAB, 0x80}},
        {PF::AI88, {0xAB, 0x80}, PF::RGB888, {0xAB, 0xAB, 0xAB}},
        {PF::AI88, {0xAB, 0x80}, PF::RGB565, words({0xAD55})},
        {PF::AI88, {0xAB, 0x80}, PF::A8, {0x80}},
        {PF::AI88, {0xAB, 0x80}, PF::I8, {0xAB}},
        {PF::AI88, {0xAB, 0x80}, PF::RGBA4444, words({0xAAA8})},
        {PF::AI88, {0xAB, 0x7F}, PF::RGB5A1, words({0xAD6A})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
        // Three pixels per case show the conversion runs over every pixel, not just the first.
        const std::vector<uint8_t> source = repeat(c.pixel, 3);
        unsigned char* out = nullptr;
        int64_t outLen = 0;
        EXPECT_EQ(
            Texture2D::convertDataToFormat(source.data(), int64_t(source.size()), 3, 1, c.from, c.to, &out, &outLen),
            c.to);
        // A real conversion returns a new buffer, freed below with std::free, never the source
        // pointer.
        ASSERT_NE(out, source.data());
        EXPECT_EQ(std::vector<uint8_t>(out, out + outLen), repeat(c.expected, 3));
        std::free(out);
    }
}

TEST_F(TextureTest, UnconvertiblePairsPassTheDataThrough)
{
    // Sixteen bytes is at least 2 x 2 pixels of every source format used here.
    const std::vector<uint8_t> data(16, 7);
    struct Case {
        PF from;
        PF to;
    };
    for (Case c : {Case{PF::RGBA4444, PF::RGBA4444}, Case{PF::RGBA4444, PF::RGBA8888}, Case{PF::RGB888, PF::A8},
                   Case{PF::I8, PF::A8}, Case{PF::RGBA8888, PF::AUTO}, Case{PF::RGBA8888, PF::PVRTC4}}) {
        unsigned char* out = nullptr;
        int64_t outLen = 0;
        // With no conversion between the formats, the call returns the source format and hands
        // back the input pointer and length, so nothing is allocated to free.
        EXPECT_EQ(Texture2D::convertDataToFormat(data.data(), 16, 2, 2, c.from, c.to, &out, &outLen), c.from);
        EXPECT_EQ(out, data.data());
        EXPECT_EQ(outLen, 16);
    }
    unsigned char* out = nullptr;
    int64_t outLen = 0;
    // Fifteen bytes is one short of 2 x 2 RGBA8888, so the call returns NONE instead of
    // converting.
    EXPECT_EQ(Texture2D::convertDataToFormat(data.data(), 15, 2, 2, PF::RGBA8888, PF::RGB565, &out, &outLen), PF::NONE)
        << "data short of its pixels";
}

TEST_F(TextureTest, FailedUploadsLeaveNoUsableTexture)
{
    // One texel over the GL limit must fail and leave the texture without a GL name.
    const int maxSize = Configuration::getInstance()->getMaxTextureSize();
    std::vector<uint8_t> pixels(64, 255);
    auto* texture = new Texture2D();
    EXPECT_FALSE(texture->initWithData(pixels.data(), 64, PF::A8, maxSize + 1, 1, Size()));
    EXPECT_EQ(texture->getName(), 0u);
    EXPECT_FALSE(texture->initWithData(pixels.data(), 15, PF::RGBA8888, 2, 2, Size())) << "short of its pixels";
    EXPECT_FALSE(texture->initWithMipmaps(nullptr, 0, PF::RGBA8888, 2, 2));
    EXPECT_FALSE(texture->initWithData(pixels.data(), 64, PF::ETC, 4, 4, Size())) << "no table row";
    EXPECT_FALSE(texture->initWithData(pixels.data(), 32, PF::PVRTC4, 8, 8, Size())) << "no PVRTC on this GL";
    EXPECT_EQ(texture->getName(), 0u);

    // Mipmaps: every level is checked against its own size.
    MipmapInfo levels[2] = {{pixels.data(), 16}, {pixels.data(), 3}};
    EXPECT_FALSE(texture->initWithMipmaps(levels, 2, PF::RGBA8888, 2, 2));
    levels[1].len = 4;
    EXPECT_TRUE(texture->initWithMipmaps(levels, 2, PF::RGBA8888, 2, 2));
    EXPECT_TRUE(texture->hasMipmaps());

    // An error some other code left behind does not fail a good upload.
    glDisable(0x92E0 /* GL_DEBUG_OUTPUT_KHR */);
    glEnable(0xFFFF);
    glEnable(0x92E0);
    // The same object is reused after every failure above, so a failed upload must leave it fit
    // for a later good one.
    EXPECT_TRUE(texture->initWithData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    EXPECT_NE(texture->getName(), 0u);
    // The description embeds the GL name, so the expected string is built from getName.
    EXPECT_EQ(texture->getDescription(), "<Texture2D | Name = " + std::to_string(texture->getName()) +
                                             " | Dimensions = 2 x 2 | Coordinates = (1.00, 1.00)>");
    texture->release();
}

TEST_F(TextureTest, ImagesConvertToTheAskedFormatAndKeepTheirPremultiplication)
{
    // Four orange pixels with alpha 200 make 16 bytes, a 2 x 2 image at 8 bits per channel.
    const std::vector<uint8_t> pixels = repeat({255, 128, 0, 200}, 4);
    for (bool premultiplied : {false, true}) {
        auto* image = new Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), 16, 2, 2, 8, premultiplied));
        auto* texture = new Texture2D();
        ASSERT_TRUE(texture->initWithImage(image, PF::RGBA4444));
        EXPECT_EQ(texture->getPixelFormat(), PF::RGBA4444);
        // The image's premultiplied flag reaches the texture unchanged by the conversion to
        // RGBA4444.
        EXPECT_EQ(texture->hasPremultipliedAlpha(), premultiplied);
        expectNear(draw(texture), {255, 136, 0, 204}, 0);
        texture->release();

        // The default alpha format is shared by every later initWithImage that names no format, so
        // it is set for this one call and put back to AUTO before the next case.
        Texture2D::setDefaultAlphaPixelFormat(PF::RGB565);
        texture = new Texture2D();
        ASSERT_TRUE(texture->initWithImage(image));
        EXPECT_EQ(texture->getPixelFormat(), PF::RGB565);
        texture->release();
        Texture2D::setDefaultAlphaPixelFormat(PF::AUTO);
        image->release();
    }
    // A temporary suffices, since only the result for a null image is checked.
    EXPECT_FALSE(Texture2D().initWithImage(nullptr));
}

// The text service stand-in: a width x height block of the fill colour, with the alignment code
// and definition it was asked for recorded.
struct TextCall {
    // Alignment code the service was last called with.
    int alignment = 0;
    // Copy of the definition the service received, checked for its shadow and font size.
    FontDefinition definition;
    // Size the service reports back; the test expects 8 x 4 from it.
    int width = 8;
    int height = 4;
    // When set, the returned pixels are one short of width x height: 31 pixels, 124 bytes, for 8 x
    // 4.
    bool wrongSize = false;
} textCall;

// Plain function used as the text hook: it records its inputs in the global textCall, reports
// premultiplied pixels and returns opaque pixels of the fill colour.
Data renderText(const char*, const FontDefinition& definition, int alignment, int& width, int& height,
                bool& premultiplied)
{
    textCall.alignment = alignment;
    textCall.definition = definition;
    width = textCall.width;
    height = textCall.height;
    premultiplied = true;
    const Color3B c = definition.fontFillColor;
    // With 8 x 4 this is 32 pixels, 128 bytes.
    const std::vector<uint8_t> pixels = repeat({c.r, c.g, c.b, 255}, width * height - (textCall.wrongSize ? 1 : 0));
    Data data;
    data.copy(pixels.data(), int64_t(pixels.size()));
    return data;
}

TEST_F(TextureTest, TextComesFromTheTextServiceWithItsAlignmentCode)
{
    FontDefinition definition;
    definition.fontSize = 20;
    definition.fontFillColor = Color3B(255, 0, 0);
    definition.shadow.shadowEnabled = true;
    Texture2D texture;
    EXPECT_FALSE(texture.initWithString("Hi", definition)) << "no text service installed";

    // The hook is global; it is reset to nullptr at the end so later tests again find no service.
    Texture2D::setTextRenderer(renderText);
    struct Case {
        TextVAlignment vertical;
        TextHAlignment horizontal;
        int code;
    };
    // Each code holds one digit per axis: 1 for top or left, 3 for centre, 2 for bottom or right.
    for (Case c : {Case{TextVAlignment::TOP, TextHAlignment::LEFT, 0x11},
                   Case{TextVAlignment::CENTER, TextHAlignment::CENTER, 0x33},
                   Case{TextVAlignment::BOTTOM, TextHAlignment::RIGHT, 0x22}}) {
        definition.vertAlignment = c.vertical;
        definition.alignment = c.horizontal;
        // The same texture object is initialised again on each pass.
        ASSERT_TRUE(texture.initWithString("Hi", definition));
        EXPECT_EQ(textCall.alignment, c.code);
    }
    EXPECT_FALSE(textCall.definition.shadow.shadowEnabled) << "shadows are switched off";
    EXPECT_EQ(textCall.definition.fontSize, 20);
    // The texture's size is the width and height the service wrote back.
    EXPECT_EQ(texture.getPixelsWide(), 8);
    EXPECT_EQ(texture.getPixelsHigh(), 4);
    EXPECT_TRUE(texture.hasPremultipliedAlpha());
    expectNear(draw(&texture), {255, 0, 0, 255}, 0);

    // Empty and null strings fail.
    EXPECT_FALSE(texture.initWithString("", definition));
    EXPECT_FALSE(texture.initWithString(nullptr, definition));
    // Out-of-range alignment values fail on either axis; each is restored before the next check so
    // only one fault is present at a time.
    definition.vertAlignment = static_cast<TextVAlignment>(3);
    EXPECT_FALSE(texture.initWithString("Hi", definition));
    definition.vertAlignment = TextVAlignment::TOP;
    definition.alignment = static_cast<TextHAlignment>(7);
    EXPECT_FALSE(texture.initWithString("Hi", definition));
    definition.alignment = TextHAlignment::LEFT;
    textCall.wrongSize = true;
    EXPECT_FALSE(texture.initWithString("Hi", definition)) << "pixels short of width x height";
    textCall.wrongSize = false;

    // The default alpha format also applies to text textures; it is restored to AUTO before the
    // hook is cleared.
    Texture2D::setDefaultAlphaPixelFormat(PF::RGBA4444);
    ASSERT_TRUE(texture.initWithString("Hi", definition));
    EXPECT_EQ(texture.getPixelFormat(), PF::RGBA4444);
    Texture2D::setDefaultAlphaPixelFormat(PF::AUTO);
    Texture2D::setTextRenderer(nullptr);
}

TEST_F(TextureTest, UpdateReplacesARectangleInsideTheTexture)
{
    Texture2D* texture = makeTexture(4, 4, repeat({255, 0, 0, 255}, 16));
    const std::vector<uint8_t> block = repeat({0, 255, 0, 255}, 4);
    // A 2 x 2 block at (2, 0) fills columns 2 to 3 of rows 0 to 1; at x = 3 it would need column 4
    // of a 4-wide texture.
    EXPECT_TRUE(texture->updateWithData(block.data(), 2, 0, 2, 2));
    EXPECT_FALSE(texture->updateWithData(block.data(), 3, 0, 2, 2)) << "leaves the texture";
    EXPECT_FALSE(texture->updateWithData(block.data(), -1, 0, 2, 2));
    // A texture never initialised has no GL name to update.
    EXPECT_FALSE(Texture2D().updateWithData(block.data(), 0, 0, 1, 1)) << "no name";

    // Each texel covers 100 x 100 of the 400 x 400 quad and row 0 lands at the top, so (350, 350)
    // falls in the updated block while (50, 350) and (350, 50) stay red.
    TexturedQuad quad = makeQuad(0, 0, 400, 400);
    QuadCommand command;
    command.init(0, texture->getName(), spriteState(), BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY);
    renderer.addCommand(&command);
    renderer.render();
    expectNear(pixelAt(350, 350), {0, 255, 0, 255}, 0, "updated: top right");
    expectNear(pixelAt(50, 350), {255, 0, 0, 255}, 0);
    expectNear(pixelAt(350, 50), {255, 0, 0, 255}, 0);
    texture->release();
}

TEST_F(TextureTest, AliasAndAntiAliasFiltersChangeOnce)
{
    auto* texture = new Texture2D();
    std::vector<uint8_t> pixels(16, 255);
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    // Reads a parameter of whatever texture is bound to GL_TEXTURE_2D; the calls here are expected
    // to leave this texture bound.
    auto filter = [](GLenum which) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
        return value;
    };
    EXPECT_EQ(filter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    texture->setAliasTexParameters();
    EXPECT_EQ(filter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(filter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // behind its back
    // The texture already counts itself aliased and skips the GL call, so the linear filter set
    // directly survives.
    texture->setAliasTexParameters();
    EXPECT_EQ(filter(GL_TEXTURE_MIN_FILTER), GL_LINEAR) << "a second call changes nothing";
    // Switching to anti-alias is a real change, so it reaches GL.
    texture->setAntiAliasTexParameters();
    EXPECT_EQ(filter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    // The fields are minification, magnification, wrap S and wrap T in that order, as the wrap
    // checks confirm.
    texture->setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT});
    EXPECT_EQ(filter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(filter(GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    texture->release();
}

} // namespace
} // namespace kiln::test
