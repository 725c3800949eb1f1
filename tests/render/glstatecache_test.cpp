// The GL state cache, observed on the real context: a call the cache skips is detected by changing
// the same state behind its back first.
#include "kiln/render/GLStateCache.h"
#include "tests/support/render/RenderFixture.h"

#include <utility>

namespace kiln::test {
namespace {

using GLStateCacheTest = RenderTest;

GLint getInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool attribEnabled(GLuint index)
{
    GLint enabled = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
}

TEST_F(GLStateCacheTest, BlendOffDisablesWithoutBlendFuncAndRepeatsNothing)
{
    GLStateCache::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);

    GLStateCache::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << "(ONE, ZERO) must not reach glBlendFunc";

    glEnable(GL_BLEND); // behind the cache's back
    GLStateCache::blendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the same pair again must issue nothing";
    glDisable(GL_BLEND);
}

TEST_F(GLStateCacheTest, TextureBindsAreSkippedPerUnitUntilDeleted)
{
    GLuint names[2];
    glGenTextures(2, names);
    GLStateCache::bindTexture2DN(0, names[0]);
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(names[0]));

    glBindTexture(GL_TEXTURE_2D, names[1]);
    GLStateCache::bindTexture2D(names[0]);
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(names[1])) << "second bind of the same texture is skipped";
    glBindTexture(GL_TEXTURE_2D, names[0]);

    GLStateCache::bindTexture2DN(1, names[0]);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(names[0]));

    // Deleting forgets the texture on every unit (GL unbinds it too): binding a texture with the
    // same number again must reach GL.
    GLStateCache::bindTexture2DN(0, names[0]);
    GLStateCache::deleteTexture(names[0]);
    GLuint again = 0;
    glGenTextures(1, &again);
    GLStateCache::bindTexture2DN(0, again);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(again));
    GLStateCache::deleteTexture(again);

    GLStateCache::bindTexture2DN(GLStateCache::kMaxTextureUnits, names[1]); // out of range: ignored
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    GLStateCache::deleteTexture(names[1]);
}

TEST_F(GLStateCacheTest, ASkippedBindStillMakesItsUnitActiveForEdits)
{
    // A sampler on unit 1 leaves unit 1 active; binding the texture that unit 0 already holds
    // must make unit 0 active again, or the parameter call that follows edits the wrong texture.
    GLuint names[2];
    glGenTextures(2, names);
    GLStateCache::bindTexture2DN(0, names[0]);
    GLStateCache::bindTexture2DN(1, names[1]);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

    GLStateCache::bindTexture2D(names[0]);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glActiveTexture(GL_TEXTURE1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_LINEAR) << "the texture on unit 1 keeps its default";
    glActiveTexture(GL_TEXTURE0);

    GLStateCache::deleteTexture(names[0]);
    GLStateCache::deleteTexture(names[1]);
}

TEST_F(GLStateCacheTest, VertexAttribsChangeOnlyTheDifferingBits)
{
    GLStateCache::enableVertexAttribs(1);
    EXPECT_TRUE(attribEnabled(0));
    EXPECT_FALSE(attribEnabled(1));

    glDisableVertexAttribArray(0); // behind the cache: bit 0 does not change next, so stays off
    GLStateCache::enableVertexAttribs(7);
    EXPECT_FALSE(attribEnabled(0));
    EXPECT_TRUE(attribEnabled(1));
    EXPECT_TRUE(attribEnabled(2));

    glEnableVertexAttribArray(0);
    GLStateCache::enableVertexAttribs(0);
    EXPECT_FALSE(attribEnabled(0));
    EXPECT_FALSE(attribEnabled(1));
    EXPECT_FALSE(attribEnabled(2));
}

GLuint linkedProgram()
{
    const char* vs = "attribute vec4 a_position; void main() { gl_Position = a_position; }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    GLuint program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

TEST_F(GLStateCacheTest, InvalidateMakesTheNextCallsReachGL)
{
    GLuint program = linkedProgram();
    GLStateCache::useProgram(program);
    GLStateCache::enableVertexAttribs(7);
    glUseProgram(0);

    GLStateCache::invalidateStateCache();
    EXPECT_EQ(director.matrixStackResets, 1);
    GLStateCache::useProgram(program);
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), GLint(program));

    // The enabled attributes are unknown after invalidation: asking for position only must switch
    // colour and texture coordinates off even though the cache had forgotten them.
    GLStateCache::enableVertexAttribs(1);
    EXPECT_TRUE(attribEnabled(0));
    EXPECT_FALSE(attribEnabled(1));
    EXPECT_FALSE(attribEnabled(2));

    GLStateCache::deleteProgram(program);
    GLStateCache::enableVertexAttribs(0);
}

TEST_F(GLStateCacheTest, VertexArrayBindsFollowSupport)
{
    ASSERT_TRUE(glSupportsVAO()) << "Mesa reports GL_OES_vertex_array_object";
    GLuint vao = 0;
    glExtensions().genVertexArraysOES(1, &vao);
    GLStateCache::bindVAO(vao);
    EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING_OES), GLint(vao));
    GLStateCache::enableVertexAttribs(0); // binds VAO 0 first
    EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING_OES), 0);

    // After invalidation the bound VAO is unknown: binding 0 must reach GL.
    GLStateCache::bindVAO(vao);
    GLStateCache::invalidateStateCache();
    GLStateCache::bindVAO(0);
    EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING_OES), 0);

    Configuration::getInstance()->parseGLExtensions("GL_OES_mapbuffer");
    EXPECT_FALSE(glSupportsVAO());
    EXPECT_FALSE(glSupportsMapBuffer());
    GLStateCache::bindVAO(vao);
    EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING_OES), 0) << "without VAO support bindVAO does nothing";
    glExtensions().deleteVertexArraysOES(1, &vao);
}

} // namespace
} // namespace kiln::test
