// The room a clipping stack keeps its frames' values in between its passes.
#include "image/stack/combine/stack_memory.h"

#include "platform/base/system_memory.h"

#include <algorithm>

// The reserve is the larger of a quarter and 1 GiB: 16 GiB available gives 12, 2 GiB gives 1, and
// below 1 GiB the result is 0 rather than negative.
int64_t StackFreeMemory() {
    const int64_t available = QuerySystemMemory().available;
    return std::max<int64_t>(0, available - std::max(available / 4, int64_t{1} << 30));
}

StackMemoryPolicy::StackMemoryPolicy(const StackKeepBounds& bounds, int32_t frames,
                                     int64_t values) {
    // One fixed bound is enough to split the rooms; the keeper left open then gets the whole
    // chosen bound for itself.
    shared_ = bounds.places < 0 && bounds.samples < 0;
    int64_t chosen = 0;
    if (bounds.places < 0 || bounds.samples < 0) {
        const int64_t samples = int64_t(std::max(frames, 0)) * std::max<int64_t>(values, 0) * 2;
        chosen = std::min(StackFreeMemory(), std::max(samples / 2, int64_t{64} << 20));
    }
    bound_[0] = bounds.places >= 0 ? bounds.places : chosen;
    bound_[1] = bounds.samples >= 0 ? bounds.samples : chosen;
    room_[0] = bound_[0];
    room_[1] = bound_[1];
}

bool StackMemoryPolicy::Take(Keeper keeper, int64_t bytes) {
    std::atomic<int64_t>& room = room_[Index(keeper)];
    int64_t left = room.load();
    // A failed exchange reloads `left`, so the fit is tested again on the current room. A
    // successful one leaves the old value in `left`, which makes the return true.
    while (left >= bytes && !room.compare_exchange_weak(left, left - bytes)) {
    }
    return left >= bytes;
}

void StackMemoryPolicy::Give(Keeper keeper, int64_t bytes) {
    room_[Index(keeper)] += bytes;
}

bool StackMemoryPolicy::OnCourse(Keeper keeper, int64_t taken, int64_t done, int64_t parts) const {
    if (done <= 0 || parts <= done) return true;
    // Projects linearly: 300 bytes for 3 of 10 parts means 1000 in all.
    return double(taken) * double(parts) / double(done) <= double(Bound(keeper));
}
