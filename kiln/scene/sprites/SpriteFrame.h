// One named image region of a texture: where it lies (possibly turned 90 degrees clockwise), how
// much transparent border was trimmed from it and how large the untrimmed image is. Every value is
// kept in pixels as given and in points (pixels / the content scale factor).
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Ref.h"

#include <string>

namespace kiln {

class Texture2D;

class SpriteFrame : public Ref, public Clonable {
public:
    // The texture may be null.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels);
    // A frame whose texture comes from the texture cache by file name on every request.
    static SpriteFrame* createWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                         const Size& originalSizeInPixels);
    bool initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    // The frame's texture; for a frame made from a file name, the texture cache's texture of that
    // file (not kept by the frame), or null when it does not load.
    Texture2D* getTexture() const;
    // Retained.
    void setTexture(Texture2D* texture);
    const std::string& getTextureFilename() const { return _textureFilename; }

    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect);
    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rectInPixels);
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    // Displacement of the trimmed region's centre from the centre of the untrimmed box, y up.
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset);
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    void setOffsetInPixels(const Vec2& offsetInPixels);
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& originalSize);
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    void setOriginalSizeInPixels(const Size& originalSizeInPixels);

    // A new frame with the same values and texture.
    SpriteFrame* clone() const override;

protected:
    SpriteFrame() = default;

    Vec2 _offset;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr; // retained
    std::string _textureFilename;
};

} // namespace kiln
