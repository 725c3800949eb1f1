#include "kiln/render/ATITC.h"

#include "kiln/render/BlockTiles.h"
#include "kiln/render/ByteOrder.h"
#include "kiln/render/S3TC.h"

namespace kiln {

namespace {

struct Colour {
    int r, g, b;
};

// c0: mode bit 15, then red in bits 10-14, green in 5-9, blue in 0-4. Green borrows bit 4 as its
// sixth bit, so the 5:5:5 value spreads over the same range as a 5:6:5 one.
Colour expandC0(uint16_t c0)
{
    return {((c0 >> 10) & 0x1F) << 3, (((c0 >> 4) & 0x3F) << 2) | ((c0 >> 8) & 3), (c0 & 0x1F) << 3};
}

// c1: 5:6:5, red in bits 11-15.
Colour expandC1(uint16_t c1)
{
    int g6 = (c1 >> 5) & 0x3F;
    return {(c1 >> 11) << 3, g6 << 2 | g6 >> 4, (c1 & 0x1F) << 3};
}

Colour blendThirds(Colour a, Colour b, int wa, int wb)
{
    return {(wa * a.r + wb * b.r) * 21 >> 6, (wa * a.g + wb * b.g) * 21 >> 6, (wa * a.b + wb * b.b) * 21 >> 6};
}

// c0 - c1 / 4, channel by channel, held at 0 where c1 / 4 is the larger. Green keeps the fraction of
// c1 / 4 in the subtraction (4 g0 - g1, then / 4), as a packed word with green at bits 8-15 would.
Colour lowerQuarter(Colour c0, Colour c1)
{
    auto atLeastZero = [](int v) { return v < 0 ? 0 : v; };
    return {atLeastZero(c0.r - (c1.r >> 2)), atLeastZero(4 * c0.g - c1.g) >> 2, atLeastZero(c0.b - (c1.b >> 2))};
}

void decodeColourBlock(const uint8_t* block, uint8_t* rgba, uint8_t alpha)
{
    uint16_t raw0 = readLE16(block);
    Colour c0 = expandC0(raw0);
    Colour c1 = expandC1(readLE16(block + 2));
    uint32_t indices = readLE32(block + 4);

    Colour colours[4];
    if (raw0 & 0x8000) {
        colours[0] = {0, 0, 0};
        colours[1] = lowerQuarter(c0, c1);
        colours[2] = c0;
        colours[3] = c1;
    } else {
        colours[0] = c0;
        colours[1] = blendThirds(c0, c1, 2, 1);
        colours[2] = blendThirds(c0, c1, 1, 2);
        colours[3] = c1;
    }
    for (int i = 0; i < 16; ++i, indices >>= 2) {
        const Colour& c = colours[indices & 3];
        uint8_t* p = rgba + i * 4;
        p[0] = uint8_t(c.r);
        p[1] = uint8_t(c.g);
        p[2] = uint8_t(c.b);
        p[3] = alpha;
    }
}

} // namespace

std::size_t atitcEncodedSize(int width, int height, ATITCDecodeFlag flag)
{
    return blockTilesSize(width, height, flag == ATITCDecodeFlag::ATC_RGB ? 8 : 16);
}

void atitcDecodeBlock(const uint8_t* block, uint8_t* rgba, ATITCDecodeFlag flag)
{
    switch (flag) {
    case ATITCDecodeFlag::ATC_RGB:
        decodeColourBlock(block, rgba, 255);
        break;
    case ATITCDecodeFlag::ATC_EXPLICIT_ALPHA:
        decodeColourBlock(block + 8, rgba, 0);
        s3tcDecodeExplicitAlpha(block, rgba);
        break;
    case ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA:
        decodeColourBlock(block + 8, rgba, 0);
        s3tcDecodeInterpolatedAlpha(block, rgba);
        break;
    }
}

bool atitcDecode(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, int width, int height,
                 ATITCDecodeFlag flag)
{
    if (flag != ATITCDecodeFlag::ATC_RGB && flag != ATITCDecodeFlag::ATC_EXPLICIT_ALPHA &&
        flag != ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA)
        return false;
    if (width < 1 || height < 1)
        return true;
    if (!encoded || !decoded || encodedLength < atitcEncodedSize(width, height, flag))
        return false;

    decodeBlockTiles(encoded, decoded, width, height, flag == ATITCDecodeFlag::ATC_RGB ? 8 : 16,
                     [flag](const uint8_t* block, uint8_t* rgba) { atitcDecodeBlock(block, rgba, flag); });
    return true;
}

} // namespace kiln
