/*
 * Wraps SDL or headless EGL contexts in EAGLContext objects and tracks them in a list, so the
 * native current context can be mapped back to its wrapper. A context presents in one of two ways.
 * It reads straight from the surface when drawsLayerOnSurface accepts the layer; otherwise it uses
 * a renderbuffer given storage by renderbufferStorageFromDrawable, which presentRenderbuffer blits
 * into the surface through a framebuffer made on demand. Each present then lets FrameCapture read
 * the pixels and swaps the window or finishes the headless frame, while BindingGuard leaves the
 * application's bindings as they were.
 */
#include "host/GLContext.h"

#include "host/FrameCapture.h"
#include "host/HeadlessGL.h"
#include "host/Screen.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <vector>

namespace host {

// Compared by content against a layer's std::string colour format, so any string with the same
// characters matches.
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

namespace {

// The contexts that exist, to tell which one is current.
std::vector<EAGLContext*>& liveContexts()
{
    // Filled by create and emptied by the destructor; currentContext searches it.
    static std::vector<EAGLContext*> contexts;
    return contexts;
}

// Restores the framebuffer and renderbuffer bindings it found.
class BindingGuard {
public:
    BindingGuard()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &_read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_draw);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &_renderbuffer);
    }
    ~BindingGuard()
    {
        // GL hands the names back as GLint, so they are cast back to GLuint to rebind.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(_read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(_draw));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(_renderbuffer));
    }
    BindingGuard(const BindingGuard&) = delete;
    BindingGuard& operator=(const BindingGuard&) = delete;

private:
    GLint _read = 0;
    GLint _draw = 0;
    GLint _renderbuffer = 0;
};

} // namespace

std::unique_ptr<EAGLContext> EAGLContext::create(API api, EAGLContext* sharegroup)
{
    if (api != API::OpenGLES2)
        return nullptr;
    std::unique_ptr<EAGLContext> context(new EAGLContext());
    context->_api = api;
    Screen& screen = Screen::mainScreen();
    if (screen.isHeadless()) {
        context->_headless = true;
        // A share is passed only when the sharegroup is headless too, since a window context's
        // handle is not an EGL context.
        context->_native = createHeadlessContext(screen.pixelWidth(), screen.pixelHeight(),
                                                 sharegroup && sharegroup->_headless ? sharegroup->_native : nullptr);
    } else if (SDL_Window* window = screen.window()) {
        EAGLContext* previous = currentContext();
        // SDL shares with whatever context is current at creation, so the sharegroup is made
        // current first. The attribute is reset afterwards so later creations do not share by
        // accident.
        if (sharegroup) {
            SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(sharegroup->_native));
            SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        }
        context->_native = SDL_GL_CreateContext(window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (context->_native) {
            // Frames are paced by the run loop; a swap that waits for the display would stall it.
            SDL_GL_SetSwapInterval(0);
        }
        // Creating makes the new context current; the platform's does not.
        SDL_GL_MakeCurrent(window, previous ? static_cast<SDL_GLContext>(previous->_native) : nullptr);
    }
    // On failure the unique_ptr destroys the context, and its destructor finds nothing to release.
    if (!context->_native)
        return nullptr;
    liveContexts().push_back(context.get());
    return context;
}

EAGLContext::~EAGLContext()
{
    // The framebuffer belongs to this context, so the context has to be current to delete it; just
    // below, it is made not current again.
    if (_presentFramebuffer && setCurrentContext(this))
        glDeleteFramebuffers(1, &_presentFramebuffer);
    if (currentContext() == this)
        setCurrentContext(nullptr);
    auto& contexts = liveContexts();
    // Removed before the native context goes, so currentContext cannot return a wrapper whose
    // handle is gone.
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    if (_headless)
        destroyHeadlessContext(_native);
    else if (_native)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_native));
}

bool EAGLContext::setCurrentContext(EAGLContext* context)
{
    if (!context) {
        if (Screen::mainScreen().isHeadless())
            return makeHeadlessContextCurrent(nullptr);
        if (SDL_Window* window = Screen::mainScreen().window())
            return SDL_GL_MakeCurrent(window, nullptr) == 0;
        // With neither a headless screen nor a window, nothing can be current, so there is nothing
        // to clear.
        return true;
    }
    if (context->_headless)
        return makeHeadlessContextCurrent(context->_native);
    SDL_Window* window = Screen::mainScreen().window();
    return window && SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context->_native)) == 0;
}

EAGLContext* EAGLContext::currentContext()
{
    void* current = nullptr;
    // SDL is asked only once its video part is initialized.
    if (Screen::mainScreen().isHeadless())
        current = currentHeadlessContext();
    else if (SDL_WasInit(SDL_INIT_VIDEO))
        current = SDL_GL_GetCurrentContext();
    if (!current)
        return nullptr;
    for (EAGLContext* context : liveContexts()) {
        if (context->_native == current)
            return context;
    }
    // A native context not made through create, such as the headless base context, gives null.
    return nullptr;
}

bool EAGLContext::drawsLayerOnSurface(const EAGLLayer& layer)
{
    // Only a non-retained RGBA8 layer qualifies; any other keeps a renderbuffer of its own.
    if (layer.colorFormat != kEAGLColorFormatRGBA8 || layer.retainedBacking)
        return false;
    int width = 0, height = 0;
    if (_headless) {
        if (!headlessSurfaceSize(width, height))
            return false;
    } else if (SDL_Window* window = Screen::mainScreen().window()) {
        SDL_GL_GetDrawableSize(window, &width, &height);
    }
    // Without a window or headless surface, width stays 0, so the check fails for any layer with a
    // size.
    if (layer.pixelWidth <= 0 || width != layer.pixelWidth || height != layer.pixelHeight)
        return false;
    _onSurface = true;
    _drawableWidth = width;
    _drawableHeight = height;
    return true;
}

bool EAGLContext::renderbufferStorageFromDrawable(unsigned target, const EAGLLayer& layer)
{
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (target != GL_RENDERBUFFER || bound == 0 || layer.pixelWidth <= 0 || layer.pixelHeight <= 0)
        return false;
    const GLenum format = layer.colorFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8;
    glRenderbufferStorage(GL_RENDERBUFFER, format, layer.pixelWidth, layer.pixelHeight);
    // The framebuffer made at presenting is attached to the previous renderbuffer. When another
    // one is bound, it is deleted so the next present builds one around the new renderbuffer.
    if (static_cast<GLuint>(bound) != _drawable && _presentFramebuffer) {
        glDeleteFramebuffers(1, &_presentFramebuffer);
        _presentFramebuffer = 0;
    }
    _drawable = static_cast<GLuint>(bound);
    // Taking storage from a layer ends drawing straight into the surface.
    _onSurface = false;
    _drawableWidth = layer.pixelWidth;
    _drawableHeight = layer.pixelHeight;
    return true;
}

bool EAGLContext::presentRenderbuffer(unsigned target)
{
    if (target != GL_RENDERBUFFER || (!_drawable && !_onSurface) || !setCurrentContext(this))
        return false;
    if (_onSurface) {
        BindingGuard guard;
        // The capture reads the surface itself, framebuffer 0, which holds the frame as drawn.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        FrameCapture::afterPresent(_drawableWidth, _drawableHeight);
    } else {
        BindingGuard guard;
        // glIsFramebuffer also catches a name that no longer names a framebuffer in this context,
        // and one is then made afresh.
        if (!_presentFramebuffer || !glIsFramebuffer(_presentFramebuffer)) {
            glGenFramebuffers(1, &_presentFramebuffer);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _presentFramebuffer);
            glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _drawable);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _presentFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // One pixel for one pixel from the bottom left: the output has the screen's pixel size.
        glBlitFramebuffer(0, 0, _drawableWidth, _drawableHeight, 0, 0, _drawableWidth, _drawableHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The present framebuffer is still bound for reading, so the capture reads the layer's
        // renderbuffer rather than the surface.
        FrameCapture::afterPresent(_drawableWidth, _drawableHeight);
    }
    // The guard has already restored the bindings by the time the frame is swapped or finished.
    if (!_headless) {
        if (SDL_Window* window = Screen::mainScreen().window())
            SDL_GL_SwapWindow(window);
    } else {
        finishHeadlessFrame();
    }
    return true;
}

} // namespace host
