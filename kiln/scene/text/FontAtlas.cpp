/*
 * Packs glyph bitmaps from a TrueType font into a CPU page buffer and mirrors that buffer on one
 * GPU texture per 512-pixel page. The constructor sizes the buffer and creates page 0.
 * prepareLetterDefinitions then renders each unknown code unit at the pen, moves the pen along
 * rows and down pages, and uploads only the rows it touched. Atlases over other fonts get their
 * pages and definitions through addTexture and addLetterDefinition instead.
 */
#include "kiln/scene/text/FontAtlas.h"

#include "kiln/core/Geometry.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/FontAtlasCache.h"
#include "kiln/scene/text/FontFreeType.h"

#include <algorithm>
#include <cstring>

namespace kiln {

FontAtlas::FontAtlas(Font& font) : _font(&font)
{
    _font->retain();
    auto* freeType = dynamic_cast<FontFreeType*>(_font);
    if (!freeType)
        return;
    _commonLineHeight = float(freeType->getFontMaxHeight());
    _rowHeight = _commonLineHeight;
    _fontAscender = freeType->getFontAscender();
    // A distance-field font pads each glyph by twice the map spread, half of it on each side.
    _letterPadding = freeType->isDistanceFieldEnabled() ? float(2 * FontFreeType::DistanceMapSpread) : 0.0f;
    _bytesPerPixel = freeType->getOutlineSize() > 0.0f ? 2 : 1;
    // With an outline there are two bytes per pixel, so the buffer takes 512 * 512 * 2 = 524288
    // bytes.
    _pageBufferSize = kPageSize * kPageSize * _bytesPerPixel;
    _pageBuffer = new unsigned char[size_t(_pageBufferSize)];
    std::memset(_pageBuffer, 0, size_t(_pageBufferSize));
    if (!addPage()) { // no usable page: the atlas renders nothing
        delete[] _pageBuffer;
        _pageBuffer = nullptr;
    }
}

FontAtlas::~FontAtlas()
{
    // The atlas is dropped from the cache table first, so the table never keeps a pointer to a
    // destroyed atlas.
    FontAtlasCache::forgetFontAtlas(this);
    _font->release();
    for (auto& page : _pageTextures)
        page.second->release();
    delete[] _pageBuffer;
}

bool FontAtlas::addPage()
{
    auto* texture = new Texture2D();
    const auto format = _bytesPerPixel == 2 ? Texture2D::PixelFormat::AI88 : Texture2D::PixelFormat::A8;
    const bool ok = texture->initWithData(_pageBuffer, _pageBufferSize, format, kPageSize, kPageSize,
                                          Size(float(kPageSize), float(kPageSize)));
    if (ok) {
        texture->setAntiAliasTexParameters();
        addTexture(texture, _currentPage);
    }
    // Drops the creation reference; on success, addTexture's retain keeps the page alive.
    texture->release();
    return ok;
}

void FontAtlas::uploadRows(int fromY, int toY)
{
    // toY is clamped to the page height; a fromY of 40 with two bytes per pixel starts the upload
    // at byte 40 * 512 * 2 = 40960.
    toY = std::min(toY, kPageSize);
    if (fromY < 0 || toY <= fromY)
        return;
    if (Texture2D* page = getTexture(_currentPage))
        page->updateWithData(_pageBuffer + size_t(fromY) * kPageSize * _bytesPerPixel, 0, fromY, kPageSize,
                             toY - fromY);
}

void FontAtlas::addTexture(Texture2D* texture, int page)
{
    if (!texture)
        return;
    // Retaining before the old entry is released keeps a texture alive when it is stored again on
    // its own page.
    texture->retain();
    auto found = _pageTextures.find(page);
    if (found != _pageTextures.end()) {
        found->second->release();
        found->second = texture;
    } else {
        _pageTextures.emplace(page, texture);
    }
}

Texture2D* FontAtlas::getTexture(int page) const
{
    auto found = _pageTextures.find(page);
    return found == _pageTextures.end() ? nullptr : found->second;
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& definition)
{
    _letterDefinitions[definition.letterCode] = definition;
}

bool FontAtlas::getLetterDefinitionForChar(unsigned short letterCode, FontLetterDefinition& outDefinition) const
{
    auto found = _letterDefinitions.find(letterCode);
    if (found == _letterDefinitions.end()) {
        outDefinition.validDefinition = false;
        return false;
    }
    outDefinition = found->second;
    return true;
}

bool FontAtlas::prepareLetterDefinitions(const std::u16string& text)
{
    auto* freeType = dynamic_cast<FontFreeType*>(_font);
    if (!freeType || !_pageBuffer)
        return false;

    const float pad = _letterPadding;
    const float half = pad / 2.0f;
    const float scale = Director::getInstance()->getContentScaleFactor();
    const float baseline = float(int(_commonLineHeight - float(_fontAscender)));
    const float page = float(kPageSize);
    float startY = _penY;
    bool written = false;

    for (char16_t unit : text) {
        const auto code = static_cast<unsigned short>(unit);
        // Code units with any definition, valid or not, are skipped, so repeats and glyphs too
        // large for a page are not rendered again.
        if (_letterDefinitions.count(code))
            continue;
        FontLetterDefinition definition;
        definition.letterCode = code;
        long width = 0, height = 0;
        Rect rect;
        int advance = 0;
        unsigned char* bitmap = freeType->getGlyphBitmap(code, width, height, rect, advance);
        if (!bitmap || width <= 0 || height <= 0) {
            definition.xAdvance = advance;
            // A blank glyph, such as a space, is valid only when it advances the pen.
            definition.validDefinition = advance != 0;
            _penX += 1.0f;
            _letterDefinitions[code] = definition;
            continue;
        }
        // The image is packed at the size it is copied at: the bitmap's, plus the padding.
        const float paddedW = float(width) + pad;
        const float paddedH = float(height) + pad;
        definition.xAdvance = advance;
        // Its definition is still stored, as invalid, so later text does not retry it.
        if (paddedW > page || paddedH > page) { // larger than a page: cannot be shown
            _letterDefinitions[code] = definition;
            continue;
        }
        definition.offsetX = half + rect.origin.x;
        definition.offsetY = float(_fontAscender) + rect.origin.y - half;
        definition.clipBottom = int(baseline - (half + paddedH + rect.origin.y));

        bool newRow = false;
        if (_penX + paddedW > page) {
            _penY += _rowHeight;
            _penX = 0.0f;
            _rowHeight = _commonLineHeight;
            newRow = true;
        }
        // A new page opens when a fresh row leaves less than a line height, or when the glyph's
        // height does not fit below the pen; rows already written to the old page are uploaded
        // first.
        if ((newRow && _penY + _commonLineHeight >= page) || _penY + paddedH > page) {
            if (written)
                uploadRows(int(startY), kPageSize);
            written = false;
            std::memset(_pageBuffer, 0, size_t(_pageBufferSize));
            ++_currentPage;
            _penX = _penY = 0.0f;
            _rowHeight = _commonLineHeight;
            startY = 0.0f;
            if (!addPage()) { // GL refused a page: stop here, the letter stays unknown
                --_currentPage;
                return false;
            }
        }

        freeType->renderCharAt(_pageBuffer, int(_penX), int(_penY), bitmap, width, height);
        written = true;
        // The pen moves in pixels, while U, V and the size are stored in points: at a content
        // scale of 2, a pen x of 100 gives U = 50.
        definition.U = _penX / scale;
        definition.V = _penY / scale;
        definition.width = paddedW / scale;
        definition.height = paddedH / scale;
        definition.textureID = _currentPage;
        definition.validDefinition = true;
        _rowHeight = std::max(_rowHeight, paddedH);
        _penX += paddedW + 1.0f;
        _letterDefinitions[code] = definition;
    }
    if (written)
        uploadRows(int(startY), int(_penY + _rowHeight));
    return true;
}

} // namespace kiln
