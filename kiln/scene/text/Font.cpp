/*
 * Supplies the glyph text that a font atlas pre-renders: the two built-in collections are built
 * once on first use and kept in function-local statics, and a custom string is held as the font's
 * own heap copy.
 */
#include "kiln/scene/text/Font.h"

#include <cstring>
#include <string>

namespace kiln {

namespace {

std::string makeNEHE()
{
    std::string s;
    for (char c = '!'; c <= '~'; ++c)
        s += c;
    return s + ' ';
}

std::string makeASCII()
{
    std::string s = "\"!";
    for (char c = '#'; c <= '~'; ++c)
        s += c;
    // Each code point from 0xA1 to 0xFE is written as two UTF-8 bytes; for 0xA1, 0xC0 | 2 gives
    // 0xC2 and 0x80 | 0x21 gives 0xA1.
    for (unsigned cp = 0xA1; cp <= 0xFE; ++cp) { // two bytes of UTF-8 each
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    }
    return s + ' ';
}

} // namespace

const char* Font::glyphsNEHE()
{
    static const std::string text = makeNEHE();
    return text.c_str();
}

const char* Font::glyphsASCII()
{
    static const std::string text = makeASCII();
    return text.c_str();
}

Font::~Font() { delete[] _customGlyphs; }

const char* Font::getCurrentGlyphCollection() const
{
    if (_customGlyphs)
        return _customGlyphs;
    switch (_usedGlyphs) {
    case GlyphCollection::NEHE:
        return glyphsNEHE();
    case GlyphCollection::ASCII:
        return glyphsASCII();
    default:
        return nullptr;
    }
}

void Font::setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs)
{
    char* copy = nullptr;
    if ((glyphs == GlyphCollection::CUSTOM || glyphs == GlyphCollection::DYNAMIC) && customGlyphs) {
        const size_t length = std::strlen(customGlyphs);
        // The copy is made before the old buffer is freed, so passing this font's own current
        // glyph text still works; the copy ends in two zero bytes.
        copy = new char[length + 2];
        std::memcpy(copy, customGlyphs, length);
        copy[length] = copy[length + 1] = '\0';
    }
    delete[] _customGlyphs;
    _customGlyphs = copy;
    _usedGlyphs = glyphs;
}

} // namespace kiln
