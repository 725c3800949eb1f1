// The atlas node: tile counts, blending and colour by the texture's alpha, and the quad command it
// queues.
#include "kiln/scene/sprites/AtlasNode.h"

#include "kiln/render/TextureAtlas.h"
#include "tests/support/scene/LabelFixture.h"

#include <gtest/gtest.h>

using namespace kiln;
using kiln::test::LabelTest;

namespace {

// An atlas node whose subclass part writes n tile quads, with its command in view.
class TileNode : public AtlasNode {
public:
    // If init fails, the new node is deleted instead of being autoreleased, and null is returned.
    // On success, the pool owns the only reference.
    static TileNode* create(Texture2D* texture, int tileWidth, int tileHeight, int items)
    {
        auto* node = new TileNode();
        if (!node->initWithTexture(texture, tileWidth, tileHeight, items)) {
            delete node;
            return nullptr;
        }
        node->autorelease();
        return node;
    }
    // Writes quads 0 to n - 1 only by position, tile i spanning x from i × item width to (i + 1) ×
    // item width, so the atlas holds n quads afterwards.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            TexturedQuad quad;
            quad.bl.position = Vec3(float(i * _itemWidth), 0, 0);
            quad.tr.position = Vec3(float((i + 1) * _itemWidth), float(_itemHeight), 0);
            _textureAtlas->updateQuad(quad, i);
        }
    }
    // Exposes the node's protected quad command, so tests can read what the last visit queued.
    const QuadCommand& command() const { return _quadCommand; }
};

class AtlasNodeTest : public LabelTest {};

} // namespace

TEST_F(AtlasNodeTest, TilesPerRowAndColumnAreTruncatedAndBadTilesAreRefused)
{
    // The tiles per row are the texture width divided by the tile width, truncated: 160 / 16 = 10,
    // 170 / 16 = 10.6 gives 10, and 70 / 32 = 2.2 gives 2 per column. A zero width or a negative
    // height makes creation fail.
    struct Case {
        int width, height, tileWidth, tileHeight;
        bool ok;
        int perRow, perColumn;
    } cases[] = {
        {160, 32, 16, 32, true, 10, 1}, {170, 32, 16, 32, true, 10, 1}, {170, 70, 16, 32, true, 10, 2},
        {160, 32, 0, 32, false, 0, 0},  {160, 32, 16, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        Texture2D* texture = gridTexture(c.width, c.height, 1, {});
        TileNode* node = TileNode::create(texture, c.tileWidth, c.tileHeight, 4);
        ASSERT_EQ(node != nullptr, c.ok) << c.width << " / " << c.tileWidth;
        if (!node)
            continue;
        EXPECT_EQ(node->getItemsPerRow(), c.perRow) << c.width;
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn) << c.height;
        EXPECT_EQ(node->getQuadsToDraw(), 4);
    }
    // Creation also fails when there is no texture.
    EXPECT_EQ(TileNode::create(nullptr, 16, 32, 4), nullptr);
}

TEST_F(AtlasNodeTest, BlendAndColourFollowThePremultipliedAlphaOfTheTexture)
{
    // A texture without premultiplied alpha gets the non-premultiplied blend and leaves colours
    // unscaled by opacity.
    TileNode* plain = TileNode::create(gridTexture(4, 4, 8, {}, false), 8, 8, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(plain->isOpacityModifyRGB());
    plain->setOpacity(128);
    plain->setColor(Color3B(200, 100, 50));
    EXPECT_EQ(plain->getColor(), Color3B(200, 100, 50)) << "plain colours are stored as given";
    EXPECT_EQ(plain->getDisplayedColor(), Color3B(200, 100, 50));

    TileNode* node = TileNode::create(gridTexture(4, 4, 8, {}, true), 8, 8, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(node->isOpacityModifyRGB());

    node->setOpacity(128);
    node->setColor(Color3B::WHITE);
    // Each channel is scaled by opacity / 255: 255 × 128 / 255 = 128.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(128, 128, 128)) << "premultiplied by the displayed opacity";
    EXPECT_EQ(node->getColor(), Color3B::WHITE) << "read back as given";
    node->setOpacity(255);
    EXPECT_EQ(node->getDisplayedColor(), Color3B::WHITE) << "the premultiplied colour follows the opacity";

    node->setOpacity(64);
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    EXPECT_EQ(node->getDisplayedColor(), Color3B::WHITE) << "no premultiplication once switched off";
    node->setOpacityModifyRGB(true);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    // Switching premultiplication back on scales the stored white by the current opacity: 255 × 64
    // / 255 = 64.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(64, 64, 64));
}

TEST_F(AtlasNodeTest, DrawQueuesOneCommandForAtMostTheQuadsTheAtlasHolds)
{
    TileNode* node = TileNode::create(gridTexture(4, 1, 8, {}), 8, 8, 4);
    ASSERT_NE(node, nullptr);
    node->fill(2);

    // fill(2) gave the atlas two quads, so a request for 100 is clamped to 2.
    node->setQuadsToDraw(100);
    node->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_EQ(node->command().getQuadCount(), 2) << "clamped to the atlas's quads";
    EXPECT_EQ(node->command().getTextureID(), node->getTexture()->getName());
    // Rendering empties the queue before the next visit.
    renderer->render();

    // Zero quads still lets the node queue its command, with a count of 0.
    node->setQuadsToDraw(0);
    node->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_EQ(node->command().getQuadCount(), 0);
    renderer->render();
}
