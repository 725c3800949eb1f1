// The 4 x 4 tile walk shared by the block-compressed formats that decode to RGBA8888.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kiln {

// Bytes a width x height level takes at blockSize bytes per started 4 x 4 tile; 0 for a size
// below 1.
inline std::size_t blockTilesSize(int width, int height, std::size_t blockSize)
{
    if (width < 1 || height < 1)
        return 0;
    return (std::size_t(width) + 3) / 4 * ((std::size_t(height) + 3) / 4) * blockSize;
}

// Decodes the blocks of one level, tile row by tile row, into width x height RGBA pixels.
// decodeBlock(block, rgba) writes the 16 pixels of one block row by row; the part of a tile that
// lies outside the level is dropped. The caller has checked the sizes.
template <class DecodeBlock>
void decodeBlockTiles(const uint8_t* encoded, uint8_t* decoded, int width, int height, std::size_t blockSize,
                      DecodeBlock decodeBlock)
{
    const std::size_t stride = std::size_t(width) * 4;
    uint8_t block[64];
    for (int y = 0; y < height; y += 4) {
        const int rows = height - y < 4 ? height - y : 4;
        for (int x = 0; x < width; x += 4, encoded += blockSize) {
            decodeBlock(encoded, block);
            const int columns = width - x < 4 ? width - x : 4;
            uint8_t* out = decoded + std::size_t(y) * stride + std::size_t(x) * 4;
            for (int row = 0; row < rows; ++row)
                std::memcpy(out + row * stride, block + row * 16, std::size_t(columns) * 4);
        }
    }
}

} // namespace kiln
