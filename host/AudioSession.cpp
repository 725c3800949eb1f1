/*
 * Keeps the session's settings behind one mutex, with each accessor locking it for a single read
 * or write. It adds test controls: queued activation failures with an attempt count, a replaceable
 * sleeper, and the other-audio and route values. An interruption pauses the playing MusicPlayers
 * and remembers each one with its serial. Ending it hands that list back, after the session
 * delegate, to the delegates of the players still alive. Delegate and player calls run with the
 * mutex released, so they may call back into the session.
 */
#include "host/AudioSession.h"

#include "host/MusicPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace host {

const char* const kAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const kAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const kAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const kAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

AudioSession& AudioSession::sharedInstance()
{
    // Built on first use; C++ runs this initialisation once even when threads race to it.
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(const std::string& category)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _category = category;
    return true;
}

std::string AudioSession::category() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _category;
}

bool AudioSession::setActive(bool active)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Counted before the failure check, so failed activations count too: after
    // failNextActivations(2), three calls return false, false, true, and activationAttempts() is
    // 3.
    ++_attempts;
    if (_failures > 0) {
        // A queued failure is used up and leaves the active state as it was.
        --_failures;
        return false;
    }
    _active = active;
    return true;
}

bool AudioSession::isActive() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _active;
}

void AudioSession::setDelegate(AudioSessionDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _delegate = delegate;
}

AudioSessionDelegate* AudioSession::delegate() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _delegate;
}

bool AudioSession::otherAudioIsPlaying() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _otherAudio;
}

std::string AudioSession::currentRoute() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _route;
}

void AudioSession::sleep(double seconds)
{
    std::function<void(double)> sleeper;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Copied under the lock and called after it is released, so a sleeper that uses the
        // session cannot deadlock on the mutex, and a setSleeper during the wait does not destroy
        // the running function.
        sleeper = _sleeper;
    }
    if (sleeper)
        sleeper(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void AudioSession::failNextActivations(int count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _failures = count;
}

int AudioSession::activationAttempts() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _attempts;
}

void AudioSession::setOtherAudioPlaying(bool playing)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _otherAudio = playing;
}

void AudioSession::setCurrentRoute(const std::string& route)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _route = route;
}

void AudioSession::setSleeper(std::function<void(double)> sleeper)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sleeper = std::move(sleeper);
}

void AudioSession::beginInterruption()
{
    std::vector<PausedPlayer> paused;
    for (MusicPlayer* player : MusicPlayer::allPlayers()) {
        // Only players playing at this moment are paused and remembered; a player already paused
        // or stopped is left alone and gets no end notice.
        if (player->isPlaying()) {
            player->pause();
            paused.push_back({player, player->serial()});
        }
    }
    AudioSessionDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Appended rather than replaced, so a second beginning before an end adds its players to
        // those already waiting.
        _interrupted.insert(_interrupted.end(), paused.begin(), paused.end());
        delegate = _delegate;
    }
    for (const PausedPlayer& entry : paused)
        if (MusicPlayerDelegate* d = entry.player->delegate())
            d->audioPlayerBeginInterruption(entry.player);
    if (delegate)
        delegate->beginInterruption();
}

void AudioSession::endInterruption()
{
    AudioSessionDelegate* delegate;
    std::vector<PausedPlayer> players;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        delegate = _delegate;
        // Swapping empties the list, so each paused player hears of the end once, and a second end
        // without a new beginning tells no player.
        players.swap(_interrupted);
    }
    if (delegate)
        delegate->endInterruption();
    // Only players that still exist: the same object, not a later one at its address.
    const std::vector<MusicPlayer*> alive = MusicPlayer::allPlayers();
    for (const PausedPlayer& entry : players) {
        const bool exists = std::any_of(alive.begin(), alive.end(), [&](MusicPlayer* player) {
            return player == entry.player && player->serial() == entry.serial;
        });
        if (!exists)
            continue;
        if (MusicPlayerDelegate* d = entry.player->delegate())
            d->audioPlayerEndInterruption(entry.player);
    }
}

void AudioSession::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _category.clear();
    _active = false;
    _delegate = nullptr;
    _otherAudio = false;
    _route = "Speaker";
    _failures = 0;
    _attempts = 0;
    _sleeper = nullptr;
    // Players paused by an interruption are forgotten here without any end notice.
    _interrupted.clear();
}

} // namespace host
