// Software decoding of S3TC (DXT1, DXT3, DXT5) block-compressed pixels into RGBA8888.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {

enum class S3TCDecodeFlag { DXT1 = 1, DXT3 = 3, DXT5 = 5 };

// Bytes of compressed data a width x height level takes: one 8-byte (DXT1) or 16-byte block per
// started 4 x 4 tile. 0 for a size below 1.
std::size_t s3tcEncodedSize(int width, int height, S3TCDecodeFlag flag);

// Decodes one level into width x height RGBA pixels (4 bytes each, alpha last, row-major). Every
// started 4 x 4 tile is decoded, so sizes that are not multiples of 4 come out whole. False, with
// nothing written, when encodedLength is below s3tcEncodedSize or the flag is unknown.
bool s3tcDecode(const uint8_t* encoded, std::size_t encodedLength, uint8_t* decoded, int width, int height,
                S3TCDecodeFlag flag);

// One block (8 bytes for DXT1, 16 for DXT3 and DXT5: alpha first) into 16 RGBA pixels, row by row.
void s3tcDecodeBlock(const uint8_t* block, uint8_t* rgba, S3TCDecodeFlag flag);

// The two alpha-block forms, shared with ATC: they fill byte 3 of the 16 RGBA pixels.
// Explicit: 4 bits a pixel, scaled by 17.
void s3tcDecodeExplicitAlpha(const uint8_t* alphaBlock, uint8_t* rgba);
// Interpolated: two 8-bit end points and 3-bit indices into the eight values between them.
void s3tcDecodeInterpolatedAlpha(const uint8_t* alphaBlock, uint8_t* rgba);

} // namespace kiln
