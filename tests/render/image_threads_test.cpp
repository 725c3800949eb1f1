// Images decode on the texture cache's loader thread while the main thread decodes its own: the
// decoders must share nothing but the configuration's read-only flags and the format tables.
#include "kiln/render/Image.h"

#include "kiln/core/Configuration.h"
#include "tests/support/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kiln {
namespace {

using test::Bytes;

TEST(ImageThreads, EveryFormatDecodesConcurrently)
{
    Configuration::getInstance(); // created on the main thread, as the director does
    const Bytes rgba = test::patternBytes(16 * 8 * 4, 2);
    const Bytes rgb = test::patternBytes(16 * 8 * 3, 3);
    Bytes tga = test::tgaHeader(2, 16, 8, 24, 0);
    test::append(tga, rgb);
    const std::vector<Bytes> files = {
        test::encodePng(16, 8, PNG_COLOR_TYPE_RGBA, 8, rgba),
        test::encodeJpeg(16, 8, 3, rgb),
        test::encodeTiffRGBA(16, 8, rgba),
        test::encodeWebpLossless(16, 8, rgba),
        test::gzipBytes(test::pvr3File(test::kPVR3RGBA8888, 16, 8, 1, rgba)),
        test::pkmFile(16, 8, test::patternBytes(8 * 8)),
        test::ddsFile("DXT5", 16, 8, 1, test::patternBytes(8 * 16)),
        test::ktxFile(0x8C92, 16, 8, {test::patternBytes(8 * 8)}),
        tga,
        Bytes(200, 0x42), // fails, through the TGA fallback
    };

    // What each file decodes to on this thread alone.
    std::vector<Bytes> expected;
    for (const Bytes& file : files) {
        auto* image = new Image();
        image->initWithImageData(file.data(), std::int64_t(file.size()));
        expected.emplace_back(image->getData(), image->getData() + image->getDataLen());
        image->release();
    }
    ASSERT_TRUE(expected.back().empty());

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round)
                for (size_t i = 0; i < files.size(); ++i) {
                    auto* image = new Image();
                    image->initWithImageData(files[i].data(), std::int64_t(files[i].size()));
                    if (Bytes(image->getData(), image->getData() + image->getDataLen()) != expected[i])
                        ++mismatches[size_t(t)];
                    delete image; // reference counts belong to the main thread
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace kiln
