// A whole texture atlas drawn with one program, blend and model-view (sprite batch nodes).
#pragma once

#include "kiln/core/Color.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/RenderCommand.h"

#include <GLES2/gl2.h>

namespace kiln {

class GLProgram;
class TextureAtlas;

class BatchCommand : public RenderCommand {
public:
    BatchCommand() { _type = Type::BATCH_COMMAND; }

    // The texture is the atlas texture's name at this moment (0 without a texture).
    void init(float globalOrder, GLProgram* program, const BlendFunc& blend, TextureAtlas* textureAtlas,
              const Mat4& modelView);
    // Program current with its built-ins, texture on unit 0, blend, then the atlas draws its quads.
    void execute() const;

private:
    GLuint _textureID = 0;
    GLProgram* _shader = nullptr; // not retained
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr; // not retained
    Mat4 _mv;
};

} // namespace kiln
