#include "kiln/render/Renderer.h"

#include "kiln/core/FrameTimings.h"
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
    _quadCapacity = std::min(capacity * 2, MAX_QUADS);
    _quads.resize(static_cast<size_t>(_quadCapacity));
    uploadIndices();
    return true;
}

void Renderer::addCommand(RenderCommand* command)
{
    _renderQueue.push_back(command);
    const float z = command->getGlobalOrder();
    if (z < 0.0f || z > 0.0f)
        return;
    switch (command->getType()) {
    case RenderCommand::Type::QUAD_COMMAND:
        if (_writingOpen && _glViewAssigned && !_isRendering)
            writeQueuedQuads(static_cast<const QuadCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
    case RenderCommand::Type::BATCH_COMMAND:
        // They draw between the quads before and after them.
        _writtenRunOpen = false;
        _earlyBlocked = true;
        break;
    default:
        break;
    }
}

void Renderer::beginFrame(GLbitfield clearMask) { _frameClearMask = clearMask; }

void Renderer::render()
{
    _isRendering = true;
    if (_glViewAssigned) {
        const FrameTimings::Phase outer = FrameTimings::enter(FrameTimings::SORT);
        if (_earlyQuads > 0 && !_renderQueue.negative().empty()) {
            // Something goes under what was drawn: the frame starts again.
            FrameTimings::Scope gl(FrameTimings::GL);
            glClear(_frameClearMask);
            _earlyQuads = _earlyBatches = _earlyVertices = 0;
            _uploadedQuads = 0;
        }
        _drawnBatches = _earlyBatches;
        _drawnVertices = _earlyVertices;
        // Drawing continues behind what was drawn early.
        _numQuads = _batchStart = _earlyQuads;
        _renderQueue.sort();
        FrameTimings::enter(FrameTimings::FILL);
        if (!_writtenRuns.empty())
            placeWrittenQuads();
        visitRenderQueue(_renderQueue);
        flush();
        FrameTimings::enter(outer);
    }
    clean();
    _isRendering = false;
}

void Renderer::clean()
{
    _renderQueue.clear();
    _batchedQuadCommands.clear();
    _numQuads = 0;
    _batchStart = 0;
    _uploadedQuads = 0;
    _bufferQuads = 0;
    _lastMaterialID = 0;
    _writtenRuns.clear();
    _writtenQuads = 0;
    _writtenRunOpen = false;
    _writingOpen = true;
    _frameClearMask = 0;
    _earlyQuads = _earlyBatches = _earlyVertices = 0;
    _earlyBlocked = false;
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
        // The runs written as they were queued stand for their commands.
        const bool zero = commands == &queue.zero();
        size_t run = 0;
        for (size_t i = 0; i < count; ++i) {
            if (zero && run < _writtenRuns.size() && i == _writtenRuns[run].firstCommand) {
                appendWrittenRun(_writtenRuns[run]);
                i = _writtenRuns[run].endCommand - 1;
                ++run;
                continue;
            }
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
    case RenderCommand::Type::CUSTOM_COMMAND: {
        flush();
        FrameTimings::Scope gl(FrameTimings::GL);
        static_cast<const CustomCommand*>(command)->execute();
        break;
    }
    case RenderCommand::Type::BATCH_COMMAND: {
        flush();
        FrameTimings::Scope gl(FrameTimings::GL);
        static_cast<const BatchCommand*>(command)->execute();
        break;
    }
    default:
        // Group and mesh commands are not made by this engine.
        break;
    }
}

namespace {

// Four floats (or their bits), one per lane; the arithmetic is lane by lane, in the order the scalar
// form would do it, so the results are the scalar results.
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = int32_t __attribute__((vector_size(16)));

// Lane i of v in every lane.
template <int i>
inline Lanes splat(Lanes v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, i, i, i, i);
#else
    return __builtin_shuffle(v, LaneBits{i, i, i, i});
#endif
}

// destination = source with every position moved by the matrix as a point (w = 1): each result is
// m0 x + m4 y + m8 z + m12 (and the same for y and z), added left to right. A vertex is moved as its
// first 16 bytes (position and colour, the colour passed through in the fourth lane) and its last 8
// (texture coordinates, copied).
void transformQuads(const TexturedQuad* source, ptrdiff_t count, const Mat4& transform, TexturedQuad* destination)
{
    static_assert(sizeof(QuadVertex) == 24 && sizeof(TexturedQuad) == 4 * sizeof(QuadVertex), "four packed vertices");
    Lanes column[4];
    std::memcpy(column, transform.m, sizeof column);
    const LaneBits position = {-1, -1, -1, 0};
    auto move = [&](const unsigned char* in, unsigned char* out) {
        Lanes head;
        std::memcpy(&head, in, sizeof head);
        const Lanes moved =
            column[0] * splat<0>(head) + column[1] * splat<1>(head) + column[2] * splat<2>(head) + column[3];
        LaneBits movedBits, headBits;
        std::memcpy(&movedBits, &moved, sizeof movedBits);
        std::memcpy(&headBits, &head, sizeof headBits);
        const LaneBits result = (movedBits & position) | (headBits & ~position);
        std::memcpy(out, &result, sizeof result);
        std::memcpy(out + 16, in + 16, 8);
    };
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = reinterpret_cast<unsigned char*>(destination);
    for (ptrdiff_t q = 0; q < count; ++q, in += sizeof(TexturedQuad), out += sizeof(TexturedQuad)) {
        move(in, out);
        move(in + 24, out + 24);
        move(in + 48, out + 48);
        move(in + 72, out + 72);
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
    // pieces, and each piece that would not fit draws what is pending first and starts the array
    // again.
    do {
        if (_numQuads == getQuadCapacity() && !(remaining > 0 && growQuads())) {
            drawBatchedQuads();
            _numQuads = 0;
            _batchStart = 0;
            _uploadedQuads = 0;
        }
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

void Renderer::writeQueuedQuads(const QuadCommand* command)
{
    const TexturedQuad* source = command->getQuads();
    const ptrdiff_t count = command->getQuadCount();
    if (!source || count < 0)
        return; // draws nothing and ends no run, here or at render time
    while (_writtenQuads + count > _quadCapacity) {
        if (!growQuads()) {
            // This command and every later one are copied at render time, after the written ones.
            _writingOpen = false;
            _earlyBlocked = true;
            return;
        }
    }
    const size_t index = _renderQueue.zero().size() - 1;
    const uint32_t material = command->getMaterialID();
    transformQuads(source, count, command->getModelView(), _quads.data() + _writtenQuads);
    if (_writtenRunOpen && material != 0 && _writtenRuns.back().materialID == material) {
        WrittenRun& run = _writtenRuns.back();
        run.endCommand = index + 1;
        run.count += count;
    } else {
        _writtenRuns.push_back({command, material, index, index + 1, _writtenQuads, count});
        _writtenRunOpen = true;
    }
    _writtenQuads += count;
    if (_flushInterval > 0 && _writtenQuads - _earlyQuads >= _flushInterval && _frameClearMask != 0 && !_earlyBlocked &&
        _useVAO && _renderQueue.negative().empty())
        drawWrittenEarly();
}

void Renderer::drawWrittenEarly()
{
    FrameTimings::Scope gl(FrameTimings::GL);
    _numQuads = _writtenQuads;
    uploadQuads();
    // Between early draws the visit may have changed any GL state: the first run drawn applies its
    // material again.
    const GLenum indexType = _intIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const size_t indexSize = _intIndices ? sizeof(GLuint) : sizeof(GLushort);
    ptrdiff_t start = _earlyQuads, pending = 0;
    uint32_t lastMaterial = 0;
    bool first = true;
    auto draw = [&] {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pending * 6), indexType,
                       reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(start) * 6 * indexSize));
        _earlyBatches += 1;
        _earlyVertices += pending * 6;
        start += pending;
        pending = 0;
    };
    for (const WrittenRun& run : _writtenRuns) {
        const ptrdiff_t end = run.firstQuad + run.count;
        if (end <= _earlyQuads)
            continue;
        if (first || run.materialID != lastMaterial || run.materialID == 0) {
            if (pending > 0)
                draw();
            run.command->useMaterial();
            lastMaterial = run.materialID;
            first = false;
        }
        pending += end - std::max(run.firstQuad, _earlyQuads);
    }
    if (pending > 0)
        draw();
    GLStateCache::bindVAO(0);
    glFlush();
    _earlyQuads = _writtenQuads;
    _numQuads = 0;
}

void Renderer::placeWrittenQuads()
{
    // The negative-z quads are copied first, from the start of the array; the written ones follow
    // them, where the copy would have put them.
    ptrdiff_t negative = 0;
    for (const RenderCommand* command : _renderQueue.negative()) {
        if (command->getType() != RenderCommand::Type::QUAD_COMMAND)
            continue;
        const auto* quads = static_cast<const QuadCommand*>(command);
        if (quads->getQuads() && quads->getQuadCount() > 0)
            negative += quads->getQuadCount();
    }
    if (negative == 0)
        return;
    while (negative + _writtenQuads > getQuadCapacity()) {
        if (!growQuads()) {
            // Copied again at render time, like the commands at other z.
            _writtenRuns.clear();
            _writtenQuads = 0;
            return;
        }
    }
    std::memmove(&_quads[static_cast<size_t>(negative)], _quads.data(),
                 sizeof(TexturedQuad) * static_cast<size_t>(_writtenQuads));
    for (WrittenRun& run : _writtenRuns)
        run.firstQuad += negative;
}

void Renderer::appendWrittenRun(const WrittenRun& run)
{
    // The quads are in place already: the copies before them took exactly [0, run.firstQuad). What
    // was drawn early is left out; a run drawn whole adds nothing.
    const ptrdiff_t count = run.firstQuad + run.count - std::max(run.firstQuad, _earlyQuads);
    if (count < 0 || (count == 0 && run.count > 0))
        return;
    if (run.materialID != 0 && !_batchedQuadCommands.empty() &&
        _batchedQuadCommands.back().materialID == run.materialID)
        _batchedQuadCommands.back().count += count;
    else
        _batchedQuadCommands.push_back({run.command, run.materialID, count});
    _numQuads += count;
}

void Renderer::uploadQuads()
{
    // Everything in use goes up with the frame's first draw, in storage with room for the quads
    // already written for later draws; a later draw of the frame adds only what came since.
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    const ptrdiff_t written = _writtenRuns.empty() ? 0 : _writtenRuns.back().firstQuad + _writtenRuns.back().count;
    const auto bytes = [](ptrdiff_t quads) {
        return static_cast<GLsizeiptr>(sizeof(TexturedQuad) * static_cast<size_t>(quads));
    };
    if (_uploadedQuads == 0 || _numQuads > _bufferQuads) {
        // Early draws upload piece by piece: room for the whole array.
        const bool early = _flushInterval > 0 && _frameClearMask != 0;
        _bufferQuads = std::max({_numQuads, written, early ? _quadCapacity : ptrdiff_t(0)});
        if (_useMapBuffer) {
            writeMappedQuads(_quads.data(), _numQuads, _bufferQuads);
        } else if (_bufferQuads == _numQuads) {
            glBufferData(GL_ARRAY_BUFFER, bytes(_numQuads), _quads.data(), GL_DYNAMIC_DRAW);
        } else {
            glBufferData(GL_ARRAY_BUFFER, bytes(_bufferQuads), nullptr, GL_DYNAMIC_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes(_numQuads), _quads.data());
        }
    } else if (_numQuads > _uploadedQuads) {
        const auto first = static_cast<size_t>(_uploadedQuads);
        glBufferSubData(GL_ARRAY_BUFFER, bytes(_uploadedQuads), bytes(_numQuads - _uploadedQuads), &_quads[first]);
    }
    _uploadedQuads = _numQuads;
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
    if (_numQuads - _batchStart < 1 || _batchedQuadCommands.empty())
        return;
    FrameTimings::Scope gl(FrameTimings::GL);
    uploadQuads();

    const GLenum indexType = _intIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const size_t indexSize = _intIndices ? sizeof(GLuint) : sizeof(GLushort);
    ptrdiff_t start = _batchStart;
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
    _batchStart = _numQuads;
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
    // The centre (sx, sy, 0, 1) moved by the transform; only its x and y are needed.
    const float* m = transform.m;
    const float cx = m[0] * sx + m[4] * sy + m[8] * 0.0f + m[12] * 1.0f - hw;
    const float cy = m[1] * sx + m[5] * sy + m[9] * 0.0f + m[13] * 1.0f - hh;
    const float wx = std::max(std::fabs(sx * m[0] + sy * m[4]), std::fabs(sx * m[0] - sy * m[4]));
    const float wy = std::max(std::fabs(sx * m[1] + sy * m[5]), std::fabs(sx * m[1] - sy * m[5]));
    return std::fabs(cx) - wx < hw && std::fabs(cy) - wy < hh;
}

} // namespace kiln
