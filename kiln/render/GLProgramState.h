// A shader program paired with the node-side values of its user uniforms and vertex attributes,
// and the cache that shares one such state per program.
#pragma once

#include "kiln/core/Map.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Ref.h"
#include "kiln/core/Vec.h"

#include <GLES2/gl2.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace kiln {

class GLProgram;
struct Uniform;
struct VertexAttrib;

// The value one user uniform gets before each draw: a stored value or a callback.
class UniformValue {
public:
    using Callback = std::function<void(GLProgram*, Uniform*)>;

    UniformValue() = default;
    UniformValue(Uniform* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

    // Sends the value through the program's cached setters, by the uniform's GL type; a sampler
    // also binds its texture on its unit.
    void apply();

    void setInt(int value);
    void setFloat(float value);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    void setTexture(GLuint textureId, GLuint textureUnit);
    void setCallback(Callback callback);

    Uniform* getUniform() const { return _uniform; }
    bool usesCallback() const { return _useCallback; }
    const float* getFloats() const { return _value.floats; }

private:
    friend class GLProgramState;

    Uniform* _uniform = nullptr;
    GLProgram* _program = nullptr; // not retained: the state holds the program
    bool _useCallback = false;
    Callback _callback;
    union {
        int intValue;
        float floats[16]; // one float, a vector or a matrix
        struct {
            GLuint textureId;
            GLuint textureUnit;
        } texture;
    } _value{};
};

// The pointer description, or callback, of one vertex attribute.
class VertexAttribValue {
public:
    using Callback = std::function<void(VertexAttrib*)>;

    VertexAttribValue() = default;
    explicit VertexAttribValue(VertexAttrib* attrib) : _attrib(attrib) {}

    // Only when enabled: the callback, or glVertexAttribPointer with the description.
    void apply();
    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);
    void setCallback(Callback callback);
    bool isEnabled() const { return _enabled; }

private:
    friend class GLProgramState;

    VertexAttrib* _attrib = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    Callback _callback;
    struct {
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = GL_FALSE;
        GLsizei stride = 0;
        const GLvoid* pointer = nullptr;
    } _pointer;
};

class GLProgramState : public Ref {
public:
    // The shared state of the cached program under key, or null when no program has that key.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);

    // Retains the program and makes a disabled attribute value per attribute and a zero uniform
    // value per user uniform.
    bool init(GLProgram* program);
    ~GLProgramState() override;

    // Program current, built-ins from the model-view, attributes (enabling them), user uniforms.
    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    GLProgram* getGLProgram() const { return _glprogram; }
    // Null when the program has no user uniform of that name.
    UniformValue* getUniformValue(const std::string& name);
    size_t getUniformCount() const { return _uniforms.size(); }
    unsigned getVertexAttribsFlags() const { return _vertexAttribsFlags; }

    // Names the program lacks are ignored.
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformCallback(const std::string& name, const UniformValue::Callback& callback);

private:
    void updateUniformsAndAttributes();

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    unsigned _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
};

// One shared state per program, each held by the cache's reference.
class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    static void destroyInstance();

    // The cached state for program, made on first request; null for a null program.
    GLProgramState* getGLProgramState(GLProgram* program);
    void removeAllGLProgramState();

private:
    GLProgramStateCache();
    ~GLProgramStateCache();

    Map<GLProgram*, GLProgramState*> _states;
};

} // namespace kiln
