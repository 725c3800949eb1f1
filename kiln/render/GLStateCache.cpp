/*
 * Mirrors the GL state the engine sets most often in file-scope variables. Each setter compares
 * the request with the remembered value, calls GL only when they differ, and then updates the
 * variable. kUnknown marks a value as forgotten, so the next request differs from it and reaches
 * GL; invalidateStateCache writes it into the slots at once. The extension entry points are
 * fetched from EGL once, on first use, and the VAO and mapped-buffer checks read them together
 * with the configuration.
 */
#include "kiln/render/GLStateCache.h"

#include "kiln/core/Configuration.h"
#include "kiln/render/RenderDirector.h"

#include <EGL/egl.h>

namespace kiln {

// ---- Extension entry points --------------------------------------------------------------------

const GLExtensionFunctions& glExtensions()
{
    // A function-local static: the lambda runs once, on the first call, and the table is only read
    // after that. Any name EGL cannot resolve stays null.
    static const GLExtensionFunctions functions = [] {
        GLExtensionFunctions f;
        f.genVertexArraysOES = reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(eglGetProcAddress("glGenVertexArraysOES"));
        f.bindVertexArrayOES = reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(eglGetProcAddress("glBindVertexArrayOES"));
        f.deleteVertexArraysOES =
            reinterpret_cast<PFNGLDELETEVERTEXARRAYSOESPROC>(eglGetProcAddress("glDeleteVertexArraysOES"));
        f.mapBufferOES = reinterpret_cast<PFNGLMAPBUFFEROESPROC>(eglGetProcAddress("glMapBufferOES"));
        f.unmapBufferOES = reinterpret_cast<PFNGLUNMAPBUFFEROESPROC>(eglGetProcAddress("glUnmapBufferOES"));
        f.discardFramebufferEXT =
            reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(eglGetProcAddress("glDiscardFramebufferEXT"));
        return f;
    }();
    return functions;
}

bool glSupportsVAO()
{
    // The configuration is asked first, so no EGL lookup happens when it reports no VAO support.
    if (!Configuration::getInstance()->supportsVAO())
        return false;
    const GLExtensionFunctions& f = glExtensions();
    return f.genVertexArraysOES && f.bindVertexArrayOES && f.deleteVertexArraysOES;
}

bool glSupportsMapBuffer()
{
    if (!glSupportsVAO())
        return false;
    const GLExtensionFunctions& f = glExtensions();
    // Both entry points must resolve and the context's extension string must name the extension;
    // VAO support comes first.
    return f.mapBufferOES && f.unmapBufferOES &&
           Configuration::getInstance()->getGLExtensions().find("GL_OES_mapbuffer") != std::string::npos;
}

// ---- The cache ---------------------------------------------------------------------------------

namespace GLStateCache {

namespace {

constexpr GLuint kUnknown = 0xFFFFFFFFu;

GLuint currentProgram = kUnknown;
GLenum blendSource = kUnknown;
GLenum blendDestination = kUnknown;
GLenum activeTextureUnit = kUnknown;
GLuint boundTextures[kMaxTextureUnits] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                          kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                          kUnknown, kUnknown, kUnknown, kUnknown};
// Starts known and all clear, matching a fresh context where every attribute array is disabled.
unsigned enabledAttribs = 0;
bool enabledAttribsKnown = true;
GLuint boundVAO = 0;

void applyBlending(GLenum source, GLenum destination)
{
    // This pair passes the source colour through unchanged, so blending is switched off instead of
    // set.
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
    }
}

} // namespace

void invalidateStateCache()
{
    getRenderDirector()->initMatrixStack();
    enabledAttribs = 0;
    enabledAttribsKnown = false;
    currentProgram = kUnknown;
    for (GLuint& texture : boundTextures)
        texture = kUnknown;
    blendSource = kUnknown;
    blendDestination = kUnknown;
    // kUnknown rather than 0, so the next bindVAO(0), including the one in enableVertexAttribs,
    // reaches GL.
    boundVAO = kUnknown;
}

void useProgram(GLuint program)
{
    if (program != currentProgram) {
        currentProgram = program;
        glUseProgram(program);
    }
}

void deleteProgram(GLuint program)
{
    // GL may hand this name to a later program; a remembered match would then skip that program's
    // glUseProgram.
    if (program == currentProgram)
        currentProgram = kUnknown;
    glDeleteProgram(program);
}

void blendFunc(GLenum source, GLenum destination)
{
    if (source == blendSource && destination == blendDestination)
        return;
    blendSource = source;
    blendDestination = destination;
    applyBlending(source, destination);
}

void setBlending(GLenum source, GLenum destination) { applyBlending(source, destination); }

void bindTexture2D(GLuint texture) { bindTexture2DN(0, texture); }

void bindTexture2DN(GLuint unit, GLuint texture)
{
    // Beyond the remembered array: nothing is bound and the active unit is unchanged.
    if (unit >= kMaxTextureUnits)
        return;
    // The unit becomes active even when it already holds the texture: parameter and sub-image
    // calls that follow a bind edit the texture of the active unit.
    const GLenum wanted = GL_TEXTURE0 + unit;
    if (activeTextureUnit != wanted) {
        activeTextureUnit = wanted;
        glActiveTexture(wanted);
    }
    if (boundTextures[unit] == texture)
        return;
    boundTextures[unit] = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
}

void deleteTexture(GLuint texture)
{
    for (GLuint& bound : boundTextures) {
        if (bound == texture)
            bound = kUnknown;
    }
    glDeleteTextures(1, &texture);
}

void bindVAO(GLuint vao)
{
    // Without VAO support the remembered binding stays as it was and no GL call is made.
    if (vao == boundVAO || !glSupportsVAO())
        return;
    boundVAO = vao;
    glExtensions().bindVertexArrayOES(vao);
}

void enableVertexAttribs(unsigned flags)
{
    bindVAO(0);
    // Bits that differ from the remembered set. Flags 0b101 over remembered 0b011 give 0b110, so
    // index 1 is disabled, index 2 enabled and index 0 untouched.
    unsigned changed = flags ^ enabledAttribs;
    if (!enabledAttribsKnown) {
        // Every index the implementation has, so that none stays enabled behind the cache.
        GLint count = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
        // A count of 8 gives 0xFF; 16 or more gives all 16 tracked bits.
        changed = count >= 16 ? 0xFFFFu : (1u << count) - 1u;
    }
    // Only the 16 bits of the flags are walked; indices from 16 up are never touched.
    for (GLuint index = 0; index < 16; ++index) {
        const unsigned bit = 1u << index;
        if (!(changed & bit))
            continue;
        if (flags & bit)
            glEnableVertexAttribArray(index);
        else
            glDisableVertexAttribArray(index);
    }
    enabledAttribs = flags;
    enabledAttribsKnown = true;
}

void setProjectionMatrixDirty() {}

} // namespace GLStateCache
} // namespace kiln
