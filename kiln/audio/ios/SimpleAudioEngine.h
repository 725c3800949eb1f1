// The audio facade the game calls: background music and sound effects by file name. Names are resolved
// to full paths through the file utilities; everything is created on the first call that needs it.
#pragma once

#include "kiln/audio/ios/KAAudioTypes.h"

#include <cstdint>

namespace KilnAudio {

class SimpleAudioEngine {
public:
    // The one instance, created on first use and never destroyed.
    static SimpleAudioEngine* getInstance();
    // Makes another object (a recording fake) the instance; null puts this class back, which needs no
    // device to be called (with none it plays nothing). The caller keeps ownership.
    static void setInstance(SimpleAudioEngine* replacement);

    // What playEffect answers when it plays nothing: the file could not be loaded, or no source could
    // play it. Every other answer is the id of a playing sound.
    static constexpr unsigned int EFFECT_NOT_LOADED = kKAPlayRefused;
    static constexpr unsigned int EFFECT_NO_SOURCE = kKANoFreeSource;

    virtual ~SimpleAudioEngine();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    // The argument is ignored.
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    // Clamped to [0, 1]; a value that is not a number becomes 1.
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    // Clamped like the music volume.
    virtual void setEffectsVolume(float volume);
    // The id of the playing sound (the OpenAL source name), EFFECT_NOT_LOADED or EFFECT_NO_SOURCE.
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                    float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);

protected:
    SimpleAudioEngine() = default;
};

} // namespace KilnAudio
