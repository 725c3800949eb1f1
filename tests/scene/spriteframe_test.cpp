// Sprite frames and their cache: every sheet format's keys, aliases, wrong containers, content
// scale, and a sheet recorded only once its texture and frames load.
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/render/RenderFixture.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

using namespace kiln;
using kiln::test::SpriteBundle;
using kiln::test::SpriteGLTest;

namespace {

// Wraps one frame in the layout the cache reads: a "frames" map of name to frame dictionary and a
// "metadata" map holding "format".
ValueMap sheet(int format, const std::string& name, const ValueMap& frame)
{
    ValueMap frames{{name, Value(frame)}};
    ValueMap metadata{{"format", Value(format)}};
    return ValueMap{{"frames", Value(frames)}, {"metadata", Value(metadata)}};
}

// The frame dictionary of formats 1 and 2: rect (1, 2, 30, 40), offset (3, -4) and source size 36
// x 50, all as strings, plus a rotated flag.
ValueMap format2Frame(const char* rect = "{{1,2},{30,40}}", bool rotated = false)
{
    return ValueMap{{"frame", Value(rect)},
                    {"offset", Value("{3,-4}")},
                    {"sourceSize", Value("{36,50}")},
                    {"rotated", Value(rotated)}};
}

// Compares the four components separately, so a failure names the field that differs.
void expectRect(const Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        // Clears the autorelease pool as well, so frames made without the cache are freed before
        // the next test.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Read once at construction: a test that destroys the instance must fetch it again, as the
    // container test does.
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
};

} // namespace

TEST_F(SpriteFrameCacheTest, EachFormatReadsItsOwnKeys)
{
    struct Case {
        const char* what;
        int format;
        ValueMap frame;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    // Format 0 takes the absolute value of the original size: -32 gives 32. INT_MIN gives
    // 2147483648, which fits no int, so the result is a float. Format 1 reads the format-2 keys
    // but never the rotated flag. Format 3 takes the rect's origin from textureRect and its size
    // from spriteSize, so the 99 x 99 there is ignored. A rect string cut short parses as zero,
    // like a missing key.
    const Case cases[] = {
        {"format 0, negative original size",
         0,
         {{"x", Value(5)},
          {"y", Value(6.5)},
          {"width", Value(20)},
          {"height", Value(10)},
          {"offsetX", Value(1.5)},
          {"offsetY", Value(-2)},
          {"originalWidth", Value(-32)},
          {"originalHeight", Value(40)}},
         Rect(5, 6.5f, 20, 10),
         false,
         Vec2(1.5f, -2),
         Size(32, 40)},
        {"format 0, the most negative int as width",
         0,
         {{"originalWidth", Value(INT_MIN)}, {"originalHeight", Value(1)}},
         Rect::ZERO,
         false,
         Vec2::ZERO,
         Size(2147483648.0f, 1)},
        {"format 1 ignores rotated", 1, format2Frame("{{1,2},{30,40}}", true), Rect(1, 2, 30, 40), false, Vec2(3, -4),
         Size(36, 50)},
        {"format 2 reads rotated", 2, format2Frame("{{1,2},{30,40}}", true), Rect(1, 2, 30, 40), true, Vec2(3, -4),
         Size(36, 50)},
        {"format 3 takes the size from spriteSize",
         3,
         {{"textureRect", Value("{{10,20},{99,99}}")},
          {"spriteSize", Value("{30,40}")},
          {"spriteOffset", Value("{-1,2}")},
          {"spriteSourceSize", Value("{32,44}")},
          {"textureRotated", Value(true)}},
         Rect(10, 20, 30, 40),
         true,
         Vec2(-1, 2),
         Size(32, 44)},
        {"missing keys and a malformed string give a zero frame",
         2,
         {{"frame", Value("{{1,2},{3")}},
         Rect::ZERO,
         false,
         Vec2::ZERO,
         Size::ZERO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name per case gives each its own frame; with one shared name, the first sheet would
        // win and hide the later cases.
        const std::string name = std::string(c.what) + ".png";
        // Passing no texture only parses the frames.
        cache->addSpriteFramesWithDictionary(sheet(c.format, name, c.frame), nullptr);
        SpriteFrame* frame = cache->getSpriteFrameByName(name);
        ASSERT_NE(frame, nullptr);
        expectRect(frame->getRect(), c.rect.origin.x, c.rect.origin.y, c.rect.size.width, c.rect.size.height);
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_FLOAT_EQ(frame->getOffset().x, c.offset.x);
        EXPECT_FLOAT_EQ(frame->getOffset().y, c.offset.y);
        EXPECT_FLOAT_EQ(frame->getOriginalSize().width, c.original.width);
        EXPECT_FLOAT_EQ(frame->getOriginalSize().height, c.original.height);
    }
}

TEST_F(SpriteFrameCacheTest, SheetWithoutMetadataIsFormat0AndUnknownFormatsAddNothing)
{
    ValueMap frame{{"x", Value(1)}, {"width", Value(8)}, {"height", Value(4)}, {"frame", Value("{{9,9},{9,9}}")}};
    ValueMap noMetadata{{"frames", Value(ValueMap{{"plain.png", Value(frame)}})}};
    cache->addSpriteFramesWithDictionary(noMetadata, nullptr);
    ASSERT_NE(cache->getSpriteFrameByName("plain.png"), nullptr);
    // With no metadata the sheet is read as format 0: x 1, the missing y is 0, and the format-2
    // "frame" key is ignored.
    expectRect(cache->getSpriteFrameByName("plain.png")->getRect(), 1, 0, 8, 4);

    cache->addSpriteFramesWithDictionary(sheet(4, "four.png", format2Frame()), nullptr);
    cache->addSpriteFramesWithDictionary(sheet(-1, "minus.png", format2Frame()), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("four.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("minus.png"), nullptr);
    // Formats 4 and -1 add no frame, so only plain.png counts.
    EXPECT_EQ(cache->getSpriteFrameCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, AliasesFindTheirFrameAndTheFirstSheetWins)
{
    ValueMap hero{{"textureRect", Value("{{0,0},{8,8}}")},
                  {"spriteSize", Value("{8,8}")},
                  {"aliases", Value(ValueVector{Value("idle"), Value("stand")})}};
    cache->addSpriteFramesWithDictionary(sheet(3, "hero_00.png", hero), nullptr);
    SpriteFrame* first = cache->getSpriteFrameByName("hero_00.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("idle"), first);
    EXPECT_EQ(cache->getSpriteFrameByName("stand"), first);

    // A later sheet with the same frame name changes neither the frame nor the aliases.
    ValueMap other{{"textureRect", Value("{{50,50},{4,4}}")},
                   {"spriteSize", Value("{4,4}")},
                   {"aliases", Value(ValueVector{Value("walk")})}};
    // The frame name is already cached, so the whole entry is skipped, its aliases included.
    cache->addSpriteFramesWithDictionary(sheet(3, "hero_00.png", other), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("hero_00.png"), first);
    expectRect(first->getRect(), 0, 0, 8, 8);
    EXPECT_EQ(cache->getSpriteFrameByName("walk"), nullptr);

    // Misses return null and do not grow the alias table.
    const size_t aliases = cache->getAliasCount();
    EXPECT_EQ(cache->getSpriteFrameByName("missing"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName(""), nullptr);
    EXPECT_EQ(cache->getAliasCount(), aliases);
}

TEST_F(SpriteFrameCacheTest, ContainersOfTheWrongKindAreSkipped)
{
    const ValueMap good = format2Frame();
    struct Case {
        const char* what;
        ValueMap dictionary;
        size_t frames;
    };
    // The cases: a sheet without "frames", or with "frames" not a map, adds nothing. So does a
    // valid frame map whose metadata is not a map. A string entry is skipped while its valid
    // neighbour is added. Aliases that are a map, and alias values that are not strings, are
    // dropped, but their frames are still added.
    const Case cases[] = {
        {"no frames", ValueMap{{"metadata", Value(ValueMap{{"format", Value(2)}})}}, 0},
        {"frames is a string", ValueMap{{"frames", Value("frames")}}, 0},
        {"frames is an array", ValueMap{{"frames", Value(ValueVector{Value(good)})}}, 0},
        {"metadata is a string",
         ValueMap{{"frames", Value(ValueMap{{"a.png", Value(good)}})}, {"metadata", Value("format 2")}}, 0},
        {"one entry is a string",
         ValueMap{{"frames", Value(ValueMap{{"a.png", Value("frame")}, {"b.png", Value(good)}})},
                  {"metadata", Value(ValueMap{{"format", Value(2)}})}},
         1},
        {"aliases are a dictionary, another's alias a number",
         ValueMap{{"frames",
                   Value(ValueMap{{"c.png", Value(ValueMap{{"aliases", Value(ValueMap{{"x", Value("y")}})}})},
                                  {"d.png", Value(ValueMap{{"aliases", Value(ValueVector{Value(7), Value("dd")})}})}})},
                  {"metadata", Value(ValueMap{{"format", Value(3)}})}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new cache, so its count holds only its own frames.
        SpriteFrameCache::destroyInstance();
        cache = SpriteFrameCache::getInstance();
        cache->addSpriteFramesWithDictionary(c.dictionary, nullptr);
        EXPECT_EQ(cache->getSpriteFrameCount(), c.frames);
    }
    // The string alias of the last case still works; the number was skipped.
    EXPECT_EQ(cache->getSpriteFrameByName("dd"), cache->getSpriteFrameByName("d.png"));
    EXPECT_EQ(cache->getSpriteFrameByName("7"), nullptr);
    EXPECT_EQ(cache->getAliasCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, PointValuesAreThePixelValuesOverTheContentScale)
{
    test::TestDirector scaled;
    scaled.contentScale = 2.0f;
    // Installs a director with content scale 2. Point values are then half the pixel values: 64 x
    // 32 becomes 32 x 16, the offset (4, -6) becomes (2, -3) and the source size 70 x 40 becomes
    // 35 x 20.
    setRenderDirector(&scaled);
    cache->addSpriteFramesWithDictionary(sheet(2, "big.png",
                                               ValueMap{{"frame", Value("{{0,0},{64,32}}")},
                                                        {"offset", Value("{4,-6}")},
                                                        {"sourceSize", Value("{70,40}")}}),
                                         nullptr);
    SpriteFrame* frame = cache->getSpriteFrameByName("big.png");
    ASSERT_NE(frame, nullptr);
    expectRect(frame->getRectInPixels(), 0, 0, 64, 32);
    expectRect(frame->getRect(), 0, 0, 32, 16);
    EXPECT_FLOAT_EQ(frame->getOffset().x, 2);
    EXPECT_FLOAT_EQ(frame->getOffset().y, -3);
    EXPECT_FLOAT_EQ(frame->getOriginalSize().width, 35);
    EXPECT_FLOAT_EQ(frame->getOriginalSize().height, 20);

    // The point offset follows a pixel offset set later: (10, 8) / 2 = (5, 4).
    frame->setOffsetInPixels(Vec2(10, 8));
    EXPECT_FLOAT_EQ(frame->getOffset().x, 5);
    EXPECT_FLOAT_EQ(frame->getOffset().y, 4);
    // Removes the scaled director, so later tests do not see scale 2.
    setRenderDirector(nullptr);
}

TEST(SpriteFrameTest, CloneCopiesValuesIntoANewFrame)
{
    SpriteFrame* frame =
        SpriteFrame::createWithTextureFilename("sheet.png", Rect(1, 2, 3, 4), true, Vec2(5, 6), Size(7, 8));
    // The copy is a new object with the same pixel values, rotation flag and texture file name.
    SpriteFrame* copy = frame->clone();
    ASSERT_NE(copy, frame);
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
    EXPECT_TRUE(copy->isRotated());
    EXPECT_TRUE(copy->getOffsetInPixels().equals(Vec2(5, 6)));
    EXPECT_TRUE(copy->getOriginalSizeInPixels().equals(Size(7, 8)));
    EXPECT_EQ(copy->getTextureFilename(), "sheet.png");
    // Both autoreleased: the pool holds their only reference.
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    // Frees both frames, each held only by the pool.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Sheets on disk: texture lookup, recording, and the unsafe texture names.
class SheetFileTest : public SpriteGLTest {
protected:
    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        SpriteGLTest::TearDown();
    }

    // Builds a format-2 sheet holding f.png. A null name leaves textureFileName out, so the cache
    // derives the texture name from the sheet's path.
    static ValueMap fileSheet(const char* textureFileName)
    {
        ValueMap dictionary = sheet(2, "f.png", format2Frame());
        if (textureFileName)
            dictionary["metadata"].asValueMap()["textureFileName"] = Value(textureFileName);
        return dictionary;
    }
    Texture2D* textureOfFrame(const std::string& name)
    {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        // Null when the frame is missing, so one ASSERT_NE checks both the frame and its texture.
        return frame ? frame->getTexture() : nullptr;
    }

    SpriteBundle bundle;
};

TEST_F(SheetFileTest, TextureIsTheSheetNameWithPngOrTheNamedFileBesideIt)
{
    ASSERT_TRUE(bundle.png("ui/menu.png", 4, 4));
    ASSERT_TRUE(bundle.png("ui/menu.pvr.png", 8, 2));
    ASSERT_TRUE(bundle.png("ui.v2/menu.png", 2, 6));
    ASSERT_TRUE(bundle.plist("ui/menu.plist", fileSheet(nullptr)));
    // The same texture reached through "..": it is refused, while ui/named.plist names the same
    // file from inside ui.
    ASSERT_TRUE(bundle.plist("other/named.plist", fileSheet("../ui/menu.pvr.png")));
    ASSERT_TRUE(bundle.plist("ui/named.plist", fileSheet("menu.pvr.png")));
    // A sheet path with no extension: the dot in "ui.v2" is in a folder name, so ".png" is
    // appended to give ui.v2/menu.png.
    ASSERT_TRUE(bundle.plist("ui.v2/menu", fileSheet(nullptr)));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();

    cache->addSpriteFramesWithFile("ui/menu.plist");
    ASSERT_NE(textureOfFrame("f.png"), nullptr);
    // No textureFileName, so the .plist becomes .png: ui/menu.png, 4 wide.
    EXPECT_EQ(textureOfFrame("f.png")->getPixelsWide(), 4);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("ui/menu.plist"));

    // A texture name that climbs out of the sheet's folder is refused.
    SpriteFrameCache::destroyInstance();
    cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("other/named.plist");
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
    // The refused sheet is not recorded either, so a later call would try it again.
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("other/named.plist"));

    // A name relative to the sheet's folder resolves to ui/menu.pvr.png, 8 wide. The refused sheet
    // left the cache empty, so f.png comes from this sheet.
    cache->addSpriteFramesWithFile("ui/named.plist");
    ASSERT_NE(textureOfFrame("f.png"), nullptr);
    EXPECT_EQ(textureOfFrame("f.png")->getPixelsWide(), 8);

    // Without an extension in the last component, ".png" is appended.
    SpriteFrameCache::destroyInstance();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui.v2/menu");
    ASSERT_NE(textureOfFrame("f.png"), nullptr);
    EXPECT_EQ(textureOfFrame("f.png")->getPixelsHigh(), 6);
}

TEST_F(SheetFileTest, SheetIsRecordedOnlyOnceItsTextureAndFramesLoad)
{
    ASSERT_TRUE(bundle.plist("hero.plist", fileSheet("hero.png")));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();

    // hero.png does not exist yet, so no frame is added and the sheet stays unrecorded.
    cache->addSpriteFramesWithFile("hero.plist");
    EXPECT_EQ(cache->getSpriteFrameCount(), 0u);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("hero.plist"));

    // The texture appears: the next call reads the sheet.
    ASSERT_TRUE(bundle.png("hero.png", 2, 2));
    // Drops FileUtils' cached entries, so the newly written hero.png is found.
    FileUtils::getInstance()->purgeCachedEntries();
    cache->addSpriteFramesWithFile("hero.plist");
    EXPECT_EQ(cache->getSpriteFrameCount(), 1u);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("hero.plist"));

    // Recorded: a changed file is not read again.
    ValueMap more = fileSheet("hero.png");
    // Adds a second frame, g.png, to the same sheet file.
    more["frames"].asValueMap()["g.png"] = Value(format2Frame());
    ASSERT_TRUE(bundle.plist("hero.plist", more));
    cache->addSpriteFramesWithFile("hero.plist");
    // The sheet is recorded, so the call skips it and g.png is not added.
    EXPECT_EQ(cache->getSpriteFrameCount(), 1u);

    // A sheet that cannot be read is not recorded, even though "<name>.png" exists.
    ASSERT_TRUE(bundle.png("absent.png", 2, 2));
    // absent.plist itself does not exist.
    cache->addSpriteFramesWithFile("absent.plist");
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("absent.plist"));
}

TEST_F(SheetFileTest, FrameMadeFromAFileNameLoadsItsTextureThroughTheCache)
{
    ASSERT_TRUE(bundle.png("lazy.png", 4, 2));
    SpriteFrame* frame =
        SpriteFrame::createWithTextureFilename("lazy.png", Rect(0, 0, 4, 2), false, Vec2::ZERO, Size(4, 2));
    // A frame made from a file name loads its texture through the cache on first request. The
    // second call returns the same texture.
    Texture2D* texture = frame->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(frame->getTexture(), texture);

    SpriteFrame* missing =
        SpriteFrame::createWithTextureFilename("none.png", Rect(0, 0, 4, 2), false, Vec2::ZERO, Size(4, 2));
    // A missing file gives a null texture, not a failed frame.
    EXPECT_EQ(missing->getTexture(), nullptr);
}
