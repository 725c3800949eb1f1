// The label in each kind of font, by what it draws: platform text, TrueType glyphs with outline and
// shadow, character maps and bitmap fonts; font changes, effects and letter sprites.
#include "kiln/scene/text/Label.h"

#include "kiln/render/TextureAtlas.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "tests/support/scene/LabelFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace kiln;
using kiln::test::kDejaVuSans;
using kiln::test::LabelTest;
using kiln::test::RGBA;
using kiln::test::textRenders;

namespace {

const RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};
const RGBA kBlack{0, 0, 0, 255};

// Thresholds of 150 and 60 allow for blended edges. lit counts any channel above 40, so faint
// anti-aliasing below that level is ignored.
bool reddish(const RGBA& c) { return c[0] > 150 && c[1] < 60 && c[2] < 60; }
bool bluish(const RGBA& c) { return c[2] > 150 && c[0] < 60 && c[1] < 60; }
bool whitish(const RGBA& c) { return c[0] > 150 && c[1] > 150 && c[2] > 150; }
bool lit(const RGBA& c) { return c[0] > 40 || c[1] > 40 || c[2] > 40; }

class LabelNodeTest : public LabelTest {
protected:
    // A platform-font label in DejaVu Sans, placed at (512, 384) with the default centred anchor.
    Label* platformLabel(const std::string& text, float size = 32)
    {
        Label* label = Label::create();
        label->setSystemFontName("DejaVu Sans");
        label->setSystemFontSize(size);
        label->setString(text);
        label->setPosition(Vec2(512, 384));
        return label;
    }
    // EXPECT rather than ASSERT: a failed font load is reported, but the label is still returned
    // to the caller.
    Label* ttfLabel(const std::string& text, int size = 32)
    {
        Label* label = Label::create();
        EXPECT_TRUE(label->setTTFConfig(TTFConfig(kDejaVuSans, size)));
        label->setString(text);
        label->setPosition(Vec2(512, 384));
        return label;
    }
    // Pixels of the whole surface that pass test.
    static int surface(const std::function<bool(const RGBA&)>& test)
    {
        return countPixels(0, 0, kiln::test::kSurfaceWidth, kiln::test::kSurfaceHeight, test);
    }
    // Pixels of the label's box (on screen, no parent) that pass test.
    static int inBox(Label* label, const std::function<bool(const RGBA&)>& test)
    {
        const Rect box = label->getBoundingBox();
        // int() drops the fraction of the origin, and + 0.5f rounds the size: a width of 40.6
        // counts 41 columns.
        return countPixels(int(box.origin.x), int(box.origin.y), int(box.size.width + 0.5f),
                           int(box.size.height + 0.5f), test);
    }
};

} // namespace

TEST_F(LabelNodeTest, ANewLabelIsAPlatformFontLabel)
{
    Label* label = Label::create();
    // Defaults: Helvetica at 12, system-font type, white text, centred anchor, no letters and zero
    // size.
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getLetter(0), nullptr);
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    // Nothing is drawn and no text image is made for an empty string.
    EXPECT_EQ(drawFrame(label), 0);
    EXPECT_EQ(textRenders(), 0) << "an empty label never renders";
    // The description shows the default tag -1 and the text between quotes.
    EXPECT_EQ(label->getDescription(), "<Label | Tag = -1, Label = ''>");
}

TEST_F(LabelNodeTest, PlatformTextRendersOnceForEachChange)
{
    Label* label = platformLabel("a\nb");
    // Two frames but one render: the text image is made once and reused until something changes.
    drawFrame(label);
    drawFrame(label);
    EXPECT_EQ(textRenders(), 1);
    EXPECT_EQ(label->getStringNumLines(), 2);
    ASSERT_NE(label->getTextSprite(), nullptr);
    EXPECT_EQ(label->getContentSize(), label->getTextSprite()->getContentSize());

    // Setting the string, dimensions and alignment to the values the label already has marks
    // nothing.
    label->setString("a\nb");
    label->setDimensions(0, 0);
    label->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP);
    drawFrame(label);
    EXPECT_EQ(textRenders(), 1) << "nothing changed";

    label->setDimensions(200, 100);
    EXPECT_EQ(textRenders(), 1) << "setters only mark the label";
    drawFrame(label);
    EXPECT_EQ(textRenders(), 2);
    // Fixed dimensions become the content size, whatever the text's own size.
    EXPECT_EQ(label->getContentSize(), Size(200, 100));

    label->setString("a\n");
    drawFrame(label);
    EXPECT_EQ(textRenders(), 3);
    EXPECT_EQ(label->getStringNumLines(), 1) << "a trailing newline adds no line";

    // A text colour with alpha, or a definition whose fill differs from the text colour, renders
    // once, not every frame.
    label->setTextColor(Color4B(255, 255, 255, 128));
    // Ten frames show that the render is not repeated on each frame.
    for (int i = 0; i < 10; ++i)
        drawFrame(label);
    EXPECT_EQ(textRenders(), 3) << "alpha is not part of the platform fill";
    // Changing the RGB part of the colour changes the fill, so exactly one render follows.
    label->setTextColor(Color4B(255, 0, 0, 128));
    for (int i = 0; i < 10; ++i)
        drawFrame(label);
    EXPECT_EQ(textRenders(), 4);
    // Works on a copy; only setFontDefinition hands the new fill to the label.
    FontDefinition definition = label->getFontDefinition();
    definition.fontFillColor = Color3B(0, 255, 0);
    label->setFontDefinition(definition);
    for (int i = 0; i < 10; ++i)
        drawFrame(label);
    EXPECT_EQ(textRenders(), 5) << "a new definition renders at the next frame, once";
    // Counts pixels that are green-dominant, meaning green above 150 and red below 60.
    EXPECT_GT(surface([](const RGBA& c) { return c[1] > 150 && c[0] < 60; }), 20) << "in the definition's fill";
}

TEST_F(LabelNodeTest, PlatformTextIsDrawnInItsBoxWithItsShadow)
{
    Label* label = platformLabel("Hi", 40);
    label->setTextColor(Color4B(255, 0, 0, 255));
    drawFrame(label);
    const int inside = inBox(label, lit);
    EXPECT_GT(inside, 100);
    // Every lit pixel on the surface lies inside the label's box.
    EXPECT_EQ(surface(lit), inside) << "nothing outside the text's box";
    // Every strongly red pixel in the box is pure red, with no white or orange mixed in.
    EXPECT_EQ(inBox(label, reddish), inBox(label, [](const RGBA& c) { return c[0] > 150; })) << "red text";

    // The shadow is the text's image tinted: white text gives a shadow of the shadow colour.
    label->setTextColor(Color4B::WHITE);
    // An offset of (6, -6) puts the shadow right of and below the text.
    label->enableShadow(Color4B(0, 0, 255, 255), Size(6, -6));
    drawFrame(label);
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_GT(surface(bluish), 20) << "the shadow shows beside the text";
    EXPECT_GT(surface(whitish), 20);

    // Both sprites show exactly 128. Applying the fade twice would give about 128 * 128 / 255 =
    // 64.
    label->setOpacity(128);
    EXPECT_EQ(label->getShadowSprite()->getDisplayedOpacity(), 128) << "the fade is applied once";
    EXPECT_EQ(label->getTextSprite()->getDisplayedOpacity(), 128);

    // Removing the effect removes the shadow sprite, and no blue remains on screen.
    label->disableEffect();
    drawFrame(label);
    EXPECT_EQ(label->getShadowSprite(), nullptr);
    EXPECT_EQ(surface(bluish), 0);
}

TEST_F(LabelNodeTest, InvalidUTF8IsShownWithReplacementCharacters)
{
    // The literal is split so that 'b' is not read as part of the hex escape \xFF. Each bad
    // sequence, the lone \xFF and the cut-off \xE2\x82, becomes one U+FFFD.
    Label* label = platformLabel("a\xFF"
                                 "b\xE2\x82");
    drawFrame(label);
    EXPECT_EQ(textRenders(), 1);
    EXPECT_EQ(label->getString(), "a\xFF"
                                  "b\xE2\x82")
        << "the text as set";
    EXPECT_EQ(label->getLaidOutText(), u"a\uFFFDb\uFFFD");
    EXPECT_GT(surface(lit), 0);

    Label* glyphs = ttfLabel("x\xC0\xAFy");
    // Asking for the size forces layout, so the laid-out text exists without a draw.
    glyphs->getContentSize();
    EXPECT_EQ(glyphs->getLaidOutText(), u"x\uFFFD\uFFFDy") << "an overlong form is two bad bytes";
}

TEST_F(LabelNodeTest, AFailedFontChangeLeavesAPlatformLabelThatDraws)
{
    Label* label = ttfLabel("Hello");
    drawFrame(label);
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_GT(surface(lit), 0);

    // The failed load drops the atlas and falls back to the system font under its default name,
    // Helvetica, not DejaVu Sans.
    EXPECT_FALSE(label->setTTFConfig(TTFConfig(folder + "/missing.ttf", 24)));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    drawFrame(label);
    // The one render is the fallback's: the TrueType frame before it made no platform text.
    EXPECT_EQ(textRenders(), 1) << "the text is drawn in the platform font";
    EXPECT_NE(label->getTextSprite(), nullptr);
    EXPECT_GT(surface(lit), 0);

    // All four font setters fail here, so this label stays a platform label and renders "0",
    // bringing the count to 2.
    Label* charMap = Label::create();
    charMap->setString("0");
    EXPECT_FALSE(charMap->setCharMapFile(folder + "/missing.png", 8, 8, '0'));
    EXPECT_FALSE(charMap->setCharMapTexture(nullptr, 8, 8, '0'));
    EXPECT_FALSE(charMap->setBMFontFilePath(folder + "/missing.fnt"));
    EXPECT_FALSE(charMap->setFontAtlas(nullptr));
    drawFrame(charMap);
    EXPECT_EQ(textRenders(), 2);
}

TEST_F(LabelNodeTest, TrueTypeGlyphsAreDrawnInTheTextColourInOneCall)
{
    Label* label = ttfLabel("Hi", 40);
    label->setTextColor(Color4B(255, 0, 0, 255));
    // The draw count is 1, one call for the letters of the only page.
    EXPECT_EQ(drawFrame(label), 1) << "all letters of a page in one draw";
    EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
    const int inside = inBox(label, lit);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(surface(lit), inside);
    EXPECT_EQ(inBox(label, reddish), inBox(label, [](const RGBA& c) { return c[0] > 150; }));
    EXPECT_EQ(textRenders(), 0) << "no platform text";

    // An emptied text leaves no stale size and draws nothing.
    label->setString("");
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    EXPECT_EQ(drawFrame(label), 0);
}

TEST_F(LabelNodeTest, OutlineIsDrawnInTheEffectColourAndDisableEffectRemovesIt)
{
    Label* label = ttfLabel("OK", 40);
    label->enableOutline(Color4B(0, 0, 255, 255), 3);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    // The outline width is carried in the TTF configuration, and disableEffect sets it back to 0.
    EXPECT_EQ(label->getTTFConfig().outlineSize, 3);
    drawFrame(label);
    EXPECT_GT(surface(bluish), 50) << "the outline";
    EXPECT_GT(surface(whitish), 50) << "the fill";

    label->disableEffect();
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    drawFrame(label);
    EXPECT_EQ(surface(bluish), 0);
    EXPECT_GT(surface(whitish), 50);
}

TEST_F(LabelNodeTest, AShadowedLabelDrawsEachPageTwiceFirstAtTheOffset)
{
    Label* label = ttfLabel("Shadow", 40);
    label->enableShadow(Color4B(0, 0, 255, 255), Size(5, -5));
    // One page drawn twice: the shadow pass at the offset, then the text.
    EXPECT_EQ(drawFrame(label), 2);
    EXPECT_GT(surface(bluish), 50);
    EXPECT_GT(surface(whitish), 50);
    // The shadow lies down and right of the text: the lowest blue row is below the lowest white.
    int lowestBlue = -1, lowestWhite = -1;
    // Rows are scanned upward from y = 0 and the scan stops once both colours are found. A smaller
    // y is lower on screen, so EXPECT_LT means the shadow reaches further down.
    for (int y = 0; y < kiln::test::kSurfaceHeight && (lowestBlue < 0 || lowestWhite < 0); ++y) {
        if (lowestBlue < 0 && countPixels(0, y, kiln::test::kSurfaceWidth, 1, bluish) > 0)
            lowestBlue = y;
        if (lowestWhite < 0 && countPixels(0, y, kiln::test::kSurfaceWidth, 1, whitish) > 0)
            lowestWhite = y;
    }
    EXPECT_LT(lowestBlue, lowestWhite);
}

TEST_F(LabelNodeTest, SwitchingFontsDropsThePagesOfTheOldFont)
{
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // 52 letters at size 120 do not fit on one atlas page.
    Label* label = ttfLabel(text, 120);
    label->getContentSize();
    FontAtlas* old = label->getFontAtlas();
    ASSERT_GE(old->getPageCount(), 2) << "the text needs more than one page";
    // The cache key is built from the font path, "_DYNAMIC_", the size, "_outline_" and the
    // outline width.
    const std::string oldKey = kDejaVuSans + "_DYNAMIC_120_outline_0";
    ASSERT_EQ(FontAtlasCache::findFontAtlas(oldKey), old);

    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kDejaVuSans, 100)));
    label->getContentSize();
    // After the switch to size 100, the size-120 atlas is no longer in the cache.
    EXPECT_EQ(FontAtlasCache::findFontAtlas(oldKey), nullptr) << "the old atlas was given back";
    FontAtlas* atlas = label->getFontAtlas();
    std::set<Texture2D*> pages;
    for (int i = 0; i < atlas->getPageCount(); ++i)
        pages.insert(atlas->getTexture(i));
    // The label itself draws one page. Each further page has its own batch-node child, so draws
    // equal the page count and batch nodes number one fewer.
    EXPECT_TRUE(pages.count(label->getTexture()));
    int batchNodes = 0;
    for (Node* child : label->getChildren())
        if (auto* batch = dynamic_cast<SpriteBatchNode*>(child)) {
            ++batchNodes;
            EXPECT_TRUE(pages.count(batch->getTexture())) << "a page of the new font";
        }
    EXPECT_EQ(batchNodes, atlas->getPageCount() - 1);
    EXPECT_EQ(drawFrame(label), atlas->getPageCount());

    // Back to the platform font: the atlas goes too.
    label->setSystemFontName("DejaVu Sans");
    drawFrame(label);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(FontAtlasCache::findFontAtlas(kDejaVuSans + "_DYNAMIC_100_outline_0"), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 1) << "only the text sprite";
    EXPECT_EQ(textRenders(), 1);
}

TEST_F(LabelNodeTest, DistanceFieldScaleIsHiddenFromCallersAndUndoneWhenLeft)
{
    Label* label = Label::create();
    // The final true turns on the distance field, which gives a font scale of 0.5 at size 25.
    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kDejaVuSans, 25, GlyphCollection::DYNAMIC, nullptr, true)));
    EXPECT_FLOAT_EQ(label->getFontScale(), 0.5f);
    // setScale(2) is stored multiplied by the font scale (2 * 0.5 = 1). getScale returns that
    // stored value, while getScaleX and getScaleY report the caller's 2.
    label->setScale(2.0f);
    EXPECT_FLOAT_EQ(label->getScale(), 1.0f) << "stored with the font scale";
    EXPECT_FLOAT_EQ(label->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(label->getScaleY(), 2.0f);

    // With the field off, the font scale is 1 and the stored scale is the caller's 2 again.
    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kDejaVuSans, 25)));
    EXPECT_FLOAT_EQ(label->getFontScale(), 1.0f);
    EXPECT_FLOAT_EQ(label->getScale(), 2.0f) << "the caller's scale again";
    EXPECT_FLOAT_EQ(label->getScaleX(), 2.0f);

    ASSERT_TRUE(label->setTTFConfig(TTFConfig(kDejaVuSans, 25, GlyphCollection::DYNAMIC, nullptr, true)));
    label->setScaleX(3.0f);
    // An outline turns the distance field off: the font scale goes back to 1 and X keeps the
    // caller's 3.
    label->enableOutline(Color4B::BLACK, 2);
    EXPECT_FLOAT_EQ(label->getFontScale(), 1.0f) << "an outline turns the distance field off";
    EXPECT_FLOAT_EQ(label->getScaleX(), 3.0f);
    EXPECT_FLOAT_EQ(label->getScaleY(), 1.0f);

    label->setString("glow");
    // A glow keeps the distance field on. The frame runs the glow draw, where a GL error would
    // fail the test.
    label->enableGlow(Color4B(255, 255, 0, 255));
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    drawFrame(label);
}

TEST_F(LabelNodeTest, DisableEffectKeepsThePlatformFont)
{
    Label* label = platformLabel("Stroke", 30);
    label->setTextColor(Color4B(255, 0, 0, 255));
    // On a platform label the outline becomes the font definition's stroke, drawn in blue.
    label->enableOutline(Color4B(0, 0, 255, 255), 2);
    drawFrame(label);
    EXPECT_TRUE(label->getFontDefinition().stroke.strokeEnabled);
    EXPECT_GT(surface(bluish), 0);

    // Only the stroke is removed. Font name, size, colour and type all stay, and red text still
    // shows.
    label->disableEffect();
    drawFrame(label);
    EXPECT_EQ(label->getSystemFontName(), "DejaVu Sans");
    EXPECT_EQ(label->getSystemFontSize(), 30.0f);
    EXPECT_EQ(label->getTextColor(), Color4B(255, 0, 0, 255));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::SYSTEM_FONT);
    EXPECT_FALSE(label->getFontDefinition().stroke.strokeEnabled);
    EXPECT_EQ(surface(bluish), 0);
    EXPECT_GT(surface(reddish), 0);
}

TEST_F(LabelNodeTest, CharacterMapLettersComeFromTheirCells)
{
    Label* label = Label::create();
    // Cells are 8 by 8 starting at '0', so '0' is red, '1' green, '2' blue and '3' white. "3120"
    // therefore shows white, green, blue, red, over a box of 4 * 8 by 8.
    ASSERT_TRUE(label->setCharMapTexture(gridTexture(4, 1, 8, {kRed, kGreen, kBlue, kWhite}), 8, 8, '0'));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::CHARMAP);
    label->setString("3120");
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2(100, 100));
    EXPECT_EQ(label->getContentSize(), Size(32, 8));
    EXPECT_EQ(drawFrame(label), 1);
    const RGBA expected[] = {kWhite, kGreen, kBlue, kRed};
    // Samples the centre of each cell: x = 100 + 8i + 4 and y = 104.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixelAt(100 + 8 * i + 4, 104), expected[i]) << i;

    // An outline asked of a font without one changes no uniform it does not have (GL errors fail
    // the test) and leaves the letters as they were.
    label->enableOutline(Color4B(0, 0, 255, 255), 2);
    drawFrame(label);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixelAt(100 + 8 * i + 4, 104), expected[i]) << i;

    // Tinting multiplies the channels: white times red gives red, and green times red gives black.
    label->setColor(Color3B(255, 0, 0));
    drawFrame(label);
    EXPECT_EQ(pixelAt(104, 104), kRed) << "white tinted red";
    EXPECT_EQ(pixelAt(112, 104), kBlack) << "green tinted red";
}

TEST_F(LabelNodeTest, LetterSpritesMoveAndFollowTheirLetterWhenTheTextChanges)
{
    Label* label = Label::create();
    ASSERT_TRUE(label->setCharMapTexture(gridTexture(4, 1, 8, {kRed, kGreen, kBlue, kWhite}), 8, 8, '0'));
    label->setString("0123");
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2(100, 100));

    // Indices outside 0 to 3 give no letter, and a platform label has no letters at all.
    EXPECT_EQ(label->getLetter(-1), nullptr);
    EXPECT_EQ(label->getLetter(4), nullptr);
    EXPECT_EQ(platformLabel("x")->getLetter(0), nullptr);

    // Letter 1 is green at x 108 to 116. Moving it up 20 shows it at (112, 124) and leaves (112,
    // 104) empty.
    Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(1), letter) << "made once";
    letter->setPosition(letter->getPosition() + Vec2(0, 20));
    drawFrame(label);
    EXPECT_EQ(pixelAt(112, 124), kGreen) << "the moved letter";
    EXPECT_EQ(pixelAt(112, 104), kBlack) << "not also at its old place";
    EXPECT_EQ(pixelAt(104, 104), kRed);

    // The sprite keeps its index and its offset. Index 1 now holds '2', so blue shows at (112,
    // 124); '1' and '3' move to x 120 and 128.
    label->setString("0213");
    drawFrame(label);
    EXPECT_EQ(pixelAt(112, 124), kBlue) << "the letter sprite shows its new letter";
    EXPECT_EQ(pixelAt(104, 104), kRed);
    EXPECT_EQ(pixelAt(120, 104), kGreen);
    EXPECT_EQ(pixelAt(128, 104), kWhite);

    label->setString("0");
    drawFrame(label);
    // Shortening the text to one letter removes the sprite tagged 1, and its pixel goes dark.
    EXPECT_EQ(label->getChildByTag(1), nullptr) << "a letter beyond the text goes";
    EXPECT_EQ(pixelAt(112, 124), kBlack);
    EXPECT_EQ(pixelAt(104, 104), kRed);
}

TEST_F(LabelNodeTest, ALetterOnALaterPageIsMadeOnce)
{
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    Label* label = ttfLabel(text, 120);
    label->getContentSize();
    ASSERT_GE(label->getFontAtlas()->getPageCount(), 2) << "the text needs more than one page";
    int index = -1;
    // Finds the first letter whose glyph lies on page 1 or later, meaning its texture ID is above
    // 0.
    for (int i = 0; i < int(text.size()) && index < 0; ++i)
        if (label->getLettersInfo()[size_t(i)].def.textureID > 0)
            index = i;
    ASSERT_GE(index, 0);

    Sprite* letter = label->getLetter(index);
    ASSERT_NE(letter, nullptr);
    EXPECT_NE(letter->getParent(), label) << "a letter of page 1 or later lives in its page's batch node";
    EXPECT_EQ(label->getLetter(index), letter) << "made once";
    // That batch node holds only this one sprite; the page's other letters are not sprites.
    EXPECT_EQ(letter->getParent()->getChildrenCount(), 1);
}

TEST_F(LabelNodeTest, BitmapFontLettersAreDrawnFromTheirPage)
{
    writePNG("page.png", 64, 64);
    // A, code 65, sits at x 0 and V, code 86, at x 10. Each is 10 by 16 with an advance of 12, and
    // the A-V pair is kerned by -2.
    const std::string fnt =
        write("font.fnt", "info face=\"Test\" size=16\n"
                          "common lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n"
                          "page id=0 file=\"page.png\"\n"
                          "chars count=2\n"
                          "char id=65 x=0 y=0 width=10 height=16 xoffset=0 yoffset=2 xadvance=12 page=0\n"
                          "char id=86 x=10 y=0 width=10 height=16 xoffset=0 yoffset=2 xadvance=12 page=0\n"
                          "kerning first=65 second=86 amount=-2\n");
    Label* label = Label::create();
    ASSERT_TRUE(label->setBMFontFilePath(fnt));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::BMFONT);
    label->setString("AV");
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2(100, 100));
    // Width 12 - 2 + 12 = 22, and the height is lineHeight 20.
    EXPECT_EQ(label->getContentSize(), Size(22, 20));
    // V starts at A's advance of 12 less the kerning of 2, which is 10.
    EXPECT_EQ(label->getLettersInfo()[1].position.x, 10) << "kerned by -2";
    label->setColor(Color3B(0, 255, 0));
    drawFrame(label);
    EXPECT_EQ(pixelAt(105, 110), kGreen);
    EXPECT_EQ(pixelAt(115, 110), kGreen);
    // A covers x 100 to 110 and V covers 110 to 120, so the glyphs touch without overlapping. The
    // box counts exactly 2 * 10 * 16 = 320 lit pixels.
    EXPECT_EQ(countPixels(100, 100, 22, 20, lit), 2 * 10 * 16) << "two 10 x 16 glyphs side by side";
}
