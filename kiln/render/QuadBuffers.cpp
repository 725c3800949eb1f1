/*
 * Sets up, fills and releases the vertex and index buffers that batched quads are drawn from.
 * createQuadBuffers generates both names, records the attribute layout and element binding in a
 * VAO when asked, then uploads through fillQuadBuffers; writeMappedQuads refills whichever array
 * buffer the caller has bound.
 */
#include "kiln/render/QuadBuffers.h"

#include "kiln/core/Configuration.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLStateCache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kiln {

namespace {

// Writes six indices per quad, so indices needs room for quadCount * 6 entries; quad 2, for
// example, starts at vertex 8 and gets 8, 9, 10, 11, 10, 9. With GLushort the values stay distinct
// only up to quad 16383, since 4 × 16384 is 65536.
template <typename Index>
void fillIndices(Index* indices, ptrdiff_t quadCount)
{
    for (ptrdiff_t i = 0; i < quadCount; ++i) {
        Index* index = indices + i * 6;
        const auto first = static_cast<Index>(i * 4);
        index[0] = first;
        index[1] = static_cast<Index>(first + 1);
        index[2] = static_cast<Index>(first + 2);
        index[3] = static_cast<Index>(first + 3);
        index[4] = static_cast<Index>(first + 2);
        index[5] = static_cast<Index>(first + 1);
    }
}

} // namespace

void fillQuadIndices(GLushort* indices, ptrdiff_t quadCount) { fillIndices(indices, quadCount); }

void fillQuadIndices(GLuint* indices, ptrdiff_t quadCount) { fillIndices(indices, quadCount); }

bool glSupportsElementIndexUint()
{
    return Configuration::getInstance()->getGLExtensions().find("GL_OES_element_index_uint") != std::string::npos;
}

void setQuadAttribPointers()
{
    // The stride is the whole vertex, so the three attributes interleave; the last argument is a
    // byte offset into the currently bound array buffer, and the colour bytes are normalized, 255
    // becoming 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, position)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, color)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const GLvoid*>(offsetof(QuadVertex, texCoord)));
}

void fillQuadBuffers(const GLuint buffers[2], const TexturedQuad* quads, const GLushort* indices, ptrdiff_t quadCount)
{
    const auto count = static_cast<size_t>(quadCount);
    // With VAO 0 bound, the element buffer binding below is not recorded into whatever VAO was
    // current.
    GLStateCache::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(TexturedQuad) * count), quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (!indices)
        return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * count), indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void createQuadBuffers(bool useVAO, GLuint* vao, GLuint buffers[2], const TexturedQuad* quads, const GLushort* indices,
                       ptrdiff_t quadCount)
{
    if (useVAO) {
        glExtensions().genVertexArraysOES(1, vao);
        // The enabled attributes, their pointers and the element buffer binding made between here
        // and the unbind are all captured by the VAO.
        GLStateCache::bindVAO(*vao);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        setQuadAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        GLStateCache::bindVAO(0);
    } else {
        glGenBuffers(2, buffers);
    }
    fillQuadBuffers(buffers, quads, indices, quadCount);
}

void deleteQuadBuffers(bool useVAO, GLuint* vao, GLuint buffers[2])
{
    glDeleteBuffers(2, buffers);
    if (useVAO) {
        GLStateCache::bindVAO(0);
        glExtensions().deleteVertexArraysOES(1, vao);
    }
}

void writeMappedQuads(const TexturedQuad* quads, ptrdiff_t count, ptrdiff_t storageCount)
{
    const auto bytes = static_cast<GLsizeiptr>(sizeof(TexturedQuad) * static_cast<size_t>(count));
    // A storageCount below count is raised to count: count 10 with the default 0 reserves 10
    // quads, while count 10 with storageCount 64 reserves 64 and writes only the first 10.
    const auto storage =
        static_cast<GLsizeiptr>(sizeof(TexturedQuad) * static_cast<size_t>(std::max(count, storageCount)));
    glBufferData(GL_ARRAY_BUFFER, storage, nullptr, GL_DYNAMIC_DRAW);
    void* mapped = glExtensions().mapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    if (mapped) {
        std::memcpy(mapped, quads, static_cast<size_t>(bytes));
        glExtensions().unmapBufferOES(GL_ARRAY_BUFFER);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, quads);
    }
}

} // namespace kiln
