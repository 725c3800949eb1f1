// The engine's own TGA reader: true-colour (raw and run-length) and grey images.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {

// What tgaLoadBuffer returns: one heap record the caller frees with tgaDestroy. On success
// imageData holds width x height pixels of pixelDepth / 8 bytes, top row first and each row from the
// left: 32 bits as RGBA, 24 as RGB, 8 as grey, 16 as native 16-bit R5G5B5A1 words. A failed load
// holds no pixels.
struct TGAImageInfo {
    enum Status : uint32_t {
        kOk = 0,
        kShortData = 2,    // pixel data missing or cut short
        kColourMapped = 3, // type 1, not read
        kBadHeader = 4,    // header cut short, a zero or too large size, or no memory
        kUnsupported = 5,  // any other type, or a pixel depth other than 8, 16, 24, 32
    };

    uint32_t status = kOk;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    unsigned char* imageData = nullptr;
    // Rows are still stored bottom first; cleared once they have been put top first.
    bool flipped = false;
    // Each row is still stored right to left; cleared once its pixels have been put left first.
    bool mirrored = false;
    // Alpha bits a pixel declares (descriptor bits 0 to 3). A 16-bit pixel without any has no
    // alpha in its top bit and is opaque.
    uint8_t alphaBits = 0;
};

constexpr std::size_t kTGAHeaderSize = 18;

// Reads a TGA held in memory; null only for a null buffer. Sizes above maxDimension on either side
// are refused before any pixel memory is taken.
TGAImageInfo* tgaLoadBuffer(const unsigned char* buffer, std::size_t length, int maxDimension);
// Frees the record and any pixels it still holds.
void tgaDestroy(TGAImageInfo* info);

// The steps of tgaLoadBuffer. tgaLoadHeader fills type, size, depth and orientation, and returns
// the offset of the pixel data (after the identification field and any colour map), or 0 when the
// header is cut short.
std::size_t tgaLoadHeader(const unsigned char* buffer, std::size_t length, TGAImageInfo* info);
// Reads raw (types 2 and 3) or run-length (type 10) pixels from offset into info->imageData, which
// holds width x height pixels; false when the data ends before every pixel is written.
bool tgaLoadImageData(const unsigned char* buffer, std::size_t length, std::size_t offset, TGAImageInfo* info);
// Reverses the order of the rows; false when no scratch row can be had.
bool tgaFlipImage(TGAImageInfo* info);
// Reverses the order of the pixels within every row.
void tgaMirrorImage(TGAImageInfo* info);

} // namespace kiln
