// The baked sheets and pictures read through the engine's own image path: gzip, PVR v3 and PNG.
#include "kiln/render/Image.h"
#include "tests/tools/AssetNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Every file read here is taken relative to the baked bundle's ipad folder.
const std::string kIpad = std::string(KILN_BAKED_BUNDLE) + "/ipad/";

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the stream iterator starts at
    // its end; the sheet test relies on that through its empty check.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "{W,H}" of the sheet's metadata/size, read from the frame list text.
bool sheetSize(const std::string& sheet, int& w, int& h)
{
    std::vector<unsigned char> xml = readFile(kIpad + sheet + ".plist");
    std::string s(xml.begin(), xml.end());
    // Takes the first size key, and then the first "{...}" string after it; for example,
    // "<string>{2048,1024}</string>" sets w to 2048 and h to 1024.
    size_t key = s.find("<key>size</key>");
    // When the key is missing, open stays npos, so the second search is skipped and the function
    // returns false.
    size_t open = key == std::string::npos ? key : s.find("<string>{", key);
    return open != std::string::npos && std::sscanf(s.c_str() + open, "<string>{%d,%d}", &w, &h) == 2;
}

TEST(EngineImage, EverySheetDecodesAsPremultipliedRgba8888Pvr)
{
    for (const char* sheet : bundle::kSheets) {
        SCOPED_TRACE(sheet);
        std::vector<unsigned char> bytes = readFile(kIpad + sheet + ".pvr.gz");
        ASSERT_FALSE(bytes.empty());
        int w = 0, h = 0;
        // The sheet's size from its frame list is the reference for the decoded width and height.
        ASSERT_TRUE(sheetSize(sheet, w, h));
        auto* image = new kiln::Image();
        ASSERT_TRUE(image->initWithImageData(bytes.data(), std::int64_t(bytes.size())));
        EXPECT_EQ(image->getFileType(), kiln::Image::Format::PVR);
        EXPECT_EQ(image->getRenderFormat(), kiln::Texture2D::PixelFormat::RGBA8888);
        EXPECT_TRUE(image->hasPremultipliedAlpha());
        EXPECT_TRUE(image->isPremultipliedAlphaKnown());
        EXPECT_EQ(image->getWidth(), w);
        EXPECT_EQ(image->getHeight(), h);
        EXPECT_EQ(image->getNumberOfMipmaps(), 1);
        // One mip level at 4 bytes per pixel, so a 1024 x 512 sheet must hold 2097152 bytes.
        EXPECT_EQ(image->getDataLen(), std::int64_t(w) * h * 4);
        image->release();
    }
}

TEST(EngineImage, PicturesDecodeAsPngWithAlphaWhereTheyHaveTransparency)
{
    using Format = kiln::Texture2D::PixelFormat;
    // The expected render format and size for each picture; only pictures with transparency decode
    // with an alpha channel.
    const struct {
        const char* file;
        Format format;
        int w, h;
    } cases[] = {{"bkg_3.png", Format::RGB888, 256, 64}, // opaque pictures carry no alpha channel
                 {"splash.png", Format::RGB888, 1024, 768},
                 {"loading_circle.png", Format::RGBA8888, 128, 128},
                 {"loading_box_l.png", Format::RGBA8888, 220, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<unsigned char> bytes = readFile(kIpad + c.file);
        // Released at the end of each pass.
        auto* image = new kiln::Image();
        ASSERT_TRUE(image->initWithImageData(bytes.data(), std::int64_t(bytes.size())));
        EXPECT_EQ(image->getFileType(), kiln::Image::Format::PNG);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(image->getWidth(), c.w);
        EXPECT_EQ(image->getHeight(), c.h);
        image->release();
    }
}

} // namespace
