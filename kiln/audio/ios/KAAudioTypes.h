// Constants, notification names and the two protocols shared by the audio engine's classes.
#pragma once

#include <cstdint>

// Results of playing a sound besides the OpenAL source name that plays it.
constexpr std::uint32_t kKAPlayRefused = 0xFEEDBAB;  // nothing was played
constexpr std::uint32_t kKANoFreeSource = 0xFEEDFAC; // no source was free, or OpenAL could not start it

// No buffer (a sound id is an index into the sound engine's buffer table).
constexpr int kKAInvalidBufferId = -1;

// States of an entry of the buffer table.
constexpr int kKABufferEmpty = 0;
constexpr int kKABufferLoaded = 1;
constexpr int kKABufferFailed = 2;

// Notifications (posted with no object, delivered on the posting thread).
extern const char* const kKAN_BadAlContext;
extern const char* const kKAN_AudioManagerInitialised;
extern const char* const kKAN_AsynchLoadComplete;

// Objects that can be muted and switched off together.
class KAAudioInterruptProtocol {
public:
    virtual ~KAAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// Objects with a transport; each call tells whether it worked.
class KAAudioTransportProtocol {
public:
    virtual ~KAAudioTransportProtocol() = default;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
};
