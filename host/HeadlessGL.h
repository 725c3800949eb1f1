// An OpenGL ES 2.0 context with no window: an EGL pbuffer on Mesa's surfaceless platform, RGBA8 with
// 24-bit depth and 8-bit stencil. One per process; tests, benchmarks and headless runs draw into it.
#pragma once

namespace host {

// Makes the process's headless context current on the calling thread, creating it on first use with a
// pbuffer of width x height (later calls keep the first size). False, with the reason printed, when no
// context can be made.
bool makeHeadlessGLContextCurrent(int width, int height);

// Further contexts on the same display and pbuffer, for code that keeps contexts of its own (the
// platform's GL surface when there is no window). share: a context from here whose objects the new
// one shares, or null. Null when no context can be made (the reason is printed).
using HeadlessContext = void*;
HeadlessContext createHeadlessContext(int width, int height, HeadlessContext share);
// Null makes no context current on the calling thread.
bool makeHeadlessContextCurrent(HeadlessContext context);
HeadlessContext currentHeadlessContext();
// The pbuffer's pixel size; false (nothing written) before it exists.
bool headlessSurfaceSize(int& width, int& height);
void destroyHeadlessContext(HeadlessContext context);

// Ends a presented frame of the current headless context: waits until no more than this many frames
// are queued before the GL driver. A pbuffer is never swapped, and without this the driver would
// queue every frame a run draws faster than it can render them.
constexpr unsigned kHeadlessFramesInFlight = 2;
void finishHeadlessFrame();

} // namespace host
