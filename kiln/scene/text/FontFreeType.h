// A TrueType face through FreeType: plain glyphs (A8 pages), outlined glyphs (AI88 pages: outline
// coverage, then glyph coverage) or signed distance fields with a 3-pixel border.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/scene/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <string>
#include <vector>

namespace kiln {

class FontFreeType : public Font {
public:
    // The distance map's border on each side, in pixels.
    static constexpr int DistanceMapSpread = 3;
    // Pixel sizes (after the content scale) accepted by create.
    static constexpr float kMaxFontSize = 4096.0f;

    // A font with one reference that is not autoreleased: hand it to createFontAtlas, which gives
    // that reference up. Null when the file cannot be read, FreeType refuses it, it has no Unicode
    // map or the size is not a positive pixel size.
    static FontFreeType* create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);
    // Closes the FreeType library. Fonts still alive keep it open until the last one goes.
    static void shutdownFreeType();
    // How many fonts share the bytes read from that file (0: not loaded).
    static int getFontDataUseCount(const std::string& fontName);

    // A new atlas (null when no page can be made); the font's own reference goes to the atlas
    // either way.
    FontAtlas* createFontAtlas() override;
    int* getHorizontalKernings(const std::u16string& text, int& outCount) const override;
    int getFontMaxHeight() const override;
    virtual int getFontAscender() const;

    int getHorizontalKerningForChars(unsigned short firstChar, unsigned short secondChar) const;

    // The glyph's image: outWidth x outHeight bytes, tightly packed (two bytes a pixel, outline then
    // glyph, for an outlined font). outRect: origin = (left bearing, minus top bearing) of the image,
    // size = the image's size. Null (size 0, advance as below) for a character without pixels; the
    // advance is 0 for a character the face lacks. The image lives in the font until the next call.
    unsigned char* getGlyphBitmap(unsigned short code, long& outWidth, long& outHeight, Rect& outRect, int& xAdvance);
    // The stroked outline of the glyph as a new[] grey image of the control box (bbox, 26.6) size;
    // null when the glyph has no outline or it is empty.
    unsigned char* getGlyphBitmapWithOutline(unsigned short code, FT_BBox& bbox);
    // A FreeType bitmap as tightly packed 8-bit coverage (width x rows bytes), whatever its pitch
    // (padded or bottom-up rows) and pixel mode (1-bit, 2-, 4- or 8-bit grey). False for bitmaps
    // that carry no coverage (colour).
    static bool packCoverage(const FT_Bitmap& bitmap, unsigned char* out);
    // A malloc-ed (width + 6) x (height + 6) signed distance map of a coverage image: 128 on the
    // edge, 16 steps a pixel, higher inside.
    static unsigned char* makeDistanceMap(const unsigned char* image, long width, long height);
    // Copies an image from getGlyphBitmap into a 512 x 512 page buffer at (x, y); a distance-field
    // font writes its distance map, 6 pixels larger each way. Images that would cross the page's
    // edge are not copied.
    void renderCharAt(unsigned char* page, int x, int y, const unsigned char* bitmap, long width, long height);

    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    const std::string& getFontName() const { return _fontName; }

protected:
    FontFreeType(bool distanceFieldEnabled, int outline);
    ~FontFreeType() override;
    bool createFontObject(const std::string& fontName, int fontSize);

private:
    FT_Face _fontRef = nullptr;
    FT_Stroker _stroker = nullptr;
    std::string _fontName;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;
    bool _holdsFontData = false;
    bool _holdsLibrary = false;
    std::vector<unsigned char> _glyphImage;
};

// The anti-aliased Euclidean distance transform over images of doubles in [0, 1].
void computeGradient(const double* img, int w, int h, double* gx, double* gy);
double edgeDistance(double gx, double gy, double a);
void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist);

} // namespace kiln
