// Texture atlases: quad operations with their index checks, and lazy uploads when drawn.
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/TextureAtlas.h"
#include "tests/support/render/RenderFixture.h"

namespace kiln::test {
namespace {

// Fixture that installs its renderer on the director and holds one solid blue texture; TearDown
// releases the texture and unhooks the renderer before the base teardown.
class TextureAtlasTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        director.renderer = &renderer;
        texture = makeSolidTexture({0, 0, 255, 255});
    }
    void TearDown() override
    {
        texture->release();
        director.renderer = nullptr;
        RenderTest::TearDown();
    }

    // The marker of quad i is its top-left red value.
    static TexturedQuad marked(int marker)
    {
        // Every other field keeps its default, so only the top-left red channel tells quads apart,
        // and 0 marks a quad never written.
        TexturedQuad quad;
        quad.tl.color.r = uint8_t(marker);
        return quad;
    }
    // Reads the markers of the first count quads straight from the atlas's quad array.
    static std::vector<int> markers(TextureAtlas* atlas, ptrdiff_t count)
    {
        std::vector<int> result;
        const TexturedQuad* quads = atlas->getQuads();
        for (ptrdiff_t i = 0; i < count; ++i)
            result.push_back(quads[i].tl.color.r);
        return result;
    }
    // Quad i gets marker i + 1, so filledAtlas(4, 3) holds 1, 2, 3 with a total of 3 and slot 3
    // still zero.
    TextureAtlas* filledAtlas(ptrdiff_t capacity, ptrdiff_t total)
    {
        auto* atlas = new TextureAtlas();
        EXPECT_TRUE(atlas->initWithTexture(texture, capacity));
        for (ptrdiff_t i = 0; i < total; ++i)
            atlas->updateQuad(marked(int(i + 1)), i);
        return atlas;
    }
    void drawAtlas(TextureAtlas* atlas)
    {
        // Shader, builtin uniforms and a GL_ONE, GL_ZERO blend are set before drawQuads, so drawn
        // quads replace the framebuffer pixels.
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        GLStateCache::blendFunc(GL_ONE, GL_ZERO);
        atlas->drawQuads();
    }

    Renderer renderer;
    Texture2D* texture = nullptr;
};

TEST_F(TextureAtlasTest, QuadOperationsMoveTheRightQuads)
{
    TextureAtlas* atlas = filledAtlas(8, 2);
    // Updating index 5 of a two-quad atlas raises the total to 6.
    EXPECT_TRUE(atlas->updateQuad(marked(6), 5));
    EXPECT_EQ(atlas->getTotalQuads(), 6);
    EXPECT_EQ(markers(atlas, 6), (std::vector<int>{1, 2, 0, 0, 0, 6})) << "quads 2-4 keep what they held";
    atlas->release();

    atlas = filledAtlas(4, 3);
    EXPECT_TRUE(atlas->insertQuad(marked(9), 0));
    EXPECT_EQ(markers(atlas, 4), (std::vector<int>{9, 1, 2, 3}));
    // The insert above filled capacity 4, so another insert fails.
    EXPECT_FALSE(atlas->insertQuad(marked(8), 0)) << "full";
    EXPECT_TRUE(atlas->removeQuadAtIndex(3));
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    EXPECT_EQ(markers(atlas, 3), (std::vector<int>{9, 1, 2}));
    EXPECT_TRUE(atlas->removeQuadAtIndex(0));
    EXPECT_EQ(markers(atlas, 2), (std::vector<int>{1, 2}));
    // An insert index may be at most the total, 2 here.
    EXPECT_FALSE(atlas->insertQuad(marked(8), 3)) << "past the end of the used quads";

    // Shrinking below the total clamps it, 2 becoming 1.
    EXPECT_TRUE(atlas->resizeCapacity(1));
    EXPECT_EQ(atlas->getTotalQuads(), 1) << "clamped";
    EXPECT_TRUE(atlas->resizeCapacity(3));
    EXPECT_EQ(markers(atlas, 3), (std::vector<int>{1, 0, 0})) << "grown quads are zero";
    EXPECT_EQ(atlas->getCapacity(), 3);
    EXPECT_EQ(atlas->getDescription(), "<TextureAtlas | totalQuads = 1>");
    atlas->release();
}

TEST_F(TextureAtlasTest, IndicesOutsideTheAtlasAreRefused)
{
    TextureAtlas* atlas = filledAtlas(4, 0);
    EXPECT_FALSE(atlas->removeQuadAtIndex(0)) << "empty";
    EXPECT_FALSE(atlas->updateQuad(marked(1), 4));
    EXPECT_FALSE(atlas->updateQuad(marked(1), -1));
    EXPECT_FALSE(atlas->insertQuad(marked(1), -1));
    // Capacity 4 with a total of 0 allows adding 4 quads but not 5.
    EXPECT_FALSE(atlas->increaseTotalQuadsWith(5));
    EXPECT_TRUE(atlas->increaseTotalQuadsWith(4));
    EXPECT_FALSE(atlas->resizeCapacity(TextureAtlas::MAX_CAPACITY + 1)) << "u16 indices cannot reach it";
    EXPECT_EQ(atlas->getCapacity(), 4);
    EXPECT_EQ(atlas->getTotalQuads(), 4);
    atlas->release();

    auto* bad = new TextureAtlas();
    EXPECT_FALSE(bad->initWithTexture(texture, -1));
    EXPECT_FALSE(bad->initWithTexture(texture, TextureAtlas::MAX_CAPACITY + 1));
    bad->release();
}

TEST_F(TextureAtlasTest, HugeCountsAreRefusedWithoutOverflow)
{
    // start + count and total + amount would pass the largest ptrdiff_t here.
    TextureAtlas* atlas = filledAtlas(4, 2);
    EXPECT_FALSE(atlas->increaseTotalQuadsWith(PTRDIFF_MAX));
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    // A draw given PTRDIFF_MAX and 1 must be refused without reaching the renderer.
    atlas->drawNumberOfQuads(PTRDIFF_MAX, 1);
    EXPECT_EQ(renderer.getDrawnBatches(), 0);
    atlas->release();
}

TEST_F(TextureAtlasTest, EmptyAtlasDrawsNothing)
{
    TextureAtlas* atlas = filledAtlas(0, 0);
    drawAtlas(atlas);
    atlas->drawNumberOfQuads(1, 0); // beyond capacity: refused
    EXPECT_EQ(renderer.getDrawnBatches(), 0);
    atlas->release();
}

TEST_F(TextureAtlasTest, UploadsOnlyWhatChangedOrWasNeverUploaded)
{
    TextureAtlas* atlas = filledAtlas(4, 0);
    TexturedQuad* quads = atlas->getQuads();
    // Quads written through getQuads do not mark the atlas dirty; increaseTotalQuadsWith makes
    // quad 0 part of the drawn total.
    quads[0] = makeQuad(0, 0, 50, 50);
    atlas->increaseTotalQuadsWith(1);
    drawAtlas(atlas);
    EXPECT_EQ(renderer.getDrawnBatches(), 1);
    // One quad is two triangles, six vertices.
    EXPECT_EQ(renderer.getDrawnVertices(), 6);
    expectNear(pixelAt(25, 25), {0, 0, 255, 255}, 0);

    // Written without marking the atlas dirty: an unchanged atlas is not uploaded again...
    quads[0] = makeQuad(100, 0, 50, 50);
    drawAtlas(atlas);
    // Black is the cleared background: the buffer still holds quad 0 at its first place.
    expectNear(pixelAt(125, 25), {0, 0, 0, 255}, 0, "not uploaded twice");

    // ...but quads the buffer never held are, once a draw needs them.
    quads[1] = makeQuad(200, 0, 50, 50);
    atlas->increaseTotalQuadsWith(1);
    drawAtlas(atlas);
    expectNear(pixelAt(225, 25), {0, 0, 255, 255}, 0, "the added quad is drawn");
    atlas->release();
}

TEST_F(TextureAtlasTest, BothUploadPathsDrawTheSamePixels)
{
    auto scene = [this] {
        glClear(GL_COLOR_BUFFER_BIT);
        // Each pass builds a fresh atlas, so both reads compare a first upload.
        TextureAtlas* atlas = filledAtlas(3, 0);
        for (int i = 0; i < 3; ++i)
            atlas->updateQuad(makeQuad(float(i * 60), 10, 50, 30 + float(i) * 10), i);
        drawAtlas(atlas);
        atlas->release();
        return readPixels(0, 0, 200, 100);
    };
    const std::vector<uint8_t> withVAO = scene();
    // An empty extension list leaves the atlas without vertex array objects, so the second scene
    // takes the other upload path.
    Configuration::getInstance()->parseGLExtensions("");
    const std::vector<uint8_t> withoutVAO = scene();
    EXPECT_TRUE(withVAO == withoutVAO);
    // Byte (40 * 200 + 150) * 4 + 2 is the blue channel at x 150, y 40 of the 200-wide read,
    // inside the third quad's x 120 to 170, y 10 to 60.
    EXPECT_EQ(withVAO[(40 * 200 + 150) * 4 + 2], 255) << "third quad present";
}

TEST_F(TextureAtlasTest, ANullTextureDrawsWithTextureZero)
{
    auto* atlas = new TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 1));
    atlas->updateQuad(makeQuad(0, 0, 10, 10), 0);
    drawAtlas(atlas);
    EXPECT_EQ(renderer.getDrawnBatches(), 1);
    atlas->setTexture(texture);
    // setTexture takes its own reference beside the fixture's; releasing the atlas gives it back.
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    atlas->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
}

} // namespace
} // namespace kiln::test
