// Image files made in memory for the image tests, the fuzz corpus and the benchmarks: written with
// the real encoders (libpng, libjpeg, libtiff, libwebp, zlib) or laid out by hand from the
// container formats' header tables (PVR, DDS, KTX, PKM, TGA, KLZ).
#pragma once

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kiln::test {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x1234 gives 34 12. Bits above 16 are dropped, and b must already hold at + 2
// bytes.
inline void putLE16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void putLE32(Bytes& b, size_t at, uint32_t v)
{
    // Byte i takes bits 8i to 8i + 7 of v, so 0x11223344 gives 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline void putLE64(Bytes& b, size_t at, uint64_t v)
{
    // The low 32-bit half goes first, as little-endian order needs.
    putLE32(b, at, uint32_t(v));
    putLE32(b, at + 4, uint32_t(v >> 32));
}
inline void putBE16(Bytes& b, size_t at, uint32_t v)
{
    // High byte first: 0x1234 gives 12 34.
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void putBE32(Bytes& b, size_t at, uint32_t v)
{
    // The shift starts at 24, so byte 0 holds the top byte of v.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// ---- PNG ---------------------------------------------------------------------------------------

struct PngOptions {
    bool interlaced = false;
    // Written as a PLTE chunk only when not empty.
    std::vector<png_color> palette;
    Bytes transparency; // tRNS entries for a palette image
};

// rows: height rows of packed samples in PNG's own layout (16-bit samples big-endian, sub-byte
// samples packed from the high bits).
inline Bytes encodePng(int width, int height, int colorType, int bitDepth, const Bytes& rows,
                       const PngOptions& options = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No long-jump target: a libpng error here aborts the test program.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            // libpng hands each piece of encoded output to this callback, which appends it to out
            // through the io pointer; no flush function is given.
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!options.palette.empty())
        png_set_PLTE(png, info, options.palette.data(), int(options.palette.size()));
    if (!options.transparency.empty())
        png_set_tRNS(png, info, options.transparency.data(), int(options.transparency.size()), nullptr);
    // The header chunks must be written before any row.
    png_write_info(png, info);
    // Row length is derived, not given: a 4 x 2 RGBA image with 8-bit samples has 32 bytes, so 16
    // per row. rows must hold height rows of equal length.
    const size_t rowBytes = rows.size() / size_t(height);
    std::vector<png_bytep> pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        pointers[size_t(y)] = const_cast<png_bytep>(rows.data() + size_t(y) * rowBytes);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG --------------------------------------------------------------------------------------

inline Bytes encodeJpeg(int width, int height, int components, const Bytes& pixels, int quality = 95)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard error manager ends the program on a fatal libjpeg error.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes; the bytes are
    // copied out and the buffer freed below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    // Any count other than 1 is taken as RGB, so colour input must be three bytes per pixel.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it must be set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row offset is scanline times width times components: row 2 of a 10-pixel RGB image
        // starts at byte 60.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Four-component JPEG: pixels are C, M, Y, K bytes as given. Stored as CMYK or, with ycck, as YCCK;
// adobeMarker writes the APP14 marker by which readers know the Adobe convention (inverted values).
inline Bytes encodeJpegCMYK(int width, int height, const Bytes& pixels, bool ycck, bool adobeMarker = true)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // This picks the stored colour space after the defaults; with ycck the CMYK input is converted
    // to YCCK.
    jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace sets the Adobe marker flag for these spaces itself, so the choice is
    // made after that call to take effect.
    info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width * 4));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// ---- TIFF --------------------------------------------------------------------------------------

struct TiffOptions {
    int tileSize = 0;     // square tiles of this many pixels (a multiple of 16) instead of one strip
    bool bigTiff = false; // the 64-bit layout ("II" 0x2B 0)
    int samples = 4;      // 3: RGB, pixels given without alpha
};

// RGBA with unassociated (straight) alpha (or RGB), uncompressed, written through a temporary file.
inline Bytes encodeTiffRGBA(int width, int height, const Bytes& pixels, const TiffOptions& options = {})
{
    // mkstemp replaces the trailing X characters in place, so the template must be a writable
    // array.
    char path[] = "/tmp/kiln-tiff-XXXXXX";
    int fd = mkstemp(path);
    // If no temporary file can be made, the result is empty.
    if (fd < 0)
        return {};
    // The descriptor is closed because TIFFOpen reopens the file by name.
    close(fd);
    Bytes out;
    // Mode "w8" writes BigTIFF. If opening fails, out stays empty and the file is still removed
    // below.
    if (TIFF* tif = TIFFOpen(path, options.bigTiff ? "w8" : "w")) {
        const size_t samples = size_t(options.samples);
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        // The fourth sample is declared as unassociated alpha only when there are four samples.
        if (samples == 4)
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // Bytes per source row: a 5-pixel RGBA image has 20.
        const size_t rowBytes = size_t(width) * samples;
        if (const int tile = options.tileSize) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
            TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
            Bytes buffer(size_t(tile) * size_t(tile) * samples);
            for (int ty = 0; ty < height; ty += tile) {
                for (int tx = 0; tx < width; tx += tile) {
                    // The buffer is zeroed for each tile, so the parts of edge tiles past the
                    // image are zero.
                    std::fill(buffer.begin(), buffer.end(), uint8_t(0));
                    // Edge tiles are clipped: a 40-wide image with 16-pixel tiles has tiles at 0,
                    // 16 and 32, the last copying 8 pixels per row.
                    const int w = std::min(tile, width - tx), h = std::min(tile, height - ty);
                    for (int y = 0; y < h; ++y)
                        std::memcpy(&buffer[size_t(y) * size_t(tile) * samples],
                                    &pixels[size_t(ty + y) * rowBytes + size_t(tx) * samples], size_t(w) * samples);
                    // Tile positions are given in pixels, not tile indices.
                    TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, 0);
                }
            }
        } else {
            // Without tiles, the whole image is written as a single strip.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
            for (int y = 0; y < height; ++y)
                TIFFWriteScanline(tif, const_cast<uint8_t*>(pixels.data() + size_t(y) * rowBytes), uint32_t(y), 0);
        }
        // The file is closed before reading, so everything written is on disk.
        TIFFClose(tif);
        if (FILE* f = std::fopen(path, "rb")) {
            uint8_t chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                out.insert(out.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    // The temporary file is removed on every path after it was created.
    std::remove(path);
    return out;
}

// ---- WebP --------------------------------------------------------------------------------------

inline Bytes encodeWebpLossless(int width, int height, const Bytes& rgba)
{
    uint8_t* output = nullptr;
    // The row stride is width * 4, so rgba must hold tightly packed rows.
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    Bytes out(output, output + size);
    // The encoder's buffer is freed with WebPFree after its bytes are copied.
    WebPFree(output);
    return out;
}

// ---- Wrappers ----------------------------------------------------------------------------------

inline Bytes deflateBytes(const Bytes& in, int windowBits)
{
    z_stream stream{};
    // windowBits picks the wrapper: 15 gives a zlib stream, and adding 16 gives a gzip stream.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 32 bytes of slack lets a single Z_FINISH call write the whole stream.
    Bytes out(deflateBound(&stream, uLong(in.size())) + 32);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = uInt(in.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // The buffer is cut to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline Bytes gzipBytes(const Bytes& in) { return deflateBytes(in, 15 + 16); }
inline Bytes zlibBytes(const Bytes& in) { return deflateBytes(in, 15); }

// A "KLZ!" container: the header fields as given, then the zlib stream of the content.
inline Bytes klzWrap(const Bytes& content, uint16_t type = 0, uint16_t version = 2, char magic = '!',
                     int64_t declaredLength = -1)
{
    // A 16-byte header, zeroed, so bytes 8 to 11 stay zero.
    Bytes out(16, 0);
    std::memcpy(out.data(), "KLZ", 3);
    out[3] = uint8_t(magic);
    putBE16(out, 4, type);
    putBE16(out, 6, version);
    // A negative declaredLength writes the real content size (100 bytes of content gives 100); any
    // other value is written as given, so the header can disagree with the data.
    putBE32(out, 12, uint32_t(declaredLength < 0 ? int64_t(content.size()) : declaredLength));
    // The body is a zlib stream, not a gzip one.
    append(out, zlibBytes(content));
    return out;
}

// ---- Texture containers ------------------------------------------------------------------------

inline Bytes pvr3File(uint64_t pixelFormatId, int width, int height, uint32_t levels, const Bytes& levelData,
                      uint32_t flags = 0, const Bytes& metadata = {})
{
    // The 52-byte header holds little-endian fields, then the metadata, then the level data.
    Bytes out(52, 0);
    putLE32(out, 0, 0x03525650);
    putLE32(out, 4, flags);
    putLE64(out, 8, pixelFormatId);
    // Height is written before width.
    putLE32(out, 24, uint32_t(height));
    putLE32(out, 28, uint32_t(width));
    putLE32(out, 32, 1);
    putLE32(out, 36, 1);
    putLE32(out, 40, 1);
    putLE32(out, 44, levels);
    putLE32(out, 48, uint32_t(metadata.size()));
    append(out, metadata);
    append(out, levelData);
    return out;
}

inline Bytes pvr2File(uint32_t code, int width, int height, const Bytes& levelData, int64_t declaredLength = -1)
{
    // The header's first field is its own size, 52; height again comes before width.
    Bytes out(52, 0);
    putLE32(out, 0, 52);
    putLE32(out, 4, uint32_t(height));
    putLE32(out, 8, uint32_t(width));
    putLE32(out, 16, code);
    // As in klzWrap, a negative declaredLength writes the real data size.
    putLE32(out, 20, uint32_t(declaredLength < 0 ? int64_t(levelData.size()) : declaredLength));
    std::memcpy(out.data() + 44, "PVR!", 4);
    putLE32(out, 48, 1);
    append(out, levelData);
    return out;
}

inline Bytes ddsFile(const char fourCC[4], int width, int height, uint32_t levels, const Bytes& blocks)
{
    // A 4-byte tag followed by a 124-byte header, which is the size written at offset 4.
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLE32(out, 4, 124);
    putLE32(out, 12, uint32_t(height));
    putLE32(out, 16, uint32_t(width));
    putLE32(out, 28, levels);
    // The pixel-format block starts at offset 76 with its own size.
    putLE32(out, 76, 32);
    putLE32(out, 80, 4); // pixel format flags: four-character code
    // Exactly four bytes are copied, so fourCC needs no terminator.
    std::memcpy(out.data() + 84, fourCC, 4);
    append(out, blocks);
    return out;
}

// A DDS file whose four-character code is "DX10", with the extended header naming the DXGI format
// of its blocks (71 BC1, 74 BC2, 77 BC3 and their typeless and sRGB neighbours).
inline Bytes ddsDX10File(uint32_t dxgiFormat, int width, int height, uint32_t levels, const Bytes& blocks)
{
    // The base is built with no blocks, so the extended header lands between the main header and
    // the block data.
    Bytes out = ddsFile("DX10", width, height, levels, {});
    Bytes extended(20, 0);
    putLE32(extended, 0, dxgiFormat);
    putLE32(extended, 4, 3);  // a 2D texture
    putLE32(extended, 12, 1); // one element
    append(out, extended);
    append(out, blocks);
    return out;
}

// levels: the block bytes of each level; each gets its 4-byte size field in front.
inline Bytes ktxFile(uint32_t internalFormat, int width, int height, const std::vector<Bytes>& levels,
                     const Bytes& keyValues = {}, int64_t declaredLevels = -1)
{
    static const uint8_t identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes out(64, 0);
    std::memcpy(out.data(), identifier, 12);
    // The endianness word is written little-endian, which marks the file's own byte order.
    putLE32(out, 12, 0x04030201);
    putLE32(out, 28, internalFormat);
    putLE32(out, 36, uint32_t(width));
    putLE32(out, 40, uint32_t(height));
    putLE32(out, 52, 1);
    // A negative declaredLevels writes the real level count; other values can disagree with the
    // levels appended.
    putLE32(out, 56, uint32_t(declaredLevels < 0 ? int64_t(levels.size()) : declaredLevels));
    // Key-value bytes are appended raw; the caller lays them out.
    putLE32(out, 60, uint32_t(keyValues.size()));
    append(out, keyValues);
    for (const Bytes& level : levels) {
        Bytes size(4);
        // Each level is preceded by its byte count: an 8-byte level gives 08 00 00 00, then its 8
        // bytes.
        putLE32(size, 0, uint32_t(level.size()));
        append(out, size);
        append(out, level);
    }
    return out;
}

inline Bytes pkmFile(int width, int height, const Bytes& blocks, int format = 0)
{
    Bytes out(16, 0);
    std::memcpy(out.data(), "PKM 10", 6);
    putBE16(out, 6, uint32_t(format));
    // Padded sizes round up to a multiple of 4 (5 gives 8, 8 stays 8); the real width and height
    // follow at 12 and 14, all big-endian.
    putBE16(out, 8, uint32_t((width + 3) & ~3));
    putBE16(out, 10, uint32_t((height + 3) & ~3));
    putBE16(out, 12, uint32_t(width));
    putBE16(out, 14, uint32_t(height));
    append(out, blocks);
    return out;
}

inline Bytes tgaHeader(uint8_t type, int width, int height, uint8_t depth, uint8_t descriptor, uint8_t idLength = 0)
{
    Bytes out(18, 0);
    out[0] = idLength;
    out[2] = type;
    putLE16(out, 12, uint32_t(width));
    putLE16(out, 14, uint32_t(height));
    out[16] = depth;
    out[17] = descriptor;
    // resize only extends, so the 18 header bytes stay as set and idLength bytes of 'i' follow as
    // the image id.
    out.resize(18 + idLength, 'i');
    return out;
}

// PVR v3 pixel-format ids used by the tests.
constexpr uint64_t kPVR3RGBA8888 = 0x0808080861626772ULL;
constexpr uint64_t kPVR3BGRA8888 = 0x0808080861726762ULL;
constexpr uint64_t kPVR3RGBA4444 = 0x0404040461626772ULL;
constexpr uint64_t kPVR3RGB5A1 = 0x0105050561626772ULL;
constexpr uint64_t kPVR3RGB565 = 0x0005060500626772ULL;
constexpr uint64_t kPVR3RGB888 = 0x0008080800626772ULL;
constexpr uint64_t kPVR3A8 = 0x0000000800000061ULL;
constexpr uint64_t kPVR3I8 = 0x000000080000006CULL;
constexpr uint64_t kPVR3AI88 = 0x000008080000616CULL;

// Deterministic filler pixels.
inline Bytes patternBytes(size_t count, uint32_t seed = 1)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps, so the same seed always gives the same bytes; each output
        // byte is bits 16 to 23 of the state.
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

} // namespace kiln::test
