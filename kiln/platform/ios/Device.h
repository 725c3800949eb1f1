// The engine's platform services: text drawn into bitmaps for labels in platform fonts, and the
// accelerometer switch.
#pragma once

#include "kiln/core/Data.h"
#include "kiln/core/Geometry.h"
#include "kiln/render/FontDefinition.h"

#include <string>

namespace host {
struct TextFont;
}

namespace kiln {

class Device {
public:
    // Bitmaps are refused beyond this many pixels a side (sizes travel as 16-bit values) or beyond
    // the GL maximum texture size once it is known.
    static constexpr int kMaxTextBitmapSide = 32767;

    // RGBA8888 pixels (R, G, B, A in memory, premultiplied, row 0 at the top) of text drawn as the
    // definition asks (sizes already in pixels). alignment: vertical in the high nibble (1 top,
    // 2 bottom, 3 centre), horizontal in the low one (1 left, 2 right, 3 centre). Sets width, height
    // and premultiplied (always true). An empty result means failure: no text, no usable font, a
    // bitmap too large. Fits Texture2D::TextRenderer.
    static Data getTextureDataForText(const char* text, const FontDefinition& definition, int alignment, int& width,
                                      int& height, bool& premultiplied);

    // The size of the text in font wrapped within constraint (a side of 0 or less: no limit), each
    // side rounded up.
    static Size calculateStringSize(const std::string& text, const host::TextFont* font, const Size& constraint);

    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);
};

} // namespace kiln
