// A layer that fills its content rectangle with one colour and opacity. The corners are moved
// into world space on the CPU while the scene is visited, so the shader applies the projection only.
#pragma once

#include "kiln/render/CustomCommand.h"
#include "kiln/scene/main/BlendProtocol.h"
#include "kiln/scene/main/Layer.h"

namespace kiln {

class LayerColor : public Layer, public BlendProtocol {
public:
    // A layer of width x height points, autoreleased; null on failure.
    static LayerColor* create(const Color4B& color, float width, float height);
    // A layer the size of the window.
    static LayerColor* create(const Color4B& color);
    // Transparent black, the size of the window.
    static LayerColor* create();

    bool init() override;
    bool initWithColor(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color);

    std::string getDescription() const override;
    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateColor() override;

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    // What the last draw computed, for inspection: corners in world space and their colours.
    const Vec3* getWorldVertices() const { return _noMVPVertices; }
    const Color4F* getSquareColors() const { return _squareColors; }

protected:
    LayerColor();
    void onDraw(const Mat4& transform, uint32_t flags);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];

private:
    // What draw hands over to onDraw, which the renderer runs after the visit.
    Renderer* _drawRenderer = nullptr;
    Mat4 _drawTransform;
    uint32_t _drawFlags = 0;
};

} // namespace kiln
