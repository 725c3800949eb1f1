// Quads drawn with one texture, program state and blend. The renderer copies the quads, moves them
// into world space and draws consecutive commands of equal material together, so the program state
// must use a projection-only program ("ShaderPositionTextureColor_noMVP").
#pragma once

#include "kiln/core/Color.h"
#include "kiln/core/Mat4.h"
#include "kiln/render/RenderCommand.h"
#include "kiln/render/TexturedQuad.h"

#include <cstddef>
#include <cstdint>

namespace kiln {

class GLProgramState;

class QuadCommand : public RenderCommand {
public:
    QuadCommand() { _type = Type::QUAD_COMMAND; }

    // The quads must stay where they are until the frame is rendered. The material id is worked
    // out again only when the texture, blend, program state or its program changed.
    void init(float globalOrder, uint32_t textureID, GLProgramState* state, const BlendFunc& blend,
              const TexturedQuad* quads, ptrdiff_t quadCount, const Mat4& modelView);

    // 0 (never merged) when the state has user uniform values or there is no state; otherwise
    // XXH32, seed 0, over the program name, texture, blend source and blend destination.
    void generateMaterialID();
    // Binds the texture on unit 0, sets the blend, applies the state with the model-view.
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    uint32_t getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    const TexturedQuad* getQuads() const { return _quads; }
    ptrdiff_t getQuadCount() const { return _quadsCount; }
    const Mat4& getModelView() const { return _mv; }

private:
    // Everything but the matrix fits the command's first 64 bytes, the matrix the next 64.
    uint32_t _materialID = 0;
    uint32_t _textureID = 0;
    uint32_t _programName = 0;                 // the program the material id was made with
    GLProgramState* _glProgramState = nullptr; // not retained
    BlendFunc _blendType = BlendFunc::DISABLE;
    const TexturedQuad* _quads = nullptr;
    ptrdiff_t _quadsCount = 0;
    Mat4 _mv;
};

} // namespace kiln
