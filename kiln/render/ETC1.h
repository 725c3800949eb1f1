// ETC1 (OES_compressed_ETC1_RGB8_texture) decoding and the PKM file header.
//
// PKM header, 16 bytes, big-endian: "PKM 10", u16 format (0 = ETC1 RGB), u16 encoded width and
// height (the sizes rounded up to whole 4 x 4 blocks), u16 width and height.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {

constexpr std::size_t kETC1PKMHeaderSize = 16;

// Bytes of ETC1 data a width x height image takes: 8 per started 4 x 4 block.
std::size_t etc1EncodedSize(uint32_t width, uint32_t height);

// Decodes width x height pixels from the blocks in row-major order. pixelSize 3 writes RGB888,
// pixelSize 2 little-endian RGB565; output row y starts at decoded + y * stride. 0 on success; -1,
// with nothing written, for another pixel size, a stride below width x pixelSize, or fewer than
// etc1EncodedSize bytes of input.
int etc1DecodeImage(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, uint32_t width,
                    uint32_t height, uint32_t pixelSize, uint32_t stride);

// One 8-byte block into 4 x 4 RGB888 pixels (48 bytes), row by row.
void etc1DecodeBlock(const uint8_t* block, uint8_t* rgb);

// Whether the 16 bytes at header are a PKM header this decoder reads.
bool etc1IsValidPKM(const uint8_t* header);
uint32_t etc1GetPKMWidth(const uint8_t* header);
uint32_t etc1GetPKMHeight(const uint8_t* header);

} // namespace kiln
