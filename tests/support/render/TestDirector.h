// A render director for code that draws without the scene's director: an orthographic projection
// over the test surface, the caller's renderer and scheduler, and a content scale of its own or read
// from elsewhere. Links no test framework, so benchmarks use it too.
#pragma once

#include "kiln/core/Mat4.h"
#include "kiln/render/RenderDirector.h"
#include "tests/support/core/Surface.h"

namespace kiln::test {

// The render-side view of a director: an orthographic projection over the surface, the test's
// renderer and scheduler, and a content scale of its own or read from elsewhere.
class TestDirector : public RenderDirector {
public:
    TestDirector() { Mat4::createOrthographicOffCenter(0, kSurfaceWidth, 0, kSurfaceHeight, -1024, 1024, &projection); }

    const Mat4& getProjectionMatrix() const override
    {
        ++projectionReads;
        return projection;
    }
    unsigned getTotalFrames() const override { return totalFrames; }
    double getAnimationInterval() const override { return interval; }
    Size getWinSize() const override { return winSize; }
    float getContentScaleFactor() const override { return scaleSource ? scaleSource() : contentScale; }
    void initMatrixStack() override { ++matrixStackResets; }
    Renderer* getRenderer() const override { return renderer; }
    Scheduler* getScheduler() const override { return scheduler; }

    Mat4 projection;
    mutable int projectionReads = 0;
    unsigned totalFrames = 0;
    double interval = 1.0 / 60.0;
    Size winSize{float(kSurfaceWidth), float(kSurfaceHeight)};
    int matrixStackResets = 0;
    Renderer* renderer = nullptr;
    Scheduler* scheduler = nullptr;
    float contentScale = 1.0f;
    // When set, the content scale comes from here (the real director's, say).
    float (*scaleSource)() = nullptr;
};

} // namespace kiln::test
