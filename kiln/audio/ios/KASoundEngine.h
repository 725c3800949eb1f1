// The sound-effect engine: one OpenAL device and context, up to 32 sources divided into source groups
// from which a source is taken in turn for every new sound, and a growable table of sound buffers
// indexed by a small integer sound id. Also the handle that reserves one source for a caller
// (KASoundSource) and the group that mutes and switches off several audio objects at once.
//
// Main thread, except buffer loading, which may run on the background loader. Every operation takes the
// engine's buffer-load lock, so the table never changes under a reader and no thread reads the OpenAL
// error another thread's call raised.
#pragma once

#include "kiln/audio/ios/KAAudioTypes.h"
#include "kiln/core/Value.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
class OperationQueue;
}

class KASoundEngine;

// A request for the background loader: load the file into that sound id.
struct KABufferLoadRequest {
    std::string filePath;
    int soundId = kKAInvalidBufferId;
};

// A handle on one source of the engine, reserved from creation to destruction: the engine's own plays
// never take it. The engine must outlive its handles.
class KASoundSource : public KAAudioTransportProtocol, public KAAudioInterruptProtocol {
public:
    KASoundSource(ALuint sourceId, int sourceIndex, KASoundEngine* engine);
    ~KASoundSource() override;
    KASoundSource(const KASoundSource&) = delete;
    KASoundSource& operator=(const KASoundSource&) = delete;

    void setPitch(float pitch);
    // The x of the source position: -1 left, 0 centre, 1 right (mono buffers only).
    void setPan(float pan);
    void setLooping(bool looping);
    // Never below 0; a value that is not a number is ignored.
    void setGain(float gain);
    float pitch();
    float pan();
    bool looping();
    bool isPlaying();
    float gain();

    bool play() override;
    bool stop() override;
    bool pause() override;
    bool rewind() override;

    // Attaches another buffer of the engine (false for an id that holds no loaded buffer).
    bool setSoundId(int soundId);
    int soundId() const { return _soundId; }
    int lastError() const { return lastError_; }
    ALuint sourceId() const { return _sourceId; }
    float durationInSeconds();

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

private:
    friend class KASoundEngine;
    // One transport call on the source under the engine's lock; true when OpenAL raised no error.
    bool _transport(void (*call)(ALuint));

    int lastError_ = AL_NO_ERROR;
    ALuint _sourceId;
    int _sourceIndex;
    KASoundEngine* _engine;
    int _soundId = kKAInvalidBufferId;
    float _preMuteGain = 1.0f;
    bool enabled_ = true;
    bool mute_ = false;
};

// Passes mute and enabled on to every member; a member added later takes the group's values.
class KAAudioInterruptTargetGroup : public KAAudioInterruptProtocol {
public:
    KAAudioInterruptTargetGroup();
    void addAudioInterruptTarget(std::shared_ptr<KAAudioInterruptProtocol> target);
    void removeAudioInterruptTarget(const KAAudioInterruptProtocol* target);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

private:
    bool mute_ = false;
    bool enabled_ = true;
    std::vector<std::shared_ptr<KAAudioInterruptProtocol>> children_;
};

class KASoundEngine : public KAAudioInterruptProtocol {
public:
    struct _bufferInfo {
        ALuint bufferId = 0;
        int bufferState = kKABufferEmpty;
        ALenum format = 0;
        int sizeInBytes = 0;
        int frequencyInHz = 0;
    };
    struct _sourceInfo {
        bool usable = false;
        ALuint sourceId = 0;
        ALuint attachedBufferId = 0;
        bool looping = false; // last played looping: kept while it sounds
    };
    struct _sourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        int totalSources = 0;
        bool playBlocked = false;
        bool nonInterruptible = false;
        std::vector<int> sourceStatuses; // source index << 1, bit 0 set while a handle holds it
    };

    static constexpr int kMaxSources = 32;
    static constexpr int kInitialBufferTotal = 64;
    // Sound ids at or above this are refused.
    static constexpr int kMaxBufferTotal = 1 << 16;

    // Takes effect when the next engine opens OpenAL.
    static void setMixerSampleRate(float rate);

    KASoundEngine();
    ~KASoundEngine() override;
    KASoundEngine(const KASoundEngine&) = delete;
    KASoundEngine& operator=(const KASoundEngine&) = delete;

    // The OpenAL source name that plays the sound, kKAPlayRefused or kKANoFreeSource.
    std::uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    // A handle on a source of the group with the sound attached; null when none can be had.
    std::unique_ptr<KASoundSource> soundSourceForSound(int soundId, int sourceGroupId);

    void stopSound(ALuint sourceId);
    void pauseSound(ALuint sourceId);
    void resumeSound(ALuint sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    // Group sizes from an array of numbers (anything else counts 0). Refused (false, groups unchanged)
    // when a size is negative or the sizes add up to more than the sources there are.
    bool defineSourceGroups(const kiln::ValueVector& sizes);
    bool defineSourceGroups(const int* sizes, std::uint64_t total);
    std::uint64_t sourceGroupTotal() const;
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // True *blocks* the group: its sounds are stopped and further plays refused until set false.
    void setSourceGroupEnabled(int sourceGroupId, bool enabled);
    // The group's blocked flag; false for a group that does not exist.
    bool sourceGroupEnabled(int sourceGroupId) const;

    // The listener gain (what it will be again after unmuting, while muted).
    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    ALCcontext* openALContext() const { return context; }
    ALCdevice* openALDevice() const { return _device; }
    int lastErrorCode() const { return lastErrorCode_; }
    bool functioning() const { return functioning_; }
    bool getGainWorks() const { return getGainWorks_; }
    int sourceTotal() const { return sourceTotal_; }
    float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
    void setAsynchLoadProgress(float progress) { asynchLoadProgress_ = progress; }

    // Buffers.
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, void* soundData, ALenum format, ALsizei size, ALsizei freq);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId) const;
    float bufferDurationInSeconds(int soundId) const;
    int bufferSizeInBytes(int soundId) const;
    int bufferFrequencyInHertz(int soundId) const;
    // Loads on the engine's background loader; progress goes from 0 to 1, then kKAN_AsynchLoadComplete
    // is posted on the loader's thread.
    void loadBuffersAsynchronously(std::vector<KABufferLoadRequest> loadRequests);
    // Waits until the background loader has nothing left to do.
    void waitForAsynchronousLoads();
    int bufferTotal() const;

    // Inspection, for tests and tools.
    const _sourceGroup* sourceGroup(int sourceGroupId) const;
    ALuint sourceName(int sourceIndex) const;
    _bufferInfo bufferInfo(int soundId) const;

private:
    friend class KASoundSource;

    bool _initOpenAL();
    void _generateSources();
    void _testGetGain();
    void _freeSourceGroups();
    bool _isSourceGroup(int sourceGroupId) const;
    int _getSourceIndexForSourceGroup(int sourceGroupId);
    bool _sourceIsSounding(int sourceIndex) const;
    void _lockSource(int sourceIndex, bool lock);
    bool _resizeBuffers(int count);
    void _generateBuffers(int first, int last);
    void _soundSourcePreRelease(KASoundSource* source);
    bool _soundSourceAttachToBuffer(KASoundSource* source, int soundId);
    void _postBadContextIfNone() const;

    std::vector<_bufferInfo> _buffers;
    _sourceInfo _sources[kMaxSources];
    std::vector<_sourceGroup> _sourceGroups;
    ALCcontext* context = nullptr;
    ALCdevice* _device = nullptr;
    float _preMuteGain = 1.0f;
    mutable std::recursive_mutex _mutexBufferLoad;
    std::recursive_mutex _asynchLock;
    std::unique_ptr<host::OperationQueue> _loaderQueue;
    bool mute_ = false;
    bool enabled_ = true;
    int lastErrorCode_ = AL_NO_ERROR;
    bool functioning_ = false;
    std::atomic<float> asynchLoadProgress_{0.0f};
    bool getGainWorks_ = false;
    int sourceTotal_ = 0;
};

// The background loader: loads its requests in order, reporting progress through the engine.
class KAAsynchBufferLoader {
public:
    KAAsynchBufferLoader(std::vector<KABufferLoadRequest> loadRequests, KASoundEngine* soundEngine);
    void main();

private:
    std::vector<KABufferLoadRequest> _loadRequests;
    KASoundEngine* _soundEngine;
};
