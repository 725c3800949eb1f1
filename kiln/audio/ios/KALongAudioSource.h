// One long sound (music) played from its file by the platform player, with its volume, loop count,
// mute, enabled and transport state.
#pragma once

#include "kiln/audio/ios/KAAudioTypes.h"

#include "host/MusicPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

class KALongAudioSource;

class KALongAudioSourceDelegate {
public:
    virtual ~KALongAudioSourceDelegate() = default;
    virtual void kaAudioSourceDidFinishPlaying(KALongAudioSource*) {}
    virtual void kaAudioSourceFileDidChange(KALongAudioSource*) {}
};

class KALongAudioSource : public KAAudioInterruptProtocol, private host::MusicPlayerDelegate {
public:
    KALongAudioSource();
    ~KALongAudioSource() override;
    KALongAudioSource(const KALongAudioSource&) = delete;
    KALongAudioSource& operator=(const KALongAudioSource&) = delete;

    // Loads a file (the path already loaded starts again from the beginning, playing only when playing
    // is allowed: enabled, not muted, and for the background music, allowed by the audio manager).
    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    // Back to the beginning; playing continues or starts only when playing is allowed.
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return volume_; }
    void setVolume(float volume);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    std::int64_t numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(std::int64_t loops);

    bool paused() const { return paused_; }
    bool stopped() const { return stopped_; }
    bool backgroundMusic() const { return backgroundMusic_; }
    void setBackgroundMusic(bool backgroundMusic) { backgroundMusic_ = backgroundMusic; }
    KALongAudioSourceDelegate* delegate() const { return delegate_; }
    void setDelegate(KALongAudioSourceDelegate* delegate) { delegate_ = delegate; }
    host::MusicPlayer* audioSourcePlayer() const { return audioSourcePlayer_.get(); }
    const std::string& audioSourceFilePath() const { return audioSourceFilePath_; }
    // 0 while no file could be loaded, 1 once one was.
    int state() const { return audioSourcePlayer_ ? 1 : 0; }

    // Used by the audio manager's resign handling.
    bool systemPaused = false;
    double systemPauseLocation = 0;

private:
    bool playingAllowed() const;
    void audioPlayerDidFinishPlaying(host::MusicPlayer*, bool) override;
    void audioPlayerBeginInterruption(host::MusicPlayer*) override;
    void audioPlayerEndInterruption(host::MusicPlayer*) override;

    std::unique_ptr<host::MusicPlayer> audioSourcePlayer_;
    std::string audioSourceFilePath_;
    std::int64_t numberOfLoops_ = 0;
    float volume_ = 1.0f;
    KALongAudioSourceDelegate* delegate_ = nullptr;
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
    bool paused_ = false;
    bool stopped_ = false;
};
