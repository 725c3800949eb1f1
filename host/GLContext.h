// The OpenGL ES context and the drawable layer of the GL view, shaped after the platform's EAGL
// context and EAGL layer: a context made current, renderbuffer storage taken from a layer, and the
// presenting of that renderbuffer on the screen. With a window the context is an SDL OpenGL ES 2
// context on the screen's window and presenting swaps (without waiting for the display: the run loop
// paces frames); headless the context lives on the GL pbuffer. The surface (the window or the
// pbuffer) is the screen's output: a layer it can show as drawn is drawn straight into it, any other
// layer into a renderbuffer of its own that presenting copies into the surface. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace host {

// The colour formats of a layer's drawable, spelled as the platform spells them.
extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;

// The drawable properties and the pixel size of a view's layer.
struct EAGLLayer {
    bool opaque = false;
    bool retainedBacking = false;
    std::string colorFormat = kEAGLColorFormatRGBA8;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

class EAGLContext {
public:
    enum class API { OpenGLES1 = 1, OpenGLES2 = 2 };

    // A context of api sharing the objects of sharegroup (null: its own). Null when the screen
    // gives no such context (OpenGL ES 1 is never given).
    static std::unique_ptr<EAGLContext> create(API api, EAGLContext* sharegroup = nullptr);
    // No longer current anywhere afterwards.
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    // Null makes no context current.
    static bool setCurrentContext(EAGLContext* context);
    // The context current on this thread, if it is one of these.
    static EAGLContext* currentContext();

    API api() const { return _api; }

    // True when layer can be drawn straight into the surface's own framebuffer (name 0): the surface
    // has the layer's pixel size, the layer is RGBA8 and its backing need not be kept across
    // presents. presentRenderbuffer then shows that framebuffer as drawn, copying nothing, until a
    // renderbuffer takes storage from a layer again. False changes nothing.
    bool drawsLayerOnSurface(const EAGLLayer& layer);
    // Gives the renderbuffer bound to target (GL_RENDERBUFFER) storage for layer: the layer's colour
    // format (RGB565 for kEAGLColorFormatRGB565, else RGBA8) at its pixel size. That renderbuffer is
    // what presentRenderbuffer shows from then on. False with no renderbuffer bound or an empty layer.
    bool renderbufferStorageFromDrawable(unsigned target, const EAGLLayer& layer);
    // Shows the layer's pixels: copies the renderbuffer that took its storage from a layer (by its
    // name, whatever is bound) into the surface, or shows the surface as drawn, then lets a frame
    // capture read it (host/FrameCapture.h) and swaps a window. The bindings are as before
    // afterwards. Makes this context current. False when no layer has been given a place yet.
    bool presentRenderbuffer(unsigned target);

private:
    EAGLContext() = default;

    API _api = API::OpenGLES2;
    void* _native = nullptr; // SDL_GLContext or headless EGL context; owned
    bool _headless = false;
    unsigned _drawable = 0;           // the renderbuffer backed by the layer
    unsigned _presentFramebuffer = 0; // this context's own framebuffer around it, for reading
    bool _onSurface = false;          // the layer is drawn straight into the surface
    int _drawableWidth = 0;
    int _drawableHeight = 0;
};

} // namespace host
