// Glyph images on 512 x 512 texture pages, with one letter definition per UTF-16 code unit telling
// where each image lies and how it sits on the line.
#pragma once

#include "kiln/core/Ref.h"

#include <string>
#include <unordered_map>

namespace kiln {

class Font;
class Texture2D;

struct FontLetterDefinition {
    unsigned short letterCode = 0;
    float U = 0.0f;       // left edge on the page, points
    float V = 0.0f;       // top edge on the page, points
    float width = 0.0f;   // points, padding included
    float height = 0.0f;  // points, padding included
    float offsetX = 0.0f; // from the pen, font pixels
    float offsetY = 0.0f; // from the line top, font pixels
    int textureID = 0;    // page
    bool validDefinition = false;
    int xAdvance = 0;
    int clipBottom = 0; // free space under the image down to the line's bottom (TrueType only)
};

class FontAtlas : public Ref {
public:
    static constexpr int kPageSize = 512;

    // Retains the font. Over a TrueType font it also makes the CPU page and page 0 (A8, or AI88 for
    // an outlined font); other fonts fill the atlas in their createFontAtlas.
    explicit FontAtlas(Font& font);
    ~FontAtlas() override;

    // Retains the texture and stores it as that page.
    void addTexture(Texture2D* texture, int page);
    // Null for a page that does not exist.
    Texture2D* getTexture(int page) const;
    int getPageCount() const { return int(_pageTextures.size()); }

    void addLetterDefinition(const FontLetterDefinition& definition);
    // True with a copy of the definition; otherwise false with only outDefinition.validDefinition
    // changed (to false).
    bool getLetterDefinitionForChar(unsigned short letterCode, FontLetterDefinition& outDefinition) const;

    // Renders the code units of text that have no definition yet into the current page (TrueType
    // atlases only; false otherwise) and uploads the rows it changed. Glyphs never cross a page's
    // edge: a row is as tall as its tallest glyph, a glyph that does not fit below opens a new page,
    // and one larger than a page gets an invalid definition.
    bool prepareLetterDefinitions(const std::u16string& text);

    float getCommonLineHeight() const { return _commonLineHeight; }
    void setCommonLineHeight(float height) { _commonLineHeight = height; }
    Font* getFont() const { return _font; }

private:
    bool addPage();
    void uploadRows(int fromY, int toY);

    std::unordered_map<int, Texture2D*> _pageTextures;
    std::unordered_map<unsigned short, FontLetterDefinition> _letterDefinitions;
    float _commonLineHeight = 0.0f;
    Font* _font = nullptr;
    int _currentPage = 0;
    unsigned char* _pageBuffer = nullptr;
    int _pageBufferSize = 0;
    int _bytesPerPixel = 1;
    float _penX = 0.0f;
    float _penY = 0.0f;
    float _rowHeight = 0.0f; // the tallest glyph of the row being filled, at least the line height
    float _letterPadding = 0.0f;
    int _fontAscender = 0;
};

} // namespace kiln
