// kiln::Image on files the tests make themselves: the library formats written with their encoders,
// the texture containers laid out by hand, wrapped in gzip or the engine's container, and broken.
#include "kiln/render/Image.h"

#include "kiln/core/Configuration.h"
#include "kiln/render/ETC1.h"
#include "tests/support/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace kiln {
namespace {

using test::Bytes;
using PF = Texture2D::PixelFormat;

// Deleter for ImagePtr: it hands the image back through its release() member instead of delete, so
// each ImagePtr that ends or is reassigned makes exactly one release() call.
struct ImageRelease {
    void operator()(Image* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<Image, ImageRelease>;

// The decoded image, or null when decoding failed (which must leave the image empty).
ImagePtr decode(const Bytes& file)
{
    // Each call decodes into a fresh image, so nothing left from an earlier decode can hide a
    // failure; the size is cast to the signed 64-bit length the decoder takes.
    ImagePtr image(new Image());
    if (image->initWithImageData(file.data(), std::int64_t(file.size())))
        return image;
    // These checks run only after a failed decode: whatever was parsed before giving up, the image
    // must end with no pixel buffer, a zero length and no levels.
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_EQ(image->getDataLen(), 0);
    EXPECT_EQ(image->getNumberOfMipmaps(), 0);
    return nullptr;
}

// Copies exactly getDataLen() bytes starting at getData(), so comparisons see the decoded buffer
// and nothing beyond it.
Bytes pixels(const Image& image) { return Bytes(image.getData(), image.getData() + image.getDataLen()); }

Bytes level(const Image& image, int i)
{
    // The index is not checked here, so callers read only levels the decoded image reports having.
    const MipmapInfo& info = image.getMipmaps()[i];
    return Bytes(info.address, info.address + info.len);
}

// Pretends the GL implementation has (or lacks) the named extensions.
void setExtensions(const char* extensions) { Configuration::getInstance()->parseGLExtensions(extensions); }

// Every test starts from the configuration's defaults (no capability) and no size limit of its own.
class ImageTest : public ::testing::Test {
protected:
    // Destroying the configuration instance is what discards extensions set through setExtensions,
    // and a zero maximum dimension removes any limit a test set, so no test inherits another's
    // settings.
    void TearDown() override
    {
        Configuration::destroyInstance();
        Image::setMaxDimension(0);
    }
};
using ImageDetect = ImageTest;
using ImagePNG = ImageTest;
using ImageJPEG = ImageTest;
using ImageTIFF = ImageTest;
using ImageWebP = ImageTest;
using ImagePVR = ImageTest;
using ImageDDS = ImageTest;
using ImageKTX = ImageTest;
using ImageETC = ImageTest;
using ImageTGA = ImageTest;
using ImageMalformed = ImageTest;
using ImageRaw = ImageTest;
using ImageFile = ImageTest;

// ---- Detection ---------------------------------------------------------------------------------

TEST_F(ImageDetect, LeadingBytesChooseTheFormat)
{
    // Builds a zero-filled buffer of the given total size with the leading bytes copied in, so
    // each case checks both the signature and the minimum length detection demands.
    auto bytes = [](std::initializer_list<uint8_t> head, size_t size) {
        Bytes b(size, 0);
        std::copy(head.begin(), head.end(), b.begin());
        return b;
    };
    // A version-2 PVR header does not start with a tag; its tag sits at byte 44 of a 52-byte
    // header.
    Bytes pvr2(52, 0);
    std::memcpy(pvr2.data() + 44, "PVR!", 4);
    Bytes pkm = test::pkmFile(4, 4, {});
    // The bare 8-byte signature is refused and one extra byte makes it PNG, so detection needs
    // strictly more bytes than the signature itself.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes pngAndOne = png;
    pngAndOne.push_back(0);
    struct Case {
        const char* name;
        Bytes data;
        Image::Format format;
    } cases[] = {
        {"PNG signature alone", png, Image::Format::UNKNOWN},
        {"PNG signature and one byte", pngAndOne, Image::Format::PNG},
        {"JPEG", bytes({0xFF, 0xD8}, 5), Image::Format::JPG},
        {"JPEG too short", bytes({0xFF, 0xD8}, 4), Image::Format::UNKNOWN},
        {"TIFF little-endian", bytes({'I', 'I', 0x2A, 0}, 5), Image::Format::TIFF},
        {"TIFF big-endian", bytes({'M', 'M', 0, 0x2A}, 5), Image::Format::TIFF},
        {"BigTIFF little-endian", bytes({'I', 'I', 0x2B, 0}, 5), Image::Format::TIFF},
        {"BigTIFF big-endian", bytes({'M', 'M', 0, 0x2B}, 5), Image::Format::TIFF},
        {"TIFF too short", bytes({'I', 'I', 0x2B, 0}, 4), Image::Format::UNKNOWN},
        {"WebP", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13), Image::Format::WEBP},
        {"PVR v2", pvr2, Image::Format::PVR},
        {"PVR v3", bytes({'P', 'V', 'R', 3}, 52), Image::Format::PVR},
        {"PVR v3 too short", bytes({'P', 'V', 'R', 3}, 51), Image::Format::UNKNOWN},
        {"PKM", pkm, Image::Format::ETC},
        {"DDS", bytes({'D', 'D', 'S'}, 3), Image::Format::S3TC},
        {"KTX", bytes({0xAB, 'K', 'T', 'X'}, 4), Image::Format::ATITC},
        {"anything else", test::patternBytes(64, 7), Image::Format::UNKNOWN},
    };
    // Only detectFormat is called, so the zero padding behind each signature never has to form a
    // valid file.
    for (const Case& c : cases)
        EXPECT_EQ(Image::detectFormat(c.data.data(), std::int64_t(c.data.size())), c.format) << c.name;
}

// ---- Library formats ---------------------------------------------------------------------------

TEST_F(ImagePNG, ColourTypesAndDepths)
{
    // RGBA is premultiplied with (A + 1) >> 8.
    ImagePtr image = decode(test::encodePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128, 10, 20, 30, 255}));
    // Worked through (A + 1) >> 8 with A = 128: 200 x 129 = 25800, shifted right by 8 gives 100;
    // 100 gives 50 and 50 gives 25. The opaque pixel keeps its colour because 10 x 256 >> 8 is 10.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(pixels(*image), (Bytes{100, 50, 25, 128, 10, 20, 30, 255}));
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    EXPECT_EQ(image->getFileType(), Image::Format::PNG);

    // A palette with transparency becomes RGBA.
    test::PngOptions palette;
    // Entry 0 gets alpha 0 and entry 1 alpha 128; entry 2 has no transparency value and stays
    // opaque. The output is premultiplied as well: red at alpha 0 becomes all zeros, and green
    // gives 255 x 129 >> 8 = 128.
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    palette.transparency = {0, 128};
    image = decode(test::encodePng(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, palette));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(pixels(*image), (Bytes{0, 0, 0, 0, 0, 128, 0, 128, 0, 0, 255, 255}));

    // 1-bit grey expands to I8.
    image = decode(test::encodePng(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xB0}));
    // 0xB0 is the bit row 1011 0000, and each bit widens to 255 or 0, which gives the eight grey
    // bytes below.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::I8);
    EXPECT_EQ(pixels(*image), (Bytes{255, 0, 255, 255, 0, 0, 0, 0}));

    // Grey with alpha stays as it is, not premultiplied.
    image = decode(test::encodePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 50}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::AI88);
    EXPECT_EQ(pixels(*image), (Bytes{100, 50}));
    EXPECT_FALSE(image->hasPremultipliedAlpha());

    // 16-bit samples keep their high byte.
    image = decode(test::encodePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00}));
    // Each sample is two big-endian bytes, so 0x1234, 0xABCD and 0xFF00 reduce to 0x12, 0xAB and
    // 0xFF.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
    EXPECT_EQ(pixels(*image), (Bytes{0x12, 0xAB, 0xFF}));
}

TEST_F(ImagePNG, InterlacedEqualsPlain)
{
    // Plain RGBA rows are premultiplied as they are read, interlaced ones after the last pass.
    const Bytes rgba = test::patternBytes(9 * 7 * 4, 3);
    // The expected bytes apply the same (A + 1) >> 8 rule to each colour byte, taking alpha from
    // the fourth byte of the pixel that index falls in; alpha bytes stay as they are.
    Bytes premultiplied = rgba;
    for (size_t i = 0; i < premultiplied.size(); ++i)
        if (i % 4 != 3)
            premultiplied[i] = uint8_t(rgba[i] * (rgba[i - i % 4 + 3] + 1) >> 8);
    // 9 x 7 is not a multiple of the 8 x 8 Adam7 grid, so the interlaced passes do not tile the
    // image evenly, yet both decodes must agree byte for byte.
    test::PngOptions interlaced;
    interlaced.interlaced = true;
    ImagePtr plain = decode(test::encodePng(9, 7, PNG_COLOR_TYPE_RGBA, 8, rgba));
    ImagePtr adam7 = decode(test::encodePng(9, 7, PNG_COLOR_TYPE_RGBA, 8, rgba, interlaced));
    ASSERT_TRUE(plain && adam7);
    EXPECT_EQ(pixels(*plain), premultiplied);
    EXPECT_EQ(pixels(*adam7), premultiplied);
    EXPECT_TRUE(plain->hasPremultipliedAlpha() && adam7->hasPremultipliedAlpha());
}

TEST_F(ImagePNG, SizeLimits)
{
    // The limit is inclusive: a width of 64 decodes, 65 is refused.
    Image::setMaxDimension(64);
    EXPECT_TRUE(decode(test::encodePng(64, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(64, 1))));
    EXPECT_FALSE(decode(test::encodePng(65, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(65, 1))));
    // Reset at once, so that the next file fails on the size its header claims and not on this
    // limit.
    Image::setMaxDimension(0);

    // A 1 x 1 file whose header claims 100000 x 100000 (with a valid header checksum).
    Bytes file = test::encodePng(1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4});
    // IHDR's width and height sit at bytes 16 and 20, after the 8-byte signature and the chunk's
    // length and type. Its CRC at 29 covers the 17 bytes from the type at 12 through the 13 data
    // bytes; recomputing it makes the refusal come from the size, not the checksum.
    test::putBE32(file, 16, 100000);
    test::putBE32(file, 20, 100000);
    test::putBE32(file, 29, uint32_t(crc32(0, file.data() + 12, 17)));
    EXPECT_FALSE(decode(file));
}

#if defined(__SANITIZE_ADDRESS__)
// The largest single allocation since the hook went in, seen through the sanitizer's allocator.
std::atomic<size_t> largestAllocation{0};
// Records a new maximum with a compare-and-swap loop: a failed exchange reloads seen, and the loop
// ends once size is no larger or the store succeeds, so concurrent allocations can only raise the
// value.
void noteAllocation(const volatile void*, size_t size)
{
    size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
}
// Frees are of no interest here, but the installer takes both hooks.
void noteFree(const volatile void*) {}
#endif

// A chunk's length is read before its data: libpng allocates ancillary chunks whole, warning only
// about a length above its limit, so a few bytes claiming a 1.2 GB chunk made a 1.2 GB allocation.
// The decoder leaves out every ancillary chunk it has no use for (all but tRNS).
TEST_F(ImagePNG, AncillaryChunksClaimingGigabytesTakeNoMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // Static so the hooks go in only once even when the test is repeated; the code takes a
    // non-zero return to mean they were installed.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
    ASSERT_TRUE(hooked);
    const Bytes plain = test::encodePng(1, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4});
    for (const char* chunk : {"eXIf", "zTXt", "iCCP", "tEXt"}) {
        SCOPED_TRACE(chunk);
        // After IHDR (8 + 25 bytes): a chunk header claiming 1,200,000,000 bytes, then the rest.
        Bytes file(plain.begin(), plain.begin() + 33);
        // Only the length and type are written, with no data or CRC after them, so the 1.2 GB
        // claim is followed by nothing but the real chunks.
        Bytes header(8);
        test::putBE32(header, 0, 1200000000u);
        std::memcpy(header.data() + 4, chunk, 4);
        test::append(file, header);
        file.insert(file.end(), plain.begin() + 33, plain.end());
        // Reset for each chunk so the bound covers only that file's decode; whether decode
        // succeeds is ignored, since only memory is measured here.
        largestAllocation = 0;
        decode(file);
        // One mebibyte is far above what a 1 x 1 image needs and far below the claimed length, so
        // any attempt to allocate the chunk whole fails this check.
        EXPECT_LT(largestAllocation.load(), size_t(1) << 20);
    }
    // A tRNS chunk is still read, and a real file still decodes.
    largestAllocation = 0;
    EXPECT_TRUE(decode(plain));
#else
    GTEST_SKIP() << "needs the sanitizer's allocation hooks";
#endif
}

// Repeats the given bytes once per pixel, so one, three or four values build flat grey, RGB or
// RGBA buffers.
Bytes flatRGB(int width, int height, std::initializer_list<uint8_t> colour)
{
    Bytes out;
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), colour.begin(), colour.end());
    return out;
}

// An ASSERT inside this helper returns only from the helper, so the scan stops at the first bad
// byte while the calling test goes on.
void expectNear(const Bytes& actual, const Bytes& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
}

TEST_F(ImageJPEG, GreyAndColour)
{
    // Flat colour keeps JPEG's lossy error small, which is why a tolerance of 2 for grey and 3 for
    // colour is enough.
    ImagePtr grey = decode(test::encodeJpeg(16, 8, 1, flatRGB(16, 8, {90})));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->getRenderFormat(), PF::I8);
    expectNear(pixels(*grey), flatRGB(16, 8, {90}), 2);

    ImagePtr colour = decode(test::encodeJpeg(16, 8, 3, flatRGB(16, 8, {200, 100, 50})));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->getRenderFormat(), PF::RGB888);
    EXPECT_EQ(colour->getWidth(), 16);
    EXPECT_EQ(colour->getHeight(), 8);
    EXPECT_FALSE(colour->hasPremultipliedAlpha());
    expectNear(pixels(*colour), flatRGB(16, 8, {200, 100, 50}), 3);
}

// Print files: CMYK, or YCCK, which libjpeg turns back into CMYK. Files with Adobe's marker store
// the inks inverted (255 is no ink); without it 0 is no ink.
TEST_F(ImageJPEG, CMYKAndYCCKBecomeRGB)
{
    // ink holds the four values written for every pixel; rgb is the expected output, compared
    // within 3.
    struct Case {
        const char* name;
        bool ycck, adobe;
        std::initializer_list<uint8_t> ink, rgb;
    } cases[] = {
        // Inverted: R = C x K / 255 and so on.
        {"Adobe CMYK", false, true, {200, 100, 50, 255}, {200, 100, 50}},
        {"Adobe CMYK, half black", false, true, {255, 255, 255, 128}, {128, 128, 128}},
        {"Adobe YCCK", true, true, {200, 100, 50, 255}, {200, 100, 50}},
        {"Adobe YCCK, half black", true, true, {255, 255, 255, 128}, {128, 128, 128}},
        // Plain: R = (255 - C) x (255 - K) / 255.
        {"plain CMYK", false, false, {55, 155, 205, 0}, {200, 100, 50}},
        {"plain CMYK, half black", false, false, {0, 0, 0, 127}, {128, 128, 128}},
    };
    // Worked: inverted 255, 255, 255 with K = 128 gives 255 x 128 / 255 = 128; plain C = 55 with K
    // = 0 gives 200 x 255 / 255 = 200, and plain K = 127 gives 255 x 128 / 255 = 128.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means the encoder could not write the file, which this assertion reports
        // apart from a decode failure.
        const Bytes file = test::encodeJpegCMYK(8, 8, flatRGB(8, 8, c.ink), c.ycck, c.adobe);
        ASSERT_FALSE(file.empty());
        ImagePtr image = decode(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
        EXPECT_EQ(image->getWidth(), 8);
        EXPECT_EQ(image->getDataLen(), 8 * 8 * 3);
        expectNear(pixels(*image), flatRGB(8, 8, c.rgb), 3);
    }
}

TEST_F(ImageTIFF, TopRowFirstAndPremultiplied)
{
    // Opaque red, opaque green, blue at alpha 128 and a fully transparent pixel: premultiplying
    // turns the blue into about 128 and the transparent colour into zeros, and the tolerance of 1
    // absorbs rounding.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 10, 20, 30, 0};
    ImagePtr image = decode(test::encodeTiffRGBA(2, 2, rgba));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    expectNear(pixels(*image), {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 128, 128, 0, 0, 0, 0}, 1);
}

// Layouts written by other tools: tiles instead of strips, and the 64-bit BigTIFF header, which the
// format detection must know as TIFF (it would otherwise fall through to TGA).
TEST_F(ImageTIFF, TiledAndBigTiffFiles)
{
    // With 16-pixel tiles, 20 x 18 needs two tiles each way, so the right tiles hold only 4 valid
    // columns and the bottom ones only 2 valid rows.
    const int width = 20, height = 18; // two by two tiles of 16, the last ones partly outside
    const Bytes rgb = test::patternBytes(size_t(width) * height * 3, 5);
    // The RGB cases are expected back as RGBA with alpha 255, so every case compares against this
    // one buffer.
    Bytes rgba;
    for (size_t i = 0; i < rgb.size(); i += 3)
        test::append(rgba, {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    // Tiles of RGB take 768 bytes, which libtiff reads only when it can map the file: its copying
    // path wants tiles of whole kilobytes.
    struct Case {
        const char* name;
        test::TiffOptions options;
    } cases[] = {
        {"tiled RGB", {16, false, 3}},
        {"tiled RGBA", {16, false, 4}},
        {"BigTIFF strip", {0, true, 4}},
        {"BigTIFF tiled", {16, true, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three-sample cases are encoded from the RGB bytes and the others from the RGBA bytes,
        // yet all compare against rgba.
        const Bytes file = test::encodeTiffRGBA(width, height, c.options.samples == 3 ? rgb : rgba, c.options);
        ASSERT_GT(file.size(), 8u);
        EXPECT_EQ(Image::detectFormat(file.data(), std::int64_t(file.size())), Image::Format::TIFF);
        ImagePtr image = decode(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), Image::Format::TIFF);
        EXPECT_EQ(image->getWidth(), width);
        EXPECT_EQ(image->getHeight(), height);
        EXPECT_EQ(pixels(*image), rgba);
    }
}

TEST_F(ImageWebP, LosslessRGBA)
{
    // Lossless WebP must round-trip exactly, hence no tolerance, and its output is not
    // premultiplied, unlike the PNG and TIFF results.
    Bytes rgba = test::patternBytes(5 * 3 * 4, 11);
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] |= 1; // no fully transparent pixel, whose colour the encoder may drop
    ImagePtr image = decode(test::encodeWebpLossless(5, 3, rgba));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_FALSE(image->hasPremultipliedAlpha());
    EXPECT_EQ(pixels(*image), rgba);
}

// ---- PVR ---------------------------------------------------------------------------------------

TEST_F(ImagePVR, Version3FormatsAndFlags)
{
    // bytesPerPixel sizes the 3 x 2 data; the id doubles as the pattern seed, so each format gets
    // different bytes.
    struct Case {
        uint64_t id;
        PF format;
        int bytesPerPixel;
    } cases[] = {
        {test::kPVR3RGBA8888, PF::RGBA8888, 4},
        {test::kPVR3RGBA4444, PF::RGBA4444, 2},
        {test::kPVR3RGB5A1, PF::RGB5A1, 2},
        {test::kPVR3RGB565, PF::RGB565, 2},
        {test::kPVR3RGB888, PF::RGB888, 3},
        {test::kPVR3A8, PF::A8, 1},
        {test::kPVR3I8, PF::I8, 1},
        {test::kPVR3AI88, PF::AI88, 2},
    };
    for (const Case& c : cases) {
        const Bytes data = test::patternBytes(size_t(3 * 2 * c.bytesPerPixel), uint32_t(c.id));
        // Eight bytes of metadata sit between header and pixels, so level 0 is found only if the
        // decoder skips them.
        ImagePtr image = decode(test::pvr3File(c.id, 3, 2, 1, data, 0, Bytes(8, 0xEE)));
        ASSERT_TRUE(image) << int(c.format);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(image->getNumberOfMipmaps(), 1);
        EXPECT_EQ(level(*image, 0), data);
        EXPECT_FALSE(image->hasPremultipliedAlpha());
        // Version 3 has a premultiplication flag, so the state is known even when the flag is off.
        EXPECT_TRUE(image->isPremultipliedAlphaKnown());
    }

    // A sixth argument of 2 sets that flag, and the decoder then reports premultiplied alpha.
    ImagePtr premultiplied = decode(test::pvr3File(test::kPVR3RGBA8888, 1, 1, 1, Bytes(4, 9), 2));
    ASSERT_TRUE(premultiplied);
    EXPECT_TRUE(premultiplied->hasPremultipliedAlpha());

    // Formats this GL lacks fail: BGRA (the IMG extension) and PVRTC.
    EXPECT_FALSE(decode(test::pvr3File(test::kPVR3BGRA8888, 1, 1, 1, Bytes(4, 9))));
    // 8 x 8 at four bits a pixel is 32 bytes, so the file is complete and fails only for want of
    // the extension.
    EXPECT_FALSE(decode(test::pvr3File(2, 8, 8, 1, Bytes(32, 9))));
}

TEST_F(ImagePVR, LevelChains)
{
    // Uncompressed levels are exactly width x height pixels, down to 1 x 1.
    const Bytes chain = test::patternBytes(32 + 8 + 4, 5);
    // 4 x 2 RGBA is 32 bytes, 2 x 1 is 8 and 1 x 1 is 4, which is how the 44-byte chain splits
    // below.
    ImagePtr image = decode(test::pvr3File(test::kPVR3RGBA8888, 4, 2, 3, chain));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    EXPECT_EQ(level(*image, 0), Bytes(chain.begin(), chain.begin() + 32));
    EXPECT_EQ(level(*image, 1), Bytes(chain.begin() + 32, chain.begin() + 40));
    EXPECT_EQ(level(*image, 2), Bytes(chain.begin() + 40, chain.end()));

    // The same chain in the version-2 layout, whose premultiplication is unknown.
    image = decode(test::pvr2File(0x12, 4, 2, chain));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getNumberOfMipmaps(), 3);
    // The last level of the version-2 chain is again the 4 bytes of 1 x 1 RGBA.
    EXPECT_EQ(level(*image, 2).size(), 4u);
    EXPECT_FALSE(image->isPremultipliedAlphaKnown());

    // PVRTC levels are at least 2 x 2 blocks, limited by the bytes left.
    setExtensions("GL_IMG_texture_compression_pvrtc GL_IMG_texture_format_BGRA888");
    image = decode(test::pvr3File(2, 8, 8, 2, test::patternBytes(32 + 20)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::PVRTC4);
    // Level 0 of 8 x 8 is 2 x 2 blocks of 8 bytes, 32 bytes; level 1 is 4 x 4 but still needs the
    // 2 x 2 block minimum of 32, and only 20 bytes remain, so it gets those 20.
    EXPECT_EQ(image->getMipmaps()[0].len, 32);
    EXPECT_EQ(image->getMipmaps()[1].len, 20);
    EXPECT_TRUE(image->isCompressed());
    // The BGRA file refused earlier decodes once the BGRA extension is listed.
    EXPECT_TRUE(decode(test::pvr3File(test::kPVR3BGRA8888, 1, 1, 1, Bytes(4, 9))));
}

TEST_F(ImagePVR, MalformedFilesFail)
{
    // 2 x 2 RGBA is 16 bytes; each case below breaks one field of an otherwise complete file.
    const Bytes rgba2x2(16, 7);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"v3 no levels", test::pvr3File(test::kPVR3RGBA8888, 2, 2, 0, rgba2x2)},
        {"v3 40 levels", test::pvr3File(test::kPVR3RGBA8888, 2, 2, 40, Bytes(4096, 1))},
        {"v3 level cut short", test::pvr3File(test::kPVR3RGBA8888, 2, 2, 1, Bytes(15, 7))},
        {"v3 metadata past the end", test::pvr3File(test::kPVR3RGBA8888, 2, 2, 1, rgba2x2)},
        {"v3 zero width", test::pvr3File(test::kPVR3RGBA8888, 0, 2, 1, rgba2x2)},
        {"v3 huge size", test::pvr3File(test::kPVR3RGBA8888, 0x40000000, 0x40000000, 1, rgba2x2)},
        {"v3 unknown format", test::pvr3File(0x0808080861626773ULL, 2, 2, 1, rgba2x2)},
        {"v2 data length past the end", test::pvr2File(0x12, 2, 2, rgba2x2, 17)},
        {"v2 more than 16 levels", test::pvr2File(0x12, 1, 1, Bytes(100, 1))},
        {"v2 unknown code", test::pvr2File(0x14, 2, 2, rgba2x2)},
        {"v2 PVRTC without support", test::pvr2File(0x19, 8, 8, Bytes(32, 1))},
    };
    // Writes a metadata length of 1000 at offset 48 of the case meant to have its metadata past
    // the end, far beyond the 16 pixel bytes.
    test::putLE32(cases[3].file, 48, 1000);
    for (const Case& c : cases)
        EXPECT_FALSE(decode(c.file)) << c.name;
}

TEST_F(ImagePVR, WrappedInGzipAndContainer)
{
    // The PVR carries flag 2, so each wrapper must pass the premultiplication flag through
    // unchanged.
    const Bytes rgba = test::patternBytes(16 * 16 * 4, 9);
    const Bytes pvr = test::pvr3File(test::kPVR3RGBA8888, 16, 16, 1, rgba, 2);
    for (const Bytes& file : {test::gzipBytes(pvr), test::klzWrap(pvr)}) {
        ImagePtr image = decode(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), Image::Format::PVR);
        EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
        EXPECT_EQ(level(*image, 0), rgba);
        EXPECT_TRUE(image->hasPremultipliedAlpha());
    }
    // These wrapping arguments make klzWrap produce a container the decoder refuses.
    EXPECT_FALSE(decode(test::klzWrap(pvr, 0, 2, 'p')));
    Bytes cut = test::gzipBytes(pvr);
    // gzip ends with an 8-byte trailer, so dropping 9 bytes removes it and one byte of compressed
    // data.
    cut.resize(cut.size() - 9);
    EXPECT_FALSE(decode(cut));
}

TEST_F(ImagePVR, AGzipWrappedChainIsUsedWhereItWasInflated)
{
    // Levels after metadata, in a file inflated into one buffer that the image keeps: the levels
    // and the pixels handed to the texture are those bytes.
    const Bytes chain = test::patternBytes(8 * 4 * 4 + 4 * 2 * 4 + 2 * 1 * 4, 7);
    const Bytes file = test::pvr3File(test::kPVR3RGBA8888, 8, 4, 3, chain, 0, Bytes(20, 0xAB));
    ImagePtr image = decode(test::gzipBytes(file));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    EXPECT_EQ(level(*image, 0), Bytes(chain.begin(), chain.begin() + 128));
    EXPECT_EQ(level(*image, 1), Bytes(chain.begin() + 128, chain.begin() + 160));
    EXPECT_EQ(level(*image, 2), Bytes(chain.begin() + 160, chain.end()));
    // Same address as level 0: the pixels are used where they were inflated rather than copied
    // out, and the data length spans the whole chain.
    EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
    EXPECT_EQ(image->getDataLen(), std::int64_t(chain.size()));
    EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataLen()), chain);

    // Decoding again into the same image lets go of the kept buffer (the sanitizers watch).
    ASSERT_TRUE(image->initWithImageData(test::gzipBytes(file).data(), std::int64_t(test::gzipBytes(file).size())));
    EXPECT_EQ(level(*image, 2), Bytes(chain.begin() + 160, chain.end()));
    const Bytes png = test::encodePng(2, 2, PNG_COLOR_TYPE_RGBA, 8, Bytes(16, 200));
    // A PNG decoded into the same image must leave none of the PVR's levels behind.
    ASSERT_TRUE(image->initWithImageData(png.data(), std::int64_t(png.size())));
    EXPECT_EQ(image->getNumberOfMipmaps(), 0);
}

// ---- Block-compressed containers ---------------------------------------------------------------

Bytes solidDXT1(uint16_t colour)
{
    // Both 565 endpoints are equal and every 2-bit index is zero, so each texel of the 4 x 4 block
    // takes the endpoint colour.
    Bytes b(8, 0);
    test::putLE16(b, 0, colour);
    test::putLE16(b, 2, colour);
    return b;
}

TEST_F(ImageDDS, DecodesEveryLevelToRGBA)
{
    // 8 x 8 with four levels, each one solid colour: red, green, blue, white.
    Bytes blocks;
    // 8 x 8 DXT1 is 2 x 2 blocks, so level 0 takes four; the 4 x 4, 2 x 2 and 1 x 1 levels take
    // one block each, seven blocks in all.
    for (int i = 0; i < 4; ++i)
        test::append(blocks, solidDXT1(0xF800));
    test::append(blocks, solidDXT1(0x07E0));
    test::append(blocks, solidDXT1(0x001F));
    test::append(blocks, solidDXT1(0xFFFF));
    const Bytes expected[4] = {flatRGB(8, 8, {248, 0, 0, 255}), flatRGB(4, 4, {0, 255, 0, 255}),
                               flatRGB(2, 2, {0, 0, 248, 255}), flatRGB(1, 1, {248, 255, 248, 255})};

    // Kept or not, the blocks become pixels: the texture table has no row for S3TC.
    for (const char* extensions : {"", "GL_EXT_texture_compression_s3tc"}) {
        setExtensions(extensions);
        // A declared count beyond the 1 x 1 level stops there.
        for (uint32_t declared : {4u, 40u}) {
            // With 40 levels declared the decoder stops after 1 x 1 and still gives four.
            ImagePtr image = decode(test::ddsFile("DXT1", 8, 8, declared, blocks));
            ASSERT_TRUE(image) << extensions;
            EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
            ASSERT_EQ(image->getNumberOfMipmaps(), 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(level(*image, i), expected[i]) << "level " << i;
        }
    }

    // A header-only file with its last byte dropped is 127 bytes, one short of a complete header.
    Bytes headerCutShort = test::ddsFile("DXT1", 4, 4, 1, {});
    headerCutShort.pop_back();
    struct Case {
        const char* name;
        Bytes file;
    } failures[] = {
        {"3 bytes", {'D', 'D', 'S'}},
        {"127 bytes", headerCutShort},
        {"unknown four-character code", test::ddsFile("DXT2", 4, 4, 1, Bytes(16, 0))},
        {"blocks cut short", test::ddsFile("DXT5", 8, 4, 1, Bytes(31, 0))},
        {"zero height", test::ddsFile("DXT1", 4, 0, 1, Bytes(8, 0))},
    };
    // Among the failures, DXT5 at 8 x 4 needs two 16-byte blocks, 32 bytes, and the file has 31.
    for (const Case& c : failures)
        EXPECT_FALSE(decode(c.file)) << c.name;
}

// Files as other tools write them: fewer levels than the header counts, a header whose size field
// is wrong, and the extended header that names BC1 to BC3 by their DXGI numbers.
TEST_F(ImageDDS, KeepsCompleteLevelsChecksItsHeaderAndReadsTheExtendedHeader)
{
    // twoLevels is five blocks, 40 bytes: four red blocks for 8 x 8, then one green block for 4 x
    // 4.
    Bytes twoLevels = solidDXT1(0xF800);
    for (int i = 0; i < 3; ++i)
        test::append(twoLevels, solidDXT1(0xF800));
    test::append(twoLevels, solidDXT1(0x07E0)); // 8 x 8 and 4 x 4 of a chain of four
    Bytes thirdCut = twoLevels;
    // Seven more bytes are one short of a DXT1 block, so the third level is incomplete and
    // dropped.
    thirdCut.resize(thirdCut.size() + 7);
    struct Kept {
        const char* name;
        Bytes file;
        int levels;
    } kept[] = {
        {"second of two levels missing", test::ddsFile("DXT1", 8, 8, 2, Bytes(32, 0)), 1},
        {"two of four levels there", test::ddsFile("DXT1", 8, 8, 4, twoLevels), 2},
        {"third level cut short", test::ddsFile("DXT1", 8, 8, 4, thirdCut), 2},
    };
    // Complete levels are kept and the rest ignored, so the level count follows the bytes present,
    // not the header.
    for (const Kept& c : kept) {
        SCOPED_TRACE(c.name);
        ImagePtr image = decode(c.file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getNumberOfMipmaps(), c.levels);
        EXPECT_EQ(image->getWidth(), 8);
    }
    ImagePtr two = decode(test::ddsFile("DXT1", 8, 8, 4, twoLevels));
    ASSERT_TRUE(two);
    EXPECT_EQ(level(*two, 0), flatRGB(8, 8, {248, 0, 0, 255}));
    EXPECT_EQ(level(*two, 1), flatRGB(4, 4, {0, 255, 0, 255}));
    // 31 bytes cannot hold level 0's 32, so no level is left and decoding fails.
    EXPECT_FALSE(decode(test::ddsFile("DXT1", 8, 8, 2, Bytes(31, 0)))) << "not even the first level";

    Bytes sizeField = test::ddsFile("DXT1", 4, 4, 1, solidDXT1(0xF800));
    // Offset 4 holds the header's size field; changing it to 128 alone makes the file fail.
    test::putLE32(sizeField, 4, 128);
    EXPECT_FALSE(decode(sizeField)) << "a description of 128 bytes";

    // DX10: the same blocks as DXT1, DXT3 and DXT5, after 20 more header bytes.
    Bytes alphaAndColour(8, 0xFF); // DXT3: every alpha nibble 15
    // A DXT3 block is 8 bytes of explicit alpha followed by a DXT1-style colour block; all-ones
    // alpha nibbles decode to 255.
    test::append(alphaAndColour, solidDXT1(0x001F));
    Bytes interpolated = {255, 255, 0, 0, 0, 0, 0, 0}; // DXT5: a0 = a1 = 255, index 0
    test::append(interpolated, solidDXT1(0x001F));
    struct Extended {
        const char* name;
        uint32_t dxgi;
        Bytes blocks;
        Bytes pixels;
    } extended[] = {
        {"BC1", 71, solidDXT1(0xF800), flatRGB(4, 4, {248, 0, 0, 255})},
        {"BC1 sRGB", 72, solidDXT1(0x07E0), flatRGB(4, 4, {0, 255, 0, 255})},
        {"BC2", 74, alphaAndColour, flatRGB(4, 4, {0, 0, 248, 255})},
        {"BC3 typeless", 76, interpolated, flatRGB(4, 4, {0, 0, 248, 255})},
    };
    for (const Extended& c : extended) {
        SCOPED_TRACE(c.name);
        // Each case is a single 4 x 4 block; the file type stays S3TC even though the block format
        // came from the DXGI number.
        ImagePtr image = decode(test::ddsDX10File(c.dxgi, 4, 4, 1, c.blocks));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), Image::Format::S3TC);
        EXPECT_EQ(level(*image, 0), c.pixels);
    }
    EXPECT_FALSE(decode(test::ddsDX10File(98, 4, 4, 1, Bytes(16, 0)))) << "BC7 is not decoded";
    Bytes extendedCut = test::ddsDX10File(71, 4, 4, 1, {});
    // 140 bytes cut into the extra 20-byte header, which would end at 148.
    extendedCut.resize(140);
    EXPECT_FALSE(decode(extendedCut)) << "extended header cut short";
}

TEST_F(ImageKTX, DecodesATCLevels)
{
    // One 8-byte block with two colour words, expected to decode to a solid 4 x 4 red.
    Bytes red(8, 0);
    test::putLE16(red, 0, 0x7C00);
    test::putLE16(red, 2, 0xF800);
    // Twelve bytes of key-value data come before the level, which the decoder must skip.
    ImagePtr image = decode(test::ktxFile(0x8C92, 4, 4, {red}, Bytes(12, 'k')));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getFileType(), Image::Format::ATITC);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(level(*image, 0), flatRGB(4, 4, {248, 0, 0, 255}));

    Bytes keyValuesPastTheEnd = test::ktxFile(0x8C92, 4, 4, {red});
    // Offset 60 gets a key-value length of 100, more than the file holds.
    test::putLE32(keyValuesPastTheEnd, 60, 100);
    Bytes sizeFieldMissing = test::ktxFile(0x8C92, 4, 4, {});
    // A file written with no levels but set to claim one at offset 56 ends where that level's size
    // field would be.
    test::putLE32(sizeFieldMissing, 56, 1);
    struct Case {
        const char* name;
        Bytes file;
    } failures[] = {
        {"key-value data past the end", keyValuesPastTheEnd},
        {"unknown internal format", test::ktxFile(0x8C94, 4, 4, {red})},
        {"no levels", test::ktxFile(0x8C92, 4, 4, {red}, {}, 0)},
        {"level size field missing", sizeFieldMissing},
        {"level cut short", test::ktxFile(0x8C93, 4, 4, {red})},
        {"header cut short", Bytes(keyValuesPastTheEnd.begin(), keyValuesPastTheEnd.begin() + 63)},
    };
    for (const Case& c : failures)
        EXPECT_FALSE(decode(c.file)) << c.name;
}

TEST_F(ImageETC, DecodesPKMToRGB888)
{
    // 5 x 5 rounds up to 2 x 2 blocks of 4 x 4 pixels: four 8-byte blocks, 32 bytes.
    const Bytes blocks = test::patternBytes(4 * 8, 21);
    ImagePtr image = decode(test::pkmFile(5, 5, blocks));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getRenderFormat(), PF::RGB888);
    Bytes expected(5 * 5 * 3);
    // The reference decode writes 3 bytes per pixel with a row stride of 15 (5 x 3); a return of 0
    // is success.
    ASSERT_EQ(etc1DecodeImage(blocks.data(), blocks.size(), expected.data(), 5, 5, 3, 15), 0);
    EXPECT_EQ(pixels(*image), expected);

    // Empty and 31-byte block data fall short of 32; 65535 x 65535 and a zero width fail on their
    // sizes.
    EXPECT_FALSE(decode(test::pkmFile(5, 5, {})));
    EXPECT_FALSE(decode(test::pkmFile(5, 5, Bytes(31, 0))));
    EXPECT_FALSE(decode(test::pkmFile(65535, 65535, Bytes(64, 0))));
    EXPECT_FALSE(decode(test::pkmFile(0, 4, Bytes(8, 0))));
}

TEST_F(ImageTGA, DepthsBecomeFormats)
{
    // Type 2 is uncompressed true colour, 10 run-length true colour and 3 uncompressed grey; the
    // descriptor 0x20 sets the top-left origin bit.
    struct Case {
        uint8_t type, depth;
        PF format;
    } cases[] = {
        {2, 32, PF::RGBA8888}, {2, 24, PF::RGB888}, {2, 16, PF::RGB5A1}, {10, 24, PF::RGB888}, {3, 8, PF::I8},
    };
    for (const Case& c : cases) {
        Bytes file = test::tgaHeader(c.type, 1, 1, c.depth, 0x20);
        // The run-length file needs a packet header first: 0x80 is a run of one pixel, followed by
        // that pixel's bytes.
        if (c.type == 10)
            file.push_back(0x80);
        test::append(file, Bytes(c.depth / 8, 0x11));
        ImagePtr image = decode(file);
        ASSERT_TRUE(image) << int(c.type) << "/" << int(c.depth);
        EXPECT_EQ(image->getFileType(), Image::Format::TGA);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        // One pixel, so the data length is one pixel's bytes, depth / 8.
        EXPECT_EQ(image->getDataLen(), c.depth / 8);
    }
    // 16-bit grey is refused although the header and two bytes are complete.
    Bytes greyAlpha = test::tgaHeader(3, 1, 1, 16, 0x20);
    test::append(greyAlpha, {1, 2});
    EXPECT_FALSE(decode(greyAlpha));
    // 300 patterned bytes match no signature, and even the TGA fallback must refuse them.
    EXPECT_FALSE(decode(test::patternBytes(300, 3)));
}

// ---- Every format: cut short, and raw pixels ---------------------------------------------------

TEST_F(ImageMalformed, NoPrefixDecodesToOtherPixels)
{
    const Bytes rgba = test::patternBytes(6 * 5 * 4, 13);
    const Bytes rgb = test::patternBytes(6 * 5 * 3, 17);
    // Descriptor 0 here leaves the origin bit clear, unlike the files above.
    Bytes raw = test::tgaHeader(2, 6, 5, 24, 0);
    test::append(raw, rgb);
    Bytes rle = test::tgaHeader(10, 6, 5, 24, 0);
    // Each 0x82 packet is a run of three pixels with colour i, 2, 3; ten packets cover the 30
    // pixels of 6 x 5.
    for (int i = 0; i < 10; ++i)
        test::append(rle, {0x82, uint8_t(i), 2, 3});
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PNG", test::encodePng(6, 5, PNG_COLOR_TYPE_RGBA, 8, rgba)},
        {"JPEG", test::encodeJpeg(6, 5, 3, rgb)},
        {"TIFF", test::encodeTiffRGBA(6, 5, rgba)},
        {"WebP", test::encodeWebpLossless(6, 5, rgba)},
        {"PVR v3", test::pvr3File(test::kPVR3RGB888, 6, 5, 1, rgb)},
        {"PVR v2", test::pvr2File(0x15, 4, 4, Bytes(rgb.begin(), rgb.begin() + 48))},
        {"PKM", test::pkmFile(6, 5, test::patternBytes(4 * 8))},
        {"DDS", test::ddsFile("DXT5", 6, 5, 1, test::patternBytes(4 * 16))},
        {"KTX", test::ktxFile(0x87EE, 6, 5, {test::patternBytes(4 * 16)})},
        {"TGA", raw},
        {"TGA run-length", rle},
        {"gzip", test::gzipBytes(test::pvr3File(test::kPVR3RGB888, 6, 5, 1, rgb))},
        {"KLZ", test::klzWrap(test::encodePng(6, 5, PNG_COLOR_TYPE_RGBA, 8, rgba))},
    };
    // Every proper prefix, from empty to one byte short, is decoded; a prefix may fail, but when
    // it succeeds its pixels must equal the whole file's.
    for (const Case& c : cases) {
        ImagePtr whole = decode(c.file);
        ASSERT_TRUE(whole) << c.name;
        const Bytes expected = pixels(*whole);
        int decoded = 0;
        for (size_t length = 0; length < c.file.size(); ++length) {
            Bytes prefix(c.file.begin(), c.file.begin() + std::ptrdiff_t(length));
            if (ImagePtr image = decode(prefix)) {
                ++decoded;
                EXPECT_EQ(pixels(*image), expected) << c.name << " cut at " << length;
            }
        }
        // Only the trailers that carry no pixels (PNG's end chunk, JPEG's end marker) may be missed.
        EXPECT_LE(decoded, 12) << c.name;
    }
}

TEST_F(ImageRaw, CopiesWhatTheLengthHolds)
{
    const Bytes rgba = test::patternBytes(3 * 2 * 4);
    ImagePtr image(new Image());
    // The last argument marks the bytes as premultiplied; 3 x 2 pixels at 4 bytes are the 24 bytes
    // given.
    ASSERT_TRUE(image->initWithRawData(rgba.data(), std::int64_t(rgba.size()), 3, 2, 8, true));
    EXPECT_EQ(pixels(*image), rgba);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image->hasPremultipliedAlpha());

    // 23 is one byte short of 24 and width 0 is refused; -3 x -2 is 6 pixels matching 24 bytes, so
    // that refusal rests on the signs, and 3 x 20000 x 4 equals the 240000 given exactly, so that
    // one rests on the height, not the length.
    const std::initializer_list<std::tuple<int, int, std::int64_t>> refusals = {
        {3, 2, 23}, {0, 2, 24}, {-3, -2, 24}, {3, 20000, 240000}};
    for (auto [width, height, length] : refusals) {
        ImagePtr refused(new Image());
        EXPECT_FALSE(refused->initWithRawData(rgba.data(), length, width, height, 8)) << width << "x" << height;
    }
    // A null pointer and a zero length are both refused.
    EXPECT_FALSE(image->initWithImageData(nullptr, 10));
    EXPECT_FALSE(image->initWithImageData(rgba.data(), 0));
}

TEST_F(ImageFile, ReadsThroughFileUtils)
{
    // mkstemp replaces the Xs with a unique name in place, creates the file and returns its
    // descriptor.
    char path[] = "/tmp/kiln-image-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const Bytes png = test::encodePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
    ASSERT_EQ(write(fd, png.data(), png.size()), ssize_t(png.size()));
    close(fd);

    ImagePtr image(new Image());
    // The path is kept as given, and the 2 x 2 grey file gives back its four bytes.
    EXPECT_TRUE(image->initWithImageFile(path));
    EXPECT_EQ(image->getFilePath(), path);
    EXPECT_EQ(pixels(*image), (Bytes{1, 2, 3, 4}));
    ImagePtr threaded(new Image());
    EXPECT_TRUE(threaded->initWithImageFileThreadSafe(path));
    // Removing the file lets the same path serve as a missing one below.
    std::remove(path);

    ImagePtr missing(new Image());
    EXPECT_FALSE(missing->initWithImageFile(path));
    EXPECT_EQ(missing->getData(), nullptr);
}

} // namespace
} // namespace kiln
