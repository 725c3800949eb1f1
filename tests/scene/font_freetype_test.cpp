// TrueType fonts, their atlases and the atlas cache, over one pinned DejaVu Sans file.
#include "kiln/render/Texture2D.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/FontFreeType.h"
#include "tests/support/scene/FontFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kiln;
using kiln::test::kDejaVuSans;

namespace {

// Fixture from the shared font test support. These tests use its scratch folder, its write helper
// and its director.
class FontFreeTypeTest : public kiln::test::FontTest {};

// A font with nothing behind it, for the base class's bookkeeping.
class BareFont : public Font {
public:
    // Builds an atlas over this font, which has no FreeType face behind it. The kerning override
    // reports a count of zero and no array.
    FontAtlas* createFontAtlas() override { return new FontAtlas(*this); }
    int* getHorizontalKernings(const std::u16string&, int& outCount) const override
    {
        outCount = 0;
        return nullptr;
    }
};

// Converts single bytes and two-byte UTF-8 sequences. A lead byte gives five bits and its
// continuation six, so 0xC3 0xA9 becomes (0x03 << 6) | 0x29 = 0xE9.
std::u16string utf16(const char* utf8)
{
    std::u16string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
        if (*p < 0x80) {
            out += char16_t(*p++);
        } else { // two-byte sequences only, as in the glyph collections
            out += char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        }
    }
    return out;
}

TEST(GlyphCollections, BuiltInTextsAndCustomCopies)
{
    const std::u16string nehe = utf16(Font::glyphsNEHE());
    // NEHE holds 95 characters: '!' through '~' at index 93, then a trailing space.
    ASSERT_EQ(nehe.size(), 95u);
    EXPECT_EQ(nehe.front(), u'!');
    EXPECT_EQ(nehe[93], u'~');
    EXPECT_EQ(nehe.back(), u' ');

    const std::u16string ascii = utf16(Font::glyphsASCII());
    // 189 = 94 printable ASCII characters (indices 0 to 93) + 94 from 0xA1 to 0xFE (indices 94 to
    // 187) + the final space. 0xFF is left out.
    ASSERT_EQ(ascii.size(), 189u);
    EXPECT_EQ(ascii.substr(0, 3), u"\"!#");
    EXPECT_EQ(ascii[93], u'~');
    EXPECT_EQ(ascii[94], char16_t(0xA1));
    EXPECT_EQ(ascii[187], char16_t(0xFE));
    EXPECT_EQ(ascii.back(), u' ');
    EXPECT_EQ(ascii.find(char16_t(0xFF)), std::u16string::npos);

    auto* font = new BareFont();
    // A new font starts on the ASCII collection and hands back the built-in ASCII text.
    EXPECT_EQ(font->getGlyphCollection(), GlyphCollection::ASCII);
    EXPECT_STREQ(font->getCurrentGlyphCollection(), Font::glyphsASCII());
    {
        char custom[] = "xyz";
        font->setCurrentGlyphCollection(GlyphCollection::CUSTOM, custom);
        std::strcpy(custom, "abc"); // the font keeps its own copy
    }
    EXPECT_STREQ(font->getCurrentGlyphCollection(), "xyz");
    // DYNAMIC with no string leaves no collection text at all.
    font->setCurrentGlyphCollection(GlyphCollection::DYNAMIC, nullptr);
    EXPECT_EQ(font->getCurrentGlyphCollection(), nullptr);
    font->setCurrentGlyphCollection(GlyphCollection::DYNAMIC, "q");
    EXPECT_STREQ(font->getCurrentGlyphCollection(), "q") << "a custom string wins whatever the collection";
    // For NEHE the string passed in is ignored and the built-in text comes back.
    font->setCurrentGlyphCollection(GlyphCollection::NEHE, "ignored");
    EXPECT_STREQ(font->getCurrentGlyphCollection(), Font::glyphsNEHE());
    // Fonts are reference counted, so they are released rather than deleted.
    font->release();
}

TEST_F(FontFreeTypeTest, FontFilesAreReadOnceAndSharedBySizes)
{
    // The use count is kept per file path. Each successful create adds one and each release takes
    // one away, so two sizes of one file count 2.
    ASSERT_EQ(FontFreeType::getFontDataUseCount(kDejaVuSans), 0);
    FontFreeType* small = FontFreeType::create(kDejaVuSans, 12, GlyphCollection::DYNAMIC, nullptr);
    FontFreeType* large = FontFreeType::create(kDejaVuSans, 40, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(FontFreeType::getFontDataUseCount(kDejaVuSans), 2);
    EXPECT_LT(small->getFontMaxHeight(), large->getFontMaxHeight());
    EXPECT_GT(large->getFontAscender(), 0);
    small->release();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(kDejaVuSans), 1);
    large->release();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(kDejaVuSans), 0);

    // Failures give their count back.
    const std::string missing = folder + "/missing.ttf";
    // 300 bytes of 'x' form a file that exists but cannot be parsed as a font.
    const std::string garbage = write("garbage.ttf", std::string(300, 'x'));
    struct Case {
        std::string file;
        int size;
    } cases[] = {{missing, 12}, {garbage, 12}, {kDejaVuSans, 0}, {kDejaVuSans, -5}, {kDejaVuSans, 100000}};
    for (const Case& c : cases) {
        EXPECT_EQ(FontFreeType::create(c.file, c.size, GlyphCollection::DYNAMIC, nullptr), nullptr)
            << c.file << " " << c.size;
        // A failed create must leave the count at zero, so no file data stays held for it.
        EXPECT_EQ(FontFreeType::getFontDataUseCount(c.file), 0) << c.file;
    }
}

TEST_F(FontFreeTypeTest, GlyphImagesAdvancesAndOutlines)
{
    FontFreeType* plain = FontFreeType::create(kDejaVuSans, 24, GlyphCollection::DYNAMIC, nullptr);
    // The two trailing arguments turn the distance field off and set an outline of 2.
    FontFreeType* outlined = FontFreeType::create(kDejaVuSans, 24, GlyphCollection::DYNAMIC, nullptr, false, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;

    ASSERT_NE(plain->getGlyphBitmap('A', w, h, rect, advance), nullptr);
    EXPECT_GT(advance, 0);
    // The reported rect is exactly the size of the returned bitmap.
    EXPECT_EQ(rect.size.width, float(w));
    EXPECT_EQ(rect.size.height, float(h));

    // A space has no image but still reports a positive advance.
    EXPECT_EQ(plain->getGlyphBitmap(' ', w, h, rect, advance), nullptr);
    const int spaceAdvance = advance;
    EXPECT_GT(spaceAdvance, 0);
    EXPECT_EQ(outlined->getGlyphBitmap(' ', w, h, rect, advance), nullptr);
    // An outline of 2 adds 2 on each side, which is where the +4 comes from.
    EXPECT_EQ(advance, spaceAdvance + 4) << "an outlined space keeps its widened advance";

    // A code point the font lacks gives no image and an advance of 0.
    EXPECT_EQ(plain->getGlyphBitmap(0xE000, w, h, rect, advance), nullptr);
    EXPECT_EQ(advance, 0);

    // 'H': the composite is the outline's box with the glyph centred in its second channel.
    const unsigned char* plainH = plain->getGlyphBitmap('H', w, h, rect, advance);
    ASSERT_NE(plainH, nullptr);
    const std::vector<unsigned char> glyph(plainH, plainH + w * h);
    const long gw = w, gh = h;
    const int plainAdvance = advance;
    FT_BBox box;
    // This standalone outline bitmap belongs to the caller and is freed with delete[]. Only its
    // box is used here.
    unsigned char* outline = outlined->getGlyphBitmapWithOutline('H', box);
    ASSERT_NE(outline, nullptr);
    delete[] outline;
    // The box is in FreeType's 26.6 fixed point, so shifting by 6 gives whole pixels.
    const long ow = (box.xMax - box.xMin) >> 6, oh = (box.yMax - box.yMin) >> 6;
    const unsigned char* composite = outlined->getGlyphBitmap('H', w, h, rect, advance);
    ASSERT_NE(composite, nullptr);
    // The composite is as large as the bigger of the outline box and the plain glyph on each axis.
    EXPECT_EQ(w, std::max(ow, gw));
    EXPECT_EQ(h, std::max(oh, gh));
    EXPECT_GT(ow, gw) << "an outline of 2 widens the glyph";
    EXPECT_EQ(advance, plainAdvance + 4);
    for (long y = 0; y < gh; ++y)
        for (long x = 0; x < gw; ++x)
            ASSERT_EQ(composite[(((h - gh) / 2 + y) * w + (w - gw) / 2 + x) * 2 + 1], glyph[size_t(y * gw + x)]);
    long outlineInk = 0;
    for (long i = 0; i < w * h; ++i)
        outlineInk += composite[i * 2] > 0;
    EXPECT_GT(outlineInk, gw * gh / 4);

    plain->release();
    outlined->release();
}

TEST_F(FontFreeTypeTest, DistanceMapOfARectangle)
{
    // A fully covered 20 x 30 rectangle.
    std::vector<unsigned char> image(20 * 30, 255);
    unsigned char* map = FontFreeType::makeDistanceMap(image.data(), 20, 30);
    ASSERT_NE(map, nullptr);
    // The map is 26 x 36, a border of 3 pixels on each side. So the rectangle spans x 3 to 22 and
    // y 3 to 32.
    auto at = [&](int x, int y) { return int(map[y * 26 + x]); }; // 26 x 36
    // The centre lies deepest inside, so its value is far above the edge value of 128.
    EXPECT_GE(at(13, 18), 190);
    // Outside, 16 steps a pixel of distance from the edge: a corner is 2.5 pixels away each way.
    EXPECT_NEAR(at(0, 0), 128 - 16 * 3.54, 6);
    EXPECT_NEAR(at(25, 35), 128 - 16 * 3.54, 6);
    EXPECT_NEAR(at(0, 18), 128 - 16 * 2.5, 4);
    EXPECT_NEAR(at(3, 18), 128, 20) << "first pixel inside the edge";
    EXPECT_NEAR(at(2, 18), 128, 20) << "last pixel outside the edge";
    // Values never fall while walking from the left border to the centre column.
    for (int x = 1; x <= 13; ++x)
        EXPECT_GE(at(x, 18), at(x - 1, 18)) << x;
    // The map is freed with std::free, not delete[] like the outline bitmap above.
    std::free(map);
    // A zero width gives no map.
    EXPECT_EQ(FontFreeType::makeDistanceMap(image.data(), 0, 30), nullptr);
}

TEST_F(FontFreeTypeTest, KerningArrays)
{
    FontFreeType* font = FontFreeType::create(kDejaVuSans, 40, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(font, nullptr);
    // Starting at -1 shows that the empty case really writes 0.
    int count = -1;
    EXPECT_EQ(font->getHorizontalKernings(u"", count), nullptr);
    EXPECT_EQ(count, 0);
    int* kernings = font->getHorizontalKernings(u"AVA", count);
    ASSERT_NE(kernings, nullptr);
    // There is one entry per character, and entry 0 is always 0. Entry 1 is the A-V pair as
    // reported by the pair lookup.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(kernings[0], 0);
    EXPECT_EQ(kernings[1], font->getHorizontalKerningForChars('A', 'V'));
    EXPECT_LT(kernings[1], 0) << "DejaVu Sans kerns A and V";
    // The array belongs to the caller and is freed with delete[].
    delete[] kernings;
    // A pair involving a glyph the font lacks kerns by 0.
    EXPECT_EQ(font->getHorizontalKerningForChars('A', 0xE000), 0);
    font->release();
}

// Every letter image lies on its page, and no two overlap.
void expectPackedOnPages(FontAtlas* atlas, const std::u16string& text, const char* label)
{
    std::vector<FontLetterDefinition> placed;
    for (char16_t c : text) {
        FontLetterDefinition d;
        // Only letters that are found, valid and wider than zero are checked. This leaves out
        // spaces, missing glyphs and glyphs too large for a page.
        if (atlas->getLetterDefinitionForChar(c, d) && d.validDefinition && d.width > 0)
            placed.push_back(d);
    }
    ASSERT_FALSE(placed.empty()) << label;
    for (const auto& d : placed) {
        EXPECT_NE(atlas->getTexture(d.textureID), nullptr) << label;
        EXPECT_GE(d.U, 0.0f);
        EXPECT_GE(d.V, 0.0f);
        // Pages are taken to be 512 x 512 pixels.
        EXPECT_LE(d.U + d.width, 512.0f) << label << " letter " << d.letterCode;
        EXPECT_LE(d.V + d.height, 512.0f) << label << " letter " << d.letterCode;
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const auto& a = placed[i];
            const auto& b = placed[j];
            // Two images are apart when they sit on different pages or are separated along x or y.
            // The <= comparisons allow them to share an edge.
            const bool apart = a.textureID != b.textureID || a.U + a.width <= b.U || b.U + b.width <= a.U ||
                               a.V + a.height <= b.V || b.V + b.height <= a.V;
            ASSERT_TRUE(apart) << label << ": " << a.letterCode << " and " << b.letterCode << " overlap";
        }
}

TEST_F(FontFreeTypeTest, PackingKeepsEveryGlyphInsideItsPage)
{
    const std::u16string ascii = utf16(Font::glyphsASCII());
    struct Case {
        const char* label;
        int size;
        bool distanceField;
        int outline;
        // minPages is a lower bound. bytesPerPixel picks the expected page format.
        int minPages;
        int bytesPerPixel;
    } cases[] = {
        {"plain 24", 24, false, 0, 1, 1},
        {"plain 64 (several pages)", 64, false, 0, 2, 1},
        {"outline 4 at 48", 48, false, 4, 2, 2},
        {"distance field 50", 50, true, 0, 2, 1},
    };
    for (const Case& c : cases) {
        FontFreeType* font =
            FontFreeType::create(kDejaVuSans, c.size, GlyphCollection::ASCII, nullptr, c.distanceField, c.outline);
        ASSERT_NE(font, nullptr) << c.label;
        FontAtlas* atlas = font->createFontAtlas();
        ASSERT_NE(atlas, nullptr) << c.label;
        EXPECT_GE(atlas->getPageCount(), c.minPages) << c.label;
        // The outlined font gets two-channel AI88 pages for outline and glyph, and the others get
        // single-channel A8.
        EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(),
                  c.bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8)
            << c.label;
        expectPackedOnPages(atlas, ascii, c.label);

        // Each image is packed at least as large as it is copied.
        FontLetterDefinition d;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar('g', d)) << c.label;
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        ASSERT_NE(font->getGlyphBitmap('g', w, h, rect, advance), nullptr);
        // A distance field grows each image by 6, the 3-pixel border seen in the distance map
        // test.
        const long pad = c.distanceField ? 6 : 0;
        EXPECT_GE(long(d.width), w + pad) << c.label;
        EXPECT_GE(long(d.height), h + pad) << c.label;
        // The atlas keeps the glyph's advance unchanged.
        EXPECT_EQ(d.xAdvance, advance) << c.label;
        atlas->release();
    }
}

TEST_F(FontFreeTypeTest, LettersOnDemandSpacesMissingAndOversizedGlyphs)
{
    FontFreeType* font = FontFreeType::create(kDejaVuSans, 30, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    // The line height of the atlas is the font's maximum height.
    EXPECT_EQ(atlas->getCommonLineHeight(), float(font->getFontMaxHeight()));

    FontLetterDefinition out;
    out.U = 7.0f;
    out.letterCode = 99;
    out.validDefinition = true;
    // A DYNAMIC atlas holds no letters until they are prepared. A failed lookup clears
    // validDefinition and leaves every other field as it was.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar('a', out)) << "nothing in advance for DYNAMIC";
    EXPECT_FALSE(out.validDefinition);
    EXPECT_EQ(out.U, 7.0f);
    EXPECT_EQ(out.letterCode, 99);

    // 0xE000 stands in for a character the font lacks.
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"ab \xE000"));
    FontLetterDefinition a, b, space, missing;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('a', a));
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('b', b));
    EXPECT_TRUE(a.validDefinition);
    // 'a' is placed first, on the top row. 'b' follows it on the same row.
    EXPECT_EQ(a.V, 0.0f);
    EXPECT_EQ(b.U, a.U + a.width + 1.0f) << "one empty pixel between neighbours";
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(' ', space));
    EXPECT_TRUE(space.validDefinition);
    // A space is valid with no width but with a positive advance.
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_GT(space.xAdvance, 0);
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(0xE000, missing));
    // A missing glyph still gets a definition, marked invalid.
    EXPECT_FALSE(missing.validDefinition);

    // Known letters change nothing.
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"ba"));
    FontLetterDefinition again;
    atlas->getLetterDefinitionForChar('b', again);
    EXPECT_EQ(again.U, b.U);
    EXPECT_EQ(atlas->getPageCount(), 1);
    atlas->release();

    // A glyph larger than a page cannot be shown; the rest of the atlas is unharmed.
    FontFreeType* huge = FontFreeType::create(kDejaVuSans, 700, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(huge, nullptr);
    FontAtlas* hugeAtlas = huge->createFontAtlas();
    ASSERT_NE(hugeAtlas, nullptr);
    // Preparing still reports success when one letter cannot be placed.
    EXPECT_TRUE(hugeAtlas->prepareLetterDefinitions(u"W.i"));
    FontLetterDefinition w, dot;
    ASSERT_TRUE(hugeAtlas->getLetterDefinitionForChar('W', w));
    // At size 700, 'W' does not fit a page, so it is marked invalid but keeps its advance.
    EXPECT_FALSE(w.validDefinition);
    EXPECT_GT(w.xAdvance, 0);
    ASSERT_TRUE(hugeAtlas->getLetterDefinitionForChar('.', dot));
    EXPECT_TRUE(dot.validDefinition) << "a small glyph of a huge font still fits";
    // Only '.' and 'i' take part here, because the invalid 'W' is filtered out.
    expectPackedOnPages(hugeAtlas, u"W.i", "size 700");
    hugeAtlas->release();
}

TEST_F(FontFreeTypeTest, AtlasesOfOtherFontsRenderNothingOnDemand)
{
    auto* font = new BareFont();
    FontAtlas* atlas = font->createFontAtlas();
    // The atlas is still used after the caller's reference to the font is gone.
    font->release();
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"abc"));
    // An atlas over a font without FreeType gets no page textures.
    EXPECT_EQ(atlas->getTexture(0), nullptr);
    atlas->release();
}

TEST_F(FontFreeTypeTest, ShutdownWaitsForTheLastFont)
{
    FontFreeType* font = FontFreeType::create(kDejaVuSans, 20, GlyphCollection::NEHE, nullptr, false, 1);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    // Shutting down while a font is still alive leaves its face usable. The existing comment on
    // the atlas release says the library closes after that font goes.
    FontFreeType::shutdownFreeType();
    EXPECT_TRUE(atlas->prepareLetterDefinitions(u"\u00e9")); // the face still works
    atlas->release();                                        // closes the face and stroker, then the library
    // Creating a font after the shutdown works again.
    FontFreeType* again = FontFreeType::create(kDejaVuSans, 20, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_NE(again, nullptr);
    again->release();
    FontFreeType::shutdownFreeType();
}

// ---- Cache --------------------------------------------------------------------------------------

TEST_F(FontFreeTypeTest, CacheKeysForTrueTypeRequests)
{
    // Each case's key shows that TTF keys always say DYNAMIC, even for NEHE. With a distance field
    // the size becomes 50 divided by the content scale, giving 50 and 25 for requested sizes 24
    // and 13. With an outline the plain size is kept even though a distance field was asked for.
    struct Case {
        TTFConfig config;
        float scale;
        std::string key;
    } cases[] = {
        {TTFConfig(kDejaVuSans, 24), 1.0f, kDejaVuSans + "_DYNAMIC_24_outline_0"},
        {TTFConfig(kDejaVuSans, 24, GlyphCollection::NEHE, nullptr, true), 1.0f,
         kDejaVuSans + "_DYNAMIC_df50_outline_0"},
        {TTFConfig(kDejaVuSans, 13, GlyphCollection::DYNAMIC, nullptr, true), 2.0f,
         kDejaVuSans + "_DYNAMIC_df25_outline_0"},
        {TTFConfig(kDejaVuSans, 24, GlyphCollection::DYNAMIC, nullptr, true, 2), 1.0f,
         kDejaVuSans + "_DYNAMIC_24_outline_2"},
    };
    for (const Case& c : cases) {
        // The content scale lives on the shared director and is changed per case.
        director->setContentScaleFactor(c.scale);
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&c.config);
        ASSERT_NE(atlas, nullptr) << c.key;
        EXPECT_EQ(FontAtlasCache::findFontAtlas(c.key), atlas) << c.key;
        // Releasing the only reference also removes the cache entry.
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
        EXPECT_EQ(FontAtlasCache::findFontAtlas(c.key), nullptr) << c.key;
    }
    // The name is file, collection and size. A distance field writes "df" before the size, and no
    // outline part is added.
    EXPECT_EQ(FontAtlasCache::generateFontName("a.fnt", 0, GlyphCollection::CUSTOM, false), "a.fnt_CUSTOM_0");
    EXPECT_EQ(FontAtlasCache::generateFontName("a.ttf", 9, GlyphCollection::ASCII, true), "a.ttf_ASCII_df9");
}

TEST_F(FontFreeTypeTest, CacheSharesAtlasesUntilTheLastUserReleases)
{
    const TTFConfig nehe(kDejaVuSans, 18, GlyphCollection::NEHE);
    const TTFConfig dynamic(kDejaVuSans, 18, GlyphCollection::DYNAMIC);
    FontAtlas* first = FontAtlasCache::getFontAtlasTTF(&nehe);
    FontAtlas* second = FontAtlasCache::getFontAtlasTTF(&dynamic);
    ASSERT_NE(first, nullptr);
    // Both requests map to one key, so the second get returns the same atlas with one more
    // reference.
    EXPECT_EQ(first, second) << "the glyph collection is not part of the key";
    EXPECT_EQ(first->getReferenceCount(), 2u);

    // Someone else holding the atlas past the last release must not leave a dangling entry.
    first->retain();
    // Each cache release drops one of the two references taken by the gets. The entry goes once
    // both are released, even though the extra retain still keeps the atlas alive.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    first->release(); // the atlas dies here
    const std::string key = kDejaVuSans + "_DYNAMIC_18_outline_0";
    EXPECT_EQ(FontAtlasCache::findFontAtlas(key), nullptr);
    // An atlas that is not in the cache is not released again, and false is returned.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(first)) << "not in the cache: not touched";
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));

    FontAtlas* fresh = FontAtlasCache::getFontAtlasTTF(&dynamic);
    ASSERT_NE(fresh, nullptr);
    // A new get after the old atlas died builds a fresh one with a single reference.
    EXPECT_EQ(fresh->getReferenceCount(), 1u);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(fresh));
}

TEST_F(FontFreeTypeTest, CacheDoesNotRememberFailures)
{
    const std::string path = folder + "/late.ttf";
    const TTFConfig config(path, 16);
    // The file does not exist yet. The failure is not remembered, so the same config succeeds once
    // the file is copied in.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    std::filesystem::copy_file(kDejaVuSans, path);
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    // A null config gives no atlas.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(nullptr), nullptr);
}

} // namespace

namespace {

// FreeType hands out rows with padding, bottom-up rows and 1-bit pixels; glyphs are copied tight.
TEST(FontFreeTypeBitmaps, PackedWhateverThePitchAndPixelMode)
{
    // Grey, 3 x 2, rows padded to a pitch of 6.
    unsigned char grey[] = {1, 2, 3, 0xEE, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE, 0xEE};
    // Grey, bottom-up (negative pitch): the buffer's last row is the top.
    unsigned char upward[] = {4, 5, 6, 1, 2, 3};
    // 1-bit, 10 x 2: 1010000011 and 0100000000, rows padded to 4 bytes.
    unsigned char mono[] = {0xA0, 0xC0, 0xFF, 0xFF, 0x40, 0x00, 0xFF, 0xFF};
    // 4-bit grey, 3 x 1: 15, 0, 8.
    unsigned char gray4[] = {0xF0, 0x80};
    struct Case {
        const char* what;
        unsigned char* buffer;
        unsigned width, rows;
        int pitch;
        unsigned char mode;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"padded grey", grey, 3, 2, 6, FT_PIXEL_MODE_GRAY, {1, 2, 3, 4, 5, 6}},
        {"bottom-up grey", upward + 3, 3, 2, -3, FT_PIXEL_MODE_GRAY, {1, 2, 3, 4, 5, 6}},
        {"1-bit", mono, 10, 2, 4, FT_PIXEL_MODE_MONO, {255, 0,   255, 0, 0, 0, 0, 0, 255, 255,
                                                       0,   255, 0,   0, 0, 0, 0, 0, 0,   0}},
        {"4-bit grey", gray4, 3, 1, 2, FT_PIXEL_MODE_GRAY4, {255, 0, 136}},
    };
    for (const Case& c : cases) {
        FT_Bitmap bitmap{};
        // For a negative pitch the bitmap gets the start of the upward array.
        bitmap.buffer = c.pitch < 0 ? upward : c.buffer;
        bitmap.width = c.width;
        bitmap.rows = c.rows;
        bitmap.pitch = c.pitch;
        bitmap.pixel_mode = c.mode;
        // Only 8-bit grey declares 256 levels. The other modes leave num_grays at 0.
        bitmap.num_grays = c.mode == FT_PIXEL_MODE_GRAY ? 256 : 0;
        // Filling with 0x55 exposes any output byte the packing fails to write.
        std::vector<unsigned char> out(c.expected.size(), 0x55);
        // The output is tight, one byte per pixel. Mono bits become 0 or 255, and 4-bit levels are
        // multiplied by 17, so 15 gives 255 and 8 gives 136.
        ASSERT_TRUE(FontFreeType::packCoverage(bitmap, out.data())) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
    FT_Bitmap colour{};
    colour.width = colour.rows = 1;
    colour.pixel_mode = FT_PIXEL_MODE_BGRA;
    unsigned char out[4];
    // A colour BGRA bitmap is refused and packCoverage returns false.
    EXPECT_FALSE(FontFreeType::packCoverage(colour, out));
}

} // namespace
