// Pixels without a usable value (cut from the sums of a master, outside its
// limits, accepted in no frame) filled from their neighbours: the list of such
// pixels (put in row order for the passes), the pass loop that fills them one
// channel at a time until no more can be filled, and the filler for arrays of
// dRGB16 pixels. The fillers for the accumulator's sums live with the accumulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Arry;
class ProgressInfo;

// One listed pixel: bit c of the mask = channel c is to be filled; in the
// deferred mode the high byte holds the channels that failed during the pass.
#pragma pack(push, 1)
struct FillPixel {
    int16_t x;
    uint16_t y;
    uint16_t mask;
};
#pragma pack(pop)
static_assert(sizeof(FillPixel) == 6);

// The list in the order the collectors produce it (rows ascending within a run),
// with the state of the running pass.
class FillPixelList {
public:
    void Add(int32_t x, int32_t y, uint32_t mask) {
        entries.push_back(FillPixel{int16_t(x), uint16_t(y), uint16_t(mask)});
    }
    int32_t Count() const { return int32_t(entries.size()); }
    const FillPixel& operator[](int32_t i) const { return entries[size_t(i)]; }
    void Clear() { entries.clear(); }

    // Whether (x, y) is still listed for the channel: the kept entries are looked
    // through backwards and the unprocessed ones forwards, each only within `rows`
    // rows of the entry being processed.
    bool IsListed(int32_t x, int32_t y, int32_t channel) const;
    // Puts the entries in row order (then by column), which the lookup relies on:
    // a mosaic's pixels are collected plane by plane, and without this a listed
    // neighbour in another plane would pass as a good one.
    void SortByRow();

    std::vector<FillPixel> entries;
    int32_t passCount = 0; // entries of the current pass
    int32_t next = 0;      // the next entry to process
    int32_t kept = 0;      // entries kept for the next pass (at the front)
    int32_t rows = 1;      // row window of the lookup
    int32_t currentRow = 0;
};

// What the pass loop needs of a filler: Gather(list, x, y, c) -> usable
// neighbours of the channel (near and far sums filled); Store(x, y, c); Finish(x,
// y) for a pixel whose channels all succeeded; Reset() before each pixel; and the
// highest channel index.
struct FillSums {
    int64_t nearSum = 0, farSum = 0;
    int32_t nearCount = 0, farCount = 0;
    int64_t nearWeight = 0, farWeight = 0;

    void Clear() { *this = FillSums{}; }
    int64_t Denominator() const { return 3 * int64_t(nearCount) + 2 * int64_t(farCount); }
    int64_t Value() const { return (3 * nearSum + 2 * farSum) / Denominator(); }
    int64_t Weight() const { return 3 * nearWeight + 2 * farWeight; }
};

// Flags of the pass loop.
enum : int32_t {
    kFillKeepFailed = 0x01,
    kFillWhileDecreasing = 0x02,
    kFillRelaxing = 0x04,
    kFillDeferred = 0x08,
    // Of the sum fillers: a neighbour serves when its count is not 0.
    kFillWeightedCounts = 0x80,
    // Of the sum fillers: mosaic sites filled from same-colour neighbours only.
    kFillSameColour = 0x100,
};

namespace fill_detail {
void BeginPass(ProgressInfo* progress, int32_t pass, int32_t count);
bool Tick(ProgressInfo* progress);
} // namespace fill_detail

// The pass loop: every listed pixel gets each of its channels (highest first)
// from its neighbours when enough are usable; failed ones are kept for further
// passes as the flags say. Returns the number of pixels left unfilled.
template <class Filler>
int32_t InterpolatePixelsPass(FillPixelList& list, Filler& filler, int32_t flags,
                              ProgressInfo* progress) {
    const int32_t keepBits = flags & 0xF;
    const bool deferred = (flags & kFillDeferred) != 0;
    int32_t need = (flags & kFillRelaxing) ? 8 : 1;
    list.rows = filler.HighestChannel() == 0 ? 2 : 1;
    list.SortByRow();
    int32_t previousFailed = list.Count();
    int32_t failed = 0;
    for (int32_t pass = 1;; ++pass) {
        const int32_t count = list.Count();
        list.passCount = count;
        list.next = 0;
        list.kept = 0;
        failed = 0;
        fill_detail::BeginPass(progress, pass, count);
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0 && i % 1000 == 0 && !fill_detail::Tick(progress)) return count - i + failed;
            const FillPixel entry = list.entries[size_t(i)];
            list.next = i + 1;
            list.currentRow = entry.y;
            filler.Reset();
            uint32_t lost = 0;
            for (int32_t c = filler.HighestChannel(); c >= 0; --c) {
                if (!(entry.mask & (1u << c))) continue;
                if (filler.Gather(list, entry.x, entry.y, c) < need)
                    lost |= 1u << c;
                else
                    filler.Store(entry.x, entry.y, c);
            }
            if (lost) ++failed;
            if (deferred) {
                FillPixel kept = entry;
                kept.mask = uint16_t((entry.mask & 0xFF) | (lost << 8));
                // A pixel filled in this pass stays listed (not usable) until the
                // pass ends; its channels are taken off then.
                list.entries[size_t(list.kept++)] = kept;
                if (!lost) filler.Finish(entry.x, entry.y);
            } else if (!lost) {
                filler.Finish(entry.x, entry.y);
            } else if (keepBits & (kFillKeepFailed | kFillWhileDecreasing | kFillRelaxing)) {
                FillPixel kept = entry;
                kept.mask = uint16_t(lost);
                list.entries[size_t(list.kept++)] = kept;
            }
        }
        if (!keepBits) return failed;
        if (deferred) {
            int32_t k = 0;
            for (int32_t i = 0; i < list.kept; ++i) {
                FillPixel e = list.entries[size_t(i)];
                if (e.mask >> 8) {
                    e.mask = uint16_t(e.mask >> 8);
                    list.entries[size_t(k++)] = e;
                }
            }
            list.kept = k;
        }
        list.entries.resize(size_t(list.kept));
        if (failed == 0) return 0;
        if ((flags & kFillRelaxing) && need > 1) {
            --need;
            previousFailed = failed;
            continue;
        }
        if (!(flags & (kFillWhileDecreasing | kFillRelaxing))) return failed;
        if (failed == previousFailed) return failed;
        previousFailed = failed;
    }
}

// Fills the listed pixels of a dRGB16 array (near: the four direct neighbours,
// far: the four diagonal ones). Returns the number left unfilled.
int32_t InterpolateRgbPixels(FillPixelList& list, Arry& image, int32_t flags,
                             ProgressInfo* progress);

// The text of the warning about pixels that could not be filled.
const char* FillWarningText(uint32_t unfilled, char* buffer, int32_t size);
