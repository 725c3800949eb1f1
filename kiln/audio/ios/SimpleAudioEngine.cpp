/*
 * Implements the facade by forwarding each call to the shared KASimpleAudioEngine. File names are
 * first turned into full paths through FileUtils, and volumes are clamped on the way in.
 * getInstance returns the object given to setInstance when there is one; otherwise it returns a
 * lazily made instance that is never deleted.
 */
#include "kiln/audio/ios/SimpleAudioEngine.h"

#include "kiln/audio/ios/KASimpleAudioEngine.h"
#include "kiln/core/FileUtils.h"

#include <string>

namespace KilnAudio {

namespace {

// A missing name is the empty name, which no file has.
std::string fullPath(const char* filePath)
{
    // A null name is passed to the lookup as the empty string.
    return kiln::FileUtils::getInstance()->fullPathForReading(filePath ? filePath : "");
}

float clampVolume(float volume)
{
    // The negated test also catches NaN: NaN and 1.5 both become 1, and -0.2 becomes 0 below.
    if (!(volume < 1.0f))
        return 1.0f;
    return volume > 0.0f ? volume : 0.0f;
}

// Fetched on every call rather than cached here.
KASimpleAudioEngine* engine() { return KASimpleAudioEngine::sharedEngine(); }

// Not owned: setInstance only stores the pointer, and null restores the built-in instance.
SimpleAudioEngine* g_replacement = nullptr;

} // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    if (g_replacement)
        return g_replacement;
    // A function-local static is initialized once, even with concurrent first calls, and is never
    // deleted.
    static SimpleAudioEngine* instance = new SimpleAudioEngine;
    return instance;
}

void SimpleAudioEngine::setInstance(SimpleAudioEngine* replacement) { g_replacement = replacement; }

SimpleAudioEngine::~SimpleAudioEngine() = default;

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath)
{
    engine()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop)
{
    engine()->playBackgroundMusic(fullPath(filePath), loop);
}

// releaseData is not forwarded.
void SimpleAudioEngine::stopBackgroundMusic(bool) { engine()->stopBackgroundMusic(); }
void SimpleAudioEngine::pauseBackgroundMusic() { engine()->pauseBackgroundMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { engine()->resumeBackgroundMusic(); }
void SimpleAudioEngine::rewindBackgroundMusic() { engine()->rewindBackgroundMusic(); }
bool SimpleAudioEngine::willPlayBackgroundMusic() { return engine()->willPlayBackgroundMusic(); }
bool SimpleAudioEngine::isBackgroundMusicPlaying() { return engine()->isBackgroundMusicPlaying(); }
float SimpleAudioEngine::getBackgroundMusicVolume() { return engine()->backgroundMusicVolume(); }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    engine()->setBackgroundMusicVolume(clampVolume(volume));
}

float SimpleAudioEngine::getEffectsVolume() { return engine()->effectsVolume(); }

void SimpleAudioEngine::setEffectsVolume(float volume) { engine()->setEffectsVolume(clampVolume(volume)); }

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain)
{
    // Pitch, pan and gain pass through unclamped; only the name is resolved.
    return engine()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) { engine()->pauseEffect(soundId); }
void SimpleAudioEngine::pauseAllEffects() { engine()->pauseAllEffects(); }
void SimpleAudioEngine::resumeEffect(unsigned int soundId) { engine()->resumeEffect(soundId); }
void SimpleAudioEngine::resumeAllEffects() { engine()->resumeAllEffects(); }
void SimpleAudioEngine::stopEffect(unsigned int soundId) { engine()->stopEffect(soundId); }
void SimpleAudioEngine::stopAllEffects() { engine()->stopAllEffects(); }

void SimpleAudioEngine::preloadEffect(const char* filePath) { engine()->preloadEffect(fullPath(filePath)); }

// Resolved the same way as preloadEffect, so the same name reaches the engine as the same path.
void SimpleAudioEngine::unloadEffect(const char* filePath) { engine()->unloadEffect(fullPath(filePath)); }

} // namespace KilnAudio
