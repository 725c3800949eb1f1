// Software decoding of ATC (ATI texture compression) block-compressed pixels into RGBA8888.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {

enum class ATITCDecodeFlag { ATC_RGB = 1, ATC_EXPLICIT_ALPHA = 3, ATC_INTERPOLATED_ALPHA = 5 };

// Bytes of compressed data a width x height level takes: one 8-byte (RGB) or 16-byte block per
// started 4 x 4 tile. 0 for a size below 1.
std::size_t atitcEncodedSize(int width, int height, ATITCDecodeFlag flag);

// Decodes one level into width x height RGBA pixels (4 bytes each, red first, alpha last). Every
// started 4 x 4 tile is decoded. False, with nothing written, when encodedLength is below
// atitcEncodedSize or the flag is unknown.
bool atitcDecode(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, int width, int height,
                 ATITCDecodeFlag flag);

// One block (8 bytes for RGB, 16 for the alpha kinds: alpha first) into 16 RGBA pixels, row by row.
void atitcDecodeBlock(const uint8_t* block, uint8_t* rgba, ATITCDecodeFlag flag);

} // namespace kiln
