// The baked sheets added to the engine's sprite-frame cache on the headless GL context, as the game
// adds them: every name the game asks for resolves, to the rectangle its frame list gives.
#include "kiln/core/Configuration.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/core/GLTestContext.h"
#include "tests/tools/AssetNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class EngineSheets : public kiln::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The game's view of the files: the bundle as the application's bundle.
        setenv("KILN_BUNDLE_DIR", KILN_BAKED_BUNDLE, 1);
        kiln::Configuration::getInstance()->gatherGLInfo();
    }
    void TearDown() override
    {
        kiln::SpriteFrameCache::destroyInstance();
        GLTest::TearDown();
    }
};

TEST_F(EngineSheets, EveryNameTheGameAsksForResolvesThroughTheSpriteFrameCache)
{
    // Sheets load their textures through the director's texture cache.
    ASSERT_NE(kiln::Director::getInstance()->getTextureCache(), nullptr);
    kiln::SpriteFrameCache* cache = kiln::SpriteFrameCache::getInstance();
    for (const char* sheet : bundle::kSheets)
        cache->addSpriteFramesWithFile(std::string("ipad/") + sheet + ".plist");
    const std::vector<std::string> names = bundle::expectedFrames();
    EXPECT_EQ(cache->getSpriteFrameCount(), names.size());
    for (const std::string& name : names) {
        kiln::SpriteFrame* frame = cache->getSpriteFrameByName(name);
        ASSERT_NE(frame, nullptr) << name;
        ASSERT_NE(frame->getTexture(), nullptr) << name;
        EXPECT_FALSE(frame->isRotated()) << name;
        // Untrimmed frames: the rectangle is the whole picture and lies inside the texture.
        const kiln::Rect& r = frame->getRectInPixels();
        EXPECT_EQ(r.size.width, frame->getOriginalSizeInPixels().width) << name;
        EXPECT_EQ(r.size.height, frame->getOriginalSizeInPixels().height) << name;
        EXPECT_LE(r.origin.x + r.size.width, frame->getTexture()->getPixelsWide()) << name;
        EXPECT_LE(r.origin.y + r.size.height, frame->getTexture()->getPixelsHigh()) << name;
        EXPECT_TRUE(frame->getTexture()->hasPremultipliedAlpha()) << name;
    }
    const kiln::SpriteFrame* ground = cache->getSpriteFrameByName("ground.png");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->getRect().size.width, 80);
    EXPECT_EQ(ground->getRect().size.height, 80);
}

} // namespace
