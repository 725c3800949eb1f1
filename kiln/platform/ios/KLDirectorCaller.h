// The frame driver: one shared object owning a display link that, every `interval` screen refreshes,
// makes the director's view's context current and runs one frame of the director. It may be
// destroyed from inside its own frame (the director ending): it then goes when the frame returns.
#pragma once

#include <cstdint>
#include <memory>

namespace host {
class DisplayLink;
}

class KLDirectorCaller {
public:
    // Made on the first call.
    static KLDirectorCaller* sharedDirectorCaller();
    // The shared instance if there is one; never makes one.
    static KLDirectorCaller* existingDirectorCaller();
    // Stops the loop and destroys the shared instance (after the current frame, when called from
    // one); the next sharedDirectorCaller makes a new one.
    static void destroy();

    // A new display link at `interval` refreshes a frame, replacing any other.
    void startMainLoop();
    void stopMainLoop();
    // interval = (int)(seconds x 60), truncated, then a new display link; the display link fires at
    // least every refresh whatever the interval (0 for anything faster than 60 frames a second).
    void setAnimationInterval(double seconds);
    // One frame: the view's context made current, then the director's main loop.
    void doCaller();

    int interval() const { return _interval; }
    void setInterval(int interval) { _interval = interval; }
    bool isRunning() const { return _displayLink != nullptr; }
    host::DisplayLink* displayLink() const { return _displayLink.get(); }

private:
    KLDirectorCaller();
    ~KLDirectorCaller();

    std::unique_ptr<host::DisplayLink> _displayLink; // while the loop runs
    int _interval = 1;
    bool _inFrame = false;
    bool _destroyAfterFrame = false;
    uint64_t _seenWork = 0; // the run loop's work count at the last frame
};
