// The platform-font text node the game uses: lazy rendering, size, centring, colour cascade and
// mirroring.
#include "kiln/scene/text/LabelTTF.h"

#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/Label.h"
#include "tests/support/scene/LabelFixture.h"

#include <gtest/gtest.h>

using namespace kiln;
using kiln::test::LabelTest;
using kiln::test::RGBA;
using kiln::test::textRenders;

namespace {

// Fixture that adds two readback helpers to LabelTest; both read the whole surface, so they
// reflect the most recent drawFrame.
class LabelTTFTest : public LabelTest {
protected:
    // The inked rectangle of the surface: x0, y0, x1, y1 (inclusive); x0 -1 when nothing is inked.
    static std::array<int, 4> ink()
    {
        // The surface comes back as RGBA bytes, four per pixel, row after row.
        const std::vector<uint8_t> p =
            kiln::test::readPixels(0, 0, kiln::test::kSurfaceWidth, kiln::test::kSurfaceHeight);
        // All four start at -1, so a caller can test box[0] < 0 to find that no pixel passed the
        // ink test.
        std::array<int, 4> box{-1, -1, -1, -1};
        for (int y = 0; y < kiln::test::kSurfaceHeight; ++y)
            for (int x = 0; x < kiln::test::kSurfaceWidth; ++x) {
                // The offset is row times width plus column, times four channels; for pixel (2, 1)
                // it is (kSurfaceWidth + 2) * 4.
                const uint8_t* c = &p[(size_t(y) * kiln::test::kSurfaceWidth + size_t(x)) * 4];
                // A pixel is ink once any of red, green or blue reaches 40; alpha is not looked
                // at.
                if (c[0] < 40 && c[1] < 40 && c[2] < 40)
                    continue;
                // The first inked pixel seeds the box, so the min/max below never compares against
                // the -1 start values.
                if (box[0] < 0)
                    box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }
    // Returns the largest colour channel anywhere on the surface, with alpha skipped; the opacity
    // check compares this with the expected faded level.
    static int brightest()
    {
        const std::vector<uint8_t> p =
            kiln::test::readPixels(0, 0, kiln::test::kSurfaceWidth, kiln::test::kSurfaceHeight);
        int most = 0;
        // The step of four visits each pixel once and reads only bytes i to i + 2.
        for (size_t i = 0; i < p.size(); i += 4)
            most = std::max({most, int(p[i]), int(p[i + 1]), int(p[i + 2])});
        return most;
    }
};

} // namespace

TEST_F(LabelTTFTest, SizeFollowsTheRenderedTextAndTheTextIsCentredOnTheNode)
{
    LabelTTF* label = LabelTTF::create("Score 120", "DejaVu Sans", 30);
    label->setPosition(Vec2(512, 384));
    // The base-class call reads the stored size without side effects, while LabelTTF's own
    // getContentSize renders pending text and would bump textRenders.
    EXPECT_EQ(label->Node::getContentSize(), Size::ZERO) << "nothing rendered yet";
    EXPECT_EQ(textRenders(), 0);

    // The first visit renders the text once and copies the sprite's size onto the node.
    drawFrame(label);
    EXPECT_EQ(textRenders(), 1);
    const Sprite* text = label->getRenderLabel()->getTextSprite();
    ASSERT_NE(text, nullptr);
    const Size size = label->Node::getContentSize();
    EXPECT_EQ(size, text->getContentSize()) << "copied at the visit";
    EXPECT_GT(size.width, 100);

    // The bitmap is centred on the node; the ink lies inside it.
    const std::array<int, 4> box = ink();
    ASSERT_GE(box[0], 0);
    // The ink must fall inside a size-wide box centred on (512, 384); for a width of 140 that is x
    // from 442 to 582.
    EXPECT_GE(box[0], int(512 - size.width / 2));
    EXPECT_LE(box[2], int(512 + size.width / 2));
    EXPECT_GE(box[1], int(384 - size.height / 2));
    EXPECT_LE(box[3], int(384 + size.height / 2));
    // The ink's horizontal midpoint may sit up to 3 pixels off the node's x.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, 512, 3);

    // Setting an unchanged string marks nothing dirty, so the next draw renders no text.
    label->setString("Score 120");
    drawFrame(label);
    EXPECT_EQ(textRenders(), 1) << "the same text renders nothing";
    label->setString("Score 1200");
    // setString alone renders nothing; this unqualified size query renders the longer text at
    // once, and the draw after it finds nothing left to render.
    EXPECT_GT(label->getContentSize().width, size.width) << "a size query renders the new text";
    EXPECT_EQ(textRenders(), 2);
    drawFrame(label);
    EXPECT_EQ(textRenders(), 2);

    EXPECT_EQ(label->getString(), "Score 1200");
    // The font size is printed with six decimals.
    EXPECT_EQ(label->getDescription(),
              "<LabelTTF | FontName = DejaVu Sans, FontSize = 30.000000, Label = 'Score 1200'>");
}

TEST_F(LabelTTFTest, BoundingBoxIsTheTextInTheNodesOwnSpace)
{
    LabelTTF* label = LabelTTF::create("Level 3", "DejaVu Sans", 24);
    label->setPosition(Vec2(100, 100));
    const Size size = label->getContentSize();
    // Even with the node at (100, 100), the box starts at the origin of the node's own space.
    EXPECT_EQ(label->getBoundingBox(), Rect(0, 0, size.width, size.height));

    // A box and alignment reach the platform text.
    LabelTTF* boxed =
        LabelTTF::create("Hi", "DejaVu Sans", 24, Size(200.7f, 80.2f), TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    // The fractional box is truncated to whole units: 200.7 by 80.2 becomes 200 by 80.
    EXPECT_EQ(boxed->getContentSize(), Size(200, 80));
    // The box's alignment and the font size are carried in the inner Label's font definition.
    const FontDefinition& definition = boxed->getRenderLabel()->getFontDefinition();
    EXPECT_EQ(definition.alignment, TextHAlignment::RIGHT);
    EXPECT_EQ(definition.vertAlignment, TextVAlignment::BOTTOM);
    EXPECT_EQ(definition.fontSize, 24);
}

TEST_F(LabelTTFTest, ColourAndOpacityReachTheText)
{
    LabelTTF* label = LabelTTF::create("Time", "DejaVu Sans", 40);
    label->setPosition(Vec2(512, 384));
    // The colour set on the LabelTTF reaches the inner label's drawn pixels.
    label->setColor(Color3B(255, 0, 0));
    drawFrame(label);
    EXPECT_GT(countPixels(0, 0, 1024, 768, [](const RGBA& c) { return c[0] > 200 && c[1] < 40 && c[2] < 40; }), 50);
    // No pixel anywhere has green or blue above 40, so the background stays dark and the text is
    // pure red.
    EXPECT_EQ(countPixels(0, 0, 1024, 768, [](const RGBA& c) { return c[1] > 40 || c[2] > 40; }), 0);

    label->setColor(Color3B::WHITE);
    label->setOpacity(128);
    drawFrame(label);
    // White at opacity 128 comes out near 255 * 128 / 255 = 128 in its brightest channel.
    EXPECT_NEAR(brightest(), 128, 2) << "faded by half";
    // Only the first drawFrame rendered text; colour and opacity changes are applied at draw time.
    EXPECT_EQ(textRenders(), 1) << "colour and opacity need no new text";
}

TEST_F(LabelTTFTest, FlippingMirrorsTheInnerLabel)
{
    LabelTTF* label = LabelTTF::create("Go", "DejaVu Sans", 40);
    label->setPosition(Vec2(512, 384));
    // Flipping is applied as a -1 scale on the inner label, not on the LabelTTF itself.
    label->setFlippedX(true);
    EXPECT_EQ(label->getRenderLabel()->getScaleX(), -1.0f);
    label->setFlippedY(true);
    EXPECT_EQ(label->getRenderLabel()->getScaleY(), -1.0f);
    drawFrame(label);
    const std::array<int, 4> box = ink();
    const Size size = label->getContentSize();
    // For a width of 60 the rightmost ink may be at most 512 - 30 + 1 = 483.
    EXPECT_LE(box[2], int(512 - size.width / 2) + 1) << "mirrored about the node's left edge";
    label->setFlippedX(false);
    label->setFlippedY(false);
    EXPECT_EQ(label->getRenderLabel()->getScaleX(), 1.0f);
    EXPECT_EQ(label->getRenderLabel()->getScaleY(), 1.0f);
}

TEST_F(LabelTTFTest, TheInnerLabelOutlivesItsRemovalFromTheNode)
{
    LabelTTF* label = LabelTTF::create("Go", "DejaVu Sans", 40);
    // The retain keeps the LabelTTF alive through both pool clears below.
    label->retain();
    // From here on only the node's child list keeps the inner label.
    PoolManager::getInstance()->getCurrentPool()->clear();
    Label* inner = label->getRenderLabel();
    // This detaches the inner label from the child list, but getRenderLabel still returns the same
    // pointer.
    label->removeAllChildren();
    // The checks after this clear use the inner label, so they pass only if the LabelTTF holds a
    // reference of its own beyond the child list.
    PoolManager::getInstance()->getCurrentPool()->clear(); // the end of the frame
    EXPECT_EQ(inner->getParent(), nullptr);
    EXPECT_EQ(label->getRenderLabel(), inner);
    // Text changes keep going to the detached inner label, and the node's size follows it.
    label->setString("Go on");
    EXPECT_EQ(label->getString(), "Go on");
    EXPECT_EQ(label->getContentSize(), inner->getContentSize());
    // Balances the retain at the top of the test.
    label->release();
}
