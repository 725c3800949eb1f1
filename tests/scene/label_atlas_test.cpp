// The character-grid label: cells, texture coordinates, sizes and what it draws.
#include "kiln/scene/text/LabelAtlas.h"

#include "kiln/render/TextureAtlas.h"
#include "tests/support/scene/LabelFixture.h"

#include <gtest/gtest.h>

using namespace kiln;
using kiln::test::LabelTest;
using kiln::test::RGBA;

namespace {

class LabelAtlasTest : public LabelTest {};

const RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

} // namespace

TEST_F(LabelAtlasTest, CharactersMapToTheirCellsOfTheGrid)
{
    // The statistics grid's layout: 12 x 32 cells from '.', here 10 a row on a 120 x 64 texture.
    LabelAtlas* label = LabelAtlas::create("0", gridTexture(120, 64, 1, {}), 12, 32, '.');
    ASSERT_NE(label, nullptr);
    // '0' (48) minus the start '.' (46) is cell 2; 120 / 12 gives 10 cells a row, so the cell
    // spans u 24/120 = 0.2 to 36/120 = 0.3 and v 0 to 32/64 = 0.5.
    const TexturedQuad& quad = label->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(quad.tl.texCoord.u, 0.2f);
    EXPECT_FLOAT_EQ(quad.tr.texCoord.u, 0.3f);
    EXPECT_FLOAT_EQ(quad.tl.texCoord.v, 0.0f);
    EXPECT_FLOAT_EQ(quad.bl.texCoord.v, 0.5f);
    // The quad spans from the label's origin to one cell's size, 12 x 32.
    EXPECT_EQ(quad.bl.position, Vec3(0, 0, 0));
    EXPECT_EQ(quad.tr.position, Vec3(12, 32, 0));

    // The second row: '9' is cell 11.
    label->setString("9");
    // '9' (57) minus 46 is 11: row 1, column 1, so u starts at 12/120 = 0.1 and v runs from 0.5 to
    // 1.0.
    const TexturedQuad& nine = label->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(nine.tl.texCoord.u, 0.1f);
    EXPECT_FLOAT_EQ(nine.tl.texCoord.v, 0.5f);
    EXPECT_FLOAT_EQ(nine.bl.texCoord.v, 1.0f);
}

TEST_F(LabelAtlasTest, TextSetsSizeAndQuadsAndKeepsTheCapacity)
{
    LabelAtlas* label = LabelAtlas::create("00.0", gridTexture(120, 64, 1, {}), 12, 32, '.');
    ASSERT_NE(label, nullptr);
    // Four characters of 12 points give a width of 48; the height is the cell height 32.
    EXPECT_EQ(label->getContentSize(), Size(48, 32));
    EXPECT_EQ(label->getQuadsToDraw(), 4);
    EXPECT_EQ(label->getString(), "00.0");

    label->setString("0");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 4) << "a shorter text keeps the capacity";
    EXPECT_EQ(label->getQuadsToDraw(), 1);
    EXPECT_EQ(label->getContentSize(), Size(12, 32));

    label->setString("0123456789");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 10) << "a longer text grows it";
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 10);

    // An empty text keeps the cell height as content height while the width drops to 0.
    label->setString("");
    EXPECT_EQ(label->getQuadsToDraw(), 0);
    EXPECT_EQ(label->getContentSize(), Size(0, 32));
    EXPECT_EQ(drawFrame(label), 0) << "an empty text draws nothing";

    // A missing texture or a zero cell width makes create return nullptr instead of a label.
    EXPECT_EQ(LabelAtlas::create("0", nullptr, 12, 32, '.'), nullptr);
    EXPECT_EQ(LabelAtlas::create("0", gridTexture(120, 64, 1, {}), 0, 32, '.'), nullptr);
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = ''>");
}

TEST_F(LabelAtlasTest, CharactersOutsideTheGridGetEmptyQuads)
{
    // 20 cells from '.': a space (below the start), a byte above 0x7F and ']' (cell 47) are not in
    // the grid; none may sample outside the texture.
    LabelAtlas* label = LabelAtlas::create(std::string("0 \xB0]1"), gridTexture(120, 64, 1, {}), 12, 32, '.');
    ASSERT_NE(label, nullptr);
    // The grid holds 10 x 2 = 20 cells, '.' through 'A'; ' ' (32) lies below it, 0xB0 above it,
    // and ']' is cell 93 - 46 = 47, so quads 1 to 3 are outside.
    const TexturedQuad* quads = label->getTextureAtlas()->getQuads();
    for (int i = 0; i < 5; ++i)
        for (const QuadVertex* v : {&quads[i].tl, &quads[i].tr, &quads[i].bl, &quads[i].br}) {
            EXPECT_GE(v->texCoord.u, 0.0f) << i;
            EXPECT_LE(v->texCoord.u, 1.0f) << i;
            EXPECT_GE(v->texCoord.v, 0.0f) << i;
            EXPECT_LE(v->texCoord.v, 1.0f) << i;
        }
    for (int i : {1, 2, 3}) {
        // Characters outside the grid get a quad of zero area with alpha 0, so they sample nothing
        // and draw nothing.
        EXPECT_EQ(quads[i].bl.position, quads[i].tr.position) << "no area: " << i;
        EXPECT_EQ(quads[i].tl.color.a, 0) << i;
    }
    // The final '1' is cell 3 and gets a real quad even after the gaps.
    EXPECT_NE(quads[4].bl.position, quads[4].tr.position);
}

TEST_F(LabelAtlasTest, DrawsEachCharacterFromItsCellInTheNodeColour)
{
    // Cells '0' .. '3': red, green, blue, white, 8 x 8 pixels each.
    LabelAtlas* label = LabelAtlas::create("3120", gridTexture(4, 1, 8, {kRed, kGreen, kBlue, kWhite}), 8, 8, '0');
    ASSERT_NE(label, nullptr);
    label->setPosition(Vec2(100, 100));
    drawFrame(label);
    // "3120" selects cells 3, 1, 2 and 0, i.e. white, green, blue, red; each sample point is the
    // centre of its 8-pixel cell.
    const RGBA expected[] = {kWhite, kGreen, kBlue, kRed};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pixelAt(100 + 8 * i + 4, 104), expected[i]) << "character " << i;
    // x = 136 is 4 pixels past the 32-pixel text, where only the black clear colour shows.
    EXPECT_EQ(pixelAt(100 + 32 + 4, 104), (RGBA{0, 0, 0, 255})) << "nothing past the text";

    label->setColor(Color3B(255, 0, 0));
    drawFrame(label);
    // The node colour multiplies each texel: white times red stays red.
    EXPECT_EQ(pixelAt(104, 104), kRed) << "white cell tinted red";
    EXPECT_EQ(pixelAt(112, 104), (RGBA{0, 0, 0, 255})) << "green cell times red is black";

    label->setColor(Color3B::WHITE);
    label->setOpacity(128);
    drawFrame(label);
    const RGBA faded = pixelAt(104, 104);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(faded[size_t(c)], 128, 1) << "half-faded white over black";
}
