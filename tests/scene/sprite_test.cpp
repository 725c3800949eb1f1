// Sprites: frame geometry, missing inputs, blending, rotated frames, flips and tints on screen, and
// sprites of one texture sharing a draw call.
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Animate.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kiln;
using kiln::test::RGBA;
using kiln::test::SpriteBundle;

namespace {

class SpriteTest : public kiln::test::SpriteGLTest {
protected:
    // Destroys the frame cache singleton before the GL fixture's own teardown, so frames added by
    // one test, such as the red.png and blue.png of the sheet test, are not found by the next.
    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        SpriteGLTest::TearDown();
    }
};

// Checks that the corner lies in the z = 0 plane and has the expected position and texture
// coordinates; t is the v coordinate. The corner name goes into the trace, so a failure says which
// of the four corners is wrong.
void expectVertex(const QuadVertex& v, float x, float y, float u, float t, const char* corner)
{
    SCOPED_TRACE(corner);
    EXPECT_FLOAT_EQ(v.position.x, x);
    EXPECT_FLOAT_EQ(v.position.y, y);
    EXPECT_FLOAT_EQ(v.position.z, 0.0f);
    EXPECT_FLOAT_EQ(v.texCoord.u, u);
    EXPECT_FLOAT_EQ(v.texCoord.v, t);
}

// Compares all four channels exactly, with expected[0..3] read as r, g, b, a.
void expectColor(const Color4B& c, const RGBA& expected)
{
    EXPECT_EQ(c.r, expected[0]);
    EXPECT_EQ(c.g, expected[1]);
    EXPECT_EQ(c.b, expected[2]);
    EXPECT_EQ(c.a, expected[3]);
}

// Colour channels only: blending also changes the destination alpha.
void expectPixel(const RGBA& actual, const RGBA& expected, int tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected[size_t(i)], tolerance) << what << " channel " << i;
}

} // namespace

TEST_F(SpriteTest, FrameGeometryGivesContentSizeOffsetsAndTextureCoordinates)
{
    Texture2D* sheet = solidTexture({255, 255, 255, 255}, 256, 128);
    ASSERT_NE(sheet, nullptr);
    // Sheet size in pixels, which turns the frame's pixel edges into texture coordinates. With 128
    // rows, v grows downward, so a frame's top edge t has a smaller v than its bottom edge b.
    const float W = 256, H = 128;
    // A 100 x 50 frame at (10, 20), trimmed from 120 x 60 with offset (4, -2).
    const float l = 10 / W, r = 110 / W, t = 20 / H, b = 70 / H;
    // The same frame stored rotated: 50 wide and 100 high in the sheet.
    const float rl = 10 / W, rr = 60 / W, rt = 20 / H, rb = 120 / H;
    struct Case {
        const char* what;
        bool rotated, flipX, flipY;
        // 14 is half the trimmed width, (120 - 100) / 2 = 10, plus the offset 4; a horizontal flip
        // negates the offset, giving 10 - 4 = 6. In y, (60 - 50) / 2 - 2 = 3, and with a vertical
        // flip it is 5 + 2 = 7.
        float offsetX;                    // offsetPosition.x; y is always 3
        float bl[2], br[2], tl[2], tr[2]; // texture coordinates
    };
    // Unrotated, a flip in x swaps the left and right columns of coordinates. In a rotated frame
    // the axes are exchanged, so a flip in x swaps rt and rb, and a flip in y swaps rl and rr.
    const Case cases[] = {
        {"plain", false, false, false, 14, {l, b}, {r, b}, {l, t}, {r, t}},
        {"flipped x", false, true, false, 6, {r, b}, {l, b}, {r, t}, {l, t}},
        {"rotated", true, false, false, 14, {rl, rt}, {rl, rb}, {rr, rt}, {rr, rb}},
        {"rotated, flipped x", true, true, false, 6, {rl, rb}, {rl, rt}, {rr, rb}, {rr, rt}},
        {"rotated, flipped y", true, false, true, 14, {rr, rt}, {rr, rb}, {rl, rt}, {rl, rb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(sheet, Rect(10, 20, 100, 50), c.rotated, Vec2(4, -2), Size(120, 60));
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        // Content size is the untrimmed original size in every case. It is neither the 100 x 50
        // rect nor the 50 x 100 stored size of a rotated frame.
        EXPECT_TRUE(sprite->getContentSize().equals(Size(120, 60)));
        const float y1 = c.flipY ? 7.0f : 3.0f; // a vertical flip mirrors the offset's y
        EXPECT_FLOAT_EQ(sprite->getOffsetPosition().x, c.offsetX);
        EXPECT_FLOAT_EQ(sprite->getOffsetPosition().y, y1);
        const TexturedQuad& q = sprite->getQuad();
        // The quad starts at the offset position and always spans the 100 x 50 unrotated frame
        // size, even when the frame is stored rotated.
        const float x1 = c.offsetX;
        expectVertex(q.bl, x1, y1, c.bl[0], c.bl[1], "bl");
        expectVertex(q.br, x1 + 100, y1, c.br[0], c.br[1], "br");
        expectVertex(q.tl, x1, y1 + 50, c.tl[0], c.tl[1], "tl");
        expectVertex(q.tr, x1 + 100, y1 + 50, c.tr[0], c.tr[1], "tr");
    }

    // An untrimmed frame sits at the origin of its content box.
    Sprite* whole = Sprite::createWithTextureRect(sheet, Rect(0, 0, 64, 32));
    EXPECT_TRUE(whole->getOffsetPosition().equals(Vec2::ZERO));
    // A rect at the sheet's origin puts the top-right corner at (64, 32) in the node, with u = 64
    // / 256 and v = 0 at the sheet's top edge.
    expectVertex(whole->getQuad().tr, 64, 32, 64 / W, 0, "tr");
}

TEST_F(SpriteTest, SpritesWithoutTextureShareTheWhiteTexture)
{
    Sprite* a = Sprite::create();
    Sprite* b = Sprite::create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Looking the texture up by key in the director's cache shows that both sprites hold the one
    // cached texture, not a texture each.
    Texture2D* white = director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(a->getTexture(), white);
    EXPECT_EQ(b->getTexture(), white);
    // The white texture is 2 pixels wide, but a sprite without a texture still gets a zero rect
    // and content size, so it draws nothing by default.
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_TRUE(a->getTextureRect().equals(Rect::ZERO));
    EXPECT_TRUE(a->getContentSize().equals(Size::ZERO));

    // setTexture (null) on a textured sprite brings the white texture back.
    Sprite* c = Sprite::createWithTexture(solidTexture({1, 2, 3, 255}, 4, 4));
    c->setTexture(nullptr);
    EXPECT_EQ(c->getTexture(), white);
}

TEST_F(SpriteTest, MissingInputsGiveNullSpritesOrLeaveTheSpriteAsItWas)
{
    // Every factory returns null for a null texture or frame, an unknown frame name, a missing
    // file or an empty path. None of them returns an empty sprite.
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
    EXPECT_EQ(Sprite::createWithFile("missing.png"), nullptr);
    EXPECT_EQ(Sprite::createWithFileRect("missing.png", Rect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(Sprite::createWithFile(""), nullptr);

    Texture2D* texture = solidTexture({9, 9, 9, 255}, 8, 4);
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    // A copy by value, so the byte comparison at the end sees the quad as it was before the
    // setters below.
    const TexturedQuad before = sprite->getQuad();
    // Each setter here gets a null or unknown input and must leave the texture, the rect and the
    // quad untouched.
    sprite->setSpriteFrame(nullptr);
    sprite->displaySpriteFrame(nullptr);
    sprite->setSpriteFrameByName("missing.png");
    sprite->setTextureFromFile("missing.png");
    sprite->setFrameFromAnimation("missing", 0);
    EXPECT_FALSE(sprite->isFrameDisplayed(nullptr));
    EXPECT_EQ(sprite->getTexture(), texture);
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect(0, 0, 8, 4)));
    // Compares every byte of the quad, so a changed position, coordinate or colour at any corner
    // fails.
    EXPECT_EQ(std::memcmp(&before, &sprite->getQuad(), sizeof(before)), 0);
}

TEST_F(SpriteTest, FilesAndFrameNamesMakeSprites)
{
    SpriteBundle bundle;
    // The bundle writes real PNG files, so the file-based factories load them through the texture
    // cache.
    ASSERT_TRUE(bundle.png("hero.png", 16, 8));
    ASSERT_TRUE(bundle.png("other.png", 4, 4));
    Sprite* whole = Sprite::createWithFile("hero.png");
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->getContentSize().equals(Size(16, 8)));
    Sprite* part = Sprite::createWithFileRect("hero.png", Rect(2, 2, 4, 3));
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->getContentSize().equals(Size(4, 3)));

    // Loading a whole new file resets the texture rect to the full 4 x 4 image and drops the 2, 2,
    // 4, 3 rect taken from hero.png.
    part->setTextureFromFile("other.png");
    EXPECT_TRUE(part->getTextureRect().equals(Rect(0, 0, 4, 4)));
    EXPECT_EQ(part->getTexture()->getPixelsWide(), 4);

    // A frame of another texture switches the texture of a sprite that draws alone.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(whole->getTexture(), Rect(8, 0, 8, 8), false, Vec2(1, 0), Size(10, 8));
    // The frame's 10 x 8 original size, not its 8 x 8 rect, becomes the content size.
    part->setSpriteFrame(frame);
    EXPECT_EQ(part->getTexture(), whole->getTexture());
    EXPECT_TRUE(part->isFrameDisplayed(frame));
    EXPECT_TRUE(part->getContentSize().equals(Size(10, 8)));

    // What the sprite shows comes back as an equal frame.
    SpriteFrame* shown = part->getSpriteFrame();
    EXPECT_TRUE(shown->getRect().equals(Rect(8, 0, 8, 8)));
    EXPECT_TRUE(shown->getOffset().equals(Vec2(1, 0)));
    EXPECT_TRUE(shown->getOriginalSize().equals(Size(10, 8)));
    EXPECT_TRUE(part->isFrameDisplayed(shown));
}

TEST_F(SpriteTest, BlendingAndVertexColoursFollowThePremultipliedFlag)
{
    struct Case {
        bool premultiplied;
        BlendFunc blend;
        bool modifiesRGB;
        RGBA colour;
    };
    // Premultiplied: opacity 128 scales the colour too, so 255 * 128 / 255 = 128 and 128 * 128 /
    // 255 = 64 (rounded down). Straight alpha keeps the colour (255, 128, 0) and puts the opacity
    // only in alpha.
    const Case cases[] = {
        {true, BlendFunc::ALPHA_PREMULTIPLIED, true, {128, 64, 0, 128}},
        {false, BlendFunc::ALPHA_NON_PREMULTIPLIED, false, {255, 128, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.premultiplied ? "premultiplied" : "straight");
        Sprite* sprite = Sprite::createWithTexture(solidTexture({255, 255, 255, 255}, 2, 2, c.premultiplied));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getBlendFunc(), c.blend);
        EXPECT_EQ(sprite->isOpacityModifyRGB(), c.modifiesRGB);
        sprite->setColor(Color3B(255, 128, 0));
        sprite->setOpacity(128);
        const TexturedQuad& q = sprite->getQuad();
        // All four corners carry the same colour.
        for (const QuadVertex* v : {&q.bl, &q.br, &q.tl, &q.tr})
            expectColor(v->color, c.colour);
    }
}

TEST_F(SpriteTest, RotatedFrameShowsTheImageUprightOnScreen)
{
    // A 4 x 2 image stored turned clockwise as 2 x 4: its top row runs down the right column.
    const RGBA A{255, 0, 0, 255}, B{0, 255, 0, 255}, C{0, 0, 255, 255}, D{255, 255, 0, 255};
    const RGBA E{255, 0, 255, 255}, F{0, 255, 255, 255}, G{255, 255, 255, 255}, Hc{128, 0, 0, 255};
    std::vector<uint8_t> stored;
    // Row by row, the stored pixels are E A / F B / G C / Hc D. So the right column, read down, is
    // the image's top row A B C D, and the left column is its bottom row E F G Hc.
    for (const RGBA& p : {E, A, F, B, G, C, Hc, D})
        stored.insert(stored.end(), p.begin(), p.end());
    // 2 wide and 4 high, the stored shape; the frame rect below gives the upright 4 x 2 size with
    // rotated set.
    Texture2D* sheet = texture(2, 4, stored);
    ASSERT_NE(sheet, nullptr);
    Sprite* sprite = Sprite::createWithSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(0, 0, 4, 2), true, Vec2::ZERO, Size(4, 2)));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(100, 100);
    sprite->setScale(10);
    // One sprite with one texture draws in a single batch.
    EXPECT_EQ(drawFrame(sprite), 1);

    // The sprite covers x 80..120, y 90..110; the top row is at y 105.
    const RGBA top[] = {A, B, C, D}, bottom[] = {E, F, G, Hc};
    for (int i = 0; i < 4; ++i) {
        // At scale 10 each texel covers 10 screen pixels, so 85 + 10 * i is the centre of column
        // i. y 105 and 95 are the centres of the top row (100..110) and the bottom row (90..100).
        // A tolerance of 0 requires exact colours.
        expectPixel(pixelAt(85 + 10 * i, 105), top[i], 0, "top row");
        expectPixel(pixelAt(85 + 10 * i, 95), bottom[i], 0, "bottom row");
    }
    // x 78 lies two pixels left of the sprite's edge at 80, where only the black clear colour
    // should show.
    expectPixel(pixelAt(78, 100), {0, 0, 0, 255}, 0, "outside");
}

TEST_F(SpriteTest, FlipTintAndOpacityOnScreen)
{
    std::vector<uint8_t> twoColumns;
    // Both rows are red then blue, so the left texel column is red and the right one blue.
    for (int y = 0; y < 2; ++y)
        for (const RGBA& p : {RGBA{255, 0, 0, 255}, RGBA{0, 0, 255, 255}})
            twoColumns.insert(twoColumns.end(), p.begin(), p.end());
    Sprite* sprite = Sprite::createWithTexture(texture(2, 2, twoColumns));
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(200, 200);
    sprite->setScale(20); // 180..220 on both axes

    drawFrame(sprite);
    // 190 and 210 are the centres of the left (180..200) and right (200..220) texel columns.
    expectPixel(pixelAt(190, 200), {255, 0, 0, 255}, 0, "left");
    expectPixel(pixelAt(210, 200), {0, 0, 255, 255}, 0, "right");

    sprite->setFlippedX(true);
    // Clears before each redraw, so pixels left from the previous draw cannot pass the check.
    clear();
    drawFrame(sprite);
    expectPixel(pixelAt(190, 200), {0, 0, 255, 255}, 0, "left, flipped");
    expectPixel(pixelAt(210, 200), {255, 0, 0, 255}, 0, "right, flipped");

    // Over black, half opacity gives half intensity with either kind of alpha.
    for (bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
        Sprite* tinted = Sprite::createWithTexture(solidTexture({255, 255, 255, 255}, 2, 2, premultiplied));
        tinted->setPosition(400, 400);
        tinted->setScale(10);
        tinted->setColor(Color3B(255, 0, 255));
        tinted->setOpacity(128);
        clear();
        drawFrame(tinted);
        // 255 * 128 / 255 is about 128 for red and blue and 0 for green. The tolerance of 1 allows
        // for rounding in either blend path.
        expectPixel(pixelAt(400, 400), {128, 0, 128, 255}, 1, "tinted");
    }

    // Straight alpha in the texture itself blends with the source alpha.
    Sprite* glass = Sprite::createWithTexture(solidTexture({0, 255, 0, 128}, 2, 2, false));
    glass->setPosition(400, 400);
    glass->setScale(10);
    clear();
    drawFrame(glass);
    // Green 255 at texture alpha 128 over black gives about 128. The sprite's own colour and
    // opacity stay untouched.
    expectPixel(pixelAt(400, 400), {0, 128, 0, 255}, 1, "straight alpha");
}

TEST_F(SpriteTest, SpritesOfOneTextureShareADrawCall)
{
    Texture2D* sheet = solidTexture({255, 255, 255, 255}, 8, 8);
    Node* root = Node::create();
    for (int i = 0; i < 3; ++i) {
        Sprite* sprite = Sprite::createWithTexture(sheet);
        // Positions 100, 120 and 140 keep all three on screen; sprites outside the window queue
        // nothing and would not test batching.
        sprite->setPosition(100.0f + 20 * i, 100);
        root->addChild(sprite);
    }
    EXPECT_EQ(drawFrame(root), 1);

    Sprite* other = Sprite::createWithTexture(solidTexture({255, 0, 0, 255}, 8, 8));
    other->setPosition(300, 100);
    root->addChild(other);
    // A second texture cannot join the first batch, so the count rises to two.
    EXPECT_EQ(drawFrame(root), 2);
}

TEST_F(SpriteTest, SpritesOutsideTheWindowQueueNothing)
{
    Node* parent = Node::create();
    Sprite* sprite = Sprite::createWithTexture(solidTexture({255, 255, 255, 255}, 8, 8));
    parent->addChild(sprite);
    sprite->setPosition(100, 100);
    EXPECT_EQ(drawFrame(parent), 1);

    // At x = -100 the 8 x 8 sprite lies wholly left of the window.
    sprite->setPosition(-100, 100);
    EXPECT_EQ(drawFrame(parent), 0);
    EXPECT_EQ(drawFrame(parent), 0); // the stored result holds while nothing moves

    sprite->setPosition(100, 100);
    EXPECT_EQ(drawFrame(parent), 1);

    // Moving an ancestor counts as well.
    parent->setPosition(2000, 0);
    // The child's own position is unchanged, but its place on screen is now 2100, right of the
    // window.
    EXPECT_EQ(drawFrame(parent), 0);
    parent->setPosition(0, 0);
    EXPECT_EQ(drawFrame(parent), 1);
}

TEST_F(SpriteTest, SheetSpritesAnimateThroughTheFrameLoop)
{
    // A 16 x 8 sheet: a red cell and a blue cell, listed in a format-2 frame list.
    SpriteBundle bundle;
    // The lambda gives the colour of each pixel: the left 8 columns are red and the right 8 blue.
    ASSERT_TRUE(kiln::test::writePng(bundle.path("sheet.png"), 16, 8, [](int x, int) {
        return x < 8 ? RGBA{255, 0, 0, 255} : RGBA{0, 0, 255, 255};
    }));
    // Frame rects in the format-2 string form: red.png is the left 8 x 8 cell and blue.png the
    // right one, both untrimmed.
    ValueMap frames{{"red.png", Value(ValueMap{{"frame", Value("{{0,0},{8,8}}")},
                                               {"offset", Value("{0,0}")},
                                               {"sourceSize", Value("{8,8}")}})},
                    {"blue.png", Value(ValueMap{{"frame", Value("{{8,0},{8,8}}")},
                                                {"offset", Value("{0,0}")},
                                                {"sourceSize", Value("{8,8}")}})}};
    ASSERT_TRUE(bundle.plist("sheet.plist",
                             ValueMap{{"frames", Value(frames)}, {"metadata", Value(ValueMap{{"format", Value(2)}})}}));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // The texture is the sheet's name with .png, here sheet.png beside the plist.
    cache->addSpriteFramesWithFile("sheet.plist");

    Scene* scene = Scene::create();
    Sprite* still = Sprite::createWithSpriteFrameName("blue.png");
    Sprite* walker = Sprite::createWithSpriteFrameName("red.png");
    ASSERT_NE(still, nullptr);
    ASSERT_NE(walker, nullptr);
    still->setPosition(100, 100);
    walker->setPosition(200, 100);
    // Scale 4 makes each sprite 32 x 32, so the sampled points fall well inside one cell.
    still->setScale(4);
    walker->setScale(4);
    scene->addChild(still);
    scene->addChild(walker);
    Vector<SpriteFrame*> cycle;
    cycle.pushBack(cache->getSpriteFrameByName("red.png"));
    cycle.pushBack(cache->getSpriteFrameByName("blue.png"));
    // 0.1 s per frame, played once: red until 0.1 s of action time, then blue.
    walker->runAction(Animate::create(Animation::createWithSpriteFrames(cycle, 0.1f, 1)));

    int64_t now = 0;
    // The director reads time from this clock, so each frame step below advances time by exactly
    // the amount passed.
    director->setClock([&now](int64_t* microseconds) {
        *microseconds = now;
        return true;
    });
    director->runWithScene(scene);
    // Advances the clock, clears the screen and runs one main loop: one rendered frame.
    auto frame = [&](int64_t step) {
        now += step;
        clear();
        director->mainLoop();
    };
    frame(0);     // the first frame after a start has no time step and is skipped
    frame(16667); // the scene enters after the frame's update: the action starts in the next
    frame(16667);
    EXPECT_EQ(pixelAt(100, 100), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(200, 100), (RGBA{255, 0, 0, 255}));
    // Both cells are on one texture, so the two sprites share a single batch.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // A 100 ms step takes the animation to its 0.1 s boundary and shows blue.
    frame(100000);
    EXPECT_EQ(pixelAt(200, 100), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(100, 100), (RGBA{0, 0, 255, 255}));
    // Restores the director's own clock for later tests.
    director->setClock(nullptr);
}
