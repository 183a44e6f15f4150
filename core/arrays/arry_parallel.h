// Splitting the lines of an image or array kernel over the processor's cores. Each
// line must be computed from data that no other line of the same call writes, so
// that the result is the same for every number of threads (see the thread rule at
// the top of arry.h: the callable works on raw rows, never on shared Arry objects).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// The number of threads the kernels use: the processor's cores unless set.
int32_t ParallelThreads();
// Sets the number of threads (1 = everything on the calling thread); 0 or less
// returns to the processor's cores. For tests and benchmarks that compare thread
// counts; takes effect at the next call of ParallelLines, which starts or ends
// threads of the pool to match.
void SetParallelThreadsForTesting(int32_t threads);

namespace parallel_detail {
using BandFn = void (*)(void* context, int32_t worker, int64_t begin, int64_t end);
void RunBands(int64_t count, int64_t minLines, int32_t threads, BandFn fn, void* context);
} // namespace parallel_detail

// Calls fn(begin, end) for consecutive bands [begin, end) that together cover
// [0, count) exactly once, on up to ParallelThreads() threads, and returns when
// all bands are done. Bands hold at least `minLines` lines (fewer only for the
// last); fewer than 2 × minLines lines make a single band, run on the calling
// thread. The first exception thrown by a band is rethrown here after every band
// has finished. The calling thread takes bands itself, together with the threads
// of a pool kept for the whole program that are free at the time; so a band may
// call ParallelLines again, and several threads may call it at once: when the pool
// is busy, the calling thread does the work alone.
template <typename Fn> void ParallelLines(int64_t count, int64_t minLines, Fn&& fn) {
    using F = std::remove_reference_t<Fn>;
    parallel_detail::RunBands(
        count, minLines, ParallelThreads(),
        [](void* context, int32_t, int64_t begin, int64_t end) {
            (*static_cast<F*>(context))(begin, end);
        },
        const_cast<void*>(static_cast<const void*>(&fn)));
}

// As ParallelLines on at most `threads` threads (at least 1), calling fn(worker,
// begin, end) with the index 0 … threads − 1 of the thread that runs the band: a
// worker runs one band at a time, so scratch buffers or engines kept per worker
// (sized by a ParallelThreads() read once) are reused from band to band without
// allocations or locks.
template <typename Fn>
void ParallelLinesPerWorker(int64_t count, int64_t minLines, int32_t threads, Fn&& fn) {
    using F = std::remove_reference_t<Fn>;
    parallel_detail::RunBands(
        count, minLines, threads,
        [](void* context, int32_t worker, int64_t begin, int64_t end) {
            (*static_cast<F*>(context))(worker, begin, end);
        },
        const_cast<void*>(static_cast<const void*>(&fn)));
}
