// The progress timer: radial and bar shapes by percentage, colours, texture coordinates and pixels.
#include "kiln/render/Texture2D.h"
#include "kiln/scene/sprites/ProgressTimer.h"
#include "kiln/scene/sprites/Sprite.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kiln;
using kiln::test::RGBA;

namespace {

// Fixture helpers build a timer over a known sprite, read its vertices back as points of the unit
// square, and compare them with a tolerance; solidTexture, drawFrame, clear and pixelAt come from
// SceneTest.
class ProgressTimerTest : public kiln::test::SceneTest {
protected:
    // A timer over a 64 x 64 sprite of one colour.
    ProgressTimer* makeTimer(ProgressTimer::Type type, RGBA colour = {255, 255, 255, 255})
    {
        // The size of 64 matters: alphaPoints divides positions by 64, so only sprites made here
        // map exactly onto the unit square.
        Sprite* sprite = Sprite::createWithTexture(solidTexture(colour, 64, 64));
        ProgressTimer* timer = ProgressTimer::create(sprite);
        timer->setType(type);
        return timer;
    }

    // The shape's vertices as points of the sprite's unit square.
    static std::vector<Vec2> alphaPoints(const ProgressTimer* timer)
    {
        // Vertex positions are in the sprite's pixels, so scaling by 1/64 turns (32, 48) into
        // (0.5, 0.75).
        std::vector<Vec2> points;
        for (int i = 0; i < timer->getVertexDataCount(); ++i)
            points.push_back(timer->getVertexData()[i].position * (1.0f / 64.0f));
        return points;
    }

    static void expectPoints(const std::vector<Vec2>& actual, const std::vector<Vec2>& expected)
    {
        // A count mismatch stops this helper before indexing, so a shorter vertex list cannot read
        // past the expected vector.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            // A tolerance of 1e-3 lets the tables give edge points to four decimals, such as
            // 0.8633.
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3) << "vertex " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3) << "vertex " << i;
        }
    }
};

TEST_F(ProgressTimerTest, RadialShapes)
{
    struct Row {
        Vec2 midpoint;
        float percentage;
        std::vector<Vec2> points;
    };
    // Every radial shape starts at the midpoint and then at the top edge directly above it, with
    // corners added clockwise and the last point where the sweep meets the edge.
    const Vec2 c(0.5f, 0.5f), top(0.5f, 1.0f);
    // The sweep is the percentage of 360 degrees clockwise from the top. At 10% the angle is 36
    // degrees, and from (0.5, 0.5) the ray meets y = 1 at x = 0.5 + 0.5 * tan 36 = 0.8633. At 80%
    // (288 degrees) it meets x = 0 at y = 0.6625. About (0.25, 0.75), 30% (108 degrees) meets x =
    // 1 at y = 0.75 - 0.309 * 0.7886 = 0.5063. At 0% the top point repeats, giving 3 vertices, and
    // at 100% it closes the loop, giving 7.
    const Row rows[] = {
        {c, 0, {c, top, top}},
        {c, 10, {c, top, {0.8633f, 1}}},
        {c, 25, {c, top, {1, 1}, {1, 0.5f}}},
        {c, 50, {c, top, {1, 1}, {1, 0}, {0.5f, 0}}},
        {c, 80, {c, top, {1, 1}, {1, 0}, {0, 0}, {0, 0.6625f}}},
        {c, 100, {c, top, {1, 1}, {1, 0}, {0, 0}, {0, 1}, top}},
        {{0.25f, 0.75f}, 12.5f, {{0.25f, 0.75f}, {0.25f, 1}, {0.5f, 1}}},
        {{0.25f, 0.75f}, 30, {{0.25f, 0.75f}, {0.25f, 1}, {1, 1}, {1, 0.5063f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.percentage << "% about " << row.midpoint.x << "," << row.midpoint.y);
        ProgressTimer* timer = makeTimer(ProgressTimer::Type::RADIAL);
        timer->setMidpoint(row.midpoint);
        // Setting the same percentage again does nothing, so a different value first makes the
        // row's percentage a real change and rebuilds the shape with the new midpoint.
        timer->setPercentage(row.percentage == 0 ? 1.0f : 0.0f);
        timer->setPercentage(row.percentage);
        expectPoints(alphaPoints(timer), row.points);
    }
}

TEST_F(ProgressTimerTest, BarShapes)
{
    struct Row {
        Vec2 midpoint, rate;
        float percentage;
        bool reverse;
        std::vector<Vec2> points;
    };
    // The vertices come in pairs, top then bottom, left to right. Rate (0, 1) grows only in y, so
    // at 50% the shape covers the full width and y from 0 to 0.5. Rate (1, 1) about the centre
    // halves both axes, giving 0.25 to 0.75. A 0.3 wide bar centred at x = 1 would span 0.85 to
    // 1.15, so it is moved to span 0.7 to 1. Reversed, the shape becomes the eight points of the
    // sprite outside the centred rectangle.
    const Row rows[] = {
        {{0, 0}, {0, 1}, 50, false, {{0, 0.5f}, {0, 0}, {1, 0.5f}, {1, 0}}},
        {{0, 0}, {0, 1}, 0, false, {{0, 0}, {0, 0}, {1, 0}, {1, 0}}},
        {{0, 0}, {0, 1}, 100, false, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {{0.5f, 0.5f}, {1, 1}, 50, false, {{0.25f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.75f, 0.25f}}},
        // Shifted back inside the sprite.
        {{1, 0.5f}, {1, 0}, 30, false, {{0.7f, 1}, {0.7f, 0}, {1, 1}, {1, 0}}},
        {{0.5f, 0.5f},
         {1, 1},
         50,
         true,
         {{0, 1}, {0, 0}, {0.25f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.75f, 0.25f}, {1, 1}, {1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.percentage << "% rate " << row.rate.x << "," << row.rate.y);
        ProgressTimer* timer = makeTimer(ProgressTimer::Type::BAR);
        timer->setMidpoint(row.midpoint);
        timer->setBarChangeRate(row.rate);
        timer->setReverseDirection(row.reverse);
        // Forces a change of percentage, as in RadialShapes.
        timer->setPercentage(row.percentage == 0 ? 1.0f : 0.0f);
        timer->setPercentage(row.percentage);
        expectPoints(alphaPoints(timer), row.points);
    }
}

TEST_F(ProgressTimerTest, PercentageClampsAndRebuilds)
{
    ProgressTimer* timer = makeTimer(ProgressTimer::Type::RADIAL);
    // The timer takes its size from the sprite.
    EXPECT_EQ(timer->getContentSize(), Size(64, 64));
    // 150 is clamped to 100, and -5 below is clamped to 0. Each clamped value rebuilds the shape:
    // 7 radial vertices when full and 3 when empty.
    timer->setPercentage(150);
    EXPECT_EQ(timer->getPercentage(), 100.0f);
    EXPECT_EQ(timer->getVertexDataCount(), 7);
    timer->setPercentage(-5);
    EXPECT_EQ(timer->getPercentage(), 0.0f);
    EXPECT_EQ(timer->getVertexDataCount(), 3);

    // A new midpoint waits for a change of percentage; the same percentage changes nothing.
    timer->setPercentage(30);
    timer->setMidpoint(Vec2(0.25f, 2.0f));
    // The midpoint's y is held to the range 0 to 1.
    EXPECT_EQ(timer->getMidpoint(), Vec2(0.25f, 1.0f));
    timer->setMidpoint(Vec2(0.25f, 0.5f));
    timer->setPercentage(30);
    // The centre is still the old midpoint, so neither setMidpoint nor the repeated 30 rebuilt the
    // shape.
    expectPoints({alphaPoints(timer)[0]}, {{0.5f, 0.5f}});
    // The next change rebuilds every vertex, the centre included, though the count stays the same.
    timer->setPercentage(31);
    // Both 30% and 31% end on the right edge below (1, 1), so each gives centre, top, corner and
    // edge point: 4 vertices.
    EXPECT_EQ(timer->getVertexDataCount(), 4);
    expectPoints({alphaPoints(timer)[0], alphaPoints(timer)[1]}, {{0.25f, 0.5f}, {0.25f, 1}});

    // A new type drops the shape until the next change, and nothing is drawn meanwhile.
    timer->setType(ProgressTimer::Type::BAR);
    // Zero vertices, so the frame draws no batch.
    EXPECT_EQ(timer->getVertexDataCount(), 0);
    timer->setPosition(100, 100);
    EXPECT_EQ(drawFrame(timer), 0);
}

TEST_F(ProgressTimerTest, ColoursAndTextureCoordinates)
{
    ProgressTimer* timer = makeTimer(ProgressTimer::Type::BAR);
    timer->setPercentage(50);
    // The sprite's texture runs top to bottom: v is 1 at the sprite's bottom edge.
    const ProgressTimer::Vertex& v0 = timer->getVertexData()[0]; // alpha point (0.25, 0.75)
    EXPECT_NEAR(v0.texCoords.u, 0.25f, 1e-6);
    EXPECT_NEAR(v0.texCoords.v, 0.25f, 1e-6);
    timer->setColor(Color3B(10, 20, 30));
    timer->setOpacity(40);
    EXPECT_EQ(timer->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(timer->getOpacity(), 40);
    // Colour and opacity pass through the sprite, so each timer vertex must match the colour of
    // the sprite's quad.
    const Color4B expected = timer->getSprite()->getQuad().tl.color;
    for (int i = 0; i < timer->getVertexDataCount(); ++i) {
        const Color4B& c = timer->getVertexData()[i].color;
        EXPECT_EQ((RGBA{c.r, c.g, c.b, c.a}), (RGBA{expected.r, expected.g, expected.b, expected.a}));
    }

    // A frame rotated in its sheet swaps the axes of the texture coordinates, not of the position.
    Sprite* rotated =
        Sprite::createWithTextureRect(solidTexture({255, 255, 255, 255}, 64, 64), Rect(0, 0, 32, 16), true);
    ProgressTimer* onRotated = ProgressTimer::create(rotated);
    onRotated->setType(ProgressTimer::Type::BAR);
    onRotated->setPercentage(50);
    const TexturedQuad& quad = rotated->getQuad();
    const ProgressTimer::Vertex& r0 = onRotated->getVertexData()[0];
    // For the rotated frame, u follows alpha y (0.75) and v follows alpha x (0.25) between the
    // quad's bl and tr. The position below still follows alpha x for x and alpha y for y.
    EXPECT_NEAR(r0.texCoords.u, quad.bl.texCoord.u * 0.25f + quad.tr.texCoord.u * 0.75f, 1e-6);
    EXPECT_NEAR(r0.texCoords.v, quad.bl.texCoord.v * 0.75f + quad.tr.texCoord.v * 0.25f, 1e-6);
    EXPECT_NEAR(r0.position.x, quad.bl.position.x * 0.75f + quad.tr.position.x * 0.25f, 1e-4);
    EXPECT_NEAR(r0.position.y, quad.bl.position.y * 0.25f + quad.tr.position.y * 0.75f, 1e-4);
}

TEST_F(ProgressTimerTest, Pixels)
{
    // The sprite is green and the cleared frame black, so each sampled pixel shows whether the
    // shape covers it.
    const RGBA green{0, 255, 0, 255}, black{0, 0, 0, 255};
    // The timer covers (168, 168) to (232, 232).
    struct Row {
        const char* what;
        ProgressTimer::Type type;
        Vec2 midpoint, rate;
        float percentage;
        bool reverse;
        // Batches is what drawFrame returns; vertices is the renderer's count for the frame.
        ptrdiff_t batches, vertices;
        RGBA lowerLeft, upperLeft, upperRight, lowerRight, centreBottom;
    };
    // The samples sit 4 pixels inside each corner, plus (200, 175) low on the centre line. An
    // empty bar still draws one batch of 4 vertices. The reversed centred bar with rate (1, 0)
    // leaves the middle column black and draws two 4-vertex parts. A radial 25% fills only the
    // upper-right quarter, and 75% fills all but the upper-left.
    const Row rows[] = {
        {"bar, lower half",
         ProgressTimer::Type::BAR,
         {0, 0},
         {0, 1},
         50,
         false,
         1,
         4,
         green,
         black,
         black,
         green,
         green},
        {"bar, full", ProgressTimer::Type::BAR, {0, 0}, {0, 1}, 100, false, 1, 4, green, green, green, green, green},
        {"bar, empty", ProgressTimer::Type::BAR, {0, 0}, {0, 1}, 0, false, 1, 4, black, black, black, black, black},
        {"bar outside, centred",
         ProgressTimer::Type::BAR,
         {0.5f, 0.5f},
         {1, 0},
         50,
         true,
         2,
         8,
         green,
         green,
         green,
         green,
         black},
        {"radial, a quarter",
         ProgressTimer::Type::RADIAL,
         {0.5f, 0.5f},
         {1, 1},
         25,
         false,
         1,
         4,
         black,
         black,
         green,
         black,
         black},
        {"radial, three quarters",
         ProgressTimer::Type::RADIAL,
         {0.5f, 0.5f},
         {1, 1},
         75,
         false,
         1,
         6,
         green,
         black,
         green,
         green,
         green},
        {"radial, none",
         ProgressTimer::Type::RADIAL,
         {0.5f, 0.5f},
         {1, 1},
         0,
         false,
         1,
         3,
         black,
         black,
         black,
         black,
         black},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProgressTimer* timer = makeTimer(row.type, green);
        timer->setMidpoint(row.midpoint);
        timer->setBarChangeRate(row.rate);
        timer->setReverseDirection(row.reverse);
        timer->setPercentage(row.percentage == 0 ? 1.0f : 0.0f);
        timer->setPercentage(row.percentage);
        timer->setPosition(200, 200);
        // Clears the frame before each row's draw, so pixels left by the previous row cannot pass
        // for this one.
        clear();
        EXPECT_EQ(drawFrame(timer), row.batches);
        EXPECT_EQ(renderer->getDrawnVertices(), row.vertices);
        EXPECT_EQ(pixelAt(172, 172), row.lowerLeft);
        EXPECT_EQ(pixelAt(172, 228), row.upperLeft);
        EXPECT_EQ(pixelAt(228, 228), row.upperRight);
        EXPECT_EQ(pixelAt(228, 172), row.lowerRight);
        EXPECT_EQ(pixelAt(200, 175), row.centreBottom);
        // This point is 3 pixels left of the timer's edge at 168.
        EXPECT_EQ(pixelAt(165, 200), black) << "outside";
    }
}

} // namespace
