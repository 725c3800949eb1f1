/*
 * Decodes S3TC blocks on the CPU. In each colour half, two 5:6:5 end points are widened to RGBA
 * words, two more colours are derived from them, and 2-bit indices pick one of the four for each
 * of the 16 pixels. DXT3 and DXT5 blocks carry an 8-byte alpha block first. It is decoded after
 * the colour half, so it overwrites the alpha byte the colour decoder left at 0. s3tcDecode checks
 * the flag, the size and the length, then hands each block to s3tcDecodeBlock through
 * decodeBlockTiles.
 */
#include "kiln/render/S3TC.h"

#include "kiln/render/BlockTiles.h"
#include "kiln/render/ByteOrder.h"

namespace kiln {

namespace {

// A 5:6:5 end point as the word byte0 | byte1 << 8 | byte2 << 16 | alpha << 24: red (bits 11-15)
// and blue (bits 0-4) shifted up without bit replication, green replicated into its low bits.
uint32_t expand565(uint16_t c, uint32_t alpha)
{
    uint32_t r = uint32_t(c >> 11) << 3;
    uint32_t g6 = (c >> 5) & 0x3F;
    // Green has 6 bits, so after the shift its top 2 bits refill the low 2: 0x3F becomes 0xFC |
    // 0x03 = 0xFF.
    uint32_t g = g6 << 2 | g6 >> 4;
    uint32_t b = uint32_t(c & 0x1F) << 3;
    return r | g << 8 | b << 16 | alpha << 24;
}

// (weight0 x c0 + weight1 x c1) x 21 >> 6 on each colour byte, with weights summing to 3: the
// division by 3 without a divide. Bytes 0 and 2 share one word (16 bits apart, no overlap) and
// byte 1 is done alone; the alpha byte is taken as given.
uint32_t blendThirds(uint32_t c0, uint32_t c1, uint32_t w0, uint32_t w1, uint32_t alpha)
{
    // Each byte sum is at most 3 x 255 = 765, and 765 x 21 = 16065 fits in 16 bits, so the red and
    // blue lanes cannot carry into each other; the mask drops the bits shifted down from the upper
    // lane.
    uint32_t rb = ((w0 * (c0 & 0xFF00FF) + w1 * (c1 & 0xFF00FF)) * 21 >> 6) & 0xFF00FF;
    uint32_t g = ((w0 * (c0 >> 8 & 0xFF) + w1 * (c1 >> 8 & 0xFF)) * 21 >> 6) & 0xFF;
    return rb | g << 8 | alpha << 24;
}

void storeWord(uint8_t* p, uint32_t word)
{
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
}

void decodeColourBlock(const uint8_t* block, uint8_t* rgba, bool dxt1)
{
    uint16_t c0 = readLE16(block);
    uint16_t c1 = readLE16(block + 2);
    uint32_t indices = readLE32(block + 4);
    // DXT1 colours are opaque; for DXT3 and DXT5 alpha stays 0 here and is written by the alpha
    // decoder afterwards.
    uint32_t alpha = dxt1 ? 255 : 0;

    uint32_t colours[4];
    colours[0] = expand565(c0, alpha);
    colours[1] = expand565(c1, alpha);
    // The end points are compared as raw 16-bit words; DXT3 and DXT5 always take the four-colour
    // form.
    if (!dxt1 || c0 > c1) {
        colours[2] = blendThirds(colours[0], colours[1], 2, 1, alpha);
        colours[3] = blendThirds(colours[0], colours[1], 1, 2, alpha);
    } else {
        // Three-colour form: colour 2 is the byte-wise mean of the end points, and colour 3 is all
        // zero, transparent black.
        uint32_t half = 0;
        for (int shift = 0; shift < 24; shift += 8)
            half |= (((colours[0] >> shift & 0xFF) + (colours[1] >> shift & 0xFF)) >> 1) << shift;
        colours[2] = half | alpha << 24;
        colours[3] = 0;
    }
    // Pixel 0 takes the lowest 2 bits of the index word, so shifting by 2 each step walks the 16
    // pixels in row order.
    for (int i = 0; i < 16; ++i, indices >>= 2)
        storeWord(rgba + i * 4, colours[indices & 3]);
}

} // namespace

void s3tcDecodeExplicitAlpha(const uint8_t* alphaBlock, uint8_t* rgba)
{
    for (int i = 0; i < 16; ++i) {
        // Two pixels share a byte, the even one in the low nibble; 15 x 17 = 255, so 0..15 spans
        // 0..255 exactly.
        uint8_t nibble = (alphaBlock[i / 2] >> (i % 2 * 4)) & 0xF;
        rgba[i * 4 + 3] = uint8_t(nibble * 17);
    }
}

void s3tcDecodeInterpolatedAlpha(const uint8_t* alphaBlock, uint8_t* rgba)
{
    uint32_t a0 = alphaBlock[0];
    uint32_t a1 = alphaBlock[1];
    uint8_t values[8] = {uint8_t(a0), uint8_t(a1)};
    // With a0 > a1, six interpolated values fill slots 2 to 7; for a0 = 255 and a1 = 0, slot 2 is
    // 6 x 255 / 7 = 218.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            values[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            values[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
        // Otherwise four interpolated values fill slots 2 to 5, and slots 6 and 7 are fixed at 0
        // and 255.
        values[6] = 0;
        values[7] = 255;
    }
    // The 48 index bits are gathered little-endian into one word and taken 3 at a time, pixel 0
    // first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(alphaBlock[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i, bits >>= 3)
        rgba[i * 4 + 3] = values[bits & 7];
}

std::size_t s3tcEncodedSize(int width, int height, S3TCDecodeFlag flag)
{
    return blockTilesSize(width, height, flag == S3TCDecodeFlag::DXT1 ? 8 : 16);
}

void s3tcDecodeBlock(const uint8_t* block, uint8_t* rgba, S3TCDecodeFlag flag)
{
    switch (flag) {
    case S3TCDecodeFlag::DXT1:
        decodeColourBlock(block, rgba, true);
        break;
    case S3TCDecodeFlag::DXT3:
        decodeColourBlock(block + 8, rgba, false);
        s3tcDecodeExplicitAlpha(block, rgba);
        break;
    case S3TCDecodeFlag::DXT5:
        decodeColourBlock(block + 8, rgba, false);
        s3tcDecodeInterpolatedAlpha(block, rgba);
        break;
    }
}

bool s3tcDecode(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, int width, int height,
                S3TCDecodeFlag flag)
{
    if (flag != S3TCDecodeFlag::DXT1 && flag != S3TCDecodeFlag::DXT3 && flag != S3TCDecodeFlag::DXT5)
        return false;
    // An empty size succeeds before the pointers or the length are looked at, so null buffers are
    // accepted for it.
    if (width < 1 || height < 1)
        return true;
    if (!encoded || !decoded || encodedLength < s3tcEncodedSize(width, height, flag))
        return false;

    decodeBlockTiles(encoded, decoded, width, height, flag == S3TCDecodeFlag::DXT1 ? 8 : 16,
                     [flag](const uint8_t* block, uint8_t* rgba) { s3tcDecodeBlock(block, rgba, flag); });
    return true;
}

} // namespace kiln
