// The file player that long sounds (music) play through, standing in for the platform's audio player:
// a thread per player decodes the file and keeps a few OpenAL buffers queued on a context of its own
// on the sound-effect engine's device, so the effects' listener gain and context switches never touch
// music. Control calls from the main thread only record what is wanted and never wait for the thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class MusicPlayer;

// Callbacks of a player; finishing is delivered on the thread that drains the player events.
class MusicPlayerDelegate {
public:
    virtual ~MusicPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(MusicPlayer*, bool /*successfully*/) {}
    virtual void audioPlayerBeginInterruption(MusicPlayer*) {}
    virtual void audioPlayerEndInterruption(MusicPlayer*) {}
};

class MusicPlayer {
public:
    // Opens a file for playing; null with a reason in *error (when given) if it cannot be decoded or
    // has more than two channels.
    static std::unique_ptr<MusicPlayer> createWithContentsOfFile(const std::string& path, std::string* error);
    // Stops the thread and frees the OpenAL objects; pending events of this player are dropped.
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    bool prepareToPlay();
    // From the current position; isPlaying is true as soon as this returns.
    bool play();
    void pause();
    // Like pause: the position is kept.
    void stop();
    // True from play until pause, stop or the natural end.
    bool isPlaying() const;

    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const;

    // Clamped to [0, 1]; a value that is not a number is ignored.
    float volume() const;
    void setVolume(float volume);
    // Plays after the first: n gives n + 1 plays, a negative value repeats until stopped.
    long numberOfLoops() const;
    void setNumberOfLoops(long loops);

    void setDelegate(MusicPlayerDelegate* delegate);
    MusicPlayerDelegate* delegate() const;

    // One streaming step: apply what was asked, refill the queue, publish the position, notice the end.
    // The player's thread runs it every 10 ms while the player plays, and otherwise only when asked
    // for something; with manual pumping the caller does.
    void pump();
    // Queue underruns seen so far (the source ran dry before it was refilled).
    std::uint64_t underruns() const;

    // Tests: no threads; players advance only through pump. Set before players are created.
    static void setManualPumping(bool manual);
    // Delivers the finished events queued by the players' threads, on the calling thread. Events of a
    // player that was destroyed, or that was played, stopped or moved since, are dropped.
    static void drainEvents();
    // Called (from a player thread) whenever an event was queued, to get drainEvents run on the main
    // thread; with none set, events wait for the next drainEvents call.
    static void setEventPoster(std::function<void()> poster);
    // The players that exist, in creation order.
    static std::vector<MusicPlayer*> allPlayers();
    // A number no other player of this process has, before or after (an address may be reused).
    std::uint64_t serial() const;
    // Stops every player's thread for good (the program is ending); runs by itself at exit.
    static void stopThreads();

private:
    MusicPlayer();
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace host
