#include "kiln/render/ETC1.h"

#include "kiln/render/ByteOrder.h"

#include <cstring>

namespace kiln {

namespace {

// Modifier pairs by table codeword: the small and the large step.
constexpr int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// Differential mode: the 3-bit signed offset of the second base colour.
constexpr int kDeltas[8] = {0, 1, 2, 3, -4, -3, -2, -1};

int expand4(int v) { return v << 4 | v; }
int expand5(int v) { return v << 3 | v >> 2; }

uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One half of a block: the 2 x 4 (side by side) or 4 x 2 (flipped, stacked) pixels that share a
// base colour and a modifier table. Pixel indices run down the columns: bit x * 4 + y of the low
// word is the index's low bit, bit x * 4 + y + 16 its high bit.
void etc1DecodeSubblock(const int base[3], int table, uint32_t indices, bool flipped, bool second, uint8_t* rgb)
{
    const int xStart = !flipped && second ? 2 : 0;
    const int yStart = flipped && second ? 2 : 0;
    const int xEnd = flipped ? 4 : xStart + 2;
    const int yEnd = flipped ? yStart + 2 : 4;
    for (int y = yStart; y < yEnd; ++y) {
        for (int x = xStart; x < xEnd; ++x) {
            const int bit = x * 4 + y;
            const int low = (indices >> bit) & 1;
            const int high = (indices >> (bit + 16)) & 1;
            const int step = kModifiers[table][low];
            const int modifier = high ? -step : step;
            uint8_t* p = rgb + (y * 4 + x) * 3;
            p[0] = clampByte(base[0] + modifier);
            p[1] = clampByte(base[1] + modifier);
            p[2] = clampByte(base[2] + modifier);
        }
    }
}

} // namespace

void etc1DecodeBlock(const uint8_t* block, uint8_t* rgb)
{
    const uint32_t high = readBE32(block);
    const uint32_t low = readBE32(block + 4);
    int first[3], second[3];
    if (high & 2) {
        // Differential: 5-bit base colour and a 3-bit signed offset per channel. An offset that
        // leaves 0..31 is not valid ETC1; it wraps rather than reading outside any table.
        for (int c = 0; c < 3; ++c) {
            const int shift = 27 - c * 8;
            const int value = (high >> shift) & 0x1F;
            first[c] = expand5(value);
            second[c] = expand5((value + kDeltas[(high >> (shift - 3)) & 7]) & 0x1F);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            const int shift = 28 - c * 8;
            first[c] = expand4((high >> shift) & 0xF);
            second[c] = expand4((high >> (shift - 4)) & 0xF);
        }
    }
    const bool flipped = high & 1;
    etc1DecodeSubblock(first, (high >> 5) & 7, low, flipped, false, rgb);
    etc1DecodeSubblock(second, (high >> 2) & 7, low, flipped, true, rgb);
}

std::size_t etc1EncodedSize(uint32_t width, uint32_t height)
{
    return (std::size_t(width) + 3) / 4 * ((std::size_t(height) + 3) / 4) * 8;
}

int etc1DecodeImage(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, uint32_t width,
                    uint32_t height, uint32_t pixelSize, uint32_t stride)
{
    if (pixelSize != 2 && pixelSize != 3)
        return -1;
    if (std::size_t(stride) < std::size_t(width) * pixelSize)
        return -1;
    if (width == 0 || height == 0)
        return 0;
    if (!encoded || !decoded || encodedLength < etc1EncodedSize(width, height))
        return -1;

    uint8_t block[48];
    for (uint32_t y = 0; y < height; y += 4) {
        const uint32_t rows = height - y < 4 ? height - y : 4;
        for (uint32_t x = 0; x < width; x += 4, encoded += 8) {
            etc1DecodeBlock(encoded, block);
            const uint32_t columns = width - x < 4 ? width - x : 4;
            for (uint32_t row = 0; row < rows; ++row) {
                uint8_t* out = decoded + std::size_t(y + row) * stride + std::size_t(x) * pixelSize;
                const uint8_t* in = block + row * 12;
                if (pixelSize == 3) {
                    std::memcpy(out, in, columns * 3);
                    continue;
                }
                for (uint32_t column = 0; column < columns; ++column, in += 3) {
                    const uint16_t v = uint16_t((in[0] & 0xF8) << 8 | (in[1] & 0xFC) << 3 | in[2] >> 3);
                    out[column * 2] = uint8_t(v);
                    out[column * 2 + 1] = uint8_t(v >> 8);
                }
            }
        }
    }
    return 0;
}

bool etc1IsValidPKM(const uint8_t* header)
{
    if (!header || std::memcmp(header, "PKM 10", 6) != 0 || readBE16(header + 6) != 0)
        return false;
    const uint32_t encodedWidth = readBE16(header + 8);
    const uint32_t encodedHeight = readBE16(header + 10);
    const uint32_t width = readBE16(header + 12);
    const uint32_t height = readBE16(header + 14);
    return encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height && encodedHeight - height < 4;
}

uint32_t etc1GetPKMWidth(const uint8_t* header) { return readBE16(header + 12); }
uint32_t etc1GetPKMHeight(const uint8_t* header) { return readBE16(header + 14); }

} // namespace kiln
