/*
 * Draws quads from a texture atlas split into fixed-size tiles, with color and opacity handling
 * that follows whether the texture has premultiplied alpha. initWithTexture builds the atlas and
 * the tile grid, and draw submits the atlas quads as one command. The color setters keep the color
 * as given apart from the stored color, which is scaled by opacity whenever opacity modifies RGB.
 */
#include "kiln/scene/sprites/AtlasNode.h"

#include "kiln/render/GLProgramState.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"

#include <algorithm>

namespace kiln {

AtlasNode* AtlasNode::create(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    auto* node = new AtlasNode();
    if (!node->initWithTexture(texture, tileWidth, tileHeight, itemsToRender)) {
        // The node is not yet autoreleased, so a failed one is deleted directly.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

AtlasNode::~AtlasNode()
{
    if (_textureAtlas)
        _textureAtlas->release();
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    // Tile sizes come from asset files: a zero or negative side would divide by zero below.
    if (!texture || tileWidth <= 0 || tileHeight <= 0 || itemsToRender < 0)
        return false;
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B::WHITE;
    _opacityModifyRGB = true;
    // The premultiplied default must be set before updateBlendFunc, which only switches to
    // non-premultiplied for a texture without premultiplied alpha.
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        // On failure the new atlas is released, and any atlas held before stays in place.
        atlas->release();
        return false;
    }
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = atlas;

    updateBlendFunc();
    _opacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
    return true;
}

void AtlasNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    if (texture && !texture->hasPremultipliedAlpha())
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void AtlasNode::calculateMaxItems()
{
    Texture2D* texture = getTexture();
    if (!texture || _itemWidth <= 0 || _itemHeight <= 0) {
        _itemsPerRow = _itemsPerColumn = 0;
        return;
    }
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    _itemsPerColumn = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    // Counts are truncated: a 256x128 texture with 32x32 tiles gives 8 per row and 4 per column,
    // and a 100-wide texture gives 3 per row.
    _itemsPerRow = static_cast<int>(size.width / static_cast<float>(_itemWidth));
}

Texture2D* AtlasNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas)
        return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _opacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    GLProgramState* state = getGLProgramState();
    if (!_textureAtlas || !state)
        return;
    Texture2D* texture = _textureAtlas->getTexture();
    // Never more quads than the atlas holds: the renderer copies that many from the array.
    const ssize_t count = std::clamp<ssize_t>(_quadsToDraw, 0, _textureAtlas->getTotalQuads());
    // A missing texture is sent as name 0.
    _quadCommand.init(_globalZOrder, texture ? texture->getName() : 0, state, _blendFunc, _textureAtlas->getQuads(),
                      count, transform);
    renderer->addCommand(&_quadCommand);
}

// With premultiplying on, the stored color is scaled, so the unscaled color is returned instead.
const Color3B& AtlasNode::getColor() const { return _opacityModifyRGB ? _colorUnmodified : _realColor; }

void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B stored = color;
    if (_opacityModifyRGB) {
        // Each channel is scaled by the displayed opacity: red 200 at opacity 128 is stored as 200
        // * 128 / 255 = 100.
        stored.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        stored.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        stored.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(stored);
}

void AtlasNode::setOpacity(uint8_t opacity)
{
    Node::setOpacity(opacity);
    // The scaled color depends on opacity, so it is recomputed from the unscaled color.
    if (_opacityModifyRGB)
        setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool modify)
{
    // The color is read before the flag changes, so the color the caller sees is kept and the
    // stored color is rebuilt under the new mode.
    const Color3B color = getColor();
    _opacityModifyRGB = modify;
    setColor(color);
}

} // namespace kiln
