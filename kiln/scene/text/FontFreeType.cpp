/*
 * Renders glyphs through FreeType for font atlases: plain coverage images, two-channel outlined
 * images and signed distance fields. One FreeType library is shared by all fonts with a user
 * count, and a shutdown asked for while fonts hold it waits for the last to leave. Font file bytes
 * are shared by name with a use count, because faces read them in place. create builds the stroker
 * in the constructor when an outline is asked for, then opens the face; getGlyphBitmap makes a
 * glyph's image and renderCharAt copies one into a page, expanding it into a distance field when
 * enabled.
 */
#include "kiln/scene/text/FontFreeType.h"

#include "kiln/core/Data.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/StringUtils.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/FontAtlas.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace kiln {

namespace {

// ---- The library and the shared font files ------------------------------------------------------

FT_Library s_library = nullptr;
int s_libraryUsers = 0;         // fonts holding a face or a stroker
bool s_shutdownPending = false; // shutdown asked for while fonts were alive

FT_Library acquireLibrary()
{
    // Made on first demand; a failed init leaves it null so the next call tries again.
    if (!s_library && FT_Init_FreeType(&s_library) != 0)
        s_library = nullptr;
    if (s_library) {
        ++s_libraryUsers;
        // A new user cancels a pending shutdown, since the library is in use again.
        s_shutdownPending = false;
    }
    return s_library;
}

void releaseLibrary()
{
    // The last user out carries out a pending shutdown; otherwise the library stays for later
    // fonts.
    if (--s_libraryUsers == 0 && s_shutdownPending) {
        FT_Done_FreeType(s_library);
        s_library = nullptr;
        s_shutdownPending = false;
    }
}

struct FontDataEntry {
    Data data;
    int count = 0;
};

std::unordered_map<std::string, FontDataEntry>& fontDataTable()
{
    // Never destroyed: fonts may die during the program's exit.
    static auto* table = [] {
        auto* t = new std::unordered_map<std::string, FontDataEntry>();
        t->max_load_factor(1.0f);
        return t;
    }();
    return *table;
}

} // namespace

bool FontFreeType::packCoverage(const FT_Bitmap& bitmap, unsigned char* out)
{
    const int width = int(bitmap.width);
    const int rows = int(bitmap.rows);
    const int pitch = bitmap.pitch;
    // With a negative pitch the top row is taken as the last in memory, and each later row steps
    // back by the pitch.
    const unsigned char* first = pitch >= 0 ? bitmap.buffer : bitmap.buffer + size_t(-pitch) * size_t(rows - 1);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = first + std::ptrdiff_t(y) * pitch;
        // Output rows are packed to exactly width bytes, one coverage byte per pixel.
        unsigned char* dst = out + size_t(y) * size_t(width);
        switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            // Other gray depths are stretched to 0..255: with 16 levels, 15 gives 255 and 8 gives
            // 8*255/15 = 136.
            if (bitmap.num_grays == 256)
                std::memcpy(dst, row, size_t(width));
            else
                for (int x = 0; x < width; ++x)
                    dst[x] = (unsigned char)(std::min(255, row[x] * 255 / std::max(1, int(bitmap.num_grays) - 1)));
            break;
        case FT_PIXEL_MODE_MONO:
            for (int x = 0; x < width; ++x)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        case FT_PIXEL_MODE_GRAY2:
            for (int x = 0; x < width; ++x)
                dst[x] = (unsigned char)(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
            break;
        case FT_PIXEL_MODE_GRAY4:
            for (int x = 0; x < width; ++x)
                dst[x] = (unsigned char)(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
            break;
        default:
            // Any other pixel mode is refused, and getGlyphBitmap then fails the glyph.
            return false;
        }
    }
    return true;
}

// ---- Creation -----------------------------------------------------------------------------------

FontFreeType* FontFreeType::create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline)
{
    auto* font = new FontFreeType(distanceFieldEnabled, outline);
    font->setCurrentGlyphCollection(glyphs, customGlyphs);
    // An outline asked for without a stroker, or a face that will not open, releases the font and
    // returns null.
    if ((font->_outlineSize > 0.0f && !font->_stroker) || !font->createFontObject(fontName, fontSize)) {
        font->release();
        return nullptr;
    }
    return font;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline)
    : _distanceFieldEnabled(distanceFieldEnabled), _outlineSize(float(outline))
{
    if (_outlineSize <= 0.0f) {
        _outlineSize = 0.0f;
        return;
    }
    // Points to pixels, then 26.6 fixed point for the stroker: outline 1 at scale 2 is 2 pixels,
    // 128 units.
    _outlineSize *= Director::getInstance()->getContentScaleFactor();
    FT_Library library = acquireLibrary();
    if (!library)
        return;
    // Set before the stroker is tried, so the destructor gives the library back even when
    // FT_Stroker_New fails.
    _holdsLibrary = true;
    if (FT_Stroker_New(library, &_stroker) != 0) {
        _stroker = nullptr;
        return;
    }
    FT_Stroker_Set(_stroker, FT_Fixed(_outlineSize * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
}

FontFreeType::~FontFreeType()
{
    // The face closes before the shared bytes may be erased below, since a memory face reads from
    // them.
    if (_stroker)
        FT_Stroker_Done(_stroker);
    if (_fontRef)
        FT_Done_Face(_fontRef);
    if (_holdsLibrary)
        releaseLibrary();
    if (_holdsFontData) {
        auto& table = fontDataTable();
        auto found = table.find(_fontName);
        if (found != table.end() && --found->second.count <= 0)
            table.erase(found);
    }
}

bool FontFreeType::createFontObject(const std::string& fontName, int fontSize)
{
    _fontName = fontName;
    auto& table = fontDataTable();
    auto found = table.find(fontName);
    if (found == table.end()) {
        // The entry is counted before the file is read, so even a failed read is matched by the
        // destructor's decrement.
        found = table.emplace(fontName, FontDataEntry()).first;
        found->second.count = 1;
        _holdsFontData = true;
        found->second.data = FileUtils::getInstance()->getDataFromFile(fontName);
    } else {
        ++found->second.count;
        _holdsFontData = true;
    }
    const Data& bytes = found->second.data;
    // Unreadable data stays in the table, so other fonts of that name fail too until every holder
    // is gone.
    if (bytes.isNull())
        return false;

    const double pixels = double(fontSize) * double(Director::getInstance()->getContentScaleFactor());
    // Zero, negative, NaN or sizes above kMaxFontSize are refused; the negated test also catches
    // NaN.
    if (!(pixels > 0.0) || pixels > double(kMaxFontSize))
        return false;
    // 12 points at scale 2 are 24 pixels, 1536 units of 26.6.
    const FT_F26Dot6 size = FT_F26Dot6(pixels * 64.0);
    if (size <= 0)
        return false;

    // Outlined fonts already hold the library from the constructor; others take it here, once.
    if (!_holdsLibrary) {
        if (!acquireLibrary())
            return false;
        _holdsLibrary = true;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(s_library, bytes.getBytes(), FT_Long(bytes.getSize()), 0, &face) != 0)
        return false;
    // Stored before the checks below so the destructor closes the face even when they fail.
    _fontRef = face;
    // At 72 dpi 26.6 units equal pixels; faces without a Unicode charmap or with zero line height
    // are refused.
    return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 && FT_Set_Char_Size(face, size, size, 72, 72) == 0 &&
           face->size->metrics.height > 0;
}

void FontFreeType::shutdownFreeType()
{
    if (!s_library)
        return;
    // With no users the library goes now; otherwise releaseLibrary ends it when the last user
    // leaves.
    if (s_libraryUsers == 0) {
        FT_Done_FreeType(s_library);
        s_library = nullptr;
        s_shutdownPending = false;
    } else {
        s_shutdownPending = true;
    }
}

int FontFreeType::getFontDataUseCount(const std::string& fontName)
{
    auto& table = fontDataTable();
    auto found = table.find(fontName);
    return found == table.end() ? 0 : found->second.count;
}

// ---- Atlas and metrics --------------------------------------------------------------------------

FontAtlas* FontFreeType::createFontAtlas()
{
    auto* atlas = new FontAtlas(*this);
    if (!atlas->getTexture(0)) {
        atlas->release();
        release();
        return nullptr;
    }
    // Fixed collections are rendered into the atlas at once; DYNAMIC prepares nothing here.
    if (_usedGlyphs != GlyphCollection::DYNAMIC) {
        if (const char* glyphs = getCurrentGlyphCollection()) {
            std::u16string utf16;
            if (StringUtils::UTF8ToUTF16(glyphs, utf16))
                atlas->prepareLetterDefinitions(utf16);
        }
    }
    release();
    return atlas;
}

// Metrics are 26.6 fixed point; the shift drops the fraction.
int FontFreeType::getFontMaxHeight() const { return _fontRef ? int(_fontRef->size->metrics.height >> 6) : 0; }

int FontFreeType::getFontAscender() const { return _fontRef ? int(_fontRef->size->metrics.ascender >> 6) : 0; }

int* FontFreeType::getHorizontalKernings(const std::u16string& text, int& outCount) const
{
    // Without a face, outCount is left as it was.
    if (!_fontRef)
        return nullptr;
    outCount = int(text.size());
    if (outCount == 0)
        return nullptr;
    int* kernings = new int[size_t(outCount)]();
    // Entry i kerns characters i-1 and i, filled only when the face carries kerning; entry 0 stays
    // 0.
    if (FT_HAS_KERNING(_fontRef) && outCount > 1)
        for (int i = 1; i < outCount; ++i)
            kernings[i] = getHorizontalKerningForChars(text[size_t(i) - 1], text[size_t(i)]);
    return kernings;
}

int FontFreeType::getHorizontalKerningForChars(unsigned short firstChar, unsigned short secondChar) const
{
    if (!_fontRef)
        return 0;
    const FT_UInt first = FT_Get_Char_Index(_fontRef, firstChar);
    const FT_UInt second = FT_Get_Char_Index(_fontRef, secondChar);
    if (!first || !second)
        return 0;
    FT_Vector kerning{0, 0};
    if (FT_Get_Kerning(_fontRef, first, second, FT_KERNING_DEFAULT, &kerning) != 0)
        return 0;
    // 26.6 units to pixels, rounding down: -96 units, -1.5 pixels, gives -2.
    return int(kerning.x >> 6);
}

// ---- Glyph images -------------------------------------------------------------------------------

unsigned char* FontFreeType::getGlyphBitmap(unsigned short code, long& outWidth, long& outHeight, Rect& outRect,
                                            int& xAdvance)
{
    // On failure the rect is empty and the advance 0; outWidth and outHeight keep what they last
    // held.
    auto fail = [&]() -> unsigned char* {
        outRect.size = Size(0, 0);
        xAdvance = 0;
        return nullptr;
    };
    if (!_fontRef)
        return fail();
    const FT_UInt glyph = FT_Get_Char_Index(_fontRef, code);
    if (!glyph)
        return fail();
    FT_Int32 flags = FT_LOAD_RENDER;
    if (_distanceFieldEnabled)
        flags |= FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT;
    if (FT_Load_Glyph(_fontRef, glyph, flags) != 0)
        return fail();
    const FT_GlyphSlot slot = _fontRef->glyph;
    xAdvance = int(slot->metrics.horiAdvance >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    const long width = long(bitmap.width);
    const long height = long(bitmap.rows);
    // The image is placed and packed by the rendered bitmap, which may be a pixel or two larger
    // than the metrics say.
    outRect.origin = Vec2(float(slot->bitmap_left), float(-slot->bitmap_top));
    outRect.size = Size(float(width), float(height));
    outWidth = width;
    outHeight = height;

    std::vector<unsigned char> glyphCoverage(size_t(width) * size_t(height));
    if (width > 0 && height > 0 && !packCoverage(bitmap, glyphCoverage.data()))
        return fail();

    if (_outlineSize <= 0.0f) {
        if (width == 0 || height == 0) { // nothing to show, such as a space
            outRect.size = Size(0, 0);
            return nullptr;
        }
        // The image stays in _glyphImage until the next call overwrites it; the swap avoids a
        // copy.
        _glyphImage.swap(glyphCoverage);
        return _glyphImage.data();
    }

    // Outlined glyphs advance by the outline on both sides: advance 10 with a 2-pixel outline
    // gives 14.
    const int advance = int(2.0f * _outlineSize + float(xAdvance));
    FT_BBox bbox{0, 0, 0, 0};
    unsigned char* outline = getGlyphBitmapWithOutline(code, bbox);
    if (!outline) {
        // Without an outline image, an empty glyph such as a space still gets the widened advance;
        // a visible glyph fails.
        if (width == 0 || height == 0) { // an empty outline: a space keeps its (widened) advance
            outRect.size = Size(0, 0);
            outWidth = outHeight = 0;
            xAdvance = advance;
            return nullptr;
        }
        return fail();
    }
    const long ow = long((bbox.xMax - bbox.xMin) >> 6);
    const long oh = long((bbox.yMax - bbox.yMin) >> 6);
    const long bw = std::max(ow, width);
    const long bh = std::max(oh, height);
    // Both images are centred in a box as large as the larger of them each way, two bytes per
    // pixel.
    _glyphImage.assign(size_t(bw) * size_t(bh) * 2, 0);
    for (long y = 0; y < oh; ++y)
        for (long x = 0; x < ow; ++x)
            _glyphImage[size_t(((bh - oh) / 2 + y) * bw + (bw - ow) / 2 + x) * 2] = outline[y * ow + x];
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            _glyphImage[size_t(((bh - height) / 2 + y) * bw + (bw - width) / 2 + x) * 2 + 1] =
                glyphCoverage[size_t(y * width + x)];
    // The outline buffer came from new[] in getGlyphBitmapWithOutline and is owned here.
    delete[] outline;
    // The box is placed by the outline's grid-fitted bounds in pixels, its top at minus the
    // bounds' top.
    outRect.origin = Vec2(float(bbox.xMin >> 6), float(-(bbox.yMax >> 6)));
    outRect.size = Size(float(bw), float(bh));
    xAdvance = advance;
    outWidth = bw;
    outHeight = bh;
    return _glyphImage.data();
}

unsigned char* FontFreeType::getGlyphBitmapWithOutline(unsigned short code, FT_BBox& bbox)
{
    if (!_fontRef || !_stroker)
        return nullptr;
    const FT_UInt index = FT_Get_Char_Index(_fontRef, code);
    if (!index || FT_Load_Glyph(_fontRef, index, FT_LOAD_NO_BITMAP) != 0 ||
        _fontRef->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_fontRef->glyph, &glyph) != 0)
        return nullptr;
    unsigned char* image = nullptr;
    // Inside 0 keeps the outer border of the stroke; destroy 1 replaces glyph with the stroked
    // one, freed below either way.
    if (FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &bbox);
        const long width = long((bbox.xMax - bbox.xMin) >> 6);
        const long rows = long((bbox.yMax - bbox.yMin) >> 6);
        if (width > 0 && rows > 0) {
            image = new unsigned char[size_t(width) * size_t(rows)]();
            FT_Bitmap bitmap;
            std::memset(&bitmap, 0, sizeof bitmap);
            bitmap.buffer = image;
            bitmap.width = unsigned(width);
            bitmap.rows = unsigned(rows);
            bitmap.pitch = int(width);
            bitmap.num_grays = 256;
            bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
            // Shifting the box's lower-left corner to the origin renders the outline into the
            // buffer from (0, 0).
            FT_Outline_Translate(outline, -bbox.xMin, -bbox.yMin);
            // A failed render frees the zeroed buffer and returns null.
            if (FT_Outline_Get_Bitmap(s_library, outline, &bitmap) != 0) {
                delete[] image;
                image = nullptr;
            }
        }
    }
    FT_Done_Glyph(glyph);
    return image;
}

void FontFreeType::renderCharAt(unsigned char* page, int x, int y, const unsigned char* bitmap, long width, long height)
{
    constexpr long kPage = FontAtlas::kPageSize;
    if (!page || !bitmap || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    if (_distanceFieldEnabled) {
        // The field is the glyph grown by DistanceMapSpread on every side: a 10 x 12 glyph fills
        // 10 + 2s by 12 + 2s for spread s.
        const long w = width + 2 * DistanceMapSpread;
        const long h = height + 2 * DistanceMapSpread;
        // Images running past the page edge are dropped whole, not clipped.
        if (x + w > kPage || y + h > kPage)
            return;
        unsigned char* map = makeDistanceMap(bitmap, width, height);
        if (!map)
            return;
        for (long row = 0; row < h; ++row)
            std::memcpy(page + (y + row) * kPage + x, map + row * w, size_t(w));
        // free, because makeDistanceMap allocates with malloc.
        std::free(map);
    } else if (_outlineSize > 0.0f) {
        if (x + width > kPage || y + height > kPage)
            return;
        for (long row = 0; row < height; ++row)
            std::memcpy(page + 2 * (x + (y + row) * kPage), bitmap + row * width * 2, size_t(width) * 2);
    } else {
        if (x + width > kPage || y + height > kPage)
            return;
        for (long row = 0; row < height; ++row)
            std::memcpy(page + (y + row) * kPage + x, bitmap + row * width, size_t(width));
    }
}

// ---- Distance fields ----------------------------------------------------------------------------

void computeGradient(const double* img, int w, int h, double* gx, double* gy)
{
    constexpr double kSqrt2 = 1.4142136;
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            // Only partly covered pixels get a gradient; the outer ring is skipped because the 3 x
            // 3 stencil needs every neighbour.
            if (img[k] > 0.0 && img[k] < 1.0) {
                // A Sobel-like stencil weighting straight neighbours by the square root of 2, then
                // normalised to unit length.
                gx[k] = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + kSqrt2 * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + kSqrt2 * img[k + w] +
                        img[k + w + 1];
                const double length = std::sqrt(gx[k] * gx[k] + gy[k] * gy[k]);
                if (length > 0.0) {
                    gx[k] /= length;
                    gy[k] /= length;
                }
            }
        }
    }
}

double edgeDistance(double gx, double gy, double a)
{
    // An axis-aligned or missing gradient makes the edge a straight line across the pixel:
    // coverage 0.25 lies 0.25 from the centre.
    if (gx == 0.0 || gy == 0.0)
        return 0.5 - a;
    const double length = std::sqrt(gx * gx + gy * gy);
    gx = std::fabs(gx / length);
    gy = std::fabs(gy / length);
    // Folding the direction into gx ≥ gy ≥ 0 leaves three cases by coverage.
    if (gx < gy)
        std::swap(gx, gy);
    // a1 is the coverage at which the edge reaches a corner: below it the covered part is a corner
    // triangle, above 1 - a1 the uncovered part is, and between them the edge crosses two opposite
    // sides.
    const double a1 = 0.5 * gy / gx;
    if (a < a1)
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    if (a < 1.0 - a1)
        return (0.5 - a) * gx;
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

namespace {

// The distance from pixel c to the edge inside the pixel (xi, yi) away from it.
double distanceAA(const double* img, const double* gx, const double* gy, int w, int c, int xi, int yi)
{
    const int closest = c - xi - yi * w;
    const double a = std::min(1.0, std::max(0.0, img[closest]));
    // An uncovered pixel holds no edge, so it counts as very far away.
    if (a == 0.0)
        return 1e6;
    const double di = std::sqrt(double(xi) * xi + double(yi) * yi);
    // At the pixel itself the local gradient gives the edge direction; farther away the offset
    // does.
    const double df = di == 0.0 ? edgeDistance(gx[closest], gy[closest], a) : edgeDistance(xi, yi, a);
    return di + df;
}

} // namespace

void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist)
{
    const int n = w * h;
    for (int i = 0; i < n; ++i) {
        // Seeds: uncovered pixels start far, partly covered ones at their estimated edge distance,
        // covered ones at 0.
        distx[i] = disty[i] = 0;
        if (img[i] <= 0.0)
            dist[i] = 1e6;
        else if (img[i] < 1.0)
            dist[i] = edgeDistance(gx[i], gy[i], img[i]);
        else
            dist[i] = 0.0;
    }
    // Only gains over a thousandth of a pixel count as changes, so the rounds come to an end.
    constexpr double kEpsilon = 1e-3;
    bool changed = true;
    // Takes the neighbour's edge, seen from pixel (x, y) one step further on.
    auto test = [&](int x, int y, int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
            return;
        const int c = y * w + x;
        const int neighbour = ny * w + nx;
        // The neighbour's offset to its nearest edge pixel, extended by the step back to this
        // pixel, gives this pixel's candidate offset.
        const int newx = distx[neighbour] + (x - nx);
        const int newy = disty[neighbour] + (y - ny);
        const double candidate = distanceAA(img, gx, gy, w, c, newx, newy);
        if (candidate < dist[c] - kEpsilon) {
            distx[c] = short(newx);
            disty[c] = short(newy);
            dist[c] = candidate;
            changed = true;
        }
    };
    // Each round sweeps down then up, every row both ways, carrying nearest edges in from all
    // eight directions; rounds repeat until one changes nothing.
    while (changed) {
        changed = false;
        for (int y = 0; y < h; ++y) { // downward
            for (int x = 0; x < w; ++x) {
                test(x, y, x - 1, y);
                test(x, y, x - 1, y - 1);
                test(x, y, x, y - 1);
                test(x, y, x + 1, y - 1);
            }
            for (int x = w - 2; x >= 0; --x)
                test(x, y, x + 1, y);
        }
        for (int y = h - 1; y >= 0; --y) { // upward
            for (int x = w - 1; x >= 0; --x) {
                test(x, y, x + 1, y);
                test(x, y, x + 1, y + 1);
                test(x, y, x, y + 1);
                test(x, y, x - 1, y + 1);
            }
            for (int x = 1; x < w; ++x)
                test(x, y, x - 1, y);
        }
    }
}

unsigned char* FontFreeType::makeDistanceMap(const unsigned char* image, long width, long height)
{
    if (!image || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return nullptr;
    const int w = int(width) + 2 * DistanceMapSpread;
    const int h = int(height) + 2 * DistanceMapSpread;
    const size_t n = size_t(w) * size_t(h);
    // The glyph sits in a canvas padded on every side, coverage scaled to 0..1, so the field can
    // fall off beyond the glyph.
    std::vector<double> data(n, 0.0), gx(n, 0.0), gy(n, 0.0), outside(n), inside(n);
    std::vector<short> xdist(n), ydist(n);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            data[size_t((y + DistanceMapSpread) * w + x + DistanceMapSpread)] = image[y * width + x] / 255.0;

    computeGradient(data.data(), w, h, gx.data(), gy.data());
    // First pass: distance to the covered shape, 0 inside it.
    edtaa3(data.data(), gx.data(), gy.data(), w, h, xdist.data(), ydist.data(), outside.data());
    for (double& d : outside)
        d = std::max(d, 0.0);

    // Inverting the coverage makes the second pass measure distance to the uncovered area, 0
    // outside the shape.
    for (double& a : data)
        a = 1.0 - a;
    // computeGradient writes only edge pixels, so stale gradients must be cleared first.
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    computeGradient(data.data(), w, h, gx.data(), gy.data());
    edtaa3(data.data(), gx.data(), gy.data(), w, h, xdist.data(), ydist.data(), inside.data());
    for (double& d : inside)
        d = std::max(d, 0.0);

    auto* out = static_cast<unsigned char*>(std::malloc(n));
    if (!out)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        // Edges map to 128, each pixel inside adds 16 and each outside subtracts 16: 2 inside
        // gives 160, 8 or more outside clamps to 0.
        const double value = 128.0 - 16.0 * (outside[i] - inside[i]);
        out[i] = (unsigned char)std::min(255.0, std::max(0.0, value));
    }
    return out;
}

} // namespace kiln
