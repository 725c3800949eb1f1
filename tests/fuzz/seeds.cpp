// Writes a small starting corpus for every fuzz program: one or two valid files of its format,
// made with the same fixture writers the image tests use. Usage: fuzz_seeds <corpus root>.
#include "tests/support/render/ImageFixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

using kiln::test::Bytes;
namespace fx = kiln::test;

namespace {

bool writeSeed(const std::string& root, const char* target, const char* name, const Bytes& bytes)
{
    const std::string dir = root + "/" + target;
    mkdir(root.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus root>\n");
        return 2;
    }
    const std::string root = argv[1];
    const Bytes rgba = fx::patternBytes(8 * 8 * 4, 1);
    const Bytes rgb = fx::patternBytes(8 * 8 * 3, 2);
    fx::PngOptions palette;
    palette.palette = {{255, 0, 0}, {0, 255, 0}};
    palette.transparency = {128};
    fx::PngOptions interlaced;
    interlaced.interlaced = true;
    Bytes dxt1Chain = fx::patternBytes(32 + 8 + 8 + 8, 3);
    Bytes tgaRaw = fx::tgaHeader(2, 8, 8, 24, 0x20, 3);
    fx::append(tgaRaw, rgb);
    Bytes tgaRle = fx::tgaHeader(10, 8, 8, 32, 0);
    for (int i = 0; i < 4; ++i)
        fx::append(tgaRle, {0x8F, uint8_t(i), 2, 3, 4});

    struct Seed {
        const char* target;
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"png", "rgba.png", fx::encodePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, rgba)},
        {"png", "palette.png", fx::encodePng(4, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 0, 1}, palette)},
        {"png", "interlaced.png", fx::encodePng(8, 8, PNG_COLOR_TYPE_RGB, 8, rgb, interlaced)},
        {"jpeg", "colour.jpg", fx::encodeJpeg(8, 8, 3, rgb)},
        {"jpeg", "grey.jpg", fx::encodeJpeg(8, 8, 1, Bytes(rgb.begin(), rgb.begin() + 64))},
        {"tiff", "rgba.tif", fx::encodeTiffRGBA(8, 8, rgba)},
        {"webp", "rgba.webp", fx::encodeWebpLossless(8, 8, rgba)},
        {"pvr", "v3.pvr", fx::pvr3File(fx::kPVR3RGBA8888, 4, 2, 3, fx::patternBytes(44), 2)},
        {"pvr", "v3-pvrtc.pvr", fx::pvr3File(2, 8, 8, 2, fx::patternBytes(64))},
        {"pvr", "v2.pvr", fx::pvr2File(0x10, 4, 4, fx::patternBytes(32 + 8 + 2 + 2))},
        {"etc1", "image.pkm", fx::pkmFile(6, 5, fx::patternBytes(32))},
        {"s3tc", "dxt1.dds", fx::ddsFile("DXT1", 8, 8, 4, dxt1Chain)},
        {"s3tc", "dxt5.dds", fx::ddsFile("DXT5", 6, 5, 1, fx::patternBytes(64))},
        {"atitc", "rgb.ktx", fx::ktxFile(0x8C92, 4, 4, {fx::patternBytes(8)}, Bytes(8, 'k'))},
        {"atitc", "alpha.ktx", fx::ktxFile(0x87EE, 8, 4, {fx::patternBytes(32), fx::patternBytes(16)})},
        {"tga", "raw.tga", tgaRaw},
        {"tga", "rle.tga", tgaRle},
        {"zip", "image.gz", fx::gzipBytes(rgb)},
        {"zip", "image.klz", fx::klzWrap(rgb)},
        {"blocks", "blocks", fx::patternBytes(3 + 16 * 16)},
        {"image", "sheet.pvr.gz", fx::gzipBytes(fx::pvr3File(fx::kPVR3RGBA8888, 8, 8, 1, rgba))},
        {"image", "image.png.klz", fx::klzWrap(fx::encodePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, rgba))},
        {"image", "raw.tga", tgaRaw},
    };
    for (const Seed& seed : seeds) {
        if (seed.bytes.empty() || !writeSeed(root, seed.target, seed.name, seed.bytes)) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", seed.target, seed.name);
            return 1;
        }
    }
    return 0;
}
