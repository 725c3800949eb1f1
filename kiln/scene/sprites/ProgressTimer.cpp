/*
 * Builds and draws the partial sprite shape a progress timer shows, as its own small vertex array.
 * A change of percentage runs updateProgress, which calls updateRadial or updateBar. Each of these
 * maps points of the sprite's unit square into vertex positions and texture coordinates, taken
 * from the sprite's current quad, and then copies the sprite's colour into every vertex. The type,
 * sprite and direction setters only zero the vertex count, so nothing is drawn until the next
 * percentage change rebuilds the shape. draw queues a custom command whose onDraw feeds the vertex
 * array straight to GL as a fan or strips.
 */
#include "kiln/scene/sprites/ProgressTimer.h"

#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/sprites/Sprite.h"

#include <algorithm>
#include <cfloat>

namespace kiln {

namespace {

constexpr float kTwoPi = 6.2831855f;
// The corners of the unit square as bit pairs: (1, 1), (1, 0), (0, 0), (0, 1).
constexpr unsigned kCornerBits = 0x4B;

} // namespace

ProgressTimer::ProgressTimer()
{
    // The command runs later than draw, so it reads the transform and flags that draw stored on
    // this object rather than taking them as arguments.
    _customCommand.func = [this]() { onDraw(_drawTransform, _drawFlags); };
}

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    ProgressTimer* timer = new ProgressTimer();
    // The result of initWithSprite is not checked here; it returns true on every path shown.
    timer->initWithSprite(sprite);
    timer->autorelease();
    return timer;
}

ProgressTimer::~ProgressTimer()
{
    // Balances the retain that setSprite takes through setRetained.
    if (_sprite)
        _sprite->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    _percentage = 0.0f;
    _vertexDataCount = 0;
    // Each setting is reset on its own, so calling init again on a used timer starts it fresh. No
    // shape exists yet: the vertex count is 0 and draw skips the timer until setPercentage builds
    // one.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    _barChangeRate = Vec2(1.0f, 1.0f);
    setSprite(sprite);
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    return true;
}

void ProgressTimer::setPercentage(float percentage)
{
    if (_percentage == percentage)
        return;
    // For example, 150 is stored as 100 and -5 as 0, so the shapes below always see an alpha from
    // 0 to 1.
    _percentage = std::clamp(percentage, 0.0f, 100.0f);
    updateProgress();
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setType(Type type)
{
    if (_type == type)
        return;
    // A shape built for the old type would be drawn with the wrong primitive, so the count is
    // zeroed and draw skips the timer until the next rebuild.
    _vertexDataCount = 0;
    _type = type;
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (_sprite == sprite)
        return;
    setRetained(_sprite, sprite);
    // The timer takes the sprite's size, so its anchor and bounds match the area the vertices
    // cover.
    if (sprite)
        setContentSize(sprite->getContentSize());
    _vertexDataCount = 0;
}

void ProgressTimer::setReverseDirection(bool reverse)
{
    if (_reverseDirection == reverse)
        return;
    _reverseDirection = reverse;
    _vertexDataCount = 0;
}

uint8_t ProgressTimer::getOpacity() const { return _sprite ? _sprite->getOpacity() : Node::getOpacity(); }

const Color3B& ProgressTimer::getColor() const { return _sprite ? _sprite->getColor() : Node::getColor(); }

void ProgressTimer::setOpacity(uint8_t opacity)
{
    if (!_sprite)
        return Node::setOpacity(opacity);
    // The sprite works out its own quad colour, premultiplied or not, and updateColor then copies
    // that result into the timer's vertices.
    _sprite->setOpacity(opacity);
    updateColor();
}

void ProgressTimer::setColor(const Color3B& color)
{
    if (!_sprite)
        return Node::setColor(color);
    _sprite->setColor(color);
    updateColor();
}

void ProgressTimer::updateColor()
{
    if (!_sprite || _vertexDataCount == 0)
        return;
    // Sprite::updateColor gives all four quad corners the same colour, so the top-left one stands
    // for the whole sprite.
    const Color4B color = _sprite->getQuad().tl.color;
    for (int i = 0; i < _vertexDataCount; ++i)
        _vertexData[i].color = color;
}

void ProgressTimer::updateProgress()
{
    switch (_type) {
    case Type::RADIAL:
        updateRadial();
        break;
    case Type::BAR:
        updateBar();
        break;
    }
}

Vec2 ProgressTimer::boundaryTexCoord(int index) const
{
    if (index < 0 || index > 3)
        return Vec2(0.0f, 0.0f);
    // Index i reads the x bit at 2i+1 and the y bit at 2i of kCornerBits. When reversed, it reads
    // the pairs from the other end (bits 7-2i and 6-2i), so the corners come in the opposite
    // order.
    const int xBit = _reverseDirection ? 7 - 2 * index : 2 * index + 1;
    const int yBit = _reverseDirection ? 6 - 2 * index : 2 * index;
    return Vec2(static_cast<float>((kCornerBits >> xBit) & 1u), static_cast<float>((kCornerBits >> yBit) & 1u));
}

Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const
{
    if (!_sprite)
        return Vec2(0.0f, 0.0f);
    const TexturedQuad& quad = _sprite->getQuad();
    const Vec2 bl(quad.bl.position.x, quad.bl.position.y);
    const Vec2 tr(quad.tr.position.x, quad.tr.position.y);
    // Interpolates between the quad's bottom-left and top-right positions. Alpha (0, 0) gives bl,
    // (1, 1) gives tr and (0.5, 0.5) the centre, which assumes an unskewed quad.
    return Vec2(bl.x * (1.0f - alpha.x) + tr.x * alpha.x, bl.y * (1.0f - alpha.y) + tr.y * alpha.y);
}

TexCoord ProgressTimer::textureCoordFromAlphaPoint(const Vec2& alpha) const
{
    if (!_sprite)
        return TexCoord();
    const TexturedQuad& quad = _sprite->getQuad();
    // A frame rotated in its sheet runs its texture axes the other way round.
    const Vec2 a = _sprite->isTextureRectRotated() ? Vec2(alpha.y, alpha.x) : alpha;
    TexCoord t;
    t.u = quad.bl.texCoord.u * (1.0f - a.x) + quad.tr.texCoord.u * a.x;
    t.v = quad.bl.texCoord.v * (1.0f - a.y) + quad.tr.texCoord.v * a.y;
    return t;
}

void ProgressTimer::setVertex(int index, const Vec2& alpha)
{
    _vertexData[index].position = vertexFromAlphaPoint(alpha);
    _vertexData[index].texCoords = textureCoordFromAlphaPoint(alpha);
}

void ProgressTimer::updateRadial()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // At 25 percent the alpha is 0.25 and the angle is kTwoPi * 0.75, about 4.712; when reversed
    // the angle is kTwoPi * 0.25. The top middle is then turned around the midpoint by that angle
    // to give the end of the sweep.
    const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 topMid(_midpoint.x, 1.0f);
    const Vec2 percentagePt = topMid.rotateAround(_midpoint, angle);

    int index = 0;
    Vec2 hit = topMid;
    // A full circle needs no intersection: all four corners are used and the hit point falls back
    // to the top middle, for 7 vertices.
    if (alpha == 1.0f) {
        index = 4;
    } else if (alpha != 0.0f) {
        float minT = FLT_MAX;
        for (int i = 0; i <= 4; ++i) {
            // Edge i runs from corner i%4 to corner (i+3)%4. Edges 0 and 4 are the two halves of
            // the top edge, cut at the midpoint's x.
            Vec2 edgeA = boundaryTexCoord(i % 4);
            Vec2 edgeB = boundaryTexCoord((i + 3) % 4);
            // The top edge is split at the top middle: it starts and ends the sweep.
            if (i == 0)
                edgeB = edgeA * _midpoint.x + edgeB * (1.0f - _midpoint.x);
            else if (i == 4)
                edgeA = edgeA * _midpoint.x + edgeB * (1.0f - _midpoint.x);
            float s = 0.0f, t = 0.0f;
            // s is the position along the edge and t the position along the ray from the midpoint
            // through percentagePt. The nearest hit in front of the midpoint (the smallest t that
            // is 0 or more) wins, and its edge number becomes the count of corners passed.
            if (!Vec2::intersectLines(edgeA, edgeB, _midpoint, percentagePt, &s, &t))
                continue;
            if ((i == 0 || i == 4) && !(s >= 0.0f && s <= 1.0f))
                continue;
            if (t >= 0.0f && t < minT) {
                minT = t;
                index = i;
            }
        }
        // A midpoint on the top edge leaves no direction to sweep along: an empty fan.
        if (minT != FLT_MAX)
            hit = _midpoint + (percentagePt - _midpoint) * minT;
    }

    // Every vertex is written on every update, so a new midpoint or sprite quad is taken up too.
    _vertexDataCount = index + 3;
    // The fan is laid out as the midpoint, then the top middle, then every corner already swept,
    // then the point where the sweep ends. At 0 percent this gives three vertices with the last
    // two both at the top middle, which draws nothing.
    setVertex(0, _midpoint);
    setVertex(1, topMid);
    for (int i = 0; i < index; ++i)
        setVertex(i + 2, boundaryTexCoord(i));
    setVertex(_vertexDataCount - 1, hit);
    updateColor();
}

void ProgressTimer::updateBar()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // For a change rate of (1, 0) at 50 percent, the offset is ((0 + 0.5), (1 + 0)) * 0.5 = (0.25,
    // 0.5). With a midpoint of (0.5, 0.5) that gives min (0.25, 0) and max (0.75, 1): half the
    // width, full height.
    const Vec2 offset = Vec2((1.0f - _barChangeRate.x) + alpha * _barChangeRate.x,
                             (1.0f - _barChangeRate.y) + alpha * _barChangeRate.y) *
                        0.5f;
    Vec2 min = _midpoint - offset;
    Vec2 max = _midpoint + offset;
    // A bar that sticks out of the sprite on one side is moved back inside.
    auto shiftInside = [](float& low, float& high) {
        if (low < 0.0f) {
            high += -low;
            low = 0.0f;
        }
        if (high > 1.0f) {
            low -= high - 1.0f;
            high = 1.0f;
        }
    };
    shiftInside(min.x, max.x);
    shiftInside(min.y, max.y);

    // A strip: the bar itself, or the two pieces of the sprite left and right of it.
    const int first = _reverseDirection ? 2 : 0;
    if (_reverseDirection) {
        _vertexDataCount = 8;
        setVertex(0, Vec2(0.0f, 1.0f));
        setVertex(1, Vec2(0.0f, 0.0f));
        setVertex(6, Vec2(1.0f, 1.0f));
        setVertex(7, Vec2(1.0f, 0.0f));
    } else {
        _vertexDataCount = 4;
    }
    setVertex(first + 0, Vec2(min.x, max.y));
    setVertex(first + 1, Vec2(min.x, min.y));
    setVertex(first + 2, Vec2(max.x, max.y));
    setVertex(first + 3, Vec2(max.x, min.y));
    updateColor();
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Skipping on a zero count is what hides the timer after setType, setSprite or
    // setReverseDirection until a percentage change rebuilds the shape.
    if (!renderer || _vertexDataCount == 0 || !_sprite || !_sprite->getTexture() || !_glProgramState)
        return;
    // These are stored for the queued command, which runs onDraw after this call returns.
    _drawRenderer = renderer;
    _drawTransform = transform;
    _drawFlags = flags;
    _customCommand.init(_globalZOrder);
    renderer->addCommand(&_customCommand);
}

void ProgressTimer::onDraw(const Mat4& transform, uint32_t)
{
    GLProgram* program = _glProgramState->getGLProgram();
    program->use();
    program->setUniformsForBuiltins(transform);

    const BlendFunc& blend = _sprite->getBlendFunc();
    GLStateCache::blendFunc(blend.src, blend.dst);
    GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    GLStateCache::bindTexture2D(_sprite->getTexture()->getName());

    // The attributes point straight into the member array, with the 20-byte stride the header's
    // static_assert fixes. The colour bytes are normalised, so 255 reads as 1.0 in the shader.
    const auto* base = reinterpret_cast<const char*>(_vertexData);
    constexpr GLsizei stride = sizeof(Vertex);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(Vertex, position));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(Vertex, texCoords));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(Vertex, color));

    if (_type == Type::RADIAL) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, _vertexDataCount);
        _drawRenderer->addDrawnBatches(1);
    } else if (!_reverseDirection) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexDataCount);
        _drawRenderer->addDrawnBatches(1);
    } else {
        // Vertex count 8 halves to two strips of 4, starting at 0 and at 4, so the gap where the
        // bar lies is left undrawn.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexDataCount / 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 4, _vertexDataCount / 2);
        _drawRenderer->addDrawnBatches(2);
    }
    // Counts every vertex in the array, including those of both reversed strips.
    _drawRenderer->addDrawnVertices(_vertexDataCount);
}

} // namespace kiln
