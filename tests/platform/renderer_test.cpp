// The OpenGL view's renderer on real GL (headless): a layer the surface can show drawn straight into
// it, any other into framebuffers of its own, complete at the layer's size, depth and stencil as
// asked, multisampling capped at what the GL offers, names kept or replaced across resizes, and its
// names deleted with its own context current, leaving another current context alone.
#include "host/GLContext.h"
#include "host/HostConfig.h"
#include "kiln/platform/ios/KLES2Renderer.h"
#include "tests/support/core/GLTestContext.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// kDepth24Stencil8 is passed as the depth format where both depth and stencil are expected; kRGBA8
// is the colour format given to every create.
constexpr unsigned kDepth24Stencil8 = 0x88F0;
constexpr unsigned kRGBA8 = 0x8058;

class SurfaceRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless mode is set before the context is made.
        host::hostConfig().headless = true;
        ASSERT_TRUE(kiln::test::ensureGLContext());
        // Not the surface's size: the renderer's own framebuffers, unless a test says otherwise.
        layer.pixelWidth = 800;
        layer.pixelHeight = 600;
    }
    // Tests reset renderers and change the current context, so a context is made current again for
    // whatever runs next.
    void TearDown() override { kiln::test::ensureGLContext(); }

    // Returns the object name attached at the given point of the currently bound framebuffer, or 0
    // when nothing is attached there.
    static GLint attachment(GLenum point)
    {
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return name;
    }

    // Description of the layer handed to resizeFromLayer; each test adjusts its size, colour
    // format and retained backing.
    host::EAGLLayer layer;
};

TEST_F(SurfaceRendererTest, DepthAndStencilFollowTheDepthFormat)
{
    struct Case {
        const char* what;
        unsigned depthFormat;
        bool depth;
        bool stencil;
    };
    // The three cases are one renderbuffer serving both depth and stencil, depth alone, and
    // neither.
    for (const Case c : {Case{"24-bit depth with stencil", kDepth24Stencil8, true, true},
                         Case{"16-bit depth", GL_DEPTH_COMPONENT16, true, false}, Case{"none", 0, false, false}}) {
        SCOPED_TRACE(c.what);
        // Multisampling is off with a sample count of 0; the depth format is the only thing that
        // varies.
        auto renderer = KLES2Renderer::create(c.depthFormat, kRGBA8, nullptr, false, 0);
        ASSERT_NE(renderer, nullptr);
        // create leaves the renderer's own context current, and the GL queries below rely on that.
        EXPECT_EQ(host::EAGLContext::currentContext(), renderer->context());
        ASSERT_TRUE(renderer->resizeFromLayer(layer));
        EXPECT_EQ(renderer->backingSize().width, 800);
        EXPECT_EQ(renderer->backingSize().height, 600);
        ASSERT_NE(renderer->defaultFramebuffer(), 0u);
        // Binding the renderer's framebuffer points the attachment queries at it.
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFramebuffer());
        EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0), static_cast<GLint>(renderer->colorRenderbuffer()));
        EXPECT_EQ(renderer->depthBuffer() != 0, c.depth);
        // With depth format 0, both depthBuffer and the depth attachment are 0.
        EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), static_cast<GLint>(renderer->depthBuffer()));
        // In the packed case the same renderbuffer name is attached for stencil as for depth.
        EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT), c.stencil ? static_cast<GLint>(renderer->depthBuffer()) : 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_NE(renderer->description().find("size = 800x600"), std::string::npos);
    }
}

TEST_F(SurfaceRendererTest, ALayerTheSurfaceShowsAsDrawnIsDrawnStraightIntoItAndAnyOtherIntoItsOwnBuffer)
{
    struct Case {
        const char* what;
        int width;
        int height;
        const char* format;
        bool retained;
        bool onSurface;
    };
    const char* const rgba8 = host::kEAGLColorFormatRGBA8;
    // One renderer through every case in turn: it moves onto the surface and off it again.
    auto renderer = KLES2Renderer::create(kDepth24Stencil8, kRGBA8, nullptr, false, 0);
    ASSERT_NE(renderer, nullptr);
    // The case order matters: the renderer goes onto the surface, off it, back on, then off twice
    // for reasons other than size.
    for (const Case c : {Case{"the surface's size, RGBA8", 1024, 768, rgba8, false, true},
                         Case{"another size", 800, 600, rgba8, false, false},
                         Case{"the surface's size again", 1024, 768, rgba8, false, true},
                         Case{"RGB565", 1024, 768, host::kEAGLColorFormatRGB565, false, false},
                         Case{"a backing kept across presents", 1024, 768, rgba8, true, false}}) {
        SCOPED_TRACE(c.what);
        layer.pixelWidth = c.width;
        layer.pixelHeight = c.height;
        // Size, colour format and retained backing together decide whether the layer is drawn
        // straight into the surface.
        layer.colorFormat = c.format;
        layer.retainedBacking = c.retained;
        ASSERT_TRUE(renderer->resizeFromLayer(layer));
        EXPECT_EQ(renderer->backingSize().width, c.width);
        EXPECT_EQ(renderer->backingSize().height, c.height);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // Whichever framebuffer was picked is left bound; on the surface that is 0.
        EXPECT_EQ(bound, static_cast<GLint>(renderer->defaultFramebuffer())) << "left bound for drawing";
        EXPECT_EQ(renderer->defaultFramebuffer() == 0, c.onSurface);
        // On the surface its own depth and stencil serve, and the colour renderbuffer holds nothing.
        EXPECT_EQ(renderer->depthBuffer() == 0, c.onSurface);
        GLint colorWidth = -1;
        glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderbuffer());
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &colorWidth);
        // On the surface, the colour renderbuffer has no storage, so its width reads 0.
        EXPECT_EQ(colorWidth, c.onSurface ? 0 : c.width);
        if (!c.onSurface) {
            // Off the surface, the colour renderbuffer is the colour attachment of the renderer's
            // own framebuffer.
            EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0), static_cast<GLint>(renderer->colorRenderbuffer()));
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SurfaceRendererTest, MultisamplingIsCappedAndAResizeKeepsDepthButRenewsTheMultisampleBuffer)
{
    // It asks for 64 samples, more than most GL implementations offer.
    auto renderer = KLES2Renderer::create(kDepth24Stencil8, kRGBA8, nullptr, true, 64);
    ASSERT_NE(renderer, nullptr);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The request is capped at the GL limit; with GL_MAX_SAMPLES at 4, samplesToUse is 4.
    EXPECT_EQ(renderer->samplesToUse(), static_cast<unsigned>(std::min(64, maxSamples)));
    // The multisample framebuffer exists before any resize.
    ASSERT_NE(renderer->msaaFramebuffer(), 0u);

    // Resolved straight into the surface first, then into its own colour buffer at another size.
    layer.pixelWidth = 1024;
    layer.pixelHeight = 768;
    ASSERT_TRUE(renderer->resizeFromLayer(layer));
    // At the surface's size the resolve target is framebuffer 0, yet the multisample framebuffer
    // still has its own depth.
    EXPECT_EQ(renderer->defaultFramebuffer(), 0u);
    const unsigned depth = renderer->depthBuffer();
    ASSERT_NE(depth, 0u) << "the multisample framebuffer has its own depth";
    // The old multisample colour name is kept to check what the next resize does with it.
    const unsigned msaaColor = renderer->msaaColorbuffer();
    layer.pixelWidth = 800;
    layer.pixelHeight = 600;
    ASSERT_TRUE(renderer->resizeFromLayer(layer));
    // The depth renderbuffer name survives the resize.
    EXPECT_EQ(renderer->depthBuffer(), depth);
    EXPECT_NE(renderer->msaaColorbuffer(), 0u);
    // This fails only if the old multisample colour name is still a live renderbuffer and differs
    // from the current one.
    EXPECT_FALSE(glIsRenderbuffer(msaaColor) && msaaColor != renderer->msaaColorbuffer());
    EXPECT_EQ(renderer->backingSize().width, 800);
    GLint samples = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->msaaColorbuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    // GL may give a renderbuffer more samples than requested, never fewer, hence the GE check.
    EXPECT_GE(samples, static_cast<GLint>(renderer->samplesToUse()));
}

TEST_F(SurfaceRendererTest, GoingWithItsOwnContextCurrentDeletesItsNamesAndLeavesNoContextCurrent)
{
    auto renderer = KLES2Renderer::create(kDepth24Stencil8, kRGBA8, nullptr, false, 0);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->resizeFromLayer(layer));
    // A context sharing the renderer's objects sees whether they are still there.
    auto witness = host::EAGLContext::create(host::EAGLContext::API::OpenGLES2, renderer->context());
    ASSERT_NE(witness, nullptr);
    const GLuint color = renderer->colorRenderbuffer();
    const GLuint depth = renderer->depthBuffer();
    ASSERT_NE(depth, 0u);
    // The renderer's own context is made current before the renderer is destroyed.
    ASSERT_TRUE(host::EAGLContext::setCurrentContext(renderer->context()));
    renderer.reset();
    // Destruction leaves no context current.
    EXPECT_EQ(host::EAGLContext::currentContext(), nullptr);
    ASSERT_TRUE(host::EAGLContext::setCurrentContext(witness.get()));
    EXPECT_FALSE(glIsRenderbuffer(color));
    EXPECT_FALSE(glIsRenderbuffer(depth));
}

TEST_F(SurfaceRendererTest, GoingWhileAnotherContextIsCurrentLeavesThatContextAndItsObjectsAlone)
{
    // Depth format 0 gives the renderer a colour renderbuffer only.
    auto renderer = KLES2Renderer::create(0, kRGBA8, nullptr, false, 0);
    ASSERT_NE(renderer, nullptr);
    const GLuint color = renderer->colorRenderbuffer();
    // This context shares nothing with the renderer's, so its renderbuffer names are counted
    // separately.
    auto other = host::EAGLContext::create(host::EAGLContext::API::OpenGLES2);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(host::EAGLContext::setCurrentContext(other.get()));
    // The other context has a renderbuffer of the same name, which must survive.
    GLuint mine = 0;
    // Names are generated in the other context until one matches the renderer's colour
    // renderbuffer number; if the count runs past it, the assertion below stops the test.
    while (mine < color)
        glGenRenderbuffers(1, &mine);
    ASSERT_EQ(mine, color);
    // Binding the generated name makes it a renderbuffer object, so glIsRenderbuffer can report
    // it.
    glBindRenderbuffer(GL_RENDERBUFFER, mine);
    // The renderer is destroyed while the other context is current; its deletes must not reach
    // that context's objects.
    renderer.reset();
    EXPECT_EQ(host::EAGLContext::currentContext(), other.get());
    EXPECT_TRUE(glIsRenderbuffer(mine));
}

TEST_F(SurfaceRendererTest, OpenGLES1IsNotOffered)
{
    // Asking for an OpenGL ES 1 context yields null.
    EXPECT_EQ(host::EAGLContext::create(host::EAGLContext::API::OpenGLES1), nullptr);
}

} // namespace
