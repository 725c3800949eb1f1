// The size of the surface every test and benchmark draws into: the headless context's pbuffer and the
// design size of the test views.
#pragma once

namespace kiln::test {

constexpr int kSurfaceWidth = 1024;
constexpr int kSurfaceHeight = 768;

} // namespace kiln::test
