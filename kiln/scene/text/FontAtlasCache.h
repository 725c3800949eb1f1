// Font atlases shared by every label that uses the same font with the same settings.
#pragma once

#include "kiln/core/Vec.h"
#include "kiln/scene/text/Font.h"

#include <string>

namespace kiln {

class FontAtlas;
class Texture2D;

// A label's request for a TrueType atlas.
struct TTFConfig {
    std::string fontFilePath;
    int fontSize = 12;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;

    TTFConfig() = default;
    TTFConfig(const std::string& path, int size = 12, GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
              const char* custom = nullptr, bool distanceField = false, int outline = 0)
        : fontFilePath(path), fontSize(size), glyphs(glyphCollection), customGlyphs(custom),
          distanceFieldEnabled(distanceField), outlineSize(outline)
    {}
};

// Every getter returns an atlas with one reference for the caller (a new atlas, or a cached one
// retained again), or null; give it back with releaseFontAtlas. Failures are not cached.
class FontAtlasCache {
public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig* config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMapPlist(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMapTexture(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMapFile(const std::string& charMapFile, int itemWidth, int itemHeight,
                                              int startCharMap);
    // Gives one reference back; the last one also removes the atlas from the cache. False for null
    // or an atlas the cache does not hold.
    static bool releaseFontAtlas(FontAtlas* atlas);

    // name + "_DYNAMIC_" / "_NEHE_" / "_ASCII_" / "_CUSTOM_" + ("df" for distance fields) + size.
    static std::string generateFontName(const std::string& fontFileName, int size, GlyphCollection glyphs,
                                        bool useDistanceField);

    // The atlas under key, or null (for tests).
    static FontAtlas* findFontAtlas(const std::string& key);

private:
    friend class FontAtlas;
    // Called by a dying atlas: no entry may point at it afterwards.
    static void forgetFontAtlas(FontAtlas* atlas);
};

} // namespace kiln
