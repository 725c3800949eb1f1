// The engine object behind the audio facade: references to the audio manager and its sound-effect
// engine, and the buffer manager that maps effect files to loaded buffers. Paths reaching it are full
// paths already.
#pragma once

#include "kiln/audio/ios/KAAudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class KAAudioManager;
class KABufferManager;
class KASoundEngine;
class KASoundSource;

class KASimpleAudioEngine : public KAAudioInterruptProtocol {
public:
    // Created on first use, under a lock on the class.
    static KASimpleAudioEngine* sharedEngine();
    // Shuts everything down: the manager (with the sound engine and the music channels), the buffer
    // manager and this object.
    static void end();

    // Only one may exist: a second one is an assertion failure.
    KASimpleAudioEngine();
    ~KASimpleAudioEngine() override;
    KASimpleAudioEngine(const KASimpleAudioEngine&) = delete;
    KASimpleAudioEngine& operator=(const KASimpleAudioEngine&) = delete;

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const;

    std::uint32_t playEffect(const std::string& filePath, bool loop);
    std::uint32_t playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(std::uint32_t soundId);
    void pauseEffect(std::uint32_t soundId);
    void resumeEffect(std::uint32_t soundId);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);
    float effectsVolume() const;
    void setEffectsVolume(float volume);

    // A handle on a source with the file's buffer attached; null when the file cannot be loaded or no
    // source is free.
    std::unique_ptr<KASoundSource> soundSourceForFile(const std::string& filePath);

    KAAudioManager* audioManager() const { return _manager; }
    KASoundEngine* soundEngine() const { return _soundEngine; }
    KABufferManager* bufferManager() const { return _bufferManager.get(); }

private:
    KAAudioManager* _manager = nullptr;
    KASoundEngine* _soundEngine = nullptr;
    std::unique_ptr<KABufferManager> _bufferManager;
    bool mute_ = false;
    bool enabled_ = true;
};
