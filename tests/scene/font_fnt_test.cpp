// Bitmap-font descriptors in their text and binary forms, and the atlases made from them.
#include "kiln/render/Texture2D.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/FontFNT.h"
#include "tests/support/scene/FontDescriptors.h"
#include "tests/support/scene/FontFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kiln;
using namespace kiln::test;

namespace {

// Checks how BMFontConfiguration parses bitmap-font descriptors in text and binary form, and the
// FontFNT atlases and cache entries built from them. parse copies the test bytes into the
// fixture's buffer and hands them over with a descriptor path in the test folder, so page names
// resolve against that folder. The tests cover line endings, page names that try to leave the
// folder, the binary block layout, truncated or oversized input, atlas coordinates under an offset
// and a content scale, and atlas sharing in the cache. TearDown purges FontFNT's cached data
// before the base fixture tears down.
class FontFNTTest : public kiln::test::FontTest {
protected:
    void TearDown() override
    {
        // Configurations stay cached across FontFNT::create calls, so the purge keeps one test's
        // entries out of the next.
        FontFNT::purgeCachedData();
        kiln::test::FontTest::TearDown();
    }

    // Parses bytes held in an exactly sized heap buffer, so any read past them is caught.
    const std::set<unsigned int>* parse(BMFontConfiguration& config, const std::vector<uint8_t>& bytes)
    {
        buffer.assign(bytes.begin(), bytes.end());
        buffer.shrink_to_fit();
        // Empty input passes a null pointer with size 0 rather than the data pointer of an empty
        // vector.
        return config.parseConfigData(buffer.empty() ? nullptr : buffer.data(), buffer.size(), folder + "/font.fnt");
    }

    // Reassigned on each parse call and kept between calls.
    std::vector<uint8_t> buffer;
};

TEST_F(FontFNTTest, TextDescriptorLinesWithLfAndCrLf)
{
    // The same descriptor with LF and with CRLF line ends must give identical results.
    for (const std::string& text : {std::string(kTextDescriptor), crlf(kTextDescriptor)}) {
        BMFontConfiguration config;
        const auto* chars = parse(config, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_NE(chars, nullptr);
        EXPECT_EQ(*chars, (std::set<unsigned int>{65, 86})) << "no count line, id-less line or id above 0xFFFF";
        EXPECT_EQ(config.getPadding().top, 1);
        EXPECT_EQ(config.getPadding().right, 2);
        EXPECT_EQ(config.getPadding().bottom, 3);
        EXPECT_EQ(config.getPadding().left, 4);
        EXPECT_EQ(config.getCommonHeight(), 20);
        // The page name is joined to the folder of the path that parse passes in.
        EXPECT_EQ(config.getAtlasName(), folder + "/page.png")
            << "the later page line wins; a name without its closing quote is none";
        const BMFontDef* a = config.getFontDef(65);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->rect.size.width, 10.0f);
        EXPECT_EQ(a->xOffset, 1);
        // 65601 is 65 + 65536, so cutting it to 16 bits would land on 'A'. The parser skips that
        // line instead.
        EXPECT_EQ(a->xAdvance, 11) << "id 65601 must not replace 'A'";
        const BMFontDef* v = config.getFontDef(86);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->rect.origin.y, 4.0f);
        EXPECT_EQ(v->xOffset, -1);
        int amount = 0;
        EXPECT_TRUE(config.getKerningAmount(65, 86, amount));
        EXPECT_EQ(amount, -2);
        // Kerning pairs are ordered: A then V has an amount, V then A has none.
        EXPECT_FALSE(config.getKerningAmount(86, 65, amount));
        // 70000 & 0xFFFF is 4464, the code the pair would carry if it were cut to 16 bits.
        EXPECT_FALSE(config.getKerningAmount(70000 & 0xFFFF, 65, amount))
            << "a pair naming a code above 0xFFFF is left out";
    }
}

TEST_F(FontFNTTest, PageNamesThatLeaveTheDescriptorsFolderAreRefused)
{
    // A parent step, an absolute path and a climb out through a subfolder. Each still parses but
    // leaves the atlas name empty.
    for (const char* page : {"../outside.png", "/etc/outside.png", "sub/../../outside.png"}) {
        const std::string text = std::string("common lineHeight=20 base=16\npage id=0 file=\"") + page + "\"\n";
        BMFontConfiguration config;
        ASSERT_NE(parse(config, std::vector<uint8_t>(text.begin(), text.end())), nullptr);
        EXPECT_EQ(config.getAtlasName(), "") << page;
    }
    const std::string inside = "page id=0 file=\"pages/inside.png\"\n";
    BMFontConfiguration config;
    ASSERT_NE(parse(config, std::vector<uint8_t>(inside.begin(), inside.end())), nullptr);
    // A path into a subfolder of the descriptor's folder is kept.
    EXPECT_EQ(config.getAtlasName(), folder + "/pages/inside.png");
}

TEST_F(FontFNTTest, BinaryDescriptorBlocks)
{
    std::vector<uint8_t> info(14, 0);
    // Bytes 7 to 10 are read as the padding top, right, bottom and left, as the checks below show
    // for top 1 and left 4.
    info[7] = 1, info[8] = 2, info[9] = 3, info[10] = 4;
    std::vector<uint8_t> common(15, 0);
    // The common block's first 16-bit field becomes the line height, 24.
    put16(common, 0, 24);
    const std::string name = "page.png";
    std::vector<uint8_t> pages(name.begin(), name.end());
    // Page names in the binary form end with a NUL byte.
    pages.push_back(0);
    std::vector<uint8_t> chars = charRecord(65, 1, 2, 10, 12, -1, 3, 11);
    const std::vector<uint8_t> second = charRecord(66, 11, 2, 8, 12, 0, 3, 9);
    chars.insert(chars.end(), second.begin(), second.end());
    std::vector<uint8_t> kernings;
    // 0x10041 is 0x41 + 0x10000, so cutting it to 16 bits would make the third pair (65, 65). The
    // last check confirms it is left out.
    for (const auto& r : {kerningRecord(65, 66, -3), kerningRecord(66, 65, 2), kerningRecord(65, 0x10041, 7)})
        kernings.insert(kernings.end(), r.begin(), r.end());

    Binary b;
    // Blocks of types 1 to 5 in order, then a type 9 that the parser steps over without failing.
    b.block(1, info).block(2, common).block(3, pages).block(4, chars).block(5, kernings).block(9, {1, 2, 3});
    // The declared size of 40 runs past the end of the data, so char 67 never reaches the set.
    b.block(4, charRecord(67, 0, 0, 1, 1, 0, 0, 1), 40); // cut short: ignored

    BMFontConfiguration config;
    const auto* set = parse(config, b.bytes);
    ASSERT_NE(set, nullptr);
    // Only the two well-formed records count.
    EXPECT_EQ(*set, (std::set<unsigned int>{65, 66}));
    EXPECT_EQ(config.getPadding().left, 4);
    EXPECT_EQ(config.getPadding().top, 1);
    EXPECT_EQ(config.getCommonHeight(), 24);
    EXPECT_EQ(config.getAtlasName(), folder + "/page.png");
    ASSERT_NE(config.getFontDef(65), nullptr);
    EXPECT_EQ(config.getFontDef(65)->rect.origin.x, 1.0f);
    EXPECT_EQ(config.getFontDef(65)->xOffset, -1);
    int amount = 0;
    EXPECT_TRUE(config.getKerningAmount(65, 66, amount));
    EXPECT_EQ(amount, -3);
    EXPECT_TRUE(config.getKerningAmount(66, 65, amount));
    EXPECT_EQ(amount, 2);
    EXPECT_FALSE(config.getKerningAmount(65, 0x41, amount)) << "the third pair names a code above 0xFFFF";
}

TEST_F(FontFNTTest, MalformedDescriptorsFailCleanly)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool hasSet;
        int commonHeight;
        bool hasName;
    };
    const std::string unterminated = "page.png";
    // Empty input returns no set. Every other case returns an empty set, with no line height and
    // no atlas name.
    std::vector<Case> cases = {
        {"empty file", {}, false, 0, false},
        {"magic only", {'B', 'M', 'F'}, true, 0, false},
        {"info block of 5 bytes at the end", Binary().block(1, {1, 2, 3, 4, 5}).bytes, true, 0, false},
        {"common block of 1 byte", Binary().block(2, {9}).bytes, true, 0, false},
        {"page name without its terminator",
         Binary().block(3, std::vector<uint8_t>(unterminated.begin(), unterminated.end())).bytes, true, 0, false},
        {"chars block of 19 bytes", Binary().block(4, std::vector<uint8_t>(19, 7)).bytes, true, 0, false},
        {"block size beyond the file", Binary().block(2, {20, 0}, 0xFFFFFFF0u).bytes, true, 0, false},
        {"half a block header", {'B', 'M', 'F', 3, 2, 2, 0}, true, 0, false},
        {"page line without quotes", {'p', 'a', 'g', 'e', ' ', 'i', 'd', '=', '0'}, true, 0, false},
        {"char line cut after its key", {'c', 'h', 'a', 'r', ' ', 'i', 'd', '='}, true, 0, false},
    };
    for (const Case& c : cases) {
        BMFontConfiguration config;
        const auto* set = parse(config, c.bytes);
        EXPECT_EQ(set != nullptr, c.hasSet) << c.what;
        if (set) {
            // Whatever set comes back holds no characters.
            EXPECT_TRUE(set->empty()) << c.what;
        }
        EXPECT_EQ(config.getCommonHeight(), c.commonHeight) << c.what;
        EXPECT_EQ(!config.getAtlasName().empty(), c.hasName) << c.what;
    }
}

TEST_F(FontFNTTest, AtlasFromTheDescriptorAndItsKernings)
{
    writePNG("page.png", 64, 64);
    const std::string fnt = write("font.fnt", kTextDescriptor);
    // The offset (4, 6) is added to every rectangle's origin when the atlas is built.
    FontFNT* font = FontFNT::create(fnt, Vec2(4, 6));
    ASSERT_NE(font, nullptr);
    int count = 0;
    // One entry per character: the first has no left neighbour and is 0, and the second holds the
    // A-V amount, -2.
    int* kernings = font->getHorizontalKernings(u"AV", count);
    ASSERT_NE(kernings, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kernings[0], 0);
    EXPECT_EQ(kernings[1], -2);
    delete[] kernings;
    // An empty string gives no array and a count of 0.
    EXPECT_EQ(font->getHorizontalKernings(u"", count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(font->getFontMaxHeight(), 0);

    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getCommonLineHeight(), 20.0f);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 64);
    FontLetterDefinition v;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('V', v));
    // V's rectangle starts at (10, 4), and adding the offset gives U 14 and V 10.
    EXPECT_EQ(v.U, 14.0f);
    EXPECT_EQ(v.V, 10.0f);
    EXPECT_EQ(v.width, 9.0f);
    EXPECT_EQ(v.offsetX, -1.0f);
    EXPECT_EQ(v.xAdvance, 10);
    EXPECT_TRUE(v.validDefinition);
    EXPECT_EQ(v.clipBottom, 0);
    // Returns false because every letter already exists and nothing is added.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"AV")) << "bitmap fonts are complete";
    atlas->release();

    // At content scale 2 the rectangles are in points; the offset given is halved too.
    FontFNT::purgeCachedData();
    // Both the rectangle and the offset are halved: (10 + 4) / 2 = 7, (4 + 6) / 2 = 5, and the
    // width 9 / 2 = 4.5.
    director->setContentScaleFactor(2.0f);
    FontFNT* scaled = FontFNT::create(fnt, Vec2(4, 6));
    ASSERT_NE(scaled, nullptr);
    atlas = scaled->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('V', v));
    EXPECT_EQ(v.U, 7.0f);
    EXPECT_EQ(v.V, 5.0f);
    EXPECT_EQ(v.width, 4.5f);
    atlas->release();
}

TEST_F(FontFNTTest, FontsThatCannotBeMade)
{
    // No page image: no font, but the configuration stays cached.
    const std::string fnt = write("font.fnt", kTextDescriptor);
    // page.png is not written yet, so the font cannot be made.
    EXPECT_EQ(FontFNT::create(fnt), nullptr);
    // The parse that succeeded stays cached even though the font failed.
    EXPECT_NE(BMFontConfiguration::loadFntConfig(fnt), nullptr);
    EXPECT_EQ(FontFNT::create(folder + "/missing.fnt"), nullptr);
    // An empty file gives no font either.
    EXPECT_EQ(FontFNT::create(write("empty.fnt", "")), nullptr);

    // A descriptor without characters or without a line height makes no atlas.
    writePNG("page.png", 16, 16);
    const std::string noChars = write("nochars.fnt", "common lineHeight=10\npage id=0 file=\"page.png\"\n");
    const std::string noHeight =
        write("noheight.fnt", "page id=0 file=\"page.png\"\nchar id=65 x=0 y=0 width=4 height=4\n");
    // Each of these descriptors makes a font, but with no characters or a line height of 0,
    // createFontAtlas returns null.
    for (const std::string& file : {noChars, noHeight}) {
        FontFNT* font = FontFNT::create(file);
        ASSERT_NE(font, nullptr) << file;
        EXPECT_EQ(font->createFontAtlas(), nullptr) << file;
    }
    Binary b;
    // Line height 10 and a page are given, but the 19-byte chars block defines no character, as
    // the malformed cases show, so no atlas is made.
    b.block(2, {10, 0}).block(3, {'p', 'a', 'g', 'e', '.', 'p', 'n', 'g', 0}).block(4, std::vector<uint8_t>(19, 1));
    const std::string binary = write("short.fnt", std::string(b.bytes.begin(), b.bytes.end()));
    FontFNT* font = FontFNT::create(binary);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->createFontAtlas(), nullptr);
}

TEST_F(FontFNTTest, CacheSharesOneAtlasPerDescriptor)
{
    writePNG("page.png", 64, 64);
    const std::string fnt = write("font.fnt", kTextDescriptor);
    // The cache key is the descriptor path plus a fixed suffix and leaves out the offset, so the
    // second request gets the first atlas.
    FontAtlas* first = FontAtlasCache::getFontAtlasFNT(fnt, Vec2(4, 6));
    FontAtlas* second = FontAtlasCache::getFontAtlasFNT(fnt, Vec2(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FontAtlasCache::findFontAtlas(fnt + "_CUSTOM_0"), first);
    FontLetterDefinition a;
    ASSERT_TRUE(second->getLetterDefinitionForChar('A', a));
    EXPECT_EQ(a.U, 4.0f) << "the first request's offset wins";
    // Each request added a reference, so two releases empty the entry.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
    EXPECT_EQ(FontAtlasCache::findFontAtlas(fnt + "_CUSTOM_0"), nullptr);
    // A missing descriptor gives null.
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(folder + "/missing.fnt"), nullptr);
}

} // namespace
