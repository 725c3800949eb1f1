/*
 * Provides one process-wide engine object, created lazily under a recursive class lock.
 * Construction gets the audio manager (creating it if needed), borrows its sound engine as a raw
 * pointer and builds a buffer manager over that engine. Music calls go to the manager; effect
 * calls turn the path into a buffer id through the buffer manager, then go to the sound engine.
 * end tears down in reverse order: buffer manager, then the manager with its engine, then this
 * object.
 */
#include "kiln/audio/ios/KASimpleAudioEngine.h"

#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KABufferManager.h"
#include "kiln/audio/ios/KASoundEngine.h"

#include "host/Log.h"

#include <mutex>

namespace {

std::recursive_mutex g_classLock;
KASimpleAudioEngine* g_sharedEngine = nullptr;

} // namespace

KASimpleAudioEngine* KASimpleAudioEngine::sharedEngine()
{
    // Recursive because the constructor locks the same mutex again on this thread while
    // sharedEngine still holds it.
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    if (!g_sharedEngine)
        g_sharedEngine = new KASimpleAudioEngine;
    return g_sharedEngine;
}

void KASimpleAudioEngine::end()
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    if (g_sharedEngine) {
        // The buffer manager goes before the sound engine it refers to.
        g_sharedEngine->_bufferManager.reset();
        // These raw pointers belong to the manager, which KAAudioManager::end deletes next.
        g_sharedEngine->_manager = nullptr;
        g_sharedEngine->_soundEngine = nullptr;
    }
    KAAudioManager::end();
    // Deleting null does nothing, so end also works when no engine was ever created, and it still
    // ends the manager.
    delete g_sharedEngine;
    g_sharedEngine = nullptr;
}

KASimpleAudioEngine::KASimpleAudioEngine()
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_classLock);
        HOST_ASSERT(g_sharedEngine == nullptr, "Attempted to allocate a second instance of a singleton.");
    }
    // The manager comes first because the buffer manager needs the sound engine it owns.
    _manager = KAAudioManager::sharedManager();
    _soundEngine = _manager->soundEngine();
    _bufferManager = std::make_unique<KABufferManager>(_soundEngine);
}

KASimpleAudioEngine::~KASimpleAudioEngine() = default;

void KASimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath)
{
    _manager->preloadBackgroundMusic(filePath);
}

void KASimpleAudioEngine::playBackgroundMusic(const std::string& filePath)
{
    _manager->playBackgroundMusic(filePath, true);
}

void KASimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop)
{
    _manager->playBackgroundMusic(filePath, loop);
}

void KASimpleAudioEngine::stopBackgroundMusic() { _manager->stopBackgroundMusic(); }
void KASimpleAudioEngine::pauseBackgroundMusic() { _manager->pauseBackgroundMusic(); }
void KASimpleAudioEngine::resumeBackgroundMusic() { _manager->resumeBackgroundMusic(); }
void KASimpleAudioEngine::rewindBackgroundMusic() { _manager->rewindBackgroundMusic(); }
bool KASimpleAudioEngine::isBackgroundMusicPlaying() const { return _manager->isBackgroundMusicPlaying(); }
bool KASimpleAudioEngine::willPlayBackgroundMusic() const { return _manager->willPlayBackgroundMusic(); }

std::uint32_t KASimpleAudioEngine::playEffect(const std::string& filePath, bool loop)
{
    // Neutral defaults: pitch 1, pan 0, gain 1.
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

std::uint32_t KASimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan,
                                              float gain)
{
    // The first play of a path loads it; later plays reuse the id stored under that exact path
    // string.
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    // A file that cannot load gives kKAPlayRefused, which differs from kKANoFreeSource for a busy
    // or failed source.
    if (soundId == kKAInvalidBufferId)
        return kKAPlayRefused;
    return _soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
}

void KASimpleAudioEngine::stopEffect(std::uint32_t soundId) { _soundEngine->stopSound(soundId); }
void KASimpleAudioEngine::pauseEffect(std::uint32_t soundId) { _soundEngine->pauseSound(soundId); }
void KASimpleAudioEngine::resumeEffect(std::uint32_t soundId) { _soundEngine->resumeSound(soundId); }
void KASimpleAudioEngine::stopAllEffects() { _soundEngine->stopAllSounds(); }
void KASimpleAudioEngine::pauseAllEffects() { _soundEngine->pauseAllSounds(); }
void KASimpleAudioEngine::resumeAllEffects() { _soundEngine->resumeAllSounds(); }

// The id is discarded; the buffer stays under its path, so a later playEffect skips loading. A
// failed load keeps nothing.
void KASimpleAudioEngine::preloadEffect(const std::string& filePath) { _bufferManager->bufferForFile(filePath, true); }

// A path that was never loaded is ignored.
void KASimpleAudioEngine::unloadEffect(const std::string& filePath) { _bufferManager->releaseBufferForFile(filePath); }

void KASimpleAudioEngine::setMute(bool mute)
{
    // Only a real change reaches the manager, so repeated calls cost nothing.
    if (mute == mute_)
        return;
    mute_ = mute;
    _manager->setMute(mute);
}

void KASimpleAudioEngine::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    _manager->setEnabled(enabled);
}

// Reads the background-music source's own volume, which is separate from the effects master gain.
float KASimpleAudioEngine::backgroundMusicVolume() const { return _manager->backgroundMusic()->volume(); }

void KASimpleAudioEngine::setBackgroundMusicVolume(float volume) { _manager->backgroundMusic()->setVolume(volume); }

// The effects volume is the engine's master gain, shared by every effect at once.
float KASimpleAudioEngine::effectsVolume() const { return _soundEngine->masterGain(); }

void KASimpleAudioEngine::setEffectsVolume(float volume) { _soundEngine->setMasterGain(volume); }

std::unique_ptr<KASoundSource> KASimpleAudioEngine::soundSourceForFile(const std::string& filePath)
{
    // Loads the file exactly as playEffect does, so an effect loaded here is also found by
    // playEffect.
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    if (soundId == kKAInvalidBufferId)
        return nullptr;
    return _soundEngine->soundSourceForSound(soundId, 0);
}
