// The audio manager: the audio session's category (chosen from a mode), whether background music may
// play, the sound-effect engine, and two long-sound channels (0 is the background music). It restores
// the session and the OpenAL context after an interruption and can stop and resume its channels when
// the application resigns and regains the active state.
#pragma once

#include "kiln/audio/ios/KAAudioTypes.h"
#include "kiln/audio/ios/KALongAudioSource.h"

#include "host/AudioSession.h"
#include "host/NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KASoundEngine;

// The operation that creates the shared manager on a background queue.
class KAAsynchInitialiser {
public:
    void main();
};

enum KAAudioManagerMode {
    kKAModeEffectsOnly = 0,
    kKAModeEffectsAndMusic = 1,
    kKAModeMusicUnlessOtherAudio = 2,
    kKAModeMediaPlayback = 3,
    kKAModePlayAndRecord = 4,
};

enum KAAudioManagerState {
    kKAStateUninitialised = 0,
    kKAStateInitialising = 1,
    kKAStateInitialised = 2,
};

enum KAResignBehavior {
    kKAResignDoNothing = 0,
    kKAResignStopAndResume = 1,
    kKAResignStop = 2,
};

class KAAudioManager : public KALongAudioSourceDelegate,
                       public KAAudioInterruptProtocol,
                       private host::AudioSessionDelegate {
public:
    // Creates the manager on first use (with the configured mode, else kKAModeMusicUnlessOtherAudio) and
    // posts kKAN_AudioManagerInitialised.
    static KAAudioManager* sharedManager();
    // The manager if it exists; never creates one.
    static KAAudioManager* existingManager();
    static int sharedManagerState();
    static void configure(int mode);
    // Creates the manager on a background operation, once.
    static void initAsynchronously(int mode);
    // Waits for the background creation (tests and shutdown).
    static void waitForAsynchronousInitialisation();
    // Deletes the manager.
    static void end();

    // Only one manager may exist: a second one is an assertion failure.
    explicit KAAudioManager(int mode);
    ~KAAudioManager() override;
    KAAudioManager(const KAAudioManager&) = delete;
    KAAudioManager& operator=(const KAAudioManager&) = delete;

    void setMode(int mode);
    int mode() const { return _mode; }
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;

    KASoundEngine* soundEngine() const { return _soundEngine.get(); }
    std::shared_ptr<KASoundEngine> sharedSoundEngine() const { return _soundEngine; }
    KALongAudioSource* backgroundMusic() const { return _backgroundMusic; }
    std::shared_ptr<KALongAudioSource> sharedAudioSourceForChannel(int channel) const;
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }
    // Null for a channel that does not exist.
    KALongAudioSource* audioSourceForChannel(int channel) const;
    KALongAudioSource* audioSourceLoad(const std::string& filePath, int channel);

    bool isBackgroundMusicPlaying() const;
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // Called when the background music finishes; the owner clears it before it goes away.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);
    void kaAudioSourceDidFinishPlaying(KALongAudioSource* source) override;

    void setResignBehavior(int resignBehavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Interruptions (an incoming call).
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();
    bool interrupted() const { return _interrupted; }
    bool audioSessionActive() const { return _audioSessionActive; }

private:
    void beginInterruption() override { audioSessionInterrupted(); }
    void endInterruption() override { audioSessionResumed(); }

    std::shared_ptr<KASoundEngine> _soundEngine;
    KALongAudioSource* _backgroundMusic = nullptr;
    std::vector<std::shared_ptr<KALongAudioSource>> audioSourceChannels;
    std::string _audioSessionCategory;
    int _mode = kKAModeMusicUnlessOtherAudio;
    std::function<void()> backgroundMusicCompletionListener;
    bool _willPlayBackgroundMusic = false;
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool enabled_ = true;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kKAResignDoNothing;
    std::vector<host::NotificationCenter::Token> _observers;
};
