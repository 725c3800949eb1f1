/*
 * Manages one process-wide audio manager, created on first request or on a background operation
 * queue, under a single recursive lock. The manager maps a mode to an audio session category and
 * to whether background music may play. It owns a sound engine and two long audio sources, channel
 * 0 being the background music, and forwards mute and enable to all of them. It answers
 * application resign and activate notifications by stopping, and optionally resuming, the
 * channels. It answers session interruptions by releasing and later restoring the current OpenAL
 * context.
 */
#include "kiln/audio/ios/KAAudioManager.h"

#include "kiln/audio/ios/KASoundEngine.h"

#include "host/Log.h"
#include "host/MusicPlayer.h"
#include "host/OperationQueue.h"

#include <AL/alc.h>

#include <mutex>

namespace {

// The lock on the class: sharedManager creates the manager while holding it, and an observer of the
// notification it posts may ask for the manager again on the same thread.
std::recursive_mutex g_classLock;
KAAudioManager* g_sharedManager = nullptr;
// Moves from uninitialised to initialising in initAsynchronously and to initialised when
// sharedManager builds the manager; end does not set it back.
int g_state = kKAStateUninitialised;
// Read only when the manager is created, so configure called afterwards changes nothing until a
// new manager is built.
int g_configuredMode = kKAModeMusicUnlessOtherAudio;
bool g_configured = false;
std::unique_ptr<host::OperationQueue> g_initQueue;

// Up to ten retries after the first attempt: at most 11 activation attempts and about 5 seconds of
// pauses.
constexpr int kActivationRetries = 10;
constexpr double kActivationRetryPause = 0.5;

} // namespace

void KAAsynchInitialiser::main() { KAAudioManager::sharedManager(); }

KAAudioManager* KAAudioManager::sharedManager()
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    if (!g_sharedManager) {
        // Without a configure call, the default mode is used.
        const int mode = g_configured ? g_configuredMode : kKAModeMusicUnlessOtherAudio;
        g_sharedManager = new KAAudioManager(mode);
        g_state = kKAStateInitialised;
        // g_state is already initialised by the time observers run.
        host::NotificationCenter::defaultCenter().postNotification(kKAN_AudioManagerInitialised);
    }
    return g_sharedManager;
}

KAAudioManager* KAAudioManager::existingManager()
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    return g_sharedManager;
}

int KAAudioManager::sharedManagerState()
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    return g_state;
}

void KAAudioManager::configure(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    g_configuredMode = mode;
    g_configured = true;
}

void KAAudioManager::initAsynchronously(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    // A second call, or any call once sharedManager has run, does nothing.
    if (g_state != kKAStateUninitialised)
        return;
    g_state = kKAStateInitialising;
    // configure takes the same lock again, which the recursive mutex allows.
    configure(mode);
    g_initQueue = std::make_unique<host::OperationQueue>();
    // The operation runs sharedManager on the queue's thread, where it blocks on the lock while
    // another thread holds it.
    g_initQueue->addOperation([] { KAAsynchInitialiser().main(); });
}

void KAAudioManager::waitForAsynchronousInitialisation()
{
    host::OperationQueue* queue;
    {
        std::lock_guard<std::recursive_mutex> lock(g_classLock);
        // The pointer is copied under the lock and the wait happens outside it: the queued
        // operation needs the lock, so waiting while holding it would never finish.
        queue = g_initQueue.get();
    }
    if (queue)
        queue->waitUntilAllOperationsAreFinished();
}

void KAAudioManager::end()
{
    std::lock_guard<std::recursive_mutex> lock(g_classLock);
    // After end, the next sharedManager call builds a new manager; g_state stays as it was.
    delete g_sharedManager;
    g_sharedManager = nullptr;
}

KAAudioManager::KAAudioManager(int mode)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_classLock);
        // The constructor runs from sharedManager with the lock already held; the lock is taken
        // again only for this check.
        HOST_ASSERT(g_sharedManager == nullptr, "Attempted to allocate a second instance of a singleton.");
    }
    host::AudioSession::sharedInstance().setDelegate(this);
    _mode = mode;
    // Sets the session category before the engine and the players exist.
    setMode(mode);
    _soundEngine = std::make_shared<KASoundEngine>();
    for (int channel = 0; channel < 2; ++channel) {
        auto source = std::make_shared<KALongAudioSource>();
        // Channel 0 is the background music channel; channel 1 is a second long source.
        source->setBackgroundMusic(channel == 0);
        audioSourceChannels.push_back(std::move(source));
    }
    _backgroundMusic = audioSourceChannels[0].get();
    _backgroundMusic->setDelegate(this);
    // The observer captures this; the destructor removes it before the members go.
    _observers.push_back(host::NotificationCenter::defaultCenter().addObserver(
        kKAN_BadAlContext, [this](const std::string&, const void*) { badAlContextHandler(); }));
}

KAAudioManager::~KAAudioManager()
{
    // Stopped while _backgroundMusic still points at channel 0.
    stopBackgroundMusic();
    // Removed first, so no notification reaches a half-destroyed manager.
    for (host::NotificationCenter::Token token : _observers)
        host::NotificationCenter::defaultCenter().removeObserver(token);
    _observers.clear();
    // The players play on the engine's device: they go first.
    _backgroundMusic = nullptr;
    audioSourceChannels.clear();
    _soundEngine.reset();
    // The session is deactivated only after the engine and players are gone.
    audioSessionSetActive(false);
    if (host::AudioSession::sharedInstance().delegate() == this)
        host::AudioSession::sharedInstance().setDelegate(nullptr);
}

void KAAudioManager::setMode(int mode)
{
    _mode = mode;
    switch (mode) {
    case kKAModeEffectsOnly:
        _audioSessionCategory = host::kAudioSessionCategoryAmbient;
        _willPlayBackgroundMusic = false;
        break;
    case kKAModeEffectsAndMusic:
        _audioSessionCategory = host::kAudioSessionCategorySoloAmbient;
        _willPlayBackgroundMusic = true;
        break;
    case kKAModeMediaPlayback:
        _audioSessionCategory = host::kAudioSessionCategoryPlayback;
        _willPlayBackgroundMusic = true;
        break;
    case kKAModePlayAndRecord:
        _audioSessionCategory = host::kAudioSessionCategoryPlayAndRecord;
        _willPlayBackgroundMusic = true;
        break;
    // kKAModeMusicUnlessOtherAudio and any unknown value: when other audio is already playing,
    // music is given up and the category is ambient.
    default:
        if (isOtherAudioPlaying()) {
            _audioSessionCategory = host::kAudioSessionCategoryAmbient;
            _willPlayBackgroundMusic = false;
        } else {
            _audioSessionCategory = host::kAudioSessionCategorySoloAmbient;
            _willPlayBackgroundMusic = true;
        }
        break;
    }
    // A failure to set the category is not reported to the caller.
    audioSessionSetCategory(_audioSessionCategory);
}

bool KAAudioManager::audioSessionSetActive(bool active)
{
    if (!host::AudioSession::sharedInstance().setActive(active))
        return false;
    // The flag changes only when the session accepted the change.
    _audioSessionActive = active;
    return true;
}

bool KAAudioManager::audioSessionSetCategory(const std::string& category)
{
    return host::AudioSession::sharedInstance().setCategory(category);
}

bool KAAudioManager::isOtherAudioPlaying() const { return host::AudioSession::sharedInstance().otherAudioIsPlaying(); }

// An empty route string counts as muted.
bool KAAudioManager::isDeviceMuted() const { return host::AudioSession::sharedInstance().currentRoute().empty(); }

std::shared_ptr<KALongAudioSource> KAAudioManager::sharedAudioSourceForChannel(int channel) const
{
    // Only channels 0 and 1 exist; -1 or 2 give null.
    if (channel < 0 || channel >= static_cast<int>(audioSourceChannels.size()))
        return nullptr;
    return audioSourceChannels[channel];
}

KALongAudioSource* KAAudioManager::audioSourceForChannel(int channel) const
{
    return sharedAudioSourceForChannel(channel).get();
}

KALongAudioSource* KAAudioManager::audioSourceLoad(const std::string& filePath, int channel)
{
    KALongAudioSource* source = audioSourceForChannel(channel);
    // An out-of-range channel loads nothing and returns null.
    if (source)
        source->load(filePath);
    return source;
}

bool KAAudioManager::isBackgroundMusicPlaying() const { return _backgroundMusic && _backgroundMusic->isPlaying(); }

void KAAudioManager::setMute(bool mute)
{
    if (mute == _mute)
        return;
    _mute = mute;
    // The background music is channel 0, so this loop mutes it as well.
    _soundEngine->setMute(mute);
    for (const auto& channel : audioSourceChannels)
        channel->setMute(mute);
}

void KAAudioManager::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    _soundEngine->setEnabled(enabled);
    for (const auto& channel : audioSourceChannels)
        channel->setEnabled(enabled);
}

void KAAudioManager::preloadBackgroundMusic(const std::string& filePath) { _backgroundMusic->load(filePath); }

void KAAudioManager::playBackgroundMusic(const std::string& filePath, bool loop)
{
    _backgroundMusic->load(filePath);
    // With loop set, -1 is passed to the source; otherwise 0.
    _backgroundMusic->setNumberOfLoops(loop ? -1 : 0);
    // The file is loaded even when the mode or mute keeps it from playing.
    if (_willPlayBackgroundMusic && !_mute)
        _backgroundMusic->play();
}

void KAAudioManager::stopBackgroundMusic()
{
    if (_backgroundMusic)
        _backgroundMusic->stop();
}

void KAAudioManager::pauseBackgroundMusic() { _backgroundMusic->pause(); }

void KAAudioManager::resumeBackgroundMusic()
{
    // Only a paused source is resumed, so music that was stopped or never started stays silent.
    if (_willPlayBackgroundMusic && !_mute && _backgroundMusic->paused())
        _backgroundMusic->resume();
}

void KAAudioManager::rewindBackgroundMusic() { _backgroundMusic->rewind(); }

void KAAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener)
{
    backgroundMusicCompletionListener = std::move(listener);
}

void KAAudioManager::kaAudioSourceDidFinishPlaying(KALongAudioSource*)
{
    if (backgroundMusicCompletionListener)
        backgroundMusicCompletionListener();
}

void KAAudioManager::setResignBehavior(int resignBehavior, bool autoHandle)
{
    // Observers are registered once, however often this is called; passing autoHandle false
    // removes none of them and only skips registering.
    if (autoHandle && !_isObservingAppEvents) {
        auto& center = host::NotificationCenter::defaultCenter();
        _observers.push_back(
            center.addObserver("UIApplicationWillResignActiveNotification",
                               [this](const std::string&, const void*) { applicationWillResignActive(); }));
        _observers.push_back(
            center.addObserver("UIApplicationDidBecomeActiveNotification",
                               [this](const std::string&, const void*) { applicationDidBecomeActive(); }));
        _observers.push_back(
            center.addObserver("UIApplicationWillTerminateNotification",
                               [this](const std::string&, const void*) { applicationWillTerminate(); }));
        _isObservingAppEvents = true;
    }
    // The behavior itself is replaced on every call.
    _resignBehavior = resignBehavior;
}

void KAAudioManager::applicationWillResignActive()
{
    _resigned = true;
    // While resigned, the category drops to ambient; applicationDidBecomeActive restores it
    // through setMode.
    audioSessionSetCategory(host::kAudioSessionCategoryAmbient);
    if (_resignBehavior == kKAResignStop) {
        for (const auto& channel : audioSourceChannels)
            channel->stop();
    } else if (_resignBehavior == kKAResignStopAndResume) {
        // Each channel records whether it was playing and where, and every channel is stopped,
        // playing or not.
        for (const auto& channel : audioSourceChannels) {
            if (channel->isPlaying()) {
                channel->systemPaused = true;
                channel->systemPauseLocation = channel->audioSourcePlayer()->currentTime();
            } else {
                channel->systemPaused = false;
            }
            channel->stop();
        }
    }
}

void KAAudioManager::applicationDidBecomeActive()
{
    if (!_resigned)
        return;
    _resigned = false;
    setMode(_mode);
    // setMode runs first, so in the default mode other audio playing on return can leave
    // _willPlayBackgroundMusic false, and then nothing resumes.
    if (_resignBehavior != kKAResignStopAndResume || !_willPlayBackgroundMusic)
        return;
    for (const auto& channel : audioSourceChannels) {
        if (!channel->systemPaused)
            continue;
        if (host::MusicPlayer* player = channel->audioSourcePlayer())
            player->setCurrentTime(channel->systemPauseLocation);
        channel->play(); // clears paused, stopped and systemPaused
        channel->systemPaused = false;
    }
}

void KAAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

void KAAudioManager::audioSessionInterrupted()
{
    // Repeated interruption calls do nothing until audioSessionResumed clears the flag.
    if (_interrupted)
        return;
    _interrupted = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext()) {
        // The current context is released while the session is inactive; alcGetError with a null
        // device clears the pending error.
        alcMakeContextCurrent(nullptr);
        alcGetError(nullptr);
    }
}

void KAAudioManager::audioSessionResumed()
{
    if (!_interrupted)
        return;
    _interrupted = false;
    bool active = audioSessionSetActive(true);
    // Retries happen only while activation keeps failing.
    for (int retry = 0; !active && retry < kActivationRetries; ++retry) {
        host::AudioSession::sharedInstance().sleep(kActivationRetryPause);
        active = audioSessionSetActive(true);
    }
    // The context is restored even when every activation attempt failed, and only when none is
    // current and the engine has one.
    if (!alcGetCurrentContext() && _soundEngine->openALContext()) {
        alcMakeContextCurrent(_soundEngine->openALContext());
        alcGetError(nullptr);
    }
}

void KAAudioManager::badAlContextHandler()
{
    // Runs the resume path only during an interruption with no current context; otherwise the
    // notification is ignored.
    if (_interrupted && !alcGetCurrentContext())
        audioSessionResumed();
}
