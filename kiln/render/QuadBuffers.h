// The GL buffers of an array of TexturedQuad drawn as indexed triangles: set-up, uploads and
// clean-up shared by the renderer and the texture atlas. Main thread, with a current context.
#pragma once

#include "kiln/render/TexturedQuad.h"

#include <GLES2/gl2.h>

#include <cstddef>

namespace kiln {

// Six indices a quad, 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1: the two triangles of TexturedQuad.
void fillQuadIndices(GLushort* indices, ptrdiff_t quadCount);
// The same pattern as 32-bit indices, for drivers with GL_OES_element_index_uint.
void fillQuadIndices(GLuint* indices, ptrdiff_t quadCount);

// Whether the current driver draws with GL_UNSIGNED_INT indices (GL_OES_element_index_uint).
bool glSupportsElementIndexUint();

// Points the position, colour and texture-coordinate attributes into the bound array buffer.
void setQuadAttribPointers();

// Gives buffers[0] quadCount quads (dynamic) and buffers[1] quadCount * 6 indices (static), with
// VAO 0 bound; null indices leave buffers[1] for the caller to fill. Leaves no buffer bound.
void fillQuadBuffers(const GLuint buffers[2], const TexturedQuad* quads, const GLushort* indices, ptrdiff_t quadCount);

// Makes the two buffers and, with useVAO, a vertex array object in *vao that records them with the
// three attributes enabled (that state lives in the VAO, not in the state cache); then fills them
// as fillQuadBuffers does.
void createQuadBuffers(bool useVAO, GLuint* vao, GLuint buffers[2], const TexturedQuad* quads, const GLushort* indices,
                       ptrdiff_t quadCount);

// Deletes what createQuadBuffers made.
void deleteQuadBuffers(bool useVAO, GLuint* vao, GLuint buffers[2]);

// Replaces the storage of the bound array buffer with room for storageCount quads (at least count)
// and writes count quads at its start through a mapping. The old storage is orphaned first, so a draw
// still reading it does not stall the copy; when the mapping fails the quads go in with
// glBufferSubData.
void writeMappedQuads(const TexturedQuad* quads, ptrdiff_t count, ptrdiff_t storageCount = 0);

} // namespace kiln
