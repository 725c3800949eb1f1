/*
 * Reads an in-memory TGA in fixed steps. The header gives type, size, depth and orientation, plus
 * the pixel offset. The data is then checked against the least it must hold, and raw or run-length
 * pixels are converted one at a time into a zeroed buffer. Finally the rows are put top first and
 * left first. Apart from a null buffer or a failed allocation of the record, every outcome returns
 * the record with a status, and any failure frees its pixels.
 */
#include "kiln/render/TGA.h"

#include "kiln/render/ByteOrder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kiln {

namespace {

// One stored pixel into its output form: blue-green-red(-alpha) to red first, and 16-bit
// A1R5G5B5 to GL's R5G5B5A1 (opaque when the file gives its pixels no alpha bit).
inline void putPixel(const unsigned char* in, unsigned char* out, unsigned bytesPerPixel, bool opaque)
{
    switch (bytesPerPixel) {
    case 4:
        out[3] = in[3];
        // Alpha is copied first and the colour bytes are swapped below it, so 32-bit pixels share
        // the 24-bit path.
        [[fallthrough]];
    case 3:
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        break;
    case 2: {
        const uint16_t v = readLE16(in);
        // The five-bit colours move up one bit and the alpha bit goes to bit 0: 0xFC00 (alpha set,
        // full red) becomes 0xF801. Opaque files force bit 0 to 1. The word is stored in native
        // order, as GL reads 16-bit packed types.
        const uint16_t word = uint16_t((v & 0x7FFF) << 1 | (opaque ? 1 : v >> 15));
        std::memcpy(out, &word, 2);
        break;
    }
    default:
        out[0] = in[0];
        break;
    }
}

} // namespace

std::size_t tgaLoadHeader(const unsigned char* buffer, std::size_t length, TGAImageInfo* info)
{
    if (length < kTGAHeaderSize)
        return 0;
    info->type = buffer[2];
    info->width = readLE16(buffer + 12);
    info->height = readLE16(buffer + 14);
    info->pixelDepth = buffer[16];
    // Bit 5 of the descriptor: rows stored top first. Without it the bottom row comes first.
    info->flipped = (buffer[17] & 0x20) == 0;
    // Bit 4: the origin is at the right, each row stored right to left.
    info->mirrored = (buffer[17] & 0x10) != 0;
    info->alphaBits = buffer[17] & 0x0F;

    // Byte 0 is the length of the identification field, which is skipped along with the header.
    std::size_t offset = kTGAHeaderSize + buffer[0];
    // Byte 1 marks a colour map. Its entry count (bytes 5-6) and entry size in bits (byte 7,
    // rounded up to whole bytes, so 15 bits take 2) are skipped too.
    if (buffer[1] != 0) {
        const std::size_t entries = readLE16(buffer + 5);
        const std::size_t entryBytes = (std::size_t(buffer[7]) + 7) / 8;
        offset += entries * entryBytes;
    }
    // Never 0 once the length check has passed, since the header alone is 18 bytes; whether offset
    // lies inside the buffer is checked by tgaLoadImageData.
    return offset;
}

bool tgaLoadImageData(const unsigned char* buffer, std::size_t length, std::size_t offset, TGAImageInfo* info)
{
    const unsigned bpp = info->pixelDepth / 8;
    const std::size_t total = std::size_t(info->width) * info->height;
    const bool opaque = info->alphaBits == 0;
    unsigned char* out = info->imageData;
    if (offset > length)
        return false;

    // Any type but 10 is read as raw; tgaLoadBuffer has already limited it to 2 and 3, and the
    // depth to whole bytes.
    if (info->type != 10) {
        // Dividing instead of multiplying keeps total x bpp from overflowing.
        if ((length - offset) / bpp < total)
            return false;
        const unsigned char* in = buffer + offset;
        if (bpp == 1) {
            std::memcpy(out, in, total);
            return true;
        }
        for (std::size_t i = 0; i < total; ++i, in += bpp, out += bpp)
            putPixel(in, out, bpp, opaque);
        return true;
    }

    std::size_t written = 0;
    std::size_t pos = offset;
    while (written < total) {
        if (pos >= length)
            return false;
        const unsigned header = buffer[pos++];
        // The low 7 bits give 1 to 128 pixels. Bit 7 set means one pixel repeated; clear means
        // that many pixels stored in turn.
        std::size_t count = (header & 0x7F) + 1;
        // A packet never runs past the last pixel, whatever the file says.
        if (count > total - written)
            count = total - written;
        if (header & 0x80) {
            if (length - pos < bpp)
                return false;
            unsigned char pixel[4];
            // The repeated pixel is converted once into a scratch pixel and then copied count
            // times.
            putPixel(buffer + pos, pixel, bpp, opaque);
            pos += bpp;
            for (std::size_t i = 0; i < count; ++i, out += bpp)
                std::memcpy(out, pixel, bpp);
        } else {
            if ((length - pos) / bpp < count)
                return false;
            for (std::size_t i = 0; i < count; ++i, pos += bpp, out += bpp)
                putPixel(buffer + pos, out, bpp, opaque);
        }
        written += count;
    }
    return true;
}

bool tgaFlipImage(TGAImageInfo* info)
{
    const std::size_t rowBytes = std::size_t(info->width) * (info->pixelDepth / 8);
    // A zero-width row still gets a one-byte scratch buffer, so a null return always means the
    // allocation failed.
    auto* scratch = static_cast<unsigned char*>(std::malloc(rowBytes ? rowBytes : 1));
    if (!scratch)
        return false;
    unsigned char* top = info->imageData;
    unsigned char* bottom = info->imageData + (std::size_t(info->height) - 1) * rowBytes;
    // The two pointers meet in the middle; with one row they start equal and nothing moves.
    for (; top < bottom; top += rowBytes, bottom -= rowBytes) {
        std::memcpy(scratch, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch, rowBytes);
    }
    std::free(scratch);
    info->flipped = false;
    return true;
}

void tgaMirrorImage(TGAImageInfo* info)
{
    const std::size_t bpp = info->pixelDepth / 8;
    const std::size_t rowBytes = std::size_t(info->width) * bpp;
    // Pixels are swapped whole, bpp bytes at a time, from both ends of each row; a one-pixel row
    // is left as it is.
    for (std::size_t y = 0; y < info->height; ++y) {
        unsigned char* left = info->imageData + y * rowBytes;
        unsigned char* right = left + rowBytes - bpp;
        for (; left < right; left += bpp, right -= bpp)
            std::swap_ranges(left, left + bpp, right);
    }
    info->mirrored = false;
}

TGAImageInfo* tgaLoadBuffer(const unsigned char* buffer, std::size_t length, int maxDimension)
{
    if (!buffer)
        return nullptr;
    auto* info = new (std::nothrow) TGAImageInfo();
    if (!info)
        return nullptr;

    const std::size_t offset = tgaLoadHeader(buffer, length, info);
    if (offset == 0) {
        info->status = TGAImageInfo::kBadHeader;
        return info;
    }
    if (info->type == 1) {
        info->status = TGAImageInfo::kColourMapped;
        return info;
    }
    // Colour-mapped data has already been reported by its own status before these type and depth
    // checks.
    const unsigned depth = info->pixelDepth;
    if ((info->type != 2 && info->type != 3 && info->type != 10) ||
        (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        info->status = TGAImageInfo::kUnsupported;
        return info;
    }
    if (info->width == 0 || info->height == 0 || info->width > maxDimension || info->height > maxDimension) {
        info->status = TGAImageInfo::kBadHeader;
        return info;
    }

    // Refuse data that cannot hold every pixel before taking memory for them: raw data needs every
    // byte, run-length data at least one full packet (header and one pixel) per 128 pixels.
    const unsigned bpp = depth / 8;
    const std::size_t total = std::size_t(info->width) * info->height;
    const std::size_t available = offset < length ? length - offset : 0;
    // For example, 100 x 100 run-length pixels of 24 bits need at least (10000 + 127) / 128 = 79
    // packets of 4 bytes, 316 bytes, while raw data needs all 30000.
    const std::size_t least = info->type == 10 ? (total + 127) / 128 * (1 + bpp) : total * bpp;
    if (available < least) {
        info->status = TGAImageInfo::kShortData;
        return info;
    }

    // The pixels start zeroed, total x bpp bytes; a failed allocation is reported as a bad header.
    info->imageData = static_cast<unsigned char*>(std::calloc(total, bpp));
    if (!info->imageData) {
        info->status = TGAImageInfo::kBadHeader;
        return info;
    }
    // The flip comes before the mirror, and both run only once every pixel is in place; a failed
    // flip drops the pixels too.
    if (!tgaLoadImageData(buffer, length, offset, info))
        info->status = TGAImageInfo::kShortData;
    else if (info->flipped && !tgaFlipImage(info))
        info->status = TGAImageInfo::kBadHeader;
    else if (info->mirrored)
        tgaMirrorImage(info);

    // Whatever failed, the record goes back holding no pixels, so tgaDestroy then frees only the
    // record.
    if (info->status != TGAImageInfo::kOk) {
        std::free(info->imageData);
        info->imageData = nullptr;
    }
    return info;
}

void tgaDestroy(TGAImageInfo* info)
{
    if (!info)
        return;
    std::free(info->imageData);
    delete info;
}

} // namespace kiln
