/*
 * Drives OpenAL sound effects: the constructor opens a device and context, creates up to
 * kMaxSources sources and an initial table of buffer names, and puts all created sources into one
 * group. Playing a sound takes a source from a group through a round-robin cursor kept in that
 * group, attaches a loaded buffer and starts it. KASoundSource handles reserve a source by setting
 * bit 0 of its group status entry until the handle is destroyed. Buffers load either synchronously
 * or on a background OperationQueue whose loader calls loadBuffer once per request. Most public
 * methods hold the recursive _mutexBufferLoad, so engine methods can call one another under it;
 * KAAudioInterruptTargetGroup passes mute and enabled on to its members.
 */
#include "kiln/audio/ios/KASoundEngine.h"

#include "kiln/audio/ios/KAUtilities.h"

#include "host/AudioDevice.h"
#include "host/NotificationCenter.h"
#include "host/OperationQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Process-wide and unlocked; only _initOpenAL reads it, just before the device is opened.
float g_mixerSampleRate = 44100.0f;

using MixerOutputRateProc = ALvoid (*)(const ALdouble);

// The platform's mixer-rate extension, looked up once per process; absent from most OpenAL builds.
void setMixerOutputRate(double rate)
{
    // The lambda runs once, on the first call (C++ static initialization). A null result is cached
    // as well, so a missing extension is not looked up again.
    static MixerOutputRateProc proc = [] {
        return reinterpret_cast<MixerOutputRateProc>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    }();
    if (proc)
        proc(rate);
}

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

// --- KASoundEngine: setting up and tearing down ---------------------------------------------------------

void KASoundEngine::setMixerSampleRate(float rate) { g_mixerSampleRate = rate; }

KASoundEngine::KASoundEngine()
{
    // Sources are reset before OpenAL is touched, so after a failed open every _sourceInfo is
    // unusable and sourceTotal_ stays 0.
    for (_sourceInfo& info : _sources)
        info = _sourceInfo{};
    _buffers.resize(kInitialBufferTotal);
    // The early return leaves functioning_ false, which makes play, stop and load calls return at
    // once.
    if (!_initOpenAL()) {
        functioning_ = false;
        return;
    }
    // One group holds every created source. With 32 sources, group 0 gets statuses 0, 2, 4 … 62,
    // so playSound works with group 0 without further setup. With no sources, the group has size 0
    // and every play finds no source.
    int sizes[1] = {sourceTotal_};
    defineSourceGroups(sizes, 1);
    functioning_ = true;
    // mute_ is still false here, so masterGain asks the listener, and a later unmute restores this
    // value.
    _preMuteGain = masterGain();
    mute_ = false;
    enabled_ = true;
    // The probe's only effect on the engine is getGainWorks_; source 0 is left at gain 0.7.
    _testGetGain();
}

// Returns false only when no device opens. A device whose context cannot be created still returns
// true, with context null and no buffer or source names generated.
bool KASoundEngine::_initOpenAL()
{
    context = nullptr;
    setMixerOutputRate(g_mixerSampleRate);

    std::vector<ALCint> contextAttributes;
    _device = host::openAudioDevice(contextAttributes);
    if (!_device)
        return false;
    // An empty attribute list from openAudioDevice is passed as null.
    context = alcCreateContext(_device, contextAttributes.empty() ? nullptr : contextAttributes.data());
    if (context) {
        alcMakeContextCurrent(context);
        // Generates names for the initial table entries 0..kInitialBufferTotal-1; OpenAL object
        // calls act on the current context, so this must follow alcMakeContextCurrent.
        _generateBuffers(0, static_cast<int>(_buffers.size()) - 1);
        _generateSources();
        host::setMusicOutput(_device, contextAttributes);
    }
    // Clears any error left by setup, so the first later check sees only its own call.
    alGetError();
    return true;
}

void KASoundEngine::_generateSources()
{
    // Creates sources one by one until OpenAL refuses. On the first failure, that slot and all
    // later ones are reset, so usable sources are exactly 0..sourceTotal_-1; for example, a
    // failure at i = 20 leaves sourceTotal_ at 20.
    sourceTotal_ = 0;
    for (int i = 0; i < kMaxSources; ++i) {
        alGetError();
        alGenSources(1, &_sources[i].sourceId);
        bool ok = alGetError() == AL_NO_ERROR;
        if (ok) {
            // Attaching the null buffer is a second check; a source that fails it is deleted and
            // counted as a failure.
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            ok = alGetError() == AL_NO_ERROR;
            if (!ok)
                alDeleteSources(1, &_sources[i].sourceId);
        }
        if (!ok) {
            for (int j = i; j < kMaxSources; ++j)
                _sources[j] = _sourceInfo{};
            return;
        }
        _sources[i].usable = true;
        ++sourceTotal_;
    }
}

void KASoundEngine::_testGetGain()
{
    if (sourceTotal_ == 0)
        return;
    // Writes 0 and then 0.7, and reads the value back; getGainWorks_ is true only for an exact
    // match. The probe's error is then cleared.
    const ALuint source = _sources[0].sourceId;
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, 0.7f);
    ALfloat read = 0.0f;
    alGetSourcef(source, AL_GAIN, &read);
    getGainWorks_ = read == 0.7f;
    alGetError();
}

KASoundEngine::~KASoundEngine()
{
    {
        // The queue is destroyed first, under _asynchLock, so no background loadBuffer can run
        // while OpenAL objects are deleted below.
        Lock lock(_asynchLock);
        _loaderQueue.reset(); // finishes and joins the background loader
    }
    // Held for the rest of teardown, so no other engine call runs between stopping sources and
    // deleting them.
    Lock lock(_mutexBufferLoad);
    if (!_device)
        return;
    if (context) {
        // Sounds must not outlive the context, and music players must be gone before the device goes.
        if (host::musicOutputDevice() == _device)
            host::setMusicOutput(nullptr, {});
        // The engine's context is made current for the deletes. Afterwards the previous context is
        // restored, unless it was this one, which is about to be destroyed; then no context is
        // left current.
        ALCcontext* previous = alcGetCurrentContext();
        alcMakeContextCurrent(context);
        stopAllSounds();
        _freeSourceGroups();
        for (int i = 0; i < sourceTotal_; ++i) {
            // Each source drops its buffer before it is deleted, so the buffers deleted below are
            // no longer held.
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &_sources[i].sourceId);
            lastErrorCode_ = alGetError();
        }
        for (_bufferInfo& buffer : _buffers)
            if (buffer.bufferId)
                alDeleteBuffers(1, &buffer.bufferId);
        alGetError();
        alcMakeContextCurrent(previous == context ? nullptr : previous);
        alcDestroyContext(context);
        context = nullptr;
    }
    host::closeAudioDevice(_device);
    _device = nullptr;
}

// --- Source groups ---------------------------------------------------------------------------------

void KASoundEngine::_freeSourceGroups() { _sourceGroups.clear(); }

bool KASoundEngine::_isSourceGroup(int sourceGroupId) const
{
    // Group ids are plain indices into _sourceGroups. There is no lock here; every caller shown
    // already holds _mutexBufferLoad.
    return sourceGroupId >= 0 && static_cast<size_t>(sourceGroupId) < _sourceGroups.size();
}

bool KASoundEngine::defineSourceGroups(const kiln::ValueVector& sizes)
{
    std::vector<int> counts;
    counts.reserve(sizes.size());
    // Values of any other type become a zero-size group at that position, so later group ids do
    // not shift.
    for (const kiln::Value& v : sizes) {
        switch (v.getType()) {
        case kiln::Value::Type::BYTE:
        case kiln::Value::Type::INTEGER:
        case kiln::Value::Type::FLOAT:
        case kiln::Value::Type::DOUBLE:
        case kiln::Value::Type::BOOLEAN:
            counts.push_back(v.asInt());
            break;
        default:
            counts.push_back(0);
        }
    }
    return defineSourceGroups(counts.data(), counts.size());
}

bool KASoundEngine::defineSourceGroups(const int* sizes, std::uint64_t total)
{
    // All sizes are checked before anything changes, so a refused call leaves the current groups
    // as they were. The sum is kept in 64 bits so that adding int sizes cannot overflow.
    Lock lock(_mutexBufferLoad);
    std::int64_t sum = 0;
    for (std::uint64_t g = 0; g < total; ++g) {
        if (sizes[g] < 0)
            return false;
        sum += sizes[g];
    }
    // Sources are shared out in order, not duplicated. With 32 sources, {16, 8, 8} fits, while
    // {16, 8, 9} is refused.
    if (sum > sourceTotal_)
        return false;
    // Existing groups are replaced entirely: all sounds stop, and the old statuses, including
    // handle reservations, are dropped.
    if (!_sourceGroups.empty()) {
        stopAllSounds();
        _freeSourceGroups();
    }
    _sourceGroups.resize(static_cast<size_t>(total));
    int first = 0;
    for (std::uint64_t g = 0; g < total; ++g) {
        _sourceGroup& group = _sourceGroups[g];
        group.totalSources = sizes[g];
        group.sourceStatuses.resize(static_cast<size_t>(sizes[g]));
        for (int k = 0; k < sizes[g]; ++k)
            group.sourceStatuses[k] = (first + k) << 1;
        first += sizes[g];
    }
    return true;
}

std::uint64_t KASoundEngine::sourceGroupTotal() const
{
    Lock lock(_mutexBufferLoad);
    return _sourceGroups.size();
}

void KASoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible)
{
    Lock lock(_mutexBufferLoad);
    if (_isSourceGroup(sourceGroupId))
        _sourceGroups[sourceGroupId].nonInterruptible = isNonInterruptible;
}

// soundSourceForSound does not check playBlocked, so handles can still be taken from a blocked
// group.
void KASoundEngine::setSourceGroupEnabled(int sourceGroupId, bool enabled)
{
    Lock lock(_mutexBufferLoad);
    if (!_isSourceGroup(sourceGroupId))
        return;
    _sourceGroups[sourceGroupId].playBlocked = enabled;
    if (enabled)
        stopSourceGroup(sourceGroupId);
}

bool KASoundEngine::sourceGroupEnabled(int sourceGroupId) const
{
    Lock lock(_mutexBufferLoad);
    if (!_isSourceGroup(sourceGroupId))
        return false;
    return _sourceGroups[sourceGroupId].playBlocked;
}

// The pointer points into _sourceGroups and stays valid only until defineSourceGroups resizes or
// clears it; the lock covers only the lookup.
const KASoundEngine::_sourceGroup* KASoundEngine::sourceGroup(int sourceGroupId) const
{
    Lock lock(_mutexBufferLoad);
    if (!_isSourceGroup(sourceGroupId))
        return nullptr;
    return &_sourceGroups[sourceGroupId];
}

ALuint KASoundEngine::sourceName(int sourceIndex) const
{
    // Returns 0 for any index outside 0..sourceTotal_-1.
    return sourceIndex >= 0 && sourceIndex < sourceTotal_ ? _sources[sourceIndex].sourceId : 0;
}

// Counts paused as sounding, unlike the playing-only test used for non-interruptible groups.
bool KASoundEngine::_sourceIsSounding(int sourceIndex) const
{
    ALint state = AL_STOPPED;
    alGetSourcei(_sources[sourceIndex].sourceId, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// Scans the group once, starting at startIndex and wrapping, for a slot that no handle reserves
// and that may be interrupted. The chosen slot moves startIndex one past it. For a group of 3 with
// startIndex 1, slots 1, 2, 0 are tried in that order; if slot 2 is taken, startIndex becomes 0.
// Returns -1 for a missing or empty group, or when every slot is reserved or kept.
int KASoundEngine::_getSourceIndexForSourceGroup(int sourceGroupId)
{
    if (!_isSourceGroup(sourceGroupId))
        return -1;
    _sourceGroup& group = _sourceGroups[sourceGroupId];
    if (group.totalSources <= 0)
        return -1;
    // Keeps the cursor in range before it is used as an index.
    if (group.startIndex >= group.totalSources)
        group.startIndex = 0;
    group.currentIndex = group.startIndex;
    do {
        const int status = group.sourceStatuses[group.currentIndex];
        if ((status & 1) == 0) {
            const int index = status >> 1;
            bool take;
            // Non-interruptible groups take only sources that are not playing; a paused source may
            // still be taken.
            if (group.nonInterruptible) {
                ALint state = AL_STOPPED;
                alGetSourcei(_sources[index].sourceId, AL_SOURCE_STATE, &state);
                take = state != AL_PLAYING;
            } else {
                // A looping sound that still sounds is kept: the game's loops (footsteps, belts,
                // robots, the timer) must not be cut off by later one-shot sounds.
                take = !(_sources[index].looping && _sourceIsSounding(index));
            }
            if (take) {
                group.startIndex = group.currentIndex + 1 < group.totalSources ? group.currentIndex + 1 : 0;
                return index;
            }
        }
        group.currentIndex = group.currentIndex + 1 < group.totalSources ? group.currentIndex + 1 : 0;
    } while (group.currentIndex != group.startIndex);
    return -1;
}

void KASoundEngine::_lockSource(int sourceIndex, bool lock)
{
    // Each source index appears in at most one group, so the first match is the only one. An index
    // found in no group changes nothing.
    for (_sourceGroup& group : _sourceGroups) {
        for (int& status : group.sourceStatuses) {
            if ((status >> 1) == sourceIndex) {
                status = lock ? (status | 1) : (status & ~1);
                return;
            }
        }
    }
}

// --- Playing ----------------------------------------------------------------------------------------

void KASoundEngine::_postBadContextIfNone() const
{
    // A failure while a context is current is not reported.
    if (!alcGetCurrentContext())
        host::NotificationCenter::defaultCenter().postNotification(kKAN_BadAlContext);
}

std::uint32_t KASoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop)
{
    {
        Lock lock(_mutexBufferLoad);
        // Refusal covers: engine disabled, OpenAL not working, sound not loaded, unknown group, or
        // blocked group. kKANoFreeSource covers both an exhausted group and an OpenAL error while
        // attaching or starting.
        if (!enabled_ || !functioning_ || !validateBufferId(soundId) || !_isSourceGroup(sourceGroupId) ||
            _sourceGroups[sourceGroupId].playBlocked)
            return kKAPlayRefused;
        const int index = _getSourceIndexForSourceGroup(sourceGroupId);
        if (index < 0)
            return kKANoFreeSource;
        _sourceInfo& source = _sources[index];
        const ALuint buffer = _buffers[soundId].bufferId;
        // Clears stale errors, so lastErrorCode_ below reflects only the buffer attach.
        alGetError();
        // A paused source refuses a new buffer: stop it as well as a playing one.
        ALint state = AL_STOPPED;
        alGetSourcei(source.sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED)
            alSourceStop(source.sourceId);
        alSourcei(source.sourceId, AL_BUFFER, static_cast<ALint>(buffer));
        lastErrorCode_ = alGetError();
        if (lastErrorCode_ == AL_NO_ERROR) {
            // Recorded only after the attach succeeds; looping is what lets the rotation keep a
            // looping sound that still sounds.
            source.attachedBufferId = buffer;
            source.looping = loop;
            alSourcef(source.sourceId, AL_PITCH, pitch);
            alSourcei(source.sourceId, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
            alSourcef(source.sourceId, AL_GAIN, gain);
            alSource3f(source.sourceId, AL_POSITION, pan, 0.0f, 0.0f);
            // Errors from the parameter calls are discarded, so success depends only on
            // alSourcePlay.
            alGetError();
            alSourcePlay(source.sourceId);
            lastErrorCode_ = alGetError();
            if (lastErrorCode_ == AL_NO_ERROR)
                return source.sourceId;
        }
    }
    // Reached only after an OpenAL error, once the lock has been released.
    _postBadContextIfNone();
    return kKANoFreeSource;
}

std::unique_ptr<KASoundSource> KASoundEngine::soundSourceForSound(int soundId, int sourceGroupId)
{
    Lock lock(_mutexBufferLoad);
    // Unlike playSound, does not check enabled_ or the group's playBlocked.
    if (!functioning_ || !validateBufferId(soundId))
        return nullptr;
    const int index = _getSourceIndexForSourceGroup(sourceGroupId);
    if (index < 0)
        return nullptr;
    // The handle's constructor reads the source's gain. Setting bit 0 afterwards makes the
    // rotation skip this source for as long as the handle lives.
    auto handle = std::make_unique<KASoundSource>(_sources[index].sourceId, index, this);
    _lockSource(index, true);
    if (!_soundSourceAttachToBuffer(handle.get(), soundId))
        return nullptr; // the handle's destructor unlocks the source
    // Resets what an earlier sound on this source may have left: pitch 1, centred, gain 1, not
    // looping.
    handle->setPitch(1.0f);
    handle->setPan(0.0f);
    handle->setGain(1.0f);
    handle->setLooping(false);
    return handle;
}

bool KASoundEngine::_soundSourceAttachToBuffer(KASoundSource* handle, int soundId)
{
    // The recursive lock lets this run inside soundSourceForSound's lock. On failure, _soundId and
    // the recorded attachment stay as before, though the source may already have been stopped.
    Lock lock(_mutexBufferLoad);
    if (!validateBufferId(soundId))
        return false;
    _sourceInfo& source = _sources[handle->_sourceIndex];
    alGetError();
    ALint state = AL_STOPPED;
    alGetSourcei(source.sourceId, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED)
        alSourceStop(source.sourceId);
    alSourcei(source.sourceId, AL_BUFFER, static_cast<ALint>(_buffers[soundId].bufferId));
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR)
        return false;
    source.attachedBufferId = _buffers[soundId].bufferId;
    source.looping = false;
    handle->_soundId = soundId;
    return true;
}

void KASoundEngine::_soundSourcePreRelease(KASoundSource* handle)
{
    Lock lock(_mutexBufferLoad);
    // Only clears the reservation. The source is neither stopped nor detached, so its sound keeps
    // playing while the source rejoins its group's rotation.
    _lockSource(handle->_sourceIndex, false);
}

void KASoundEngine::stopSound(ALuint sourceId)
{
    Lock lock(_mutexBufferLoad);
    if (!functioning_)
        return;
    // Accepts any source name; the error is read and dropped so it cannot reach a later check.
    alSourceStop(sourceId);
    alGetError();
}

void KASoundEngine::pauseSound(ALuint sourceId)
{
    Lock lock(_mutexBufferLoad);
    if (!functioning_)
        return;
    alSourcePause(sourceId);
    alGetError();
}

void KASoundEngine::resumeSound(ALuint sourceId)
{
    Lock lock(_mutexBufferLoad);
    if (!functioning_)
        return;
    ALint state = AL_STOPPED;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Only paused sources restart, so resumeAllSounds leaves stopped sounds stopped.
    if (state == AL_PAUSED)
        alSourcePlay(sourceId);
    alGetError();
}

void KASoundEngine::stopAllSounds()
{
    Lock lock(_mutexBufferLoad);
    // Stops every created source, including those reserved by handles.
    for (int i = 0; i < sourceTotal_; ++i)
        alSourceStop(_sources[i].sourceId);
    alGetError();
}

void KASoundEngine::pauseAllSounds()
{
    Lock lock(_mutexBufferLoad);
    for (int i = 0; i < sourceTotal_; ++i)
        pauseSound(_sources[i].sourceId);
    alGetError();
}

void KASoundEngine::resumeAllSounds()
{
    Lock lock(_mutexBufferLoad);
    for (int i = 0; i < sourceTotal_; ++i)
        resumeSound(_sources[i].sourceId);
    alGetError();
}

void KASoundEngine::stopSourceGroup(int sourceGroupId)
{
    Lock lock(_mutexBufferLoad);
    if (!functioning_ || !_isSourceGroup(sourceGroupId))
        return;
    // Stops every source of the group, reserved ones included.
    for (int status : _sourceGroups[sourceGroupId].sourceStatuses)
        alSourceStop(_sources[status >> 1].sourceId);
    alGetError();
}

// --- Gain, mute, enabled ----------------------------------------------------------------------------

float KASoundEngine::masterGain() const
{
    Lock lock(_mutexBufferLoad);
    // While muted the listener gain is 0, so the gain that will be restored is returned instead.
    if (mute_)
        return _preMuteGain;
    ALfloat gain = _preMuteGain; // stays when there is no context to ask
    alGetListenerf(AL_GAIN, &gain);
    alGetError();
    return gain;
}

void KASoundEngine::setMasterGain(float gain)
{
    // NaN is ignored and negatives clamp to 0, so -0.5 becomes 0. While muted, only the stored
    // gain changes, and it is applied on unmute.
    if (std::isnan(gain))
        return;
    gain = std::max(gain, 0.0f);
    Lock lock(_mutexBufferLoad);
    if (mute_) {
        _preMuteGain = gain;
    } else {
        alListenerf(AL_GAIN, gain);
        alGetError();
    }
}

void KASoundEngine::setMute(bool mute)
{
    Lock lock(_mutexBufferLoad);
    if (mute == mute_)
        return;
    if (mute) {
        // Read before mute_ is set, so masterGain still asks the listener rather than returning
        // the stored value.
        _preMuteGain = masterGain();
        mute_ = true;
        alListenerf(AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        alListenerf(AL_GAIN, _preMuteGain);
    }
    alGetError();
}

void KASoundEngine::setEnabled(bool enabled)
{
    Lock lock(_mutexBufferLoad);
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Disabling also makes playSound refuse; enabling again restarts nothing.
    if (!enabled)
        stopAllSounds();
}

// --- Buffers ----------------------------------------------------------------------------------------

int KASoundEngine::bufferTotal() const
{
    Lock lock(_mutexBufferLoad);
    return static_cast<int>(_buffers.size());
}

KASoundEngine::_bufferInfo KASoundEngine::bufferInfo(int soundId) const
{
    Lock lock(_mutexBufferLoad);
    // Returns a copy; an out-of-range id gets a default entry with name 0 and state
    // kKABufferEmpty.
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size()))
        return _bufferInfo{};
    return _buffers[soundId];
}

void KASoundEngine::_generateBuffers(int first, int last)
{
    alGetError();
    // Fills the inclusive range first..last. An entry whose name fails is marked kKABufferFailed,
    // so a later load goes through unloadBuffer, which generates the name again.
    for (int i = first; i <= last; ++i) {
        _bufferInfo& entry = _buffers[i];
        entry.bufferId = 0;
        alGenBuffers(1, &entry.bufferId);
        entry.bufferState = alGetError() == AL_NO_ERROR ? kKABufferEmpty : kKABufferFailed;
    }
}

bool KASoundEngine::_resizeBuffers(int count)
{
    const int old = static_cast<int>(_buffers.size());
    // Refused for a non-positive count or when the table would pass kMaxBufferTotal; called with
    // the lock held.
    if (count <= 0 || old + count > kMaxBufferTotal)
        return false;
    _buffers.resize(static_cast<size_t>(old + count));
    _generateBuffers(old, old + count - 1);
    return true;
}

bool KASoundEngine::loadBuffer(int soundId, const std::string& filePath)
{
    // Nothing to decode for when there is no output: the load would be refused anyway.
    if (!functioning_ || soundId < 0 || soundId >= kMaxBufferTotal)
        return false;
    // Decoding happens before any lock is taken; only loadBufferFromData locks. An empty resolved
    // path counts as a failed load.
    const std::string path = KAUtilities::fullPathFromRelativePath(filePath);
    if (path.empty())
        return false;
    ALsizei size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
    void* data = KADecodeAudioFile(path, &size, &format, &freq);
    const bool ok = loadBufferFromData(soundId, data, format, size, freq);
    // Freed whatever the outcome; alBufferData copies the samples, so the pointer is not kept.
    free(data);
    return ok;
}

bool KASoundEngine::loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq)
{
    Lock lock(_mutexBufferLoad);
    if (!functioning_ || soundId < 0 || soundId >= kMaxBufferTotal)
        return false;
    const int total = static_cast<int>(_buffers.size());
    // Ids past the table grow it in steps of 16, rounded up. With 64 entries, id 64 needs 1 and
    // the table grows by 16 to 80; id 100 needs 37 and grows by 48 to 112.
    if (soundId >= total) {
        const int needed = soundId + 1 - total;
        if (!_resizeBuffers((needed + 15) / 16 * 16))
            return false;
    }
    _bufferInfo& entry = _buffers[soundId];
    // A null pointer marks the entry failed without touching its OpenAL buffer, so the next load
    // first goes through unloadBuffer.
    if (!soundData) {
        entry.bufferState = kKABufferFailed;
        return false;
    }
    // A loaded or failed entry is reset first, which detaches it from any source still holding it.
    if (entry.bufferState != kKABufferEmpty && !unloadBuffer(soundId))
        return false;
    alGetError();
    alBufferData(entry.bufferId, format, soundData, size, freq);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        entry.bufferState = kKABufferFailed;
        return false;
    }
    entry.format = format;
    entry.sizeInBytes = size;
    entry.frequencyInHz = freq;
    entry.bufferState = kKABufferLoaded;
    return true;
}

bool KASoundEngine::unloadBuffer(int soundId)
{
    Lock lock(_mutexBufferLoad);
    // Ends with a fresh, empty buffer name, so the id can be loaded again. Returns false, with the
    // entry marked failed, when the delete or the new name fails.
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size()))
        return false;
    _bufferInfo& entry = _buffers[soundId];
    if (entry.bufferId) {
        // Every source that holds the buffer lets go of it, whether or not its bookkeeping says so:
        // OpenAL will not delete a buffer that a source still holds.
        for (int i = 0; i < sourceTotal_; ++i) {
            _sourceInfo& source = _sources[i];
            ALint held = 0;
            alGetSourcei(source.sourceId, AL_BUFFER, &held);
            alGetError();
            if (source.attachedBufferId != entry.bufferId && static_cast<ALuint>(held) != entry.bufferId)
                continue;
            alSourceStop(source.sourceId);
            lastErrorCode_ = alGetError();
            alSourcei(source.sourceId, AL_BUFFER, 0);
            lastErrorCode_ = alGetError();
            // The record is cleared only when the detach succeeded.
            if (lastErrorCode_ == AL_NO_ERROR)
                source.attachedBufferId = 0;
        }
        alDeleteBuffers(1, &entry.bufferId);
        lastErrorCode_ = alGetError();
        if (lastErrorCode_ != AL_NO_ERROR) {
            entry.bufferState = kKABufferFailed;
            return false;
        }
    }
    // An entry whose name is 0 skips the delete and just gets a new name.
    entry.bufferId = 0;
    alGenBuffers(1, &entry.bufferId);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        entry.bufferState = kKABufferFailed;
        return false;
    }
    entry.bufferState = kKABufferEmpty;
    entry.format = 0;
    entry.sizeInBytes = 0;
    entry.frequencyInHz = 0;
    return true;
}

bool KASoundEngine::validateBufferId(int soundId) const
{
    Lock lock(_mutexBufferLoad);
    // Only kKABufferLoaded counts; empty and failed entries are refused, as are ids past the
    // current table.
    return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) &&
           _buffers[soundId].bufferState == kKABufferLoaded;
}

float KASoundEngine::bufferDurationInSeconds(int soundId) const
{
    Lock lock(_mutexBufferLoad);
    if (!validateBufferId(soundId))
        return -1.0f;
    const _bufferInfo& entry = _buffers[soundId];
    // The factor is 1 over bytes per sample frame: 1 for mono8, 2 for mono16 and stereo8, 4 for
    // stereo16. For example, 88200 bytes of stereo16 at 22050 Hz gives 88200 / 22050 × 0.25 = 1
    // second; an unknown format gives 0.
    float factor;
    switch (entry.format) {
    case AL_FORMAT_MONO8:
        factor = 1.0f;
        break;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
        factor = 0.5f;
        break;
    case AL_FORMAT_STEREO16:
        factor = 0.25f;
        break;
    default:
        factor = 0.0f;
    }
    // A zero or negative rate returns 0 instead of dividing by it; unloaded ids return -1 above.
    if (entry.frequencyInHz <= 0)
        return 0.0f;
    return static_cast<float>(entry.sizeInBytes) / static_cast<float>(entry.frequencyInHz) * factor;
}

int KASoundEngine::bufferSizeInBytes(int soundId) const
{
    Lock lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].sizeInBytes : -1;
}

int KASoundEngine::bufferFrequencyInHertz(int soundId) const
{
    Lock lock(_mutexBufferLoad);
    return validateBufferId(soundId) ? _buffers[soundId].frequencyInHz : -1;
}

void KASoundEngine::loadBuffersAsynchronously(std::vector<KABufferLoadRequest> loadRequests)
{
    Lock lock(_asynchLock);
    // The queue is created on first use and kept. The loader is captured by shared pointer, so it
    // lives until its operation has run.
    asynchLoadProgress_ = 0.0f;
    if (!_loaderQueue)
        _loaderQueue = std::make_unique<host::OperationQueue>();
    auto loader = std::make_shared<KAAsynchBufferLoader>(std::move(loadRequests), this);
    _loaderQueue->addOperation([loader] { loader->main(); });
}

void KASoundEngine::waitForAsynchronousLoads()
{
    // Not waited for under the lock: an operation (or an observer of its notification) may queue more
    // loads. The queue, once made, lives as long as the engine.
    host::OperationQueue* queue;
    {
        Lock lock(_asynchLock);
        queue = _loaderQueue.get();
    }
    if (queue)
        queue->waitUntilAllOperationsAreFinished();
}

// --- Background loader ------------------------------------------------------------------------------

KAAsynchBufferLoader::KAAsynchBufferLoader(std::vector<KABufferLoadRequest> loadRequests, KASoundEngine* soundEngine)
    : _loadRequests(std::move(loadRequests)), _soundEngine(soundEngine)
{}

void KAAsynchBufferLoader::main()
{
    _soundEngine->setAsynchLoadProgress(0.0f);
    // Each request adds 1/n whatever loadBuffer returns; 4 requests step by 0.25. Failed loads are
    // not reported, and an empty list goes straight to 1.
    const float step = _loadRequests.empty() ? 0.0f : 1.0f / static_cast<float>(_loadRequests.size());
    for (const KABufferLoadRequest& request : _loadRequests) {
        _soundEngine->loadBuffer(request.soundId, request.filePath);
        _soundEngine->setAsynchLoadProgress(_soundEngine->asynchLoadProgress() + step);
    }
    // Set to exactly 1 so that float rounding in the steps cannot leave progress short.
    _soundEngine->setAsynchLoadProgress(1.0f);
    host::NotificationCenter::defaultCenter().postNotification(kKAN_AsynchLoadComplete);
}

// --- KASoundSource ----------------------------------------------------------------------------------

KASoundSource::KASoundSource(ALuint sourceId, int sourceIndex, KASoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine)
{
    // mute_ is still false, so gain() reads the source; unmuting before any setGain restores this
    // value.
    _preMuteGain = gain();
}

KASoundSource::~KASoundSource() { _engine->_soundSourcePreRelease(this); }

void KASoundSource::setPitch(float pitch)
{
    // Each setter and getter takes the engine's lock and overwrites lastError_ with its own error.
    Lock lock(_engine->_mutexBufferLoad);
    alSourcef(_sourceId, AL_PITCH, pitch);
    lastError_ = alGetError();
}

void KASoundSource::setPan(float pan)
{
    Lock lock(_engine->_mutexBufferLoad);
    alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    lastError_ = alGetError();
}

void KASoundSource::setLooping(bool looping)
{
    Lock lock(_engine->_mutexBufferLoad);
    alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    lastError_ = alGetError();
}

void KASoundSource::setGain(float gain)
{
    if (std::isnan(gain))
        return;
    gain = std::max(gain, 0.0f);
    // While muted, the value is only stored and is applied on unmute.
    if (mute_) {
        _preMuteGain = gain;
        return;
    }
    Lock lock(_engine->_mutexBufferLoad);
    alSourcef(_sourceId, AL_GAIN, gain);
    lastError_ = alGetError();
}

float KASoundSource::pitch()
{
    Lock lock(_engine->_mutexBufferLoad);
    ALfloat value = 1.0f;
    alGetSourcef(_sourceId, AL_PITCH, &value);
    lastError_ = alGetError();
    return value;
}

float KASoundSource::pan()
{
    Lock lock(_engine->_mutexBufferLoad);
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(_sourceId, AL_POSITION, &x, &y, &z);
    lastError_ = alGetError();
    return x;
}

bool KASoundSource::looping()
{
    Lock lock(_engine->_mutexBufferLoad);
    ALint value = AL_FALSE;
    alGetSourcei(_sourceId, AL_LOOPING, &value);
    lastError_ = alGetError();
    return value == AL_TRUE;
}

bool KASoundSource::isPlaying()
{
    Lock lock(_engine->_mutexBufferLoad);
    ALint state = AL_STOPPED;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    lastError_ = alGetError();
    return state == AL_PLAYING;
}

float KASoundSource::gain()
{
    // While muted, returns the gain to restore rather than the 0 on the source.
    if (mute_)
        return _preMuteGain;
    Lock lock(_engine->_mutexBufferLoad);
    ALfloat value = 1.0f;
    alGetSourcef(_sourceId, AL_GAIN, &value);
    lastError_ = alGetError();
    return value;
}

bool KASoundSource::_transport(void (*call)(ALuint))
{
    Lock lock(_engine->_mutexBufferLoad);
    // Clearing first means lastError_ comes only from this call.
    alGetError();
    call(_sourceId);
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

bool KASoundSource::play()
{
    // A disabled handle refuses to play. A failure posts kKAN_BadAlContext only when no context is
    // current.
    if (!enabled_)
        return false;
    if (_transport(alSourcePlay))
        return true;
    _engine->_postBadContextIfNone();
    return false;
}

bool KASoundSource::stop() { return _transport(alSourceStop); }
bool KASoundSource::pause() { return _transport(alSourcePause); }
bool KASoundSource::rewind() { return _transport(alSourceRewind); }

// On failure, soundId() keeps returning the previous id.
bool KASoundSource::setSoundId(int soundId) { return _engine->_soundSourceAttachToBuffer(this, soundId); }

float KASoundSource::durationInSeconds() { return _engine->bufferDurationInSeconds(_soundId); }

void KASoundSource::setMute(bool mute)
{
    if (mute == mute_)
        return;
    if (mute) {
        // mute_ is set only after setGain(0), so that call reaches the source. On unmute it is
        // cleared first, so setGain(_preMuteGain) reaches it too.
        _preMuteGain = gain();
        setGain(0.0f);
        mute_ = true;
    } else {
        mute_ = false;
        setGain(_preMuteGain);
    }
}

void KASoundSource::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Enabling again does not restart the sound.
    if (!enabled)
        stop();
}

// --- KAAudioInterruptTargetGroup --------------------------------------------------------------------

KAAudioInterruptTargetGroup::KAAudioInterruptTargetGroup() { children_.reserve(32); }

void KAAudioInterruptTargetGroup::addAudioInterruptTarget(std::shared_ptr<KAAudioInterruptProtocol> target)
{
    if (!target)
        return;
    // The new member takes the group's current mute and enabled state before it joins.
    target->setMute(mute_);
    target->setEnabled(enabled_);
    children_.push_back(std::move(target));
}

void KAAudioInterruptTargetGroup::removeAudioInterruptTarget(const KAAudioInterruptProtocol* target)
{
    // Compares raw pointers and removes every entry holding that object; a pointer not in the
    // group changes nothing.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [target](const std::shared_ptr<KAAudioInterruptProtocol>& child) {
                                       return child.get() == target;
                                   }),
                    children_.end());
}

void KAAudioInterruptTargetGroup::setMute(bool mute)
{
    // Members are told only on a change of the group's own value.
    if (mute == mute_)
        return;
    mute_ = mute;
    for (const auto& child : children_)
        child->setMute(mute);
}

void KAAudioInterruptTargetGroup::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    for (const auto& child : children_)
        child->setEnabled(enabled);
}
