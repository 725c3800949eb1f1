/*
 * Records one atlas draw. init copies the program, blend, atlas and model-view and captures the
 * name of the atlas texture. execute replays them through the program and the state cache, then
 * the atlas draws its quads.
 */
#include "kiln/render/BatchCommand.h"

#include "kiln/render/GLProgram.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureAtlas.h"

namespace kiln {

void BatchCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blend, TextureAtlas* textureAtlas,
                        const Mat4& modelView)
{
    _globalOrder = globalOrder;
    _shader = program;
    _blendType = blend;
    _textureAtlas = textureAtlas;
    _mv = modelView;
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0;
}

void BatchCommand::execute() const
{
    // Without a program or an atlas, nothing is drawn.
    if (!_shader || !_textureAtlas)
        return;
    _shader->use();
    _shader->setUniformsForBuiltins(_mv);
    GLStateCache::bindTexture2D(_textureID);
    GLStateCache::blendFunc(_blendType.src, _blendType.dst);
    _textureAtlas->drawQuads();
}

} // namespace kiln
