// A character map: one texture cut into a grid of equal cells holding consecutive character codes
// from a first character on, left to right and top to bottom.
#pragma once

#include "kiln/scene/text/Font.h"

#include <string>

namespace kiln {

class Texture2D;

class FontCharMap : public Font {
public:
    // From a property list with "textureFilename" (relative to the list's folder), "itemWidth" and
    // "itemHeight" (pixels) and "firstChar". Null when the image cannot be loaded. Autoreleased.
    static FontCharMap* create(const std::string& plistFile);
    // Cell size in points as given. Null when the image cannot be loaded. Autoreleased.
    static FontCharMap* createWithFile(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    // The texture is not retained: the texture cache or the caller keeps it alive until the atlas
    // holds it. Null for a null texture. Autoreleased.
    static FontCharMap* createWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    // The texture as page 0 and one definition per cell; a cell size of 0 or less gives no letters,
    // and codes stop at 0xFFFF.
    FontAtlas* createFontAtlas() override;
    int* getHorizontalKernings(const std::u16string& text, int& outCount) const override;

protected:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
        : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight)
    {}

private:
    Texture2D* _texture;
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace kiln
