// The vertex and quad records that sprites, labels and atlases fill and the renderer uploads. The
// layout is the GL vertex-buffer layout: attribute 0 position (3 floats at byte 0), attribute 1
// colour (4 normalised unsigned bytes at byte 12), attribute 2 texture coordinates (2 floats at byte
// 16), stride 24.
#pragma once

#include "kiln/core/Color.h"
#include "kiln/core/Vec.h"

#include <cstddef>

namespace kiln {

struct TexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

struct QuadVertex {
    Vec3 position;
    Color4B color;
    TexCoord texCoord;
};

// Four vertices, drawn as the triangles (tl, bl, tr) and (br, tr, bl).
struct TexturedQuad {
    QuadVertex tl;
    QuadVertex bl;
    QuadVertex tr;
    QuadVertex br;
};

static_assert(sizeof(QuadVertex) == 24, "QuadVertex is the 24-byte GL vertex");
static_assert(offsetof(QuadVertex, position) == 0 && offsetof(QuadVertex, color) == 12 &&
                  offsetof(QuadVertex, texCoord) == 16,
              "QuadVertex offsets are the GL attribute offsets");
static_assert(sizeof(TexturedQuad) == 96, "TexturedQuad is four vertices");

} // namespace kiln
