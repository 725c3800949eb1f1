// The built-in shader programs, made once and handed out by key.
#pragma once

#include "kiln/core/Ref.h"

#include <string>
#include <unordered_map>

namespace kiln {

class GLProgram;

class GLProgramCache : public Ref {
public:
    // The built-in program types, in creation order.
    enum {
        TYPE_POSITION_TEXTURE_COLOR,
        TYPE_POSITION_TEXTURE_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST,
        TYPE_POSITION_TEXTURE_COLOR_ALPHA_TEST_NO_MV,
        TYPE_POSITION_COLOR,
        TYPE_POSITION_COLOR_NO_MVP,
        TYPE_POSITION_TEXTURE,
        TYPE_POSITION_TEXTURE_U_COLOR,
        TYPE_POSITION_TEXTURE_A8_COLOR,
        TYPE_POSITION_U_COLOR,
        TYPE_POSITION_LENGTH_TEXTURE_COLOR,
        TYPE_LABEL_DISTANCE_FIELD_NORMAL,
        TYPE_LABEL_DISTANCE_FIELD_GLOW,
        TYPE_LABEL_NORMAL,
        TYPE_LABEL_OUTLINE,
        TYPE_3D_POSITION,
        TYPE_3D_POSITION_TEXTURE,
        TYPE_3D_SKIN_POSITION_TEXTURE,
        TYPE_MAX,
    };

    // The key of each built-in type.
    static const char* const KEYS[TYPE_MAX];

    // Made on first call, with every built-in program; needs a current GL context.
    static GLProgramCache* getInstance();
    // Releases the cache and its programs (the director's purge).
    static void destroyInstance();

    // Builds every built-in program and registers those that compile and link.
    void loadDefaultGLPrograms();
    // Compiles and links program as the given type; false (logged) when that fails or the type is
    // unknown.
    bool loadDefaultGLProgram(GLProgram* program, int type);
    // Null for a key with no usable program.
    GLProgram* getGLProgram(const std::string& key) const;

    ~GLProgramCache() override;

private:
    GLProgramCache() = default;

    std::unordered_map<std::string, GLProgram*> _programs; // one reference each
};

} // namespace kiln
