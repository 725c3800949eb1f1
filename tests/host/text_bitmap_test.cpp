// Text drawn into bitmaps: how many lines a rectangle's height lets through.
#include "host/TextBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

std::vector<unsigned char> drawTwoLines(const host::TextFont* font, double rectHeight)
{
    std::vector<unsigned char> pixels(120 * 80 * 4, 0);
    host::TextCanvas canvas{pixels.data(), 120, 80, 0};
    host::drawTextInRect(canvas, "Hi\nyo", font, 2, 2, 116, rectHeight, host::TextAlignment::Left, host::TextPaint{});
    return pixels;
}

size_t inked(const std::vector<unsigned char>& pixels)
{
    return pixels.size() - size_t(std::count(pixels.begin(), pixels.end(), 0));
}

TEST(TextBitmap, AHeightBeyondAnyTextDrawsEveryLine)
{
    const host::TextFont* font = host::systemFontOfSize(20);
    ASSERT_NE(font, nullptr);
    const double line = host::fontLineHeight(font);
    ASSERT_GT(line, 0.0);
    ASSERT_LT(2 * line, 78.0) << "both lines fit the canvas";

    const std::vector<unsigned char> both = drawTwoLines(font, 2 * line);
    const std::vector<unsigned char> first = drawTwoLines(font, 1.5 * line);
    EXPECT_GT(inked(first), 0u);
    EXPECT_GT(inked(both), inked(first)) << "the second line adds ink";
    EXPECT_EQ(inked(drawTwoLines(font, 0.5 * line)), 0u) << "no line fits";

    // Heights far past any text (out of the range of a line count) let every line through.
    EXPECT_TRUE(drawTwoLines(font, 1e300) == both) << "a height of 1e300";
    EXPECT_TRUE(drawTwoLines(font, std::numeric_limits<double>::infinity()) == both) << "an infinite height";
}

} // namespace
