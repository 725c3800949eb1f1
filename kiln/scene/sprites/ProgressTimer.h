// Shows part of a sprite according to a percentage from 0 to 100: a radial sweep (a triangle fan
// from the midpoint, clockwise from twelve o'clock) or a bar that grows from the midpoint along the
// axes its change rate names. It never draws the sprite itself: it reads the sprite's quad and
// draws its own vertices with the sprite's texture and blending.
#pragma once

#include "kiln/render/CustomCommand.h"
#include "kiln/render/TexturedQuad.h"
#include "kiln/scene/main/Node.h"

#include <cstddef>

namespace kiln {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type : int { RADIAL = 0, BAR = 1 };

    // The vertex the timer draws: position, colour and texture coordinates in 20 bytes.
    struct Vertex {
        Vec2 position;
        Color4B color;
        TexCoord texCoords;
    };

    // The most vertices any shape needs: a full circle has 7, a reversed bar 8.
    static constexpr int kMaxVertices = 8;

    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    // Clamped to 0 .. 100; the shape is rebuilt when the value changes.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }

    // Each coordinate clamped to 0 .. 1. Takes effect at the next percentage change.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Bar: how much each axis grows with the percentage (0: always full). Takes effect at the next
    // percentage change.
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    const Vec2& getBarChangeRate() const { return _barChangeRate; }

    // Each of these drops the shape; it is rebuilt at the next percentage change.
    void setType(Type type);
    Type getType() const { return _type; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }
    // Radial: sweep counter-clockwise. Bar: show what lies outside the bar.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverseDirection; }

    // The sprite's.
    uint8_t getOpacity() const override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void updateColor() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;

    // The shape as it stands: vertexDataCount vertices, none before the first build.
    const Vertex* getVertexData() const { return _vertexData; }
    int getVertexDataCount() const { return _vertexDataCount; }

protected:
    ProgressTimer();

    void updateProgress();
    void updateRadial();
    void updateBar();
    void onDraw(const Mat4& transform, uint32_t flags);

    // A corner of the unit square of the sprite, clockwise from the top right (counter-clockwise
    // from the top left when reversed); (0, 0) past the fourth.
    Vec2 boundaryTexCoord(int index) const;
    // A point of the unit square of the sprite, in the sprite's space and in its texture.
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    TexCoord textureCoordFromAlphaPoint(const Vec2& alpha) const;
    void setVertex(int index, const Vec2& alpha);

    Type _type = Type::RADIAL;
    Vec2 _midpoint;
    Vec2 _barChangeRate;
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr; // retained
    int _vertexDataCount = 0;
    Vertex _vertexData[kMaxVertices];
    CustomCommand _customCommand;
    bool _reverseDirection = false;

private:
    Renderer* _drawRenderer = nullptr;
    Mat4 _drawTransform;
    uint32_t _drawFlags = 0;
};

static_assert(sizeof(ProgressTimer::Vertex) == 20 && offsetof(ProgressTimer::Vertex, color) == 8 &&
                  offsetof(ProgressTimer::Vertex, texCoords) == 12,
              "the progress timer's vertex is read with a 20-byte stride");

} // namespace kiln
