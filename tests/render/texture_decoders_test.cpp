// The software block decoders (S3TC, ATC, ETC1) and the TGA loader, on hand-built blocks and files.
#include "kiln/render/ATITC.h"
#include "kiln/render/ETC1.h"
#include "kiln/render/S3TC.h"
#include "kiln/render/TGA.h"
#include "tests/support/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kiln {
namespace {

using test::Bytes;
using Pixel = std::array<int, 4>;

Pixel pixelAt(const Bytes& rgba, int width, int x, int y)
{
    const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// An 8-byte colour block: two little-endian end points, then 2-bit indices from the low bits.
Bytes colourBlock(uint16_t c0, uint16_t c1, uint32_t indices)
{
    Bytes b(8);
    test::putLE16(b, 0, c0);
    test::putLE16(b, 2, c1);
    test::putLE32(b, 4, indices);
    return b;
}

// 2-bit indices for the first pixels, in order; the rest 0.
uint32_t indices(std::initializer_list<uint32_t> first)
{
    uint32_t word = 0, shift = 0;
    for (uint32_t index : first) {
        word |= index << shift;
        shift += 2;
    }
    return word;
}

Bytes interpolatedAlphaBlock(uint8_t a0, uint8_t a1, std::initializer_list<uint64_t> first)
{
    Bytes b(8, 0);
    b[0] = a0;
    b[1] = a1;
    uint64_t bits = 0, shift = 0;
    for (uint64_t index : first) {
        bits |= index << shift;
        shift += 3;
    }
    for (int i = 0; i < 6; ++i)
        b[size_t(2 + i)] = uint8_t(bits >> (8 * i));
    return b;
}

Bytes join(Bytes a, const Bytes& b)
{
    test::append(a, b);
    return a;
}

Bytes decodeS3TC(const Bytes& blocks, int width, int height, S3TCDecodeFlag flag)
{
    Bytes out(size_t(width) * size_t(height) * 4, 0xCD);
    EXPECT_TRUE(s3tcDecode(blocks.data(), blocks.size(), out.data(), width, height, flag));
    return out;
}

Bytes decodeATC(const Bytes& blocks, ATITCDecodeFlag flag)
{
    Bytes out(64, 0xCD);
    EXPECT_TRUE(atitcDecode(blocks.data(), blocks.size(), out.data(), 4, 4, flag));
    return out;
}

// ---- S3TC --------------------------------------------------------------------------------------

TEST(S3TC, ColourBlockModes)
{
    // Four colours: c0 > c1, thirds by x 21 >> 6, red and blue without bit replication.
    Bytes out = decodeS3TC(colourBlock(0xFFFF, 0x0000, indices({0, 1, 2, 3})), 4, 4, S3TCDecodeFlag::DXT1);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 255, 248, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (Pixel{162, 167, 162, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (Pixel{81, 83, 81, 255}));

    // Three colours (DXT1 with c0 <= c1): index 2 the mean, index 3 transparent black.
    out = decodeS3TC(colourBlock(0x0000, 0xF81F, indices({2, 3})), 4, 4, S3TCDecodeFlag::DXT1);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{124, 0, 124, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{0, 0, 0, 0}));

    // DXT3 and DXT5 colour blocks always use four colours, whatever the order of the end points.
    Bytes opaque(8, 0xFF);
    out = decodeS3TC(join(opaque, colourBlock(0x0000, 0xFFFF, indices({3}))), 4, 4, S3TCDecodeFlag::DXT3);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{162, 167, 162, 255}));
}

TEST(S3TC, AlphaBlocks)
{
    const Bytes white = colourBlock(0xFFFF, 0xFFFF, 0);
    struct Case {
        uint8_t a0, a1;
        std::array<int, 8> expected; // alpha of indices 0..7
    } cases[] = {
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
        {200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
        {50, 250, {50, 250, 90, 130, 170, 210, 0, 255}},
    };
    for (const Case& c : cases) {
        Bytes out = decodeS3TC(join(interpolatedAlphaBlock(c.a0, c.a1, {0, 1, 2, 3, 4, 5, 6, 7}), white), 4, 4,
                               S3TCDecodeFlag::DXT5);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(pixelAt(out, 4, i % 4, i / 4)[3], c.expected[size_t(i)])
                << int(c.a0) << "/" << int(c.a1) << " #" << i;
    }

    // Explicit alpha: 4 bits a pixel from the low nibble up, times 17.
    Bytes explicitAlpha(8, 0);
    explicitAlpha[0] = 0xA0; // pixel 0: 0x0, pixel 1: 0xA
    explicitAlpha[7] = 0xF0; // pixel 15: 0xF
    Bytes out = decodeS3TC(join(explicitAlpha, white), 4, 4, S3TCDecodeFlag::DXT3);
    EXPECT_EQ(pixelAt(out, 4, 0, 0)[3], 0);
    EXPECT_EQ(pixelAt(out, 4, 1, 0)[3], 170);
    EXPECT_EQ(pixelAt(out, 4, 3, 3)[3], 255);
}

TEST(S3TC, EveryStartedTileIsDecodedAndClipped)
{
    // 6 x 4: a red block and a blue block, the second only half inside the image.
    Bytes blocks = join(colourBlock(0xF800, 0xF800, 0), colourBlock(0x001F, 0x001F, 0));
    Bytes out = decodeS3TC(blocks, 6, 4, S3TCDecodeFlag::DXT1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixelAt(out, 6, x, y), x < 4 ? (Pixel{248, 0, 0, 255}) : (Pixel{0, 0, 248, 255}))
                << x << "," << y;

    // Levels below 4 pixels are decoded too (a mipmap chain's small levels).
    out = decodeS3TC(colourBlock(0x07E0, 0x07E0, 0), 2, 1, S3TCDecodeFlag::DXT1);
    EXPECT_EQ(pixelAt(out, 2, 1, 0), (Pixel{0, 255, 0, 255}));
}

TEST(S3TC, RefusesShortInputWithoutWriting)
{
    Bytes blocks(15, 0);
    Bytes out(64, 0xCD);
    EXPECT_FALSE(s3tcDecode(blocks.data(), blocks.size(), out.data(), 4, 4, S3TCDecodeFlag::DXT5));
    EXPECT_FALSE(s3tcDecode(blocks.data(), 8, out.data(), 5, 4, S3TCDecodeFlag::DXT1)); // needs 2 blocks
    EXPECT_FALSE(s3tcDecode(blocks.data(), blocks.size(), out.data(), 1, 1, S3TCDecodeFlag(2)));
    EXPECT_EQ(out, Bytes(64, 0xCD));
    EXPECT_EQ(s3tcEncodedSize(5, 5, S3TCDecodeFlag::DXT1), 32u);
    EXPECT_EQ(s3tcEncodedSize(5, 5, S3TCDecodeFlag::DXT5), 64u);
}

// ---- ATC ---------------------------------------------------------------------------------------

TEST(ATITC, ColourBlockModes)
{
    // Red is the high field of both end points and comes out in byte 0, as in every other decoder.
    Bytes out = decodeATC(colourBlock(0x7C00, 0xF800, indices({0, 3})), ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{248, 0, 0, 255}));

    // Bit 15 clear: c0, two thirds, c1. c0's green takes bit 4 as its low bit.
    out = decodeATC(colourBlock(0x7FFF, 0x0000, indices({0, 1, 2, 3})), ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 255, 248, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{162, 167, 162, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (Pixel{81, 83, 81, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (Pixel{0, 0, 0, 255}));

    // Bit 15 set: black, c0 - c1 / 4, c0, c1. c0 = (128, 134, 128), c1 = (64, 65, 64).
    out = decodeATC(colourBlock(0xC210, 0x4208, indices({0, 1, 2, 3})), ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{112, 117, 112, 255}));
    EXPECT_EQ(pixelAt(out, 4, 2, 0), (Pixel{128, 134, 128, 255}));
    EXPECT_EQ(pixelAt(out, 4, 3, 0), (Pixel{64, 65, 64, 255}));

    // c1 / 4 larger than c0: each channel stops at 0, none borrows from its neighbour.
    out = decodeATC(colourBlock(0x8421, 0xFFFF, indices({1})), ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{0, 0, 0, 255}));
    out = decodeATC(colourBlock(0xFC00, 0x00FF, indices({1})), ATITCDecodeFlag::ATC_RGB);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 0, 0, 255}));
}

TEST(ATITC, AlphaKinds)
{
    const Bytes red = colourBlock(0x7C00, 0x7C00, 0);
    Bytes explicitAlpha(8, 0x55);
    Bytes out = decodeATC(join(explicitAlpha, red), ATITCDecodeFlag::ATC_EXPLICIT_ALPHA);
    EXPECT_EQ(pixelAt(out, 4, 2, 2), (Pixel{248, 0, 0, 85}));

    out = decodeATC(join(interpolatedAlphaBlock(200, 100, {7}), red), ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA);
    EXPECT_EQ(pixelAt(out, 4, 0, 0), (Pixel{248, 0, 0, 114}));
    EXPECT_EQ(pixelAt(out, 4, 1, 0), (Pixel{248, 0, 0, 200}));

    Bytes shortInput(15);
    EXPECT_FALSE(
        atitcDecode(shortInput.data(), shortInput.size(), out.data(), 4, 4, ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA));
}

// ---- ETC1 --------------------------------------------------------------------------------------

// Index bits of a block from per-pixel indices [y][x]: pixel (x, y) is bit x * 4 + y of the low
// half (index bit 0) and of the high half (index bit 1).
uint32_t etc1Indices(const int (&index)[4][4])
{
    uint32_t bits = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int bit = x * 4 + y;
            bits |= uint32_t(index[y][x] & 1) << bit;
            bits |= uint32_t(index[y][x] >> 1) << (bit + 16);
        }
    return bits;
}

Bytes etc1Block(uint32_t high, uint32_t low)
{
    Bytes b(8);
    test::putBE32(b, 0, high);
    test::putBE32(b, 4, low);
    return b;
}

Bytes etc1Individual(int r1, int g1, int b1, int r2, int g2, int b2, int table1, int table2, bool flip, uint32_t low)
{
    return etc1Block(uint32_t(r1 << 28 | r2 << 24 | g1 << 20 | g2 << 16 | b1 << 12 | b2 << 8 | table1 << 5 |
                              table2 << 2 | int(flip)),
                     low);
}

Bytes etc1Differential(int r, int g, int b, int dr, int dg, int db, int table1, int table2, bool flip, uint32_t low)
{
    return etc1Block(uint32_t(r << 27 | (dr & 7) << 24 | g << 19 | (dg & 7) << 16 | b << 11 | (db & 7) << 8 |
                              table1 << 5 | table2 << 2 | 2 | int(flip)),
                     low);
}

std::array<int, 3> rgbAt(const Bytes& rgb, int width, int x, int y)
{
    const uint8_t* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

TEST(ETC1, IndividualAndDifferentialModes)
{
    // Individual, side by side: left (8, 4, 2) with table 0, right (1, 2, 3) with table 7.
    const int index[4][4] = {{0, 0, 1, 1}, {0, 0, 3, 3}, {0, 0, 2, 2}, {0, 0, 0, 0}};
    Bytes rgb(48);
    etc1DecodeBlock(etc1Individual(8, 4, 2, 1, 2, 3, 0, 7, false, etc1Indices(index)).data(), rgb.data());
    EXPECT_EQ(rgbAt(rgb, 4, 0, 0), (std::array<int, 3>{138, 70, 36}));
    EXPECT_EQ(rgbAt(rgb, 4, 1, 3), (std::array<int, 3>{138, 70, 36}));
    EXPECT_EQ(rgbAt(rgb, 4, 2, 0), (std::array<int, 3>{200, 217, 234}));
    EXPECT_EQ(rgbAt(rgb, 4, 3, 1), (std::array<int, 3>{0, 0, 0})); // clamped at 0
    EXPECT_EQ(rgbAt(rgb, 4, 2, 2), (std::array<int, 3>{0, 0, 4}));
    EXPECT_EQ(rgbAt(rgb, 4, 3, 3), (std::array<int, 3>{64, 81, 98}));

    // Differential, flipped (top and bottom halves): (31, 0, 16) and that plus (-4, +3, -1).
    const int top1bottom2[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}};
    etc1DecodeBlock(etc1Differential(31, 0, 16, -4, 3, -1, 1, 2, true, etc1Indices(top1bottom2)).data(), rgb.data());
    EXPECT_EQ(rgbAt(rgb, 4, 3, 1), (std::array<int, 3>{255, 17, 149})); // clamped at 255
    EXPECT_EQ(rgbAt(rgb, 4, 0, 2), (std::array<int, 3>{213, 15, 114}));
}

TEST(ETC1, EveryModifierTable)
{
    const int modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    const int column0[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    for (int table = 0; table < 8; ++table) {
        Bytes rgb(48);
        etc1DecodeBlock(etc1Individual(8, 8, 8, 8, 8, 8, table, table, false, etc1Indices(column0)).data(), rgb.data());
        const int expected[4] = {136 + modifiers[table][0], 136 + modifiers[table][1], 136 - modifiers[table][0],
                                 136 - modifiers[table][1]};
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(rgbAt(rgb, 4, 0, y)[1], clamp(expected[y])) << "table " << table << " index " << y;
    }
}

TEST(ETC1, ImagesClipPartialBlocksAndWriteRGB565)
{
    // 5 x 5: four blocks of one colour each (every index 0: base + 2).
    Bytes blocks;
    const int colours[4][3] = {{0, 0, 0}, {31, 0, 0}, {0, 31, 0}, {0, 0, 31}};
    for (const auto& c : colours)
        test::append(blocks, etc1Differential(c[0], c[1], c[2], 0, 0, 0, 0, 0, false, 0));
    Bytes rgb(5 * 5 * 3, 0xCD); // exactly the image: a write past it is caught by the sanitizer
    ASSERT_EQ(etc1DecodeImage(blocks.data(), blocks.size(), rgb.data(), 5, 5, 3, 15), 0);
    EXPECT_EQ(rgbAt(rgb, 5, 3, 3), (std::array<int, 3>{2, 2, 2}));
    EXPECT_EQ(rgbAt(rgb, 5, 4, 0), (std::array<int, 3>{255, 2, 2}));
    EXPECT_EQ(rgbAt(rgb, 5, 0, 4), (std::array<int, 3>{2, 255, 2}));
    EXPECT_EQ(rgbAt(rgb, 5, 4, 4), (std::array<int, 3>{2, 2, 255}));

    // RGB565, little-endian, with a stride wider than the row.
    const int index[4][4] = {};
    Bytes block = etc1Individual(8, 4, 2, 8, 4, 2, 0, 0, false, etc1Indices(index)); // (138, 70, 36)
    Bytes out(3 * 8, 0xCD);
    ASSERT_EQ(etc1DecodeImage(block.data(), block.size(), out.data(), 3, 3, 2, 8), 0);
    EXPECT_EQ(out[0], 0x24);
    EXPECT_EQ(out[1], 0x8A);
    EXPECT_EQ(out[6], 0xCD); // beyond the row's 3 pixels
    EXPECT_EQ(out[16 + 5], 0x8A);

    EXPECT_EQ(etc1DecodeImage(block.data(), block.size(), out.data(), 3, 3, 4, 12), -1);
    EXPECT_EQ(etc1DecodeImage(block.data(), 7, out.data(), 3, 3, 2, 8), -1);
    EXPECT_EQ(etc1DecodeImage(block.data(), block.size(), out.data(), 5, 1, 2, 10), -1); // needs 2 blocks
}

TEST(ETC1, PKMHeaderValidation)
{
    struct Case {
        const char* magic;
        int format, encodedWidth, encodedHeight, width, height;
        bool valid;
    } cases[] = {
        {"PKM 10", 0, 64, 64, 61, 64, true},
        {"PKM 10", 0, 64, 64, 60, 64, false}, // the encoded size is more than one block larger
        {"PKM 10", 0, 64, 60, 64, 61, false}, // encoded smaller than the image
        {"PKM 20", 0, 64, 64, 64, 64, false},
        {"PKM 10", 1, 64, 64, 64, 64, false},
    };
    for (const Case& c : cases) {
        Bytes header(16);
        std::memcpy(header.data(), c.magic, 6);
        test::putBE16(header, 6, uint32_t(c.format));
        test::putBE16(header, 8, uint32_t(c.encodedWidth));
        test::putBE16(header, 10, uint32_t(c.encodedHeight));
        test::putBE16(header, 12, uint32_t(c.width));
        test::putBE16(header, 14, uint32_t(c.height));
        EXPECT_EQ(etc1IsValidPKM(header.data()), c.valid) << c.magic << " " << c.width << "x" << c.height;
        EXPECT_EQ(etc1GetPKMWidth(header.data()), uint32_t(c.width));
        EXPECT_EQ(etc1GetPKMHeight(header.data()), uint32_t(c.height));
    }
}

// ---- TGA ---------------------------------------------------------------------------------------

struct TGAResult {
    uint32_t status;
    Bytes pixels;
};

TGAResult loadTGA(const Bytes& file)
{
    std::unique_ptr<TGAImageInfo, void (*)(TGAImageInfo*)> info(tgaLoadBuffer(file.data(), file.size(), 16384),
                                                                tgaDestroy);
    TGAResult result{info->status, {}};
    if (info->imageData)
        result.pixels.assign(info->imageData,
                             info->imageData + size_t(info->width) * info->height * (info->pixelDepth / 8));
    if (info->status != TGAImageInfo::kOk) {
        EXPECT_EQ(info->imageData, nullptr);
    }
    return result;
}

Bytes tga(const Bytes& header, const Bytes& data) { return join(header, data); }

TEST(TGA, DecodesTypesDepthsAndPackets)
{
    constexpr uint8_t topFirst = 0x20;
    struct Case {
        const char* name;
        Bytes file;
        uint32_t status;
        Bytes pixels;
    } cases[] = {
        {"24-bit raw", tga(test::tgaHeader(2, 2, 1, 24, topFirst), {1, 2, 3, 4, 5, 6}), 0, {3, 2, 1, 6, 5, 4}},
        {"32-bit raw", tga(test::tgaHeader(2, 1, 1, 32, topFirst), {1, 2, 3, 4}), 0, {3, 2, 1, 4}},
        {"8-bit grey", tga(test::tgaHeader(3, 3, 1, 8, topFirst), {7, 8, 9}), 0, {7, 8, 9}},
        {"run of 4",
         tga(test::tgaHeader(10, 4, 1, 24, topFirst), {0x83, 1, 2, 3}),
         0,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"raw packet of 3",
         tga(test::tgaHeader(10, 3, 1, 24, topFirst), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         0,
         {3, 2, 1, 6, 5, 4, 9, 8, 7}},
        // A run of 128 into an image of 2 pixels: the packet is cut to what is left.
        {"run past the end",
         tga(test::tgaHeader(10, 2, 1, 32, topFirst), {0xFF, 1, 2, 3, 4}),
         0,
         {3, 2, 1, 4, 3, 2, 1, 4}},
        {"raw packet past the end", tga(test::tgaHeader(10, 1, 1, 8, topFirst), {0x7F, 5}), 0, {5}},
        // 16 bits: A1R5G5B5 stored little-endian becomes R5G5B5A1 (native word).
        {"16-bit", tga(test::tgaHeader(2, 1, 1, 16, topFirst), {0x1F, 0xFC}), 0, {0x3F, 0xF8}},
        {"identification field", tga(test::tgaHeader(2, 1, 1, 24, topFirst, 5), {1, 2, 3}), 0, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        TGAResult result = loadTGA(c.file);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.pixels, c.pixels) << c.name;
    }
}

TEST(TGA, RowsComeOutTopFirst)
{
    const Bytes rows = {1, 2, 3, 4, 5, 6}; // grey 2 x 3, as stored
    EXPECT_EQ(loadTGA(tga(test::tgaHeader(3, 2, 3, 8, 0x20), rows)).pixels, rows);
    EXPECT_EQ(loadTGA(tga(test::tgaHeader(3, 2, 3, 8, 0x00), rows)).pixels, (Bytes{5, 6, 3, 4, 1, 2}));
}

// Descriptor bit 4 puts the origin at the right: each row is stored right to left. Both bits
// together (top right) need each row reversed and the rows kept in order.
TEST(TGA, RowsStoredRightToLeftComeOutLeftFirst)
{
    const Bytes rows = {1, 2, 3, 4, 5, 6}; // grey 2 x 3, as stored
    struct Case {
        const char* name;
        uint8_t descriptor;
        Bytes pixels;
    } cases[] = {
        {"top right", 0x30, {2, 1, 4, 3, 6, 5}},
        {"bottom right", 0x10, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadTGA(tga(test::tgaHeader(3, 2, 3, 8, c.descriptor), rows)).pixels, c.pixels);
    }
    // Whole pixels move, not bytes: 24 bits, one row of two, run-length coded.
    EXPECT_EQ(loadTGA(tga(test::tgaHeader(10, 2, 1, 24, 0x30), {0x01, 1, 2, 3, 4, 5, 6})).pixels,
              (Bytes{6, 5, 4, 3, 2, 1}));
}

// The low four bits of the descriptor count the alpha bits of a pixel. A 16-bit file that declares
// none uses its top bit for nothing, so the picture is opaque whatever that bit holds.
TEST(TGA, SixteenBitPixelsWithoutAlphaBitsAreOpaque)
{
    struct Case {
        const char* name;
        uint8_t descriptor;
        Bytes stored;
        Bytes pixels; // the native R5G5B5A1 word
    } cases[] = {
        {"no alpha bits, top bit clear", 0x20, {0x00, 0x7C}, {0x01, 0xF8}},
        {"no alpha bits, top bit set", 0x20, {0x00, 0xFC}, {0x01, 0xF8}},
        {"one alpha bit, clear", 0x21, {0x00, 0x7C}, {0x00, 0xF8}},
        {"one alpha bit, set", 0x21, {0x00, 0xFC}, {0x01, 0xF8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadTGA(tga(test::tgaHeader(2, 1, 1, 16, c.descriptor), c.stored)).pixels, c.pixels);
        // The same pixel in a run-length packet.
        EXPECT_EQ(loadTGA(tga(test::tgaHeader(10, 1, 1, 16, c.descriptor), join({0x80}, c.stored))).pixels, c.pixels);
    }
}

TEST(TGA, RefusesBadFiles)
{
    struct Case {
        const char* name;
        Bytes file;
        uint32_t status;
    } cases[] = {
        {"header cut short", Bytes(17, 0), TGAImageInfo::kBadHeader},
        {"colour-mapped", test::tgaHeader(1, 1, 1, 8, 0), TGAImageInfo::kColourMapped},
        {"run-length colour-mapped", test::tgaHeader(9, 1, 1, 8, 0), TGAImageInfo::kUnsupported},
        {"15-bit depth", tga(test::tgaHeader(2, 1, 1, 15, 0), {0, 0}), TGAImageInfo::kUnsupported},
        {"raw data cut short", tga(test::tgaHeader(2, 2, 2, 24, 0), Bytes(11)), TGAImageInfo::kShortData},
        {"run-length data cut short", tga(test::tgaHeader(10, 8, 1, 24, 0), {0x82, 1, 2, 3}), TGAImageInfo::kShortData},
        {"run-length data far too short", tga(test::tgaHeader(10, 16384, 16384, 32, 0), {0xFF, 1, 2, 3, 4}),
         TGAImageInfo::kShortData},
        {"zero width", test::tgaHeader(2, 0, 1, 24, 0), TGAImageInfo::kBadHeader},
        {"too large", tga(test::tgaHeader(2, 16385, 1, 8, 0), Bytes(16385)), TGAImageInfo::kBadHeader},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadTGA(c.file).status, c.status) << c.name;
    EXPECT_EQ(tgaLoadBuffer(nullptr, 10, 16384), nullptr);
}

} // namespace
} // namespace kiln
