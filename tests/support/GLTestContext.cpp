/*
 * Keeps one EGL display, pbuffer surface and OpenGL ES 2 context for the whole test process in
 * file-scope handles. create() builds them on the first ensureGLContext() call, and later calls
 * only make the context current again if another context has taken its place on this thread. The
 * display comes from Mesa's surfaceless platform when eglGetPlatformDisplayEXT exists, else from
 * the default display. A GL_KHR_debug callback turns GL errors into failures of the running test.
 * GLTest wires this into each test: SetUp asserts the context, and TearDown checks that no error
 * flag is left.
 */
#include "tests/support/GLTestContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

namespace kiln::test {

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
// ensureGLContext() reads a value other than EGL_NO_CONTEXT here as the sign that create() already
// ran.
EGLContext context = EGL_NO_CONTEXT;
EGLSurface surface = EGL_NO_SURFACE;

void GL_APIENTRY onDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                const void*)
{
    // Other message types below high severity are ignored, so only real errors fail the test.
    if (type == GL_DEBUG_TYPE_ERROR_KHR || severity == GL_DEBUG_SEVERITY_HIGH_KHR)
        ADD_FAILURE() << "GL error: " << message;
}

bool create()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Without the extension, display stays EGL_NO_DISPLAY and the next step falls back to the
    // default display.
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fprintf(stderr, "test GL: no EGL display (0x%04X)\n", eglGetError());
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // Only one config is asked for; a successful call can still match none, hence the count check.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        fprintf(stderr, "test GL: no RGBA8/D24S8 pbuffer config (0x%04X)\n", eglGetError());
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, kSurfaceWidth, EGL_HEIGHT, kSurfaceHeight, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) {
        fprintf(stderr, "test GL: cannot create the pbuffer or context (0x%04X)\n", eglGetError());
        return false;
    }
    if (!eglMakeCurrent(display, surface, surface, context))
        return false;
    auto debugCallback =
        reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(eglGetProcAddress("glDebugMessageCallbackKHR"));
    if (debugCallback) {
        // Synchronous output runs the callback inside the GL call that raised it, so ADD_FAILURE
        // lands in the test that made that call.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
        debugCallback(onDebugMessage, nullptr);
    }
    glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
    return true;
}

} // namespace

bool ensureGLContext()
{
    if (context == EGL_NO_CONTEXT) {
        if (!create())
            return false;
    } else if (eglGetCurrentContext() != context) {
        eglMakeCurrent(display, surface, surface, context);
    }
    return true;
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height)
{
    // Four bytes per pixel: a 2 x 3 rectangle gives 24 bytes. Pack alignment 1 keeps rows tightly
    // packed with no padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void GLTest::SetUp() { ASSERT_TRUE(ensureGLContext()) << "no headless GL context"; }

void GLTest::TearDown()
{
    GLenum error = glGetError();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << "GL error left behind: 0x" << std::hex << error;
    // glGetError returns one flag per call, so the rest are drained here and the next test starts
    // clean.
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace kiln::test
