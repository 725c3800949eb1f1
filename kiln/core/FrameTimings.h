// Where a frame's main-thread CPU time goes, phase by phase, for the benchmarks: the director and the
// renderer mark where their phases begin. Off (the default) a mark costs one test of a flag; on, each
// mark reads the calling thread's CPU clock and charges the time since the last mark to the phase
// that was running. Main thread only.
#pragma once

#include <cstdint>

namespace kiln {

class FrameTimings {
public:
    enum Phase : int {
        OUTSIDE = 0, // outside the engine's frame (the caller's own work between frames)
        UPDATE,      // scheduler, actions and the after-update event
        CLEAR,       // clearing the frame buffer
        VISIT,       // the scene visit: transforms, visibility, quads and the command queue
        SORT,        // ordering the render queue
        FILL,        // gathering quads into the vertex array
        GL,          // GL calls: uploads, material changes, draws, commands that draw themselves
        OTHER,       // the rest of the frame: events, matrix stacks, the autorelease pool
        PHASE_COUNT
    };

    static void setEnabled(bool enabled);
    static bool isEnabled() { return s_enabled; }
    // Zeroes every total; the phase running stays the current one.
    static void reset();
    // Thread CPU nanoseconds charged to the phase since the last reset.
    static int64_t total(Phase phase);

    // Makes phase the current one and returns the one it replaces.
    static Phase enter(Phase phase) { return s_enabled ? switchTo(phase) : phase; }

    // The phase for the lifetime of the scope, then back to the one before.
    class Scope {
    public:
        explicit Scope(Phase phase) : _previous(enter(phase)) {}
        ~Scope() { enter(_previous); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Phase _previous;
    };

private:
    static Phase switchTo(Phase phase);
    static inline bool s_enabled = false;
};

} // namespace kiln
