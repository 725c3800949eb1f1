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
    // Commands usually arrive in order already (most nodes share one global z); checking is one
    // pass and spares the sort its buffer.
    for (std::vector<RenderCommand*>* queue : {&_queueNegZ, &_queuePosZ})
        if (!std::is_sorted(queue->begin(), queue->end(), byZ))
            std::stable_sort(queue->begin(), queue->end(), byZ);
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

Renderer::Renderer() : _quads(VBO_SIZE) { _batchedQuadCommands.reserve(64); }

Renderer::~Renderer()
{
    if (_glViewAssigned)
        deleteQuadBuffers(_useVAO, &_quadVAO, _buffersVBO);
}

void Renderer::initGLView()
{
    if (_glViewAssigned)
        return;
    setupBuffer();
    setupIndices();
    _glViewAssigned = true;
}

void Renderer::setupIndices()
{
    _intIndices = _intIndicesAllowed && glSupportsElementIndexUint();
    uploadIndices();
}

void Renderer::setupBuffer()
{
    _useVAO = glSupportsVAO();
    _useMapBuffer = glSupportsMapBuffer();
    createQuadBuffers(_useVAO, &_quadVAO, _buffersVBO, _quads.data(), nullptr, getQuadCapacity());
}

void Renderer::uploadIndices()
{
    const auto count = static_cast<size_t>(getQuadCapacity()) * 6;
    // The element buffer binding belongs to the VAO: change it with VAO 0 bound.
    GLStateCache::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    if (_intIndices) {
        std::vector<GLuint> indices(count);
        fillQuadIndices(indices.data(), getQuadCapacity());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint) * count), indices.data(),
                     GL_STATIC_DRAW);
    } else {
        std::vector<GLushort> indices(count);
        fillQuadIndices(indices.data(), getQuadCapacity());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * count), indices.data(),
                     GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

bool Renderer::growQuads()
{
    const ptrdiff_t capacity = getQuadCapacity();
    if (!_intIndices || capacity >= MAX_QUADS)
        return false;
    _quads.resize(static_cast<size_t>(std::min(capacity * 2, MAX_QUADS)));
    uploadIndices();
    return true;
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

namespace {

// Asks the cache for the bytes [first, first + size) ahead of their use.
void prefetch(const void* first, size_t size)
{
    const char* bytes = static_cast<const char*>(first);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + size - 1);
}

} // namespace

void Renderer::visitRenderQueue(const RenderQueue& queue)
{
    for (const std::vector<RenderCommand*>* commands : {&queue.negative(), &queue.zero(), &queue.positive()}) {
        // Each command lives in its node, away from the others, so reading commands and their quads
        // is mostly waiting for memory: commands a few places ahead are fetched early, and their
        // quads once the command itself has arrived.
        constexpr size_t kCommandsAhead = 8;
        constexpr size_t kQuadsAhead = 4;
        const size_t count = commands->size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kCommandsAhead < count)
                prefetch((*commands)[i + kCommandsAhead], sizeof(QuadCommand));
            if (i + kQuadsAhead < count) {
                const RenderCommand* next = (*commands)[i + kQuadsAhead];
                if (next->getType() == RenderCommand::Type::QUAD_COMMAND) {
                    const auto* quads = static_cast<const QuadCommand*>(next);
                    if (quads->getQuads() && quads->getQuadCount() > 0)
                        prefetch(quads->getQuads(), sizeof(TexturedQuad));
                }
            }
            visitCommand((*commands)[i]);
        }
    }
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

namespace {

// destination = source with every position moved by the matrix as a point (w = 1). The matrix is
// read into locals first: the stores could alias it, which would reload it for every vertex.
void transformQuads(const TexturedQuad* source, ptrdiff_t count, const Mat4& transform, TexturedQuad* destination)
{
    const float* m = transform.m;
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
    const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
    auto move = [&](const QuadVertex& in, QuadVertex& out) {
        const float x = in.position.x, y = in.position.y, z = in.position.z;
        out.position.x = m0 * x + m4 * y + m8 * z + m12;
        out.position.y = m1 * x + m5 * y + m9 * z + m13;
        out.position.z = m2 * x + m6 * y + m10 * z + m14;
        out.color = in.color;
        out.texCoord = in.texCoord;
    };
    for (ptrdiff_t i = 0; i < count; ++i) {
        const TexturedQuad& in = source[i];
        TexturedQuad& out = destination[i];
        move(in.tl, out.tl);
        move(in.bl, out.bl);
        move(in.tr, out.tr);
        move(in.br, out.br);
    }
}

} // namespace

void Renderer::appendQuads(const QuadCommand* command)
{
    const TexturedQuad* source = command->getQuads();
    ptrdiff_t remaining = command->getQuadCount();
    if (!source || remaining < 0)
        return;
    const Mat4& mv = command->getModelView();
    const uint32_t material = command->getMaterialID();
    // A command larger than the room left grows the array when it can; otherwise it is taken in
    // pieces, and each piece that would not fit draws what is pending first.
    do {
        if (_numQuads == getQuadCapacity() && !(remaining > 0 && growQuads()))
            drawBatchedQuads();
        const ptrdiff_t count = std::min(remaining, getQuadCapacity() - _numQuads);
        if (material != 0 && !_batchedQuadCommands.empty() && _batchedQuadCommands.back().materialID == material)
            _batchedQuadCommands.back().count += count;
        else
            _batchedQuadCommands.push_back({command, material, count});
        transformQuads(source, count, mv, &_quads[static_cast<size_t>(_numQuads)]);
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

    const GLenum indexType = _intIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const size_t indexSize = _intIndices ? sizeof(GLuint) : sizeof(GLushort);
    ptrdiff_t start = 0;
    ptrdiff_t pending = 0;
    auto draw = [&] {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pending * 6), indexType,
                       reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(start) * 6 * indexSize));
        _drawnBatches += 1;
        _drawnVertices += pending * 6;
        start += pending;
        pending = 0;
    };
    for (const BatchedQuads& batch : _batchedQuadCommands) {
        const uint32_t material = batch.materialID;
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
