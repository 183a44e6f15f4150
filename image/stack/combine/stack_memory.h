// How much of its frames a clipping stack keeps in memory between its passes:
// one room from which both keepers take, the values of the places whose
// clipping has not settled and the frames' 16-bit samples a source keeps, so
// that what is kept stays within one bound whichever keeps it, and the hand-over
// from the one to the other gives the room back before the other takes it.
#pragma once

#include <atomic>
#include <cstdint>

// Bounds a caller may fix, in bytes; below 0 the policy chooses (one room for
// both, below).
struct StackKeepBounds {
    int64_t places = -1;  // the values of the places not settled, with their limits
    int64_t samples = -1; // the frames' samples a source keeps
};

// The memory the system has free, less a quarter of it (at least 1 GiB) for
// everything else.
int64_t StackFreeMemory();

class StackMemoryPolicy {
public:
    enum class Keeper { Places = 0, Samples = 1 };

    // For `frames` frames of `values` values each (the grid's places times its
    // channels). Without fixed bounds both keepers share one room: the free
    // memory's bound, and never more than half of what the frames' 16-bit
    // samples take (at least 64 MiB), so that the stack's peak stays below the
    // frames' own size: what does not fit is read from the files again.
    StackMemoryPolicy(const StackKeepBounds& bounds, int32_t frames, int64_t values);
    StackMemoryPolicy(const StackMemoryPolicy&) = delete;
    StackMemoryPolicy& operator=(const StackMemoryPolicy&) = delete;

    // Takes `bytes` of the keeper's room; false (taking nothing) when they do
    // not fit what is left. Safe on several threads at once.
    bool Take(Keeper keeper, int64_t bytes);
    // Gives bytes taken back.
    void Give(Keeper keeper, int64_t bytes);
    // Whether a keeper that has taken `taken` bytes for `done` of `parts`
    // equal parts of its work stays within its bound at that rate.
    bool OnCourse(Keeper keeper, int64_t taken, int64_t done, int64_t parts) const;
    int64_t Bound(Keeper keeper) const { return bound_[Index(keeper)]; }

private:
    int Index(Keeper keeper) const { return shared_ ? 0 : int(keeper); }

    bool shared_ = true;
    int64_t bound_[2] = {0, 0};
    std::atomic<int64_t> room_[2];
};
