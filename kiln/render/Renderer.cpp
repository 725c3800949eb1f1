#include "kiln/render/Renderer.h"

#include "kiln/render/BatchCommand.h"
#include "kiln/render/CustomCommand.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/QuadBuffers.h"
#include "kiln/render/QuadCommand.h"
#include "kiln/render/RenderDirector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiln {

// ---- RenderQueue -------------------------------------------------------------------------------

void RenderQueue::push_back(RenderCommand* command)
{
    const float z = command->getGlobalOrder();
    if (z < 0.0f)
        _queueNegZ.push_back(command);
    else if (z > 0.0f)
        _queuePosZ.push_back(command);
    else
        _queue0.push_back(command);
}

void RenderQueue::sort()
{
    auto byZ = [](const RenderCommand* a, const RenderCommand* b) { return a->getGlobalOrder() < b->getGlobalOrder(); };
    std::stable_sort(_queueNegZ.begin(), _queueNegZ.end(), byZ);
    std::stable_sort(_queuePosZ.begin(), _queuePosZ.end(), byZ);
}

RenderCommand* RenderQueue::operator[](ptrdiff_t index) const
{
    if (index < 0)
        return nullptr;
    auto i = static_cast<size_t>(index);
    if (i < _queueNegZ.size())
        return _queueNegZ[i];
    i -= _queueNegZ.size();
    if (i < _queue0.size())
        return _queue0[i];
    i -= _queue0.size();
    return i < _queuePosZ.size() ? _queuePosZ[i] : nullptr;
}

ptrdiff_t RenderQueue::size() const
{
    return static_cast<ptrdiff_t>(_queueNegZ.size() + _queue0.size() + _queuePosZ.size());
}

void RenderQueue::clear()
{
    _queueNegZ.clear();
    _queue0.clear();
    _queuePosZ.clear();
}

// ---- Renderer ----------------------------------------------------------------------------------

Renderer::Renderer() : _quads(VBO_SIZE), _indices(INDEX_VBO_SIZE) { _batchedQuadCommands.reserve(64); }

Renderer::~Renderer()
{
    if (_glViewAssigned)
        deleteQuadBuffers(_useVAO, &_quadVAO, _buffersVBO);
}

void Renderer::initGLView()
{
    if (_glViewAssigned)
        return;
    setupIndices();
    setupBuffer();
    _glViewAssigned = true;
}

void Renderer::setupIndices() { fillQuadIndices(_indices.data(), VBO_SIZE); }

void Renderer::setupBuffer()
{
    _useVAO = glSupportsVAO();
    _useMapBuffer = glSupportsMapBuffer();
    createQuadBuffers(_useVAO, &_quadVAO, _buffersVBO, _quads.data(), _indices.data(), VBO_SIZE);
}

void Renderer::addCommand(RenderCommand* command) { _renderQueue.push_back(command); }

void Renderer::render()
{
    _isRendering = true;
    if (_glViewAssigned) {
        _drawnBatches = 0;
        _drawnVertices = 0;
        _renderQueue.sort();
        visitRenderQueue(_renderQueue);
        flush();
    }
    clean();
    _isRendering = false;
}

void Renderer::clean()
{
    _renderQueue.clear();
    _batchedQuadCommands.clear();
    _numQuads = 0;
    _lastMaterialID = 0;
}

void Renderer::visitRenderQueue(const RenderQueue& queue)
{
    for (RenderCommand* command : queue.negative())
        visitCommand(command);
    for (RenderCommand* command : queue.zero())
        visitCommand(command);
    for (RenderCommand* command : queue.positive())
        visitCommand(command);
}

void Renderer::visitCommand(RenderCommand* command)
{
    switch (command->getType()) {
    case RenderCommand::Type::QUAD_COMMAND:
        appendQuads(static_cast<const QuadCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
        flush();
        static_cast<const CustomCommand*>(command)->execute();
        break;
    case RenderCommand::Type::BATCH_COMMAND:
        flush();
        static_cast<const BatchCommand*>(command)->execute();
        break;
    default:
        // Group and mesh commands are not made by this engine.
        break;
    }
}

void Renderer::appendQuads(const QuadCommand* command)
{
    const TexturedQuad* source = command->getQuads();
    ptrdiff_t remaining = command->getQuadCount();
    if (!source || remaining < 0)
        return;
    const Mat4& mv = command->getModelView();
    // A command larger than the buffer is taken in pieces; each piece that would not fit draws
    // what is pending first.
    do {
        if (_numQuads == VBO_SIZE)
            drawBatchedQuads();
        const ptrdiff_t count = std::min(remaining, VBO_SIZE - _numQuads);
        _batchedQuadCommands.push_back({command, count});
        TexturedQuad* destination = &_quads[static_cast<size_t>(_numQuads)];
        std::memcpy(destination, source, sizeof(TexturedQuad) * static_cast<size_t>(count));
        for (ptrdiff_t i = 0; i < count; ++i) {
            TexturedQuad& quad = destination[i];
            mv.transformPoint(&quad.tl.position);
            mv.transformPoint(&quad.bl.position);
            mv.transformPoint(&quad.tr.position);
            mv.transformPoint(&quad.br.position);
        }
        _numQuads += count;
        source += count;
        remaining -= count;
    } while (remaining > 0);
}

void Renderer::uploadQuads()
{
    const auto bytes = static_cast<GLsizeiptr>(sizeof(TexturedQuad) * static_cast<size_t>(_numQuads));
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (_useMapBuffer)
        writeMappedQuads(_quads.data(), _numQuads);
    else
        glBufferData(GL_ARRAY_BUFFER, bytes, _quads.data(), GL_DYNAMIC_DRAW);
    if (_useVAO) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GLStateCache::bindVAO(_quadVAO);
    } else {
        GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setQuadAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    }
}

void Renderer::drawBatchedQuads()
{
    if (_numQuads < 1 || _batchedQuadCommands.empty())
        return;
    uploadQuads();

    ptrdiff_t start = 0;
    ptrdiff_t pending = 0;
    auto draw = [&] {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pending * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(start * 6 * sizeof(GLushort))));
        _drawnBatches += 1;
        _drawnVertices += pending * 6;
        start += pending;
        pending = 0;
    };
    for (const BatchedQuads& batch : _batchedQuadCommands) {
        const uint32_t material = batch.command->getMaterialID();
        if (material != _lastMaterialID || material == 0) {
            if (pending > 0)
                draw();
            batch.command->useMaterial();
            _lastMaterialID = material;
        }
        pending += batch.count;
    }
    if (pending > 0)
        draw();

    if (_useVAO) {
        GLStateCache::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _batchedQuadCommands.clear();
    _numQuads = 0;
}

void Renderer::flush()
{
    drawBatchedQuads();
    _lastMaterialID = 0;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) const
{
    const Size winSize = getRenderDirector()->getWinSize();
    const float hw = winSize.width / 2.0f;
    const float hh = winSize.height / 2.0f;
    const float sx = size.width / 2.0f;
    const float sy = size.height / 2.0f;
    Vec4 centre(sx, sy, 0.0f, 1.0f);
    transform.transformVector(&centre);
    const float cx = centre.x - hw;
    const float cy = centre.y - hh;
    const float* m = transform.m;
    const float wx = std::max(std::fabs(sx * m[0] + sy * m[4]), std::fabs(sx * m[0] - sy * m[4]));
    const float wy = std::max(std::fabs(sx * m[1] + sy * m[5]), std::fabs(sx * m[1] - sy * m[5]));
    return std::fabs(cx) - wx < hw && std::fabs(cy) - wy < hh;
}

} // namespace kiln
