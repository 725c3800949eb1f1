// Draws every sprite below it from one texture with one batch command. The quads of all descendant
// sprites live in one texture atlas in drawing order; descendants[i] is the sprite whose quad is
// quad i, and its atlas index is i.
#pragma once

#include "kiln/render/BatchCommand.h"
#include "kiln/scene/main/BlendProtocol.h"
#include "kiln/scene/main/Node.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kiln {

class Sprite;
class Texture2D;
class TextureAtlas;

class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr ssize_t DEFAULT_CAPACITY = 29;

    // Null for a null texture, or when the atlas cannot be made.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = DEFAULT_CAPACITY);
    // Null when the image cannot be loaded.
    static SpriteBatchNode* createWithFile(const std::string& filename, ssize_t capacity = DEFAULT_CAPACITY);

    ~SpriteBatchNode() override;

    // A capacity of 0 means DEFAULT_CAPACITY.
    bool initWithTexture(Texture2D* texture, ssize_t capacity);
    bool initWithFile(const std::string& filename, ssize_t capacity);
    // An empty texture and the default capacity.
    bool init() override;

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    // Puts sprite and its sprite subtree at the end of the atlas.
    void appendChild(Sprite* sprite);
    // Takes sprite and its subtree out of the atlas; a sprite that is not in this atlas is ignored.
    void removeSpriteFromAtlas(Sprite* sprite);
    // Places the sprite's quad at index without adding it to the scene graph (labels use this).
    void insertQuadFromSprite(Sprite* sprite, ssize_t index);
    // Adds sprite as a child at atlas index z without touching the atlas (labels use this).
    void addSpriteWithoutQuad(Sprite* sprite, int z, int tag);
    void setReorderDirty(bool dirty) { _reorderChildDirty = dirty; }
    void updateAtlasIndex(Sprite* sprite, ssize_t* curIndex);
    void swapAtlasEntries(ssize_t oldIndex, ssize_t newIndex);

    // Node.
    std::string getDescription() const override;
    // Children must be sprites; anything else is refused with a log line.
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
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    SpriteBatchNode() = default;

    void updateBlendFunc();
    // Grows the atlas by a third, up to TextureAtlas::MAX_CAPACITY; false when it cannot grow, with
    // one log line for the node the first time.
    bool increaseAtlasCapacity();
    bool acceptsChild(Node* child) const;
    // The sprite takes atlas index *curIndex, swapping quads with whoever held it.
    void takeAtlasIndex(Sprite* sprite, ssize_t* curIndex);

    TextureAtlas* _textureAtlas = nullptr; // owned
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants; // not retained: the scene graph keeps them
    bool _fullReported = false;        // the atlas's limit has been logged for this node
};

} // namespace kiln
