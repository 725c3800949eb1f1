// The abstract source of glyphs behind a font atlas: TrueType faces, bitmap fonts and character maps.
#pragma once

#include "kiln/core/Ref.h"

#include <cstdint>
#include <string>

namespace kiln {

class FontAtlas;

// The characters a TrueType atlas renders when it is made.
enum class GlyphCollection : int32_t {
    DYNAMIC = 0, // none in advance: each character when first shown
    NEHE = 1,    // "!" to "~", then a space: 95 characters
    ASCII = 2,   // '"', '!', '#' to '~', U+00A1 to U+00FE, then a space: 189 characters
    CUSTOM = 3,  // the string the font was given
};

class Font : public Ref {
public:
    ~Font() override;

    // A new atlas over this font (one reference for the caller), or null.
    virtual FontAtlas* createFontAtlas() = 0;
    // A new[] array with one kerning adjustment per code unit (entry i applies before letter i; entry
    // 0 is 0) and outCount set to the number of units; null for empty text. The caller delete[]s it.
    virtual int* getHorizontalKernings(const std::u16string& text, int& outCount) const = 0;
    // UTF-8 text of the characters to pre-render, or null.
    virtual const char* getCurrentGlyphCollection() const;
    virtual int getFontMaxHeight() const { return 0; }

    // NEHE and ASCII drop the custom string; CUSTOM and DYNAMIC keep a copy of customGlyphs when it
    // is not null. The collection is stored in every case.
    void setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);
    GlyphCollection getGlyphCollection() const { return _usedGlyphs; }

    // The built-in collections' texts.
    static const char* glyphsNEHE();
    static const char* glyphsASCII();

protected:
    Font() = default;

    GlyphCollection _usedGlyphs = GlyphCollection::ASCII;
    char* _customGlyphs = nullptr;
};

} // namespace kiln
