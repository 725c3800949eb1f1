/*
 * Plays one long sound through a platform music player that the source owns, and keeps its volume,
 * loop count, mute and enabled settings so load can apply them to each newly opened player.
 * Transport calls update the paused and stopped flags first, then reach the player only if a file
 * has opened. The player's finish and interruption-end callbacks come back through the private
 * delegate methods. Background music also asks the existing audio manager for permission, and
 * never creates one.
 */
#include "kiln/audio/ios/KALongAudioSource.h"

#include "kiln/audio/ios/KAAudioManager.h"
#include "kiln/audio/ios/KAUtilities.h"

KALongAudioSource::KALongAudioSource() = default;

KALongAudioSource::~KALongAudioSource() = default;

bool KALongAudioSource::playingAllowed() const
{
    // Disabled or muted never plays; a plain source is otherwise always allowed, and background
    // music is also allowed while no manager exists yet.
    if (!enabled_ || mute_)
        return false;
    if (!backgroundMusic_)
        return true;
    KAAudioManager* manager = KAAudioManager::existingManager();
    return !manager || manager->willPlayBackgroundMusic();
}

void KALongAudioSource::load(const std::string& filePath)
{
    // Reloading the path already open reuses its player: pause then rewind, so playback restarts
    // only when playingAllowed agrees.
    if (audioSourcePlayer_ && filePath == audioSourceFilePath_) {
        pause();
        rewind();
    } else {
        // The old player is dropped before the new file opens; if opening fails, the source has no
        // player but remembers the new path.
        audioSourcePlayer_.reset();
        audioSourceFilePath_ = filePath;
        const std::string path = KAUtilities::fullPathFromRelativePath(filePath);
        audioSourcePlayer_ = host::MusicPlayer::createWithContentsOfFile(path, nullptr);
        if (!audioSourcePlayer_)
            KAReportUnusableAudioFile(path, "not music the engine can decode");
        if (audioSourcePlayer_) {
            audioSourcePlayer_->prepareToPlay();
            audioSourcePlayer_->setDelegate(this);
            if (delegate_)
                delegate_->kaAudioSourceFileDidChange(this);
        }
    }
    // Only a file that opened counts as loaded, so loading the same path again retries it.
    if (audioSourcePlayer_) {
        // Mute wins over the stored volume: volume 0.7 while muted sets the player to 0.
        audioSourcePlayer_->setVolume(mute_ ? 0.0f : volume_);
        audioSourcePlayer_->setNumberOfLoops(static_cast<long>(numberOfLoops_));
    }
}

void KALongAudioSource::play()
{
    // A disabled source ignores play and leaves its flags as they were.
    if (!enabled_)
        return;
    // Clears the resign-handling mark, so an explicit play is not treated as a system pause.
    systemPaused = false;
    paused_ = false;
    stopped_ = false;
    if (audioSourcePlayer_)
        audioSourcePlayer_->play();
}

void KALongAudioSource::stop()
{
    paused_ = false;
    // Once stopped, resume does nothing until play or rewind.
    stopped_ = true;
    if (audioSourcePlayer_)
        audioSourcePlayer_->stop();
}

void KALongAudioSource::pause()
{
    paused_ = true;
    if (audioSourcePlayer_)
        audioSourcePlayer_->pause();
}

void KALongAudioSource::rewind()
{
    paused_ = false;
    if (!audioSourcePlayer_)
        return;
    audioSourcePlayer_->setCurrentTime(0);
    // Rewinding never starts music that is muted, switched off or not allowed.
    if (playingAllowed()) {
        audioSourcePlayer_->play();
        stopped_ = false;
    }
}

void KALongAudioSource::resume()
{
    if (stopped_)
        return;
    paused_ = false;
    if (audioSourcePlayer_)
        audioSourcePlayer_->play();
}

bool KALongAudioSource::isPlaying() const { return audioSourcePlayer_ && audioSourcePlayer_->isPlaying(); }

void KALongAudioSource::setVolume(float volume)
{
    volume_ = volume;
    // While muted, the new volume is only stored; setMute applies it on unmute.
    if (audioSourcePlayer_ && !mute_)
        audioSourcePlayer_->setVolume(volume);
}

void KALongAudioSource::setMute(bool mute)
{
    if (mute == mute_)
        return;
    if (audioSourcePlayer_)
        audioSourcePlayer_->setVolume(mute ? 0.0f : volume_);
    mute_ = mute;
}

void KALongAudioSource::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // enabled_ is already false here, so rewind's playingAllowed check fails and the music stays
    // at the start without playing.
    if (!enabled) {
        pause();
        rewind();
    }
}

void KALongAudioSource::setNumberOfLoops(std::int64_t loops)
{
    if (audioSourcePlayer_)
        audioSourcePlayer_->setNumberOfLoops(static_cast<long>(loops));
    // Stored even with no player, so the next load applies it.
    numberOfLoops_ = loops;
}

void KALongAudioSource::audioPlayerDidFinishPlaying(host::MusicPlayer*, bool)
{
    if (delegate_)
        delegate_->kaAudioSourceDidFinishPlaying(this);
}

// Nothing is needed when an interruption begins.
void KALongAudioSource::audioPlayerBeginInterruption(host::MusicPlayer*) {}

void KALongAudioSource::audioPlayerEndInterruption(host::MusicPlayer*)
{
    // After an interruption, background music restarts only if the manager still wants it; other
    // sources restart whenever they have a player.
    if (backgroundMusic_) {
        KAAudioManager* manager = KAAudioManager::existingManager();
        if (manager && !manager->willPlayBackgroundMusic())
            return;
    }
    if (audioSourcePlayer_)
        audioSourcePlayer_->play();
}
