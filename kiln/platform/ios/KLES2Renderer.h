// The OpenGL ES 2.0 context of the OpenGL view and the framebuffers the engine draws into: a default
// framebuffer whose colour renderbuffer takes its storage from the view's layer, an optional depth
// (and stencil) renderbuffer, and with multisampling a multisample framebuffer and colour buffer that
// the view resolves into the default one before presenting. When the context can draw the layer
// straight into the screen's surface, the surface's own framebuffer (0, with the surface's depth and
// stencil) is the default one instead and presenting copies nothing. Its GL names are deleted with its
// own context current, whatever context was current before.
#pragma once

#include "kiln/platform/ios/KLESRenderer.h"

#include <memory>
#include <string>

class KLES2Renderer : public KLESRenderer {
public:
    // A context for OpenGL ES 2.0 (sharing sharegroup's objects when given), made current, with the
    // default framebuffer and colour renderbuffer, and with multisampling the multisample
    // framebuffer; samples used = min(requested, the GL's maximum). Null when no such context can be
    // made or made current. A GL name that cannot be made is a fatal assertion.
    static std::unique_ptr<KLES2Renderer> create(unsigned depthFormat, unsigned pixelFormat,
                                                 host::EAGLContext* sharegroup, bool multiSampling,
                                                 unsigned requestedSamples);
    ~KLES2Renderer() override;
    KLES2Renderer(const KLES2Renderer&) = delete;
    KLES2Renderer& operator=(const KLES2Renderer&) = delete;

    bool resizeFromLayer(const host::EAGLLayer& layer) override;
    host::Size backingSize() const override;
    // "<KLES2Renderer = 0x... | size = WxH>"
    std::string description() const;

    host::EAGLContext* context() const override { return context_.get(); }
    // 0 while the layer is drawn straight into the surface.
    unsigned defaultFramebuffer() const override { return onSurface_ ? 0 : defaultFramebuffer_; }
    unsigned colorRenderbuffer() const override { return colorRenderbuffer_; }
    unsigned msaaFramebuffer() const override { return msaaFramebuffer_; }
    unsigned msaaColorbuffer() const override { return msaaColorbuffer_; }
    // 0 while the surface's own depth buffer serves.
    unsigned depthBuffer() const { return depthBuffer_; }
    unsigned samplesToUse() const { return samplesToUse_; }

private:
    KLES2Renderer() = default;
    bool init(unsigned depthFormat, unsigned pixelFormat, host::EAGLContext* sharegroup, bool multiSampling,
              unsigned requestedSamples);

    int backingWidth_ = 0;
    int backingHeight_ = 0;
    unsigned samplesToUse_ = 0;
    bool multiSampling_ = false;
    bool onSurface_ = false;
    unsigned depthFormat_ = 0; // 0: no depth buffer
    unsigned pixelFormat_ = 0; // of the multisample colour buffer
    unsigned defaultFramebuffer_ = 0;
    unsigned colorRenderbuffer_ = 0;
    unsigned depthBuffer_ = 0;
    unsigned msaaFramebuffer_ = 0;
    unsigned msaaColorbuffer_ = 0;
    std::unique_ptr<host::EAGLContext> context_; // owned
};
