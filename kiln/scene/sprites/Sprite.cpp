/*
 * Turns a texture region into one textured quad, and keeps its positions, texture coordinates and
 * colour in step with the node's flips, transform and opacity. The create functions run an init
 * through finish, and every init ends in initWithTextureRectRotated. That sets the texture, then
 * the rectangle, whose texture coordinates and offset fill the quad. A sprite works in one of two
 * modes. On its own, it holds local quad positions and draw queues its own quad command. Under a
 * batch node, draw does nothing: updateTransform computes the quad in batch space and writes it
 * into the batch node's atlas at _atlasIndex. Transform setters and colour changes set dirty flags
 * so that writing happens on the next update.
 */
#include "kiln/scene/sprites/Sprite.h"

#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/Image.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/AnimationCache.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"

#include <algorithm>
#include <utility>

namespace kiln {

namespace {

// Each call asks the director again, so a missing cache shows up as null and the callers check it.
TextureCache* textureCache() { return Director::getInstance()->getTextureCache(); }

template <typename Init>
Sprite* finish(Sprite* sprite, Init&& init)
{
    // A failed init deletes the sprite outright instead of autoreleasing it, and the caller gets
    // null. Only a sprite that initialised is handed to the autorelease pool.
    if (!init(sprite)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

} // namespace

// Creation

Sprite::Sprite()
{
    static_assert(sizeof(QuadCommand) + sizeof(TexturedQuad) + 2 * sizeof(void*) + sizeof(BlendFunc) + 1 <=
                      kDrawDataLines * 64,
                  "the draw data spans kDrawDataLines cache lines");
    const auto offset = static_cast<size_t>(reinterpret_cast<const char*>(&_quadCommand) -
                                            reinterpret_cast<const char*>(static_cast<Node*>(this)));
    _drawDataLine = static_cast<uint8_t>(offset / 64);
    _drawDataLines = kDrawDataLines;
}

Sprite::~Sprite()
{
    if (_texture)
        _texture->release();
}

Sprite* Sprite::create()
{
    return finish(new Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return finish(new Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTextureRect(Texture2D* texture, const Rect& rect, bool rotated)
{
    return finish(new Sprite(), [&](Sprite* s) { return s->initWithTextureRectRotated(texture, rect, rotated); });
}

Sprite* Sprite::createWithFile(const std::string& filename)
{
    return finish(new Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::createWithFileRect(const std::string& filename, const Rect& rect)
{
    return finish(new Sprite(), [&](Sprite* s) { return s->initWithFileRect(filename, rect); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    return finish(new Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    // A name not found in the frame cache gives null without creating a sprite.
    return frame ? createWithSpriteFrame(frame) : nullptr;
}

bool Sprite::init() { return initWithTextureRect(nullptr, Rect::ZERO); }

bool Sprite::initWithTexture(Texture2D* texture)
{
    if (!texture)
        return false;
    const Size size = texture->getContentSize();
    // Uses the whole texture, sized in points by its content size.
    return initWithTextureRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

bool Sprite::initWithTextureRect(Texture2D* texture, const Rect& rect)
{
    return initWithTextureRectRotated(texture, rect, false);
}

bool Sprite::initWithFile(const std::string& filename)
{
    TextureCache* cache = textureCache();
    // An empty name, or no texture cache, fails the init without trying a load.
    Texture2D* texture = cache && !filename.empty() ? cache->addImage(filename) : nullptr;
    if (!texture)
        return false;
    const Size size = texture->getContentSize();
    return initWithTextureRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

bool Sprite::initWithFileRect(const std::string& filename, const Rect& rect)
{
    TextureCache* cache = textureCache();
    Texture2D* texture = cache && !filename.empty() ? cache->addImage(filename) : nullptr;
    return texture && initWithTextureRect(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName)
{
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return false;
    // The frame is applied after the base init so its offset, rotation and original size replace
    // the plain rectangle. The result reports only the base init.
    const bool result = initWithTextureRect(frame->getTexture(), frame->getRect());
    setSpriteFrame(frame);
    return result;
}

bool Sprite::initWithTextureRectRotated(Texture2D* texture, const Rect& rect, bool rotated)
{
    // The fields are reset only when Node::init succeeds. The dirty flags below are set in both
    // cases.
    const bool result = Node::init();
    if (result) {
        _batchNode = nullptr;
        _quadsDirtyRecursively = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;

        _quad = TexturedQuad();
        _quad.bl.color = _quad.br.color = _quad.tl.color = _quad.tr.color = Color4B::WHITE;

        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
        // The texture must be set before the rectangle, because setTextureCoords divides by the
        // texture's pixel size and returns early without one.
        setTexture(texture);
        setTextureRectRotated(rect, rotated, rect.size);
        // Leaves the sprite standalone with local quad positions. The dirty flags set just after
        // still ask for one full update.
        setBatchNode(nullptr);
    }
    _quadsDirtyRecursively = true;
    setDirty(true);
    return result;
}

// Texture and rectangle

void Sprite::setTexture(Texture2D* texture)
{
    // A null texture is swapped for one shared white texture, so an untextured sprite still draws
    // its quad colour. The first call builds it from a 16-byte buffer of 0xFF and adds it to the
    // cache under WHITE_TEXTURE_KEY, so later calls find it by key.
    if (!texture) {
        if (TextureCache* cache = textureCache()) {
            texture = cache->getTextureForKey(WHITE_TEXTURE_KEY);
            if (!texture) {
                static const unsigned char white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
                auto* image = new Image();
                if (image->initWithRawData(white, sizeof(white), 2, 2, 8, false))
                    texture = cache->addImageWithKey(image, WHITE_TEXTURE_KEY);
                image->release();
            }
        }
    }
    // A batched sprite keeps the texture it has, since it draws from the batch node's atlas. The
    // blend function is worked out again only when the texture really changes.
    if (!_batchNode && _texture != texture) {
        setRetained(_texture, texture);
        updateBlendFunc();
    }
}

void Sprite::setTextureFromFile(const std::string& filename)
{
    TextureCache* cache = textureCache();
    Texture2D* texture = cache && !filename.empty() ? cache->addImage(filename) : nullptr;
    if (!texture) {
        log("Sprite: cannot load %s", filename.c_str());
        return;
    }
    setTexture(texture);
    const Size size = texture->getContentSize();
    setTextureRect(Rect(0.0f, 0.0f, size.width, size.height));
}

void Sprite::updateBlendFunc()
{
    // A premultiplied texture also turns on opacity-modifies-RGB, so updateColor premultiplies the
    // vertex colour to match.
    if (_texture && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRectRotated(rect, false, rect.size); }

void Sprite::setTextureRectRotated(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // The frame's offset from centre is mirrored on each flipped axis.
    Vec2 relativeOffset = _unflippedOffsetPositionFromCenter;
    if (_flippedX)
        relativeOffset.x = -relativeOffset.x;
    if (_flippedY)
        relativeOffset.y = -relativeOffset.y;
    // The trimmed rectangle is centred in the untrimmed size, then moved by the offset. For a
    // content size of 100x80, a rect of 60x40 and an offset of (5, 0) flipped in x, the result is
    // (-5 + 20, 0 + 20) = (15, 20).
    _offsetPosition.x = relativeOffset.x + (_contentSize.width - _rect.size.width) / 2;
    _offsetPosition.y = relativeOffset.y + (_contentSize.height - _rect.size.height) / 2;

    // Batched quads are rebuilt in updateTransform. A standalone quad gets local positions here.
    if (_batchNode)
        setDirty(true);
    else
        setQuadPositionsAlone();
}

void Sprite::setQuadPositionsAlone()
{
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    // Using the offset above, the quad spans (15, 20) to (75, 60).
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    _quad.bl.position = Vec3(x1, y1, 0.0f);
    _quad.br.position = Vec3(x2, y1, 0.0f);
    _quad.tl.position = Vec3(x1, y2, 0.0f);
    _quad.tr.position = Vec3(x2, y2, 0.0f);
}

void Sprite::setTextureCoords(const Rect& rectInPoints)
{
    // The rectangle is in points and the texture is measured in pixels, so both sides are scaled
    // before dividing.
    const float scale = contentScale();
    const Rect rect(rectInPoints.origin.x * scale, rectInPoints.origin.y * scale, rectInPoints.size.width * scale,
                    rectInPoints.size.height * scale);

    // A batched sprite samples the atlas texture, so its coordinates are measured against that
    // texture. With no texture, or a zero size, the old coordinates stay.
    Texture2D* texture = _batchNode ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr) : _texture;
    if (!texture)
        return;
    const float width = static_cast<float>(texture->getPixelsWide());
    const float height = static_cast<float>(texture->getPixelsHigh());
    if (width <= 0.0f || height <= 0.0f)
        return;

    if (_rectRotated) {
        // Stored turned 90 degrees clockwise: the width runs down the texture.
        float left = rect.origin.x / width;
        // The rotated width runs along v, so the u span uses the rect's height and the v span its
        // width. The flips therefore swap v for x and u for y.
        float right = (rect.origin.x + rect.size.height) / width;
        float top = rect.origin.y / height;
        float bottom = (rect.origin.y + rect.size.width) / height;
        if (_flippedX)
            std::swap(top, bottom);
        if (_flippedY)
            std::swap(left, right);
        _quad.bl.texCoord = {left, top};
        _quad.br.texCoord = {left, bottom};
        _quad.tl.texCoord = {right, top};
        _quad.tr.texCoord = {right, bottom};
    } else {
        float left = rect.origin.x / width;
        // For a 256x128 pixel texture and a rect of (64, 32, 32, 32) at scale 1, left is 0.25,
        // right 0.375, top 0.25 and bottom 0.5. bl gets (left, bottom).
        float right = (rect.origin.x + rect.size.width) / width;
        float top = rect.origin.y / height;
        float bottom = (rect.origin.y + rect.size.height) / height;
        if (_flippedX)
            std::swap(left, right);
        if (_flippedY)
            std::swap(top, bottom);
        _quad.bl.texCoord = {left, bottom};
        _quad.br.texCoord = {right, bottom};
        _quad.tl.texCoord = {left, top};
        _quad.tr.texCoord = {right, top};
    }
}

void Sprite::setFlippedX(bool flippedX)
{
    if (_flippedX == flippedX)
        return;
    _flippedX = flippedX;
    // Passing the current rect and size again recomputes both the texture coordinates and the
    // mirrored offset.
    setTextureRectRotated(_rect, _rectRotated, _contentSize);
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY == flippedY)
        return;
    _flippedY = flippedY;
    setTextureRectRotated(_rect, _rectRotated, _contentSize);
}

// Sprite frames

void Sprite::setSpriteFrameByName(const std::string& frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: no sprite frame named %s", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    // The offset is stored before setTextureRectRotated, which reads it to place the quad.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    if (texture != _texture)
        setTexture(texture);
    _rectRotated = frame->isRotated();
    // The original size becomes the content size, so a trimmed frame keeps the untrimmed size of
    // the image.
    setTextureRectRotated(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame)
        return false;
    const Texture2D* texture = frame->getTexture();
    // Textures are compared by GL name, and a missing texture counts as 0, so two sprites without
    // a texture match on that part.
    const GLuint frameName = texture ? texture->getName() : 0;
    const GLuint ownName = _texture ? _texture->getName() : 0;
    return frame->getRect().equals(_rect) && frameName == ownName &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    const float scale = contentScale();
    const Rect rectInPixels(_rect.origin.x * scale, _rect.origin.y * scale, _rect.size.width * scale,
                            _rect.size.height * scale);
    // Builds a new frame from the current state, scaled from points to pixels, rather than
    // returning a stored one.
    return SpriteFrame::createWithTexture(_texture, rectInPixels, _rectRotated,
                                          _unflippedOffsetPositionFromCenter * scale, _contentSize * scale);
}

void Sprite::setFrameFromAnimation(const std::string& animationName, ssize_t frameIndex)
{
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite: no animation named %s", animationName.c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // Both a negative index and one past the end are logged and ignored, so the index can be used
    // unsigned below.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) {
        log("Sprite: animation %s has no frame %zd", animationName.c_str(), frameIndex);
        return;
    }
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

// Batching

void Sprite::setBatchNode(SpriteBatchNode* batchNode)
{
    _batchNode = batchNode;
    if (!batchNode) {
        // Index -1 means no atlas slot. Standalone sprites keep local positions, and
        // updateTransform no longer writes anywhere.
        _atlasIndex = -1;
        _textureAtlas = nullptr;
        _quadsDirtyRecursively = false;
        setDirty(false);
        setQuadPositionsAlone();
    } else {
        // Starts from identity until updateTransform computes the real transform into batch space.
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = batchNode->getTextureAtlas();
    }
}

void Sprite::setDirtyRecursively(bool value)
{
    _quadsDirtyRecursively = value;
    setDirty(value);
    // Child sprites are always marked dirty, whatever value this sprite was given.
    for (Node* child : _children)
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            sprite->setDirtyRecursively(true);
}

void Sprite::setReorderChildDirtyRecursively()
{
    // Stopping at a sprite already marked keeps the upward walk from repeating the same ancestors.
    // Only sprites below the batch node are marked.
    if (_reorderChildDirty)
        return;
    _reorderChildDirty = true;
    for (Node* node = _parent; node && node != _batchNode; node = node->getParent())
        if (auto* sprite = dynamic_cast<Sprite*>(node))
            sprite->setReorderChildDirtyRecursively();
}

void Sprite::markQuadsDirtyFully()
{
    _quadsDirtyRecursively = true;
    setDirty(true);
    // Goes down to the children only when there are some, so a leaf sprite skips the recursion.
    if (!_children.empty())
        setDirtyRecursively(true);
}

void Sprite::updateTransform()
{
    if (isDirty()) {
        Sprite* parentSprite = _parent && _parent != _batchNode ? dynamic_cast<Sprite*>(_parent) : nullptr;
        // A hidden sprite, or one whose parent sprite is hidden, collapses its quad to zeros,
        // which covers no pixels in the atlas. _shouldBeHidden passes the state down to its own
        // children.
        if (!_visible || (parentSprite && parentSprite->_shouldBeHidden)) {
            _quad.bl.position = _quad.br.position = _quad.tl.position = _quad.tr.position = Vec3::ZERO;
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            // Chains the parent's batch transform with this node's own, so nested sprites end up
            // in the batch node's space.
            if (parentSprite)
                Mat4::multiply(parentSprite->_transformToBatch, getNodeToParentTransform(), &_transformToBatch);
            else
                _transformToBatch = getNodeToParentTransform();

            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            // Reads only the 2D part of the column-major matrix: translation from m[12] and m[13],
            // axes from m[0], m[1], m[4] and m[5]. With the identity plus a translation of (10,
            // 20), corner (x1, y1) maps to (10 + x1, 20 + y1).
            const float* m = _transformToBatch.m;
            const float x = m[12];
            const float y = m[13];
            const float cr = m[0];
            const float sr = m[1];
            const float cr2 = m[5];
            const float sr2 = -m[4];
            const float z = _positionZ;
            auto corner = [&](float px, float py) { return Vec3(x + px * cr - py * sr2, y + px * sr + py * cr2, z); };
            _quad.bl.position = corner(x1, y1);
            _quad.br.position = corner(x2, y1);
            _quad.tr.position = corner(x2, y2);
            _quad.tl.position = corner(x1, y2);
        }
        // Only a batched sprite has an atlas, and it writes its quad into its slot there.
        if (_textureAtlas)
            _textureAtlas->updateQuad(_quad, _atlasIndex);
        _quadsDirtyRecursively = false;
        setDirty(false);
    }
    Node::updateTransform();
}

// Transform setters: each marks the quads for rebuilding, batched or not.

void Sprite::setScaleX(float scaleX)
{
    Node::setScaleX(scaleX);
    markQuadsDirty();
}

void Sprite::setScaleY(float scaleY)
{
    Node::setScaleY(scaleY);
    markQuadsDirty();
}

void Sprite::setScaleZ(float scaleZ)
{
    Node::setScaleZ(scaleZ);
    markQuadsDirty();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markQuadsDirty();
}

void Sprite::setScale(float scaleX, float scaleY)
{
    Node::setScale(scaleX, scaleY);
    markQuadsDirty();
}

void Sprite::setPosition(const Vec2& position)
{
    storePosition(position);
    markQuadsDirty();
}

void Sprite::setPosition(float x, float y) { setPosition(Vec2(x, y)); }

void Sprite::setNormalizedPosition(const Vec2& position)
{
    Node::setNormalizedPosition(position);
    markQuadsDirty();
}

void Sprite::setPositionZ(float positionZ)
{
    Node::setPositionZ(positionZ);
    markQuadsDirty();
}

void Sprite::setSkewX(float skewX)
{
    Node::setSkewX(skewX);
    markQuadsDirty();
}

void Sprite::setSkewY(float skewY)
{
    Node::setSkewY(skewY);
    markQuadsDirty();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    markQuadsDirty();
}

void Sprite::setContentSize(const Size& contentSize)
{
    Node::setContentSize(contentSize);
    markQuadsDirty();
}

void Sprite::setVisible(bool visible)
{
    Node::setVisible(visible);
    markQuadsDirty();
}

void Sprite::setRotation(float rotation)
{
    Node::setRotation(rotation);
    markQuadsDirty();
}

void Sprite::setRotation3D(const Vec3& rotation)
{
    Node::setRotation3D(rotation);
    markQuadsDirty();
}

void Sprite::setRotationSkewX(float rotationX)
{
    Node::setRotationSkewX(rotationX);
    markQuadsDirty();
}

void Sprite::setRotationSkewY(float rotationY)
{
    Node::setRotationSkewY(rotationY);
    markQuadsDirty();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore)
{
    Node::setIgnoreAnchorPointForPosition(ignore);
    markQuadsDirty();
}

void Sprite::setNodeToParentTransform(const Mat4& transform)
{
    Node::setNodeToParentTransform(transform);
    markQuadsDirty();
}

// Children

bool Sprite::acceptsBatchedChild(Node* child) const
{
    // Rejects a null child, a child that already has a parent, and this sprite or any of its
    // ancestors, which would make a cycle.
    if (!child || child->getParent())
        return false;
    for (const Node* node = this; node; node = node->getParent())
        if (node == child)
            return false;
    if (!dynamic_cast<Sprite*>(child)) {
        log("Sprite: a batched sprite takes only sprites as children");
        return false;
    }
    return true;
}

void Sprite::addChild(Node* child)
{
    // A null child is passed on with order 0 and an empty name, so the checks further in decide
    // what happens.
    addChild(child, child ? child->getLocalZOrder() : 0, child ? child->getName() : "");
}

void Sprite::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child ? child->getName() : ""); }

void Sprite::addChild(Node* child, int localZOrder, int tag)
{
    if (!_batchNode) {
        Node::addChild(child, localZOrder, tag);
        return;
    }
    if (!acceptsBatchedChild(child))
        return;
    // Marks the reorder before adding the child, then gives the child to the batch node's atlas so
    // it is drawn.
    setReorderChildDirtyRecursively();
    Node::addChild(child, localZOrder, tag);
    _batchNode->appendChild(static_cast<Sprite*>(child));
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!_batchNode) {
        Node::addChild(child, localZOrder, name);
        return;
    }
    if (!acceptsBatchedChild(child))
        return;
    setReorderChildDirtyRecursively();
    Node::addChild(child, localZOrder, name);
    _batchNode->appendChild(static_cast<Sprite*>(child));
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    if (!child || child->getParent() != this)
        return;
    // A batched child sprite is taken out of the atlas before it leaves the node tree.
    if (_batchNode)
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            _batchNode->removeSpriteFromAtlas(sprite);
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_batchNode)
        for (Node* child : _children)
            if (auto* sprite = dynamic_cast<Sprite*>(child))
                _batchNode->removeSpriteFromAtlas(sprite);
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder)
{
    if (!child || child->getParent() != this)
        return;
    // Only the first reorder since the last sort marks the ancestors and the batch node.
    if (_batchNode && !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->setReorderDirty(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    // A stable sort keeps children with equal z order in the order they were added. When batched,
    // each child's own children are sorted too.
    std::stable_sort(_children.begin(), _children.end(), nodeComparisonLess);
    if (_batchNode)
        for (Node* child : _children)
            child->sortAllChildren();
    _reorderChildDirty = false;
}

// Drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A batched sprite draws nothing itself, because its quad lives in the batch node's atlas.
    if (_batchNode)
        return;
    // The visibility test runs only when the transform changed. Otherwise the last result is
    // reused.
    if (flags & FLAGS_TRANSFORM_DIRTY)
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    GLProgramState* state = getGLProgramState();
    if (!_insideBounds || !state)
        return;
    // Texture name 0 stands for no texture. One quad is submitted with the full model-view
    // transform.
    _quadCommand.init(_globalZOrder, _texture ? _texture->getName() : 0, state, _blendFunc, &_quad, 1, transform);
    renderer->addCommand(&_quadCommand);
}

// Colour

void Sprite::setOpacityModifyRGB(bool modify)
{
    if (_opacityModifyRGB == modify)
        return;
    _opacityModifyRGB = modify;
    updateColor();
}

void Sprite::updateColor()
{
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        // Premultiplies each channel, truncating. Colour (200, 100, 50) at opacity 128 gives alpha
        // 0.502 and (100, 50, 25).
        const double alpha = _displayedOpacity / 255.0;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    _quad.bl.color = _quad.br.color = _quad.tl.color = _quad.tr.color = color;

    if (_batchNode) {
        // A sprite with an atlas slot writes its colour straight into the atlas. One without a
        // slot is marked dirty so updateTransform writes it later.
        if (_atlasIndex != -1 && _textureAtlas)
            _textureAtlas->updateQuad(_quad, _atlasIndex);
        else
            setDirty(true);
    }
}

std::string Sprite::getDescription() const
{
    // Reports the atlas texture for a batched sprite and 0 when there is no texture.
    const Texture2D* texture = _batchNode ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr) : _texture;
    return StringUtils::format("<Sprite | Tag = %d, TextureID = %d>", _tag,
                               texture ? static_cast<int>(texture->getName()) : 0);
}

} // namespace kiln
