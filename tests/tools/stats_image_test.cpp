// The statistics characters image compiled into the engine.
#include "kiln/scene/main/StatsImage.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>

namespace {

// Cursor over the compiled-in bytes: `at` is the offset of the next byte cairo's PNG reader will
// be handed.
struct Reader {
    const unsigned char* data;
    size_t size, at;
};

// Cairo's stream callback; it refuses a read that would run past `size`, so a truncated image
// gives an error status instead of reading beyond the buffer.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<Reader*>(closure);
    if (r->at + length > r->size)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

TEST(StatsImage, IsAPngRowOf12By32CellsFromDotToTildeWithInkInEachCell)
{
    ASSERT_NE(kiln::getStatsDigitsImage(), nullptr);
    Reader r{kiln::getStatsDigitsImage(), kiln::getStatsDigitsImageSize(), 0};
    ASSERT_GT(r.size, 8u);
    EXPECT_EQ(std::memcmp(r.data, "\x89PNG\r\n\x1a\n", 8), 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &r);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // ASCII '.' is 46 and '~' is 126, so there are 81 cells and the expected width is 12 × 81 =
    // 972 pixels.
    const int count = '~' - '.' + 1;
    EXPECT_EQ(cairo_image_surface_get_width(s), 12 * count);
    EXPECT_EQ(cairo_image_surface_get_height(s), 32);
    EXPECT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
    const unsigned char* px = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto alpha = [&](int x, int y) { return px[size_t(y) * stride + size_t(x) * 4 + 3]; }; // little-endian ARGB
    for (int c = 0; c < count; ++c) {
        int ink = 0, clear = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = c * 12; x < c * 12 + 12; ++x)
                (alpha(x, y) > 200 ? ink : clear) += alpha(x, y) > 200 || alpha(x, y) == 0;
        EXPECT_GT(ink, 4) << "no glyph for '" << char('.' + c) << "'";
        // Over 192 of the cell's 384 pixels must be fully transparent.
        EXPECT_GT(clear, 12 * 32 / 2) << "cell of '" << char('.' + c) << "' is not mostly transparent";
    }
    // The rows above the tallest glyph are see-through.
    for (int x = 0; x < 12 * count; ++x)
        EXPECT_EQ(alpha(x, 0), 0) << x;
    cairo_surface_destroy(s);
}

} // namespace
