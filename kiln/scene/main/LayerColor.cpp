/*
 * Implements LayerColor. Every create and init path ends in the three-argument initWithColor, with
 * the window size as the default. While the scene is visited, draw records the renderer, transform
 * and flags, queues the custom command, and moves the four corners into world space. When the
 * renderer later runs the command, onDraw sends those corners and the colour array as client-side
 * vertex arrays and draws them as one triangle strip. onDraw therefore relies on a draw earlier in
 * the same frame.
 */
#include "kiln/scene/main/LayerColor.h"

#include "kiln/core/StringUtils.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Renderer.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

LayerColor::LayerColor()
{
    // The lambda reads the members when it runs, not when it is built, so each run uses the values
    // stored by the last draw.
    _customCommand.func = [this]() { onDraw(_drawTransform, _drawFlags); };
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    LayerColor* layer = new LayerColor();
    if (!layer->initWithColor(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color)
{
    LayerColor* layer = new LayerColor();
    if (!layer->initWithColor(color)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create()
{
    LayerColor* layer = new LayerColor();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool LayerColor::init()
{
    const Size& winSize = Director::getInstance()->getWinSize();
    // The default is transparent black: every component is zero.
    return initWithColor(Color4B(0, 0, 0, 0), winSize.width, winSize.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size& winSize = Director::getInstance()->getWinSize();
    return initWithColor(color, winSize.width, winSize.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    // Without its shader the layer could never draw: refuse it rather than fail at the first frame.
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionColor_noMVP");
    if (!state)
        return false;

    setContentSize(Director::getInstance()->getWinSize());
    // This replaces the premultiplied default that the member is initialised with.
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    // Zeroing leaves corner 0 at the origin and clears the components that setContentSize never
    // writes. For example, 100 x 50 gives (0,0), (100,0), (0,50), (100,50), the order the triangle
    // strip needs.
    for (Vec2& corner : _squareVertices)
        corner = Vec2(0.0f, 0.0f);
    updateColor();
    setContentSize(Size(width, height));

    setGLProgramState(state);
    return true;
}

std::string LayerColor::getDescription() const { return StringUtils::format("<LayerColor | Tag = %d>", _tag); }

void LayerColor::setContentSize(const Size& size)
{
    // Only the size-dependent components are written. The rest stay zero from initWithColor.
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::updateColor()
{
    // Each channel is scaled from 0–255 to 0–1. For example, colour (255,128,0) with opacity 64
    // becomes (1.0, 0.502, 0.0, 0.251). All four corners share this value, which gives a flat
    // fill.
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors)
        corner = color;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!renderer || !_glProgramState)
        return;
    _drawRenderer = renderer;
    _drawTransform = transform;
    _drawFlags = flags;
    // The command is ordered by global Z. Computing the corners after queuing it works because the
    // command only runs after the visit.
    _customCommand.init(_globalZOrder);
    renderer->addCommand(&_customCommand);

    for (int i = 0; i < 4; ++i) {
        Vec4 corner;
        // Each corner is taken at the node's Z, with w = 1, through the model-view transform and
        // then divided by the resulting w.
        _modelViewTransform.transformVector(Vec4(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f),
                                            &corner);
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
}

void LayerColor::onDraw(const Mat4& transform, uint32_t)
{
    GLProgram* program = _glProgramState->getGLProgram();
    // The transform passed here sets the built-in uniforms.
    program->use();
    program->setUniformsForBuiltins(transform);

    GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POSITION |
                                      GLStateCache::VERTEX_ATTRIB_FLAG_COLOR);
    // The pointers refer to member arrays that draw filled, and they are read during glDrawArrays.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    GLStateCache::blendFunc(_blendFunc.src, _blendFunc.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // One batch and four vertices are added to the renderer's counts.
    _drawRenderer->addDrawnBatches(1);
    _drawRenderer->addDrawnVertices(4);
}

} // namespace kiln
