// The sprite batch node: its atlas kept in step with the tree through adds, removals and reorders,
// quads in batch space, and one draw call for the whole batch.
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace kiln;
using kiln::test::RGBA;

namespace {

class BatchNodeTest : public kiln::test::SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // Three 1 x 1 cells: red, green, blue.
        sheet = texture(3, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255});
        ASSERT_NE(sheet, nullptr);
        // A capacity of 0 is asked for, yet the first test finds the atlas starting at 29 quads.
        batch = SpriteBatchNode::createWithTexture(sheet, 0);
        ASSERT_NE(batch, nullptr);
    }

    Sprite* cell(int index, int tag = Node::INVALID_TAG)
    {
        // The rect picks a single pixel of the sheet: red, green or blue by index.
        Sprite* sprite = Sprite::createWithTextureRect(sheet, Rect(float(index), 0, 1, 1));
        sprite->setTag(tag);
        return sprite;
    }

    // The batch's invariant: descendant i holds atlas index i and its quad is atlas quad i; the atlas
    // holds exactly the descendants, in the drawing order of the tree (children with negative z,
    // then the sprite, then the others).
    void expectInvariant()
    {
        const std::vector<Sprite*>& descendants = batch->getDescendants();
        TextureAtlas* atlas = batch->getTextureAtlas();
        // This is asserted rather than expected, so the loop below never reads past the atlas's
        // quads.
        ASSERT_EQ(atlas->getTotalQuads(), ptrdiff_t(descendants.size()));
        const TexturedQuad* quads = atlas->getQuads();
        for (size_t i = 0; i < descendants.size(); ++i) {
            EXPECT_EQ(descendants[i]->getAtlasIndex(), ssize_t(i));
            // The whole quad is compared byte for byte: positions, colours and texture
            // coordinates.
            EXPECT_EQ(std::memcmp(&quads[i], &descendants[i]->getQuad(), sizeof(TexturedQuad)), 0) << "quad " << i;
        }
        // The expected order is rebuilt from the tree alone. A stable sort by local z keeps
        // equal-z siblings in the order they were added.
        std::vector<Node*> top(batch->getChildren().begin(), batch->getChildren().end());
        std::stable_sort(top.begin(), top.end(),
                         [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        std::vector<Sprite*> order;
        for (Node* child : top)
            drawingOrder(static_cast<Sprite*>(child), order);
        EXPECT_EQ(order, descendants);
    }

    // Recurses through the subtree in drawing order. The casts hold because the batch accepts only
    // sprites as descendants.
    static void drawingOrder(Sprite* sprite, std::vector<Sprite*>& order)
    {
        std::vector<Node*> children(sprite->getChildren().begin(), sprite->getChildren().end());
        std::stable_sort(children.begin(), children.end(),
                         [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
        size_t i = 0;
        for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
            drawingOrder(static_cast<Sprite*>(children[i]), order);
        order.push_back(sprite);
        for (; i < children.size(); ++i)
            drawingOrder(static_cast<Sprite*>(children[i]), order);
    }

    Texture2D* sheet = nullptr;
    SpriteBatchNode* batch = nullptr;
};

void expectPosition(const QuadVertex& v, float x, float y, const char* what)
{
    // A 1e-4 tolerance absorbs float rounding in the transformed corners.
    EXPECT_NEAR(v.position.x, x, 1e-4) << what;
    EXPECT_NEAR(v.position.y, y, 1e-4) << what;
}

} // namespace

TEST_F(BatchNodeTest, AtlasStartsAt29QuadsAndGrowsByAThird)
{
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    const ptrdiff_t expected[] = {29, 40, 54};
    // At i = 29 the 29 quads still fit; at 30 and at 41 the atlas must grow. The expected
    // capacities fit (capacity + 1) × 4 / 3 rounded down: 30 × 4 / 3 = 40 and 41 × 4 / 3 = 54.
    for (int i = 1; i <= 41; ++i) {
        batch->addChild(cell(0));
        if (i == 29 || i == 30 || i == 41) {
            EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), expected[i == 29 ? 0 : i == 30 ? 1 : 2]) << i;
        }
    }
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 41);
    // Visiting brings the atlas up to date, and clean then discards what the visit queued, so only
    // the atlas is checked.
    batch->visit(renderer, Mat4::IDENTITY, 0);
    renderer->clean();
    expectInvariant();
}

TEST_F(BatchNodeTest, CreationRefusesMissingTexturesAndFollowsTheirAlpha)
{
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(SpriteBatchNode::createWithFile("missing.png"), nullptr);
    // The fixture's sheet has straight alpha, so it gets the non-premultiplied blend; a
    // premultiplied texture gets the other.
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    SpriteBatchNode* premultiplied = SpriteBatchNode::createWithTexture(solidTexture({9, 9, 9, 255}, 2, 2, true));
    ASSERT_NE(premultiplied, nullptr);
    EXPECT_EQ(premultiplied->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(BatchNodeTest, OnlySpritesAreAdded)
{
    Node* plain = Node::create();
    batch->addChild(plain);
    // A plain node is refused both by the batch and by a sprite inside it, so it stays parentless
    // and adds no quad.
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_EQ(batch->getChildrenCount(), 0);

    Sprite* parent = cell(0);
    batch->addChild(parent);
    parent->addChild(plain);
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
}

TEST_F(BatchNodeTest, SubtreesEnterParentFirstAndDrawInZOrder)
{
    batch->addChild(cell(2, 100));
    Sprite* parent = cell(0, 1);
    Sprite* below = cell(1, 2);
    Sprite* above = cell(2, 3);
    parent->addChild(above, 1);
    parent->addChild(below, 0);
    // The subtree goes in parent first, then its children in the order they were added to it. So
    // `above`, added first, comes before `below` despite its higher z.
    batch->addChild(parent);

    const std::vector<Sprite*>& d = batch->getDescendants();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[1], parent);
    EXPECT_EQ(d[2], above);
    EXPECT_EQ(d[3], below);
    EXPECT_EQ(parent->getAtlasIndex(), 1);
    EXPECT_EQ(below->getAtlasIndex(), 3);

    // A negative z puts `below` before its parent in drawing order once the next visit re-sorts.
    below->setLocalZOrder(-1);
    batch->visit(renderer, Mat4::IDENTITY, 0);
    renderer->clean();
    EXPECT_EQ(d[1], below);
    EXPECT_EQ(d[2], parent);
    EXPECT_EQ(d[3], above);
    expectInvariant();
}

TEST_F(BatchNodeTest, RemovalShiftsLaterIndicesAndIgnoresForeignSprites)
{
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 5; ++i) {
        sprites.push_back(cell(i % 3));
        batch->addChild(sprites.back());
    }
    // Removing index 2 moves every later sprite down one: 3 becomes 2 and 4 becomes 3.
    batch->removeChild(sprites[2], true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
    EXPECT_EQ(sprites[3]->getAtlasIndex(), 2);
    EXPECT_EQ(sprites[4]->getAtlasIndex(), 3);
    EXPECT_EQ(sprites[2]->getAtlasIndex(), -1);
    EXPECT_EQ(sprites[2]->getBatchNode(), nullptr);
    expectInvariant();

    // Sprites that are not (or no longer) here change nothing.
    SpriteBatchNode* other = SpriteBatchNode::createWithTexture(sheet);
    Sprite* elsewhere = cell(0);
    other->addChild(elsewhere);
    // None of these sprites belongs to this batch (the first one has already left it), so neither
    // call may touch either atlas.
    batch->removeChild(sprites[2], true);
    batch->removeChild(elsewhere, true);
    batch->removeChild(cell(1), true);
    batch->removeChild(nullptr, true);
    batch->removeSpriteFromAtlas(elsewhere);
    batch->removeSpriteFromAtlas(cell(1));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
    EXPECT_EQ(other->getTextureAtlas()->getTotalQuads(), 1);
    EXPECT_EQ(elsewhere->getAtlasIndex(), 0);
    expectInvariant();

    // Removing a sprite with children takes its whole subtree out.
    Sprite* withChildren = cell(0);
    withChildren->addChild(cell(1));
    batch->addChild(withChildren);
    // The child added after the parent joined is also in the batch: 4 + 3 = 7 quads.
    withChildren->addChild(cell(2));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 7);
    batch->removeChild(withChildren, true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4);
    expectInvariant();

    // Removing all children empties the atlas and detaches every sprite from the batch.
    batch->removeAllChildren();
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(sprites[0]->getBatchNode(), nullptr);
}

TEST_F(BatchNodeTest, ReorderWithTheSameZChangesNothing)
{
    Sprite* a = cell(0);
    Sprite* b = cell(1);
    batch->addChild(a);
    batch->addChild(b);
    batch->visit(renderer, Mat4::IDENTITY, 0);
    renderer->clean();
    ASSERT_EQ(a->getOrderOfArrival(), 0);
    // Reordering to the z it already has, then setting that same z, must not give `a` a new
    // arrival number that would send it behind `b`.
    batch->reorderChild(a, 0);
    a->setLocalZOrder(0);
    EXPECT_EQ(a->getOrderOfArrival(), 0);
    EXPECT_EQ(batch->getDescendants()[0], a);
}

TEST_F(BatchNodeTest, EqualZSiblingsKeepTheirOrderAcrossResorts)
{
    std::vector<Sprite*> sprites;
    // Sixty sprites, all at z 0, over three re-sorts: the descendants must stay in the order they
    // were added.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 20; ++i) {
            sprites.push_back(cell(i % 3));
            batch->addChild(sprites.back());
        }
        batch->visit(renderer, Mat4::IDENTITY, 0);
        renderer->clean();
        EXPECT_EQ(batch->getDescendants(), sprites) << "round " << round;
    }
}

TEST_F(BatchNodeTest, RandomEditsKeepTheAtlasInStepWithTheTree)
{
    // A fixed seed makes every run take the same 400 steps, so a failure can be replayed.
    std::mt19937 random(20261214);
    std::vector<Sprite*> live;
    auto pick = [&]() { return live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(random)]; };
    // z ranges over -2 to 2, so children land on both sides of their parent in drawing order.
    auto z = [&]() { return std::uniform_int_distribution<int>(-2, 2)(random); };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // Operation 0 adds to the batch and 1 adds under a random sprite. 2 removes a sprite with
        // its subtree, 3 reorders, 4 sets z, and 5 toggles visibility and moves. With nothing
        // live, only adding is possible.
        const int op = live.empty() ? 0 : std::uniform_int_distribution<int>(0, 5)(random);
        if (op <= 1) {
            Sprite* sprite = cell(step % 3);
            if (op == 0 || live.empty())
                batch->addChild(sprite, z());
            else
                pick()->addChild(sprite, z());
            live.push_back(sprite);
        } else if (op == 2) {
            Sprite* victim = pick();
            victim->getParent()->removeChild(victim, true);
            // A removal can take a whole subtree, so the live list is rebuilt from the batch's
            // descendants.
            live.clear();
            for (Sprite* s : batch->getDescendants())
                live.push_back(s);
        } else if (op == 3) {
            Sprite* sprite = pick();
            sprite->getParent()->reorderChild(sprite, z());
        } else if (op == 4) {
            pick()->setLocalZOrder(z());
        } else {
            Sprite* sprite = pick();
            sprite->setVisible(!sprite->isVisible());
            sprite->setPosition(float(step % 50), float(step % 30));
        }
        batch->visit(renderer, Mat4::IDENTITY, 0);
        renderer->clean();
        expectInvariant();
        // Stops at the first broken step; later ones would only repeat the failure.
        if (HasFailure())
            return;
    }
}

TEST_F(BatchNodeTest, BatchedQuadsAreTheCornersInBatchSpace)
{
    // A 10 x 20 parent at (100, 50), scaled by 2 and turned 90 degrees clockwise, with a 4 x 4
    // child at its origin.
    Texture2D* big = solidTexture({255, 255, 255, 255}, 32, 64);
    SpriteBatchNode* node = SpriteBatchNode::createWithTexture(big);
    Sprite* parent = Sprite::createWithTextureRect(big, Rect(0, 0, 10, 20));
    Sprite* child = Sprite::createWithTextureRect(big, Rect(0, 0, 4, 4));
    parent->addChild(child);
    node->addChild(parent);
    parent->setPosition(100, 50);
    parent->setScale(2);
    parent->setRotation(90);
    node->visit(renderer, Mat4::IDENTITY, 0);
    renderer->clean();

    const TexturedQuad* quads = node->getTextureAtlas()->getQuads();
    // With the anchor at the centre, the corner (-5, -10) is scaled to (-10, -20) and turned
    // clockwise to (-20, 10). Adding (100, 50) gives (80, 60), and the top right corner works out
    // the same way to (120, 40).
    expectPosition(quads[0].bl, 80, 60, "parent bl");
    expectPosition(quads[0].tr, 120, 40, "parent tr");
    // The child's bottom left is (-2, -2) in the parent's space, which is (-7, -12) from the
    // parent's anchor. That scales to (-14, -24), turns to (-24, 14), and lands at (76, 64).
    expectPosition(quads[1].bl, 76, 64, "child bl");

    // A frame with another untrimmed size moves the child's anchor point, and its quad.
    parent->setSpriteFrame(SpriteFrame::createWithTexture(big, Rect(0, 0, 20, 40), false, Vec2::ZERO, Size(20, 40)));
    node->visit(renderer, Mat4::IDENTITY, 0);
    renderer->clean();
    // The 20 x 40 size moves the parent's anchor to (10, 20), so the child's corner is (-12, -22)
    // from it. That scales to (-24, -44), turns to (-44, 24), and lands at (56, 74).
    expectPosition(quads[1].bl, 56, 74, "child bl after the frame change");

    // Hidden: the quad collapses to the origin, and the child's with it.
    parent->setVisible(false);
    node->visit(renderer, Mat4::IDENTITY, 0); // invisible node: the batch draws it
    node->draw(renderer, Mat4::IDENTITY, 0);
    renderer->clean();
    for (int i = 0; i < 2; ++i) {
        expectPosition(quads[i].bl, 0, 0, "hidden bl");
        expectPosition(quads[i].tr, 0, 0, "hidden tr");
    }
}

TEST_F(BatchNodeTest, SpritesOutliveTheirBatchNodeSafely)
{
    Sprite* kept = cell(0);
    kept->retain();
    SpriteBatchNode* node = SpriteBatchNode::createWithTexture(sheet);
    node->addChild(kept);
    ASSERT_EQ(kept->getBatchNode(), node);
    // The pool held the batch node's only reference; the sprite lives on through its own.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(kept->getBatchNode(), nullptr);
    EXPECT_EQ(kept->getTextureAtlas(), nullptr);
    // With no batch left, these setters must work on the sprite alone.
    kept->setColor(Color3B(1, 2, 3));
    kept->setPosition(5, 5);
    kept->release();
}

TEST_F(BatchNodeTest, OneDrawCallAndZDecidesWhatIsOnTop)
{
    SpriteBatchNode* empty = SpriteBatchNode::createWithTexture(sheet);
    // An empty batch issues no draw call at all.
    EXPECT_EQ(drawFrame(empty), 0);

    Sprite* red = cell(0);
    Sprite* green = cell(1);
    Sprite* blue = cell(2);
    for (Sprite* s : {red, green, blue}) {
        s->setPosition(300, 300);
        s->setScale(20);
        batch->addChild(s);
    }
    EXPECT_EQ(drawFrame(batch), 1);
    // At equal z, the sprite added last, blue, is drawn on top.
    EXPECT_EQ(pixelAt(300, 300), (RGBA{0, 0, 255, 255}));

    red->setLocalZOrder(5);
    clear();
    EXPECT_EQ(drawFrame(batch), 1);
    EXPECT_EQ(pixelAt(300, 300), (RGBA{255, 0, 0, 255}));

    red->setLocalZOrder(-5);
    clear();
    // At z -5, red goes under the others again, leaving blue on top.
    drawFrame(batch);
    EXPECT_EQ(pixelAt(300, 300), (RGBA{0, 0, 255, 255}));
}

TEST_F(BatchNodeTest, QuadsPlacedByIndexForLabels)
{
    // Quads placed directly: in the atlas, not in the tree.
    Sprite* letter = cell(1);
    letter->setPosition(10, 20);
    batch->insertQuadFromSprite(letter, 0);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
    EXPECT_EQ(letter->getAtlasIndex(), 0);
    EXPECT_EQ(letter->getParent(), nullptr);
    // The 1 x 1 letter is centred on (10, 20), so its bottom left corner is at (9.5, 19.5).
    expectPosition(batch->getTextureAtlas()->getQuads()[0].bl, 9.5f, 19.5f, "letter bl");

    // An index past the quads, or one no atlas can reach, is refused without growing forever.
    batch->insertQuadFromSprite(cell(0), 5);
    // 2^40 is far beyond any atlas, so the call must fail rather than try to grow to reach it.
    batch->insertQuadFromSprite(cell(0), ssize_t(1) << 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);

    // Children placed by atlas index keep the descendants in index order and need no re-sort.
    Sprite* second = cell(2, 7);
    Sprite* first = cell(0, 3);
    batch->addSpriteWithoutQuad(second, 2, 7);
    // Added out of order, the sprites still end up in the descendants by atlas index, `first` at 1
    // before `second` at 2. No quad is added.
    batch->addSpriteWithoutQuad(first, 1, 3);
    ASSERT_EQ(batch->getDescendants().size(), 2u);
    EXPECT_EQ(batch->getDescendants()[0], first);
    EXPECT_EQ(batch->getDescendants()[1], second);
    EXPECT_EQ(batch->getChildByTag(7), second);
    EXPECT_EQ(first->getAtlasIndex(), 1);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
}

// A node grows to the most quads 16-bit indices address, not to the last step of a third below it,
// and says once that it is full however many sprites or letters come after.
TEST_F(BatchNodeTest, GrowsToTheIndexLimitAndSaysOnceThatItIsFull)
{
    Sprite* letter = cell(1);
    // The log is captured so the full message can be counted.
    testing::internal::CaptureStdout();
    // Each insert goes at the current end; the last 500 and the child added below come after the
    // atlas is full.
    for (ptrdiff_t i = 0; i < TextureAtlas::MAX_CAPACITY + 500; ++i)
        batch->insertQuadFromSprite(letter, batch->getTextureAtlas()->getTotalQuads());
    batch->addChild(cell(0));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), TextureAtlas::MAX_CAPACITY);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), TextureAtlas::MAX_CAPACITY);
    size_t lines = 0;
    // Counts every message from the batch node, which must appear exactly once.
    for (size_t at = log.find("SpriteBatchNode:"); at != std::string::npos; at = log.find("SpriteBatchNode:", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log.substr(0, 1000);
    // 16384 quads × 4 corners = 65536, the number of values a 16-bit index can take.
    EXPECT_NE(log.find("full at 16384 quads"), std::string::npos) << log.substr(0, 1000);
}
