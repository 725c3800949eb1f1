/*
 * Builds and drives one GLSL ES program. initWithByteArrays creates the program and compiles each
 * given stage behind a precision line and the built-in uniform block. link binds the four fixed
 * attribute locations, links, records the active attributes and user uniforms by name, and drops
 * the shader objects. updateUniforms looks up the built-in uniform slots and points the four
 * samplers at units 0 to 3. Every uniform setter passes through a byte cache keyed by location, so
 * an unchanged value issues no GL call. At draw time, use makes the program current and
 * setUniformsForBuiltins fills the built-ins from the render director.
 */
#include "kiln/render/GLProgram.h"

#include "kiln/core/Log.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/RenderDirector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiln {

const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
// Indexed by built-in slot: updateUniforms stores the location of UNIFORM_NAMES[slot] in
// _builtInUniforms[slot] and reads it back by the slot constants. This order must therefore follow
// the slot numbering, and the four samplers must stay consecutive from UNIFORM_SAMPLER0.
const char* const GLProgram::UNIFORM_NAMES[UNIFORM_MAX] = {
    "KL_PMatrix",  "KL_MVMatrix", "KL_MVPMatrix", "KL_Time",     "KL_SinTime",  "KL_CosTime",
    "KL_Random01", "KL_Texture0", "KL_Texture1",  "KL_Texture2", "KL_Texture3",
};
const char* const GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "KL_alpha_value";
// Placed between the precision line and the user source of every shader, so shader code can use
// the KL_ uniforms without declaring them. The last line is a GLSL comment and compiles to
// nothing.
const char* const GLProgram::BUILTIN_UNIFORM_BLOCK = "uniform mat4 KL_PMatrix;\n"
                                                     "uniform mat4 KL_MVMatrix;\n"
                                                     "uniform mat4 KL_MVPMatrix;\n"
                                                     "uniform vec4 KL_Time;\n"
                                                     "uniform vec4 KL_SinTime;\n"
                                                     "uniform vec4 KL_CosTime;\n"
                                                     "uniform vec4 KL_Random01;\n"
                                                     "uniform sampler2D KL_Texture0;\n"
                                                     "uniform sampler2D KL_Texture1;\n"
                                                     "uniform sampler2D KL_Texture2;\n"
                                                     "uniform sampler2D KL_Texture3;\n"
                                                     "//KL INCLUDES END\n\n";

namespace {

// Prints the driver's info log for a shader or program. The buffer holds length plus one zeroed
// bytes, so the text stays terminated when the log is empty or the query reports nothing.
void logInfoLog(const char* what, GLuint object, bool isShader)
{
    GLint length = 0;
    if (isShader)
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<GLchar> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0) {
        if (isShader)
            glGetShaderInfoLog(object, length, nullptr, text.data());
        else
            glGetProgramInfoLog(object, length, nullptr, text.data());
    }
    log("%s: %s", what, text.data());
}

} // namespace

GLProgram::~GLProgram() { deleteObjects(); }

// Called by the destructor and at the start of initWithByteArrays, so an object can be initialised
// again. The attribute, uniform and value caches are cleared because they describe the old
// program's locations.
void GLProgram::deleteObjects()
{
    if (_vertShader)
        glDeleteShader(_vertShader);
    if (_fragShader)
        glDeleteShader(_fragShader);
    if (_program)
        GLStateCache::deleteProgram(_program);
    _vertShader = _fragShader = _program = 0;
    _linked = false;
    _uniformCache.clear();
    _userUniforms.clear();
    _vertexAttribs.clear();
}

bool GLProgram::initWithByteArrays(const GLchar* vertexSource, const GLchar* fragmentSource)
{
    deleteObjects();
    // The program is made before compiling so the stages can be attached to it. On a compile
    // failure, the program and any shader already made stay held until the next deleteObjects.
    _program = glCreateProgram();
    // A null source is skipped rather than treated as an error; that stage is simply left
    // unattached.
    if (vertexSource && !compileShader(&_vertShader, GL_VERTEX_SHADER, vertexSource)) {
        logInfoLog("vertex shader failed to compile", _vertShader, true);
        return false;
    }
    if (fragmentSource && !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fragmentSource)) {
        logInfoLog("fragment shader failed to compile", _fragShader, true);
        return false;
    }
    if (_vertShader)
        glAttachShader(_program, _vertShader);
    if (_fragShader)
        glAttachShader(_program, _fragShader);
    return true;
}

// For a null source, returns false without creating anything. Otherwise *shader is set before
// compiling, so the caller can read the info log of a failed compile.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source)
{
    if (!source)
        return false;
    *shader = glCreateShader(type);
    // Three NUL-terminated strings (null lengths) are compiled as one text: a default float
    // precision (highp for vertex, mediump for fragment), then the built-in block, then the
    // caller's code.
    const GLchar* sources[] = {
        type == GL_VERTEX_SHADER ? "precision highp float;\n" : "precision mediump float;\n",
        BUILTIN_UNIFORM_BLOCK,
        source,
    };
    glShaderSource(*shader, 3, sources, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

void GLProgram::bindAttribLocation(const std::string& name, GLuint index)
{
    glBindAttribLocation(_program, index, name.c_str());
}

bool GLProgram::link()
{
    if (!_program)
        return false;
    // Attribute bindings take effect only at link, so the fixed indices are bound just before
    // glLinkProgram. Bindings made earlier through bindAttribLocation for other names still apply.
    glBindAttribLocation(_program, VERTEX_ATTRIB_POSITION, ATTRIBUTE_NAME_POSITION);
    glBindAttribLocation(_program, VERTEX_ATTRIB_COLOR, ATTRIBUTE_NAME_COLOR);
    glBindAttribLocation(_program, VERTEX_ATTRIB_TEX_COORD, ATTRIBUTE_NAME_TEX_COORD);
    glBindAttribLocation(_program, VERTEX_ATTRIB_NORMAL, ATTRIBUTE_NAME_NORMAL);
    glLinkProgram(_program);

    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    _linked = status == GL_TRUE;
    if (!_linked)
        logInfoLog("program failed to link", _program, false);

    parseVertexAttribs();
    parseUniforms();

    // Attached shaders may be deleted once linked; GL frees them with the program. The zeroed
    // names keep deleteObjects from deleting them a second time.
    if (_vertShader)
        glDeleteShader(_vertShader);
    if (_fragShader)
        glDeleteShader(_fragShader);
    _vertShader = _fragShader = 0;
    return _linked;
}

void GLProgram::parseVertexAttribs()
{
    _vertexAttribs.clear();
    GLint count = 0, maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count <= 0)
        return;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (maxLength <= 0)
        return;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        VertexAttrib attrib;
        GLsizei length = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, &length, &attrib.size, &attrib.type,
                          name.data());
        // length excludes the terminator, and the buffer has one spare byte, so this zero always
        // lands inside it.
        name[static_cast<size_t>(length)] = '\0';
        attrib.name = name.data();
        attrib.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[attrib.name] = attrib;
    }
}

void GLProgram::parseUniforms()
{
    _userUniforms.clear();
    GLint count = 0, maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count <= 0)
        return;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength <= 0)
        return;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        GLsizei length = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, &length, &uniform.size, &uniform.type,
                           name.data());
        name[static_cast<size_t>(length)] = '\0';
        // KL_ built-ins stay out of the user map; updateUniforms finds them by their fixed names
        // instead.
        if (std::strncmp(name.data(), "KL_", 3) == 0)
            continue;
        // Arrays may be reported as "name[0]": keep the bare name.
        if (uniform.size > 1 && maxLength > 3) {
            // For example, "tint[0]" with size 4 becomes "tint". Looking up the bare array name
            // gives the location of its first element.
            if (char* bracket = std::strrchr(name.data(), '['))
                *bracket = '\0';
        }
        uniform.name = name.data();
        uniform.location = glGetUniformLocation(_program, name.data());
        _userUniforms[uniform.name] = uniform;
    }
}

// Run after a successful link. Fills _builtInUniforms, where -1 means the program does not use
// that built-in, and sets the flags that let setUniformsForBuiltins skip unused work. use() comes
// first because glUniform1i writes to the current program.
void GLProgram::updateUniforms()
{
    for (int slot = 0; slot < UNIFORM_MAX; ++slot)
        _builtInUniforms[slot] = glGetUniformLocation(_program, UNIFORM_NAMES[slot]);

    _flags.usesP = _builtInUniforms[UNIFORM_P_MATRIX] != -1;
    _flags.usesMV = _builtInUniforms[UNIFORM_MV_MATRIX] != -1;
    _flags.usesMVP = _builtInUniforms[UNIFORM_MVP_MATRIX] != -1;
    _flags.usesTime = _builtInUniforms[UNIFORM_TIME] != -1 || _builtInUniforms[UNIFORM_SIN_TIME] != -1 ||
                      _builtInUniforms[UNIFORM_COS_TIME] != -1;
    _flags.usesRandom = _builtInUniforms[UNIFORM_RANDOM01] != -1;

    use();
    for (int unit = 0; unit < 4; ++unit)
        setUniformLocationWith1i(_builtInUniforms[UNIFORM_SAMPLER0 + unit], unit);
}

void GLProgram::use() { GLStateCache::useProgram(_program); }

Uniform* GLProgram::getUniform(const std::string& name)
{
    auto it = _userUniforms.find(name);
    return it == _userUniforms.end() ? nullptr : &it->second;
}

VertexAttrib* GLProgram::getVertexAttrib(const std::string& name)
{
    auto it = _vertexAttribs.find(name);
    return it == _vertexAttribs.end() ? nullptr : &it->second;
}

GLint GLProgram::getUniformLocation(const char* name) const { return glGetUniformLocation(_program, name); }

// Returns true and stores the new bytes when the value differs from what was last sent to this
// location. Returns false for a negative location or identical bytes. For example, setting 0.5f at
// location 3 twice caches four bytes on the first call; the second call returns false, so no
// glUniform1f is issued. The scan is linear over every location set so far.
bool GLProgram::updateUniformLocation(GLint location, const void* bytes, unsigned byteCount)
{
    if (location < 0)
        return false;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (UniformCacheEntry& entry : _uniformCache) {
        if (entry.location != location)
            continue;
        if (entry.bytes.size() == byteCount && std::memcmp(entry.bytes.data(), data, byteCount) == 0)
            return false;
        entry.bytes.assign(data, data + byteCount);
        return true;
    }
    _uniformCache.push_back({location, std::vector<unsigned char>(data, data + byteCount)});
    return true;
}

void GLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformLocation(location, &i1, sizeof(i1)))
        glUniform1i(location, i1);
}

void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformLocation(location, &f1, sizeof(f1)))
        glUniform1f(location, f1);
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    const GLfloat values[] = {f1, f2};
    if (updateUniformLocation(location, values, sizeof(values)))
        glUniform2f(location, f1, f2);
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    const GLfloat values[] = {f1, f2, f3};
    if (updateUniformLocation(location, values, sizeof(values)))
        glUniform3f(location, f1, f2, f3);
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    const GLfloat values[] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, values, sizeof(values)))
        glUniform4f(location, f1, f2, f3, f4);
}

void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* values, unsigned count)
{
    if (updateUniformLocation(location, values, static_cast<unsigned>(sizeof(GLfloat) * 4 * count)))
        glUniform4fv(location, static_cast<GLsizei>(count), values);
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned count)
{
    if (updateUniformLocation(location, matrices, static_cast<unsigned>(sizeof(GLfloat) * 16 * count)))
        glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

// Expects updateUniforms to have run and this program to be current. Returns before touching the
// director when no built-in is used.
void GLProgram::setUniformsForBuiltins(const Mat4& modelView)
{
    if (!(_flags.usesP || _flags.usesMV || _flags.usesMVP || _flags.usesTime || _flags.usesRandom))
        return;
    RenderDirector* director = getRenderDirector();
    if (_flags.usesP || _flags.usesMVP) {
        const Mat4& projection = director->getProjectionMatrix();
        if (_flags.usesP)
            setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
        if (_flags.usesMVP) {
            // KL_MVPMatrix is projection * modelView, computed only when the shader reads it.
            const Mat4 combined = projection * modelView;
            setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], combined.m, 1);
        }
    }
    if (_flags.usesMV)
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    if (_flags.usesTime) {
        // Time is frames times the animation interval, not wall time. For example, 120 frames at
        // 1/60 s give t = 2, so KL_Time = (0.2, 2, 4, 8) and KL_SinTime = (0.25, 0.5, 1, sin 2).
        const float t = static_cast<float>(director->getTotalFrames() * director->getAnimationInterval());
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], t / 10.0f, t, t * 2.0f, t * 4.0f);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::sin(t));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], t / 8.0f, t / 4.0f, t / 2.0f, std::cos(t));
    }
    if (_flags.usesRandom) {
        // Four successive std::rand() draws, each scaled by the same factor. They follow rand's
        // shared sequence and whatever seed srand last set.
        const float x = static_cast<float>(std::rand()) * 4.656613e-10f;
        const float y = static_cast<float>(std::rand()) * 4.656613e-10f;
        const float z = static_cast<float>(std::rand()) * 4.656613e-10f;
        const float w = static_cast<float>(std::rand()) * 4.656613e-10f;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

std::string GLProgram::getDescription() const
{
    char text[160];
    // The address is printed in hex with at least eight digits; the shader names read 0 once link
    // has run.
    std::snprintf(text, sizeof(text), "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<size_t>(this), static_cast<int>(_program), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return text;
}

} // namespace kiln
