/*
 * Builds character-map fonts from a property list, an image file or a texture, and turns one into
 * an atlas whose only page is that texture cut into equal cells. Both file loaders end in
 * createWithTexture. createFontAtlas numbers the cells row by row from the first character, and
 * kerning is zero for every pair.
 */
#include "kiln/scene/text/FontCharMap.h"

#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/core/Value.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/FontAtlas.h"

namespace kiln {

namespace {

// The page image through the director's texture cache; null without one.
Texture2D* addImage(const std::string& path)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    return cache ? cache->addImage(path) : nullptr;
}

const Value& entry(const ValueMap& dict, const char* key)
{
    // A missing key returns this shared empty Value instead of inserting into the map, so an
    // absent field reads as that empty Value.
    static const Value none;
    auto found = dict.find(key);
    return found == dict.end() ? none : found->second;
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(plistFile);
    const size_t slash = path.find_last_of('/');
    // The folder keeps its trailing slash so the texture name can be appended directly; a bare
    // list name gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const ValueMap dict = files->getValueMapFromFile(path);
    const std::string textureFilename = entry(dict, "textureFilename").asString();
    if (textureFilename.empty())
        return nullptr;
    if (!FileUtils::isConfinedRelativeName(textureFilename)) {
        log("FontCharMap: %s names a texture outside its folder: %s", plistFile.c_str(), textureFilename.c_str());
        return nullptr;
    }
    Texture2D* texture = addImage(folder + textureFilename);
    if (!texture)
        return nullptr;
    const float scale = Director::getInstance()->getContentScaleFactor();
    // The list gives cell sizes in pixels and the atlas works in points: an itemWidth of 32 at
    // content scale 2 becomes 16, truncated.
    const int width = int(float(entry(dict, "itemWidth").asInt()) / scale);
    const int height = int(float(entry(dict, "itemHeight").asInt()) / scale);
    return createWithTexture(texture, width, height, entry(dict, "firstChar").asInt());
}

FontCharMap* FontCharMap::createWithFile(const std::string& charMapFile, int itemWidth, int itemHeight,
                                         int startCharMap)
{
    Texture2D* texture = addImage(charMapFile);
    return texture ? createWithTexture(texture, itemWidth, itemHeight, startCharMap) : nullptr;
}

FontCharMap* FontCharMap::createWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    if (!texture)
        return nullptr;
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    font->autorelease();
    return font;
}

FontAtlas* FontCharMap::createFontAtlas()
{
    auto* atlas = new FontAtlas(*this);
    atlas->setCommonLineHeight(float(_itemHeight));
    // A cell size of zero or less would divide by zero below, so such a map gets a line height and
    // its page but no letters.
    if (_itemWidth > 0 && _itemHeight > 0) {
        const Size size = _texture->getContentSize();
        // Only whole cells count: a 100-point-wide texture with 30-point cells has 3 columns and
        // 10 unused points.
        const int rows = int(size.height / float(_itemHeight));
        const int columns = int(size.width / float(_itemWidth));
        // The advance is scaled back to pixels while U, V, width and height stay in points.
        const int advance = int(float(_itemWidth) * Director::getInstance()->getContentScaleFactor());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // With first character 32 and 16 columns, row 2 column 3 gets 32 + 2*16 + 3 = 67.
                const long code = long(_mapStartChar) + long(r) * columns + c;
                if (code < 0)
                    continue;
                if (code > 0xFFFF) // letters are 16-bit: later cells would replace earlier ones
                    break;
                FontLetterDefinition letter;
                letter.letterCode = static_cast<unsigned short>(code);
                letter.U = float(_itemWidth * c);
                letter.V = float(_itemHeight * r);
                letter.width = float(_itemWidth);
                letter.height = float(_itemHeight);
                letter.validDefinition = true;
                letter.xAdvance = advance;
                atlas->addLetterDefinition(letter);
            }
        }
    }
    atlas->addTexture(_texture, 0);
    return atlas;
}

int* FontCharMap::getHorizontalKernings(const std::u16string& text, int& outCount) const
{
    outCount = int(text.size());
    // One zero per character in a new[] array the caller deletes; empty text gives null with a
    // count of 0.
    return outCount == 0 ? nullptr : new int[size_t(outCount)]();
}

} // namespace kiln
