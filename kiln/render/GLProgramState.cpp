/*
 * Gives each program a set of per-draw values for its user uniforms and vertex attributes, and
 * applies them together with the program. UniformValue holds a typed value or a callback and sends
 * it through the program's cached setters; VertexAttribValue holds a pointer description or a
 * callback. GLProgramState builds these from the program's uniform and attribute tables, keying
 * uniforms by location with a name index beside them, and re-resolves their pointers on the first
 * apply after init. GLProgramStateCache hands out one state per program.
 */
#include "kiln/render/GLProgramState.h"

#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLStateCache.h"

#include <cstring>
#include <new>

namespace kiln {

// ---- UniformValue ------------------------------------------------------------------------------

void UniformValue::apply()
{
    if (!_uniform || !_program)
        return;
    // A callback replaces the stored value entirely: it is called with the program and the
    // uniform, and nothing else is sent.
    if (_useCallback) {
        if (_callback)
            _callback(_program, _uniform);
        return;
    }
    const GLint location = _uniform->location;
    const float* f = _value.floats;
    switch (_uniform->type) {
    case GL_INT:
        _program->setUniformLocationWith1i(location, _value.intValue);
        break;
    case GL_FLOAT:
        _program->setUniformLocationWith1f(location, f[0]);
        break;
    case GL_FLOAT_VEC2:
        _program->setUniformLocationWith2f(location, f[0], f[1]);
        break;
    case GL_FLOAT_VEC3:
        _program->setUniformLocationWith3f(location, f[0], f[1], f[2]);
        break;
    case GL_FLOAT_VEC4:
        _program->setUniformLocationWith4f(location, f[0], f[1], f[2], f[3]);
        break;
    case GL_FLOAT_MAT4:
        _program->setUniformLocationWithMatrix4fv(location, f, 1);
        break;
    // Points the sampler at the stored unit and binds the texture there: a textureUnit of 1 sends
    // the value 1 and binds textureId on unit 1.
    case GL_SAMPLER_2D:
        _program->setUniformLocationWith1i(location, static_cast<GLint>(_value.texture.textureUnit));
        GLStateCache::bindTexture2DN(_value.texture.textureUnit, _value.texture.textureId);
        break;
    // Types without a case, such as int vectors or mat2, send nothing.
    default:
        break;
    }
}

void UniformValue::setInt(int value)
{
    _value.intValue = value;
    // Each value setter clears the callback flag, so a value set after setCallback takes effect
    // again; the stored callback object itself is kept.
    _useCallback = false;
}

void UniformValue::setFloat(float value)
{
    _value.floats[0] = value;
    _useCallback = false;
}

void UniformValue::setVec2(const Vec2& value)
{
    _value.floats[0] = value.x;
    _value.floats[1] = value.y;
    _useCallback = false;
}

void UniformValue::setVec3(const Vec3& value)
{
    _value.floats[0] = value.x;
    _value.floats[1] = value.y;
    _value.floats[2] = value.z;
    _useCallback = false;
}

void UniformValue::setVec4(const Vec4& value)
{
    _value.floats[0] = value.x;
    _value.floats[1] = value.y;
    _value.floats[2] = value.z;
    _value.floats[3] = value.w;
    _useCallback = false;
}

void UniformValue::setMat4(const Mat4& value)
{
    // Copies the whole matrix into the float storage that apply sends as one mat4.
    std::memcpy(_value.floats, value.m, sizeof(value.m));
    _useCallback = false;
}

void UniformValue::setTexture(GLuint textureId, GLuint textureUnit)
{
    _value.texture.textureId = textureId;
    _value.texture.textureUnit = textureUnit;
    _useCallback = false;
}

void UniformValue::setCallback(Callback callback)
{
    _callback = std::move(callback);
    _useCallback = true;
}

// ---- VertexAttribValue -------------------------------------------------------------------------

void VertexAttribValue::apply()
{
    // Attributes never given a pointer or a callback stay disabled and make no GL call.
    if (!_enabled || !_attrib)
        return;
    if (_useCallback) {
        if (_callback)
            _callback(_attrib);
        return;
    }
    glVertexAttribPointer(_attrib->index, _pointer.size, _pointer.type, _pointer.normalized, _pointer.stride,
                          _pointer.pointer);
}

void VertexAttribValue::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer)
{
    _pointer.size = size;
    _pointer.type = type;
    _pointer.normalized = normalized;
    _pointer.stride = stride;
    _pointer.pointer = pointer;
    _useCallback = false;
    // Setting a pointer is what enables the attribute; updateUniformsAndAttributes then includes
    // its index in the enable mask.
    _enabled = true;
}

void VertexAttribValue::setCallback(Callback callback)
{
    _callback = std::move(callback);
    _useCallback = true;
    _enabled = true;
}

// ---- GLProgramState ----------------------------------------------------------------------------

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key)
{
    // Unknown keys, and built-ins that fail to build, give null rather than a state.
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(key);
    return program ? GLProgramStateCache::getInstance()->getGLProgramState(program) : nullptr;
}

GLProgramState::~GLProgramState()
{
    if (_glprogram)
        _glprogram->release();
}

bool GLProgramState::init(GLProgram* program)
{
    if (!program)
        return false;
    // Retained before the old program is released, so re-initialising with the same program never
    // drops its last reference.
    program->retain();
    if (_glprogram)
        _glprogram->release();
    _glprogram = program;
    _uniformsByName.clear();
    _uniforms.clear();
    _attributes.clear();
    _uniformsByName.max_load_factor(1.0f);
    _uniforms.max_load_factor(1.0f);
    _attributes.max_load_factor(1.0f);

    for (const auto& entry : program->getVertexAttribs())
        _attributes.emplace(entry.first, VertexAttribValue(program->getVertexAttrib(entry.first)));
    for (const auto& entry : program->getUniforms()) {
        // Keyed by location, with the name index beside it for lookups by name.
        _uniforms.emplace(entry.second.location, UniformValue(program->getUniform(entry.first), program));
        _uniformsByName[entry.first] = entry.second.location;
    }
    // Forces the first apply to re-fetch the uniform and attribute pointers and to compute the
    // attribute mask.
    _uniformAttributeValueDirty = true;
    return true;
}

void GLProgramState::updateUniformsAndAttributes()
{
    // Pointers are fetched again from the program, because its Uniform and VertexAttrib entries
    // stay valid only until it is linked again.
    for (const auto& entry : _uniformsByName)
        _uniforms[entry.second]._uniform = _glprogram->getUniform(entry.first);
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        entry.second._attrib = _glprogram->getVertexAttrib(entry.first);
        if (entry.second._enabled && entry.second._attrib)
            _vertexAttribsFlags |= 1u << entry.second._attrib->index;
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::apply(const Mat4& modelView)
{
    // The program is made current first, since the uniform setters act on the program in use.
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView)
{
    if (_uniformAttributeValueDirty)
        updateUniformsAndAttributes();
    _glprogram->use();
    _glprogram->setUniformsForBuiltins(modelView);
}

void GLProgramState::applyAttributes(bool applyAttribFlags)
{
    if (_uniformAttributeValueDirty)
        updateUniformsAndAttributes();
    // With no enabled attribute, GL's enable state and attribute pointers are left as they are.
    if (_vertexAttribsFlags == 0)
        return;
    // Callers that manage the enable mask themselves pass false, and then only the pointers are
    // set.
    if (applyAttribFlags)
        GLStateCache::enableVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes)
        entry.second.apply();
}

void GLProgramState::applyUniforms()
{
    for (auto& entry : _uniforms)
        entry.second.apply();
}

UniformValue* GLProgramState::getUniformValue(const std::string& name)
{
    // Unknown names give null, and the setters below then do nothing.
    auto byName = _uniformsByName.find(name);
    if (byName == _uniformsByName.end())
        return nullptr;
    auto it = _uniforms.find(byName->second);
    return it == _uniforms.end() ? nullptr : &it->second;
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value)
{
    if (UniformValue* uniform = getUniformValue(name))
        uniform->setVec4(value);
}

void GLProgramState::setUniformCallback(const std::string& name, const UniformValue::Callback& callback)
{
    if (UniformValue* uniform = getUniformValue(name))
        uniform->setCallback(callback);
}

// ---- GLProgramStateCache -----------------------------------------------------------------------

namespace {
GLProgramStateCache* stateCache = nullptr;
}

GLProgramStateCache::GLProgramStateCache() { _states.setMaxLoadFactor(1.0f); }

GLProgramStateCache::~GLProgramStateCache() { removeAllGLProgramState(); }

GLProgramStateCache* GLProgramStateCache::getInstance()
{
    if (!stateCache)
        stateCache = new GLProgramStateCache();
    return stateCache;
}

void GLProgramStateCache::destroyInstance()
{
    // Deleting runs the destructor, which empties the map from program to state.
    delete stateCache;
    stateCache = nullptr;
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program)
{
    if (!program)
        return nullptr;
    auto it = _states.find(program);
    if (it != _states.end())
        return it->second;
    // Made on the first request for a program; later requests get the same state, so its values
    // are shared by every user of that program.
    auto* state = new (std::nothrow) GLProgramState();
    if (!state)
        return nullptr;
    state->init(program);
    _states.insert(program, state);
    // The creation reference is dropped after insertion; the caller gets the pointer without a
    // reference of its own.
    state->release();
    return state;
}

void GLProgramStateCache::removeAllGLProgramState() { _states.clear(); }

} // namespace kiln
