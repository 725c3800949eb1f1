// The test process's headless GL context, made once, and GL debug messages reported as test failures.
#include "tests/support/core/GLTestContext.h"

#include "host/HeadlessGL.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

namespace kiln::test {

namespace {

void GL_APIENTRY onDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                                const void*)
{
    if (type == GL_DEBUG_TYPE_ERROR_KHR || severity == GL_DEBUG_SEVERITY_HIGH_KHR)
        ADD_FAILURE() << "GL error: " << message;
}

} // namespace

bool ensureGLContext()
{
    // Guards the callback and viewport setup so it runs once per process, after the first
    // successful make-current; later calls only make the context current.
    static bool debugInstalled = false;
    if (!host::makeHeadlessGLContextCurrent(kSurfaceWidth, kSurfaceHeight))
        return false;
    if (!debugInstalled) {
        debugInstalled = true;
        auto debugCallback =
            reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(eglGetProcAddress("glDebugMessageCallbackKHR"));
        if (debugCallback) {
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_KHR);
            // Synchronous output makes the callback fire inside the offending GL call, so the
            // failure belongs to the test that made it.
            debugCallback(onDebugMessage, nullptr);
        }
        glViewport(0, 0, kSurfaceWidth, kSurfaceHeight);
    }
    return true;
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void GLTest::SetUp() { ASSERT_TRUE(ensureGLContext()) << "no headless GL context"; }

void GLTest::TearDown()
{
    // Only the first pending flag fails the test; the loop below drains the others so they are not
    // charged to the next test.
    GLenum error = glGetError();
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR)) << "GL error left behind: 0x" << std::hex << error;
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace kiln::test
