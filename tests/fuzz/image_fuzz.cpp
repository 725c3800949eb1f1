// libFuzzer entry points for the image decoders, one program per decoder: the build defines one
// KILN_FUZZ_<NAME> for each (KILN_FUZZ_IMAGE: the whole path from unwrapping through detection).
// The PVR, S3TC, ATITC and whole-image programs read the GL extensions to pretend from the input's
// first byte. Any crash, sanitizer report, leak or oversized allocation is a find.
#include "kiln/core/Configuration.h"
#include "kiln/render/ATITC.h"
#include "kiln/render/ETC1.h"
#include "kiln/render/Image.h"
#include "kiln/render/S3TC.h"
#include "kiln/render/TGA.h"
#include "kiln/render/ZipUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#if !defined(KILN_FUZZ_BLOCKS) && !defined(KILN_FUZZ_ZIP)
// Opens up the single-format decoders, so each program reaches its own parser directly.
class FuzzImage : public kiln::Image {
public:
    using Image::initWithATITCData;
    using Image::initWithETCData;
    using Image::initWithJpgData;
    using Image::initWithPngData;
    using Image::initWithPVRData;
    using Image::initWithS3TCData;
    using Image::initWithTiffData;
    using Image::initWithWebpData;

    bool initWithTGA(const uint8_t* data, size_t size)
    {
        kiln::TGAImageInfo* info = kiln::tgaLoadBuffer(data, size, getMaxDimension());
        const bool ok = info && info->status == kiln::TGAImageInfo::kOk && initWithTGAData(info);
        kiln::tgaDestroy(info);
        return ok;
    }
};

// The decoded bytes are read back whole, so a length that overstates the buffer is caught.
void touch(const kiln::Image& image)
{
    volatile uint8_t sum = 0;
    for (std::int64_t i = 0; i < image.getDataLen(); ++i)
        sum = uint8_t(sum + image.getData()[i]);
    for (int level = 0; level < image.getNumberOfMipmaps(); ++level) {
        const kiln::MipmapInfo& info = image.getMipmaps()[level];
        for (int i = 0; i < info.len; ++i)
            sum = uint8_t(sum + info.address[i]);
    }
}

#endif

#if defined(KILN_FUZZ_BLOCKS)
// Block decoders on their own: width, height and kind from the first bytes, the rest as blocks,
// into an output of exactly the image's size.
void fuzzBlocks(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const int kind = data[2] % 3 * 2 + 1;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    kiln::s3tcDecode(data + 3, size - 3, out.data(), width, height, kiln::S3TCDecodeFlag(kind));
    kiln::atitcDecode(data + 3, size - 3, out.data(), width, height, kiln::ATITCDecodeFlag(kind));
    kiln::etc1DecodeImage(data + 3, size - 3, out.data(), uint32_t(width), uint32_t(height), 3 + data[2] % 2 - 1,
                          uint32_t(width) * 3);
}

#endif

#if defined(KILN_FUZZ_ZIP)
void fuzzWrappers(const uint8_t* data, size_t size)
{
    unsigned char* out = nullptr;
    std::int64_t length = kiln::ZipUtils::inflateMemoryWithHint(data, std::int64_t(size), &out, 4096);
    if ((out == nullptr) != (length == 0))
        std::abort();
    std::free(out);
    length = kiln::ZipUtils::inflateKLZBuffer(data, std::int64_t(size), &out);
    if ((out == nullptr) != (length == -1))
        std::abort();
    std::free(out);
}
#endif

#if defined(KILN_FUZZ_PVR) || defined(KILN_FUZZ_S3TC) || defined(KILN_FUZZ_ATITC) || defined(KILN_FUZZ_IMAGE)
// The decoders of block-compressed and PVR files take other branches with each GL extension: bit i
// of the input's first byte turns extension i on.
#define KILN_FUZZ_EXTENSION_BYTE 1
void chooseExtensions(uint8_t bits)
{
    static const char* const names[] = {"GL_IMG_texture_compression_pvrtc", "GL_IMG_texture_format_BGRA888",
                                        "GL_EXT_texture_compression_s3tc", "GL_AMD_compressed_ATC_texture",
                                        "GL_OES_compressed_ETC1_RGB8_texture"};
    std::string extensions;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (bits & (1u << i))
            extensions += std::string(names[i]) + " ";
    kiln::Configuration::getInstance()->parseGLExtensions(extensions.c_str());
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Keeps one input's memory in the tens of megabytes; the limits themselves are what is tested.
    kiln::Image::setMaxDimension(2048);
    // Every optional format on for the programs that do not choose them per input.
    kiln::Configuration::getInstance()->parseGLExtensions(
        "GL_IMG_texture_compression_pvrtc GL_IMG_texture_format_BGRA888 GL_EXT_texture_compression_s3tc "
        "GL_AMD_compressed_ATC_texture");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(KILN_FUZZ_EXTENSION_BYTE)
    if (size < 1)
        return 0;
    chooseExtensions(data[0]);
    ++data;
    --size;
#endif
#if defined(KILN_FUZZ_BLOCKS)
    fuzzBlocks(data, size);
#elif defined(KILN_FUZZ_ZIP)
    fuzzWrappers(data, size);
#else
    auto* image = new FuzzImage();
#if defined(KILN_FUZZ_TGA)
    const bool ok = image->initWithTGA(data, size);
#else
    const std::int64_t length = std::int64_t(size);
#if defined(KILN_FUZZ_PNG)
    const bool ok = image->initWithPngData(data, length);
#elif defined(KILN_FUZZ_JPEG)
    const bool ok = image->initWithJpgData(data, length);
#elif defined(KILN_FUZZ_TIFF)
    const bool ok = image->initWithTiffData(data, length);
#elif defined(KILN_FUZZ_WEBP)
    const bool ok = image->initWithWebpData(data, length);
#elif defined(KILN_FUZZ_PVR)
    const bool ok = image->initWithPVRData(data, length);
#elif defined(KILN_FUZZ_ETC1)
    const bool ok = image->initWithETCData(data, length);
#elif defined(KILN_FUZZ_S3TC)
    const bool ok = image->initWithS3TCData(data, length);
#elif defined(KILN_FUZZ_ATITC)
    const bool ok = image->initWithATITCData(data, length);
#else // the whole path: unwrapping, detection and dispatch
    const bool ok = image->initWithImageData(data, length);
#endif
#endif
    if (ok)
        touch(*image);
    image->release();
#endif
    return 0;
}
