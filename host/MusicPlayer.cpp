/*
 * Streams one audio file per player through OpenAL on a background thread, or on the caller via
 * pump() in manual mode. Main-thread calls write requests under Impl::mutex and poke the thread.
 * step() reads them, refills a queue of four buffers, and publishes the played position. With no
 * output context the file advances on the steady clock instead. A finished run posts an event
 * tagged with the player's serial and generation, and drainEvents calls the delegate only if
 * nothing was asked of the player since.
 */
#include "host/MusicPlayer.h"

#include "host/AudioDevice.h"
#include "host/AudioFile.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace host {

namespace {

// Four buffers of 16384 frames each: at most 65536 frames are queued ahead of what is heard.
constexpr int kQueuedBuffers = 4;
constexpr std::int64_t kBufferFrames = 16384;
constexpr auto kTick = std::chrono::milliseconds(10);

// Identifies a finished playback by serial rather than pointer, so a destroyed player, or a new
// one at the same address, is not notified. The generation must still match for the delegate to be
// called.
struct Event {
    std::uint64_t serial;
    std::uint64_t generation;
};

// Never destroyed: player threads may still be running while the program exits.
std::mutex& g_registryMutex = *new std::mutex;
std::vector<MusicPlayer*>& g_players = *new std::vector<MusicPlayer*>;
std::deque<Event>& g_events = *new std::deque<Event>;
std::function<void()>& g_poster = *new std::function<void()>;
std::atomic<bool> g_manual{false};
std::atomic<std::uint64_t> g_nextSerial{1};

// Makes a context current for this thread only, restoring the previous one at the end.
class ThreadContextScope {
public:
    // Uses the thread-local context extension, so a player's context becomes current only on this
    // thread and other threads' current context is untouched.
    explicit ThreadContextScope(ALCcontext* context) : _previous(alcGetThreadContext()), _context(context)
    {
        if (_context && _context != _previous)
            alcSetThreadContext(_context);
    }
    ~ThreadContextScope()
    {
        if (_context && _context != _previous)
            alcSetThreadContext(_previous);
    }

private:
    ALCcontext* _previous;
    ALCcontext* _context;
};

} // namespace

struct MusicPlayer::Impl {
    // A run of consecutive file frames inside one buffer. A buffer that wraps to the start holds
    // two segments.
    struct Segment {
        std::int64_t start;
        std::int64_t frames;
    };
    struct Queued {
        ALuint buffer;
        std::int64_t frames;
        std::vector<Segment> segments;
    };

    std::uint64_t serial = 0;
    int channels = 0;
    int rate = 0;
    std::int64_t totalFrames = 0;

    // What the main thread asks for, under mutex.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool wantPlay = false;
    float volume = 1.0f;
    long loops = 0;
    // True from the start so the first step loads loops into loopsLeft. It is set again after
    // every finish.
    bool loopsChanged = true;
    bool seekPending = false;
    std::int64_t seekFrame = 0;
    // Bumped by play, pause and seek. finish and drainEvents compare it to drop a completion that
    // a later request overtook.
    std::uint64_t generation = 0;
    bool poked = false;
    bool quit = false;
    MusicPlayerDelegate* delegate = nullptr;
    std::thread thread;

    // Published by pump.
    std::atomic<std::int64_t> position{0};
    std::atomic<std::uint64_t> underruns{0};

    // Owned by pump (serialised by pumpMutex).
    std::mutex pumpMutex;
    std::unique_ptr<AudioFile> file;
    ALCcontext* context = nullptr;
    bool alReady = false;
    ALuint source = 0;
    ALuint buffers[kQueuedBuffers] = {};
    std::vector<ALuint> freeBuffers;
    std::deque<Queued> queued;
    std::vector<std::int16_t> scratch;
    std::int64_t decodePos = 0;
    // Negative means loop forever: it is decremented only while positive, and the wrap tests it
    // against 0.
    long loopsLeft = 0;
    bool eof = false;
    bool active = false;
    // -1 never equals a clamped volume, so the first playing step always sets the gain.
    float appliedVolume = -1.0f;
    std::chrono::steady_clock::time_point lastTick;
    double clockFraction = 0;

    ALenum alFormat() const { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

    void poke()
    {
        poked = true;
        wake.notify_all();
    }

    // In manual mode no thread is started and pump() drives step. The mode is read only here, so
    // it affects players started after it changes.
    void ensureThread()
    {
        if (g_manual.load() || thread.joinable())
            return;
        thread = std::thread([this] { run(); });
    }

    void stopThread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            wake.notify_all();
        }
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Streaming needs the tick; a player that is not playing has nothing to do until it
                // is asked for something.
                if (wantPlay)
                    wake.wait_for(lock, kTick, [this] { return quit || poked; });
                else
                    wake.wait(lock, [this] { return quit || poked; });
                poked = false;
                if (quit)
                    break;
            }
            step();
        }
    }

    void setUpAL()
    {
        alGetError();
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
            return;
        alGenBuffers(kQueuedBuffers, buffers);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &source);
            return;
        }
        // Zero rolloff and a listener-relative source keep the music at full level regardless of
        // 3D positions.
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        freeBuffers.assign(buffers, buffers + kQueuedBuffers);
        // One buffer of interleaved 16-bit samples: 32768 values for stereo.
        scratch.resize(static_cast<size_t>(kBufferFrames * channels));
        alReady = true;
    }

    void haltOutput()
    {
        if (!alReady)
            return;
        alSourceStop(source);
        // Detaching the buffer from the stopped source empties its queue, so every queued buffer
        // is free again.
        alSourcei(source, AL_BUFFER, 0);
        for (const Queued& q : queued)
            freeBuffers.push_back(q.buffer);
        queued.clear();
    }

    void seekDecoder(std::int64_t frame)
    {
        decodePos = std::clamp<std::int64_t>(frame, 0, totalFrames);
        // A failed seek falls back to the start so decoding can continue.
        if (file && !file->seekFrame(decodePos)) {
            file->seekFrame(0);
            decodePos = 0;
        }
        eof = false;
    }

    std::int64_t playedFrame()
    {
        if (!alReady || queued.empty())
            return decodePos;
        // A source that ran dry before a step refilled it has played all it was given; stopped, it
        // reads its offset as 0, the start of the queue.
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            return decodePos;
        // queued mirrors the source's queue in order because step unqueues processed buffers
        // first, so the offset counts from the front entry's start. Example: offset 20000 with a
        // first buffer of 16384 frames leaves 3616 in the second. If its segments are {start
        // 40000, 2000} and then {start 0, 14384} after a wrap, 3616 - 2000 leaves 1616, so frame
        // 1616 is returned.
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        std::int64_t remaining = offset;
        for (const Queued& q : queued) {
            if (remaining < q.frames) {
                for (const Segment& s : q.segments) {
                    if (remaining < s.frames)
                        return s.start + remaining;
                    remaining -= s.frames;
                }
            }
            remaining -= q.frames;
        }
        return decodePos;
    }

    // Decodes one buffer's worth, wrapping to the start while loops remain; false at the end.
    bool fillOne()
    {
        Queued q{freeBuffers.back(), 0, {}};
        bool justWrapped = false;
        // When a read gives nothing, the decoder wraps to frame 0 while loops remain. justWrapped
        // stops an endless wrap when the start also yields nothing.
        while (q.frames < kBufferFrames && !eof) {
            std::int64_t got = file->readFramesPCM16(scratch.data() + q.frames * channels, kBufferFrames - q.frames);
            if (got > 0) {
                q.segments.push_back({decodePos, got});
                decodePos += got;
                q.frames += got;
                justWrapped = false;
                continue;
            }
            // Nothing more; wrap while loops remain, unless the start gives nothing either.
            if (loopsLeft != 0 && totalFrames > 0 && !justWrapped) {
                justWrapped = true;
                if (loopsLeft > 0)
                    --loopsLeft;
                seekDecoder(0);
            } else {
                eof = true;
            }
        }
        if (q.frames == 0)
            return false;
        // The size is in bytes: frames x channels x 2 bytes per 16-bit sample.
        alBufferData(q.buffer, alFormat(), scratch.data(), static_cast<ALsizei>(q.frames * channels * 2), rate);
        alSourceQueueBuffers(source, 1, &q.buffer);
        freeBuffers.pop_back();
        queued.push_back(std::move(q));
        return true;
    }

    void finish(std::uint64_t seenGeneration)
    {
        haltOutput();
        active = false;
        loopsLeft = 0;
        seekDecoder(0);
        position = 0;
        std::uint64_t tag;
        {
            std::lock_guard<std::mutex> lock(mutex);
            loopsChanged = true; // the next play counts its loops afresh
            // A play, pause or seek since this step read the generation keeps wantPlay, and it
            // posts no event.
            if (generation != seenGeneration)
                return; // asked for something else meanwhile
            wantPlay = false;
            // The event carries the new generation. Any request before drainEvents bumps it again
            // and cancels the notification.
            tag = ++generation;
        }
        std::function<void()> poster;
        {
            std::lock_guard<std::mutex> lock(g_registryMutex);
            g_events.push_back({serial, tag});
            poster = g_poster;
        }
        if (poster)
            poster();
    }

    void step()
    {
        std::lock_guard<std::mutex> pumpLock(pumpMutex);
        bool want;
        float vol;
        bool seek;
        std::int64_t seekTo;
        std::uint64_t gen;
        {
            std::lock_guard<std::mutex> lock(mutex);
            want = wantPlay;
            vol = volume;
            seek = seekPending;
            seekTo = seekFrame;
            // currentTime() reads the position once no seek is pending: it must not show the one
            // from before the seek while this step moves the decoder.
            if (seek)
                position = seekTo;
            // The pending seek and a loops change are taken exactly once, under the lock.
            seekPending = false;
            if (loopsChanged)
                loopsLeft = loops;
            loopsChanged = false;
            gen = generation;
        }
        // More loops asked for after the decoder reached the end: it wraps again.
        if (loopsLeft != 0)
            eof = false;
        ThreadContextScope scope(context);
        if (context && !alReady)
            setUpAL();

        if (seek) {
            haltOutput();
            active = false;
            seekDecoder(seekTo);
        }
        if (!want) {
            if (active) {
                // The decoder runs up to 65536 frames ahead of what is heard. Seeking it back to
                // the played frame makes a resume continue from what was heard.
                std::int64_t at = playedFrame();
                haltOutput();
                seekDecoder(at);
                active = false;
            }
            position = decodePos;
        } else if (alReady) {
            if (active) {
                ALint processed = 0;
                alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
                // Processed buffers leave the queue front first, matching the order of queued.
                while (processed-- > 0 && !queued.empty()) {
                    ALuint buffer = queued.front().buffer;
                    alSourceUnqueueBuffers(source, 1, &buffer);
                    freeBuffers.push_back(buffer);
                    queued.pop_front();
                }
            }
            while (!freeBuffers.empty() && fillOne()) {
            }
            // Nothing was left to queue and no loops remain, so playback has ended.
            if (queued.empty()) {
                finish(gen);
                return;
            }
            ALint state = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) {
                // A source that was active but stopped ran dry between steps. That counts as an
                // underrun, and the source is restarted.
                if (active)
                    ++underruns;
                alSourcePlay(source);
                active = true;
            }
            position = playedFrame();
        } else {
            // No output: the file plays on the clock.
            auto now = std::chrono::steady_clock::now();
            if (!active) {
                active = true;
                lastTick = now;
                clockFraction = 0;
            }
            // Frames elapsed since the last tick, with the sub-frame remainder carried forward.
            // Example: 0.5 s at 44100 Hz advances 22050 frames.
            double advance = std::chrono::duration<double>(now - lastTick).count() * rate + clockFraction;
            lastTick = now;
            auto whole = static_cast<std::int64_t>(advance);
            clockFraction = advance - static_cast<double>(whole);
            std::int64_t at = decodePos + whole;
            // Wraps the advance over loops. Example: with totalFrames 1000, decodePos 900, 250
            // frames elapsed and loopsLeft 1, at becomes 1150, then 150, and loopsLeft becomes 0.
            while (at >= totalFrames) {
                if (loopsLeft == 0 || totalFrames == 0) {
                    finish(gen);
                    return;
                }
                if (loopsLeft > 0)
                    --loopsLeft;
                at -= totalFrames;
            }
            decodePos = at;
            position = at;
        }
        if (alReady && vol != appliedVolume) {
            alSourcef(source, AL_GAIN, vol);
            appliedVolume = vol;
        }
    }
};

namespace {

// At exit, before OpenAL tears its devices down, the players' threads stop.
struct ExitStopper {
    ~ExitStopper() { MusicPlayer::stopThreads(); }
} g_exitStopper;

} // namespace

MusicPlayer::MusicPlayer() : _impl(std::make_unique<Impl>()) {}

void MusicPlayer::stopThreads()
{
    for (MusicPlayer* player : allPlayers())
        player->_impl->stopThread();
}

std::unique_ptr<MusicPlayer> MusicPlayer::createWithContentsOfFile(const std::string& path, std::string* error)
{
    std::string fault;
    auto file = AudioFile::open(path, &fault);
    if (!file) {
        if (error)
            *error = "The file \"" + path + "\" could not be opened as audio: " + fault + ".";
        return nullptr;
    }
    const AudioStreamDescription& format = file->dataFormat();
    // alFormat offers only mono and stereo 16-bit, so more channels are refused.
    if (format.channelsPerFrame > 2) {
        if (error)
            *error = "The file \"" + path + "\" has more than two channels.";
        return nullptr;
    }
    std::unique_ptr<MusicPlayer> player(new MusicPlayer);
    Impl& p = *player->_impl;
    p.serial = g_nextSerial++;
    p.channels = format.channelsPerFrame;
    p.rate = static_cast<int>(format.sampleRate);
    p.totalFrames = file->lengthInFrames();
    p.file = std::move(file);
    // Each player gets its own context on the music device. Without a device the context stays
    // null and the player runs on the clock.
    if (ALCdevice* device = musicOutputDevice()) {
        std::vector<ALCint> attributes = musicOutputAttributes();
        p.context = alcCreateContext(device, attributes.empty() ? nullptr : attributes.data());
    }
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_players.push_back(player.get());
    return player;
}

MusicPlayer::~MusicPlayer()
{
    {
        // Leaves the registry first, so stopThreads and drainEvents no longer reach it. The thread
        // is then joined before the AL objects are deleted under its own context.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_players.erase(std::remove(g_players.begin(), g_players.end(), this), g_players.end());
    }
    _impl->stopThread();
    if (_impl->context) {
        {
            ThreadContextScope scope(_impl->context);
            if (_impl->alReady) {
                _impl->haltOutput();
                alDeleteSources(1, &_impl->source);
                alDeleteBuffers(kQueuedBuffers, _impl->buffers);
            }
        }
        alcDestroyContext(_impl->context);
    }
}

bool MusicPlayer::prepareToPlay()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->ensureThread();
    return true;
}

bool MusicPlayer::play()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->wantPlay = true;
    ++_impl->generation;
    _impl->ensureThread();
    _impl->poke();
    return true;
}

void MusicPlayer::pause()
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->wantPlay = false;
    ++_impl->generation;
    _impl->poke();
}

void MusicPlayer::stop() { pause(); }

bool MusicPlayer::isPlaying() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->wantPlay;
}

double MusicPlayer::currentTime() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // While a seek waits for the thread, the target is reported instead of the stale position.
    std::int64_t frame = _impl->seekPending ? _impl->seekFrame : _impl->position.load();
    return _impl->rate > 0 ? static_cast<double>(frame) / _impl->rate : 0.0;
}

void MusicPlayer::setCurrentTime(double seconds)
{
    if (std::isnan(seconds))
        return;
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Example: 2.5 s at 44100 Hz asks for frame 110250, clamped to the file's length.
    double frame = std::clamp(seconds * _impl->rate, 0.0, static_cast<double>(_impl->totalFrames));
    _impl->seekFrame = static_cast<std::int64_t>(frame);
    _impl->seekPending = true;
    ++_impl->generation;
    _impl->poke();
}

double MusicPlayer::duration() const
{
    return _impl->rate > 0 ? static_cast<double>(_impl->totalFrames) / _impl->rate : 0.0;
}

float MusicPlayer::volume() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->volume;
}

void MusicPlayer::setVolume(float volume)
{
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Set once a frame during a cross-fade: the thread is woken only for a change.
    if (volume == _impl->volume)
        return;
    _impl->volume = volume;
    _impl->poke();
}

long MusicPlayer::numberOfLoops() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->loops;
}

void MusicPlayer::setNumberOfLoops(long loops)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // Not poked: the new count is loaded by the next step, whether a tick or another request.
    _impl->loops = loops;
    _impl->loopsChanged = true;
}

void MusicPlayer::setDelegate(MusicPlayerDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    _impl->delegate = delegate;
}

MusicPlayerDelegate* MusicPlayer::delegate() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->delegate;
}

void MusicPlayer::pump() { _impl->step(); }

std::uint64_t MusicPlayer::underruns() const { return _impl->underruns.load(); }

void MusicPlayer::setManualPumping(bool manual) { g_manual = manual; }

void MusicPlayer::drainEvents()
{
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        // Swapped out under the lock, so posters can add events while these are delivered.
        events.swap(g_events);
    }
    for (const Event& event : events) {
        MusicPlayer* player = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_registryMutex);
            // Looked up by serial each time, so a player destroyed since the post is skipped.
            for (MusicPlayer* p : g_players)
                if (p->_impl->serial == event.serial)
                    player = p;
        }
        if (!player)
            continue;
        MusicPlayerDelegate* delegate;
        {
            std::lock_guard<std::mutex> lock(player->_impl->mutex);
            // Any play, pause or seek since finish has bumped the generation, and this event is
            // then dropped.
            if (player->_impl->generation != event.generation)
                continue;
            delegate = player->_impl->delegate;
        }
        // Called without either lock held, so the delegate may call back into the player.
        if (delegate)
            delegate->audioPlayerDidFinishPlaying(player, true);
    }
}

void MusicPlayer::setEventPoster(std::function<void()> poster)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_poster = std::move(poster);
}

std::uint64_t MusicPlayer::serial() const { return _impl->serial; }

std::vector<MusicPlayer*> MusicPlayer::allPlayers()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_players;
}

} // namespace host
