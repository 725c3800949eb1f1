/*
 * Fills a quad command for the renderer and derives the material id that decides which consecutive
 * commands may be drawn in one call.
 */
#include "kiln/render/QuadCommand.h"

#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"

#include <xxhash.h>

namespace kiln {

namespace {
// Returns 0 when there is no state or the state has no program.
uint32_t programNameOf(const GLProgramState* state)
{
    return state && state->getGLProgram() ? state->getGLProgram()->getProgram() : 0;
}
} // namespace

void QuadCommand::init(float globalOrder, uint32_t textureID, GLProgramState* state, const BlendFunc& blend,
                       const TexturedQuad* quads, ptrdiff_t quadCount, const Mat4& modelView)
{
    _globalOrder = globalOrder;
    _quads = quads;
    _quadsCount = quadCount;
    _mv = modelView;
    // The program name is compared too, so a state whose program changed since the last init gets
    // a new id even when the state pointer is unchanged.
    if (_textureID != textureID || _blendType != blend || _glProgramState != state ||
        _programName != programNameOf(state)) {
        _textureID = textureID;
        _blendType = blend;
        _glProgramState = state;
        generateMaterialID();
    }
}

void QuadCommand::generateMaterialID()
{
    _programName = programNameOf(_glProgramState);
    if (!_glProgramState || _glProgramState->getUniformCount() > 0) {
        _materialID = 0;
        return;
    }
    const uint32_t key[4] = {_programName, _textureID, _blendType.src, _blendType.dst};
    _materialID = XXH32(key, sizeof(key), 0);
}

void QuadCommand::useMaterial() const
{
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::blendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState)
        _glProgramState->apply(_mv);
}

} // namespace kiln
