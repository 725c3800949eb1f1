// The texture cache's synchronous side: one texture per file, keys, removal and the listing.
#include "kiln/render/Image.h"
#include "tests/support/render/TextureCacheFixture.h"

namespace kiln::test {
namespace {

TEST_F(TextureCacheTest, OneFileIsOneTextureWhateverNameReachesIt)
{
    // putPng returns the full path of the file it wrote, used below to reach the same texture by
    // another name.
    const std::string fullPath = putPng("a.png", 4, 2);
    Texture2D* texture = cache->addImage("a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(cache->addImage(fullPath), texture);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    // addImage hands the texture back without adding a reference for the caller.
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "the cache keeps the only reference";
    EXPECT_EQ(cache->getTextureForKey("a.png"), texture);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");

    // The relative key is resolved to the full path the texture is cached under.
    cache->removeTextureForKey("a.png"); // found through its full path
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(cache->getTextureForKey(fullPath), nullptr);
}

TEST_F(TextureCacheTest, FilesThatCannotBecomeTexturesAreNotCached)
{
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    // Sixty-four bytes of 0x5A exist as a file but do not decode.
    put("garbage.png", Bytes(64, 0x5A));
    EXPECT_EQ(cache->addImage("garbage.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);

    // A failed load is not remembered, so the request is retried once the file exists.
    putPng("missing.png", 2, 2); // now it exists: the next request tries again
    EXPECT_NE(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImageWithKey(nullptr, "/nothing"), nullptr);
}

TEST_F(TextureCacheTest, KeysAreTakenAsGiven)
{
    const Bytes white(16, 255);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(white.data(), 16, 2, 2, 8));
    // A key starting with a slash is used as given, not resolved as a file path.
    Texture2D* texture = cache->addImageWithKey(image, "/kl_2x2_white_image");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->getTextureForKey("/kl_2x2_white_image"), texture);
    // Adding under an existing key returns the cached texture instead of making a second one.
    EXPECT_EQ(cache->addImageWithKey(image, "/kl_2x2_white_image"), texture);
    image->release();

    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureForKey("/kl_2x2_white_image"), nullptr);
}

TEST_F(TextureCacheTest, ListingGivesEachTexturesMemoryAndTheTotal)
{
    // Sets the default alpha format around each add so the cached texture takes that format, then
    // resets it to AUTO.
    auto addRaw = [this](int width, int height, Texture2D::PixelFormat format, const std::string& key) {
        const Bytes pixels(size_t(width * height * 4), 128);
        auto* image = new Image();
        ASSERT_TRUE(image->initWithRawData(pixels.data(), int64_t(pixels.size()), width, height, 8));
        Texture2D::setDefaultAlphaPixelFormat(format);
        ASSERT_NE(cache->addImageWithKey(image, key), nullptr);
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::AUTO);
        image->release();
    };
    addRaw(64, 64, Texture2D::PixelFormat::RGBA8888, "big");
    addRaw(128, 32, Texture2D::PixelFormat::RGB565, "wide");
    const std::string listing = cache->getCachedTextureInfo();
    EXPECT_NE(listing.find("\"big\" rc=2 id="), std::string::npos) << listing;
    // 64 x 64 at 32 bpp is 16384 bytes, 16 KB; 128 x 32 at 16 bpp is 8192 bytes, 8 KB; together 24
    // KB, about 0.023 MB, printed as 0.02.
    EXPECT_NE(listing.find(" 64 x 64 @ 32 bpp => 16 KB\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 128 x 32 @ 16 bpp => 8 KB\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("TextureCache dumpDebugInfo: 2 textures, for 24 KB (0.02 MB)\n"), std::string::npos)
        << listing;
}

} // namespace
} // namespace kiln::test
