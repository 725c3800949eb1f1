// What the render code reads from the director that runs it: the projection, the frame clock, the
// window size and the content scale, the matrix stacks to reset and the scheduler for per-frame
// work. The director implements this interface and installs itself with setRenderDirector; the
// render library never includes the director, so it builds and is tested on its own.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"

namespace kiln {

class Renderer;
class Scheduler;

class RenderDirector {
public:
    virtual ~RenderDirector() = default;

    // The top of the projection matrix stack.
    virtual const Mat4& getProjectionMatrix() const = 0;
    // Frames run since start, and the frame interval in seconds.
    virtual unsigned getTotalFrames() const = 0;
    virtual double getAnimationInterval() const = 0;
    // The window size in points.
    virtual Size getWinSize() const = 0;
    // Pixels per point (1.0 in this system).
    virtual float getContentScaleFactor() const = 0;
    // Resets the projection, model-view and texture stacks to one identity each.
    virtual void initMatrixStack() = 0;
    // The renderer whose draw counters every draw call adds to; null when there is none.
    virtual Renderer* getRenderer() const = 0;
    // The scheduler that runs the texture cache's per-frame delivery; null when there is none.
    virtual Scheduler* getScheduler() const = 0;
};

// The installed director, or a stand-in with an identity projection, frame 0, 1/60 s, a zero
// window, scale 1, no matrix stacks, no renderer and no scheduler. Never null.
RenderDirector* getRenderDirector();
// Installs director (null: the stand-in again). Not owned.
void setRenderDirector(RenderDirector* director);

// Pixels per point of the installed director (the stand-in's 1 when there is none).
inline float contentScale() { return getRenderDirector()->getContentScaleFactor(); }

} // namespace kiln
