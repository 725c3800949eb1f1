// The renderer and its commands: batching counted through the draw counters, order, splitting of
// large frames, visibility, and what reaches the screen.
#include "kiln/render/BatchCommand.h"
#include "kiln/render/CustomCommand.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/TextureAtlas.h"
#include "tests/support/render/RenderFixture.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace kiln::test {
namespace {

// Each test draws through the renderer owned here, which SetUp installs as director.renderer.
// queue() always goes to director.renderer, so a test that points the director at a local renderer
// sends its quads there instead. Quads and commands sit in std::deque, whose push_back and
// emplace_back never move earlier elements, so the pointers handed to the renderer stay valid for
// the whole test.
class RendererTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        red = makeSolidTexture({255, 0, 0, 255});
        green = makeSolidTexture({0, 255, 0, 255});
        blue = makeSolidTexture({0, 0, 255, 255});
        // initGLView must come before any drawing: RenderBeforeTheGLViewOnlyEmptiesTheQueue shows
        // that a renderer without it draws nothing.
        renderer = std::make_unique<Renderer>();
        renderer->initGLView();
        director.renderer = renderer.get();
    }
    void TearDown() override
    {
        // The director is detached before the renderer is destroyed, so it never points at a freed
        // renderer. This also covers a test that left it on a local renderer that is already gone.
        director.renderer = nullptr;
        renderer.reset();
        // Textures are released only after the renderer is gone, and the base tear-down runs last,
        // the reverse of SetUp's order.
        for (Texture2D* texture : {red, green, blue})
            texture->release();
        RenderTest::TearDown();
    }

    // Queues one quad of texture on the director's renderer; commands and quads live until the
    // test ends.
    QuadCommand* queue(Texture2D* texture, const TexturedQuad& quad, float z = 0, BlendFunc blend = BlendFunc::DISABLE,
                       GLProgramState* state = nullptr, const Mat4& modelView = Mat4::IDENTITY)
    {
        // The quad is stored first so that &quads.back() points at the deque's copy, not at the
        // caller's temporary. Quads at nonzero z are read only at render time (see
        // AQuadAtZeroIsReadWhenQueued...), so this copy must outlive the call.
        quads.push_back(quad);
        commands.emplace_back();
        // A null state falls back to the sprite program state. The texture is passed by its GL
        // name, and program, texture and blend together form the material id the renderer batches
        // on (see MaterialIdFollowsProgramTextureAndBlend).
        commands.back().init(z, texture->getName(), state ? state : spriteState(), blend, &quads.back(), 1, modelView);
        director.renderer->addCommand(&commands.back());
        // Returned so that a test can reach the stored quads through getQuads after queueing.
        return &commands.back();
    }

    Texture2D* red = nullptr;
    Texture2D* green = nullptr;
    Texture2D* blue = nullptr;
    // Owned by the fixture; tests that need 16-bit indices or no VAO build a local renderer
    // instead.
    std::unique_ptr<Renderer> renderer;
    std::deque<TexturedQuad> quads;
    std::deque<QuadCommand> commands;
};

TEST_F(RendererTest, EmptyFrameDrawsNothing)
{
    renderer->render();
    // With no commands queued, both counters stay at zero after render.
    EXPECT_EQ(renderer->getDrawnBatches(), 0);
    EXPECT_EQ(renderer->getDrawnVertices(), 0);
}

TEST_F(RendererTest, QuadsOfOneMaterialShareOneDrawCall)
{
    // 100 quads of one texture, state and blend form a single run: 100 × 6 = 600 vertices in one
    // draw. Quad 99 spans x 990..998, so pixel 994 proves the run reached its end.
    for (int i = 0; i < 100; ++i)
        queue(red, makeQuad(float(i * 10), 0, 8, 8));
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 600);
    expectNear(pixelAt(994, 4), {255, 0, 0, 255}, 0, "last quad");
}

TEST_F(RendererTest, BatchesBreakWhereTheMaterialChanges)
{
    struct Case {
        const char* name;
        std::vector<int> textures; // 0 red, 1 green
        bool userUniforms;
        // Number of draw calls expected for the case.
        ptrdiff_t draws;
    };
    const Case cases[] = {
        {"two sprites, one texture", {0, 0}, false, 1},
        {"texture change", {0, 0, 1}, false, 2},
        {"alternating textures", {0, 1, 0, 1}, false, 4},
        {"user uniforms are never merged", {0, 0}, true, 2},
    };
    // This program state has a user uniform, so its commands get material id 0, which the renderer
    // never merges.
    GLProgramState* uColor = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTexture_uColor");
    uColor->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    // Every case uses the same renderer. Each case expects its own draw count, so the counters
    // describe the last render only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With {0, 1, 0, 1} the material changes at every quad, so four quads need four draws.
        for (size_t i = 0; i < c.textures.size(); ++i)
            queue(c.textures[i] ? green : red, makeQuad(float(i * 20), 0, 10, 10), 0, BlendFunc::DISABLE,
                  c.userUniforms ? uColor : nullptr);
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws);
        // Six vertices per quad: for example, four quads give 24.
        EXPECT_EQ(renderer->getDrawnVertices(), ptrdiff_t(c.textures.size() * 6));
    }
}

TEST_F(RendererTest, CustomCommandSplitsARunAndTheNextQuadReappliesItsMaterial)
{
    // Three draws are expected. The first is this red quad, the second is the batch the custom
    // function reports through addDrawnBatches, and the third is the second red quad, which cannot
    // join the first run across the custom command. The empty command adds none.
    queue(red, makeQuad(0, 0, 50, 50));
    CustomCommand custom;
    custom.init(0);
    // The function binds the blue texture and another program behind the renderer's back. The
    // second red quad therefore shows red only if the renderer reapplies its material after a
    // custom command.
    custom.func = [this] {
        // Draw code of its own, through the state cache: another texture and program.
        GLStateCache::bindTexture2D(blue->getName());
        GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor")->use();
        renderer->addDrawnBatches(1);
    };
    renderer->addCommand(&custom);
    queue(red, makeQuad(100, 0, 50, 50));
    CustomCommand empty; // no callable: nothing happens
    renderer->addCommand(&empty);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    // Pixel 125,25 lies inside the second quad, which spans x 100..150.
    expectNear(pixelAt(125, 25), {255, 0, 0, 255}, 0, "second quad drawn with its own texture");
}

TEST_F(RendererTest, GlobalZOrdersCommandsAndEqualZKeepsSubmissionOrder)
{
    // Three overlapping squares at z 1, 0 and -1. Red, at z 1, is drawn last and covers the
    // others.
    queue(red, makeQuad(0, 0, 300, 300), 1);
    queue(green, makeQuad(0, 0, 300, 300), 0);
    queue(blue, makeQuad(0, 0, 300, 300), -1);
    // Two squares at z 0 over x 400..500. Green was queued second, so it is drawn second and stays
    // visible.
    queue(blue, makeQuad(400, 0, 100, 100), 0);
    queue(green, makeQuad(400, 0, 100, 100), 0);
    renderer->render();
    expectNear(pixelAt(150, 150), {255, 0, 0, 255}, 0, "z 1 on top");
    expectNear(pixelAt(450, 50), {0, 255, 0, 255}, 0, "the later z 0 wins");

    // RenderQueue is checked on its own here. sort orders by z ascending, giving b (-3), c (0), a
    // (2).
    RenderQueue queue;
    CustomCommand a, b, c;
    a.init(2);
    b.init(-3);
    c.init(0);
    for (RenderCommand* command :
         {static_cast<RenderCommand*>(&a), static_cast<RenderCommand*>(&b), static_cast<RenderCommand*>(&c)})
        queue.push_back(command);
    queue.sort();
    EXPECT_EQ(queue.size(), 3);
    EXPECT_EQ(queue[0], &b);
    EXPECT_EQ(queue[1], &c);
    EXPECT_EQ(queue[2], &a);
    // Indexing outside 0..size-1, whether past the end or negative, returns nullptr.
    EXPECT_EQ(queue[3], nullptr);
    EXPECT_EQ(queue[-1], nullptr);
}

TEST_F(RendererTest, AFullBufferDrawsAndStartsAgainWithoutReapplyingTheMaterial)
{
    // With 16-bit indices 10922 one-pixel quads fill the buffer; the 10923rd, a large one, starts
    // the array again.
    Renderer narrow;
    // Integer indices are turned off before initGLView, so this renderer picks 16-bit indices. The
    // ASSERT stops the test if that did not take effect.
    narrow.setIntIndicesAllowed(false);
    narrow.initGLView();
    ASSERT_FALSE(narrow.usesIntIndices());
    // queue() adds to director.renderer, so the director is pointed at the local renderer. The
    // local 'renderer' shadows the member so the body reads like the other tests. TearDown nulls
    // director.renderer before anything else runs.
    director.renderer = &narrow;
    Renderer* renderer = &narrow;
    // Quad i sits at x i % 1000, y 700 + i / 1000, one pixel each, so quad 5500 is the one checked
    // at 500,705.
    for (ptrdiff_t i = 0; i < Renderer::VBO_SIZE; ++i)
        queue(red, makeQuad(float(i % 1000), float(700 + i / 1000), 1, 1));
    queue(red, makeQuad(200, 200, 100, 100));
    renderer->render();
    // The full buffer is drawn as one batch and the large quad starts a second, giving (VBO_SIZE +
    // 1) × 6 vertices in two draws.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), (Renderer::VBO_SIZE + 1) * 6);
    expectNear(pixelAt(250, 250), {255, 0, 0, 255}, 0, "the quad after the restart");
    expectNear(pixelAt(500, 705), {255, 0, 0, 255}, 0, "a quad of the first batch");
}

TEST_F(RendererTest, ACommandLargerThanTheBufferIsDrawnInPieces)
{
    // The same 16-bit-index setup as above, now with one command of 12000 quads, more than one
    // buffer holds.
    Renderer narrow;
    narrow.setIntIndicesAllowed(false);
    narrow.initGLView();
    director.renderer = &narrow;
    Renderer* renderer = &narrow;
    std::vector<TexturedQuad> many(12000);
    // Rows of 1000 one-pixel quads start at y 0, so pixel 5,10 belongs to quad 10005.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = makeQuad(float(i % 1000), float(i / 1000), 1, 1);
    // The last quad is made large so that the second piece is visible at 650,350.
    many.back() = makeQuad(600, 300, 100, 100);
    QuadCommand command;
    command.init(0, green->getName(), spriteState(), BlendFunc::DISABLE, many.data(), ptrdiff_t(many.size()),
                 Mat4::IDENTITY);
    renderer->addCommand(&command);
    renderer->render();
    // A single command still costs two draws once it is split; the vertex count is 12000 × 6 =
    // 72000.
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 12000 * 6);
    expectNear(pixelAt(650, 350), {0, 255, 0, 255}, 0, "the last quad");
    expectNear(pixelAt(5, 10), {0, 255, 0, 255}, 0, "a quad of the first piece");
}

TEST_F(RendererTest, WithIntIndicesTheBufferGrowsSoThatOneMaterialIsOneDrawCall)
{
    // Growing past VBO_SIZE needs 32-bit indices, so the test is skipped without the extension.
    if (!renderer->usesIntIndices())
        GTEST_SKIP() << "the driver has no GL_OES_element_index_uint";
    EXPECT_EQ(renderer->getQuadCapacity(), Renderer::VBO_SIZE);
    // 50000 one-pixel quads, then a large one: far past what 16-bit indices reach.
    for (ptrdiff_t i = 0; i < 50000; ++i)
        queue(red, makeQuad(float(i % 1000), float(700 + i / 1000 % 60), 1, 1));
    // The large quad follows 50000 others, far past what 16-bit indices address. The total is
    // 50001 × 6 = 300006 vertices.
    queue(red, makeQuad(200, 200, 100, 100));
    renderer->render();
    // One material stays one draw call because the capacity grows to at least 50001 quads instead
    // of flushing.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 50001 * 6);
    EXPECT_GE(renderer->getQuadCapacity(), 50001);
    expectNear(pixelAt(250, 250), {255, 0, 0, 255}, 0, "the last quad, past 65536 vertices");
    expectNear(pixelAt(500, 705), {255, 0, 0, 255}, 0, "a quad of the first ten thousand");

    // The grown buffer stays; a later material change still splits the run.
    queue(red, makeQuad(0, 0, 10, 10));
    // A material change still splits the run, and the grown capacity is not shrunk after the large
    // frame.
    queue(green, makeQuad(20, 0, 10, 10));
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_GE(renderer->getQuadCapacity(), 50001);
    expectNear(pixelAt(25, 5), {0, 255, 0, 255}, 0);
}

TEST_F(RendererTest, WithIntIndicesACommandBeyondTheLargestBufferIsDrawnInPieces)
{
    if (!renderer->usesIntIndices())
        GTEST_SKIP() << "the driver has no GL_OES_element_index_uint";
    // One quad more than MAX_QUADS. Growth stops at MAX_QUADS, so the last quad goes into a second
    // piece.
    std::vector<TexturedQuad> many(size_t(Renderer::MAX_QUADS) + 1);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = makeQuad(float(i % 1000), float(i / 1000 % 200), 1, 1);
    many.back() = makeQuad(600, 300, 100, 100);
    QuadCommand command;
    command.init(0, green->getName(), spriteState(), BlendFunc::DISABLE, many.data(), ptrdiff_t(many.size()),
                 Mat4::IDENTITY);
    renderer->addCommand(&command);
    renderer->render();
    // The capacity stops exactly at MAX_QUADS and never exceeds it.
    EXPECT_EQ(renderer->getQuadCapacity(), Renderer::MAX_QUADS);
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), ptrdiff_t(many.size()) * 6);
    expectNear(pixelAt(650, 350), {0, 255, 0, 255}, 0, "the last quad, in the second piece");
    expectNear(pixelAt(5, 10), {0, 255, 0, 255}, 0, "a quad of the first piece");
}

TEST_F(RendererTest, QuadsWrittenAsTheyAreQueuedDrawAsIfCopiedAtRenderTime)
{
    // Quads at z 0 go to the array when queued. Neither the draw calls nor the picture may show it:
    // the picture must be the one that drawing each quad alone, in z order, gives.
    enum Kind { RED, GREEN, CUSTOM, NO_QUADS, NO_QUADS_COUNTED };
    // RED and GREEN steps are textured squares. CUSTOM is a custom command with no function.
    // NO_QUADS is a quad command with a null pointer and count 0. NO_QUADS_COUNTED has a real
    // pointer, count 0 and the blue material.
    struct Step {
        Kind kind;
        float z;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Draw calls expected after sorting. In the last case the z order is red -2, red -1, green
        // 0, green 0, red 3, which makes three runs.
        ptrdiff_t draws;
    };
    const Case cases[] = {
        {"one material across the three z ranges", {{RED, -1}, {RED, 0}, {RED, 0}, {RED, 1}}, 1},
        {"a negative quad queued after the z 0 ones is drawn first", {{RED, 0}, {GREEN, -1}, {RED, 0}}, 2},
        {"a positive one before them is drawn last", {{GREEN, 1}, {RED, 0}, {RED, 0}}, 2},
        {"a custom command splits a run", {{RED, 0}, {CUSTOM, 0}, {RED, 0}}, 2},
        {"a command without quads does not", {{RED, 0}, {NO_QUADS, 0}, {RED, 0}}, 1},
        {"an empty command of another material does", {{RED, 0}, {NO_QUADS_COUNTED, 0}, {RED, 0}}, 2},
        {"z 0 between negative runs of another material", {{RED, -2}, {GREEN, 0}, {RED, -1}, {GREEN, 0}, {RED, 3}}, 3},
    };
    // Step i draws a 100 x 100 square at x = 40 i, so that each overlaps its neighbours.
    auto square = [](size_t i) { return makeQuad(float(40 * i), 0, 100, 100); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a cleared framebuffer. The cases share the renderer, and each
        // render empties its queue.
        glClear(GL_COLOR_BUFFER_BIT);
        std::deque<CustomCommand> customs;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.kind) {
            case RED:
            case GREEN:
                queue(step.kind == RED ? red : green, square(i), step.z);
                break;
            case CUSTOM:
                customs.emplace_back();
                customs.back().init(step.z);
                renderer->addCommand(&customs.back());
                break;
            case NO_QUADS:
            case NO_QUADS_COUNTED:
                // The NO_QUADS_COUNTED command points at the last queued quad but draws none of it
                // because its count is 0. Its blue material is what the expected counts treat as a
                // split.
                commands.emplace_back();
                commands.back().init(step.z, blue->getName(), spriteState(), BlendFunc::DISABLE,
                                     step.kind == NO_QUADS ? nullptr : &quads.back(), 0, Mat4::IDENTITY);
                renderer->addCommand(&commands.back());
                break;
            }
        }
        renderer->render();
        EXPECT_EQ(renderer->getDrawnBatches(), c.draws);
        // The picture as drawn with whatever the renderer did at queue time.
        const std::vector<uint8_t> together = readPixels(0, 0, 400, 110);

        glClear(GL_COLOR_BUFFER_BIT);
        // The reference draws each square alone at z 0, rendering it at once, in stable z order.
        // This matches the rule that equal z keeps submission order. Steps without quads draw
        // nothing and are skipped.
        std::vector<size_t> order(c.steps.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c.steps[a].z < c.steps[b].z; });
        for (size_t i : order) {
            if (c.steps[i].kind == RED || c.steps[i].kind == GREEN) {
                queue(c.steps[i].kind == RED ? red : green, square(i), 0);
                renderer->render();
            }
        }
        // The bytes must match exactly over 400 × 110. The widest case has five steps and ends at
        // x 260.
        EXPECT_TRUE(readPixels(0, 0, 400, 110) == together);
    }
}

TEST_F(RendererTest, EarlyDrawsGiveThePictureOfOneDrawAtRenderTime)
{
    // 12 squares overlapping in a row, in three textures, then some other z: drawn every 2 quads
    // while queued, the frame must end as it does when drawn at render time.
    Texture2D* textures[] = {red, green, blue};
    // Queues the same scene twice. With early set, beginFrame clears and the renderer draws every
    // 2 quads while they are queued; with interval 0 nothing is drawn before render. textures[i /
    // 5] makes squares 0–4 red, 5–9 green and 10–11 blue, and the red bar at z 1 crosses all of
    // them.
    auto queueScene = [&](bool early) {
        glClear(GL_COLOR_BUFFER_BIT);
        if (early)
            renderer->beginFrame(GL_COLOR_BUFFER_BIT);
        renderer->setFlushInterval(early ? 2 : 0);
        for (int i = 0; i < 12; ++i)
            queue(textures[i / 5], makeQuad(float(30 * i), 0, 60, 60));
        queue(red, makeQuad(0, 30, 400, 10), 1);
    };
    queueScene(false);
    renderer->render();
    const std::vector<uint8_t> atRender = readPixels(0, 0, 400, 70);
    const ptrdiff_t draws = renderer->getDrawnBatches();

    queueScene(true);
    // Before render, the first square (x 0..60) is already on screen.
    expectNear(pixelAt(15, 15), {255, 0, 0, 255}, 0, "the first squares are drawn already");
    renderer->render();
    EXPECT_TRUE(readPixels(0, 0, 400, 70) == atRender);
    // Early draws cut the runs every two quads, so there are more draws than at render time. There
    // are still 13 × 6 = 78 vertices, each quad drawn once.
    EXPECT_GT(renderer->getDrawnBatches(), draws) << "the runs were split";
    EXPECT_EQ(renderer->getDrawnVertices(), 13 * 6);
    // Flush interval back to 0, the setting used for drawing at render time.
    renderer->setFlushInterval(0);
}

TEST_F(RendererTest, EarlyDrawsWaitForWhatMustComeFirst)
{
    // With interval 1, each queued quad would be drawn early if the conditions below allow it.
    renderer->setFlushInterval(1);
    struct Case {
        const char* name;
        bool begun;       // the frame was begun (cleared) for early draws
        bool customFirst; // a custom command at z 0 before the quads
    };
    const Case cases[] = {{"a frame not begun draws nothing before render", false, false},
                          {"quads after a custom command wait for it", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.begun)
            renderer->beginFrame(GL_COLOR_BUFFER_BIT);
        // Set to z 0 with no function. In the second case it comes before the quads in queue
        // order, so they must not be drawn ahead of it.
        CustomCommand custom;
        custom.init(0);
        if (c.customFirst)
            renderer->addCommand(&custom);
        queue(red, makeQuad(0, 0, 50, 50));
        queue(red, makeQuad(100, 0, 50, 50));
        // Pixel 125,25 lies in the second quad and keeps the clear colour until render.
        expectNear(pixelAt(125, 25), {0, 0, 0, 255}, 0, "nothing yet");
        renderer->render();
        expectNear(pixelAt(125, 25), {255, 0, 0, 255}, 0, "drawn at render");
    }

    // A command at negative z after early draws: the frame is cleared and drawn again, once. The
    // quads add up, so drawing one twice would show.
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame is begun so that the two dim quads below are drawn early.
    renderer->beginFrame(GL_COLOR_BUFFER_BIT);
    Texture2D* dim = makeSolidTexture({60, 60, 60, 255});
    // GL_ONE, GL_ONE adds each quad's 60 to the pixel, so the value counts how often it was drawn:
    // 2 × 60 = 120 after the early draws.
    const BlendFunc add = {GL_ONE, GL_ONE};
    queue(dim, makeQuad(0, 0, 50, 50), 0, add);
    queue(dim, makeQuad(0, 0, 50, 50), 0, add);
    expectNear(pixelAt(25, 25), {120, 120, 120, 255}, 0, "drawn early");
    // A z -1 command must come before the z 0 quads already drawn, so render clears and draws
    // everything again: 3 × 60 = 180. A quad drawn twice would give 240.
    queue(dim, makeQuad(0, 0, 50, 50), -1, add);
    renderer->render();
    expectNear(pixelAt(25, 25), {180, 180, 180, 255}, 0, "three quads, each once");
    EXPECT_EQ(renderer->getDrawnBatches(), 1) << "drawn again as one run, the early draws forgotten";
    dim->release();
    renderer->setFlushInterval(0);
}

TEST_F(RendererTest, AQuadAtZeroIsReadWhenQueuedAndOneAtOtherZWhenRendered)
{
    // White texture, so the vertex colours alone decide each pixel.
    Texture2D* white = makeSolidTexture({255, 255, 255, 255});
    QuadCommand* early = queue(white, makeQuad(0, 0, 50, 50, Color4B(255, 0, 0, 255)));
    QuadCommand* late = queue(white, makeQuad(100, 0, 50, 50, Color4B(255, 0, 0, 255)), 1);
    // Changed after queueing: only the second sees it.
    const_cast<TexturedQuad*>(early->getQuads())->tl.color = Color4B(0, 0, 0, 255);
    // All four corners of the z 1 quad turn blue, so its centre is pure blue only if it is read at
    // render time.
    TexturedQuad* lateQuad = const_cast<TexturedQuad*>(late->getQuads());
    lateQuad->tl.color = lateQuad->bl.color = lateQuad->tr.color = lateQuad->br.color = Color4B(0, 0, 255, 255);
    renderer->render();
    expectNear(pixelAt(25, 25), {255, 0, 0, 255}, 0, "as queued");
    expectNear(pixelAt(125, 25), {0, 0, 255, 255}, 0, "as rendered");
    white->release();
}

TEST_F(RendererTest, NegativeQuadsThatDoNotFitBesideTheWrittenOnesAreAllCopied)
{
    // With 16-bit indices the array holds VBO_SIZE quads: 8000 written at z 0 and 5001 at z -1 do
    // not fit together, so the frame is copied at render time, in z order: red, green and red until
    // the array is full, then the rest of the red without applying its material again.
    Renderer narrow;
    narrow.setIntIndicesAllowed(false);
    narrow.initGLView();
    director.renderer = &narrow;
    // 8000 quads at z 0 in rows from y 0, written to the array as they are queued. Quad 7999 is
    // the one checked at 999,7.
    for (int i = 0; i < 8000; ++i)
        queue(red, makeQuad(float(i % 1000), float(i / 1000), 1, 1));
    // 5000 quads at z -1 in rows from y 100. Quad 4999 is the one checked at 999,104.
    for (int i = 0; i < 5000; ++i)
        queue(red, makeQuad(float(i % 1000), float(100 + i / 1000), 1, 1), -1);
    queue(green, makeQuad(0, 0, 1, 1), -1); // drawn before the z 0 red one over it
    narrow.render();
    // Four draws in z order: the 5000 red quads at -1, the green one, the z 0 red quads until the
    // array is full, then the rest of them. That is 13001 × 6 = 78006 vertices.
    EXPECT_EQ(narrow.getDrawnBatches(), 4);
    EXPECT_EQ(narrow.getDrawnVertices(), 13001 * 6);
    expectNear(pixelAt(0, 0), {255, 0, 0, 255}, 0, "z 0 over z -1");
    expectNear(pixelAt(999, 7), {255, 0, 0, 255}, 0, "the last z 0 quad");
    expectNear(pixelAt(999, 104), {255, 0, 0, 255}, 0, "the last z -1 quad");
    // Restored before the local renderer is destroyed.
    director.renderer = renderer.get();
}

TEST_F(RendererTest, RenderBeforeTheGLViewOnlyEmptiesTheQueue)
{
    Renderer fresh;
    director.renderer = &fresh;
    TexturedQuad quad = makeQuad(0, 0, 100, 100);
    QuadCommand command;
    command.init(0, red->getName(), spriteState(), BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY);
    fresh.addCommand(&command);
    // Rendering without a GL view draws nothing but still removes the command. The render after
    // initGLView therefore has nothing left from this frame.
    fresh.render();
    EXPECT_EQ(fresh.getDrawnBatches(), 0);
    expectNear(pixelAt(50, 50), {0, 0, 0, 255}, 0);

    fresh.initGLView();
    fresh.render();
    EXPECT_EQ(fresh.getDrawnBatches(), 0) << "last frame's command must be gone";
    expectNear(pixelAt(50, 50), {0, 0, 0, 255}, 0);
}

TEST_F(RendererTest, VisibilityAgainstTheWindow)
{
    auto translated = [](float x, float y) {
        Mat4 m;
        Mat4::createTranslation(x, y, 0, &m);
        return m;
    };
    Mat4 rotated45 = translated(-60, -60);
    const float c = std::sqrt(0.5f);
    // m[0], m[1] form the first column and m[4], m[5] the second, so x' = c x - c y - 60 and y' =
    // c x + c y - 60. Corner 100,0 lands near 10.7,10.7, inside the window. The other corners land
    // at -60,-60, -130.7,10.7 and -60,81.4.
    rotated45.m[0] = c, rotated45.m[1] = c, rotated45.m[4] = -c, rotated45.m[5] = c;
    Mat4 scaled = translated(-150, 10);
    // Scaled by 2, the quad spans x -150..50 and y 10..210, reaching 50 pixels into the window.
    scaled.m[0] = scaled.m[5] = 2;

    struct Case {
        const char* name;
        Mat4 transform;
        Size size;
        bool visible;
    };
    // The edges imply a 1024 × 768 window and a strict overlap test. A 100-wide quad at x -100
    // spans -100..0 and only touches the edge; at -99 it overlaps one column.
    const Case cases[] = {
        {"inside", translated(10, 10), Size(100, 100), true},
        {"overlapping the left edge by 1", translated(-99, 10), Size(100, 100), true},
        {"overlapping the right edge by 1", translated(1023, 10), Size(100, 100), true},
        {"overlapping the top edge by 1", translated(10, 767), Size(100, 100), true},
        {"overlapping the bottom edge by 1", translated(10, -99), Size(100, 100), true},
        {"touching the left edge", translated(-100, 10), Size(100, 100), false},
        {"touching the right edge", translated(1024, 10), Size(100, 100), false},
        {"wholly above", translated(10, 900), Size(100, 100), false},
        {"wholly below", translated(10, -300), Size(100, 100), false},
        {"rotated 45 degrees into the corner", rotated45, Size(100, 100), true},
        {"scaled twice reaching in", scaled, Size(100, 100), true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(renderer->checkVisibility(test.transform, test.size), test.visible) << test.name;
}

TEST_F(RendererTest, QuadsAreMovedIntoWorldSpaceByTheirModelView)
{
    // Top row red, bottom row green; rotated a quarter turn anticlockwise, scaled 2, moved.
    Texture2D* rows = makeTexture(2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
    Mat4 mv;
    Mat4::createTranslation(500, 300, 0, &mv);
    // x' = -2 y + 500 and y' = 2 x + 300. The quad's 50 across becomes 100 upward, and its 25 up
    // becomes 50 leftward, giving x 450..500, y 300..400.
    mv.m[0] = 0, mv.m[1] = 2, mv.m[4] = -2, mv.m[5] = 0;
    queue(rows, makeQuad(0, 0, 50, 25), 0, BlendFunc::DISABLE, nullptr, mv); // -> x 450..500, y 300..400
    renderer->render();
    // At y 350, x 460 falls on the red half and 490 on the green. Pixel 440 is left of the quad
    // and y 410 is above it, so both stay black.
    expectNear(pixelAt(460, 350), {255, 0, 0, 255}, 0, "the top row turned to the left");
    expectNear(pixelAt(490, 350), {0, 255, 0, 255}, 0);
    expectNear(pixelAt(440, 350), {0, 0, 0, 255}, 0);
    expectNear(pixelAt(475, 410), {0, 0, 0, 255}, 0);
    rows->release();
}

TEST_F(RendererTest, BlendModesOverAKnownBackground)
{
    struct Case {
        const char* name;
        BlendFunc blend;
        RGBA texel;
        RGBA expected;
    };
    // On pure blue, non-premultiplied alpha 128 gives red 255 × 128/255 = 128, blue 255 × 127/255
    // = 127, and alpha 128 × 128/255 + 127 ≈ 191. Premultiplied keeps red 128 and gives alpha 128
    // + 127 = 255. Additive puts red 128 on blue 255 and saturates alpha at 255. A tolerance of 1
    // absorbs rounding.
    const Case cases[] = {
        {"off", BlendFunc::DISABLE, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {"non-premultiplied", BlendFunc::ALPHA_NON_PREMULTIPLIED, {255, 0, 0, 128}, {128, 0, 127, 191}},
        {"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, {128, 0, 0, 128}, {128, 0, 127, 255}},
        {"additive", {GL_SRC_ALPHA, GL_ONE}, {255, 0, 0, 128}, {128, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blue clear colour is the known background that each blend mixes with.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Texture2D* texture = makeSolidTexture(c.texel);
        queue(texture, makeQuad(0, 0, 100, 100), 0, c.blend);
        renderer->render();
        expectNear(pixelAt(50, 50), c.expected, 1);
        texture->release();
    }
}

TEST_F(RendererTest, BothUploadPathsDrawTheSamePixels)
{
    auto drawScene = [this](Renderer& target) {
        director.renderer = &target;
        glClear(GL_COLOR_BUFFER_BIT);
        queue(red, makeQuad(10, 10, 100, 50), -1);
        queue(green, makeQuad(50, 30, 100, 50), 0, BlendFunc::ALPHA_NON_PREMULTIPLIED);
        queue(green, makeQuad(200, 30, 10, 10), 0);
        target.render();
        return readPixels(0, 0, 256, 128);
    };
    const std::vector<uint8_t> withVAO = drawScene(*renderer);

    // With an empty extension list, the next renderer takes the path without vertex array objects;
    // the ASSERT confirms it.
    Configuration::getInstance()->parseGLExtensions("");
    Renderer plain;
    plain.initGLView();
    ASSERT_FALSE(plain.usesVAO());
    const std::vector<uint8_t> withoutVAO = drawScene(plain);
    int differing = 0;
    // The loop steps 4 bytes per RGBA pixel; the pixel index divided by 256 gives the row and the
    // remainder the column. Only the first three differing pixels are reported, but differing
    // counts them all.
    for (size_t i = 0; i < withVAO.size(); i += 4) {
        if (std::memcmp(&withVAO[i], &withoutVAO[i], 4) != 0 && differing++ < 3)
            ADD_FAILURE() << "pixel " << (i / 4) % 256 << ", " << (i / 4) / 256 << ": " << int(withoutVAO[i]) << " "
                          << int(withoutVAO[i + 1]) << " " << int(withoutVAO[i + 2]) << " vs " << int(withVAO[i]) << " "
                          << int(withVAO[i + 1]) << " " << int(withVAO[i + 2]);
    }
    EXPECT_EQ(differing, 0);
    // The fixture renderer becomes the director's renderer again.
    director.renderer = renderer.get();
}

TEST_F(RendererTest, MaterialIdFollowsProgramTextureAndBlend)
{
    TexturedQuad quad;
    GLProgramState* state = spriteState();
    QuadCommand command;
    command.init(0, 7, state, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, Mat4::IDENTITY);
    // The material id is XXH32 with seed 0 over four 32-bit words: the GL program, the texture
    // name, and the blend source and destination.
    const uint32_t key[4] = {state->getGLProgram()->getProgram(), 7, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    EXPECT_EQ(command.getMaterialID(), XXH32(key, sizeof(key), 0));

    QuadCommand same;
    same.init(5, 7, state, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, Mat4::IDENTITY);
    // z differs (5 against 0), yet the id is the same.
    EXPECT_EQ(same.getMaterialID(), command.getMaterialID());

    Mat4 moved;
    Mat4::createTranslation(3, 4, 0, &moved);
    const uint32_t before = command.getMaterialID();
    command.init(1, 7, state, BlendFunc::ALPHA_PREMULTIPLIED, nullptr, 0, moved);
    EXPECT_EQ(command.getMaterialID(), before) << "matrix, quads and count do not change the material";

    command.init(1, 7, state, {GL_ONE, GL_ONE}, &quad, 1, moved);
    EXPECT_NE(command.getMaterialID(), before) << "blend destination alone changes it";

    command.init(1, 7, GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTexture_uColor"),
                 BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, moved);
    // A state with user uniforms yields 0, and so does a null state on the next line.
    EXPECT_EQ(command.getMaterialID(), 0u) << "user uniforms: never merged";
    command.init(1, 7, nullptr, BlendFunc::ALPHA_PREMULTIPLIED, &quad, 1, moved);
    EXPECT_EQ(command.getMaterialID(), 0u);
}

TEST_F(RendererTest, BatchCommandDrawsItsAtlasUnderItsModelView)
{
    auto* atlas = new TextureAtlas();
    // An atlas of capacity 3 on the blue texture, holding 30-wide quads at x 0, 40 and 80.
    ASSERT_TRUE(atlas->initWithTexture(blue, 3));
    for (int i = 0; i < 3; ++i)
        atlas->updateQuad(makeQuad(float(i * 40), 0, 30, 30), i);
    Mat4 mv;
    // The modelView moves the quads to x 100..130, 140..170 and 180..210, y 200..230. So x 115 +
    // 40 i falls inside each quad and 135 + 40 i in the gap after it.
    Mat4::createTranslation(100, 200, 0, &mv);
    BatchCommand command;
    command.init(0, GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor"), BlendFunc::DISABLE,
                 atlas, mv);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    // 3 quads × 6 = 18 vertices, drawn in a single call.
    EXPECT_EQ(renderer->getDrawnVertices(), 18);
    for (int i = 0; i < 3; ++i) {
        expectNear(pixelAt(115 + i * 40, 215), {0, 0, 255, 255}, 0);
        expectNear(pixelAt(135 + i * 40, 215), {0, 0, 0, 255}, 0);
    }
    atlas->release();
}

} // namespace
} // namespace kiln::test
