// What the OpenGL view asks of its renderer: the context, the framebuffers it draws into and
// presents from, and resizing them to the view's layer.
#pragma once

#include "host/Geometry.h"

namespace host {
class EAGLContext;
struct EAGLLayer;
} // namespace host

class KLESRenderer {
public:
    virtual ~KLESRenderer() = default;

    // (Re)allocates every renderbuffer for the layer's pixel size; true when the framebuffer the
    // engine draws into is complete.
    virtual bool resizeFromLayer(const host::EAGLLayer& layer) = 0;
    // Width and height of the colour renderbuffer, in pixels.
    virtual host::Size backingSize() const = 0;

    virtual host::EAGLContext* context() const = 0;
    virtual unsigned defaultFramebuffer() const = 0;
    virtual unsigned colorRenderbuffer() const = 0;
    virtual unsigned msaaFramebuffer() const = 0;
    virtual unsigned msaaColorbuffer() const = 0;
};
