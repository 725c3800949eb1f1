// The node that shows one textured rectangle: a whole image, a rectangle of an image or a sprite
// frame of a sheet, possibly rotated in the sheet and possibly mirrored. Alone it queues one quad
// command a frame, which the renderer batches with its neighbours of equal material; below a
// SpriteBatchNode its quad lives in the batch node's atlas and is rewritten when it is dirty.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/QuadCommand.h"
#include "kiln/render/TexturedQuad.h"
#include "kiln/scene/main/BlendProtocol.h"
#include "kiln/scene/main/Node.h"

#include <string>
#include <sys/types.h>

namespace kiln {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

class Sprite : public Node, public TextureProtocol {
public:
    // The texture cache key of the white 2 x 2 texture that stands in for a missing one.
    static constexpr const char* WHITE_TEXTURE_KEY = "/kl_2x2_white_image";

    // Each returns null when its initialiser fails.
    static Sprite* create();
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithFile(const std::string& filename);
    static Sprite* createWithFileRect(const std::string& filename, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    ~Sprite() override;

    // Batching.
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* batchNode);

    // Texture and rectangle. setTexture (null) installs the white texture; a batched sprite draws
    // from its batch node's texture and ignores setTexture.
    virtual void setTextureFromFile(const std::string& filename);
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }
    virtual void setTextureRect(const Rect& rect);
    // rect in points; untrimmedSize becomes the content size.
    virtual void setTextureRectRotated(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _rect = rect; }

    // Sprite frames. Null frames, unknown names and animation frames that do not exist are ignored.
    virtual void setSpriteFrameByName(const std::string& frameName);
    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual void displaySpriteFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // A new frame of what the sprite shows.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getCurrentFrame() const { return getSpriteFrame(); }
    virtual SpriteFrame* getDisplayedFrame() const { return getSpriteFrame(); }
    virtual void setFrameFromAnimation(const std::string& animationName, ssize_t frameIndex);

    virtual bool isDirty() const { return _quadDirty; }
    virtual void setDirty(bool dirty) { _quadDirty = dirty; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Initialisers; initWithTextureRectRotated does the work.
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTextureRect(Texture2D* texture, const Rect& rect);
    virtual bool initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& frameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFileRect(const std::string& filename, const Rect& rect);

    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);

    // Mirroring, which exchanges texture coordinates and mirrors the trim offset.
    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }

    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const TexturedQuad& getQuad() const { return _quad; }
    ssize_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas) { _textureAtlas = atlas; }
    const Mat4& getTransformToBatch() const { return _transformToBatch; }

    // Node.
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScaleZ(float scaleZ) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setNormalizedPosition(const Vec2& position) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotation3D(const Vec3& rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;
    void setNodeToParentTransform(const Mat4& transform) override;

    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;
    void updateTransform() override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    bool init() override;
    void updateColor() override;

protected:
    Sprite();

    // After a transform change: this sprite's quad and those of its children must be rebuilt.
    void markQuadsDirty()
    {
        if (!_quadsDirtyRecursively)
            markQuadsDirtyFully();
    }
    void markQuadsDirtyFully();
    // The batched-child checks: a sprite that can be adopted (Node's rules) and is a sprite.
    bool acceptsBatchedChild(Node* child) const;
    void setQuadPositionsAlone();

    // What draw and the renderer read every frame (the command, the quad and what they are made of)
    // lies together, in four cache lines from a line boundary on, which the parent's visit fetches
    // ahead. The quad's dirty flags are the node's (_quadDirty, _quadsDirtyRecursively), beside the
    // transform's.
    static constexpr unsigned kDrawDataLines = 4;
    alignas(64) QuadCommand _quadCommand;
    TexturedQuad _quad;
    Texture2D* _texture = nullptr;         // retained
    SpriteBatchNode* _batchNode = nullptr; // not retained
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _insideBounds = true;

    TextureAtlas* _textureAtlas = nullptr; // the batch node's, not retained
    ssize_t _atlasIndex = -1;
    bool _shouldBeHidden = false;
    Mat4 _transformToBatch;
    Rect _rect;
    bool _rectRotated = false;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
};

} // namespace kiln
