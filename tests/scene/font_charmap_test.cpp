// Character maps: fonts cut from one grid texture.
#include "kiln/render/Texture2D.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/FontCharMap.h"
#include "tests/support/scene/FontFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kiln;

namespace {

// Checks how a character map cuts one texture into a grid of equal cells, numbered row by row from
// a start code, and how the resulting atlases are keyed in FontAtlasCache. makeTexture builds an
// opaque white texture in memory. atlasOf turns a texture into an atlas through FontCharMap.
// letters counts how many codes in a range have a letter definition.
class FontCharMapTest : public kiln::test::FontTest {
protected:
    Texture2D* makeTexture(int width, int height)
    {
        // Four bytes per pixel, all 255. The size_t product keeps large sizes from overflowing
        // int.
        std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4, 255);
        auto* texture = new Texture2D();
        // The content size equals the pixel size, so points and pixels agree at content scale 1.
        EXPECT_TRUE(texture->initWithData(pixels.data(), int64_t(pixels.size()), Texture2D::PixelFormat::RGBA8888,
                                          width, height, Size(float(width), float(height))));
        return texture;
    }

    FontAtlas* atlasOf(Texture2D* texture, int w, int h, int start)
    {
        FontCharMap* font = FontCharMap::createWithTexture(texture, w, h, start);
        // A null font gives a null atlas, without a call through the null pointer.
        return font ? font->createFontAtlas() : nullptr;
    }

    static int letters(FontAtlas* atlas, int from, int to)
    {
        int n = 0;
        FontLetterDefinition d;
        // Each definition found adds 1 through the bool-to-int conversion, and the range includes
        // both ends.
        for (int code = from; code <= to; ++code)
            n += atlas->getLetterDefinitionForChar(static_cast<unsigned short>(code), d);
        return n;
    }
};

TEST_F(FontCharMapTest, GridCellsBecomeLetters)
{
    Texture2D* texture = makeTexture(256, 256);
    FontAtlas* atlas = atlasOf(texture, 16, 16, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getTexture(0), texture);
    EXPECT_EQ(atlas->getCommonLineHeight(), 16.0f);
    // 256 / 16 gives 16 columns and 16 rows, so the 256 cells hold codes 32 to 287.
    EXPECT_EQ(letters(atlas, 0, 0xFFFF), 256);
    FontLetterDefinition d;
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(31, d));
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(287, d));
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(288, d));
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('1', d)); // 49: row 1, column 1
    // Cell 17 starts 16 pixels across and 16 down, and that corner is stored as U and V.
    EXPECT_EQ(d.U, 16.0f);
    EXPECT_EQ(d.V, 16.0f);
    EXPECT_EQ(d.width, 16.0f);
    // The advance equals the cell width.
    EXPECT_EQ(d.xAdvance, 16);
    EXPECT_TRUE(d.validDefinition);
    int count = 0;
    // The array has one entry per character, all zero here, and the caller frees it with delete[].
    int* kernings = atlas->getFont()->getHorizontalKernings(u"ab", count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(kernings[0] | kernings[1], 0);
    delete[] kernings;
    atlas->release();

    // The rest of each row and column is unused; codes stop at 0xFFFF.
    Texture2D* odd = makeTexture(100, 40);
    // 100 / 30 gives 3 columns and 40 / 20 gives 2 rows: 6 letters, codes 0 to 5, with 10 pixels
    // spare across.
    atlas = atlasOf(odd, 30, 20, 0);
    EXPECT_EQ(letters(atlas, 0, 100), 6);
    atlas->release();
    // The same 6 cells start at 0xFFFD this time. Only 0xFFFD, 0xFFFE and 0xFFFF fit, and the
    // other 3 cells are dropped.
    atlas = atlasOf(odd, 30, 20, 0xFFFD);
    EXPECT_EQ(letters(atlas, 0, 0xFFFF), 3) << "0xFFFD to 0xFFFF, nothing wraps to 0";
    atlas->release();

    // Cells of no size give an atlas without letters.
    for (int size : {0, -5}) {
        // A zero or negative cell width still yields an atlas, only an empty one.
        atlas = atlasOf(texture, size, 16, 32);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(letters(atlas, 0, 0xFFFF), 0);
        atlas->release();
    }
    EXPECT_EQ(FontCharMap::createWithTexture(nullptr, 16, 16, 32), nullptr);
    // The cache also answers a null texture with null.
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMapTexture(nullptr, 16, 16, 32), nullptr);
    odd->release();
    texture->release();
}

TEST_F(FontCharMapTest, PropertyListCellsAreInPoints)
{
    writePNG("grid.png", 128, 64);
    const std::string plist = write("grid.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                  "<plist version=\"1.0\"><dict>\n"
                                                  "<key>textureFilename</key><string>grid.png</string>\n"
                                                  "<key>itemWidth</key><integer>32</integer>\n"
                                                  "<key>itemHeight</key><integer>32</integer>\n"
                                                  "<key>firstChar</key><integer>48</integer>\n"
                                                  "</dict></plist>\n");
    // At scale 2 the 128 x 64 pixel image is 64 x 32 points, and the plist's 32-pixel cells become
    // 16 points.
    director->setContentScaleFactor(2.0f);
    FontCharMap* font = FontCharMap::create(plist);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition d;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('1', d));
    EXPECT_EQ(d.width, 16.0f);
    // '1' is 49, one past firstChar 48, so it is column 1 at 16 points. xAdvance below keeps the
    // plist's 32.
    EXPECT_EQ(d.U, 16.0f);
    EXPECT_EQ(d.xAdvance, 32);
    EXPECT_EQ(letters(atlas, 0, 0xFFFF), 8) << "64 x 32 points of 16-point cells";
    atlas->release();

    // A plist without the grid keys gives no font, and so does any missing file.
    EXPECT_EQ(FontCharMap::create(write("empty.plist", "<plist version=\"1.0\"><dict/></plist>")), nullptr);
    EXPECT_EQ(FontCharMap::create(folder + "/missing.plist"), nullptr);
    EXPECT_EQ(FontCharMap::createWithFile(folder + "/missing.png", 8, 8, 0), nullptr);
}

TEST_F(FontCharMapTest, CacheKeys)
{
    const std::string image = writePNG("grid.png", 64, 64);
    FontAtlas* a = FontAtlasCache::getFontAtlasCharMapFile(image, 16, 16, 32);
    FontAtlas* b = FontAtlasCache::getFontAtlasCharMapFile(image, 8, 8, 65);
    ASSERT_NE(a, nullptr);
    // Both grids get the same atlas. Each request counts, so it is released twice.
    EXPECT_EQ(a, b) << "the file key leaves out the grid";
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(a));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(b));

    Texture2D* texture = makeTexture(64, 64);
    FontAtlas* t = FontAtlasCache::getFontAtlasCharMapTexture(texture, 16, 8, 32);
    ASSERT_NE(t, nullptr);
    // The key is built from the texture's name, the cell width and height, and the start code.
    const std::string key = "name:" + std::to_string(texture->getName()) + "_16_8_32_CUSTOM_0";
    EXPECT_EQ(FontAtlasCache::findFontAtlas(key), t);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(t));
    // Once its single reference is released, the atlas leaves the cache.
    EXPECT_EQ(FontAtlasCache::findFontAtlas(key), nullptr);
    texture->release();
}

} // namespace
