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

    // Made empty on first call. Each built-in program is compiled and linked when it is first asked
    // for (with a current GL context), once: a start-up that draws with two programs pays for two.
    static GLProgramCache* getInstance();
    // Releases the cache and its programs (the director's purge).
    static void destroyInstance();

    // Builds every built-in program and registers those that compile and link.
    void loadDefaultGLPrograms();
    // Compiles and links program as the given type; false (logged) when that fails or the type is
    // unknown.
    bool loadDefaultGLProgram(GLProgram* program, int type);
    // The program under key: a built-in one is built on the first request of its key. Null for a key
    // with no usable program (a built-in one that failed is not tried again).
    GLProgram* getGLProgram(const std::string& key);
    // Built-in programs built so far.
    size_t getBuiltProgramCount() const { return _programs.size(); }

    ~GLProgramCache() override;

private:
    GLProgramCache() = default;
    // Builds and registers the built-in program of type; false when it is not usable.
    bool loadBuiltIn(int type);

    std::unordered_map<std::string, GLProgram*> _programs; // one reference each
    bool _tried[TYPE_MAX] = {};                            // built-in types built or failed
};

} // namespace kiln
