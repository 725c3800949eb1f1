/*
 * Builds and edits sprite frames, each a texture region held twice: in pixels and in points, where
 * points are pixels divided by contentScale(). Both create functions allocate a frame, initialise
 * it through the pixel setters and hand it to autorelease. Each point or pixel setter writes its
 * own field and recomputes its twin, so the pair stays in step whichever one was set. A frame
 * either retains a texture or keeps only a file name, and in the latter case getTexture asks the
 * director's texture cache on every call.
 */
#include "kiln/scene/sprites/SpriteFrame.h"

#include "kiln/render/RenderDirector.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"

namespace kiln {

namespace {

// Converts pixels to points; with a scale of 2, the pixel rect (10, 20, 64, 32) becomes (5, 10,
// 32, 16).
Rect rectToPoints(const Rect& r)
{
    const float s = contentScale();
    return Rect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

// The inverse of rectToPoints, multiplying each component by the same scale.
Rect rectToPixels(const Rect& r)
{
    const float s = contentScale();
    return Rect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}

} // namespace

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                                    const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    auto* frame = new SpriteFrame();
    frame->initWithTextureFilename(filename, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

// Balances the retain taken by setTexture; a frame backed only by a file name holds no texture to
// release.
SpriteFrame::~SpriteFrame()
{
    if (_texture)
        _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    setTexture(texture);
    setRectInPixels(rectInPixels);
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    _rotated = rotated;
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels)
{
    // Clearing the texture releases any texture set before, so getTexture falls through to the
    // file name.
    setTexture(nullptr);
    _textureFilename = filename;
    setRectInPixels(rectInPixels);
    setOffsetInPixels(offsetInPixels);
    setOriginalSizeInPixels(originalSizeInPixels);
    _rotated = rotated;
    return true;
}

Texture2D* SpriteFrame::getTexture() const
{
    if (_texture)
        return _texture;
    // A frame with neither a texture nor a file name yields null.
    if (_textureFilename.empty())
        return nullptr;
    TextureCache* cache = Director::getInstance()->getTextureCache();
    return cache ? cache->addImage(_textureFilename) : nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) { setRetained(_texture, texture); }

void SpriteFrame::setRect(const Rect& rect)
{
    _rect = rect;
    _rectInPixels = rectToPixels(rect);
}

void SpriteFrame::setRectInPixels(const Rect& rectInPixels)
{
    _rectInPixels = rectInPixels;
    _rect = rectToPoints(rectInPixels);
}

void SpriteFrame::setOffset(const Vec2& offset)
{
    _offset = offset;
    _offsetInPixels = offset * contentScale();
}

void SpriteFrame::setOffsetInPixels(const Vec2& offsetInPixels)
{
    _offsetInPixels = offsetInPixels;
    _offset = offsetInPixels / contentScale();
}

void SpriteFrame::setOriginalSize(const Size& originalSize)
{
    _originalSize = originalSize;
    _originalSizeInPixels = originalSize * contentScale();
}

void SpriteFrame::setOriginalSizeInPixels(const Size& originalSizeInPixels)
{
    _originalSizeInPixels = originalSizeInPixels;
    _originalSize = originalSizeInPixels / contentScale();
}

SpriteFrame* SpriteFrame::clone() const
{
    auto* frame = new SpriteFrame();
    frame->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
    // The file-name init leaves the texture null, so the source's texture is set afterwards; a
    // texture-backed frame therefore stays bound to the same texture.
    frame->setTexture(_texture);
    frame->autorelease();
    return frame;
}

} // namespace kiln
