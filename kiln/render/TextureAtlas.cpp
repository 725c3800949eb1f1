/*
 * Keeps a fixed-capacity array of textured quads and their index array in memory, mirrors them
 * into GL buffers, and draws ranges of them with the held texture. initWithTexture must succeed
 * before anything else works: it allocates both arrays, fills the indices and creates the buffers.
 * The quad edits (update, insert, remove, and getQuads for direct writes) only change memory and
 * set _dirty. The next draw then uploads quads 0 up to the end of the drawn range before issuing
 * glDrawElements. _uploadedQuads records how many quads the GL buffer already holds, so clean
 * draws inside that range skip the upload.
 */
#include "kiln/render/TextureAtlas.h"

#include "kiln/render/GLProgram.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/QuadBuffers.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiln {

TextureAtlas::~TextureAtlas()
{
    freeArrays();
    // GL buffers exist only after a successful init, so an atlas that never finished init deletes
    // none.
    if (_buffersMade)
        deleteQuadBuffers(_useVAO, &_VAOname, _buffersVBO);
    if (_texture)
        _texture->release();
}

void TextureAtlas::freeArrays()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ptrdiff_t capacity)
{
    // A second init is refused once buffers exist; resizeCapacity is the way to change the size
    // later.
    if (capacity < 0 || capacity > MAX_CAPACITY || _buffersMade)
        return false;
    _totalQuads = 0;
    _capacity = capacity;
    setTexture(texture);
    // A capacity of 0 still allocates one slot, so the arrays are never null after a successful
    // init.
    const auto count = static_cast<size_t>(capacity > 0 ? capacity : 1);
    _quads = static_cast<TexturedQuad*>(std::calloc(count, sizeof(TexturedQuad)));
    _indices = static_cast<GLushort*>(std::calloc(count * 6, sizeof(GLushort)));
    // On failure the texture retained just above is released again, and the atlas is left empty.
    if (!_quads || !_indices) {
        freeArrays();
        _capacity = 0;
        setTexture(nullptr);
        return false;
    }
    fillQuadIndices(_indices, _capacity);
    _useVAO = glSupportsVAO();
    _useMapBuffer = glSupportsMapBuffer();
    createQuadBuffers(_useVAO, &_VAOname, _buffersVBO, _quads, _indices, _capacity);
    // The buffers were just created from the whole capacity, so every slot counts as uploaded.
    _uploadedQuads = _capacity;
    _buffersMade = true;
    _dirty = true;
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture) { setRetained(_texture, texture); }

TexturedQuad* TextureAtlas::getQuads()
{
    // The caller may write through the pointer, so the next draw must upload again.
    _dirty = true;
    return _quads;
}

bool TextureAtlas::updateQuad(const TexturedQuad& quad, ptrdiff_t index)
{
    if (index < 0 || index >= _capacity)
        return false;
    // Writing past the current end extends the count; the skipped slots keep whatever they held.
    if (_totalQuads < index + 1)
        _totalQuads = index + 1;
    _quads[index] = quad;
    _dirty = true;
    return true;
}

bool TextureAtlas::insertQuad(const TexturedQuad& quad, ptrdiff_t index)
{
    // Inserting at _totalQuads appends; a full atlas rejects any insert.
    if (index < 0 || index > _totalQuads || _totalQuads >= _capacity)
        return false;
    const ptrdiff_t moving = _totalQuads - index;
    if (moving > 0)
        std::memmove(&_quads[index + 1], &_quads[index], sizeof(TexturedQuad) * static_cast<size_t>(moving));
    ++_totalQuads;
    _quads[index] = quad;
    _dirty = true;
    return true;
}

bool TextureAtlas::removeQuadAtIndex(ptrdiff_t index)
{
    if (index < 0 || index >= _totalQuads)
        return false;
    const ptrdiff_t moving = _totalQuads - index - 1;
    if (moving > 0)
        std::memmove(&_quads[index], &_quads[index + 1], sizeof(TexturedQuad) * static_cast<size_t>(moving));
    --_totalQuads;
    _dirty = true;
    return true;
}

bool TextureAtlas::increaseTotalQuadsWith(ptrdiff_t amount)
{
    // Written as a subtraction so the check cannot overflow. Only the count grows; the slots keep
    // their contents.
    if (amount < 0 || amount > _capacity - _totalQuads)
        return false;
    _totalQuads += amount;
    return true;
}

bool TextureAtlas::resizeCapacity(ptrdiff_t newCapacity)
{
    if (newCapacity < 0 || newCapacity > MAX_CAPACITY || !_buffersMade)
        return false;
    if (newCapacity == _capacity)
        return true;
    const ptrdiff_t oldCapacity = _capacity;
    const auto count = static_cast<size_t>(newCapacity > 0 ? newCapacity : 1);
    auto* quads = static_cast<TexturedQuad*>(std::realloc(_quads, count * sizeof(TexturedQuad)));
    // Each pointer that realloc moved is stored first, so freeArrays below frees it even when the
    // other realloc failed.
    if (quads)
        _quads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(_indices, count * 6 * sizeof(GLushort)));
    if (indices)
        _indices = indices;
    // After a failed resize the arrays are gone and all counts are zero.
    if (!quads || !indices) {
        freeArrays();
        _capacity = 0;
        _totalQuads = 0;
        _uploadedQuads = 0;
        return false;
    }
    // New slots are zeroed, matching the calloc'd state after init.
    if (newCapacity > oldCapacity)
        std::fill(_quads + oldCapacity, _quads + newCapacity, TexturedQuad{});
    _capacity = newCapacity;
    if (_totalQuads > _capacity)
        _totalQuads = _capacity;
    fillQuadIndices(_indices, _capacity);
    // The whole capacity is refilled, so every slot is uploaded again.
    fillQuadBuffers(_buffersVBO, _quads, _indices, _capacity);
    _uploadedQuads = _capacity;
    _dirty = true;
    return true;
}

void TextureAtlas::drawQuads() { drawNumberOfQuads(_totalQuads, 0); }

void TextureAtlas::uploadQuads(ptrdiff_t count)
{
    const auto bytes = static_cast<GLsizeiptr>(sizeof(TexturedQuad) * static_cast<size_t>(count));
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (_useMapBuffer) {
        writeMappedQuads(_quads, count);
        // The mapped path records exactly count. The other path only raises the count, because
        // bytes past count keep their earlier upload.
        _uploadedQuads = count;
    } else {
        // The buffer keeps its capacity-sized storage.
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _quads);
        if (count > _uploadedQuads)
            _uploadedQuads = count;
    }
    _dirty = false;
}

void TextureAtlas::drawNumberOfQuads(ptrdiff_t count, ptrdiff_t start)
{
    // Written as count > _capacity - start to avoid overflow. With capacity 10 and start 4, a
    // count of 6 passes and 7 is rejected.
    if (count <= 0 || start < 0 || count > _capacity - start || !_quads)
        return;
    GLStateCache::bindTexture2D(_texture ? _texture->getName() : 0);
    const ptrdiff_t needed = start + count;
    // This is a byte offset into the index buffer, 6 indices of 2 bytes per quad. A start of 4
    // gives 48.
    const auto* offset = reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(start) * 6 * sizeof(GLushort));
    if (_useVAO) {
        // The upload always begins at quad 0. With a start of 4 and a count of 6, it sends quads 0
        // to 9.
        if (_dirty || needed > _uploadedQuads) {
            uploadQuads(needed);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        // The VAO carries the attribute and index bindings, so only the array buffer needs
        // unbinding after the upload.
        GLStateCache::bindVAO(_VAOname);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
    } else {
        if (_dirty || needed > _uploadedQuads)
            uploadQuads(needed);
        else
            glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        GLStateCache::enableVertexAttribs(GLStateCache::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setQuadAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (Renderer* renderer = getRenderDirector()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(count * 6);
    }
}

std::string TextureAtlas::getDescription() const
{
    char text[64];
    // The text is cut at 63 characters.
    std::snprintf(text, sizeof(text), "<TextureAtlas | totalQuads = %ld>", static_cast<long>(_totalQuads));
    return text;
}

} // namespace kiln
