// The combination of a stack's frames: the mean, the median and the clipping
// band by band, and the steps of a combination (pass by pass in its own file).
#include "image/stack/combine/stack_combine.h"

#include "core/arrays/arry_parallel.h"
#include "core/progress/progress_info.h"
#include "image/stack/combine/pass_by_pass.h"
#include "image/stack/combine/stack_combine_p.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace stack_internal {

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

} // namespace stack_internal

using namespace stack_internal;

namespace {

const char* const kNoData = "Das Bild enthält keine Daten!";
const char* const kNoMemory = "Bildaddition abgebrochen: Nicht genug Speicher verfügbar!";
const char* const kStartMeanSize = "Das Referenz-Bild hat nicht die passende Größe!";

// The rows [y0, height) of the first frames of a source, as a source of their own.
class LowerRows final : public StackFrameSource {
public:
    LowerRows(StackFrameSource& source, int32_t frames, int32_t y0)
        : source_(source), frames_(frames), y0_(y0) {}
    int32_t Frames() const override { return frames_; }
    int32_t Width() const override { return source_.Width(); }
    int32_t Height() const override { return source_.Height() - y0_; }
    int32_t Channels() const override { return source_.Channels(); }
    bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) override {
        return source_.ReadRows(frame, y0_ + y0, rows, out);
    }
    bool ConcurrentReads() const override { return source_.ConcurrentReads(); }

private:
    StackFrameSource& source_;
    int32_t frames_;
    int32_t y0_;
};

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
        // Each thread gathers its values over the frames and counts what it
        // kept and what it saw.
        std::atomic<int64_t> kept{0}, seen{0};
        const auto gather = [&](int32_t use) {
            kept = 0;
            seen = 0;
            ForValues(band, [&](size_t b, size_t e) {
                moments.Clear(b, e);
                std::vector<int64_t> rejected(size_t(frames), 0);
                int64_t numbers = 0;
                for (size_t t = b; t < e; t += kTile)
                    numbers +=
                        moments.From(t).Gather(all.data() + t, n, use, std::min(e, t + kTile) - t,
                                               low.data() + t, high.data() + t, rejected.data());
                int64_t k = 0;
                for (size_t i = b; i < e; ++i)
                    k += moments.count[i];
                kept += k;
                seen += numbers;
            });
        };
        gather(frames);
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

} // namespace

// Ends a combination that was asked to finish in its first pass (or in a
// band-by-band mode): the rows above the running band keep what the bands
// finished gave of every frame; the running band and the rows below it are
// combined afresh, band by band, of the frames read so far in the running band
// (the first pass's combination of them, or a band-by-band mode's).
static void FinishEarly(StackFrameSource& source, const StackCombineOptions& options,
                        const FinishRequest& request, StackCombineResult& result) {
    const int32_t frames = std::min(request.frames, source.Frames());
    const int32_t y0 = std::clamp(request.rows, 0, source.Height());
    result.finished = true;
    result.framesUsed = frames;
    result.wholeRows = frames < source.Frames() ? y0 : 0;
    // No frame read for the rows below: they stay without values.
    if (frames == 0 || y0 == source.Height()) return;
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
    if (!options.betweenPasses) {
        // Band by band every pass runs inside the band: the stack as asked of
        // the frames read so far.
        o.passes = options.passes;
        o.startMean = options.startMean;
        o.keepFirstMean = options.keepFirstMean;
    } else if (options.mode == StackCombineMode::MeanDeviation && options.startMean) {
        // The first pass clips around the given mean.
        o.startMean = options.startMean;
        o.passes = 1;
    } else if (options.mode == StackCombineMode::SigmaClip ||
               options.mode == StackCombineMode::MeanDeviation) {
        o.mode = StackCombineMode::Mean;
    }
    const size_t row = size_t(source.Width()) * size_t(source.Channels());
    const size_t at = size_t(y0) * row;
    std::vector<float> start;
    if (o.startMean) {
        start.assign(o.startMean->begin() + std::ptrdiff_t(at), o.startMean->end());
        o.startMean = &start;
    }
    LowerRows lower(source, frames, y0);
    StackCombineResult part = CombineStack(lower, o);
    if (part.error || part.cancelled) {
        result.values.clear();
        result.used.clear();
        result.error = part.error;
        result.cancelled = part.cancelled;
        return;
    }
    // Ended on a frame of the rows below that could not be read again.
    if (part.finished) result.framesUsed = std::min(frames, part.framesUsed);
    const auto place = [at](auto& to, const auto& from) {
        if (!to.empty() && !from.empty())
            std::copy(from.begin(), from.end(), to.begin() + std::ptrdiff_t(at));
    };
    place(result.values, part.values);
    place(result.used, part.used);
    place(result.firstMean, part.firstMean);
    place(result.rejectedMax, part.rejectedMax);
    place(result.rejectedFrame, part.rejectedFrame);
    result.rejected += part.rejected;
    result.passesRun = std::max(result.passesRun, part.passesRun);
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
        if (s.passByPass) s.passes = MakePassByPass(source, s.options, bandRows, result);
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
            if (finish.asItIs) {
                result.finished = true;
                result.framesUsed = source.Frames();
                // Not a row through the running pass: every row as the pass
                // before left it.
                if (finish.rows == 0)
                    result.passesRun = std::max(0, result.passesRun - 1);
                else
                    result.lastPassRows = finish.rows;
                return true;
            }
            if (finish.frames > 0 || finish.rows > 0) {
                FinishEarly(source, options, finish, result);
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
        // Finished: the bands above keep every frame. Finishing before any
        // frame was read in the first band leaves nothing to show.
        if (!ok && (s.reader.finishFrames > 0 || (s.reader.finishAsked && s.y0 > 0))) {
            s.done = true;
            FinishEarly(source, options, FinishRequest{0, s.reader.finishFrames, false, s.y0},
                        result);
            return true;
        }
        if (!ok) {
            result.values.clear();
            result.used.clear();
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
