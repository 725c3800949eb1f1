/*
 * Owns an OpenGL ES 2 context and the framebuffer and renderbuffer names that the view draws into.
 * create runs init, which makes the context current, attaches a colour renderbuffer to a default
 * framebuffer and, with multisampling, adds an MSAA framebuffer. Storage comes later from
 * resizeFromLayer, which the view calls on each layout and which leaves bound the framebuffer the
 * engine draws into. The destructor deletes the names with this context current and then restores
 * the previous one.
 */
#include "kiln/platform/ios/KLES2Renderer.h"

#include "host/GLContext.h"
#include "host/Log.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>

namespace {

// The extension's name of the packed depth-stencil format the view asks for.
constexpr GLenum kDepth24Stencil8 = 0x88F0;

void reportGLError(const char* method, int line)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        printf("OpenGL error 0x%04X in %s %d\n", error, method, line);
}

// The name is zeroed so a second call, or the destructor after a resize, deletes nothing twice;
// name 0 is skipped.
void deleteRenderbuffer(GLuint& name)
{
    if (name)
        glDeleteRenderbuffers(1, &name);
    name = 0;
}

void deleteFramebuffer(GLuint& name)
{
    if (name)
        glDeleteFramebuffers(1, &name);
    name = 0;
}

} // namespace

std::unique_ptr<KLES2Renderer> KLES2Renderer::create(unsigned depthFormat, unsigned pixelFormat,
                                                     host::EAGLContext* sharegroup, bool multiSampling,
                                                     unsigned requestedSamples)
{
    std::unique_ptr<KLES2Renderer> renderer(new KLES2Renderer());
    // A failed init drops the renderer, and its destructor frees whatever init made.
    if (!renderer->init(depthFormat, pixelFormat, sharegroup, multiSampling, requestedSamples))
        return nullptr;
    return renderer;
}

bool KLES2Renderer::init(unsigned depthFormat, unsigned pixelFormat, host::EAGLContext* sharegroup, bool multiSampling,
                         unsigned requestedSamples)
{
    context_ = host::EAGLContext::create(host::EAGLContext::API::OpenGLES2, sharegroup);
    // With no current context no GL call can run, so failure returns before any name is made.
    if (!context_ || !host::EAGLContext::setCurrentContext(context_.get()))
        return false;

    depthFormat_ = depthFormat;
    pixelFormat_ = pixelFormat;
    multiSampling_ = multiSampling;

    glGenFramebuffers(1, &defaultFramebuffer_);
    HOST_ASSERT(defaultFramebuffer_, "Can't create default frame buffer");
    glGenRenderbuffers(1, &colorRenderbuffer_);
    HOST_ASSERT(colorRenderbuffer_, "Can't create default render buffer");
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);

    if (multiSampling_) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // The request is clamped to the device's maximum: 8 requested with a maximum of 4 gives 4,
        // and a negative maximum counts as 0.
        samplesToUse_ = std::min(requestedSamples, static_cast<unsigned>(std::max(maxSamples, 0)));
        glGenFramebuffers(1, &msaaFramebuffer_);
        HOST_ASSERT(msaaFramebuffer_, "Can't create default MSAA frame buffer");
        // Left bound, so drawing before the first resize targets the MSAA framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
    }
    reportGLError(__PRETTY_FUNCTION__, __LINE__);
    return true;
}

KLES2Renderer::~KLES2Renderer()
{
    if (!context_)
        return;
    // The names belong to this context: deleting them with another one current would delete that
    // context's objects of the same names.
    host::EAGLContext* previous = host::EAGLContext::currentContext();
    if (host::EAGLContext::setCurrentContext(context_.get())) {
        deleteFramebuffer(defaultFramebuffer_);
        deleteRenderbuffer(colorRenderbuffer_);
        deleteRenderbuffer(depthBuffer_);
        deleteRenderbuffer(msaaColorbuffer_);
        deleteFramebuffer(msaaFramebuffer_);
    }
    // Restores the previous context unless it was this one, in which case none is left current
    // once the context is released.
    host::EAGLContext::setCurrentContext(previous != context_.get() ? previous : nullptr);
    context_.reset();
}

bool KLES2Renderer::resizeFromLayer(const host::EAGLLayer& layer)
{
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // True when the context draws the layer straight to the surface rather than through this
    // renderbuffer.
    onSurface_ = context_->drawsLayerOnSurface(layer);
    if (onSurface_) {
        // The colour renderbuffer keeps no storage it would never show.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
        backingWidth_ = layer.pixelWidth;
        backingHeight_ = layer.pixelHeight;
    } else {
        if (!context_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer))
            printf("KLES2Renderer: the layer gave the colour renderbuffer no storage\n");
        // The size is read back from the storage the layer gave, in pixels.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);
    }

    if (multiSampling_) {
        // Made again on each resize so its storage matches the new backing size.
        deleteRenderbuffer(msaaColorbuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
        glGenRenderbuffers(1, &msaaColorbuffer_);
        HOST_ASSERT(msaaColorbuffer_, "Can't create MSAA color buffer");
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColorbuffer_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), pixelFormat_,
                                         backingWidth_, backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorbuffer_);
        // Returns before the depth step, with the incomplete MSAA framebuffer still bound.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer());
    }
    reportGLError(__PRETTY_FUNCTION__, __LINE__);

    // Drawn straight into the surface without multisampling, the surface's depth and stencil serve.
    if (depthFormat_ && (multiSampling_ || !onSurface_)) {
        if (!depthBuffer_) {
            glGenRenderbuffers(1, &depthBuffer_);
            HOST_ASSERT(depthBuffer_, "Can't create depth buffer");
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        if (multiSampling_)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), depthFormat_,
                                             backingWidth_, backingHeight_);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // The packed format also carries stencil, so the same renderbuffer is attached there as
        // well.
        if (depthFormat_ == kDepth24Stencil8)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // The colour renderbuffer is bound again, as it was when the resize started.
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    } else {
        // When no depth buffer of its own is needed, any one left from an earlier resize is freed.
        deleteRenderbuffer(depthBuffer_);
    }
    reportGLError(__PRETTY_FUNCTION__, __LINE__);
    // Checks whichever framebuffer is bound now: the MSAA one, or the default one.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

host::Size KLES2Renderer::backingSize() const
{
    return host::Size{static_cast<double>(backingWidth_), static_cast<double>(backingHeight_)};
}

std::string KLES2Renderer::description() const
{
    char text[96];
    // snprintf truncates at the buffer size and always terminates the text.
    snprintf(text, sizeof text, "<KLES2Renderer = %p | size = %ix%i>", static_cast<const void*>(this), backingWidth_,
             backingHeight_);
    return text;
}
