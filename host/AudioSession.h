// The audio session standing in for the platform's: the category, activation, whether other audio
// plays, the output route, and interruptions (an incoming call), which tests start and end by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class MusicPlayer;

class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruption() {}
};

// Category names, as the platform spells them.
extern const char* const kAudioSessionCategoryAmbient;
extern const char* const kAudioSessionCategorySoloAmbient;
extern const char* const kAudioSessionCategoryPlayback;
extern const char* const kAudioSessionCategoryPlayAndRecord;

class AudioSession {
public:
    static AudioSession& sharedInstance();

    // Always succeeds and records the category.
    bool setCategory(const std::string& category);
    std::string category() const;
    // Succeeds unless failures were queued with failNextActivations.
    bool setActive(bool active);
    bool isActive() const;
    void setDelegate(AudioSessionDelegate* delegate);
    AudioSessionDelegate* delegate() const;
    // The "other audio is playing" property; false unless a test says otherwise.
    bool otherAudioIsPlaying() const;
    // The current output route; "Speaker" unless a test says otherwise ("" means none).
    std::string currentRoute() const;
    // Waits on the calling thread (the retry pause of reactivation); tests replace the sleeper.
    void sleep(double seconds);

    // Test seams.
    void failNextActivations(int count);
    int activationAttempts() const;
    void setOtherAudioPlaying(bool playing);
    void setCurrentRoute(const std::string& route);
    void setSleeper(std::function<void(double)> sleeper);
    // Like the platform: beginning pauses the players that are playing and tells them, then the
    // delegate; ending tells the delegate, then the players that were paused by the beginning.
    void beginInterruption();
    void endInterruption();
    // Back to the state at start (tests).
    void reset();

private:
    AudioSession() = default;
    mutable std::mutex _mutex;
    std::string _category;
    bool _active = false;
    AudioSessionDelegate* _delegate = nullptr;
    bool _otherAudio = false;
    std::string _route = "Speaker";
    int _failures = 0;
    int _attempts = 0;
    std::function<void(double)> _sleeper;
    struct PausedPlayer {
        MusicPlayer* player;
        std::uint64_t serial; // tells the player from a later one at the same address
    };
    std::vector<PausedPlayer> _interrupted;
};

} // namespace host
