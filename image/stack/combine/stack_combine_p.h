// What the combination's modes share inside the stacking library: the reader of
// a band of every frame, the band and its parallel loops, and the clipping's
// tile kernel with its moments and limits. Not for use outside image/stack/combine.
#pragma once

#include "core/arrays/arry_parallel.h"
#include "core/progress/progress_info.h"
#include "image/stack/combine/stack_combine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace stack_internal {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Reads a frame's band and reports it; false on a read failure, a stop (then
// `stopped` is set) or a request to finish (then `finishFrames` is the number of
// frames read so far in the band). A frame that cannot be read is offered to
// `failed` as long as it asks for another try.
struct BandReader {
    StackFrameSource& source;
    ProgressInfo* progress;
    const std::function<bool()>* finish = nullptr;
    const std::function<StackReadAnswer(int32_t)>* failed = nullptr;
    bool stopped = false;
    bool finishAsked = false; // after a read failure: finish with the frames before it
    int32_t finishFrames = 0;

    // The band of every frame into its place in `all` (`n` values apart). A
    // source that allows it is read on all cores first; the reports (progress,
    // failures, the request to finish) then come frame by frame, in order, as
    // they come from Read.
    bool ReadAll(int32_t frames, int32_t y0, int32_t rows, float* all, size_t n) {
        const std::vector<char> read = ReadAtOnce(frames, y0, rows, all, n);
        for (int32_t f = 0; f < frames; ++f)
            if (!ReadInTurn(read, f, y0, rows, all + size_t(f) * n)) return false;
        return true;
    }

    // A source that allows it has the band of every frame read on all cores,
    // each worker reading its own frames; the flags say which were read (none
    // for other sources). ReadInTurn then reports them frame by frame.
    std::vector<char> ReadAtOnce(int32_t frames, int32_t y0, int32_t rows, float* all, size_t n) {
        std::vector<char> read(size_t(frames), 0);
        if (frames > 1 && source.ConcurrentReads())
            ParallelLines(frames, 1, [&](int64_t b, int64_t e) {
                for (int64_t f = b; f < e; ++f)
                    read[size_t(f)] = source.ReadRows(int32_t(f), y0, rows, all + size_t(f) * n);
            });
        return read;
    }

    // Frame f's report after ReadAtOnce, or its reading here when it was not
    // read then: a frame that failed is read again where the failure can be
    // asked about.
    bool ReadInTurn(const std::vector<char>& read, int32_t f, int32_t y0, int32_t rows,
                    float* out) {
        return read[size_t(f)] ? Report(f) : Read(f, y0, rows, out);
    }

    bool Read(int32_t frame, int32_t y0, int32_t rows, float* out) {
        while (!source.ReadRows(frame, y0, rows, out)) {
            if (!failed || !*failed) return false;
            switch ((*failed)(frame)) {
            case StackReadAnswer::Retry:
                continue;
            case StackReadAnswer::Finish:
                finishAsked = true;
                finishFrames = frame;
                return false;
            case StackReadAnswer::Cancel:
                stopped = true;
                return false;
            }
        }
        return Report(frame);
    }

    // After a frame was read: the progress and the request to finish.
    bool Report(int32_t frame) {
        if (progress && !progress->Advance(1)) {
            stopped = true;
            return false;
        }
        if (finish && *finish && (*finish)()) {
            finishFrames = frame + 1;
            return false;
        }
        return true;
    }
};

// Where a combination was asked to finish: the pass, the frames read in its
// running band, and the rows [0, rows) of the bands finished before it. The
// first pass (or a band-by-band mode) keeps those rows, which hold every frame,
// and combines the rows below of the frames read. `asItIs`: a later clipping
// pass ends with the values the result holds, every frame's: the rows [0,
// rows) the running pass has finished, the rows below as the pass before left
// them.
struct FinishRequest {
    int32_t pass = 0;
    int32_t frames = 0;
    bool asItIs = false;
    int32_t rows = 0;
};

// Sizes v to n values, each `value`, set on all cores (which so share the
// first touch of fresh pages).
template <class T> void AssignParallel(StackValues<T>& v, size_t n, T value) {
    v.resize(n);
    ParallelLines(int64_t(n), int64_t{1} << 16, [&](int64_t b, int64_t e) {
        std::fill(v.begin() + std::ptrdiff_t(b), v.begin() + std::ptrdiff_t(e), value);
    });
}

// `to` made a copy of `from` on all cores.
template <class T> void CopyParallel(StackValues<T>& to, const StackValues<T>& from) {
    to.resize(from.size());
    ParallelLines(int64_t(from.size()), int64_t{1} << 16, [&](int64_t b, int64_t e) {
        std::copy(from.begin() + std::ptrdiff_t(b), from.begin() + std::ptrdiff_t(e),
                  to.begin() + std::ptrdiff_t(b));
    });
}

inline uint16_t Used(uint32_t n) {
    return uint16_t(std::min<uint32_t>(n, 65535));
}

// The per-band work of one combination mode; `row` is the width × channels.
struct Band {
    int32_t y0 = 0;
    int32_t rows = 0;
    size_t row = 0;
    size_t Size() const { return size_t(rows) * row; }
};

// Calls fn(begin, end) over the values of the band, split by rows over the cores.
template <typename Fn> void ForValues(const Band& band, Fn&& fn) {
    ParallelLines(band.rows, 16, [&](int64_t r0, int64_t r1) {
        fn(size_t(r0) * band.row, size_t(r1) * band.row);
    });
}

// Values gathered at a time: few enough that the moments and limits of a tile
// stay in the cache while every frame's values go through them.
inline constexpr size_t kTile = 2048;

// Whether x lies within its limits as the clipping takes them: limits beyond
// the float range count as the largest finite floats, so that infinite values
// are left out as missing ones (not a number) are. Without a branch, for loops
// that vectorise.
inline bool InLimits(float x, float lo, float hi) {
    constexpr float kBig = std::numeric_limits<float>::max();
    return (x >= (lo > -kBig ? lo : -kBig)) & (x <= (hi < kBig ? hi : kBig));
}

// Adds to the clipping moments of m values (structure of arrays: shift, sums,
// counts) the values of every frame (`stride` apart from frame to frame) that
// lie within their limits, each value meeting the frames in their order, and
// counts per frame the values it has that were left out; returns the number of
// values that are numbers. Without a branch per value, so that the loop
// vectorises: a value outside its limits adds 0 to the sums (which never hold
// −0, so they stay bit for bit those of adding only the values inside), and the
// first value inside sets the shift. Limits beyond the float range count as
// the largest finite floats, so infinite values are left out as missing ones
// (not a number) are.
__attribute__((target_clones("avx2", "default"))) int64_t
GatherTile(const float* __restrict values, size_t stride, int32_t frames, size_t m,
           const float* __restrict low, const float* __restrict high, double* __restrict shift,
           double* __restrict s1, double* __restrict s2, uint32_t* __restrict count,
           int64_t* __restrict rejected);

// The moments of a run of values, as GatherTile keeps them.
struct MomentRun {
    double* shift;
    double* s1;
    double* s2;
    uint32_t* count;

    ClipMoments At(size_t j) const { return ClipMoments{shift[j], s1[j], s2[j], count[j]}; }
    void Clear(size_t b, size_t e) const {
        std::fill(shift + b, shift + e, 0.0);
        std::fill(s1 + b, s1 + e, 0.0);
        std::fill(s2 + b, s2 + e, 0.0);
        std::fill(count + b, count + e, 0u);
    }
    MomentRun From(size_t j) const { return {shift + j, s1 + j, s2 + j, count + j}; }
    // The means and standard deviations of the first m values (0 where a
    // value has none), in a loop that vectorises.
    void Statistics(size_t m, double* __restrict mean, double* __restrict sd) const {
        for (size_t j = 0; j < m; ++j) {
            const ClipMoments c = At(j);
            mean[j] = c.Mean();
            sd[j] = std::sqrt(c.Variance());
        }
    }
    int64_t Gather(const float* values, size_t stride, int32_t frames, size_t m, const float* low,
                   const float* high, int64_t* rejected) const {
        return GatherTile(values, stride, frames, m, low, high, shift, s1, s2, count, rejected);
    }
};

// Moments of whole bands (or of one tile), cleared by whoever uses them.
struct MomentArrays {
    StackValues<double> shift, s1, s2;
    StackValues<uint32_t> count;

    MomentRun Resize(size_t n) {
        shift.resize(n);
        s1.resize(n);
        s2.resize(n);
        count.resize(n);
        return {shift.data(), s1.data(), s2.data(), count.data()};
    }
};

// For m values with their limits: per value the largest value of the frames
// (`stride` apart) outside the limits, and its frame, where it is above the
// one kept so far (or none was kept: not a number).
inline void MapRejected(const float* values, size_t stride, int32_t frames, size_t m,
                        const float* low, const float* high, float* worst, int32_t* worstFrame) {
    for (int32_t f = 0; f < frames; ++f) {
        const float* v = values + size_t(f) * stride;
        for (size_t j = 0; j < m; ++j) {
            const float x = v[j];
            if (!std::isfinite(x) || (x >= low[j] && x <= high[j])) continue;
            if (std::isnan(worst[j]) || x > worst[j]) {
                worst[j] = x;
                worstFrame[j] = f;
            }
        }
    }
}

// The largest float not above v and the smallest not below it: a float value
// lies inside double limits exactly when it lies inside these.
inline float FloatBelow(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
inline float FloatAbove(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The mean-deviation limits around a mean, narrowing those of earlier passes.
// Strict limits: the value at the limit itself is rejected.
inline void SetDeviationLimits(double mean, double deviationHigh, double deviationLow, double& low,
                               double& high) {
    high = std::min(high, std::nextafter(mean * (1.0 + deviationHigh), -kInf));
    if (deviationLow > -1.0) low = std::max(low, std::nextafter(mean * (1.0 + deviationLow), kInf));
}

// Narrows float limits (those that accept what double limits accept) by the
// mean-deviation limits around a mean.
inline void NarrowDeviation(double mean, double up, double down, float& low, float& high) {
    double lo = low, hi = high;
    SetDeviationLimits(mean, up, down, lo, hi);
    low = FloatAbove(lo);
    high = FloatBelow(hi);
}

// Narrows them to the mean ± kappa × the standard deviation (below only with a
// lower kappa above 0).
inline void NarrowSigma(double mean, double sd, const StackCombineOptions& options, float& low,
                        float& high) {
    high = FloatBelow(std::min(double(high), mean + options.kappaHigh * sd));
    if (options.kappaLow > 0.0)
        low = FloatAbove(std::max(double(low), mean - options.kappaLow * sd));
}

} // namespace stack_internal
