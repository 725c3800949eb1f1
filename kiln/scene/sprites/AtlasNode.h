// A node that draws the first quadsToDraw quads of its own texture atlas with one quad command. The
// texture is a grid of equal tiles; subclasses write one quad per tile they show in
// updateAtlasValues. Blending and colour handling follow the texture's premultiplied alpha.
#pragma once

#include "kiln/render/QuadCommand.h"
#include "kiln/scene/main/BlendProtocol.h"
#include "kiln/scene/main/Node.h"

#include <sys/types.h>

namespace kiln {

class Texture2D;
class TextureAtlas;

class AtlasNode : public Node, public TextureProtocol {
public:
    // Null when initWithTexture fails.
    static AtlasNode* create(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    ~AtlasNode() override;

    // False for a null texture, a tile side of 0 or less, or an atlas that cannot be made.
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    // Fills the quads; the atlas node itself writes none.
    virtual void updateAtlasValues() {}
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Measure the texture in pixels rather than points (from the next calculateMaxItems on).
    void setIgnoreContentScaleFactor(bool ignore) { _ignoreContentScaleFactor = ignore; }
    bool isIgnoreContentScaleFactor() const { return _ignoreContentScaleFactor; }

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    ssize_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }

    // Node. With opacity-modifies-RGB on, the stored colour is premultiplied by the displayed
    // opacity and getColor returns the colour as given.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

protected:
    AtlasNode() = default;

    // A texture without premultiplied alpha blends with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA); otherwise
    // the blend function is kept.
    void updateBlendFunc();
    // Tiles per row and column of the texture, truncated.
    void calculateMaxItems();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr; // owned
    bool _opacityModifyRGB = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    ssize_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

} // namespace kiln
