// The OpenGL state cache: the last value given to the current program, the blend factors, the
// texture bound on each unit, the active unit, the enabled vertex attributes and the bound vertex
// array object, so that asking for the same value again costs a compare and no GL call.
//
// All engine code changes these pieces of state through here and never through GL directly;
// otherwise the remembered values stop being true. Main thread only.
//
// Two rules that follow from the cache's scope:
// - enableVertexAttribs tracks the attributes of vertex array object 0 only and binds 0 first.
//   Code that builds its own VAO enables the VAO's attributes with direct GL calls while that VAO
//   is bound; that state lives in the VAO and never concerns the cache.
// - bindTexture2DN always leaves its unit active, also when it skips the bind, so code that edits
//   "the bound texture" (parameters, sub-images) binds it first, on unit 0, the only unit the
//   engine draws with.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace kiln {

// The extension entry points the engine calls. The GLES library exports no OES/EXT symbols, so
// they are fetched from EGL for the current context. A null entry means the call is unavailable.
struct GLExtensionFunctions {
    PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES = nullptr;
    PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES = nullptr;
    PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES = nullptr;
    PFNGLMAPBUFFEROESPROC mapBufferOES = nullptr;
    PFNGLUNMAPBUFFEROESPROC unmapBufferOES = nullptr;
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebufferEXT = nullptr;
};

// Looked up on first use; needs a current context then.
const GLExtensionFunctions& glExtensions();

// Vertex array objects are used when the configuration reports them and the entry points exist.
bool glSupportsVAO();
// Mapped buffer uploads need GL_OES_mapbuffer besides VAOs; without it buffers are re-specified
// with their data.
bool glSupportsMapBuffer();

namespace GLStateCache {

constexpr int kMaxTextureUnits = 16;

// Bits of enableVertexAttribs: one per attribute index.
enum VertexAttribFlag : unsigned {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1u << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1u << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1u << 2,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX = 7u,
};

// Forgets every remembered value (the active unit is kept) and resets the director's matrix
// stacks. No GL call is made; the next call of each kind reaches GL. The enabled attributes become
// unknown, so the next enableVertexAttribs sets every one of the 16 explicitly.
void invalidateStateCache();

void useProgram(GLuint program);
// Forgets the program if it is current, then deletes it.
void deleteProgram(GLuint program);

// (GL_ONE, GL_ZERO) turns blending off.
void blendFunc(GLenum source, GLenum destination);
// The same GL calls as blendFunc without consulting or updating the remembered pair. A later
// blendFunc with the remembered pair is then skipped: prefer blendFunc.
void setBlending(GLenum source, GLenum destination);

void bindTexture2D(GLuint texture);
// unit below kMaxTextureUnits; other units are ignored.
void bindTexture2DN(GLuint unit, GLuint texture);
// Forgets the texture on every unit that holds it, then deletes it.
void deleteTexture(GLuint texture);

// Does nothing without VAO support.
void bindVAO(GLuint vao);
void enableVertexAttribs(unsigned flags);

// Nothing to do: the programs read the projection at every draw.
void setProjectionMatrixDirty();

} // namespace GLStateCache
} // namespace kiln
