// Combining a stack of aligned frames pixel by pixel: the mean, the median, or the
// sigma-clipped mean after as many clipping passes as asked. The frames are read a
// band of rows at a time from a source: the mean holds running sums for one band,
// the median and the clipping band by band hold the band of every frame. The
// clipping pass by pass (for a caller that looks between the passes) holds the
// whole grid's results and limits besides, and keeps what it needs of the frames
// between the passes within the bound of one memory policy (stack_memory.h).
//
// The variance of the clipping passes is computed from sums of differences to the
// pixel's first value in double precision and limited to 0, so constant or nearly
// constant values give a standard deviation of 0, never a negative variance or a
// missing number; the limits stay floating-point values, never converted to
// integers.
#pragma once

#include "image/stack/combine/stack_memory.h"
#include "image/stack/frames/channel_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ProgressInfo;

// Values of the whole grid (or of a band of every frame): taken from whole 2 MB
// pages where the system offers them and left unset when sized, so that the
// combination fills (and first touches) them on all cores rather than having
// one thread clear hundreds of megabytes before the work starts.
template <class T> using StackValues = std::vector<T, ChannelAllocator<T>>;

// The samples of a frame that a source keeps in memory (one channel), as the
// combination takes them without asking the source row by row: the value of
// grid place (x, y) is the sample rows[(y − y0) × stride + x + dx] for x in
// [x0, x1) and y in [y0, y1); the frame does not cover any other place.
struct StackKeptSamples {
    const uint16_t* rows = nullptr;
    int64_t stride = 0;
    int32_t dx = 0;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The aligned frames of a stack. Values are channel-interleaved floats; a value
// that is not a number marks a place the frame does not cover (it is left out).
class StackFrameSource {
public:
    virtual ~StackFrameSource() = default;
    virtual int32_t Frames() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual int32_t Channels() const = 0;
    // Rows [y0, y0 + rows) of one frame into out (rows × width × channels values).
    // False when the frame cannot be read.
    virtual bool ReadRows(int32_t frame, int32_t y0, int32_t rows, float* out) = 0;
    // True when ReadRows may run for different frames at once on several
    // threads; the combinations that hold a band of every frame then read the
    // frames on all cores.
    virtual bool ConcurrentReads() const { return false; }
    // Said before a combination that reads every frame's rows again in each of
    // its passes: a source may keep what it reads from then on (as far as the
    // policy gives it room), so that the later passes read from memory what the
    // first read from disk. Until ForgetReadRows, which gives it back; the
    // policy outlives it.
    virtual void KeepReadRows(StackMemoryPolicy& /*memory*/) {}
    virtual void ForgetReadRows() {}
    // A frame whose rows are all kept: its samples, which give exactly the
    // values ReadRows gives. False for a frame not kept whole.
    virtual bool KeptSamples(int32_t /*frame*/, StackKeptSamples& /*kept*/) const { return false; }
};

enum class StackCombineMode : int32_t { Mean = 0, Median = 1, SigmaClip = 2, MeanDeviation = 3 };

// What happens after a frame could not be read: read it again, finish with the
// frames before it, or stop without a result.
enum class StackReadAnswer { Retry, Finish, Cancel };

// What the clipping modes report between their passes, and what they are told.
enum class StackPassAnswer { Next, Finish, Abandon };
struct StackPassState {
    int32_t pass = 0;     // 0: the first pass
    bool clipped = false; // the pass clipped (the first gives the plain mean without a start mean)
    bool last = false;    // the passes asked for are done, or the pass rejected nothing new
    // Mean deviation: the pass was skipped; everything (mean, counts, limits) is
    // the last completed pass's, and the next pass tests against that mean.
    bool skipped = false;
    int64_t rejected = 0; // values left out by the pass
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    // The pass's mean and (sigma clipping) standard deviation per value, laid out
    // as the result's; not a number where the pass kept nothing.
    const StackValues<float>* mean = nullptr;
    const StackValues<float>* sigma = nullptr;
    // The combination so far (its first mean and rejection map).
    const struct StackCombineResult* sums = nullptr;
    // The mean-deviation limits of the next pass; the caller may change them.
    double deviationHigh = 0.0;
    double deviationLow = 0.0;
};

struct StackCombineOptions {
    StackCombineMode mode = StackCombineMode::Mean;
    // Sigma clipping: values above mean + kappaHigh × sigma are rejected, and
    // below mean − kappaLow × sigma when kappaLow is above 0 (0: the upper side
    // only, for hot pixels, cosmic-ray hits and trails).
    double kappaHigh = 3.0;
    double kappaLow = 0.0;
    // Mean-deviation limits: after the plain mean, values of at least
    // mean × (1 + deviationHigh) are rejected, and of at most mean × (1 +
    // deviationLow) when deviationLow is above −1 (fractions: 0.1 is 10 %).
    double deviationHigh = 0.1;
    double deviationLow = -1.0;
    // Clipping passes at most (each computes new limits from the values the
    // earlier ones kept); fewer when a pass rejects nothing new.
    int32_t passes = 1;
    // Mean-deviation limits: the mean the first pass tests against (width ×
    // height × channels values, laid out as the result's), so that the first
    // pass is already a clipping pass; null: the first pass gives the plain mean.
    const std::vector<float>* startMean = nullptr;
    // Keep the mean of the first pass (before any clipping) in the result.
    bool keepFirstMean = false;
    // Keep, per value, the largest value the clipping rejected and its frame.
    bool rejectionMap = false;
    // Clipping pass by pass: fixed bounds, in bytes, of what is kept of the
    // frames between the passes (every frame's values of the places a later
    // pass can still change, and the frames' samples a source keeps); what does
    // not fit is read from the frames again. Unset, the memory policy chooses.
    StackKeepBounds keep;
    // Rows read at a time; 0 chooses about 4 million values per band and frame.
    int32_t bandRows = 0;
    // Advanced by one for every frame band read; a stop ends the combination
    // with `cancelled`. May be null.
    ProgressInfo* progress = nullptr;
    // Sigma clipping and mean-deviation limits: when set, every pass goes over
    // the whole image (so the mean and deviation of the whole image are known
    // between passes), and this is called after each pass on the calling
    // thread. The frames' values come from their files in the first pass and,
    // as far as the memory policy allows, from memory after it. Next runs another pass, Finish ends
    // with the pass's values, Abandon ends with `abandoned` and no values.
    std::function<StackPassAnswer(StackPassState&)> betweenPasses;
    // With betweenPasses and mean-deviation limits: asked after every band of a
    // pass after the first; true ends that pass at once as skipped.
    std::function<bool()> skipPass;
    // Asked after every frame band read (where skipPass is not): true ends the
    // combination with what has been added so far, and no part of the image
    // drops a frame it already holds. In a first pass, and in the band-by-band
    // modes, the bands finished hold every frame (as the pass gave them), the
    // running band and those below it the stack of the frames read so far in
    // the running band (the frames before the one read next), read again for
    // them; the result names the rows (wholeRows). In a later clipping pass
    // the bands that pass has finished hold its clipped mean of every frame,
    // the others (the running band too) the pass before's, and the result
    // names the rows (lastPassRows). The result then carries `finished`.
    std::function<bool()> finishNow;
    // Called on the calling thread when a frame cannot be read (null: the
    // combination ends with its error). Retry reads the frame again; Finish ends
    // as finishNow does, with the frames before the one that failed (in a later
    // clipping pass with every frame, as finishNow does there); Cancel
    // ends with `cancelled`. Nothing more than the running band is held
    // meanwhile.
    std::function<StackReadAnswer(int32_t frame)> readFailed;
};

struct StackCombineResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    StackValues<float> values;  // the combined value; not a number where no frame covered
    StackValues<uint16_t> used; // the number of frames that went into each value
    int64_t rejected = 0;       // values left out by clipping
    // The clipping passes: per frame the values its last completed pass left out.
    std::vector<int64_t> rejectedByFrame;
    // With keepFirstMean: the first pass's mean (not a number where no frame covered).
    StackValues<float> firstMean;
    // With rejectionMap: per value the largest rejected value (not a number where
    // none was rejected) and the index of the frame it came from.
    StackValues<float> rejectedMax;
    StackValues<int32_t> rejectedFrame;
    int32_t passesRun = 0;  // clipping passes that ran (sigma clipping)
    bool cancelled = false; // the progress asked to stop; no values
    bool abandoned = false; // the between-passes call ended the stack; no values
    bool finished = false;  // ended early by finishNow
    // With `finished`: the frames the values come from (with wholeRows, those
    // of the rows below them: the first framesUsed of the source).
    int32_t framesUsed = 0;
    // With `finished` in a first pass or a band-by-band mode: rows [0,
    // wholeRows), the bands finished before, hold every frame, the rows below
    // only the first framesUsed (0: every row holds the first framesUsed).
    int32_t wholeRows = 0;
    // With `finished` in a later sigma-clipping pass: rows [0, lastPassRows)
    // went through passesRun clipping passes, the rows below through one fewer
    // (0: every row through passesRun).
    int32_t lastPassRows = 0;
    const char* error = nullptr;
};

// A combination in steps, for a caller that keeps its window painted and its
// stop button working in between: each step combines one band of rows over
// every frame. The pass-by-pass clipping of a caller that looks between the
// passes combines one band of one pass per step, and asks between the passes
// in a step of its own. The steps give the values CombineStack gives.
class StackCombiner {
public:
    // The source and the callbacks of the options stay alive until the last step.
    StackCombiner(StackFrameSource& source, const StackCombineOptions& options);
    ~StackCombiner();
    StackCombiner(const StackCombiner&) = delete;
    StackCombiner& operator=(const StackCombiner&) = delete;
    // The next step; true when the combination has ended (finished, stopped or
    // failed: the result says which).
    bool Step();
    bool Done() const;
    // The number of steps the whole combination takes (pass by pass: those of
    // the passes asked for; the answers between them may ask for more or fewer).
    int32_t Steps() const;
    // The result, once Done.
    StackCombineResult Take();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Combines the frames of the source. Errors: "Das Bild enthält keine Daten!" for a
// source without frames or a frame that cannot be read, "Bildaddition
// abgebrochen: Nicht genug Speicher verfügbar!" when the band does not fit.
StackCombineResult CombineStack(StackFrameSource& source, const StackCombineOptions& options);

// The clipping statistics of one value stream (one pixel channel): sums of the
// differences to the first value, so the variance stays exact for constant values.
struct ClipMoments {
    double shift = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    uint32_t n = 0;

    // Computed without a branch, so that a loop over many values vectorises.
    double Mean() const {
        const double k = n;
        const double m = shift + s1 / k;
        return k != 0.0 ? m : 0.0;
    }
    // The population variance, never below 0; 0 without values (the sums are
    // 0 then, and 0 / 0 is not a number).
    double Variance() const {
        const double k = n;
        const double v = (s2 - s1 * s1 / k) / k;
        return v > 0.0 ? v : 0.0;
    }
};
