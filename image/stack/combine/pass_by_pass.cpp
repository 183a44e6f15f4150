// Clipping pass by pass: each pass goes over the whole image band by band and
// keeps per value only its limits (as the floats that accept the same values)
// and, with mean-deviation limits that may change between passes, the pass's
// mean; the passes give the same values as the band-by-band clipping. Where a
// band's values come from is a BandValues: the frames read (from their files,
// or from the samples the source keeps), or the values the first pass of sigma
// clipping kept of the places whose clipping had not settled. What may be kept
// of the frames is asked of one StackMemoryPolicy.
#include "image/stack/combine/pass_by_pass.h"

#include "image/stack/combine/stack_memory.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace stack_internal {
namespace {

using Keeper = StackMemoryPolicy::Keeper;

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
    // limits; false when a new chunk does not fit the room the policy gives
    // (whose bytes taken are added to `taken`) or memory.
    bool Add(size_t at, const float* v, size_t stride, int32_t frames, float lo, float hi,
             StackMemoryPolicy& memory, std::atomic<int64_t>& taken) {
        const size_t k = place.size() % kChunk;
        if (k == 0) {
            const int64_t bytes = ChunkBytes(frames);
            if (!memory.Take(Keeper::Places, bytes)) return false;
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
                memory.Give(Keeper::Places, bytes);
                return false;
            }
            taken += bytes;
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

// The values of the places not settled, band by band, as the first pass of
// sigma clipping builds them, and what the settled places count in every pass
// after (those settled in the running pass count from the next). Its room
// comes from the memory policy; when the values do not fit (or, band by band,
// are on course not to), they are dropped and the room given back.
class PlaceStore {
public:
    enum class State { Building, Complete, Dropped };

    PlaceStore(StackMemoryPolicy& memory, int64_t bands) : memory_(memory), bands_(size_t(bands)) {}

    bool Building() const { return state_ == State::Building; }
    bool Complete() const { return state_ == State::Complete; }
    // The first pass has ended with the store whole.
    void Close() {
        if (state_ == State::Building) state_ = State::Complete;
    }
    // Whether the band just built leaves the store on course to fit.
    bool Fits(int64_t bandsBuilt) const {
        return !full_ &&
               memory_.OnCourse(Keeper::Places, taken_, bandsBuilt, int64_t(bands_.size()));
    }
    void Drop() {
        state_ = State::Dropped;
        std::vector<std::vector<UnsettledValues>>().swap(bands_);
        settling = SettledCounts{};
        memory_.Give(Keeper::Places, taken_.exchange(0));
    }
    std::vector<UnsettledValues>& Band(int32_t index) { return bands_[size_t(index)]; }
    // Adds a place of the band being built; false (and full) when it does not fit.
    bool Add(UnsettledValues& into, size_t at, const float* v, size_t stride, int32_t frames,
             float lo, float hi) {
        if (!full_ && !into.Add(at, v, stride, frames, lo, hi, memory_, taken_)) full_ = true;
        return !full_;
    }
    bool Full() const { return full_; }

    SettledCounts settled, settling;

private:
    StackMemoryPolicy& memory_;
    std::vector<std::vector<UnsettledValues>> bands_;
    std::atomic<int64_t> taken_{0};
    std::atomic<bool> full_{false};
    State state_ = State::Building;
};

class PassClip;

// Where the values of a band of the running pass come from.
class BandValues {
public:
    virtual ~BandValues() = default;
    // Before the band's frames are taken: what can be read at once is read.
    virtual void Begin(const Band& /*band*/) {}
    // Frame f's values of the band: read, or (held in memory) only reported.
    // False when the combination stops (the reader says why).
    virtual bool Take(const Band& band, int32_t f) = 0;
    // The band's moments into the pass.
    virtual void Combine(const Band& band, PassClip& pass) = 0;
};

// The values of a band of the whole grid, a tile at a time.
class GridValues : public BandValues {
public:
    void Combine(const Band& band, PassClip& pass) override;
    // The tile [t, t + m) of the band, every frame's values `stride` apart;
    // `scratch` holds them where they are made for the tile.
    virtual const float* Tile(const Band& band, size_t t, size_t m, std::vector<float>& scratch,
                              size_t& stride) = 0;
};

// The frames' bands read from the source: every frame's, or those of the
// frames listed (the others' slots are left out).
class ReadValues final : public GridValues {
public:
    // `all` holds the bands read; kept from pass to pass, so that its pages are
    // taken once.
    ReadValues(BandReader& reader, std::vector<int32_t> frames, StackValues<float>& all)
        : reader_(reader), frames_(std::move(frames)), slot_(size_t(reader.source.Frames()), -1),
          all_(all) {
        for (size_t k = 0; k < frames_.size(); ++k)
            slot_[size_t(frames_[k])] = int32_t(k);
    }
    // The frames read at once on all cores where the source allows it; the
    // reports then come frame by frame, in order, from Take.
    void Begin(const Band& band) override {
        n_ = band.Size();
        all_.resize(n_ * frames_.size());
        read_.assign(slot_.size(), 0);
        if (frames_.size() > 1 && reader_.source.ConcurrentReads())
            ParallelLines(int64_t(frames_.size()), 1, [&](int64_t b, int64_t e) {
                for (int64_t k = b; k < e; ++k) {
                    const int32_t f = frames_[size_t(k)];
                    read_[size_t(f)] = reader_.source.ReadRows(f, band.y0, band.rows, Values(f));
                }
            });
    }
    bool Take(const Band& band, int32_t f) override {
        if (slot_[size_t(f)] < 0) return reader_.Report(f);
        return reader_.ReadInTurn(read_, f, band.y0, band.rows, Values(f));
    }
    const float* Tile(const Band& /*band*/, size_t t, size_t /*m*/, std::vector<float>& /*scratch*/,
                      size_t& stride) override {
        stride = n_;
        return all_.data() + t;
    }
    // Frame f's band, when it is read.
    float* Values(int32_t f) { return all_.data() + size_t(slot_[size_t(f)]) * n_; }

private:
    BandReader& reader_;
    std::vector<int32_t> frames_;
    std::vector<int32_t> slot_;
    std::vector<char> read_;
    StackValues<float>& all_;
    size_t n_ = 0;
};

// The frames whose samples the source keeps, turned into values a tile at a
// time in the worker's cache; the frames it does not keep whole are read.
class KeptSampleValues final : public GridValues {
public:
    KeptSampleValues(BandReader& reader, std::vector<StackKeptSamples> samples,
                     std::vector<char> kept, size_t row, StackValues<float>& all)
        : samples_(std::move(samples)), kept_(std::move(kept)), row_(row),
          read_(reader, NotKept(kept_), all) {}
    void Begin(const Band& band) override { read_.Begin(band); }
    bool Take(const Band& band, int32_t f) override { return read_.Take(band, f); }
    const float* Tile(const Band& band, size_t t, size_t m, std::vector<float>& scratch,
                      size_t& stride) override {
        const size_t frames = samples_.size();
        scratch.resize(frames * kTile);
        for (size_t f = 0; f < frames; ++f) {
            float* out = scratch.data() + f * kTile;
            if (kept_[f])
                KeptValues(samples_[f], row_, band.y0, t, m, out);
            else
                std::copy_n(read_.Values(int32_t(f)) + t, m, out);
        }
        stride = kTile;
        return scratch.data();
    }

private:
    static std::vector<int32_t> NotKept(const std::vector<char>& kept) {
        std::vector<int32_t> frames;
        for (size_t f = 0; f < kept.size(); ++f)
            if (!kept[f]) frames.push_back(int32_t(f));
        return frames;
    }

    std::vector<StackKeptSamples> samples_;
    std::vector<char> kept_;
    size_t row_;
    ReadValues read_;
};

// The values the first pass of sigma clipping kept of the places not settled.
class StoredValues final : public BandValues {
public:
    StoredValues(BandReader& reader, PlaceStore& store, int32_t bandRows)
        : reader_(reader), store_(store), bandRows_(bandRows) {}
    bool Take(const Band& /*band*/, int32_t f) override { return reader_.Report(f); }
    void Combine(const Band& band, PassClip& pass) override;

private:
    BandReader& reader_;
    PlaceStore& store_;
    int32_t bandRows_;
};

// The clipping passes one after the other over the whole image. It runs in
// steps: each combines one band of a pass, and the step after a pass's last
// band asks between the passes.
//
// Sigma clipping reads every frame once: the first pass keeps every frame's
// values of the places whose clipping has not settled (on star fields about a
// tenth of them), and the later passes combine those alone; a settled place
// keeps its value, limits and rejections, and adds what it counts to every
// later pass. Where they do not fit the memory policy's room, the first pass
// starts again with the limits of every place, and the source keeps the
// frames' samples as it reads them, within the same room; the later passes
// take those and read the frames it could not keep again. The mean-deviation
// limits, which the caller may change between passes, read every frame's
// bands in every pass, from the samples the source keeps where it can.
class PassClip final : public PassByPass {
public:
    PassClip(StackFrameSource& source, const StackCombineOptions& options, int32_t bandRows,
             StackCombineResult& result)
        : source_(source), options_(options), result_(result), bandRows_(bandRows),
          h_(source.Height()), frames_(source.Frames()),
          row_(size_t(source.Width()) * size_t(source.Channels())), n_(row_ * size_t(h_)),
          sigmaMode_(options.mode == StackCombineMode::SigmaClip),
          started_(options.startMean && options.mode == StackCombineMode::MeanDeviation),
          passes_(std::max(0, options.passes - (started_ ? 1 : 0))),
          bands_((h_ + bandRows - 1) / bandRows),
          skippable_(!sigmaMode_ && options.skipPass != nullptr),
          deviationHigh_(options.deviationHigh), deviationLow_(options.deviationLow),
          memory_(options.keep, frames_, int64_t(n_)), reader_{source, options.progress, nullptr,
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
                        NarrowDeviation(mean, options.deviationHigh, options.deviationLow, low_[i],
                                        high_[i]);
                }
            });
        if (store)
            store_ = std::make_unique<PlaceStore>(memory_, bands_);
        else if (!sigmaMode_)
            // Every pass reads every frame's bands: the source keeps them from
            // the first pass on where it can.
            source_.KeepReadRows(memory_);
    }
    ~PassClip() override { source_.ForgetReadRows(); }
    PassClip(const PassClip&) = delete;
    PassClip& operator=(const PassClip&) = delete;

    int32_t Steps() const override {
        return int32_t(std::min<int64_t>(INT32_MAX, (int64_t(passes_) + 1) * (bands_ + 1)));
    }

    Outcome Step(FinishRequest& finish) override {
        if (asking_) return Ask();
        if (y0_ == 0) BeginPass();
        if (!CombineBand(finish)) return Outcome::Stopped;
        if (store_ && store_->Building() && !store_->Fits(y0_ / bandRows_ + 1)) {
            // The first pass again from its first band, without the store.
            DropStore();
            y0_ = 0;
            return Outcome::Running;
        }
        y0_ += bandRows_;
        asking_ = skipped_ || y0_ >= h_;
        return Outcome::Running;
    }

    // The band's tiles of every frame's values (from `values`), with the
    // limits of the grid or, while the first pass of sigma clipping builds the
    // store, of the tile, keeping the places that have not settled.
    void CombineTiles(const Band& band, GridValues& values) {
        StackCombineResult& result = result_;
        const size_t at = size_t(band.y0) * row_;
        std::atomic<int64_t> kept{0}, total{0};
        std::mutex byFrameMutex;
        PlaceStore* store = store_ && store_->Building() ? store_.get() : nullptr;
        std::vector<UnsettledValues>* unsettled =
            store ? &store->Band(band.y0 / bandRows_) : nullptr;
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
            std::vector<float> scratch;
            // The first pass of sigma clipping: the tile's limits, which values
            // settled, and every frame's values and limits of the others.
            std::vector<float> tileLimits(store ? 2 * kTile : 0);
            std::vector<uint32_t> inside(store ? kTile : 0);
            std::vector<uint8_t> settled(store ? kTile : 0);
            SettledCounts settling;
            UnsettledValues left;
            // The band's map is made anew: a band the running pass has not
            // reached keeps the rejections of the pass before, as its values do.
            if (options_.rejectionMap) {
                std::fill(result.rejectedMax.begin() + std::ptrdiff_t(at + b),
                          result.rejectedMax.begin() + std::ptrdiff_t(at + e), kMissing);
                std::fill(result.rejectedFrame.begin() + std::ptrdiff_t(at + b),
                          result.rejectedFrame.begin() + std::ptrdiff_t(at + e), -1);
            }
            for (size_t t = b; t < e; t += kTile) {
                const size_t m = std::min(e, t + kTile) - t;
                moments.Clear(0, m);
                float* low = store ? tileLimits.data() : low_.data() + at + t;
                float* high = store ? tileLimits.data() + kTile : high_.data() + at + t;
                if (store) {
                    std::fill_n(low, m, -std::numeric_limits<float>::infinity());
                    std::fill_n(high, m, std::numeric_limits<float>::infinity());
                }
                size_t stride = 0;
                const float* v = values.Tile(band, t, m, scratch, stride);
                seen += moments.Gather(v, stride, frames_, m, low, high, rejectedHere.data());
                if (options_.rejectionMap)
                    MapRejected(v, stride, frames_, m, low, high,
                                result.rejectedMax.data() + at + t,
                                result.rejectedFrame.data() + at + t);
                moments.Statistics(m, mean, sd);
                for (size_t j = 0; j < m; ++j) {
                    k += moments.count[j];
                    TakeMoments(at + t + j, moments.count[j], mean[j], sd[j], low[j], high[j]);
                }
                if (store && !store->Full()) {
                    SettleTile(v, stride, frames_, m, low, high, moments.count, inside.data(),
                               settled.data(), settling);
                    for (size_t j = 0; j < m; ++j)
                        if (!settled[j] &&
                            !store->Add(left, at + t + j, v + j, stride, frames_, low[j], high[j]))
                            break;
                }
            }
            kept += k;
            total += seen;
            const std::lock_guard<std::mutex> lock(byFrameMutex);
            for (size_t f = 0; f < byFrame_.size(); ++f)
                byFrame_[f] += rejectedHere[f];
            CountLeft(band.y0, seen - k, rejectedHere, settling);
            if (store && !store->Full()) {
                store->settling.Add(settling);
                unsettled->push_back(std::move(left));
            }
        });
        kept_ += kept;
        total_ += total;
    }

    // The values of a band whose clipping has not settled, as a pass after the
    // first combines them; what settles now leaves them.
    void CombineUnsettled(int32_t y0, std::vector<UnsettledValues>& band,
                          SettledCounts& settlingAll) {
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
            kept_ += k;
            total_ += seen;
            for (size_t f = 0; f < byFrame_.size(); ++f)
                byFrame_[f] += rejectedHere[f];
            CountLeft(y0, seen - k, rejectedHere, settling);
            settlingAll.Add(settling);
        });
    }

private:
    // Adds what a worker rejected in the band from row `y0` (`rejected` in all,
    // per frame `byFrame`) less what of it settled (`settling`) to the band's
    // counts of the running pass; called under the merging lock.
    void CountLeft(int32_t y0, int64_t rejected, const std::vector<int64_t>& byFrame,
                   const SettledCounts& settling) {
        int64_t* left = bandLeft_.data() + size_t(y0 / bandRows_) * (size_t(frames_) + 1);
        left[0] += rejected - (settling.seen - settling.kept);
        for (size_t f = 0; f < byFrame.size(); ++f)
            left[f + 1] += byFrame[f] - (f < settling.byFrame.size() ? settling.byFrame[f] : 0);
    }

    void BeginPass() {
        StackCombineResult& result = result_;
        if (pass_ > 0 && store_) store_->Close();
        const bool fromStore = pass_ > 0 && store_ && store_->Complete();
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
                            NarrowDeviation(passMean_[i], deviationHigh_, deviationLow_, low_[i],
                                            high_[i]);
                });
            result.passesRun = pass_ + (started_ ? 1 : 0);
        } else if (started_) {
            result.passesRun = 1;
        }
        if (options_.progress) {
            options_.progress->SetRange(0, int32_t(std::min<int64_t>(INT32_MAX, bands_ * frames_)));
            options_.progress->SetPos(0);
        }
        kept_ = 0;
        total_ = 0;
        byFrame_.assign(size_t(frames_), 0);
        bandLeft_.assign(size_t(bands_) * (size_t(frames_) + 1), 0);
        skipped_ = false;
        values_.reset();
        if (fromStore) {
            store_->settled.Add(store_->settling);
            store_->settling = SettledCounts{};
            kept_ = store_->settled.kept;
            total_ = store_->settled.seen;
            for (size_t f = 0; f < store_->settled.byFrame.size(); ++f)
                byFrame_[f] = store_->settled.byFrame[f];
            values_ = std::make_unique<StoredValues>(reader_, *store_, bandRows_);
            StackValues<float>().swap(all_);
            return;
        }
        // After the first pass a source may hold frames' samples: the passes
        // then take them straight into the tiles, and read only the others.
        std::vector<StackKeptSamples> samples(static_cast<size_t>(frames_));
        std::vector<char> kept(size_t(frames_), 0);
        bool any = false;
        if (pass_ > 0 && source_.Channels() == 1)
            for (int32_t f = 0; f < frames_; ++f)
                any |= (kept[size_t(f)] = source_.KeptSamples(f, samples[size_t(f)])) != 0;
        if (any && std::count(kept.begin(), kept.end(), 1) == frames_)
            StackValues<float>().swap(all_); // nothing is read
        if (any)
            values_ = std::make_unique<KeptSampleValues>(reader_, std::move(samples),
                                                         std::move(kept), row_, all_);
        else
            values_ = std::make_unique<ReadValues>(reader_, AllFrames(), all_);
    }

    std::vector<int32_t> AllFrames() const {
        std::vector<int32_t> all(static_cast<size_t>(frames_));
        for (int32_t f = 0; f < frames_; ++f)
            all[size_t(f)] = f;
        return all;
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

    void AssignLimits() {
        AssignParallel(low_, n_, -std::numeric_limits<float>::infinity());
        AssignParallel(high_, n_, std::numeric_limits<float>::infinity());
    }

    // The values of the places not settled do not fit: the first pass starts
    // again with the limits of every place, and the later passes read the
    // frames again, from the samples the source keeps where they fit.
    void DropStore() {
        store_->Drop();
        store_.reset();
        AssignLimits();
        source_.KeepReadRows(memory_);
    }

    // Takes the band of every frame and gathers its moments; false when the
    // combination stops.
    bool CombineBand(FinishRequest& finish) {
        StackCombineResult& result = result_;
        const Band band{y0_, std::min(bandRows_, h_ - y0_), row_};
        const size_t at = size_t(y0_) * row_;
        values_->Begin(band);
        for (int32_t f = 0; f < frames_ && !skipped_; ++f) {
            if (!values_->Take(band, f)) {
                if (reader_.finishAsked && pass_ > 0)
                    finish = PassesSoFar();
                else if (reader_.finishAsked && (reader_.finishFrames > 0 || y0_ > 0))
                    finish = FirstPassSoFar(reader_.finishFrames);
                else if (reader_.stopped || reader_.finishAsked)
                    result.cancelled = true; // nothing read to finish with
                return false;
            }
            // A skip is asked for while the frames are read (the progress lets
            // the button's click through), so it stops the pass there.
            if (pass_ > 0 && skippable_) {
                skipped_ = options_.skipPass();
            } else if (options_.finishNow && options_.finishNow()) {
                finish = pass_ > 0 ? PassesSoFar() : FirstPassSoFar(f + 1);
                return false;
            }
        }
        if (skipped_) return true;
        values_->Combine(band, *this);
        if (pass_ == 0 && !started_ && options_.keepFirstMean)
            ForValues(band, [&](size_t b, size_t e) {
                std::copy(result.values.begin() + std::ptrdiff_t(at + b),
                          result.values.begin() + std::ptrdiff_t(at + e),
                          result.firstMean.begin() + std::ptrdiff_t(at + b));
            });
        return true;
    }

    // Finished in a later clipping pass: the values stay as they are, every
    // frame's in every row (what this pass has not combined yet the pass before
    // it has), so that no part of the image loses frames it had.
    // Its counts likewise: the bands it combined count its rejections, the
    // bands below those of the last completed pass.
    FinishRequest PassesSoFar() {
        StackCombineResult& result = result_;
        if (lastBandLeft_.size() == bandLeft_.size()) {
            result.rejected = total_ - kept_;
            result.rejectedByFrame = byFrame_;
            const size_t stride = size_t(frames_) + 1;
            for (size_t b = size_t(y0_ / bandRows_); b < size_t(bands_); ++b) {
                const int64_t* left = lastBandLeft_.data() + b * stride;
                result.rejected += left[0];
                for (size_t f = 0; f < size_t(frames_); ++f)
                    result.rejectedByFrame[f] += left[f + 1];
            }
        }
        return FinishRequest{pass_, frames_, true, y0_};
    }

    // Finished in the first pass with `frames` frames read of the running band:
    // the bands finished keep the first pass's values of every frame, and what
    // they left out.
    FinishRequest FirstPassSoFar(int32_t frames) {
        result_.rejected = total_ - kept_;
        return FinishRequest{pass_, frames, false, y0_};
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
            lastBandLeft_ = bandLeft_;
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
    StackMemoryPolicy memory_;
    // The bands the running pass reads of every frame (or of those not kept).
    StackValues<float> all_;
    // Sigma clipping: the values of the places not settled, while they fit.
    std::unique_ptr<PlaceStore> store_;
    // Where the running pass takes its bands' values from.
    std::unique_ptr<BandValues> values_;
    BandReader reader_;
    StackValues<float> keptLow_, keptHigh_, keptValues_;
    StackValues<double> keptMean_;
    StackValues<uint16_t> keptUsed_;
    int64_t keptRejected_ = 0;
    int64_t keptBefore_ = -1;
    // The running pass: its number, next band, what it kept and saw, the values
    // of each frame it rejects, and whether it was skipped or its caller is
    // asked next.
    int32_t pass_ = 0;
    int32_t y0_ = 0;
    int64_t kept_ = 0;
    int64_t total_ = 0;
    std::vector<int64_t> byFrame_;
    // Per band of the running pass (and of the last completed one) what it
    // rejected of the places whose clipping has not settled: the count, then
    // per frame. A settled place's rejections stay in every later pass's counts.
    std::vector<int64_t> bandLeft_, lastBandLeft_;
    bool skipped_ = false;
    bool asking_ = false;
};

void GridValues::Combine(const Band& band, PassClip& pass) {
    pass.CombineTiles(band, *this);
}

void StoredValues::Combine(const Band& band, PassClip& pass) {
    pass.CombineUnsettled(band.y0, store_.Band(band.y0 / bandRows_), store_.settling);
}

} // namespace

std::unique_ptr<PassByPass> MakePassByPass(StackFrameSource& source,
                                           const StackCombineOptions& options, int32_t bandRows,
                                           StackCombineResult& result) {
    return std::make_unique<PassClip>(source, options, bandRows, result);
}

} // namespace stack_internal
