// One compiled and linked OpenGL ES 2.0 shader program.
//
// Every source is compiled behind a precision line and the block of built-in uniforms, so shaders
// can use "KL_PMatrix", "KL_MVMatrix", "KL_MVPMatrix", the time values, "KL_Random01" and the samplers
// "KL_Texture0".."KL_Texture3" without declaring them. Linking binds the fixed attribute names
// ("a_position" 0, "a_color" 1, "a_texCoord" 2, "a_normal" 3) and records the active attributes and
// the user uniforms (every name not starting with "KL_"). Uniforms are set through a per-program
// cache: a value equal to the last one sent to a location costs a byte compare and no GL call.
#pragma once

#include "kiln/core/Mat4.h"
#include "kiln/core/Ref.h"

#include <GLES2/gl2.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace kiln {

struct Uniform {
    GLint location = -1;
    GLint size = 0; // array length
    GLenum type = 0;
    std::string name;
};

struct VertexAttrib {
    GLuint index = 0;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

class GLProgram : public Ref {
public:
    // Slots of the built-in uniform locations.
    enum {
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_NORMAL = 3,
    };

    static const char* const ATTRIBUTE_NAME_POSITION;  // "a_position"
    static const char* const ATTRIBUTE_NAME_COLOR;     // "a_color"
    static const char* const ATTRIBUTE_NAME_TEX_COORD; // "a_texCoord"
    static const char* const ATTRIBUTE_NAME_NORMAL;    // "a_normal"
    static const char* const UNIFORM_NAMES[UNIFORM_MAX];
    static const char* const UNIFORM_NAME_ALPHA_TEST_VALUE; // "KL_alpha_value"
    // The text compiled in front of every source, after the precision line.
    static const char* const BUILTIN_UNIFORM_BLOCK;

    GLProgram() = default;
    ~GLProgram() override;

    // Creates the program and compiles and attaches the given shaders (either may be null). False
    // when a given source does not compile; the shader's log is printed. Initialising again frees
    // what the earlier initialisation made.
    bool initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource);
    // Between initialisation and link.
    void bindAttribLocation(const std::string& name, GLuint index);
    // Binds the fixed attributes, links and records attributes and user uniforms. False (with the
    // log printed) when the program does not link; such a program must not be used.
    bool link();
    // Finds the built-in uniforms, sets the use flags and points the samplers at units 0..3. Once,
    // after a successful link.
    void updateUniforms();
    void use();

    GLuint getProgram() const { return _program; }
    bool isLinked() const { return _linked; }
    GLint getBuiltinUniformLocation(int slot) const { return _builtInUniforms[slot]; }
    // Null when absent. Pointers stay valid until the program is linked again or destroyed.
    Uniform* getUniform(const std::string& name);
    VertexAttrib* getVertexAttrib(const std::string& name);
    const std::unordered_map<std::string, Uniform>& getUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return _vertexAttribs; }
    GLint getUniformLocation(const char* name) const;

    // Cached setters: each reaches GL only when the value at the location changed. A location of
    // -1 (a uniform the linker dropped) does nothing.
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned count);
    // True when the bytes differ from those last stored for the location (or none were), and then
    // stores them. A location whose value changes size counts as changed.
    bool updateUniformLocation(GLint location, const void* bytes, unsigned byteCount);

    // The built-ins this program uses, from the director's projection and clock: projection,
    // model-view and their product, the time values and the random vector.
    void setUniformsForBuiltins(const Mat4& modelView);

    virtual std::string getDescription() const;

private:
    struct UniformCacheEntry {
        GLint location;
        std::vector<unsigned char> bytes;
    };
    struct Flags {
        bool usesTime = false;
        bool usesMVP = false;
        bool usesMV = false;
        bool usesP = false;
        bool usesRandom = false;
    };

    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);
    void deleteObjects();
    void parseVertexAttribs();
    void parseUniforms();

    GLuint _program = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Few locations per program: a flat list searched front to back beats hashing.
    std::vector<UniformCacheEntry> _uniformCache;
    Flags _flags;
    bool _linked = false;
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
};

} // namespace kiln
