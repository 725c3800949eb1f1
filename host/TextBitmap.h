// Text drawn into bitmaps, shaped after the platform calls the iOS layer makes: fonts by name and the
// system font (fontWithName:size:, systemFontOfSize:), the wrapped size of a text
// (sizeWithFont:constrainedToSize:) and text drawn into a rectangle of a premultiplied RGBA bitmap
// (drawInRect:withFont:lineBreakMode:alignment:, filled or stroked).
//
// Built on FreeType and fontconfig. Fonts come from the bundle's "fonts" folder and its fontconfig file
// "fonts.conf" first, then the system's; a font of the bundle that cannot be used is named as any
// other asset is, as the service starts. Faces stay open for the life of the process and each pixel
// size is made once. Main thread only.
#pragma once

#include <string>

namespace host {

// A face at one pixel size (72 dpi: points are pixels). Owned by the text service; lives for the
// process.
struct TextFont;

// The font whose family, full name or PostScript name is name (case-insensitive), at size pixels.
// Null when no such font is installed or the size is not in (0, kMaxTextFontSize].
const TextFont* fontWithName(const std::string& name, float size);
// The system's sans-serif font at size pixels; null when the size is out of range or there is none.
const TextFont* systemFontOfSize(float size);
constexpr float kMaxTextFontSize = 2048.0f;

// What the text service does with the bundle's font folder as it starts, on a configuration of its
// own that is then dropped (for tests): fonts.conf that is missing, cannot be read or cannot be
// parsed, and each font file that it names or the folder holds and that is missing, not a regular
// file, cannot be opened, is empty or is not a font FreeType can read, each reported once through
// reportAssetFault (host/Log.h). Nothing it opens can block it: a FIFO in a file's place is refused.
void checkFontFolder(const std::string& folder);

// The family name of the face (for tests and logs).
std::string fontFamilyName(const TextFont* font);
// The distance from one baseline to the next, in pixels.
double fontLineHeight(const TextFont* font);

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

struct TextExtent {
    double width = 0.0;
    double height = 0.0;
};

// The size of the UTF-8 text in font, broken at newlines and word-wrapped at maxWidth (an over-long
// word breaks between characters), keeping only the whole lines that fit in maxHeight (at least
// one). Invalid UTF-8 counts as U+FFFD. Not rounded.
TextExtent sizeWithFont(const char* utf8, const TextFont* font, double maxWidth, double maxHeight);

// A bitmap drawing context over caller-owned memory: width x height pixels of R, G, B, A bytes,
// colours premultiplied by alpha, row 0 at the top. originY moves the drawing origin down by that
// many rows (the context's flip).
struct TextCanvas {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int originY = 0;
};

// How the glyphs are painted: filled, or, with strokeWidth > 0, stroked with a line of that width
// centred on their outlines. Components in [0, 1]; alpha is always 1.
struct TextPaint {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float strokeWidth = 0.0f;
};

// Draws the text laid out as sizeWithFont does for a width of rectWidth, each line aligned within
// the rectangle whose top-left corner is (x, y) (pixels from the context's origin), with source-over
// blending. Lines that do not fit in rectHeight are left out; pixels outside the canvas are clipped.
void drawTextInRect(TextCanvas& canvas, const char* utf8, const TextFont* font, double x, double y, double rectWidth,
                    double rectHeight, TextAlignment alignment, const TextPaint& paint);

} // namespace host
