/*
 * Shares font atlases between users by a string key built from the font's source and settings.
 * Each getFontAtlas function builds its key and calls lookupOrMake, which hands out a cached atlas
 * with one more reference, or else makes, stores and returns a new one. The table keeps no
 * reference of its own: users give theirs back through releaseFontAtlas, and the atlas destructor
 * calls forgetFontAtlas to remove its entries.
 */
#include "kiln/scene/text/FontAtlasCache.h"

#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/FontAtlas.h"
#include "kiln/scene/text/FontCharMap.h"
#include "kiln/scene/text/FontFNT.h"
#include "kiln/scene/text/FontFreeType.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace kiln {

namespace {

// Holds no reference: an atlas has as many references as users, and a dying atlas removes itself.
std::unordered_map<std::string, FontAtlas*>& atlasTable()
{
    // Never destroyed: atlases may die during the program's exit.
    static auto* table = [] {
        auto* t = new std::unordered_map<std::string, FontAtlas*>();
        t->max_load_factor(1.0f);
        return t;
    }();
    return *table;
}

// The cached atlas retained for one more user, or one made by make() and stored.
template <typename Make>
FontAtlas* lookupOrMake(const std::string& key, Make make)
{
    auto& table = atlasTable();
    auto found = table.find(key);
    if (found != table.end()) {
        found->second->retain();
        return found->second;
    }
    // A failed make stores nothing, so the next request with this key tries again; a new atlas is
    // returned with the single reference its creator gave it.
    FontAtlas* atlas = make();
    if (atlas)
        table[key] = atlas;
    return atlas;
}

} // namespace

std::string FontAtlasCache::generateFontName(const std::string& fontFileName, int size, GlyphCollection glyphs,
                                             bool useDistanceField)
{
    std::string name = fontFileName;
    switch (glyphs) {
    case GlyphCollection::DYNAMIC:
        name += "_DYNAMIC_";
        break;
    case GlyphCollection::NEHE:
        name += "_NEHE_";
        break;
    case GlyphCollection::ASCII:
        name += "_ASCII_";
        break;
    case GlyphCollection::CUSTOM:
        name += "_CUSTOM_";
        break;
    }
    if (useDistanceField)
        name += "df";
    // Example: "a.ttf", 24 and DYNAMIC give "a.ttf_DYNAMIC_24", or "a.ttf_DYNAMIC_df24" with a
    // distance field.
    return name + std::to_string(size);
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig* config)
{
    if (!config)
        return nullptr;
    // A distance field is used only when outlineSize is below 1, and then the size is fixed at 50
    // divided by the content scale (25 at a scale of 2), whatever fontSize says.
    const bool useDistanceField = config->distanceFieldEnabled && config->outlineSize < 1;
    const int size =
        useDistanceField ? int(50.0f / Director::getInstance()->getContentScaleFactor()) : config->fontSize;
    // The key always says DYNAMIC and leaves out config->glyphs and customGlyphs, so configs that
    // differ only there get whichever atlas was made first.
    const std::string key = generateFontName(config->fontFilePath, size, GlyphCollection::DYNAMIC, useDistanceField) +
                            "_outline_" + std::to_string(config->outlineSize);
    return lookupOrMake(key, [&]() -> FontAtlas* {
        FontFreeType* font = FontFreeType::create(config->fontFilePath, size, config->glyphs, config->customGlyphs,
                                                  useDistanceField, config->outlineSize);
        return font ? font->createFontAtlas() : nullptr; // the atlas takes the font's reference
    });
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset)
{
    // The key depends on the file name only, so a later request with another imageOffset gets the
    // atlas made for the first one.
    return lookupOrMake(generateFontName(fontFileName, 0, GlyphCollection::CUSTOM, false), [&]() -> FontAtlas* {
        FontFNT* font = FontFNT::create(fontFileName, imageOffset);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapPlist(const std::string& plistFile)
{
    return lookupOrMake(generateFontName(plistFile, 0, GlyphCollection::CUSTOM, false), [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::create(plistFile);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight,
                                                      int startCharMap)
{
    if (!texture)
        return nullptr;
    char name[96];
    // The texture's name and the grid make up the key; texture 7 with 16, 24 and 32 gives
    // "name:7_16_24_32_CUSTOM_0".
    std::snprintf(name, sizeof name, "name:%u_%d_%d_%d", unsigned(texture->getName()), itemWidth, itemHeight,
                  startCharMap);
    return lookupOrMake(generateFontName(name, 0, GlyphCollection::CUSTOM, false), [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::createWithTexture(texture, itemWidth, itemHeight, startCharMap);
        return font ? font->createFontAtlas() : nullptr;
    });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMapFile(const std::string& charMapFile, int itemWidth, int itemHeight,
                                                   int startCharMap)
{
    // Only the file name enters the key; the item sizes and the start character do not.
    return lookupOrMake(generateFontName(charMapFile, 0, GlyphCollection::CUSTOM, false), [&]() -> FontAtlas* {
        FontCharMap* font = FontCharMap::createWithFile(charMapFile, itemWidth, itemHeight, startCharMap);
        return font ? font->createFontAtlas() : nullptr;
    });
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (!atlas)
        return false;
    auto& table = atlasTable();
    // Only an atlas found in the table is released; any other pointer is left alone, and false is
    // returned.
    const bool cached =
        std::any_of(table.begin(), table.end(), [atlas](const auto& entry) { return entry.second == atlas; });
    // The last reference destroys the atlas, and a dying atlas takes itself out of the table.
    if (cached)
        atlas->release();
    return cached;
}

FontAtlas* FontAtlasCache::findFontAtlas(const std::string& key)
{
    auto& table = atlasTable();
    auto found = table.find(key);
    // Unlike the getters, this takes no reference; the pointer stays valid only while some user
    // holds the atlas.
    return found == table.end() ? nullptr : found->second;
}

void FontAtlasCache::forgetFontAtlas(FontAtlas* atlas)
{
    auto& table = atlasTable();
    for (auto it = table.begin(); it != table.end();)
        it = it->second == atlas ? table.erase(it) : std::next(it);
}

} // namespace kiln
