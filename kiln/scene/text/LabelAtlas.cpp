/*
 * Draws a string as a row of equal cells cut from one texture grid, one atlas quad per byte.
 * initWithString sizes the atlas to the text and stores the start character, then hands over to
 * setString. setString grows the atlas when it can, logs once per label when it cannot, and calls
 * updateAtlasValues to write each quad's texture coordinates, position and colour. updateColor
 * later repaints only the quads that show a cell.
 */
#include "kiln/scene/text/LabelAtlas.h"

#include "kiln/core/Log.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"

#include <algorithm>

namespace kiln {

LabelAtlas* LabelAtlas::create()
{
    auto* label = new LabelAtlas();
    label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                               int startCharMap)
{
    auto* label = new LabelAtlas();
    // On failure the label is deleted outright rather than autoreleased, so no pending release
    // refers to it.
    if (!label->initWithString(text, texture, itemWidth, itemHeight, startCharMap)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    // The capacity asked for is the text's byte count.
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size())))
        return false;
    // Set before setString because updateAtlasValues subtracts it from each byte to find the cell.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

void LabelAtlas::setString(const std::string& text)
{
    const auto length = static_cast<ptrdiff_t>(text.size());
    // Up to the atlas's limit; the characters past it are not drawn, which is said once for the label.
    const ptrdiff_t room = std::min(length, TextureAtlas::MAX_CAPACITY);
    // The first branch fires only when the atlas is too small and could not grow, the second only
    // when the text is longer than the limit itself. _fullReported keeps either message to one per
    // label, across all later strings.
    if (_textureAtlas && room > _textureAtlas->getCapacity() && !_textureAtlas->resizeCapacity(room) &&
        !_fullReported) {
        _fullReported = true;
        log("LabelAtlas: no room for %td characters; the label draws what its atlas holds", length);
    } else if (length > room && !_fullReported) {
        _fullReported = true;
        log("LabelAtlas: %td characters are more than the %td one draw indexes; the rest are not drawn", length,
            TextureAtlas::MAX_CAPACITY);
    }
    _string = text;
    updateAtlasValues();
    // The size counts every byte, including those past the atlas's capacity: 5 bytes of 16-by-24
    // cells give 80 by 24.
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    _quadsToDraw = length;
}

void LabelAtlas::updateAtlasValues()
{
    // A zero _itemsPerRow would also divide by zero in the row and column below.
    if (_itemsPerRow == 0 || !_textureAtlas || !_textureAtlas->getTexture())
        return;
    // Bytes past the atlas's capacity get no quad.
    const ptrdiff_t n = std::min<ptrdiff_t>(static_cast<ptrdiff_t>(_string.size()), _textureAtlas->getCapacity());
    if (n == 0)
        return;

    Texture2D* texture = _textureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Cell sides are in points and the texture is in pixels, so the sides are scaled unless the
    // label ignores the content scale.
    const float scale = _ignoreContentScaleFactor ? 1.0f : getRenderDirector()->getContentScaleFactor();
    const float cellWidth = static_cast<float>(_itemWidth) * scale;
    const float cellHeight = static_cast<float>(_itemHeight) * scale;
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    const auto cells = static_cast<unsigned>(_itemsPerRow) * static_cast<unsigned>(std::max(_itemsPerColumn, 0));

    TexturedQuad* quads = _textureAtlas->getQuads();
    for (ptrdiff_t i = 0; i < n; ++i) {
        TexturedQuad& quad = quads[i];
        // Bytes are unsigned here: the cell of a byte above 0x7F must not come out negative.
        const unsigned cell =
            (static_cast<unsigned char>(_string[static_cast<size_t>(i)]) - static_cast<unsigned>(_mapStartChar)) &
            0xFFu;
        // Example: with start '0', the byte '5' gives cell 5. A space gives (32 − 48) & 0xFF =
        // 240, which is beyond any grid of fewer cells.
        const float left = static_cast<float>(i * _itemWidth);
        const float right = static_cast<float>((i + 1) * _itemWidth);
        if (cell >= cells) {
            // A character the grid does not hold: an empty quad instead of texels beyond the texture.
            quad = TexturedQuad();
            quad.bl.color = quad.br.color = quad.tl.color = quad.tr.color = Color4B(0, 0, 0, 0);
            // All four corners at one point make a zero-width quad, which updateColor uses to
            // recognise it.
            quad.bl.position = quad.br.position = quad.tl.position = quad.tr.position = Vec3(left, 0.0f, 0.0f);
            continue;
        }
        // Example: cell 13 in a grid of 10 per row is row 1, column 3.
        const unsigned row = cell / static_cast<unsigned>(_itemsPerRow);
        const unsigned column = cell % static_cast<unsigned>(_itemsPerRow);
        // With 16-point cells at scale 1 in a 256-pixel texture, column 3 spans u 48/256 = 0.1875
        // to 0.25.
        const float u0 = cellWidth * static_cast<float>(column) / textureWide;
        const float u1 = u0 + cellWidth / textureWide;
        const float v0 = cellHeight * static_cast<float>(row) / textureHigh;
        const float v1 = v0 + cellHeight / textureHigh;

        // Top corners take v0 and bottom corners v1, so the cell's first texel row shows at the
        // top of a quad standing on y 0.
        quad.tl.texCoord = {u0, v0};
        quad.tr.texCoord = {u1, v0};
        quad.bl.texCoord = {u0, v1};
        quad.br.texCoord = {u1, v1};
        quad.bl.position = Vec3(left, 0.0f, 0.0f);
        quad.br.position = Vec3(right, 0.0f, 0.0f);
        quad.tl.position = Vec3(left, static_cast<float>(_itemHeight), 0.0f);
        quad.tr.position = Vec3(right, static_cast<float>(_itemHeight), 0.0f);
        quad.tl.color = quad.tr.color = quad.bl.color = quad.br.color = color;
    }
    // The quad count only grows here; quads past n from a longer earlier string are left as they
    // were.
    if (n > _textureAtlas->getTotalQuads())
        _textureAtlas->increaseTotalQuadsWith(n - _textureAtlas->getTotalQuads());
}

void LabelAtlas::updateColor()
{
    if (!_textureAtlas)
        return;
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Bounded by the quads the atlas counts as filled, which can be fewer than the string's bytes
    // when the atlas is full.
    const ptrdiff_t n = std::min<ptrdiff_t>(static_cast<ptrdiff_t>(_string.size()), _textureAtlas->getTotalQuads());
    TexturedQuad* quads = _textureAtlas->getQuads();
    for (ptrdiff_t i = 0; i < n; ++i) {
        TexturedQuad& quad = quads[i];
        // Empty quads of characters outside the grid stay transparent.
        if (quad.tl.position.x == quad.br.position.x)
            continue;
        quad.tl.color = quad.tr.color = quad.bl.color = quad.br.color = color;
    }
}

std::string LabelAtlas::getDescription() const
{
    return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

} // namespace kiln
