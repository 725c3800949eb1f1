/*
 * Turns encoded image bytes into pixels or mipmap levels for a texture. initWithImageData inflates
 * KLZ or gzip input, picks the format from the leading bytes and calls one decoder. That decoder
 * fills the pixel buffer, size, render format and alpha flags, or returns false; on false the
 * image is cleared and _fault names the format. The library formats decode into malloc'd buffers
 * once their dimensions pass getMaxDimension. PVR, DDS and KTX levels go through adoptLevels,
 * which either keeps the inflated input in place (in _allocation, with _data pointing into it) or
 * copies the levels into one packed buffer.
 */
#include "kiln/render/Image.h"

#include "kiln/core/Configuration.h"
#include "kiln/core/Data.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/render/ATITC.h"
#include "kiln/render/ByteOrder.h"
#include "kiln/render/ETC1.h"
#include "kiln/render/S3TC.h"
#include "kiln/render/TGA.h"
#include "kiln/render/ZipUtils.h"

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace kiln {

using PixelFormat = Texture2D::PixelFormat;

// Searched by the low byte of a version 2 header's format field in initWithPVRv2Data; a code
// missing here refuses the file.
const Image::PVR2Format Image::PVR2_PIXEL_FORMATS[11] = {
    {0x1A, PixelFormat::BGRA8888}, {0x12, PixelFormat::RGBA8888}, {0x10, PixelFormat::RGBA4444},
    {0x11, PixelFormat::RGB5A1},   {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},
    {0x1B, PixelFormat::A8},       {0x16, PixelFormat::I8},       {0x17, PixelFormat::AI88},
    {0x18, PixelFormat::PVRTC2A},  {0x19, PixelFormat::PVRTC4A},
};

// Searched by the 64-bit pixel format field of a version 3 header. Ids 0 to 3 are the PVRTC
// entries, which initWithPVRv3Data refuses without PVRTC support.
const Image::PVR3Format Image::PVR3_PIXEL_FORMATS[13] = {
    {0x0808080861726762ULL, PixelFormat::BGRA8888},
    {0x0808080861626772ULL, PixelFormat::RGBA8888},
    {0x0404040461626772ULL, PixelFormat::RGBA4444},
    {0x0105050561626772ULL, PixelFormat::RGB5A1},
    {0x0005060500626772ULL, PixelFormat::RGB565},
    {0x0008080800626772ULL, PixelFormat::RGB888},
    {0x0000000800000061ULL, PixelFormat::A8},
    {0x000000080000006CULL, PixelFormat::I8},
    {0x000008080000616CULL, PixelFormat::AI88},
    {0, PixelFormat::PVRTC2},
    {1, PixelFormat::PVRTC2A},
    {2, PixelFormat::PVRTC4},
    {3, PixelFormat::PVRTC4A},
};

namespace {

// Why bytes of a format did not decode: the decoders refuse truncated data, damaged data and the
// variants this engine does not show alike.
const char* faultOf(Image::Format format)
{
    // A TGA that fails keeps the detected UNKNOWN as its file type, so it gets the default text.
    switch (format) {
    case Image::Format::PNG:
        return "a truncated, damaged or refused PNG image";
    case Image::Format::JPG:
        return "a truncated, damaged or refused JPEG image";
    case Image::Format::TIFF:
        return "a truncated, damaged or refused TIFF image";
    case Image::Format::WEBP:
        return "a truncated, damaged or refused WebP image";
    case Image::Format::PVR:
        return "a truncated, damaged or refused PVR image";
    case Image::Format::ETC:
        return "a truncated, damaged or refused ETC image";
    case Image::Format::S3TC:
        return "a truncated, damaged or refused DDS image";
    case Image::Format::ATITC:
        return "a truncated, damaged or refused KTX image";
    default:
        return "not an image of a known format";
    }
}

constexpr std::int64_t kPVRHeaderSize = 52;
constexpr std::int64_t kDDSHeaderSize = 128;
constexpr std::int64_t kDDSExtendedHeaderSize = 20;
constexpr std::int64_t kKTXHeaderSize = 64;
constexpr uint32_t kPVR3Version = 0x03525650;
constexpr uint32_t kPVR2BGRA8888 = 0x1A;
constexpr uint32_t kPVR2PVRTC2A = 0x18;
constexpr uint32_t kPVR2PVRTC4A = 0x19;
constexpr uint64_t kPVR3BGRA8888 = 0x0808080861726762ULL;

// A value of 0 means no limit is set, and getMaxDimension then asks the configuration. It is
// atomic because decodes started through initWithImageFileThreadSafe read it off the main thread.
std::atomic<int> s_maxDimension{0};

uint64_t readLE64(const unsigned char* p) { return uint64_t(readLE32(p)) | uint64_t(readLE32(p + 4)) << 32; }

bool sizeAllowed(uint64_t width, uint64_t height)
{
    const uint64_t limit = uint64_t(Image::getMaxDimension());
    // Zero is refused as well as anything beyond the limit. With a limit of 4096, 4096 x 1 passes
    // and 4097 x 1 fails.
    return width >= 1 && height >= 1 && width <= limit && height <= limit;
}

// Zero is not a power of two. v & (v - 1) clears the lowest set bit, so 8 & 7 gives 0 while 12 &
// 11 gives 8.
bool isPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// The byte count of one PVR level. PVRTC levels are whole blocks, never fewer than 2 x 2 of them;
// every other format is exactly width x height pixels.
std::int64_t pvrLevelSize(PixelFormat format, int bpp, std::int64_t width, std::int64_t height)
{
    // blockSize counts pixels per block: 8 x 4 for PVRTC2 and 4 x 4 for PVRTC4.
    std::int64_t blockSize = 1, columns = width, rows = height;
    if (format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A) {
        blockSize = 32;
        columns = width / 8;
        rows = height / 4;
    } else if (format == PixelFormat::PVRTC4 || format == PixelFormat::PVRTC4A) {
        blockSize = 16;
        columns = width / 4;
        rows = height / 4;
    } else {
        // RGBA8888 at 4 x 2 and 32 bits gives 4 x 2 x 32 / 8 = 32 bytes.
        return width * height * bpp / 8;
    }
    // PVRTC4 at 8 x 8 and 4 bits gives 2 x 2 blocks of 16 x 4 / 8 = 8 bytes, so 32 bytes. At 4 x 4
    // the block counts rise to the 2 x 2 minimum and the level is still 32 bytes.
    columns = std::max<std::int64_t>(columns, 2);
    rows = std::max<std::int64_t>(rows, 2);
    return columns * rows * (blockSize * bpp / 8);
}

// R, G, B = R, G, B x (A + 1) >> 8 for count RGBA pixels; red and blue share one multiply.
void premultiplyPixels(unsigned char* p, size_t count)
{
    // On a little-endian host the bytes R, G, B, A load as 0xAABBGGRR, so alpha is the top byte.
    for (size_t i = 0; i < count; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        const uint32_t a = (v >> 24) + 1u;
        // Red and blue sit in separate 16-bit lanes. Each product is at most 255 x 256, below
        // 65536, so neither carries into the other. With A = 127 and R = 200: a = 128 and 200 x
        // 128 >> 8 = 100. A = 255 gives a = 256 and leaves the colours exactly as they were.
        const uint32_t rb = ((v & 0x00FF00FFu) * a >> 8) & 0x00FF00FFu;
        const uint32_t g = ((v & 0x0000FF00u) * a >> 8) & 0x0000FF00u;
        v = rb | g | (v & 0xFF000000u);
        std::memcpy(p, &v, 4);
    }
}

bool isPVRTC(PixelFormat format)
{
    return format == PixelFormat::PVRTC2 || format == PixelFormat::PVRTC2A || format == PixelFormat::PVRTC4 ||
           format == PixelFormat::PVRTC4A;
}

// ---- libpng ------------------------------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    // A read past the end raises a libpng error, which long-jumps back to the setjmp in
    // runPngDecode.
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset)
        png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// Library errors return through the long jump without a word; warnings are dropped.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Everything the PNG decode touches across its long jump lives here, in the caller's frame, so the
// values seen after a jump are the ones stored before it.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    size_t rowBytes = 0;
    int colorType = 0;
    bool premultiplied = false;
};

bool runPngDecode(PngDecode& d, PngSource& source)
{
    // setjmp returns nonzero after any libpng error raised below, including pngRead's. d then
    // holds whatever was stored before the jump, for the caller to free.
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_read_fn(d.png, &source, pngRead);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer cannot guess checksums: with them ignored its inputs reach the chunks' contents.
    png_set_crc_action(d.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(d.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    // libpng itself refuses a header wider or taller than the engine allows, before any row buffer
    // is sized.
    const png_uint_32 limit = png_uint_32(Image::getMaxDimension());
    png_set_user_limits(d.png, limit, limit);
    // Every ancillary chunk but tRNS is skipped unread: libpng allocates the others whole, after only
    // a warning about a length beyond its limit, and the pixels need none of them.
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(d.png, d.info);

    int depth = 0, colorType = 0;
    png_get_IHDR(d.png, d.info, &d.width, &d.height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!sizeAllowed(d.width, d.height))
        return false;
    // The transforms below bring every input to 8 bits per channel: gray, gray-alpha, RGB or
    // RGB-alpha, with palette and tRNS expanded to colour and alpha.
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(d.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(d.png);
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(d.png);
    if (depth == 16)
        png_set_strip_16(d.png);
    if (depth < 8)
        png_set_packing(d.png);
    // Needed so that png_read_image fills interlaced rows completely. The pass count decides below
    // whether rows can be premultiplied one at a time.
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);

    d.colorType = png_get_color_type(d.png, d.info);
    d.rowBytes = png_get_rowbytes(d.png, d.info);
    const int channels = png_get_channels(d.png, d.info);
    // Refuses any result the transforms did not bring to whole bytes per channel, so each row is
    // exactly width x channels bytes.
    if (png_get_bit_depth(d.png, d.info) != 8 || d.rowBytes != size_t(d.width) * size_t(channels))
        return false;

    // Both buffers are stored in d before the check, so when one allocation fails the other is
    // still there for the caller to free.
    d.pixels = static_cast<unsigned char*>(std::malloc(d.rowBytes * d.height));
    d.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * d.height));
    if (!d.pixels || !d.rows)
        return false;
    for (png_uint_32 i = 0; i < d.height; ++i)
        d.rows[i] = d.pixels + size_t(i) * d.rowBytes;
    // Interlaced rows are not final until the last pass, and non-RGBA types have no alpha to
    // apply, so these images are read whole.
    if (passes > 1 || d.colorType != PNG_COLOR_TYPE_RGB_ALPHA) {
        png_read_image(d.png, d.rows);
        return true;
    }
    // One pass of RGBA: each row is premultiplied while it is still in the cache.
    for (png_uint_32 i = 0; i < d.height; ++i) {
        png_read_row(d.png, d.rows[i], nullptr);
        premultiplyPixels(d.rows[i], d.width);
    }
    d.premultiplied = true;
    return true;
}

// ---- libjpeg -----------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The manager is the first member of JpegError, so the pointer libjpeg holds also reaches the jump
// buffer.
void jpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Warnings are silent, except that data ending early fails the image instead of being padded out.
void jpegEmitMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegError error{};
    unsigned char* pixels = nullptr;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
};

bool runJpegDecode(JpegDecode& d, const unsigned char* data, size_t length)
{
    // The handlers are installed before setjmp and before the decompressor is created, so an error
    // raised in jpeg_create_decompress already jumps back here.
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = jpegErrorExit;
    d.error.manager.emit_message = jpegEmitMessage;
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
    // Whole-image buffers (progressive files) beyond what the largest allowed image needs fail
    // rather than grow.
    const long limit = long(Image::getMaxDimension());
    // Eight bytes a pixel of the largest allowed image: a limit of 4096 gives 134217728 bytes.
    d.info.mem->max_memory_to_use = limit * limit * 8;
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!sizeAllowed(d.info.image_width, d.info.image_height))
        return false;
    // Print files hold inks: the library gives CMYK (from YCCK too), converted to RGB here.
    const bool inks = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (inks)
        d.info.out_color_space = JCS_CMYK;
    else
        d.info.out_color_space = d.info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d.info);

    d.width = d.info.output_width;
    d.height = d.info.output_height;
    d.components = d.info.output_components;
    // The library must give 4 components for inks, 3 for RGB and 1 for grayscale; any other count
    // would not fit the row size computed below.
    if (!sizeAllowed(d.width, d.height) || d.components != (inks ? 4 : d.info.out_color_space == JCS_RGB ? 3 : 1))
        return false;
    // Rows are stored as RGB, so the four inks of each pixel become three bytes.
    if (inks)
        d.components = 3;
    const size_t rowBytes = size_t(d.width) * size_t(d.components);
    d.pixels = static_cast<unsigned char*>(std::malloc(rowBytes * d.height));
    if (!d.pixels)
        return false;
    // The ink row lives in the decompressor's pool, which goes with it, long jump or not.
    JSAMPARRAY inkRow =
        inks ? (*d.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE, d.width * 4, 1)
             : nullptr;
    // Adobe's files (known by their marker) store every ink inverted: 255 is none.
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < d.height) {
        JSAMPROW row = d.pixels + size_t(d.info.output_scanline) * rowBytes;
        if (!inks) {
            // The plain path reads straight into the destination row, and output_scanline advances
            // as the library delivers rows.
            jpeg_read_scanlines(&d.info, &row, 1);
            continue;
        }
        // Each ink row is read into the pool row and then converted; a read that delivers no row
        // fails the image.
        if (jpeg_read_scanlines(&d.info, inkRow, 1) != 1)
            return false;
        const JSAMPLE* ink = inkRow[0];
        for (JDIMENSION x = 0; x < d.width; ++x, ink += 4, row += 3) {
            // Each channel is colour x black / 255, rounded. In an inverted file, cyan 255 (no
            // ink) with black 128 gives (255 x 128 + 127) / 255 = 128.
            const unsigned k = inverted ? ink[3] : 255u - ink[3];
            for (int c = 0; c < 3; ++c)
                row[c] = JSAMPLE(((inverted ? ink[c] : 255u - ink[c]) * k + 127) / 255);
        }
    }
    return true;
}

// ---- libtiff -----------------------------------------------------------------------------------

struct TiffSource {
    const unsigned char* data;
    std::int64_t size;
    std::int64_t offset;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    // A negative or overlong request reads nothing, and the 0 returned tells libtiff the read fell
    // short.
    if (size < 0 || size > source->size - source->offset)
        return 0;
    std::memcpy(buffer, source->data + source->offset, size_t(size));
    source->offset += size;
    return size;
}

// Nothing is written: the image is opened read-only.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

// Positions from 0 up to and including the end are allowed; anything else gives libtiff its error.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (whence == SEEK_SET) {
        // An offset equal to the size is allowed, so seeking to the end succeeds.
        if (offset > toff_t(source->size))
            return toff_t(-1);
        source->offset = std::int64_t(offset);
        return offset;
    }
    if (whence != SEEK_CUR && whence != SEEK_END)
        return toff_t(-1);
    // Relative offsets arrive in two's complement.
    const std::int64_t base = whence == SEEK_CUR ? source->offset : source->size;
    const std::int64_t delta = std::int64_t(offset);
    // With size 100 and offset 30, SEEK_CUR with toff_t(-10) gives delta -10 and a new offset of
    // 20. A delta of 71 would pass the end, so it fails.
    if (delta > source->size - base || delta < -base)
        return toff_t(-1);
    source->offset = base + delta;
    return toff_t(source->offset);
}

// The bytes belong to the caller, so closing frees nothing.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return toff_t(static_cast<TiffSource*>(handle)->size); }
// The buffer is handed over as the file's mapping: without one, libtiff reads uncompressed tiles
// through a path that refuses any tile not a whole number of kilobytes. A read-only open never
// writes through the mapping.
int tiffMap(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<TiffSource*>(handle);
    *base = const_cast<unsigned char*>(source->data);
    *size = toff_t(source->size);
    return 1;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

// Returning 1 keeps libtiff's own printing handlers quiet.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

// ---- Image -------------------------------------------------------------------------------------

Image::Image() = default;

// When levels are kept in the inflated input, _data points inside _allocation, so the start of the
// block is what gets freed.
Image::~Image() { std::free(_allocation ? _allocation : _data); }

void Image::clear()
{
    std::free(_allocation ? _allocation : _data);
    _allocation = nullptr;
    _data = nullptr;
    _dataLen = 0;
    _width = _height = 0;
    _renderFormat = PixelFormat::NONE;
    _hasPremultipliedAlpha = false;
    // A cleared image counts its alpha state as known; only initWithPVRv2Data marks it unknown.
    _premultipliedAlphaKnown = true;
    _numberOfMipmaps = 0;
    for (MipmapInfo& level : _mipmaps)
        level = MipmapInfo();
}

// Zero or a negative value clears the setting, and getMaxDimension then asks the configuration.
void Image::setMaxDimension(int pixels) { s_maxDimension.store(pixels > 0 ? pixels : 0); }

int Image::getMaxDimension()
{
    // Uses the set value, else the configuration's largest texture size, else the default. The
    // result never exceeds kDefaultMaxDimension.
    int limit = s_maxDimension.load();
    if (limit <= 0) {
        const int gathered = Configuration::getInstance()->getMaxTextureSize();
        limit = gathered > 0 ? gathered : kDefaultMaxDimension;
    }
    return std::min(limit, kDefaultMaxDimension);
}

bool Image::isCompressed() const
{
    if (const Texture2D::PixelFormatInfo* info = Texture2D::findPixelFormatInfo(_renderFormat))
        return info->compressed;
    // Formats missing from the texture table count as compressed when they fall in the enum range
    // from PVRTC4 to ATC_INTERPOLATED_ALPHA.
    return _renderFormat >= PixelFormat::PVRTC4 && _renderFormat <= PixelFormat::ATC_INTERPOLATED_ALPHA;
}

bool Image::initWithImageFile(const std::string& path)
{
    // _filePath is kept so that initWithFileData can name the file when it logs a fault.
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    return initWithFileData(FileUtils::getInstance()->getDataFromFile(_filePath));
}

bool Image::initWithImageFileThreadSafe(const std::string& fullPath)
{
    _filePath = fullPath;
    // Resolving a relative name would read and fill the file utilities' path cache, which belongs
    // to the main thread: only an absolute path is read here.
    FileUtils* fileUtils = FileUtils::getInstance();
    if (!fileUtils->isAbsolutePath(fullPath))
        return false;
    return initWithFileData(fileUtils->getDataFromFile(fullPath));
}

bool Image::initWithFileData(const Data& data)
{
    // A file that cannot be read was named by the read.
    if (data.isNull())
        return false;
    if (initWithImageData(data.getBytes(), data.getSize()))
        return true;
    // Logging here means every failed decode of a file names its path and the cause set by
    // initWithImageData.
    logAssetFault(_filePath.c_str(), _fault);
    return false;
}

bool Image::initWithImageData(const unsigned char* data, std::int64_t dataLen)
{
    // Set before any test, so an early return still reports a reason.
    _fault = "empty";
    if (!data || dataLen < 1)
        return false;
    // Runs only after the arguments pass, so bad arguments leave an earlier image in place.
    clear();

    unsigned char* unpacked = nullptr;
    const unsigned char* bytes = data;
    std::int64_t length = dataLen;
    if (ZipUtils::isKLZBuffer(data, dataLen)) {
        length = ZipUtils::inflateKLZBuffer(data, dataLen, &unpacked);
        bytes = unpacked;
    } else if (ZipUtils::isGZipBuffer(data, dataLen)) {
        // Inflated once into a buffer of the size the stream declares, which the levels of a PVR
        // file are then taken from in place.
        length = ZipUtils::inflateMemoryWithHint(data, dataLen, &unpacked, ZipUtils::inflatedSizeHint(data, dataLen));
        bytes = unpacked;
    }
    // The inflated buffer is offered to the decoders; adoptLevels may take it over and null this
    // field.
    _adoptableInput = unpacked;
    // Covers both a failed inflation and an inflation to nothing; plain input always passes, since
    // dataLen is at least 1 here.
    if (!bytes || length < 1) {
        std::free(unpacked);
        _fault = "a truncated or damaged compressed stream";
        return false;
    }

    // Decoders see the inflated bytes, never the compressed stream.
    _fileType = detectFormat(bytes, length);
    bool ok = false;
    switch (_fileType) {
    case Format::PNG:
        ok = initWithPngData(bytes, length);
        break;
    case Format::JPG:
        ok = initWithJpgData(bytes, length);
        break;
    case Format::TIFF:
        ok = initWithTiffData(bytes, length);
        break;
    case Format::WEBP:
        ok = initWithWebpData(bytes, length);
        break;
    case Format::PVR:
        ok = initWithPVRData(bytes, length);
        break;
    case Format::ETC:
        ok = initWithETCData(bytes, length);
        break;
    case Format::S3TC:
        ok = initWithS3TCData(bytes, length);
        break;
    case Format::ATITC:
        ok = initWithATITCData(bytes, length);
        break;
    default: {
        // Unrecognised bytes are tried as TGA, and the loader gets the same dimension limit.
        TGAImageInfo* tga = tgaLoadBuffer(bytes, size_t(length), getMaxDimension());
        if (tga && tga->status == TGAImageInfo::kOk)
            ok = initWithTGAData(tga);
        tgaDestroy(tga);
        break;
    }
    }
    // Null when the image took the buffer over.
    std::free(_adoptableInput);
    _adoptableInput = nullptr;
    // A decoder that failed part-way may have stored pixels or levels; clear frees them and resets
    // the pixel fields.
    if (!ok)
        clear();
    _fault = ok ? nullptr : faultOf(_fileType);
    return ok;
}

bool Image::initWithRawData(const unsigned char* data, std::int64_t dataLen, int width, int height, int,
                            bool premultiplied)
{
    // Negative sizes become 0 and so fail sizeAllowed.
    if (!data || !sizeAllowed(std::max(width, 0), std::max(height, 0)))
        return false;
    // Pixels are tightly packed RGBA8888: 3 x 2 needs 24 bytes, and any bytes beyond that are not
    // copied.
    const std::int64_t bytes = std::int64_t(width) * height * 4;
    if (dataLen < bytes)
        return false;
    auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
    if (!pixels)
        return false;
    // The image is cleared only once the copy exists, so a failed allocation leaves the previous
    // image.
    clear();
    std::memcpy(pixels, data, size_t(bytes));
    _data = pixels;
    _dataLen = bytes;
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _fileType = Format::RAW_DATA;
    _hasPremultipliedAlpha = premultiplied;
    return true;
}

Image::Format Image::detectFormat(const unsigned char* data, std::int64_t dataLen)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || dataLen < 1)
        return Format::UNKNOWN;
    if (dataLen >= 9 && std::memcmp(data, pngSignature, 8) == 0)
        return Format::PNG;
    if (dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8)
        return Format::JPG;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (dataLen >= 5 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 0x2A || data[2] == 0x2B) && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 0x2A || data[3] == 0x2B))))
        return Format::TIFF;
    if (dataLen >= 13 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return Format::WEBP;
    // Version 2 carries its tag at byte 44 and version 3 starts with its version word; both need
    // the full 52-byte header.
    if (dataLen >= kPVRHeaderSize && (std::memcmp(data + 44, "PVR!", 4) == 0 || readLE32(data) == kPVR3Version))
        return Format::PVR;
    if (dataLen >= std::int64_t(kETC1PKMHeaderSize) && etc1IsValidPKM(data))
        return Format::ETC;
    // Only three letters are matched here; initWithS3TCData checks the fourth and the header size.
    if (dataLen >= 3 && std::memcmp(data, "DDS", 3) == 0)
        return Format::S3TC;
    if (dataLen >= 4 && std::memcmp(data + 1, "KTX", 3) == 0)
        return Format::ATITC;
    return Format::UNKNOWN;
}

void Image::premultipliedAlpha()
{
    // The buffer must hold 4 bytes a pixel; its shown caller passes RGBA8888 data.
    premultiplyPixels(_data, size_t(_width) * size_t(_height));
    _hasPremultipliedAlpha = true;
}

bool Image::adoptLevels(const unsigned char* base, const std::int64_t* offsets, const int* lengths, int count)
{
    std::int64_t total = 0;
    bool contiguous = true;
    // Levels are contiguous when each starts where the previous one ends: offsets 52 and 84 with
    // lengths 32 and 8 are contiguous.
    for (int i = 0; i < count; ++i) {
        total += lengths[i];
        contiguous = contiguous && (i == 0 || offsets[i] == offsets[i - 1] + lengths[i - 1]);
    }
    // Only the buffer inflated by initWithImageData can be kept. The caller's input never matches,
    // since _adoptableInput is null for plain input.
    if (base == _adoptableInput && contiguous && count > 0) {
        // The levels lie one after another in the inflated file, which this image may keep: they are
        // used where they are.
        std::free(_allocation ? _allocation : _data);
        // _allocation now owns the block, and clearing _adoptableInput stops initWithImageData
        // from freeing it.
        _allocation = _adoptableInput;
        _adoptableInput = nullptr;
        _data = _allocation + offsets[0];
        _dataLen = total;
        for (int i = 0; i < count; ++i) {
            _mipmaps[i].address = _allocation + offsets[i];
            _mipmaps[i].len = lengths[i];
        }
        _numberOfMipmaps = count;
        return true;
    }
    // At least one byte is asked for, so a zero total still gets a block instead of failing.
    auto* copy = static_cast<unsigned char*>(std::malloc(size_t(std::max<std::int64_t>(total, 1))));
    if (!copy)
        return false;
    std::free(_allocation ? _allocation : _data);
    _allocation = nullptr;
    _data = copy;
    _dataLen = total;
    for (int i = 0; i < count; ++i) {
        // The copies pack the levels back to back, whatever their offsets were.
        std::memcpy(copy, base + offsets[i], size_t(lengths[i]));
        _mipmaps[i].address = copy;
        _mipmaps[i].len = lengths[i];
        copy += lengths[i];
    }
    _numberOfMipmaps = count;
    return true;
}

// ---- Library formats ---------------------------------------------------------------------------

bool Image::initWithPngData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    PngDecode d;
    d.png = png_create_read_struct("1.6.2", nullptr, pngError, pngWarning);
    if (!d.png)
        return false;
    d.info = png_create_info_struct(d.png);
    PngSource source{data, size_t(dataLen), 0};
    // runPngDecode runs only when both structures exist. png_destroy_read_struct follows in every
    // case, including after a long jump.
    const bool ok = d.info && runPngDecode(d, source);
    png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
    std::free(d.rows);

    PixelFormat format = PixelFormat::NONE;
    // After the transforms only these four types remain. On a failed decode colorType stays 0,
    // which is gray, and ok decides the result.
    switch (d.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        format = PixelFormat::I8;
        break;
    case PNG_COLOR_TYPE_RGB:
        format = PixelFormat::RGB888;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        format = PixelFormat::AI88;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = PixelFormat::RGBA8888;
        break;
    default:
        break;
    }
    if (!ok || format == PixelFormat::NONE) {
        std::free(d.pixels);
        return false;
    }
    _data = d.pixels;
    _dataLen = std::int64_t(d.rowBytes) * d.height;
    _width = int(d.width);
    _height = int(d.height);
    _renderFormat = format;
    // RGBA rows that were not premultiplied while being read (interlaced files) are premultiplied
    // here. AI88 has alpha but is left as it is and marked not premultiplied.
    if (format == PixelFormat::RGBA8888 && !d.premultiplied)
        premultipliedAlpha();
    else
        _hasPremultipliedAlpha = format == PixelFormat::RGBA8888;
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, std::int64_t dataLen)
{
    JpegDecode d;
    // jpeg_destroy_decompress runs on both outcomes, and the ink row goes with it.
    const bool ok = runJpegDecode(d, data, size_t(dataLen));
    jpeg_destroy_decompress(&d.info);
    if (!ok) {
        std::free(d.pixels);
        return false;
    }
    _data = d.pixels;
    // components is 1 or 3 here, because inks have already become 3.
    _dataLen = std::int64_t(d.width) * d.height * d.components;
    _width = int(d.width);
    _height = int(d.height);
    _renderFormat = d.components == 1 ? PixelFormat::I8 : PixelFormat::RGB888;
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithTiffData(const unsigned char* data, std::int64_t dataLen)
{
    TiffSource source{data, dataLen, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    const tmsize_t limit = tmsize_t(getMaxDimension());
    // Caps any single libtiff allocation at the size of an RGBA raster of the largest allowed
    // image.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, limit * limit * 4);
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                  tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;

    bool ok = false;
    uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
        sizeAllowed(width, height)) {
        const size_t bytes = size_t(width) * height * 4;
        // libtiff's words are 0xAABBGGRR: R, G, B, A in memory on this little-endian host.
        auto* raster = static_cast<uint32_t*>(std::malloc(bytes));
        // The last argument makes a read error fail the whole call instead of leaving part of the
        // raster unset.
        if (raster && TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1)) {
            _data = reinterpret_cast<unsigned char*>(raster);
            _dataLen = std::int64_t(bytes);
            _width = int(width);
            _height = int(height);
            _renderFormat = PixelFormat::RGBA8888;
            // The RGBA interface hands out colours multiplied by their alpha.
            _hasPremultipliedAlpha = true;
            ok = true;
        } else {
            std::free(raster);
        }
    }
    TIFFClose(tif);
    return ok;
}

bool Image::initWithWebpData(const unsigned char* data, std::int64_t dataLen)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    // Only the header is read here, to size the buffer before decoding.
    if (WebPGetFeatures(data, size_t(dataLen), &config.input) != VP8_STATUS_OK)
        return false;
    if (!sizeAllowed(uint64_t(std::max(config.input.width, 0)), uint64_t(std::max(config.input.height, 0))))
        return false;
    const size_t stride = size_t(config.input.width) * 4;
    const size_t bytes = stride * size_t(config.input.height);
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels)
        return false;
    config.output.colorspace = MODE_RGBA;
    // The decoder writes into pixels at width x 4 bytes a row: 10 x 3 gives a stride of 40 and 120
    // bytes.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = bytes;
    if (WebPDecode(data, size_t(dataLen), &config) != VP8_STATUS_OK) {
        // With external memory the pixels are not the decoder's, so they are freed separately
        // here.
        WebPFreeDecBuffer(&config.output);
        std::free(pixels);
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    _data = pixels;
    _dataLen = std::int64_t(bytes);
    _width = config.input.width;
    _height = config.input.height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = false;
    return true;
}

// ---- PVR ---------------------------------------------------------------------------------------

bool Image::initWithPVRData(const unsigned char* data, std::int64_t dataLen)
{
    // Version 2 is tried first. It refuses at once without its tag, and version 3 then checks its
    // own version word.
    return initWithPVRv2Data(data, dataLen) || initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < kPVRHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0)
        return false;
    const Configuration* config = Configuration::getInstance();
    const uint32_t height = readLE32(data + 4);
    const uint32_t width = readLE32(data + 8);
    // Only the low byte of this word names the pixel format.
    const uint32_t code = readLE32(data + 16) & 0xFF;
    const std::int64_t declared = readLE32(data + 20);
    if (!sizeAllowed(width, height))
        return false;
    // Without NPOT support both sides must be powers of two: 64 x 32 passes, 64 x 48 fails.
    if (!config->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height)))
        return false;
    if (!config->supportsPVRTC() && (code == kPVR2PVRTC2A || code == kPVR2PVRTC4A))
        return false;
    if (code == kPVR2BGRA8888 && !config->supportsBGRA8888())
        return false;
    const PVR2Format* entry = std::find_if(std::begin(PVR2_PIXEL_FORMATS), std::end(PVR2_PIXEL_FORMATS),
                                           [code](const PVR2Format& f) { return f.code == code; });
    const Texture2D::PixelFormatInfo* info =
        entry == std::end(PVR2_PIXEL_FORMATS) ? nullptr : Texture2D::findPixelFormatInfo(entry->format);
    if (!info)
        return false;
    // A file holding less than its header promises is cut short.
    if (declared > dataLen - kPVRHeaderSize)
        return false;

    std::int64_t offsets[MIPMAP_MAX];
    int lengths[MIPMAP_MAX];
    int count = 0;
    std::int64_t w = width, h = height;
    // Levels are taken until the declared bytes are used up, halving each side down to 1. RGBA8888
    // at 4 x 4 with 84 declared bytes gives levels of 64, 16 and 4 bytes.
    for (std::int64_t offset = 0; offset < declared; ++count) {
        // More levels than MIPMAP_MAX refuse the file.
        if (count == MIPMAP_MAX)
            return false;
        const std::int64_t size = pvrLevelSize(entry->format, info->bpp, w, h);
        const std::int64_t length = std::min(size, declared - offset);
        // Only a PVRTC level may be cut short by the declared size. With 82 declared bytes, the
        // last level of the RGBA8888 example would get 2 of its 4 bytes, and the file fails.
        if (length < size && !isPVRTC(entry->format))
            return false;
        offsets[count] = kPVRHeaderSize + offset;
        lengths[count] = int(length);
        offset += length;
        w = std::max<std::int64_t>(w / 2, 1);
        h = std::max<std::int64_t>(h / 2, 1);
    }
    if (count == 0 || !adoptLevels(data, offsets, lengths, count))
        return false;
    _width = int(width);
    _height = int(height);
    _renderFormat = entry->format;
    _hasPremultipliedAlpha = false;
    // This path takes no alpha state from the header and marks it unknown.
    _premultipliedAlphaKnown = false;
    return true;
}

bool Image::initWithPVRv3Data(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < kPVRHeaderSize || readLE32(data) != kPVR3Version)
        return false;
    const Configuration* config = Configuration::getInstance();
    const uint32_t flags = readLE32(data + 4);
    const uint64_t id = readLE64(data + 8);
    const uint32_t height = readLE32(data + 24);
    const uint32_t width = readLE32(data + 28);
    const uint32_t levelCount = readLE32(data + 44);
    const std::int64_t metadata = readLE32(data + 48);
    // Ids 0 to 3 are the PVRTC rows of the table.
    if (!config->supportsPVRTC() && id <= 3)
        return false;
    if (id == kPVR3BGRA8888 && !config->supportsBGRA8888())
        return false;
    const PVR3Format* entry = std::find_if(std::begin(PVR3_PIXEL_FORMATS), std::end(PVR3_PIXEL_FORMATS),
                                           [id](const PVR3Format& f) { return f.id == id; });
    const Texture2D::PixelFormatInfo* info =
        entry == std::end(PVR3_PIXEL_FORMATS) ? nullptr : Texture2D::findPixelFormatInfo(entry->format);
    if (!info || !sizeAllowed(width, height))
        return false;
    // Metadata longer than the bytes after the header refuses the file before the level start is
    // computed.
    if (levelCount < 1 || levelCount > uint32_t(MIPMAP_MAX) || metadata > dataLen - kPVRHeaderSize)
        return false;

    // Levels begin after the header and its metadata.
    const std::int64_t start = kPVRHeaderSize + metadata;
    const std::int64_t available = dataLen - start;
    std::int64_t offsets[MIPMAP_MAX];
    int lengths[MIPMAP_MAX];
    std::int64_t offset = 0, w = width, h = height;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const std::int64_t size = pvrLevelSize(entry->format, info->bpp, w, h);
        const std::int64_t length = std::min(size, available - offset);
        // Every level needs at least one byte, and a non-PVRTC level must also be whole.
        if (length < 1 || (length < size && !isPVRTC(entry->format)))
            return false;
        offsets[i] = start + offset;
        lengths[i] = int(length);
        offset += length;
        w = std::max<std::int64_t>(w / 2, 1);
        h = std::max<std::int64_t>(h / 2, 1);
    }
    if (!adoptLevels(data, offsets, lengths, int(levelCount)))
        return false;
    _width = int(width);
    _height = int(height);
    _renderFormat = entry->format;
    // Flag bit value 2 marks premultiplied colours.
    _hasPremultipliedAlpha = (flags & 2) != 0;
    _premultipliedAlphaKnown = true;
    return true;
}

// ---- Block-compressed formats ------------------------------------------------------------------

bool Image::initWithETCData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < std::int64_t(kETC1PKMHeaderSize) || !etc1IsValidPKM(data))
        return false;
    const uint32_t width = etc1GetPKMWidth(data);
    const uint32_t height = etc1GetPKMHeight(data);
    const size_t encodedLength = size_t(dataLen) - kETC1PKMHeaderSize;
    // The blocks after the header must cover what etc1EncodedSize gives for these dimensions.
    if (!sizeAllowed(width, height) || encodedLength < etc1EncodedSize(width, height))
        return false;
    const size_t bytes = size_t(width) * height * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(bytes));
    if (!pixels)
        return false;
    // Decoded to 3 bytes a pixel, in rows of width x 3 bytes.
    if (etc1DecodeImage(data + kETC1PKMHeaderSize, encodedLength, pixels, width, height, 3, width * 3) != 0) {
        std::free(pixels);
        return false;
    }
    _data = pixels;
    _dataLen = std::int64_t(bytes);
    _width = int(width);
    _height = int(height);
    _renderFormat = PixelFormat::RGB888;
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithBlockLevels(const unsigned char* data, std::int64_t dataLen, std::int64_t offset, int width,
                                int height, int levelCount, int kind, bool s3tc, bool sizeFieldBeforeLevels)
{
    // Kinds 1, 3 and 5 follow each other in both families of pixel formats.
    const int first = int(s3tc ? PixelFormat::S3TC_DXT1 : PixelFormat::ATC_RGB);
    // kind / 2 maps 1, 3 and 5 to 0, 1 and 2, so kind 3 selects the second format of the family.
    const PixelFormat compressed = PixelFormat(first + kind / 2);
    const Configuration* config = Configuration::getInstance();
    // The blocks are kept only when GL can take them and the texture table knows how; otherwise they
    // become RGBA8888 pixels here.
    const bool keep =
        (s3tc ? config->supportsS3TC() : config->supportsATITC()) && Texture2D::findPixelFormatInfo(compressed);

    std::int64_t offsets[MIPMAP_MAX];
    int lengths[MIPMAP_MAX];
    int widths[MIPMAP_MAX], heights[MIPMAP_MAX];
    int count = 0;
    // Each level halves both sides down to 1, and the loop stops after 1 x 1 even when more levels
    // are declared.
    for (int w = width, h = height; count < levelCount; w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
        // Reached only when more than MIPMAP_MAX levels are asked for and 1 x 1 has not come yet.
        // The callers cap the count at MIPMAP_MAX + 1 so that this check refuses it.
        if (count == MIPMAP_MAX)
            return false;
        const std::int64_t size = std::int64_t(s3tc ? s3tcEncodedSize(w, h, S3TCDecodeFlag(kind))
                                                    : atitcEncodedSize(w, h, ATITCDecodeFlag(kind)));
        // KTX puts a 4-byte field before each level; it is skipped, not read, and counted in the
        // fit test.
        const std::int64_t field = sizeFieldBeforeLevels ? 4 : 0;
        if (field + size > dataLen - offset) {
            // Tools often count levels they never write: the complete ones are kept.
            if (count == 0)
                return false;
            log("Image: %s file holds %d of its %d levels", s3tc ? "DDS" : "KTX", count, levelCount);
            break;
        }
        offset += field;
        offsets[count] = offset;
        lengths[count] = int(size);
        widths[count] = w;
        heights[count] = h;
        offset += size;
        ++count;
        if (w == 1 && h == 1)
            break;
    }

    if (keep) {
        if (!adoptLevels(data, offsets, lengths, count))
            return false;
        _renderFormat = compressed;
    } else {
        std::int64_t total = 0;
        for (int i = 0; i < count; ++i)
            total += std::int64_t(widths[i]) * heights[i] * 4;
        auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(total)));
        if (!pixels)
            return false;
        unsigned char* out = pixels;
        for (int i = 0; i < count; ++i) {
            const bool decoded = s3tc ? s3tcDecode(data + offsets[i], size_t(lengths[i]), out, widths[i], heights[i],
                                                   S3TCDecodeFlag(kind))
                                      : atitcDecode(data + offsets[i], size_t(lengths[i]), out, widths[i], heights[i],
                                                    ATITCDecodeFlag(kind));
            if (!decoded) {
                std::free(pixels);
                return false;
            }
            // Each level's entry points into the one decoded buffer, which _data owns.
            _mipmaps[i].address = out;
            _mipmaps[i].len = widths[i] * heights[i] * 4;
            out += _mipmaps[i].len;
        }
        _data = pixels;
        _dataLen = total;
        _numberOfMipmaps = count;
        _renderFormat = PixelFormat::RGBA8888;
    }
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithS3TCData(const unsigned char* data, std::int64_t dataLen)
{
    // "DDS " and a description that gives its own size as 124 bytes.
    if (dataLen < kDDSHeaderSize || std::memcmp(data, "DDS ", 4) != 0 || readLE32(data + 4) != 124)
        return false;
    const uint32_t height = readLE32(data + 12);
    const uint32_t width = readLE32(data + 16);
    const uint32_t declaredLevels = readLE32(data + 28);
    std::int64_t start = kDDSHeaderSize;
    int kind = 0;
    // The four-character code sits at byte 84 of the header.
    if (std::memcmp(data + 84, "DXT1", 4) == 0) {
        kind = 1;
    } else if (std::memcmp(data + 84, "DXT3", 4) == 0) {
        kind = 3;
    } else if (std::memcmp(data + 84, "DXT5", 4) == 0) {
        kind = 5;
    } else if (std::memcmp(data + 84, "DX10", 4) == 0 && dataLen >= kDDSHeaderSize + kDDSExtendedHeaderSize) {
        // The extended header names the blocks by DXGI format: BC1, BC2 and BC3 (typeless, plain
        // and sRGB, three numbers each from 70) are the DXT1, DXT3 and DXT5 blocks.
        const uint32_t dxgi = readLE32(data + kDDSHeaderSize);
        if (dxgi >= 70 && dxgi <= 78)
            kind = int(dxgi - 70) / 3 * 2 + 1;
        // The blocks follow the extended header, 20 bytes later. A DXGI number outside the range
        // leaves kind 0 and fails below.
        start += kDDSExtendedHeaderSize;
    }
    if (kind == 0 || !sizeAllowed(width, height))
        return false;
    // A level count of 0 means one level. Counts above MIPMAP_MAX become MIPMAP_MAX + 1, which
    // initWithBlockLevels refuses unless the levels reach 1 x 1 or run out of data first.
    const int levels = declaredLevels == 0 ? 1 : int(std::min<uint32_t>(declaredLevels, MIPMAP_MAX + 1));
    return initWithBlockLevels(data, dataLen, start, int(width), int(height), levels, kind, true, false);
}

bool Image::initWithATITCData(const unsigned char* data, std::int64_t dataLen)
{
    if (dataLen < kKTXHeaderSize)
        return false;
    const uint32_t internalFormat = readLE32(data + 28);
    const uint32_t width = readLE32(data + 36);
    const uint32_t height = readLE32(data + 40);
    const uint32_t declaredLevels = readLE32(data + 56);
    const std::int64_t keyValueBytes = readLE32(data + 60);
    int kind = 0;
    if (internalFormat == 0x8C92)
        kind = 1; // GL_ATC_RGB_AMD
    else if (internalFormat == 0x8C93)
        kind = 3; // GL_ATC_RGBA_EXPLICIT_ALPHA_AMD
    else if (internalFormat == 0x87EE)
        kind = 5; // GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD
    // Unlike DDS, a zero level count is refused here, and the key-value block must fit after the
    // header.
    if (kind == 0 || declaredLevels < 1 || !sizeAllowed(width, height) || keyValueBytes > dataLen - kKTXHeaderSize)
        return false;
    const int levels = int(std::min<uint32_t>(declaredLevels, MIPMAP_MAX + 1));
    return initWithBlockLevels(data, dataLen, kKTXHeaderSize + keyValueBytes, int(width), int(height), levels, kind,
                               false, true);
}

// ---- TGA ---------------------------------------------------------------------------------------

bool Image::initWithTGAData(TGAImageInfo* tgaData)
{
    PixelFormat format = PixelFormat::NONE;
    // TGA types 2 and 10 are true colour (uncompressed and run-length) and type 3 is grayscale;
    // 16-bit pixels are taken as RGB5A1.
    if (tgaData->type == 2 || tgaData->type == 10) {
        if (tgaData->pixelDepth == 32)
            format = PixelFormat::RGBA8888;
        else if (tgaData->pixelDepth == 24)
            format = PixelFormat::RGB888;
        else if (tgaData->pixelDepth == 16)
            format = PixelFormat::RGB5A1;
    } else if (tgaData->type == 3 && tgaData->pixelDepth == 8) {
        format = PixelFormat::I8;
    }
    // On refusal the loader's pixels are freed and the pointer nulled, so nothing refers to them.
    if (format == PixelFormat::NONE || !tgaData->imageData) {
        std::free(tgaData->imageData);
        tgaData->imageData = nullptr;
        return false;
    }
    _data = tgaData->imageData;
    // The image now owns the pixels; the record's pointer is nulled so that it no longer refers to
    // them.
    tgaData->imageData = nullptr;
    _width = tgaData->width;
    _height = tgaData->height;
    // The byte count follows the pixel depth: 32, 24, 16 and 8 bits give 4, 3, 2 and 1 bytes a
    // pixel.
    _dataLen = std::int64_t(_width) * _height * (tgaData->pixelDepth / 8);
    _renderFormat = format;
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

} // namespace kiln
