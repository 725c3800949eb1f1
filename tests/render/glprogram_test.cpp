// Shader programs, the built-in program cache and program states on the real context.
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLProgramState.h"
#include "tests/support/render/RenderFixture.h"

#include <set>
#include <string>

namespace kiln::test {
namespace {

using GLProgramTest = RenderTest;

// A minimal pair of shaders: the vertex shader passes the position through and the fragment shader
// writes opaque white.
const char* const kPlainVertex = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
const char* const kPlainFragment = "void main() { gl_FragColor = vec4(1.0); }";

// Reads count floats at a uniform location; entries the query does not write stay at -1.
std::vector<float> uniformValues(GLuint program, GLint location, int count)
{
    std::vector<float> values(size_t(count), -1.0f);
    glGetUniformfv(program, location, values.data());
    return values;
}

TEST_F(GLProgramTest, EveryBuiltInProgramLinksWithTheUserUniformsItsTextsDeclare)
{
    const std::set<std::string> none;
    // The table is indexed by cache type in KEYS order, and each entry lists the user uniforms
    // that type should report.
    const std::set<std::string> expected[GLProgramCache::TYPE_MAX] = {
        none,
        none,
        none,
        none,
        none,
        none,
        none,
        {"u_color"},
        none,
        {"u_color", "u_pointSize"},
        none,
        {"u_textColor"},
        {"u_effectColor", "u_textColor"},
        {"u_textColor"},
        {"u_effectColor", "u_textColor"},
        {"u_color"},
        {"u_color"},
        {"u_color", "u_matrixPalette"},
    };
    GLProgramCache* cache = GLProgramCache::getInstance();
    for (int type = 0; type < GLProgramCache::TYPE_MAX; ++type) {
        SCOPED_TRACE(GLProgramCache::KEYS[type]);
        GLProgram* program = cache->getGLProgram(GLProgramCache::KEYS[type]);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
        std::set<std::string> names;
        for (const auto& entry : program->getUniforms()) {
            names.insert(entry.first);
            // Every reported uniform has a real location.
            EXPECT_GE(entry.second.location, 0);
        }
        EXPECT_EQ(names, expected[type]);
    }
    // An unknown key yields null, not an empty program.
    EXPECT_EQ(cache->getGLProgram("ShaderNoSuchThing"), nullptr);

    // "KL_alpha_value" is active but, like every "KL_" name, not a user uniform.
    GLProgram* alphaTest = cache->getGLProgram("ShaderPositionTextureColorAlphaTest");
    // The alpha-test value is still reachable through getUniformLocation even though getUniforms
    // leaves it out.
    EXPECT_GE(alphaTest->getUniformLocation(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE), 0);
    // The 180-entry palette is reported as "u_matrixPalette[0]" and kept under its bare name.
    Uniform* palette = cache->getGLProgram("Shader3DSkinPositionTexture")->getUniform("u_matrixPalette");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->size, 180);
    // Fixed attribute bindings hold.
    GLProgram* sprite = cache->getGLProgram("ShaderPositionTextureColor_noMVP");
    // Sprite attributes sit at fixed indices: position 0, colour 1, texture coordinate 2.
    EXPECT_EQ(sprite->getVertexAttrib("a_position")->index, 0u);
    EXPECT_EQ(sprite->getVertexAttrib("a_color")->index, 1u);
    EXPECT_EQ(sprite->getVertexAttrib("a_texCoord")->index, 2u);
}

TEST_F(GLProgramTest, ABuiltInProgramIsBuiltWhenFirstAskedForAndOnlyOnce)
{
    // The cache is destroyed first, so the count starts from a fresh cache.
    GLProgramCache::destroyInstance();
    GLProgramCache* cache = GLProgramCache::getInstance();
    EXPECT_EQ(cache->getBuiltProgramCount(), 0u) << "nothing is compiled before it is used";

    GLProgram* sprite = cache->getGLProgram("ShaderPositionTextureColor_noMVP");
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isLinked());
    EXPECT_EQ(cache->getBuiltProgramCount(), 1u);
    // A second request returns the same program and builds nothing new.
    EXPECT_EQ(cache->getGLProgram("ShaderPositionTextureColor_noMVP"), sprite);
    // An unknown name builds nothing and leaves the count at 1.
    EXPECT_EQ(cache->getGLProgram("ShaderNoSuchThing"), nullptr);
    EXPECT_EQ(cache->getBuiltProgramCount(), 1u);

    // Building them all keeps nothing twice.
    cache->loadDefaultGLPrograms();
    // The program already built is not built again, so the count equals TYPE_MAX.
    EXPECT_EQ(cache->getBuiltProgramCount(), size_t(GLProgramCache::TYPE_MAX));
    // Later tests get a fresh cache.
    GLProgramCache::destroyInstance();
}

TEST_F(GLProgramTest, FailedCompilesAndLinksAreReported)
{
    // One GLProgram is re-initialised for every step and released at the end.
    auto* program = new GLProgram();
    // The vertex shader uses an undeclared name, so initialisation fails.
    EXPECT_FALSE(program->initWithByteArrays("void main() { gl_Position = nonsense; }", kPlainFragment));
    // The fragment shader assigns an int to gl_FragColor, so initialisation fails.
    EXPECT_FALSE(program->initWithByteArrays(kPlainVertex, "void main() { gl_FragColor = 1; }"));

    // Both compile; the fragment reads a varying the vertex shader never writes.
    ASSERT_TRUE(program->initWithByteArrays(
        kPlainVertex, "varying vec4 v_missing; void main() { gl_FragColor = v_missing * v_missing.x; }"));
    // Compiling succeeded, but the unwritten varying makes link fail and leaves the program
    // unlinked.
    EXPECT_FALSE(program->link());
    EXPECT_FALSE(program->isLinked());

    // A null fragment source compiles and attaches only the vertex shader.
    ASSERT_TRUE(program->initWithByteArrays(kPlainVertex, nullptr));
    GLint attached = 0;
    // Only one shader is attached to the GL program.
    glGetProgramiv(program->getProgram(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);
    program->release();
}

TEST_F(GLProgramTest, UniformCacheSendsOnlyChangedValues)
{
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture_uColor");
    // The program is made current so the uniform calls below reach it.
    program->use();
    const GLint location = program->getUniform("u_color")->location;
    const GLuint name = program->getProgram();

    // The first value is sent, because the cache holds nothing for this location yet.
    program->setUniformLocationWith4f(location, 1, 2, 3, 4);
    EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{1, 2, 3, 4}));

    glUniform4f(location, 9, 9, 9, 9); // behind the cache
    program->setUniformLocationWith4f(location, 1, 2, 3, 4);
    // The cache compares the request with the last value it sent, not with what GL holds, so the
    // direct write survives.
    EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{9, 9, 9, 9})) << "equal value must be skipped";
    // A change in one component sends all four.
    program->setUniformLocationWith4f(location, 1, 2, 3, 5);
    EXPECT_EQ(uniformValues(name, location, 4), (std::vector<float>{1, 2, 3, 5}));

    // A dropped uniform is silently ignored, and a location whose value grows is stored whole.
    program->setUniformLocationWith4f(-1, 1, 1, 1, 1);
    EXPECT_FALSE(program->updateUniformLocation(-1, "abcd", 4));
    const float small[4] = {1, 1, 1, 1};
    const float large[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    // Location 1000 is not in the program; the cache stores by location anyway, and a first store
    // returns true.
    EXPECT_TRUE(program->updateUniformLocation(1000, small, sizeof(small)));
    // Eight bytes after four count as a change, and the whole eight bytes are kept.
    EXPECT_TRUE(program->updateUniformLocation(1000, large, sizeof(large)));
    // The same eight bytes again count as unchanged.
    EXPECT_FALSE(program->updateUniformLocation(1000, large, sizeof(large)));
    // Going back to four bytes differs in length from the stored eight, so it counts as a change.
    EXPECT_TRUE(program->updateUniformLocation(1000, small, sizeof(small)));
}

TEST_F(GLProgramTest, BuiltInsComeFromTheDirectorsProjectionAndClock)
{
    auto* program = new GLProgram();
    // The vertex shader uses every built-in, so updateUniforms finds a location for each.
    ASSERT_TRUE(program->initWithByteArrays(
        "attribute vec4 a_position; varying vec4 v; void main() { v = KL_Time + KL_SinTime + KL_CosTime; "
        "gl_Position = KL_MVPMatrix * KL_MVMatrix * KL_PMatrix * a_position; }",
        "varying vec4 v; void main() { gl_FragColor = v; }"));
    ASSERT_TRUE(program->link());
    // Built-in locations are looked up before setUniformsForBuiltins needs them.
    program->updateUniforms();
    program->use();

    // 120 frames at 1/60 s each make t = 2 s, so KL_Time is (0.2, 2, 4, 8), KL_SinTime starts at
    // 0.25 and its last component is sin(2).
    director.totalFrames = 120;
    director.interval = 1.0 / 60.0;
    Mat4 modelView;
    Mat4::createTranslation(10, 0, 0, &modelView);
    program->setUniformsForBuiltins(modelView);

    const GLuint name = program->getProgram();
    const std::vector<float> time = uniformValues(name, program->getBuiltinUniformLocation(GLProgram::UNIFORM_TIME), 4);
    EXPECT_FLOAT_EQ(time[0], 0.2f);
    EXPECT_FLOAT_EQ(time[1], 2.0f);
    EXPECT_FLOAT_EQ(time[2], 4.0f);
    EXPECT_FLOAT_EQ(time[3], 8.0f);
    const std::vector<float> sinTime =
        uniformValues(name, program->getBuiltinUniformLocation(GLProgram::UNIFORM_SIN_TIME), 4);
    EXPECT_FLOAT_EQ(sinTime[0], 0.25f);
    EXPECT_FLOAT_EQ(sinTime[3], std::sin(2.0f));

    // The MVP matrix is the director's projection times the model-view passed in.
    const Mat4 expected = director.projection * modelView; // P x MV: translation scaled by P
    const std::vector<float> mvp =
        uniformValues(name, program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(mvp[size_t(i)], expected.m[i]) << i;
    // Element 12 is the x translation: the projection maps 0 to -1, and each unit adds 2 /
    // kSurfaceWidth, so a shift of 10 lands at -1 + 20 / kSurfaceWidth.
    EXPECT_FLOAT_EQ(mvp[12], -1.0f + 10.0f * 2.0f / kSurfaceWidth);
    program->release();
}

TEST_F(GLProgramTest, ProgramWithoutBuiltInsNeverReadsTheProjection)
{
    auto* program = new GLProgram();
    ASSERT_TRUE(program->initWithByteArrays(kPlainVertex, kPlainFragment));
    ASSERT_TRUE(program->link());
    program->updateUniforms();
    auto* state = new GLProgramState();
    ASSERT_TRUE(state->init(program));
    // The program declares no built-ins, so applying the state never asks the director for the
    // projection.
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(director.projectionReads, 0);

    GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture")->setUniformsForBuiltins(Mat4::IDENTITY);
    // ShaderPositionTexture uses built-ins, and setting them reads the projection exactly once.
    EXPECT_EQ(director.projectionReads, 1);
    state->release();
    program->release();
}

TEST_F(GLProgramTest, ProgramStatesAreSharedPerProgram)
{
    GLProgramState* first = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTexture_uColor");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTexture_uColor"), first);
    // Asking twice returns the shared state, and its reference count stays at 1.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);

    // A state holds one value per user uniform: 1 here, 0 for the sprite program and 2 for the
    // label outline, matching the table in the first test.
    EXPECT_EQ(first->getUniformCount(), 1u);
    EXPECT_NE(first->getUniformValue("u_color"), nullptr);
    EXPECT_EQ(spriteState()->getUniformCount(), 0u);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("ShaderLabelOutline")->getUniformCount(), 2u);

    // A name the program lacks creates no value.
    first->setUniformVec4("u_textColor", Vec4(1, 0, 0, 1)); // not in this program: ignored
    EXPECT_EQ(first->getUniformValue("u_textColor"), nullptr);

    int calls = 0;
    first->setUniformCallback("u_color", [&](GLProgram*, Uniform* uniform) {
        ++calls;
        EXPECT_EQ(uniform->name, "u_color");
    });
    // The callback runs during apply and receives the uniform it was set for.
    first->apply(Mat4::IDENTITY);
    EXPECT_EQ(calls, 1);
    // Setting a plain value replaces the callback, so the second apply does not call it.
    first->setUniformVec4("u_color", Vec4(1, 1, 1, 1)); // a value replaces the callback
    first->apply(Mat4::IDENTITY);
    EXPECT_EQ(calls, 1);
}

// Each program draws one quad of a texel (200, 100, 50, 128) with vertex colour (255, 255, 255, 128)
// and blending off; the expected colour is worked out from its fragment text.
TEST_F(GLProgramTest, BuiltInProgramsDrawWhatTheirFragmentTextsSay)
{
    struct Case {
        const char* key;
        RGBA expected;
    };
    // The texel is multiplied by the vertex colour where the text uses it: alpha 128 * 128 / 255
    // is about 64. ShaderPositionTexture ignores the vertex colour, and u_color's 0.5 turns green
    // 100 into 50.
    const Case cases[] = {
        {"ShaderPositionTextureColor", {200, 100, 50, 64}},
        {"ShaderPositionTextureColor_noMVP", {200, 100, 50, 64}},
        {"ShaderPositionTextureColorAlphaTest", {200, 100, 50, 64}},
        {"ShaderPositionTextureColorAlphaTest_NoMV", {200, 100, 50, 64}},
        {"ShaderPositionColor_noMVP", {255, 255, 255, 128}},
        {"ShaderPositionTexture", {200, 100, 50, 128}},
        {"ShaderPositionTexture_uColor", {200, 50, 50, 128}}, // u_color (1, 0.5, 1, 1)
        {"ShaderPositionTextureA8Color", {255, 255, 255, 64}},
        {"ShaderLabelNormal", {255, 0, 0, 64}},     // u_textColor (1, 0, 0, 1)
        {"ShaderLabelOutline", {128, 0, 127, 100}}, // + u_effectColor (0, 0, 1, 1)
    };
    Texture2D* texture = makeSolidTexture({200, 100, 50, 128});
    ASSERT_NE(texture, nullptr);
    // A renderer of its own, with its GL view set up, draws the quad commands.
    Renderer renderer;
    renderer.initGLView();
    const TexturedQuad quad = makeQuad(100, 100, 200, 200, Color4B(255, 255, 255, 128));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(c.key);
        ASSERT_NE(state, nullptr);
        // All three uniforms are set on every state; names a program lacks are ignored, so one
        // loop serves every case.
        state->setUniformVec4("u_color", Vec4(1, 0.5f, 1, 1));
        state->setUniformVec4("u_textColor", Vec4(1, 0, 0, 1));
        state->setUniformVec4("u_effectColor", Vec4(0, 0, 1, 1));
        // The clear keeps one case's pixels from carrying into the next.
        glClear(GL_COLOR_BUFFER_BIT);
        QuadCommand command;
        // With blending off, the fragment's output, alpha included, is written to the surface
        // unchanged.
        command.init(0, texture->getName(), state, BlendFunc::DISABLE, &quad, 1, Mat4::IDENTITY);
        renderer.addCommand(&command);
        renderer.render();
        // Two units of tolerance absorb rounding in the colour products.
        expectNear(pixelAt(200, 200), c.expected, 2);
        // Outside the quad the pixel must be exactly the cleared opaque black.
        expectNear(pixelAt(50, 50), {0, 0, 0, 255}, 0, "outside the quad");
    }
    texture->release();
}

} // namespace
} // namespace kiln::test
