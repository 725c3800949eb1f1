/*
 * Keeps the quads of every sprite below the node in one texture atlas and draws them all with one
 * batch command. Adding a child appends its quad and those of its sprite subtree. `_descendants`
 * is kept in step, so entry i is the sprite whose atlas index is i. Removing a sprite drops its
 * quads and shifts later indices down. Before drawing, visit sorts the children and walks the tree
 * to swap quads into z order; draw then asks each child to update its transform and queues one
 * command for the whole atlas.
 */
#include "kiln/scene/sprites/SpriteBatchNode.h"

#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/Sprite.h"

#include <algorithm>
#include <utility>

namespace kiln {

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity)
{
    auto* batchNode = new SpriteBatchNode();
    // A failed initialiser deletes the node outright; only a node that initialised is handed back
    // autoreleased.
    if (!batchNode->initWithTexture(texture, capacity)) {
        delete batchNode;
        return nullptr;
    }
    batchNode->autorelease();
    return batchNode;
}

SpriteBatchNode* SpriteBatchNode::createWithFile(const std::string& filename, ssize_t capacity)
{
    auto* batchNode = new SpriteBatchNode();
    if (!batchNode->initWithFile(filename, capacity)) {
        delete batchNode;
        return nullptr;
    }
    batchNode->autorelease();
    return batchNode;
}

SpriteBatchNode::~SpriteBatchNode()
{
    // Sprites kept alive elsewhere must not write into the atlas after it is gone.
    for (Sprite* sprite : _descendants)
        sprite->setBatchNode(nullptr);
    // The atlas is owned: initWithTexture created it.
    if (_textureAtlas)
        _textureAtlas->release();
}

// A bare texture, and capacity 0, which initWithTexture turns into DEFAULT_CAPACITY.
bool SpriteBatchNode::init()
{
    auto* texture = new Texture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& filename, ssize_t capacity)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // With no texture cache or an empty name there is no texture, initWithTexture is not called
    // and the result is false.
    Texture2D* texture = cache && !filename.empty() ? cache->addImage(filename) : nullptr;
    return texture && initWithTexture(texture, capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity)
{
    if (!texture)
        return false;
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    if (capacity == 0)
        capacity = DEFAULT_CAPACITY;
    // The new atlas is built before the old one is released, so a failed re-initialisation leaves
    // the node's previous atlas in place.
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        log("SpriteBatchNode: cannot make an atlas of %zd quads", capacity);
        return false;
    }
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = atlas;
    updateBlendFunc();
    // Room for as many children and descendants as the atlas holds quads.
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    return true;
}

Texture2D* SpriteBatchNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    // Before an atlas exists there is nowhere to keep the texture, so the call does nothing.
    if (!_textureAtlas)
        return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    // Only ever switches to non-premultiplied; with a premultiplied texture the current blend
    // function, possibly one set by setBlendFunc, is kept.
    if (texture && !texture->hasPremultipliedAlpha())
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

bool SpriteBatchNode::increaseAtlasCapacity()
{
    const ptrdiff_t capacity = _textureAtlas->getCapacity();
    // The capacity grows by about a third, e.g. 29 gives 30 * 4 / 3 = 40 and 0 gives 1. At
    // MAX_CAPACITY, grown equals capacity, so no resize is tried.
    const ptrdiff_t grown = std::min((capacity + 1) * 4 / 3, TextureAtlas::MAX_CAPACITY);
    if (grown > capacity && _textureAtlas->resizeCapacity(grown))
        return true;
    // Said once for the node: every later sprite or letter would fail the same way.
    if (!_fullReported) {
        _fullReported = true;
        if (capacity >= TextureAtlas::MAX_CAPACITY)
            log("SpriteBatchNode: the node is full at %td quads, the most one draw indexes; later sprites and letters "
                "are not drawn",
                capacity);
        else
            log("SpriteBatchNode: cannot grow the atlas from %td to %td quads; later sprites and letters are not drawn",
                capacity, grown);
    }
    return false;
}

// Children

bool SpriteBatchNode::acceptsChild(Node* child) const
{
    // Refuses null, a child that already has a parent, and this node or any of its ancestors,
    // which would make a cycle.
    if (!child || child->getParent())
        return false;
    for (const Node* node = this; node; node = node->getParent())
        if (node == child)
            return false;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("SpriteBatchNode: only sprites can be added");
        return false;
    }
    const Texture2D* own = getTexture();
    const Texture2D* theirs = sprite->getTexture();
    // A texture mismatch is only logged; the sprite is still accepted.
    if (own && theirs && own->getName() != theirs->getName())
        log("SpriteBatchNode: the sprite's texture is not the batch node's; it draws from the batch node's");
    return true;
}

void SpriteBatchNode::addChild(Node* child)
{
    // Goes through the name overload, keeping the child's own z order and name.
    addChild(child, child ? child->getLocalZOrder() : 0, child ? child->getName() : "");
}

void SpriteBatchNode::addChild(Node* child, int localZOrder)
{
    addChild(child, localZOrder, child ? child->getName() : "");
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag)
{
    if (!acceptsChild(child))
        return;
    Node::addChild(child, localZOrder, tag);
    appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!acceptsChild(child))
        return;
    Node::addChild(child, localZOrder, name);
    appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::appendChild(Sprite* sprite)
{
    // The new quad lands at the end of the atlas whatever its z order, so the next sortAllChildren
    // must move it into place.
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    sprite->setDirty(true);

    if (_textureAtlas->getTotalQuads() == _textureAtlas->getCapacity() && !increaseAtlasCapacity()) {
        // Without room the sprite stays in the tree but has no quad, so it is not drawn.
        sprite->setBatchNode(nullptr);
        return;
    }

    // The quad goes at the end, e.g. with three descendants already the sprite gets index 3.
    _descendants.push_back(sprite);
    const ssize_t index = static_cast<ssize_t>(_descendants.size()) - 1;
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);

    // Children follow their parent in preorder; sortAllChildren later moves those with negative z
    // in front of it.
    for (Node* child : sprite->getChildren())
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            appendChild(childSprite);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child || child->getParent() != this)
        return;
    // The static_cast relies on acceptsChild having let in only sprites. The atlas entries are
    // dropped while the sprite is still a child.
    removeSpriteFromAtlas(static_cast<Sprite*>(child));
    Node::removeChild(child, cleanup);
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    if (!sprite || sprite->getBatchNode() != this)
        return;
    const ssize_t index = sprite->getAtlasIndex();
    // An index outside the atlas takes no quad out, but the sprite is still detached and dropped
    // from `_descendants`.
    if (index >= 0 && index < _textureAtlas->getTotalQuads())
        _textureAtlas->removeQuadAtIndex(index);
    sprite->setBatchNode(nullptr);

    // Fast path when the atlas index points at the sprite; otherwise a linear search.
    auto it = index >= 0 && static_cast<size_t>(index) < _descendants.size() &&
                      _descendants[static_cast<size_t>(index)] == sprite
                  ? _descendants.begin() + index
                  : std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        // Each later sprite moves down one place, e.g. removing index 2 of 5 turns indices 3 and 4
        // into 2 and 3.
        for (auto later = it + 1; later != _descendants.end(); ++later)
            (*later)->setAtlasIndex((*later)->getAtlasIndex() - 1);
        _descendants.erase(it);
    }

    for (Node* child : sprite->getChildren())
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            removeSpriteFromAtlas(childSprite);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // `_descendants` holds the whole subtree, so grandchildren lose their batch node too, before
    // the list and every quad are cleared.
    for (Sprite* sprite : _descendants)
        sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    _textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int localZOrder)
{
    if (!child || child->getParent() != this || localZOrder == child->getLocalZOrder())
        return;
    Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    // The sort is stable, so children with equal z keep their current order.
    std::stable_sort(_children.begin(), _children.end(), nodeComparisonLess);
    if (!_children.empty()) {
        for (Node* child : _children)
            child->sortAllChildren();
        // Atlas indices are handed out again from 0 in one walk over the sorted tree.
        ssize_t index = 0;
        for (Node* child : _children)
            updateAtlasIndex(static_cast<Sprite*>(child), &index);
    }
    _reorderChildDirty = false;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* curIndex)
{
    const Vector<Node*>& children = sprite->getChildren();
    if (children.empty()) {
        takeAtlasIndex(sprite, curIndex);
        return;
    }
    bool taken = false;
    // A sprite takes its index just before its first child with z >= 0. Children z -1, 0, 2 give
    // child(-1), sprite, child(0), child(2).
    if (children.at(0)->getLocalZOrder() >= 0) {
        takeAtlasIndex(sprite, curIndex);
        taken = true;
    }
    for (Node* child : children) {
        if (!taken && child->getLocalZOrder() >= 0) {
            takeAtlasIndex(sprite, curIndex);
            taken = true;
        }
        // Only sprite children are walked; other nodes take no atlas index.
        if (auto* childSprite = dynamic_cast<Sprite*>(child))
            updateAtlasIndex(childSprite, curIndex);
    }
    // All children had negative z, so the sprite comes after them.
    if (!taken)
        takeAtlasIndex(sprite, curIndex);
}

void SpriteBatchNode::takeAtlasIndex(Sprite* sprite, ssize_t* curIndex)
{
    const ssize_t oldIndex = sprite->getAtlasIndex();
    sprite->setAtlasIndex(*curIndex);
    sprite->setOrderOfArrival(0);
    // Swapping, not overwriting, moves the sprite that held *curIndex to the sprite's old slot, so
    // no quad is lost.
    if (oldIndex != *curIndex)
        swapAtlasEntries(oldIndex, *curIndex);
    ++*curIndex;
}

void SpriteBatchNode::swapAtlasEntries(ssize_t oldIndex, ssize_t newIndex)
{
    const auto count = static_cast<ssize_t>(_descendants.size());
    // A bad index, such as -1 for a sprite with no quad, is logged and nothing moves.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
        std::max(oldIndex, newIndex) >= _textureAtlas->getTotalQuads()) {
        log("SpriteBatchNode: atlas entries %zd and %zd cannot be swapped", oldIndex, newIndex);
        return;
    }
    TexturedQuad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // The sprite about to be displaced takes the old slot; the one moving in already got newIndex
    // from takeAtlasIndex.
    _descendants[static_cast<size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<size_t>(oldIndex)], _descendants[static_cast<size_t>(newIndex)]);
}

// Quads placed by index

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index)
{
    if (!sprite || index < 0)
        return;
    // The atlas grows until index fits and one slot is free; if it can't grow,
    // increaseAtlasCapacity has already logged that.
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads())
        if (!increaseAtlasCapacity())
            return;
    // index may equal the quad count, an append, but may not go past it.
    if (index > _textureAtlas->getTotalQuads()) {
        log("SpriteBatchNode: quad index %zd is past the %td quads of the atlas", index,
            _textureAtlas->getTotalQuads());
        return;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(sprite->getQuad(), index);
    // The sprite is marked dirty before updateTransform so that the newly placed quad is written
    // at once.
    sprite->setDirty(true);
    sprite->updateTransform();
}

void SpriteBatchNode::addSpriteWithoutQuad(Sprite* sprite, int z, int tag)
{
    if (!acceptsChild(sprite))
        return;
    // `_descendants` stays sorted by atlas index: with indices 0, 1, 3 and z = 2 the sprite goes
    // before the one at 3. No index is shifted and no quad is added.
    sprite->setAtlasIndex(z);
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* s) { return s->getAtlasIndex() >= z; });
    _descendants.insert(it, sprite);
    Node::addChild(sprite, z, tag);
    // Cleared so the next sortAllChildren returns at once and the indices chosen here stand.
    _reorderChildDirty = false;
}

// Drawing

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Children are not visited one by one; they are drawn only through the atlas.
    if (!_visible)
        return;
    // The atlas is put in z order before this frame's command is built.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    if (_textureAtlas->getTotalQuads() == 0)
        return;
    for (Node* child : _children)
        child->updateTransform();
    GLProgram* program = getGLProgram();
    if (!program)
        return;
    // One command covers every quad in the atlas, drawn with this node's program, blend function
    // and texture.
    _batchCommand.init(_globalZOrder, program, _blendFunc, _textureAtlas, transform);
    renderer->addCommand(&_batchCommand);
}

std::string SpriteBatchNode::getDescription() const
{
    return StringUtils::format("<SpriteBatchNode | tag = %d>", _tag);
}

} // namespace kiln
