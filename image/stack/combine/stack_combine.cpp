#include "image/stack/combine/stack_combine.h"

#include "core/arrays/arry_parallel.h"
#include "core/progress/progress_info.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <unistd.h>

namespace {

const char* const kNoData = "Das Bild enthält keine Daten!";
const char* const kNoMemory = "Bildaddition abgebrochen: Nicht genug Speicher verfügbar!";
const char* const kStartMeanSize = "Das Referenz-Bild hat nicht die passende Größe!";

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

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

// Where a combination was asked to finish: the pass, and the frames read in
// its running band.
struct FinishRequest {
    int32_t pass = 0;
    int32_t frames = 0;
};

// The first frames of a source.
class FirstFrames final : public StackFrameSource {
public:
    FirstFrames(StackFrameSource& source, int32_t frames) : source_(source), frames_(frames) {}
    int32_t Frames() const override { return frames_; }
    int32_t Width() const override { return source_.Width(); }
    int32_t Height() const override { return source_.Height(); }
    int32_t Channels() const override { return source_.Channels(); }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override {
        return source_.ReadRows(frame, y0, rows, out);
    }

private:
    StackFrameSource& source_;
    int32_t frames_;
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

uint16_t Used(uint32_t n) {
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
constexpr size_t kTile = 2048;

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
           int64_t* __restrict rejected) {
    constexpr float kBig = std::numeric_limits<float>::max();
    int64_t numbers = 0;
    for (int32_t f = 0; f < frames; ++f) {
        const float* __restrict v = values + size_t(f) * stride;
        uint32_t seen = 0, kept = 0;
        for (size_t j = 0; j < m; ++j) {
            const float x = v[j], lo = low[j], hi = high[j];
            const uint32_t c = count[j];
            const bool in = InLimits(x, lo, hi);
            const double xd = x;
            const double sh = (in & (c == 0)) ? xd : shift[j];
            const double diff = xd - sh;
            const double d = in ? diff : 0.0;
            shift[j] = sh;
            s1[j] += d;
            s2[j] += d * d;
            count[j] = c + uint32_t(in);
            kept += uint32_t(in);
            seen += uint32_t(std::fabs(x) <= kBig);
        }
        rejected[f] += seen - kept;
        numbers += seen;
    }
    return numbers;
}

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
void MapRejected(const float* values, size_t stride, int32_t frames, size_t m, const float* low,
                 const float* high, float* worst, int32_t* worstFrame) {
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

// The values [t, t + m) of a band beginning at grid row y0 (`row` values a
// row) of a frame whose samples are kept, as its source reads them.
void KeptValues(const StackKeptSamples& k, size_t row, int32_t y0, size_t t, size_t m, float* out) {
    while (m > 0) {
        const int32_t y = y0 + int32_t(t / row);
        const size_t x = t % row;
        const size_t n = std::min(m, row - x);
        if (y < k.y0 || y >= k.y1) {
            std::fill(out, out + n, kMissing);
        } else {
            const uint16_t* line = k.rows + int64_t(y - k.y0) * k.stride;
            const size_t b = std::clamp<size_t>(size_t(k.x0), x, x + n);
            const size_t e = std::clamp<size_t>(size_t(k.x1), b, x + n);
            std::fill(out, out + (b - x), kMissing);
            for (size_t c = b; c < e; ++c)
                out[c - x] = float(line[int64_t(c) + k.dx]);
            std::fill(out + (e - x), out + n, kMissing);
        }
        out += n;
        t += n;
        m -= n;
    }
}

// The largest float not above v and the smallest not below it: a float value
// lies inside double limits exactly when it lies inside these.
float FloatBelow(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
float FloatAbove(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

bool CombineMean(BandReader& reader, const Band& band, StackValues<float>& frame,
                 StackCombineResult& result) {
    const size_t n = band.Size();
    StackValues<double> sum;
    StackValues<uint32_t> count;
    AssignParallel(sum, n, 0.0);
    AssignParallel(count, n, 0u);
    for (int32_t f = 0; f < reader.source.Frames(); ++f) {
        if (!reader.Read(f, band.y0, band.rows, frame.data())) return false;
        ForValues(band, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i)
                if (std::isfinite(frame[i])) {
                    sum[i] += frame[i];
                    ++count[i];
                }
        });
    }
    const size_t at = size_t(band.y0) * band.row;
    ForValues(band, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            result.values[at + i] = count[i] ? float(sum[i] / count[i]) : kMissing;
            result.used[at + i] = Used(count[i]);
        }
    });
    return true;
}

// The median of the finite values, the mean of the two middle ones for an even
// number.
bool CombineMedian(BandReader& reader, const Band& band, StackValues<float>& all,
                   StackCombineResult& result) {
    const size_t n = band.Size();
    const int32_t frames = reader.source.Frames();
    all.resize(n * size_t(frames));
    if (!reader.ReadAll(frames, band.y0, band.rows, all.data(), n)) return false;
    const size_t at = size_t(band.y0) * band.row;
    ForValues(band, [&](size_t b, size_t e) {
        std::vector<float> v(static_cast<size_t>(frames));
        for (size_t i = b; i < e; ++i) {
            size_t k = 0;
            for (int32_t f = 0; f < frames; ++f) {
                const float x = all[size_t(f) * n + i];
                if (std::isfinite(x)) v[k++] = x;
            }
            result.used[at + i] = Used(uint32_t(k));
            if (k == 0) {
                result.values[at + i] = kMissing;
                continue;
            }
            const auto mid = v.begin() + std::ptrdiff_t(k / 2);
            std::nth_element(v.begin(), mid, v.begin() + std::ptrdiff_t(k));
            double m = *mid;
            if (k % 2 == 0) m = (m + *std::max_element(v.begin(), mid)) / 2.0;
            result.values[at + i] = float(m);
        }
    });
    return true;
}

// The mean-deviation limits around a mean, narrowing those of earlier passes.
// Strict limits: the value at the limit itself is rejected.
void SetDeviationLimits(double mean, double deviationHigh, double deviationLow, double& low,
                        double& high) {
    high = std::min(high, std::nextafter(mean * (1.0 + deviationHigh), -kInf));
    if (deviationLow > -1.0) low = std::max(low, std::nextafter(mean * (1.0 + deviationLow), kInf));
}

// Narrows float limits (those that accept what double limits accept) by the
// mean-deviation limits around a mean.
void NarrowDeviation(double mean, double up, double down, float& low, float& high) {
    double lo = low, hi = high;
    SetDeviationLimits(mean, up, down, lo, hi);
    low = FloatAbove(lo);
    high = FloatBelow(hi);
}

// Narrows them to the mean ± kappa × the standard deviation (below only with a
// lower kappa above 0).
void NarrowSigma(double mean, double sd, const StackCombineOptions& options, float& low,
                 float& high) {
    high = FloatBelow(std::min(double(high), mean + options.kappaHigh * sd));
    if (options.kappaLow > 0.0)
        low = FloatAbove(std::max(double(low), mean - options.kappaLow * sd));
}

// Reads the band of every frame once; the passes then run over the values in
// memory. Pass 0 gathers the moments of every value; each clipping pass narrows
// the accepted interval of a value by the limits of the previous pass's moments
// and gathers the moments of the values inside it. A value once rejected stays
// rejected, and the passes end early when one keeps as many values as the one
// before (the moments, and so every later pass, would not change).
// What the clipping keeps per value of a band, kept from band to band, so that
// its memory is taken (and its pages are zeroed by the system) once. The limits
// are the floats that accept what the double limits accept.
struct ClipState {
    MomentArrays moments;
    StackValues<float> low;
    StackValues<float> high;
};

bool CombineClipped(BandReader& reader, const Band& band, StackValues<float>& all, ClipState& state,
                    const StackCombineOptions& options, StackCombineResult& result) {
    const size_t n = band.Size();
    const int32_t frames = reader.source.Frames();
    all.resize(n * size_t(frames));
    if (!reader.ReadAll(frames, band.y0, band.rows, all.data(), n)) return false;
    const MomentRun moments = state.moments.Resize(n);
    StackValues<float>& low = state.low;
    StackValues<float>& high = state.high;
    low.resize(n);
    high.resize(n);
    ForValues(band, [&](size_t b, size_t e) {
        std::fill(low.begin() + std::ptrdiff_t(b), low.begin() + std::ptrdiff_t(e),
                  -std::numeric_limits<float>::infinity());
        std::fill(high.begin() + std::ptrdiff_t(b), high.begin() + std::ptrdiff_t(e),
                  std::numeric_limits<float>::infinity());
    });
    const size_t at = size_t(band.y0) * band.row;
    int64_t total = 0;
    int64_t keptBefore = -1;
    // A given start mean makes the first pass a clipping pass around it.
    const bool started = options.startMean && options.mode == StackCombineMode::MeanDeviation;
    const int32_t passes = std::max(0, options.passes - (started ? 1 : 0));
    if (started) {
        const std::vector<float>& start = *options.startMean;
        for (size_t i = 0; i < n; ++i) {
            const double mean = start[at + i];
            if (!std::isfinite(mean)) continue;
            NarrowDeviation(mean, options.deviationHigh, options.deviationLow, low[i], high[i]);
        }
        for (int32_t f = 0; f < frames; ++f) {
            const float* v = all.data() + size_t(f) * n;
            for (size_t i = 0; i < n; ++i)
                total += std::isfinite(v[i]) ? 1 : 0;
        }
        result.passesRun = 1;
    }
    for (int32_t pass = 0;; ++pass) {
        if (pass > 0) {
            ForValues(band, [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) {
                    const ClipMoments m = moments.At(i);
                    if (m.n == 0) continue;
                    if (options.mode == StackCombineMode::MeanDeviation)
                        NarrowDeviation(m.Mean(), options.deviationHigh, options.deviationLow,
                                        low[i], high[i]);
                    else
                        NarrowSigma(m.Mean(), std::sqrt(m.Variance()), options, low[i], high[i]);
                }
            });
            result.passesRun = std::max(result.passesRun, pass + (started ? 1 : 0));
        }
        // Each thread gathers its values over all frames and counts what it kept.
        std::atomic<int64_t> kept{0};
        ForValues(band, [&](size_t b, size_t e) {
            moments.Clear(b, e);
            std::vector<int64_t> rejected(size_t(frames), 0);
            for (size_t t = b; t < e; t += kTile)
                moments.From(t).Gather(all.data() + t, n, frames, std::min(e, t + kTile) - t,
                                       low.data() + t, high.data() + t, rejected.data());
            int64_t k = 0;
            for (size_t i = b; i < e; ++i)
                k += moments.count[i];
            kept += k;
        });
        if (pass == 0 && !started) {
            total = kept;
            if (options.keepFirstMean)
                ForValues(band, [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i)
                        result.firstMean[at + i] =
                            moments.count[i] ? float(moments.At(i).Mean()) : kMissing;
                });
        }
        if (pass >= passes || kept == keptBefore) {
            result.rejected += total - kept;
            break;
        }
        keptBefore = kept;
    }
    ForValues(band, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) {
            const ClipMoments m = moments.At(i);
            result.values[at + i] = m.n ? float(m.Mean()) : kMissing;
            result.used[at + i] = Used(m.n);
        }
    });
    // The limits only narrow from pass to pass, so a value is rejected exactly
    // when it lies outside the last pass's limits.
    if (options.rejectionMap)
        ForValues(band, [&](size_t b, size_t e) {
            MapRejected(all.data() + b, n, frames, e - b, low.data() + b, high.data() + b,
                        result.rejectedMax.data() + at + b, result.rejectedFrame.data() + at + b);
        });
    return true;
}

// What the passes after a value's clipping settled count of it in every pass:
// the values taken, the numbers seen, and per frame the numbers left out.
struct SettledCounts {
    int64_t kept = 0;
    int64_t seen = 0;
    std::vector<int64_t> byFrame;

    void Add(const SettledCounts& other) {
        kept += other.kept;
        seen += other.seen;
        byFrame.resize(std::max(byFrame.size(), other.byFrame.size()), 0);
        for (size_t f = 0; f < other.byFrame.size(); ++f)
            byFrame[f] += other.byFrame[f];
    }
};

// Marks which of m values have settled (settled[j] = 1) and counts the settled
// ones into `into`. A value's clipping has settled when the limits its pass
// narrowed still take every value the pass took (count[j] of them): the next
// pass then takes the same values, gives the same moments and the same limits,
// and so does every pass after it. The test is GatherTile's, without a branch.
__attribute__((target_clones("avx2", "default"))) void
SettleTile(const float* __restrict values, size_t stride, int32_t frames, size_t m,
           const float* __restrict low, const float* __restrict high,
           const uint32_t* __restrict count, uint32_t* __restrict inside,
           uint8_t* __restrict settled, SettledCounts& into) {
    constexpr float kBig = std::numeric_limits<float>::max();
    std::fill(inside, inside + m, 0u);
    for (int32_t f = 0; f < frames; ++f) {
        const float* __restrict v = values + size_t(f) * stride;
        for (size_t j = 0; j < m; ++j) {
            const float x = v[j], lo = low[j], hi = high[j];
            inside[j] += uint32_t(InLimits(x, lo, hi));
        }
    }
    int64_t kept = 0;
    for (size_t j = 0; j < m; ++j) {
        settled[j] = uint8_t(inside[j] == count[j]);
        kept += settled[j] ? count[j] : 0;
    }
    into.kept += kept;
    into.byFrame.resize(size_t(frames), 0);
    for (int32_t f = 0; f < frames; ++f) {
        const float* __restrict v = values + size_t(f) * stride;
        uint32_t seen = 0, out = 0;
        for (size_t j = 0; j < m; ++j) {
            const float x = v[j], lo = low[j], hi = high[j];
            const uint32_t s = settled[j];
            const uint32_t number = uint32_t(std::fabs(x) <= kBig);
            const uint32_t in = uint32_t(InLimits(x, lo, hi));
            seen += s & number;
            out += s & number & (1u - in);
        }
        into.seen += seen;
        into.byFrame[size_t(f)] += out;
    }
}

// Every frame's values of the places whose clipping has not settled, with
// their limits, in chunks of kChunk places laid out as a tile is (frame by
// frame, kChunk apart), so that a later pass gathers a chunk as it gathers a
// tile of a band. The limits of the places settled are never needed again.
constexpr size_t kChunk = 256;
struct UnsettledValues {
    std::vector<size_t> place; // the value's index in the grid
    std::vector<float> low, high;
    std::vector<std::unique_ptr<float[]>> chunks;

    // The chunk bytes a place may need, with its index and limits.
    static int64_t ChunkBytes(int32_t frames) {
        return int64_t(kChunk) * (int64_t(frames) * int64_t(sizeof(float)) +
                                  int64_t(sizeof(size_t)) + 2 * int64_t(sizeof(float)));
    }
    // Adds the values of every frame (`stride` apart) of a place and its
    // limits; false when a new chunk does not fit the room left or memory.
    bool Add(size_t at, const float* v, size_t stride, int32_t frames, float lo, float hi,
             std::atomic<int64_t>& room) {
        const size_t k = place.size() % kChunk;
        if (k == 0) {
            const int64_t bytes = ChunkBytes(frames);
            int64_t left = room.load();
            while (left >= bytes && !room.compare_exchange_weak(left, left - bytes)) {
            }
            if (left < bytes) return false;
            try {
                // Left unset: only the places added are ever read.
                chunks.emplace_back(new float[size_t(frames) * kChunk]);
                if (place.capacity() < chunks.size() * kChunk) {
                    const size_t n =
                        std::max(chunks.size() * kChunk, place.capacity() + place.capacity() / 2);
                    place.reserve(n);
                    low.reserve(n);
                    high.reserve(n);
                }
            } catch (const std::bad_alloc&) {
                room += bytes;
                return false;
            }
        }
        float* c = chunks.back().get() + k;
        for (int32_t f = 0; f < frames; ++f)
            c[size_t(f) * kChunk] = v[size_t(f) * stride];
        place.push_back(at);
        low.push_back(lo);
        high.push_back(hi);
        return true;
    }
};

// The clipping passes one after the other over the whole image, for a caller
// that looks at (and may change) what a pass gave before the next one: each pass
// reads every frame's bands again and keeps per value only its limits (as the
// floats that accept the same values) and, with mean-deviation limits that may
// change between passes, the pass's mean. The passes give the same values as
// CombineClipped. It runs in steps: each combines one band of a pass, and the
// step after a pass's last band asks between the passes.
//
// Sigma clipping reads every frame once: the first pass keeps every frame's
// values of the places whose clipping has not settled (on star fields about a
// tenth of them), and the later passes combine those alone; a settled place
// keeps its value, limits and rejections, and adds what it counts to every
// later pass. Where they do not fit the bound, the source keeps what the
// second pass reads for the passes after it.
class PassByPass {
public:
    enum class Outcome { Running, Done, Stopped };

    PassByPass(StackFrameSource& source, const StackCombineOptions& options, int32_t bandRows,
               StackCombineResult& result)
        : source_(source), options_(options), result_(result), bandRows_(bandRows),
          h_(source.Height()), frames_(source.Frames()),
          row_(size_t(source.Width()) * size_t(source.Channels())), n_(row_ * size_t(h_)),
          sigmaMode_(options.mode == StackCombineMode::SigmaClip),
          started_(options.startMean && options.mode == StackCombineMode::MeanDeviation),
          passes_(std::max(0, options.passes - (started_ ? 1 : 0))),
          bands_((h_ + bandRows - 1) / bandRows),
          skippable_(!sigmaMode_ && options.skipPass != nullptr),
          deviationHigh_(options.deviationHigh),
          deviationLow_(options.deviationLow), reader_{source, options.progress, nullptr,
                                                       &options.readFailed} {
        // Sigma clipping keeps the limits of the places not settled with their
        // values; the others' are never needed again.
        const bool store = sigmaMode_ && passes_ > 0;
        if (!store) AssignLimits();
        AssignParallel(passMean_, sigmaMode_ ? 0 : n_, 0.0);
        AssignParallel(sigma_, sigmaMode_ ? n_ : 0, kMissing);
        if (started_)
            ForValues(Band{0, h_, row_}, [&](size_t b, size_t e) {
                for (size_t i = b; i < e; ++i) {
                    const double mean = (*options.startMean)[i];
                    if (std::isfinite(mean))
                        NarrowDeviationAt(i, mean, options.deviationHigh, options.deviationLow);
                }
            });
        if (store) {
            store_ = Store::Building;
            storeRoom_ = options.keepLimit >= 0 ? options.keepLimit : StackFreeMemory();
            unsettled_.resize(size_t(bands_));
        } else if (!sigmaMode_) {
            // Every pass reads every frame's bands: the source keeps them from
            // the first pass on where it can.
            source_.KeepReadRows();
        }
    }
    ~PassByPass() { source_.ForgetReadRows(); }
    PassByPass(const PassByPass&) = delete;
    PassByPass& operator=(const PassByPass&) = delete;

    // The steps of the passes asked for: a band of each, and the question after it.
    int32_t Steps() const {
        return int32_t(std::min<int64_t>(INT32_MAX, (int64_t(passes_) + 1) * (bands_ + 1)));
    }

    // The next band of the running pass (beginning it where needed), or the
    // question after its last band. Stopped: the result says why, or `finish`
    // names what to finish with.
    Outcome Step(FinishRequest& finish) {
        if (asking_) return Ask();
        if (y0_ == 0) BeginPass();
        if (!CombineBand(finish)) return Outcome::Stopped;
        if (restart_) {
            // The first pass again from its first band.
            restart_ = false;
            y0_ = 0;
            return Outcome::Running;
        }
        y0_ += bandRows_;
        asking_ = skipped_ || y0_ >= h_;
        return Outcome::Running;
    }

private:
    void NarrowDeviationAt(size_t i, double mean, double up, double down) {
        NarrowDeviation(mean, up, down, low_[i], high_[i]);
    }

    void BeginPass() {
        StackCombineResult& result = result_;
        if (pass_ > 0 && store_ == Store::Building) store_ = Store::Complete;
        fromStore_ = pass_ > 0 && store_ == Store::Complete;
        if (pass_ > 0 && skippable_) {
            // What a skipped pass goes back to: the last completed pass's values
            // and the limits before the skipped pass narrowed them.
            CopyParallel(keptLow_, low_);
            CopyParallel(keptHigh_, high_);
            CopyParallel(keptValues_, result.values);
            CopyParallel(keptMean_, passMean_);
            CopyParallel(keptUsed_, result.used);
            keptRejected_ = result.rejected;
        }
        if (pass_ > 0) {
            // Sigma limits were narrowed as each band ended; the deviation limits
            // take the values the caller gave between the passes.
            if (!sigmaMode_)
                ForValues(Band{0, h_, row_}, [&](size_t b, size_t e) {
                    for (size_t i = b; i < e; ++i)
                        if (result.used[i] != 0)
                            NarrowDeviationAt(i, passMean_[i], deviationHigh_, deviationLow_);
                });
            result.passesRun = pass_ + (started_ ? 1 : 0);
        } else if (started_) {
            result.passesRun = 1;
        }
        if (options_.progress) {
            options_.progress->SetRange(0, int32_t(std::min<int64_t>(INT32_MAX, bands_ * frames_)));
            options_.progress->SetPos(0);
        }
        // A settled place keeps the rejections its last pass mapped.
        if (options_.rejectionMap && !fromStore_) {
            AssignParallel(result.rejectedMax, n_, kMissing);
            AssignParallel(result.rejectedFrame, n_, -1);
        }
        kept_ = 0;
        total_ = 0;
        byFrame_.assign(size_t(frames_), 0);
        skipped_ = false;
        if (fromStore_) {
            settled_.Add(settling_);
            settling_ = SettledCounts{};
            kept_ = settled_.kept;
            total_ = settled_.seen;
            for (size_t f = 0; f < settled_.byFrame.size(); ++f)
                byFrame_[f] = settled_.byFrame[f];
        }
        // After the first pass a source may hold every frame's samples: the
        // passes then take them straight into the tiles, with no band of values.
        samples_.assign(size_t(frames_), StackKeptSamples{});
        fromSamples_ = !fromStore_ && pass_ > 0 && source_.Channels() == 1;
        for (int32_t f = 0; f < frames_ && fromSamples_; ++f)
            fromSamples_ = source_.KeptSamples(f, samples_[size_t(f)]);
        if (fromSamples_ || fromStore_) StackValues<float>().swap(all_);
    }

    // The pass's value of place i from its moments and, in sigma clipping, the
    // next pass's limits.
    void TakeMoments(size_t i, uint32_t n, double mean, double sd, float& low, float& high) {
        StackCombineResult& result = result_;
        result.values[i] = n ? float(mean) : kMissing;
        result.used[i] = Used(n);
        if (!sigmaMode_) {
            passMean_[i] = mean;
            return;
        }
        if (n == 0) {
            sigma_[i] = kMissing;
            return;
        }
        sigma_[i] = float(sd);
        // The next pass's limits, as the sigma mode's never change.
        NarrowSigma(mean, sd, options_, low, high);
    }

    // The values of a band whose clipping has not settled, as a pass after the
    // first combines them; what settles now leaves them.
    void CombineUnsettled(std::vector<UnsettledValues>& band, int64_t& keptAll, int64_t& seenAll) {
        StackCombineResult& result = result_;
        std::mutex merge;
        ParallelLines(int64_t(band.size()), 1, [&](int64_t b, int64_t e) {
            std::vector<double> sums(5 * kChunk);
            std::vector<uint32_t> counts(kChunk), inside(kChunk);
            const MomentRun moments{sums.data(), sums.data() + kChunk, sums.data() + 2 * kChunk,
                                    counts.data()};
            double* mean = sums.data() + 3 * kChunk;
            double* sd = sums.data() + 4 * kChunk;
            float low[kChunk], high[kChunk], worst[kChunk];
            int32_t worstFrame[kChunk];
            uint8_t settled[kChunk];
            std::vector<int64_t> rejectedHere(size_t(frames_), 0);
            SettledCounts settling;
            int64_t seen = 0, k = 0;
            for (int64_t s = b; s < e; ++s) {
                UnsettledValues& u = band[size_t(s)];
                // The places that stay are moved forward in place: none is
                // ever written ahead of where it is read.
                size_t stay = 0;
                for (size_t c = 0; c < u.chunks.size(); ++c) {
                    const float* values = u.chunks[c].get();
                    const size_t* place = u.place.data() + c * kChunk;
                    const size_t m = std::min(kChunk, u.place.size() - c * kChunk);
                    std::copy_n(u.low.data() + c * kChunk, m, low);
                    std::copy_n(u.high.data() + c * kChunk, m, high);
                    moments.Clear(0, m);
                    seen +=
                        moments.Gather(values, kChunk, frames_, m, low, high, rejectedHere.data());
                    if (options_.rejectionMap) {
                        std::fill(worst, worst + m, kMissing);
                        std::fill(worstFrame, worstFrame + m, -1);
                        MapRejected(values, kChunk, frames_, m, low, high, worst, worstFrame);
                        for (size_t j = 0; j < m; ++j) {
                            result.rejectedMax[place[j]] = worst[j];
                            result.rejectedFrame[place[j]] = worstFrame[j];
                        }
                    }
                    moments.Statistics(m, mean, sd);
                    for (size_t j = 0; j < m; ++j) {
                        k += moments.count[j];
                        TakeMoments(place[j], moments.count[j], mean[j], sd[j], low[j], high[j]);
                    }
                    SettleTile(values, kChunk, frames_, m, low, high, moments.count, inside.data(),
                               settled, settling);
                    for (size_t j = 0; j < m; ++j) {
                        if (settled[j]) continue;
                        float* to = u.chunks[stay / kChunk].get() + stay % kChunk;
                        for (int32_t f = 0; f < frames_; ++f)
                            to[size_t(f) * kChunk] = values[size_t(f) * kChunk + j];
                        u.low[stay] = low[j];
                        u.high[stay] = high[j];
                        u.place[stay++] = place[j];
                    }
                }
                for (std::vector<float>* v : {&u.low, &u.high}) {
                    v->resize(stay);
                    v->shrink_to_fit();
                }
                u.place.resize(stay);
                u.place.shrink_to_fit();
                u.chunks.resize((stay + kChunk - 1) / kChunk);
            }
            const std::lock_guard<std::mutex> lock(merge);
            keptAll += k;
            seenAll += seen;
            for (size_t f = 0; f < byFrame_.size(); ++f)
                byFrame_[f] += rejectedHere[f];
            settling_.Add(settling);
        });
    }

    void AssignLimits() {
        AssignParallel(low_, n_, -std::numeric_limits<float>::infinity());
        AssignParallel(high_, n_, std::numeric_limits<float>::infinity());
    }

    // The values of the places not settled do not fit: the first pass starts
    // again with the limits of every place, and the later passes read the
    // frames again, from the samples the source keeps where they fit.
    void DropStore() {
        store_ = Store::Dropped;
        std::vector<std::vector<UnsettledValues>>().swap(unsettled_);
        settling_ = SettledCounts{};
        AssignLimits();
        source_.KeepReadRows();
        restart_ = true;
    }

    // Reads the band of every frame and gathers its moments; false when the
    // combination stops.
    bool CombineBand(FinishRequest& finish) {
        StackCombineResult& result = result_;
        const Band band{y0_, std::min(bandRows_, h_ - y0_), row_};
        const size_t bn = band.Size();
        const size_t at = size_t(y0_) * row_;
        std::vector<char> read;
        if (!fromSamples_ && !fromStore_) {
            all_.resize(bn * size_t(frames_));
            read = reader_.ReadAtOnce(frames_, band.y0, band.rows, all_.data(), bn);
        }
        for (int32_t f = 0; f < frames_ && !skipped_; ++f) {
            if (fromSamples_ || fromStore_ ? !reader_.Report(f)
                                           : !reader_.ReadInTurn(read, f, band.y0, band.rows,
                                                                 all_.data() + size_t(f) * bn)) {
                if (reader_.finishAsked && sigmaMode_ && pass_ > 0)
                    finish = FinishRequest{pass_, frames_}; // the passes completed
                else if (reader_.finishAsked && reader_.finishFrames > 0)
                    finish = FinishRequest{pass_, reader_.finishFrames};
                else if (reader_.stopped || reader_.finishAsked)
                    result.cancelled = true; // nothing read to finish with
                return false;
            }
            // A skip is asked for while the frames are read (the progress lets
            // the button's click through), so it stops the pass there.
            if (pass_ > 0 && skippable_) {
                skipped_ = options_.skipPass();
            } else if (options_.finishNow && (sigmaMode_ || pass_ == 0) && options_.finishNow()) {
                finish = FinishRequest{pass_, f + 1};
                return false;
            }
        }
        if (skipped_) return true;
        if (fromStore_) {
            int64_t kept = 0, seen = 0;
            CombineUnsettled(unsettled_[size_t(y0_ / bandRows_)], kept, seen);
            kept_ += kept;
            total_ += seen;
            return true;
        }
        std::atomic<int64_t> kept{0}, total{0};
        std::mutex byFrameMutex;
        const bool storing = store_ == Store::Building;
        std::vector<UnsettledValues>* unsettled =
            storing ? &unsettled_[size_t(y0_ / bandRows_)] : nullptr;
        ForValues(band, [&](size_t b, size_t e) {
            // The moments of one tile at a time, held by the worker.
            // Shift, sums, means and standard deviations of kTile values each.
            std::vector<double> sums(5 * kTile);
            std::vector<uint32_t> counts(kTile);
            const MomentRun moments{sums.data(), sums.data() + kTile, sums.data() + 2 * kTile,
                                    counts.data()};
            double* mean = sums.data() + 3 * kTile;
            double* sd = sums.data() + 4 * kTile;
            int64_t seen = 0, k = 0;
            std::vector<int64_t> rejectedHere(size_t(frames_), 0);
            // The tile's values of every frame, made from the kept samples.
            std::vector<float> tile(fromSamples_ ? size_t(frames_) * kTile : 0);
            // The first pass of sigma clipping: the tile's limits, which values
            // settled, and every frame's values and limits of the others.
            std::vector<float> tileLimits(storing ? 2 * kTile : 0);
            std::vector<uint32_t> inside(storing ? kTile : 0);
            std::vector<uint8_t> settled(storing ? kTile : 0);
            SettledCounts settling;
            UnsettledValues left;
            for (size_t t = b; t < e; t += kTile) {
                const size_t m = std::min(e, t + kTile) - t;
                moments.Clear(0, m);
                float* low = storing ? tileLimits.data() : low_.data() + at + t;
                float* high = storing ? tileLimits.data() + kTile : high_.data() + at + t;
                if (storing) {
                    std::fill_n(low, m, -std::numeric_limits<float>::infinity());
                    std::fill_n(high, m, std::numeric_limits<float>::infinity());
                }
                const float* values = all_.data() + t;
                size_t stride = bn;
                if (fromSamples_) {
                    for (int32_t f = 0; f < frames_; ++f)
                        KeptValues(samples_[size_t(f)], row_, band.y0, t, m,
                                   tile.data() + size_t(f) * kTile);
                    values = tile.data();
                    stride = kTile;
                }
                seen += moments.Gather(values, stride, frames_, m, low, high, rejectedHere.data());
                if (options_.rejectionMap)
                    MapRejected(values, stride, frames_, m, low, high,
                                result.rejectedMax.data() + at + t,
                                result.rejectedFrame.data() + at + t);
                moments.Statistics(m, mean, sd);
                for (size_t j = 0; j < m; ++j) {
                    k += moments.count[j];
                    TakeMoments(at + t + j, moments.count[j], mean[j], sd[j], low[j], high[j]);
                }
                if (storing && !storeFull_) {
                    SettleTile(values, stride, frames_, m, low, high, moments.count, inside.data(),
                               settled.data(), settling);
                    for (size_t j = 0; j < m && !storeFull_; ++j)
                        if (!settled[j] && !left.Add(at + t + j, values + j, stride, frames_,
                                                     low[j], high[j], storeRoom_))
                            storeFull_ = true;
                }
            }
            kept += k;
            total += seen;
            const std::lock_guard<std::mutex> lock(byFrameMutex);
            for (size_t f = 0; f < byFrame_.size(); ++f)
                byFrame_[f] += rejectedHere[f];
            if (storing && !storeFull_) {
                settling_.Add(settling);
                unsettled->push_back(std::move(left));
            }
        });
        kept_ += kept;
        total_ += total;
        if (storing && storeFull_) DropStore();
        if (pass_ == 0 && !started_ && options_.keepFirstMean)
            ForValues(band, [&](size_t b, size_t e) {
                std::copy(result.values.begin() + std::ptrdiff_t(at + b),
                          result.values.begin() + std::ptrdiff_t(at + e),
                          result.firstMean.begin() + std::ptrdiff_t(at + b));
            });
        return true;
    }

    // After a pass: what it gave to the caller, and the caller's answer.
    Outcome Ask() {
        StackCombineResult& result = result_;
        asking_ = false;
        if (skipped_) {
            low_.swap(keptLow_);
            high_.swap(keptHigh_);
            result.values.swap(keptValues_);
            passMean_.swap(keptMean_);
            result.used.swap(keptUsed_);
            result.rejected = keptRejected_;
        } else {
            result.rejected = total_ - kept_;
            result.rejectedByFrame = byFrame_;
        }
        StackPassState state;
        state.pass = pass_;
        state.clipped = pass_ > 0 || started_;
        state.skipped = skipped_;
        state.last = !skipped_ && (pass_ >= passes_ || kept_ == keptBefore_);
        state.rejected = result.rejected;
        state.width = source_.Width();
        state.height = h_;
        state.channels = source_.Channels();
        state.mean = &result.values;
        state.sigma = sigmaMode_ ? &sigma_ : nullptr;
        state.sums = &result;
        state.deviationHigh = deviationHigh_;
        state.deviationLow = deviationLow_;
        const StackPassAnswer answer = options_.betweenPasses(state);
        if (answer == StackPassAnswer::Abandon) {
            result.abandoned = true;
            return Outcome::Stopped;
        }
        if (answer == StackPassAnswer::Finish) return Outcome::Done;
        deviationHigh_ = state.deviationHigh;
        deviationLow_ = state.deviationLow;
        if (!skipped_) keptBefore_ = kept_;
        ++pass_;
        y0_ = 0;
        return Outcome::Running;
    }

    StackFrameSource& source_;
    const StackCombineOptions& options_;
    StackCombineResult& result_;
    const int32_t bandRows_;
    const int32_t h_;
    const int32_t frames_;
    const size_t row_;
    const size_t n_;
    const bool sigmaMode_;
    const bool started_; // a given start mean makes the first pass a clipping pass
    const int32_t passes_;
    const int64_t bands_;
    const bool skippable_;
    double deviationHigh_;
    double deviationLow_;
    StackValues<float> low_;
    StackValues<float> high_;
    // Mean deviation: the pass's mean in full precision for the next limits.
    StackValues<double> passMean_;
    StackValues<float> sigma_;
    StackValues<float> all_;
    // The running pass takes every frame's kept samples, not bands read.
    std::vector<StackKeptSamples> samples_;
    bool fromSamples_ = false;
    // Sigma clipping: the values of the places not settled, band by band, as
    // the first pass builds them (and drops them when they do not fit), and
    // what the settled places count in every pass after (those settled in the
    // running pass count from the next).
    enum class Store { None, Building, Complete, Dropped };
    Store store_ = Store::None;
    std::atomic<int64_t> storeRoom_{0};
    std::atomic<bool> storeFull_{false};
    std::vector<std::vector<UnsettledValues>> unsettled_;
    SettledCounts settled_, settling_;
    bool fromStore_ = false;
    bool restart_ = false; // the first pass starts again without the store
    BandReader reader_;
    StackValues<float> keptLow_, keptHigh_, keptValues_;
    StackValues<double> keptMean_;
    StackValues<uint16_t> keptUsed_;
    int64_t keptRejected_ = 0;
    int64_t keptBefore_ = -1;
    // The running pass: its number, next band, what it kept and saw, the values
    // of each frame it rejects, and whether it was skipped.
    int32_t pass_ = 0;
    int32_t y0_ = 0;
    int64_t kept_ = 0;
    int64_t total_ = 0;
    std::vector<int64_t> byFrame_;
    bool skipped_ = false;
    bool asking_ = false;
};

} // namespace

int64_t StackFreeMemory() {
    int64_t available = -1;
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kb = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) {
                available = int64_t(kb) * 1024;
                break;
            }
        std::fclose(info);
    }
    if (available < 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
        available = pages > 0 && size > 0 ? int64_t(pages) * size : 0;
    }
    return std::max<int64_t>(0, available - std::max(available / 4, int64_t{1} << 30));
}

// Ends a combination that was asked to finish: the first pass's (or a band-by-
// band mode's) combination of the frames read so far, or the passes completed
// before a later sigma-clipping pass, combined afresh band by band.
static StackCombineResult FinishEarly(StackFrameSource& source, const StackCombineOptions& options,
                                      const FinishRequest& request) {
    StackCombineOptions o;
    o.kappaHigh = options.kappaHigh;
    o.kappaLow = options.kappaLow;
    o.deviationHigh = options.deviationHigh;
    o.deviationLow = options.deviationLow;
    o.bandRows = options.bandRows;
    o.progress = options.progress;
    o.rejectionMap = options.rejectionMap;
    o.mode = options.mode;
    o.readFailed = options.readFailed;
    FirstFrames first(source, std::min(request.frames, source.Frames()));
    StackFrameSource* frames = &first;
    if (!options.betweenPasses) {
        // Band by band every pass runs inside the band: the stack as asked of
        // the frames read so far.
        o.passes = options.passes;
        o.startMean = options.startMean;
        o.keepFirstMean = options.keepFirstMean;
    } else if (options.mode == StackCombineMode::SigmaClip && request.pass > 0) {
        frames = &source;
        o.passes = request.pass - 1;
    } else if (options.mode == StackCombineMode::MeanDeviation && options.startMean) {
        // The first pass clips around the given mean.
        o.startMean = options.startMean;
        o.passes = 1;
    } else if (options.mode == StackCombineMode::SigmaClip ||
               options.mode == StackCombineMode::MeanDeviation) {
        o.mode = StackCombineMode::Mean;
    }
    StackCombineResult result = CombineStack(*frames, o);
    result.finished = true;
    result.framesUsed = frames->Frames();
    return result;
}

// The state a combination keeps between its steps.
struct StackCombiner::State {
    State(StackFrameSource& frames, const StackCombineOptions& asked)
        : source(frames), options(asked), reader{frames, options.progress, &options.finishNow,
                                                 &options.readFailed} {}

    StackFrameSource& source;
    StackCombineOptions options;
    StackCombineResult result;
    BandReader reader;
    ClipState clip;
    StackValues<float> frame; // the mean's band of one frame, the others' of every frame
    int32_t bandRows = 0;
    size_t row = 0;
    int32_t y0 = 0; // the next band's first row
    bool passByPass = false;
    std::unique_ptr<PassByPass> passes; // the pass-by-pass clipping's own state
    bool done = false;

    void Fail(const char* error) {
        result.values.clear();
        result.used.clear();
        result.error = error;
        done = true;
    }
};

StackCombiner::StackCombiner(StackFrameSource& source, const StackCombineOptions& options)
    : s_(std::make_unique<State>(source, options)) {
    State& s = *s_;
    StackCombineResult& result = s.result;
    const int32_t w = source.Width();
    const int32_t h = source.Height();
    const int32_t c = source.Channels();
    if (source.Frames() <= 0 || w <= 0 || h <= 0 || c <= 0) {
        s.Fail(kNoData);
        return;
    }
    result.width = w;
    result.height = h;
    result.channels = c;
    s.row = size_t(w) * size_t(c);
    const size_t row = s.row;
    int32_t bandRows = options.bandRows;
    if (bandRows <= 0) {
        // The mean holds one frame's band, the other modes the band of every
        // frame: about 4 million values, and 32 million over all frames. The
        // clipping pass by pass holds the whole grid's moments and limits
        // besides, and half of that.
        const bool passByPass = (options.mode == StackCombineMode::SigmaClip ||
                                 options.mode == StackCombineMode::MeanDeviation) &&
                                options.betweenPasses;
        size_t values = size_t(passByPass ? 2 : 4) << 20;
        if (options.mode != StackCombineMode::Mean)
            values =
                std::min(values, (size_t(passByPass ? 16 : 32) << 20) / size_t(source.Frames()));
        bandRows = int32_t(std::clamp<size_t>(values / row, 1, size_t(h)));
    }
    s.bandRows = bandRows;
    try {
        AssignParallel(result.values, row * size_t(h), kMissing);
        AssignParallel(result.used, row * size_t(h), uint16_t{0});
        const bool clipping = options.mode == StackCombineMode::SigmaClip ||
                              options.mode == StackCombineMode::MeanDeviation;
        if (options.startMean && options.startMean->size() != row * size_t(h)) {
            s.Fail(kStartMeanSize);
            return;
        }
        if (clipping && options.keepFirstMean)
            AssignParallel(result.firstMean, row * size_t(h), kMissing);
        if (clipping && options.rejectionMap) {
            AssignParallel(result.rejectedMax, row * size_t(h), kMissing);
            AssignParallel(result.rejectedFrame, row * size_t(h), -1);
        }
        s.frame.resize(options.mode == StackCombineMode::Mean ? row * size_t(std::min(bandRows, h))
                                                              : 0);
        if (options.progress) {
            const int64_t bands = (h + bandRows - 1) / bandRows;
            // Every mode reads each frame's band once.
            options.progress->SetRange(
                0, int32_t(std::min<int64_t>(INT32_MAX, bands * source.Frames())));
        }
        s.passByPass = clipping && options.betweenPasses;
        if (s.passByPass)
            s.passes = std::make_unique<PassByPass>(source, s.options, bandRows, result);
    } catch (const std::bad_alloc&) {
        s.Fail(kNoMemory);
    }
}

StackCombiner::~StackCombiner() = default;

bool StackCombiner::Done() const {
    return s_->done;
}

int32_t StackCombiner::Steps() const {
    if (s_->passByPass) return s_->passes->Steps();
    const int32_t h = s_->source.Height();
    return s_->bandRows > 0 ? (h + s_->bandRows - 1) / s_->bandRows : 1;
}

bool StackCombiner::Step() {
    State& s = *s_;
    if (s.done) return true;
    StackCombineResult& result = s.result;
    StackFrameSource& source = s.source;
    const StackCombineOptions& options = s.options;
    try {
        if (s.passByPass) {
            FinishRequest finish;
            const PassByPass::Outcome outcome = s.passes->Step(finish);
            if (outcome == PassByPass::Outcome::Running) return false;
            s.done = true;
            s.passes.reset();
            if (outcome == PassByPass::Outcome::Done) return true;
            if (finish.frames > 0) {
                result = FinishEarly(source, options, finish);
                return true;
            }
            result.values.clear();
            result.used.clear();
            if (!result.cancelled && !result.abandoned) result.error = kNoData;
            return true;
        }
        const int32_t h = source.Height();
        const Band band{s.y0, std::min(s.bandRows, h - s.y0), s.row};
        bool ok = false;
        switch (options.mode) {
        case StackCombineMode::Mean:
            ok = CombineMean(s.reader, band, s.frame, result);
            break;
        case StackCombineMode::Median:
            ok = CombineMedian(s.reader, band, s.frame, result);
            break;
        case StackCombineMode::SigmaClip:
        case StackCombineMode::MeanDeviation:
            ok = CombineClipped(s.reader, band, s.frame, s.clip, options, result);
            break;
        }
        if (!ok && s.reader.finishFrames > 0) {
            s.done = true;
            result = FinishEarly(source, options, FinishRequest{0, s.reader.finishFrames});
            return true;
        }
        if (!ok) {
            result.values.clear();
            result.used.clear();
            // Finishing before any frame was read leaves nothing to show.
            if (s.reader.stopped || s.reader.finishAsked)
                result.cancelled = true;
            else
                result.error = kNoData;
            s.done = true;
            return true;
        }
        s.y0 += s.bandRows;
        s.done = s.y0 >= h;
    } catch (const std::bad_alloc&) {
        s.Fail(kNoMemory);
    }
    return s.done;
}

StackCombineResult StackCombiner::Take() {
    return std::move(s_->result);
}

StackCombineResult CombineStack(StackFrameSource& source, const StackCombineOptions& options) {
    StackCombiner combiner(source, options);
    while (!combiner.Step()) {
    }
    return combiner.Take();
}
