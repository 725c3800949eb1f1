/*
 * Holds one EGL display, configuration, pbuffer surface and base context for the whole process,
 * created once on first need at the size of that first request. Further contexts come from the
 * same configuration, optionally sharing objects, and all are made current on the one pbuffer.
 * finishHeadlessFrame paces presenting with fence syncs, letting only a bounded number of frames
 * run ahead. fail prints the EGL error and returns false, so calls can end in "|| fail(...)".
 */
#include "host/HeadlessGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <deque>
#include <mutex>

namespace host {

namespace {

struct Headless {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

bool fail(const char* what)
{
    // eglGetError reports the most recent EGL failure on this thread and resets it.
    fprintf(stderr, "headless GL: %s (EGL error 0x%04X)\n", what, eglGetError());
    return false;
}

bool create(Headless& gl, int width, int height)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The surfaceless Mesa platform needs no window system; if the extension is missing or gives
    // no display, the default display is tried.
    if (getPlatformDisplay)
        gl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (gl.display == EGL_NO_DISPLAY)
        gl.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (gl.display == EGL_NO_DISPLAY || !eglInitialize(gl.display, nullptr, nullptr))
        return fail("no display");
    // Selects OpenGL ES for the contexts this thread creates below.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig& config = gl.config;
    EGLint count = 0;
    // Only the first matching configuration is taken; a count of 0 means none offers 8-bit RGBA
    // with depth 24 and stencil 8.
    if (!eglChooseConfig(gl.display, configAttributes, &config, 1, &count) || count < 1)
        return fail("no RGBA8 / depth 24 / stencil 8 pbuffer configuration");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    gl.surface = eglCreatePbufferSurface(gl.display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // The base context shares with no other, while contexts from createHeadlessContext may share
    // with it.
    gl.context = eglCreateContext(gl.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (gl.surface == EGL_NO_SURFACE || gl.context == EGL_NO_CONTEXT)
        return fail("cannot create the pbuffer or the context");
    return true;
}

Headless gl;

bool ensureCreated(int width, int height)
{
    static std::once_flag once;
    static bool created = false;
    // call_once runs create for the first caller only. Its width and height fix the pbuffer size
    // and later sizes are ignored; a failure is remembered and not retried.
    std::call_once(once, [&] { created = create(gl, width, height); });
    return created;
}

} // namespace

bool makeHeadlessGLContextCurrent(int width, int height)
{
    if (!ensureCreated(width, height))
        return false;
    // When it is already current, no eglMakeCurrent call is made.
    if (eglGetCurrentContext() == gl.context)
        return true;
    return eglMakeCurrent(gl.display, gl.surface, gl.surface, gl.context) || fail("cannot make the context current");
}

HeadlessContext createHeadlessContext(int width, int height, HeadlessContext share)
{
    if (!ensureCreated(width, height))
        return nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(gl.display, gl.config,
                                          share ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        fail("cannot create a further context");
        return nullptr;
    }
    return context;
}

bool makeHeadlessContextCurrent(HeadlessContext context)
{
    // Before the display exists, no context can be current, so only the request for none succeeds.
    if (gl.display == EGL_NO_DISPLAY)
        return context == nullptr;
    if (!context)
        return eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    if (eglGetCurrentContext() == static_cast<EGLContext>(context))
        return true;
    // Every context draws and reads the same pbuffer, so all of them share one output surface.
    return eglMakeCurrent(gl.display, gl.surface, gl.surface, static_cast<EGLContext>(context)) ||
           fail("cannot make the context current");
}

void finishHeadlessFrame()
{
    // Resolved once; if any of the three entry points is missing, each frame falls back to
    // glFinish.
    static const auto createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    static const auto waitSync =
        reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    static const auto destroySync = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    // The fences of the frames in flight, oldest first, on the thread that presents.
    thread_local std::deque<EGLSyncKHR> inFlight;
    if (gl.display == EGL_NO_DISPLAY || eglGetCurrentContext() == EGL_NO_CONTEXT)
        return;
    const EGLSyncKHR fence =
        createSync && waitSync && destroySync ? createSync(gl.display, EGL_SYNC_FENCE_KHR, nullptr) : EGL_NO_SYNC_KHR;
    // With no fence, glFinish blocks until all submitted work is done.
    if (fence == EGL_NO_SYNC_KHR) {
        glFinish();
        return;
    }
    inFlight.push_back(fence);
    // With a limit of N, the fence pushed for frame N + 1 makes the thread wait for the oldest, so
    // at most N frames stay queued; the flush bit makes sure the awaited fence has been submitted.
    if (inFlight.size() > kHeadlessFramesInFlight) {
        waitSync(gl.display, inFlight.front(), EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
        destroySync(gl.display, inFlight.front());
        inFlight.pop_front();
    }
}

HeadlessContext currentHeadlessContext()
{
    EGLContext current = eglGetCurrentContext();
    // Any current EGL context is returned, the base one included, not only those made by
    // createHeadlessContext.
    return current == EGL_NO_CONTEXT ? nullptr : current;
}

bool headlessSurfaceSize(int& width, int& height)
{
    EGLint w = 0, h = 0;
    if (gl.surface == EGL_NO_SURFACE || !eglQuerySurface(gl.display, gl.surface, EGL_WIDTH, &w) ||
        !eglQuerySurface(gl.display, gl.surface, EGL_HEIGHT, &h))
        return false;
    // width and height change only on success.
    width = w, height = h;
    return true;
}

void destroyHeadlessContext(HeadlessContext context)
{
    if (!context || gl.display == EGL_NO_DISPLAY)
        return;
    // Unbound from this thread first if current, so destroying it takes effect now rather than
    // when it is later unbound.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context))
        eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(gl.display, static_cast<EGLContext>(context));
}

} // namespace host
