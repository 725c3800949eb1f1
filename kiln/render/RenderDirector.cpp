#include "kiln/render/RenderDirector.h"

namespace kiln {

namespace {

class StandInDirector final : public RenderDirector {
public:
    const Mat4& getProjectionMatrix() const override { return Mat4::IDENTITY; }
    unsigned getTotalFrames() const override { return 0; }
    double getAnimationInterval() const override { return 1.0 / 60.0; }
    Size getWinSize() const override { return Size::ZERO; }
    float getContentScaleFactor() const override { return 1.0f; }
    void initMatrixStack() override {}
    Renderer* getRenderer() const override { return nullptr; }
    Scheduler* getScheduler() const override { return nullptr; }
};

// A static object, so the fallback exists before any director is installed and lasts for the whole
// program.
StandInDirector standIn;
RenderDirector* current = &standIn;

} // namespace

RenderDirector* getRenderDirector() { return current; }

void setRenderDirector(RenderDirector* director) { current = director ? director : &standIn; }

} // namespace kiln
