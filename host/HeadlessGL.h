// An OpenGL ES 2.0 context with no window: an EGL pbuffer on Mesa's surfaceless platform, RGBA8 with
// 24-bit depth and 8-bit stencil. One per process; tests, benchmarks and headless runs draw into it.
#pragma once

namespace host {

// Makes the process's headless context current on the calling thread, creating it on first use with a
// pbuffer of width x height (later calls keep the first size). False, with the reason printed, when no
// context can be made.
bool makeHeadlessGLContextCurrent(int width, int height);

} // namespace host
