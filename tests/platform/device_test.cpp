// Platform text bitmaps over the bundle's fonts, and the accelerometer's axes.
#include "kiln/platform/ios/Device.h"

#include "host/Folders.h"
#include "host/MotionManager.h"
#include "host/StatusBar.h"
#include "host/TextBitmap.h"
#include "kiln/core/Configuration.h"
#include "kiln/platform/ios/KLAccelerometerDispatcher.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerAcceleration.h"
#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// One rendered text with its pixels.
struct Bitmap {
    // Bitmap size in pixels as the renderer reported it; pixels holds four bytes per pixel, row by
    // row, so its size is width × height × 4.
    int width = 0;
    int height = 0;
    bool premultiplied = false;
    std::vector<uint8_t> pixels;

    // An empty pixel vector marks a refused render, since render() leaves the Bitmap
    // default-constructed when the device returns null data.
    bool ok() const { return !pixels.empty(); }
    // Returns the four bytes of pixel (x, y), with index 3 the alpha that every scan below tests;
    // x and y must lie inside the bitmap, as nothing checks them.
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // First and last rows and columns with any alpha; -1 when nothing is inked.
    int firstRow() const
    {
        // Scans from the top, so the first inked row wins; the mirror scans below start from the
        // far edge instead.
        for (int y = 0; y < height; ++y)
            if (rowInked(y))
                return y;
        return -1;
    }
    int lastRow() const
    {
        for (int y = height - 1; y >= 0; --y)
            if (rowInked(y))
                return y;
        return -1;
    }
    int firstColumn() const
    {
        for (int x = 0; x < width; ++x)
            if (columnInked(x))
                return x;
        return -1;
    }
    int lastColumn() const
    {
        for (int x = width - 1; x >= 0; --x)
            if (columnInked(x))
                return x;
        return -1;
    }
    bool rowInked(int y) const
    {
        for (int x = 0; x < width; ++x)
            if (at(x, y)[3])
                return true;
        return false;
    }
    bool columnInked(int x) const
    {
        for (int y = 0; y < height; ++y)
            if (at(x, y)[3])
                return true;
        return false;
    }
};

// Zero width and height mean no box, so the bitmap takes the text's own size; the tests use this
// default for unconstrained renders.
FontDefinition definition(const std::string& font, int size, float w = 0, float h = 0)
{
    FontDefinition d;
    d.fontName = font;
    d.fontSize = size;
    d.dimensions = Size(w, h);
    return d;
}

// The default alignment 0x11 is the one the alignment test treats as top and left.
Bitmap render(const char* text, const FontDefinition& d, int alignment = 0x11)
{
    Bitmap b;
    // Seeded with -1 so a render that fills nothing leaves visibly wrong sizes; on a null result
    // they are never read.
    int w = -1, h = -1;
    bool premultiplied = false;
    Data data = Device::getTextureDataForText(text, d, alignment, w, h, premultiplied);
    // A refused render returns an empty Bitmap whose ok() is false, letting callers assert on it.
    if (data.isNull())
        return b;
    // Widened to 64 bits before multiplying so a huge width × height × 4 cannot overflow int and
    // match by accident.
    EXPECT_EQ(data.getSize(), int64_t(w) * h * 4);
    b.width = w;
    b.height = h;
    b.premultiplied = premultiplied;
    b.pixels.assign(data.getBytes(), data.getBytes() + data.getSize());
    return b;
}

class DeviceText : public ::testing::Test {
protected:
    // Points the host at the baked bundle once for the suite, so fonts named by the game resolve
    // through the bundle's files.
    static void SetUpTestSuite() { host::setBundleRoot(KILN_BAKED_BUNDLE); }

    // The game's font name shared by every DeviceText test.
    const std::string font = "ceriph 07_55";
};

TEST_F(DeviceText, BundleFontsResolveByGameNameAndUnknownNamesFallBackToTheSystemFont)
{
    // The bundle's fontconfig file names the game's fonts; they are the bundled Quicksand copies.
    const host::TextFont* regular = host::fontWithName("ceriph 07_55", 20);
    const host::TextFont* bold = host::fontWithName("CERIPH 07_65", 20);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    // The two names must resolve to different faces.
    EXPECT_NE(regular, bold);
    EXPECT_EQ(host::fontFamilyName(regular), "Quicksand Medium");
    // A second lookup of the same name and size must return the very same pointer, so fonts are
    // shared per face and size.
    EXPECT_EQ(host::fontWithName("ceriph 07_55", 20), regular) << "one font object a face and size";
    // fontWithName itself gives null for an unknown name and for size 0; the fallback happens only
    // later, in the device's rendering.
    EXPECT_EQ(host::fontWithName("No Such Font 123", 20), nullptr);
    EXPECT_EQ(host::fontWithName("ceriph 07_55", 0), nullptr);
    ASSERT_NE(host::systemFontOfSize(20), nullptr);

    // Rendered with an unknown name, the text must match the same text drawn with sans-serif pixel
    // for pixel, which shows the fallback font is the system one.
    const Bitmap unknown = render("Fallback", definition("No Such Font 123", 20));
    const Bitmap system = render("Fallback", definition("sans-serif", 20));
    ASSERT_TRUE(unknown.ok());
    EXPECT_EQ(unknown.width, system.width);
    EXPECT_EQ(unknown.height, system.height);
    EXPECT_EQ(unknown.pixels, system.pixels);

    // A path into the bundle's fonts folder must draw the same pixels as the font's game name.
    const Bitmap byPath = render("Path", definition("fonts/ceriph 07_55.ttf", 20));
    const Bitmap byName = render("Path", definition(font, 20));
    ASSERT_TRUE(byPath.ok());
    EXPECT_EQ(byPath.pixels, byName.pixels);
}

TEST_F(DeviceText, BitmapWithoutDimensionsIsTheTextSizeRoundedUp)
{
    const host::TextFont* f = host::fontWithName(font, 24);
    ASSERT_NE(f, nullptr);
    // A 1e9 × 1e9 limit is far past this text, so the extent is the unwrapped size.
    const host::TextExtent extent = host::sizeWithFont("Hi", f, 1e9, 1e9);
    ASSERT_GT(extent.width, 0.0);
    const Bitmap b = render("Hi", definition(font, 24));
    ASSERT_TRUE(b.ok());
    // Text bitmaps come back with premultiplied alpha.
    EXPECT_TRUE(b.premultiplied);
    // The bitmap is the measured width and the line height, each rounded up to whole pixels.
    EXPECT_EQ(b.width, int(std::ceil(extent.width)));
    EXPECT_EQ(b.height, int(std::ceil(host::fontLineHeight(f))));
    // calculateStringSize must agree with the bitmap exactly, which also pins down that its limits
    // of 0 and -5 impose nothing.
    const Size measured = Device::calculateStringSize("Hi", f, Size(0, -5)); // 0 and below: no limit
    EXPECT_EQ(measured.width, float(b.width));
    EXPECT_EQ(measured.height, float(b.height));
    // At least one column carries ink, so the comparisons above are not between two blank images.
    EXPECT_GE(b.firstColumn(), 0);
}

TEST_F(DeviceText, VerticalAndHorizontalAlignmentPlaceTheTextInTheBox)
{
    const Bitmap bare = render("Hi", definition(font, 24));
    ASSERT_TRUE(bare.ok());
    // The unboxed render's height is one line of text, which the expected start rows below are
    // built from.
    const int textHeight = bare.height;
    // The ink starts some rows below the line's top; every boxed case expects that same offset
    // added to where the line starts.
    const int inkTop = bare.firstRow();
    const int inkWidth = bare.lastColumn() - bare.firstColumn() + 1;

    struct Case {
        int alignment;
        // Row where the line's top should sit in a 100-row box: 0, (100 - textHeight) / 2 with
        // integer division, or 100 - textHeight; a textHeight of 29, say, would centre at 35.
        int startY;
        const char* name;
    } cases[] = {
        {0x11, 0, "top"},
        {0x31, (100 - textHeight) / 2, "centre"},
        {0x21, 100 - textHeight, "bottom"},
    };
    for (const Case& c : cases) {
        // A 200 × 100 box: the bitmap takes the box's size whatever the alignment, as the next two
        // checks require.
        const Bitmap b = render("Hi", definition(font, 24, 200, 100), c.alignment);
        ASSERT_TRUE(b.ok()) << c.name;
        EXPECT_EQ(b.width, 200) << c.name;
        EXPECT_EQ(b.height, 100) << c.name;
        EXPECT_EQ(b.firstRow(), c.startY + inkTop) << c.name;
    }

    const Bitmap left = render("Hi", definition(font, 24, 200, 100), 0x11);
    const Bitmap right = render("Hi", definition(font, 24, 200, 100), 0x12);
    const Bitmap centre = render("Hi", definition(font, 24, 200, 100), 0x13);
    // Left alignment leaves the ink where the unboxed render had it, and no alignment changes the
    // ink's width.
    EXPECT_EQ(left.firstColumn(), bare.firstColumn());
    EXPECT_EQ(left.lastColumn() - left.firstColumn() + 1, inkWidth);
    // Right: the line's advance ends at the box's edge; centre: equal space on both sides of it.
    EXPECT_EQ(right.firstColumn() - left.firstColumn(), 200 - bare.width);
    EXPECT_NEAR(centre.firstColumn() - left.firstColumn(), (200 - bare.width) / 2.0, 1.0);
}

TEST_F(DeviceText, WrapsAtWordsBreaksOverlongWordsAndHonoursNewlines)
{
    const host::TextFont* f = host::fontWithName(font, 20);
    ASSERT_NE(f, nullptr);
    // One line in whole pixels; the overlong-word case needs at least three of these.
    const int line = int(std::ceil(host::fontLineHeight(f)));
    const double twoWords = host::sizeWithFont("aaa bbb", f, 1e9, 1e9).width;
    const double threeWords = host::sizeWithFont("aaa bbb ccc", f, 1e9, 1e9).width;
    // The two widths must differ by more than the 1-pixel slack added below, so a box one pixel
    // wider than two words still cannot hold three.
    ASSERT_LT(twoWords + 2, threeWords);

    struct Case {
        const char* text;
        float width;
        int lines;
    } cases[] = {
        {"aaa bbb ccc", float(std::ceil(twoWords)) + 1, 2},
        {"aaa bbb ccc", float(std::ceil(threeWords)) + 1, 1},
        {"aaa\nbbb", 0, 2},
        {"aaa\r\nbbb\n", 0, 3},
        {"aaaaaaaaaaaaaaaa", 40, 0}, // broken between letters: several lines
    };
    for (const Case& c : cases) {
        const Bitmap b = render(c.text, definition(font, 20, c.width, 0));
        ASSERT_TRUE(b.ok()) << c.text;
        if (c.lines > 0)
            EXPECT_EQ(b.height, int(std::ceil(c.lines * host::fontLineHeight(f)))) << c.text;
        else
            EXPECT_GE(b.height, 3 * line) << c.text;
        if (c.width > 0) {
            // With a width given, the bitmap is exactly that wide, and measuring within the same
            // width never comes out wider.
            EXPECT_EQ(b.width, int(c.width)) << c.text;
            const host::TextExtent e = host::sizeWithFont(c.text, f, c.width, 1e9);
            EXPECT_LE(e.width, c.width) << c.text;
        }
    }
    // A constraint height keeps whole lines only.
    const host::TextExtent cut = host::sizeWithFont("a\nb\nc", f, 1e9, host::fontLineHeight(f) * 2.5);
    EXPECT_DOUBLE_EQ(cut.height, 2 * host::fontLineHeight(f));
}

TEST_F(DeviceText, FillColourIsPremultipliedOverATransparentBackground)
{
    FontDefinition d = definition(font, 40);
    // Pure red leaves green and blue at zero in every pixel, which the loop below checks.
    d.fontFillColor = Color3B(255, 0, 0);
    const Bitmap b = render("Il", d);
    ASSERT_TRUE(b.ok());
    int solid = 0, clear = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = b.at(x, y);
            // Premultiplied: no colour channel may exceed alpha, so partly covered edge pixels
            // carry proportionally less red.
            EXPECT_LE(p[0], p[3]);
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
            // Only fully opaque pixels must carry the whole 255 red, and only fully clear ones
            // must be all zero; edge pixels in between are checked by the bound above.
            if (p[3] == 255) {
                EXPECT_EQ(p[0], 255);
                ++solid;
            } else if (p[3] == 0) {
                EXPECT_EQ(p[0], 0);
                ++clear;
            }
        }
    // The upright strokes of "Il" at size 40 are expected to leave more than 40 fully opaque
    // pixels, while the transparent background outnumbers them.
    EXPECT_GT(solid, 40) << "the stems of I and l are solid";
    EXPECT_GT(clear, solid);

    // A mixed fill colour checks the premultiplied bound on all three channels, not just red.
    d.fontFillColor = Color3B(40, 200, 120);
    const Bitmap mixed = render("Wave", d);
    ASSERT_TRUE(mixed.ok());
    for (size_t i = 0; i < mixed.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(mixed.pixels[i + c], mixed.pixels[i + 3]);
}

TEST_F(DeviceText, StrokeAddsItsMarginAndDrawsUnderTheFill)
{
    FontDefinition plain = definition(font, 30);
    plain.fontFillColor = Color3B(255, 255, 255);
    FontDefinition stroked = plain;
    stroked.stroke.strokeEnabled = true;
    // A 1.5-pixel stroke adds 4 pixels to each dimension, i.e. 2 on every side, as the next checks
    // expect.
    stroked.stroke.strokeSize = 1.5f;
    stroked.stroke.strokeColor = Color3B(0, 0, 255);
    const Bitmap a = render("Ox", plain);
    const Bitmap b = render("Ox", stroked);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    // Compared against the unstroked render of the same text and size.
    EXPECT_EQ(b.width, a.width + 4);
    EXPECT_EQ(b.height, a.height + 4);
    // The text moves down by the margin, not right.
    EXPECT_EQ(b.firstRow(), a.firstRow() + 2 - 1) << "the stroke reaches about a pixel above the glyph";
    // The stroke's blue is blended under premultiplied alpha too, so no channel may exceed alpha.
    for (size_t i = 0; i < b.pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(b.pixels[i + c], b.pixels[i + 3]);

    // A wide stroke shows its colour around the white fill.
    stroked.stroke.strokeSize = 4.0f;
    const Bitmap wide = render("Ox", stroked);
    ASSERT_TRUE(wide.ok());
    int blue = 0, white = 0;
    for (size_t i = 0; i < wide.pixels.size(); i += 4) {
        const uint8_t* p = &wide.pixels[i];
        // Counts fully opaque pure-blue pixels for the stroke and fully opaque white ones for the
        // fill; a 4-pixel stroke must show more than 50 of each.
        if (p[3] == 255 && p[2] == 255 && p[0] == 0)
            ++blue;
        if (p[3] == 255 && p[0] == 255 && p[1] == 255)
            ++white;
    }
    EXPECT_GT(blue, 50);
    EXPECT_GT(white, 50);
    // A stroke enabled with no width draws none and adds no margin.
    stroked.stroke.strokeSize = 0.0f;
    // strokeSize 0 must reproduce the plain render byte for byte, size included.
    EXPECT_EQ(render("Ox", stroked).pixels, a.pixels);
}

TEST_F(DeviceText, RefusesWhatItCannotDraw)
{
    // Seeded with 7 so the checks after the loop can tell that a refusal never writes the size
    // outputs.
    int w = 7, h = 7;
    bool premultiplied = false;
    struct Case {
        const char* text;
        FontDefinition d;
        const char* why;
    } cases[] = {
        {"", definition(font, 20), "empty text"},
        {nullptr, definition(font, 20), "no text"},
        {"Hi", definition(font, 0), "size 0"},
        {"Hi", definition(font, -12), "negative size"},
        {"Hi", definition(font, 100000), "size beyond any font"},
        {"Hi", definition(font, 20, 40000, 10), "width beyond 16 bits"},
        {"Hi", definition(font, 20, 10, 3e9f), "height beyond 16 bits"},
    };
    for (const Case& c : cases) {
        // Called directly, not through render(), to see the raw null result and the untouched
        // outputs.
        const Data data = Device::getTextureDataForText(c.text, c.d, 0x11, w, h, premultiplied);
        EXPECT_TRUE(data.isNull()) << c.why;
    }
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    // A text wider than any bitmap.
    const std::string longText(6000, 'W');
    EXPECT_TRUE(
        Device::getTextureDataForText(longText.c_str(), definition(font, 20), 0x11, w, h, premultiplied).isNull());
    // Negative dimensions count as none.
    const Bitmap negative = render("Hi", definition(font, 20, -50, -50));
    // A negative box renders exactly like no box at all.
    EXPECT_EQ(negative.pixels, render("Hi", definition(font, 20)).pixels);
}

TEST_F(DeviceText, InvalidUtf8IsDrawnAsReplacementCharacters)
{
    const char bad[] = {'a',        char(0xC3), 'b', char(0xE2), char(0x82), char(0xF8), char(0xED),
                        char(0xA0), char(0x80), 'c', char(0xF0), char(0x9F), 0};
    const Bitmap b = render(bad, definition(font, 20));
    ASSERT_TRUE(b.ok());
    // Each bad sequence becomes one U+FFFD: a, ?, b, ?, ?, ?, c, ?.
    const Bitmap expected = render("a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                   "c\xEF\xBF\xBD",
                                   definition(font, 20));
    // Comparing against the same text with the replacement characters spelled out shows each bad
    // sequence becomes exactly one character, not one per byte.
    EXPECT_EQ(b.width, expected.width);
    EXPECT_EQ(b.pixels, expected.pixels);
}

TEST_F(DeviceText, TexturesForLabelsComeFromTheTextService)
{
    // Textures need a current GL context, and gatherGLInfo fills the configuration that texture
    // creation reads.
    ASSERT_TRUE(kiln::test::ensureGLContext());
    Configuration::getInstance()->gatherGLInfo();
    // Installs the device renderer for string textures; it is reset to nullptr at the end so later
    // tests don't keep it installed.
    Texture2D::setTextRenderer(&Device::getTextureDataForText);
    FontDefinition d = definition(font, 24, 120, 40);
    d.alignment = TextHAlignment::CENTER;
    d.vertAlignment = TextVAlignment::CENTER;
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithString("Hi", d));
    // The texture takes the 120 × 40 box's size in pixels, not the text's.
    EXPECT_EQ(texture->getContentSizeInPixels().width, 120.0f);
    EXPECT_EQ(texture->getContentSizeInPixels().height, 40.0f);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // Empty text fails through the texture path as well, because the renderer refuses it.
    EXPECT_FALSE(texture->initWithString("", d));
    // The texture was created with new and is released through its reference count.
    texture->release();
    Texture2D::setTextRenderer(nullptr);
}

// ---- Accelerometer -------------------------------------------------------------------------------

class Accelerometer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copies every delivered acceleration into samples; the lambda captures the fixture, so
        // TearDown removes the listener before the fixture goes away.
        listener = EventListenerAcceleration::create([this](Acceleration* a, Event*) { samples.push_back(*a); });
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        // Without enabling the dispatcher the listener would hear nothing.
        dispatcher->setEnabled(true); // as a running director has it
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        // Destroying the dispatcher singleton and restoring landscape-right lets every test start
        // from the same orientation with the accelerometer off.
        KLAccelerometerDispatcher::destroyInstance();
        host::setStatusBarOrientation(host::InterfaceOrientation::LandscapeRight);
    }

    EventListenerAcceleration* listener = nullptr;
    std::vector<Acceleration> samples;
};

TEST_F(Accelerometer, AxesFollowTheInterfaceOrientation)
{
    Device::setAccelerometerEnabled(true);
    struct Case {
        host::InterfaceOrientation orientation;
        double x, y;
    } cases[] = {
        {host::InterfaceOrientation::Portrait, 0.1, 0.2},
        {host::InterfaceOrientation::PortraitUpsideDown, -0.1, -0.2},
        {host::InterfaceOrientation::LandscapeRight, -0.2, 0.1},
        {host::InterfaceOrientation::LandscapeLeft, 0.2, -0.1},
    };
    double t = 10.0;
    for (const Case& c : cases) {
        host::setStatusBarOrientation(c.orientation);
        samples.clear();
        // The same raw sample (0.1, 0.2) under each orientation: portrait keeps it, upside down
        // negates both, landscape right gives (-0.2, 0.1) and landscape left gives (0.2, -0.1); z
        // and the timestamp pass through unchanged.
        host::MotionManager::injectAccelerometerSample({0.1, 0.2, -1.0, t});
        ASSERT_EQ(samples.size(), 1u) << int(c.orientation);
        EXPECT_DOUBLE_EQ(samples[0].x, c.x);
        EXPECT_DOUBLE_EQ(samples[0].y, c.y);
        EXPECT_DOUBLE_EQ(samples[0].z, -1.0);
        EXPECT_DOUBLE_EQ(samples[0].timestamp, t);
        // Timestamps advance a second per case so the interval gate never drops a sample.
        t += 1.0;
    }
    // An orientation the status bar cannot report drops the sample.
    host::setStatusBarOrientation(host::InterfaceOrientation(7));
    samples.clear();
    host::MotionManager::injectAccelerometerSample({0.1, 0.2, -1.0, t});
    EXPECT_TRUE(samples.empty());
}

TEST_F(Accelerometer, SwitchAndIntervalGateTheSamples)
{
    // Sent before any enable call, so it must be dropped.
    host::MotionManager::injectAccelerometerSample({0.5, 0.5, -1.0, 0.0});
    EXPECT_TRUE(samples.empty()) << "off until enabled";

    Device::setAccelerometerInterval(0.1f);
    Device::setAccelerometerEnabled(true);
    EXPECT_TRUE(KLAccelerometerDispatcher::sharedAccelerometerDispather()->isAccelerometerEnabled());
    // With a 0.1 s interval, counted from the last delivered sample: 1.0 passes, 1.05 is too soon,
    // 1.1 passes, 1.15 is too soon, 1.3 passes, giving three samples.
    for (double t : {1.0, 1.05, 1.1, 1.15, 1.3})
        host::MotionManager::injectAccelerometerSample({0.0, 0.0, -1.0, t});
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_DOUBLE_EQ(samples[1].timestamp, 1.1);
    EXPECT_DOUBLE_EQ(samples[2].timestamp, 1.3);

    Device::setAccelerometerEnabled(false);
    // Disabling stops delivery even after a long gap.
    host::MotionManager::injectAccelerometerSample({0.0, 0.0, -1.0, 5.0});
    EXPECT_EQ(samples.size(), 3u);
}

} // namespace
