// Bitmap fonts: a page image holding every glyph and a descriptor that places, offsets, advances and
// kerns them, in the BMFont text form or its binary form (beginning "BMF"). Descriptors are
// untrusted data: every read is bounded by the file.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Ref.h"
#include "kiln/scene/text/Font.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiln {

struct BMFontDef {
    uint32_t charID = 0;
    Rect rect; // pixels of the page image
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class BMFontConfiguration : public Ref {
public:
    // The cached configuration of that file, parsed on first use; null when it cannot be parsed.
    static BMFontConfiguration* loadFntConfig(const std::string& fntFile);
    // Releases every cached configuration.
    static void purgeCachedData();
    // A new, autoreleased configuration parsed from the file; null when it yields no character set.
    static BMFontConfiguration* create(const std::string& fntFile);

    BMFontConfiguration() = default;

    // Parses the file's bytes. Returns the character set, or null for an empty or unreadable file.
    const std::set<unsigned int>* parseConfigFile(const std::string& fntFile);
    // The same over bytes held in memory; fntFile names the descriptor, for the page image's folder.
    const std::set<unsigned int>* parseConfigData(const unsigned char* data, size_t size, const std::string& fntFile);

    // Characters ids above 0xFFFF and kerning pairs that name them are left out: letters are 16-bit.
    const BMFontDef* getFontDef(uint32_t charID) const;
    // Every definition in the order first read.
    std::vector<const BMFontDef*> getFontDefs() const;
    // The amount for the pair; false when the pair has none.
    bool getKerningAmount(unsigned short first, unsigned short second, int& amount) const;
    bool hasKerning() const { return !_kerningDictionary.empty(); }

    int getCommonHeight() const { return _commonHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    const std::string& getAtlasName() const { return _atlasName; }
    const std::set<unsigned int>* getCharacterSet() const { return _characterSet.get(); }

private:
    void setAtlasName(const std::string& page, const std::string& fntFile);

    void parseText(const std::string& text, const std::string& fntFile);
    void parseBinary(const unsigned char* data, size_t size, const std::string& fntFile);
    void addFontDef(const BMFontDef& def);
    void addKerning(uint32_t first, uint32_t second, int amount);

    std::unordered_map<uint32_t, BMFontDef> _fontDefDictionary;
    std::vector<uint32_t> _fontDefOrder;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint32_t, int> _kerningDictionary;
    std::unique_ptr<std::set<unsigned int>> _characterSet;
};

class FontAtlas;

class FontFNT : public Font {
public:
    // A new, autoreleased font; null when the descriptor cannot be parsed or its page image cannot be
    // loaded. imageOffset (points) shifts every glyph rectangle on the page.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);
    // Releases every cached descriptor (the director calls this when it resets).
    static void purgeCachedData();

    // A one-page atlas; null when the descriptor has no characters or no line height, or the page
    // image cannot be loaded.
    FontAtlas* createFontAtlas() override;
    int* getHorizontalKernings(const std::u16string& text, int& outCount) const override;
    int getHorizontalKerningForChars(unsigned short firstChar, unsigned short secondChar) const;

    BMFontConfiguration* getConfiguration() const { return _configuration; }

protected:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);
    ~FontFNT() override;

private:
    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
};

} // namespace kiln
