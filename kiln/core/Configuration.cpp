/*
 * A lazily created singleton that keeps engine facts and GL capabilities in a string-keyed Value
 * dictionary. getInstance creates the object and runs init, which records the build entries.
 * gatherGLInfo reads from the current GL context and adds vendor strings, limits and, through
 * parseGLExtensions, the extension flags. getValue and getInfo read the dictionary, and
 * destroyInstance drops the object so the next getInstance builds a fresh one.
 */
#include "kiln/core/Configuration.h"

#include "kiln/core/Version.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cassert>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace kiln {

namespace {

Configuration* s_sharedConfiguration = nullptr;

#ifndef NDEBUG
// On Linux the main thread's thread id equals the process id.
bool onMainThread() { return syscall(SYS_gettid) == getpid(); }
#endif

std::string glString(GLenum name)
{
    // glGetString may return null, for example with no context; that becomes "".
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A substring match: "vertex_array_object" matches any vendor's name for that extension. A null
// extension list matches nothing.
bool mentions(const char* extensions, const char* name) { return extensions && strstr(extensions, name); }

} // namespace

Configuration* Configuration::getInstance()
{
    if (!s_sharedConfiguration) {
        // Checked only in builds without NDEBUG.
        assert(onMainThread() && "the configuration is created on the main thread");
        s_sharedConfiguration = new Configuration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance()
{
    Configuration* configuration = s_sharedConfiguration;
    // Cleared before release, so a getInstance reached during teardown builds a new object instead
    // of returning this one.
    s_sharedConfiguration = nullptr;
    if (configuration)
        configuration->release();
}

bool Configuration::init()
{
    _valueDict["kiln.version"] = Value(engineVersion());
    _valueDict["kiln.compiled_with_profiler"] = Value(false);
    _valueDict["kiln.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["kiln.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGLInfo()
{
    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));

    _glExtensions = glString(GL_EXTENSIONS);

    // Each limit is kept both in a field and in the dictionary.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &_maxTextureSize);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &_maxTextureUnits);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);
    // If the driver rejects this enum, _maxSamplesAllowed keeps its previous value and the error
    // is drained below.
    glGetIntegerv(GL_MAX_SAMPLES_APPLE, &_maxSamplesAllowed);
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    // Parsed from the stored copy, which stays alive as long as this object does.
    parseGLExtensions(_glExtensions.c_str());

    // A driver without the Apple multisample extension rejects its enum; leave no error behind for
    // the next GL call to be blamed for.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void Configuration::parseGLExtensions(const char* extensions)
{
    struct Flag {
        // Member pointers let one table set both the field and its dictionary entry.
        bool Configuration::*field;
        const char* name;
        const char* key;
    };
    static const Flag flags[] = {
        {&Configuration::_supportsETC1, "GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1"},
        {&Configuration::_supportsS3TC, "GL_EXT_texture_compression_s3tc", "gl.supports_S3TC"},
        {&Configuration::_supportsATITC, "GL_AMD_compressed_ATC_texture", "gl.supports_ATITC"},
        {&Configuration::_supportsPVRTC, "GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC"},
        {&Configuration::_supportsNPOT, nullptr, "gl.supports_NPOT"},
        {&Configuration::_supportsBGRA8888, "GL_IMG_texture_format_BGRA888", "gl.supports_BGRA8888"},
        {&Configuration::_supportsDiscardFramebuffer, "GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer"},
        {&Configuration::_supportsVAO, "vertex_array_object", "gl.supports_vertex_array_object"},
    };
    for (const Flag& flag : flags) {
        // ES 2.0 always allows non-power-of-two textures with clamped, unmipmapped sampling.
        this->*flag.field = flag.name ? mentions(extensions, flag.name) : true;
        _valueDict[flag.key] = Value(this->*flag.field);
    }
}

Value Configuration::getValue(const std::string& key, const Value& defaultValue) const
{
    auto it = _valueDict.find(key);
    // A missing key returns a copy of defaultValue.
    return it != _valueDict.end() ? it->second : defaultValue;
}

// Describes the whole dictionary, the build entries and any gathered GL entries together.
std::string Configuration::getInfo() const { return Value(_valueDict).getDescription(); }

} // namespace kiln
