// The engine's record of what the OpenGL ES implementation can do, and a small dictionary of engine
// settings keyed by dotted names.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/core/Value.h"

#include <string>

namespace kiln {

// Every capability reads false (and the maximum texture size 0) until gatherGLInfo has run, so no
// texture can be made before then: gather first, as the director does when it gets its GL view.
class Configuration : public Ref {
public:
    // Created on first use, on the main thread.
    static Configuration* getInstance();
    static void destroyInstance();

    // Stores the build keys.
    bool init();

    // Reads the implementation behind the current GL context into the fields and the dictionary.
    void gatherGLInfo();
    // The extension part of gatherGLInfo: sets every extension flag from the text (null: none) and
    // stores it under its key. Also the way to pretend a capability is missing.
    void parseGLExtensions(const char* extensions);

    // The stored value, or the default when the key is absent (nothing is inserted).
    Value getValue(const std::string& key, const Value& defaultValue = Value()) const;
    // A dump of every key.
    std::string getInfo() const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // ETC1 images are always decoded in software; the driver's answer is only recorded.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsVAO() const { return _supportsVAO; }
    // The extension text as gathered (a copy: the driver's string dies with its context).
    const std::string& getGLExtensions() const { return _glExtensions; }

private:
    Configuration() = default;

    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsVAO = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    std::string _glExtensions;
    ValueMap _valueDict;
};

} // namespace kiln
