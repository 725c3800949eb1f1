// One headless OpenGL ES 2.0 context per test process: an EGL pbuffer of 1024 x 768 on Mesa's
// surfaceless platform (RGBA8, depth 24, stencil 8). GL errors reported through GL_KHR_debug
// fail the running test.
#pragma once

#include "tests/support/core/Surface.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kiln::test {

// Makes the context current on the calling thread, creating it on first use. False when no
// context can be made (the reason is printed).
bool ensureGLContext();

// RGBA pixels of a rectangle of the current framebuffer; row 0 is the bottom.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

// Base fixture of every test that draws: context current, no GL error left behind.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace kiln::test
