// A request for text drawn by the platform's text service into a texture.
#pragma once

#include "kiln/core/Color.h"
#include "kiln/core/Geometry.h"

#include <cstdint>
#include <string>

namespace kiln {

enum class TextHAlignment : int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };
enum class TextVAlignment : int32_t { TOP = 0, CENTER = 1, BOTTOM = 2 };

struct FontShadow {
    bool shadowEnabled = false;
    Size shadowOffset;
    float shadowBlur = 0.0f;
    float shadowOpacity = 0.0f;
};

struct FontStroke {
    bool strokeEnabled = false;
    Color3B strokeColor{0, 0, 0};
    float strokeSize = 0.0f;
};

struct FontDefinition {
    std::string fontName;
    int fontSize = 0;
    TextHAlignment alignment = TextHAlignment::CENTER;
    TextVAlignment vertAlignment = TextVAlignment::TOP;
    // Zero: as large as the text needs.
    Size dimensions;
    Color3B fontFillColor{255, 255, 255};
    FontShadow shadow;
    FontStroke stroke;
};

} // namespace kiln
