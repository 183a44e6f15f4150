// The sum image's finishing steps of master frames: the bright-pixel cut while
// frames are added, channel means, the lists of pixels beyond limits or without
// frames and their filling, the restoration of cut hot pixels, scaling, window
// filters, demosaicing and merging of the sums, and the polynomial smoothing of
// flats.
#include "image/calib/masters/sum_image.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_filter.h"
#include "core/arrays/arry_poly.h"
#include "core/datasets/dset.h"
#include "core/progress/progress_info.h"
#include "image/calib/masters/fill_pixels.h"
#include "image/calib/masters/hires_iter.h"
#include "image/calib/masters/master_rows_p.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/surface_fit.h"
#include "image/calib/fits/tile_walker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using master_rows::PixelRows;
using master_rows::Words;

namespace {

// The fallible steps below return a pointer to constant text such as this one: nullptr means
// success, and the caller must not free it.
const char* const kFrameSizeText = "Bildgröße passt nicht!";
const char* const kDarkSizeText = "Die Dunkelbildgröße passt nicht zur Bildgröße!";
const char* const kDarkHalfSizeText = "Die Dunkelbildgröße passt nicht zur Bildgröße!\n(Achtung: "
                                      "Darks werden nicht vorab Bayer-dekodiert!)";
const char* const kPolyFailed = "Der Polynomfit konnte nicht durchgeführt werden!";
const char* const kTileFitFailed =
    "Ein Polynomfit in einem Abschnitt konnte nicht durchgeführt werden!";
const char* const kInnerTileTooSmall =
    "Die innere Kachelgröße muss die Polynomordnung übertreffen!";
constexpr double kWordMax = 4294967295.0;

// The site colour of a mosaic of phase p (0 red, 1 green, 2 blue).
int32_t SiteColour(int32_t x, int32_t y, int32_t p) {
    return BayerPhase::FromCode(p).ColourAt(x, y);
}

// Turns a computed value into a sum word. The test is written as !(v > 0) so that NaN also gives
// 0, and the upper bound is checked before the cast because converting a double beyond the 32-bit
// range is undefined. Fractions are cut off: 7.9 becomes 7.
uint32_t ClampWord(double v) {
    if (!(v > 0)) return 0;
    return v >= kWordMax ? 0xFFFFFFFFu : uint32_t(v);
}

} // namespace

// Adds one frame to the sums, leaving out values that are too bright. The first frame fixes the
// image size. All size checks come before the first pixel is touched, so a refused frame adds
// nothing and is not counted in frames.
const char* SumImage::AddCutFrame(const Arry& frame) {
    PixelRows f;
    if (!f.Attach(frame) || f.w <= 0 || f.h <= 0) return kFrameSizeText;
    if (sums.empty()) {
        if (!Allocate(f.w, f.h)) return kFrameSizeText;
    } else if (f.w != width || f.h != height) {
        return kFrameSizeText;
    }
    PixelRows d;
    const bool dark = referenceDark != nullptr;
    // A dark of exactly half the width and height gets its own message.
    if (dark && (!d.Attach(*referenceDark) || d.w != f.w || d.h != f.h))
        return d.w * 2 == f.w && d.h * 2 == f.h ? kDarkHalfSizeText : kDarkSizeText;
    const int32_t n = lastChannel;
    // A negative cutMode means mosaic data and carries the phase as -1 - cutMode: -1 is phase 0,
    // -4 is phase 3. Otherwise cutMode is the limit for the mean of the channels.
    if (cutMode < 0) {
        const int32_t p = -1 - cutMode;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t* w = Words(sums[size_t(y) * width + x]);
                const int64_t v = f.Get(x, y).r;
                const int64_t d0 = dark ? d.Get(x, y).r : 0;
                // The dark only takes part in the decision; the value added is the raw one. With a
                // limit of 1000, a value of 1500 over a dark of 600 passes as 900 and adds 1500 to
                // word 0.
                if (cutLimit[SiteColour(x, y, p)] < v - d0) {
                    // A cut value is not lost: words 1 and 2, free in a mosaic, collect the sum
                    // and the number of cut values, so that RestoreCutValues can put them back.
                    w[1] += uint32_t(v);
                    w[2] += 1;
                } else {
                    w[0] += uint32_t(v);
                    w[3] += 1;
                }
            }
    } else {
        // The sum of the channels is compared with the limit times the number of channels, which
        // saves a division: with three channels and cutMode 5000 the pixel drops out above 15000.
        const int64_t A = int64_t(n + 1) * cutMode;
        int32_t largest = 0;
        for (int32_t i = 0; i <= n; ++i)
            largest = std::max(largest, cutLimit[i]);
        // One limit above 65279 switches off the test by single channels for the whole frame; only
        // the mean then decides.
        const bool meanOnly = largest > 65279;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                HiRes& cell = sums[size_t(y) * width + x];
                const dRGB16 v = f.Get(x, y);
                const dRGB16 dv = dark ? d.Get(x, y) : MakeRGB16(0, 0, 0);
                int64_t s = 0;
                int32_t over = 0;
                for (int32_t i = 0; i <= n; ++i) {
                    // Signed, because a dark can be brighter than the frame at a pixel; such a
                    // negative difference lowers the sum tested against A.
                    const int64_t e = int64_t(v.Word(i)) - (dark ? dv.Word(i) : 0);
                    s += e;
                    if (e > cutLimit[i]) ++over;
                }
                // The pixel drops out of this frame when its mean is too high or when every
                // channel exceeds its own limit; one bright channel alone does not suffice. All
                // channels are skipped together because they share one count.
                if (s > A || (!meanOnly && over > n)) continue;
                uint32_t* w = Words(cell);
                for (int32_t i = 0; i <= n; ++i)
                    w[i] += v.Word(i);
                ++cell.count;
            }
    }
    ++frames;
    return nullptr;
}

// Means of the words as they stand, without dividing by the pixels' counts. For a mosaic (p >= 0)
// word 0 is averaged for each of the four positions, which are then assigned to colours. A channel
// without any counted pixel gets 0.
void SumImage::ChannelMeans(double means[3], int32_t p, const FillPixelList* leaveOut) const {
    // The listed channels of each pixel (word 0 of a mosaic); they do not count.
    std::vector<uint8_t> listed;
    if (leaveOut && leaveOut->Count() > 0) {
        listed.assign(sums.size(), 0);
        // Several entries for the same pixel combine their bits, and entries outside the image are
        // passed over. The row needs no test against 0 because it is stored unsigned.
        for (const FillPixel& e : leaveOut->entries)
            if (e.x >= 0 && e.x < width && e.y < height)
                listed[size_t(e.y) * width + e.x] |= uint8_t(e.mask & 7);
    }
    // Blocks of 10000 pixels keep the double sums exact on large images. Slot k
    // is channel k of colour sums and mosaic position k of a mosaic.
    double total[4] = {0, 0, 0, 0};
    int64_t count[4] = {0, 0, 0, 0};
    double block[4] = {0, 0, 0, 0};
    int32_t inBlock = 0;
    const auto flush = [&] {
        for (int32_t k = 0; k < 4; ++k) {
            total[k] += block[k];
            block[k] = 0;
        }
        inBlock = 0;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const uint32_t* w = Words(sums[i]);
            const uint32_t skip = listed.empty() ? 0u : listed[i];
            if (p < 0) {
                for (int32_t k = 0; k < 3; ++k) {
                    if (skip & (1u << k)) continue;
                    block[k] += w[k];
                    ++count[k];
                }
            } else if (!(skip & 1u)) {
                // Row parity times two plus column parity: (1, 0) is position 1 and (0, 1) is
                // position 2. ScaleBayerPositions numbers its factors the same way.
                const int32_t pos = 2 * (y & 1) + (x & 1);
                block[pos] += w[0];
                ++count[pos];
            }
            if (++inBlock == 10000) flush();
        }
    // Adds the last, partly filled block: of 25000 pixels, 5000 are still waiting in it after the
    // loop.
    flush();
    if (p < 0) {
        for (int32_t k = 0; k < 3; ++k)
            means[k] = count[k] ? total[k] / double(count[k]) : 0.0;
        return;
    }
    double green = 0;
    int32_t greens = 0;
    for (int32_t pos = 0; pos < 4; ++pos) {
        // The greens are averaged as two position means, not over all their pixels, so both
        // positions weigh the same even when more pixels of one are left out: 100 from 10 pixels
        // and 200 from 1000 give 150.
        const double m = count[pos] ? total[pos] / double(count[pos]) : 0.0;
        const int32_t colour = SiteColour(pos & 1, pos >> 1, p);
        if (colour == 1) {
            green += m;
            ++greens;
        } else {
            means[colour] = m;
        }
    }
    means[1] = greens ? green / greens : 0.0;
}

// Appends the pixels with a word outside its limits to the list, which is not cleared first; only
// the two counters start at 0. The limits themselves are still inside. The mask selects the
// colours that are tested.
void SumImage::CollectOutside(FillPixelList& list, const int64_t low[3], const int64_t high[3],
                              int32_t p, uint32_t mask, int32_t& below, int32_t& above) const {
    below = above = 0;
    // A pixel is listed once with the bits of both sides and counted once: if one channel is too
    // low and another too high, it counts as below.
    const auto add = [&](const HiResIter& it, uint32_t lowBits, uint32_t highBits) {
        if (!(lowBits | highBits)) return;
        list.Add(it.Coordinate(0), it.Coordinate(1), lowBits | highBits);
        if (lowBits)
            ++below;
        else
            ++above;
    };
    // The cursors want a writable pointer; the walks here only read through it.
    HiRes* data = const_cast<HiRes*>(sums.data());
    if (p >= 0) {
        // A mosaic plane by plane (red, green, blue, the second green), each row
        // by row: word 0 against the limits of the plane's colour.
        HiResBayerIter it(data, width, height, p);
        for (int32_t k = 0; k < 4; ++k) {
            if (!it.SelectPlane(k)) continue;
            const int32_t c = it.LimitColour();
            if (!(mask & (1u << c))) continue;
            do {
                const uint32_t v = it.Pixel().r;
                // The entry always names channel 0, whatever the site's colour, because a mosaic
                // keeps its value in word 0 and the filler works on that word.
                add(it, v < low[c] ? 1u : 0u, v > high[c] ? 1u : 0u);
            } while (it.Next());
        }
        return;
    }
    const int32_t n = lastChannel;
    HiResIter it;
    it.Init(data, width, height);
    // The loop reads a pixel before it asks for the next, so an empty image has to leave here.
    if (it.end) return;
    do {
        const uint32_t* w = Words(it.Pixel());
        uint32_t lowBits = 0, highBits = 0;
        for (int32_t k = 0; k <= n; ++k) {
            if (!(mask & (1u << k))) continue;
            if (w[k] < low[k]) lowBits |= 1u << k;
            if (w[k] > high[k]) highBits |= 1u << k;
        }
        add(it, lowBits, highBits);
    } while (it.Next());
}

// Lists every pixel accepted in fewer than c frames. The mask 7 names all three channels; for a
// mosaic the pass loop starts at channel 0 and ignores the higher bits. The result is the length
// of the whole list, including entries that were there before.
int32_t SumImage::CollectUncounted(FillPixelList& list, uint32_t c) const {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (sums[size_t(y) * width + x].count < c) list.Add(x, y, 7);
    return list.Count();
}

// Gives mosaic pixels accepted in at most R frames their cut values back. With R = 0, a pixel cut
// in all of 20 frames goes from count 0 to 20 and regains its full sum. It needs words 1 and 2 as
// AddCutFrame left them, so it must run before DemosaicSums overwrites them. Returns the number of
// pixels at or below R.
int32_t SumImage::RestoreCutValues(uint32_t R) {
    int32_t k = 0;
    for (HiRes& cell : sums) {
        if (cell.count > R) continue;
        uint32_t* w = Words(cell);
        w[0] += w[1];
        w[3] += w[2];
        // Cleared so that a second call cannot add the same values again.
        w[1] = w[2] = 0;
        ++k;
    }
    return k;
}

// Sets every pixel accepted in at most R frames to the level v. The count becomes 1, so v stands
// as the value of a single frame and dividing by the count leaves it unchanged. Returns how many
// pixels were set.
int32_t SumImage::SetHotLevel(uint32_t R, uint32_t v) {
    int32_t k = 0;
    for (HiRes& cell : sums) {
        if (cell.count > R) continue;
        uint32_t* w = Words(cell);
        cell.count = 1;
        w[0] = v;
        if (lastChannel == 2) w[1] = w[2] = v;
        ++k;
    }
    return k;
}

// Scales one colour word of every pixel and leaves the counts alone; c must stay within 0 to 2,
// since word 3 is the count. Results are cut to whole numbers and held within 32 bits.
void SumImage::ScaleChannel(int32_t c, double f) {
    for (HiRes& cell : sums)
        Words(cell)[c] = ClampWord(Words(cell)[c] * f);
}

void SumImage::ScaleBayerPositions(const double f[4]) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Factors go by position in the 2 × 2 cell, not by colour, so the two greens can be
            // scaled differently.
            const double k = f[2 * (y & 1) + (x & 1)];
            if (k == 1.0) continue;
            uint32_t& w = Words(sums[size_t(y) * width + x])[0];
            w = ClampWord(w * k);
        }
}

// Runs a window filter in place over the channels chosen by the mask, where -1 means all. The
// count parameter matters to the median only.
void SumImage::FilterChannels(int32_t mask, int32_t w, int32_t h, bool median, int32_t count) {
    if (sums.empty()) return;
    // The windows combine words of neighbouring pixels, and a sum of 3000 from three frames could
    // not be compared with 2000 from two.
    DivideByCounts();
    Arr2DIter cursor;
    cursor.InitRaw(reinterpret_cast<char*>(sums.data()), width, height, sizeof(HiRes),
                   int64_t(sizeof(HiRes)) * width);
    for (int32_t i = 0; i <= std::min(lastChannel, 2); ++i) {
        if (mask != -1 && !(mask & (1 << i))) continue;
        if (median) {
            RunningMedianFilter32 filter(w, h, cursor, i);
            filter.Run(std::max(count, 1), 0);
        } else {
            RunningMeanFilter32 filter(w, h, cursor, i);
            filter.Run(-1);
        }
    }
}

// Turns a mosaic in word 0 into three colour words per pixel. The counts stay as they are, and
// setting lastChannel to 2 at the end makes the later steps treat the sums as colour.
void SumImage::DemosaicSums(int32_t p) {
    if (sums.empty()) return;
    // Word 0 is overwritten as the loop proceeds, while later pixels still need the original
    // samples of their neighbours, hence the copy.
    std::vector<uint32_t> samples(sums.size());
    for (size_t i = 0; i < sums.size(); ++i)
        samples[i] = sums[i].r;
    // The mean of the samples of each colour among the pixel and its eight
    // neighbours: inside the image exactly the bilinear estimate of a mosaic.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint64_t total[3] = {0, 0, 0};
            uint32_t number[3] = {0, 0, 0};
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= height) continue;
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t xx = x + dx;
                    if (xx < 0 || xx >= width) continue;
                    const int32_t k = SiteColour(xx, yy, p);
                    total[k] += samples[size_t(yy) * width + xx];
                    ++number[k];
                }
            }
            uint32_t* w = Words(sums[size_t(y) * width + x]);
            const int32_t own = SiteColour(x, y, p);
            // The pixel's own colour keeps its sample exactly. A red site inside the image takes
            // green from four direct and blue from four diagonal neighbours; in a corner only two
            // greens and one blue remain. A colour absent from the window, as in an image one
            // pixel wide, becomes 0.
            for (int32_t k = 0; k < 3; ++k)
                w[k] = k == own    ? samples[size_t(y) * width + x]
                       : number[k] ? uint32_t(total[k] / number[k])
                                   : 0;
        }
    lastChannel = 2;
}

// Puts the sum of the masked channels divided by n into word 0: mask 7 and n = 3 turn 300, 600 and
// 900 into 600. The sum needs 64 bits, and n must not be smaller than the number of masked
// channels if the quotient is to fit the word for every input. Words 1 and 2 keep their old
// contents but no longer count as channels.
void SumImage::MergeChannels(uint32_t mask, int32_t n) {
    if (n <= 0) return;
    for (HiRes& cell : sums) {
        uint32_t* w = Words(cell);
        uint64_t s = 0;
        for (int32_t k = 0; k < 3; ++k)
            if (mask & (1u << k)) s += w[k];
        w[0] = uint32_t(s / uint64_t(n));
    }
    lastChannel = 0;
}

namespace {

// Fills listed pixels of the sums: red and blue sites (and every pixel without a
// mosaic) from the direct neighbours s away (near) and the diagonal ones (far),
// green sites of a mosaic from the diagonal neighbours (near) and those two away
// along the axes (far). The count of a filled pixel becomes the weighted mean of
// its neighbours' counts. A neighbour serves when it is not listed for the
// channel, or with weighted counts when its count is not 0 (a pixel filled in
// this pass serves at once, whatever the pass mode).
class SumFiller {
public:
    SumFiller(std::vector<HiRes>& sums, int32_t width, int32_t height, int32_t last, int32_t p,
              bool sameColourOnly, bool weighted)
        : sums_(sums), width_(width), height_(height), last_(last), weighted_(weighted) {
        if (p >= 0) {
            // Same-colour filling keeps the step of 2 but drops the phase, so every site, green
            // included, is treated like red and blue and takes only neighbours two away.
            phase_ = sameColourOnly ? -1 : ((p & 1) + ((p >> 1) & 1));
            step_ = 2;
        }
    }
    int32_t HighestChannel() const { return last_; }
    void Reset() { countSum_ = weightSum_ = 0; }
    // Collects the neighbours of one channel into sums and returns how many serve, at most 8.
    // Store uses these sums, so it must follow the Gather of the same pixel and channel directly.
    int32_t Gather(const FillPixelList& list, int32_t x, int32_t y, int32_t c) {
        sums.Clear();
        // In phase 0 the sites with x + y even are green, such as (0, 0) and (1, 1). Their nearest
        // neighbours of the same colour lie on the diagonals, so near and far sets change places.
        const bool green = phase_ >= 0 && ((x + y + phase_) & 1) == 0;
        const int32_t s = step_;
        const int32_t diag[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const int32_t axis[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        const int32_t nearStep = green ? 1 : s, farStep = green ? 2 : s;
        const auto& nearSet = green ? diag : axis;
        const auto& farSet = green ? axis : diag;
        for (const auto& d : nearSet)
            Take(list, x + d[0] * nearStep, y + d[1] * nearStep, c, true);
        for (const auto& d : farSet)
            Take(list, x + d[0] * farStep, y + d[1] * farStep, c, false);
        return sums.nearCount + sums.farCount;
    }
    // Near neighbours weigh 3 and far ones 2: two near with sum 300 and two far with sum 400 give
    // (900 + 800) / 10 = 170. At least one neighbour is required, or the division is by 0; the
    // pass loop ensures this by asking for one or more.
    void Store(int32_t x, int32_t y, int32_t c) {
        Words(sums_[size_t(y) * width_ + x])[c] = uint32_t(sums.Value());
        countSum_ += sums.Denominator();
        weightSum_ += sums.Weight();
    }
    // Sets the count from the channels stored since Reset. It is at least 1, so the filled pixel
    // can be divided by its count and passes the weighted test as a neighbour.
    void Finish(int32_t x, int32_t y) {
        const int64_t count = countSum_ ? weightSum_ / countSum_ : 1;
        sums_[size_t(y) * width_ + x].count = uint32_t(std::max<int64_t>(count, 1));
    }

private:
    void Take(const FillPixelList& list, int32_t x, int32_t y, int32_t c, bool near) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        const HiRes& cell = sums_[size_t(y) * width_ + x];
        // The weighted test reads the counts and ignores the list; the other relies on the list
        // being in row order.
        if (weighted_ ? cell.count == 0 : list.IsListed(x, y, c)) return;
        if (near) {
            sums.nearSum += Words(cell)[c];
            sums.nearWeight += cell.count;
            ++sums.nearCount;
        } else {
            sums.farSum += Words(cell)[c];
            sums.farWeight += cell.count;
            ++sums.farCount;
        }
    }

    std::vector<HiRes>& sums_;
    int32_t width_, height_, last_;
    bool weighted_;
    int32_t phase_ = -1; // x + y phase parity of the mosaic, -1: none
    int32_t step_ = 1;
    int64_t countSum_ = 0, weightSum_ = 0;
    // The neighbours found by the latest Gather; not to be confused with sums_, the image itself.
    FillSums sums;
};

// One coordinate axis of the whole-image fits: n values from -e to +e.
Arry Axis(int32_t n, double e) {
    Arry a;
    a.Construct1D(kArryDouble, n);
    double* v = reinterpret_cast<double*>(a.FirstPtr());
    // Five values with e = 1 are -1, -0.5, 0, 0.5 and 1. A single value sits at 0, since the
    // spacing formula would divide by 0.
    for (int32_t i = 0; i < n; ++i)
        v[i] = n > 1 ? -e + 2.0 * e * i / (n - 1) : 0.0;
    return a;
}

Arry Grid(int32_t w, int32_t h) {
    Arry a;
    const int32_t sizes[2] = {w, h};
    a.ConstructN(kArryDouble, 2, sizes);
    return a;
}

// The doubles of a two-dimensional array by column and row.
struct DoubleGrid {
    // The cursor stays on the first element and serves only for its address and byte steps, so the
    // array must outlive the grid. Elements are writable even when the array was passed as const.
    explicit DoubleGrid(const Arry& a) { it.Init(&a); }
    double& operator()(int32_t x, int32_t y) const {
        return *reinterpret_cast<double*>(it.ptr + x * it.axis[0].step + y * it.axis[1].step);
    }
    Arr2DIter it;
};

} // namespace

int32_t SumImage::InterpolateSumPixels(FillPixelList& list, int32_t p, int32_t flags,
                                       ProgressInfo* progress) {
    if (sums.empty()) return list.Count();
    // Same-colour filling belongs to the listed-pixel test only.
    const bool weighted = (flags & kFillWeightedCounts) != 0;
    SumFiller filler(sums, width, height, lastChannel, p,
                     !weighted && (flags & kFillSameColour) != 0, weighted);
    // Only the low four bits steer the passes. With none of them set there is a single pass, and
    // the list keeps all its entries, merely sorted.
    return InterpolatePixelsPass(list, filler, flags & 0xF, progress);
}

// Replaces the chosen channels by fitted polynomial surfaces of order n: one over the whole image
// when b <= 0 or radial is set, otherwise blended tiles of a size derived from b. Returns nullptr
// on success or when there is nothing to do, a text on failure, and an empty text when the user
// stops the tile fit.
const char* SumImage::FitMasterPolynomials(int32_t mask, int32_t n, int32_t b, bool radial,
                                           ProgressInfo* progress) {
    if (sums.empty() || n <= 0) return nullptr;
    // The fit must see values per frame; raw sums would show steps wherever neighbouring pixels
    // were accepted in different numbers of frames.
    DivideByCounts();
    const int32_t W = width, H = height;
    std::vector<int32_t> channels;
    for (int32_t i = 0; i <= std::min(lastChannel, 2); ++i)
        if (mask == -1 || (mask & (1 << i))) channels.push_back(i);
    const auto load = [&](int32_t c, Arry& z) {
        const DoubleGrid v(z);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                v(x, y) = Words(sums[size_t(y) * W + x])[c];
    };
    const auto store = [&](int32_t c, const Arry& z) {
        const DoubleGrid v(z);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                Words(sums[size_t(y) * W + x])[c] = ClampWord(v(x, y));
    };

    if (b <= 0 || radial) {
        // The row axis is shortened by H / W so that a pixel step is nearly the same length both
        // ways and circles stay round: 3000 × 2000 pixels give ±1 and about ±0.667.
        const Arry X = Axis(W, 1.0), Y = Axis(H, double(H) / W);
        std::vector<Arry> fitted(channels.size());
        for (size_t k = 0; k < channels.size(); ++k) {
            Arry z = Grid(W, H);
            load(channels[k], z);
            if (radial) {
                d2DSet set;
                set.SetArrays(&X, &Y, nullptr, 0);
                Arry coeffs;
                if (const char* message = FitRadialPolynomial(set, z, coeffs, n, 0.0, progress))
                    return message;
                EvalRadialPolynomialArr(X, Y, fitted[k], coeffs);
            } else {
                // A polynomial of order n in two variables has (n + 1)(n + 2) / 2 terms: 6 for
                // order 2, 10 for order 3.
                std::vector<double> c(size_t((n + 1) * (n + 2) / 2), 0.0);
                try {
                    PolyFit2DCoeffsInto(X, Y, z, n, c.data());
                } catch (...) {
                    return kPolyFailed;
                }
                PolyEvalGrid(X, Y, fitted[k], c.data(), n);
            }
        }
        // Stored only after every channel has been fitted, so a failure in a later channel leaves
        // no mixture of fitted and unfitted channels.
        for (size_t k = 0; k < channels.size(); ++k)
            store(channels[k], fitted[k]);
        return nullptr;
    }

    // With b = 80 both axes start from 80, 50 and 10; PartitionFit then treats each for its own
    // image size, so the two records may differ afterwards.
    FitTileRecord rx{b, b - 3 * (b / 8), b / 8}, ry = rx;
    PartitionFit(rx, W);
    PartitionFit(ry, H);
    // What remains of a tile without its two margins must be larger than the order: a length of 80
    // with margins of 10 leaves 60.
    if (uint32_t(n) >= uint32_t(rx.length - 2 * rx.margin) ||
        uint32_t(n) >= uint32_t(ry.length - 2 * ry.margin))
        return kInnerTileTooSmall;
    const int64_t tiles = TileWalker::Count(rx, ry, W, H);
    // One step for each tile of each channel, matching the single Advance at the head of the tile
    // loop.
    const int32_t total = int32_t(tiles * int64_t(channels.size()));
    if (progress) {
        progress->SetTotalFormat("%%d von %d Polynomen berechnet", total);
        progress->SetRange(0, total);
        progress->SetPos(0);
    }
    // From here to the end of the tile fit the counts hold the sums of the blending weights. The
    // frame counts are no longer needed, as the words have already been divided.
    for (HiRes& cell : sums)
        cell.count = 0;
    std::vector<double> blended(size_t(W) * H);
    const int32_t k = (n + 1) * (n + 2) / 2;
    // The tile weights are the same for every channel, so they are summed in the first one only;
    // with three channels the divisor would otherwise triple and the surfaces come out too dark.
    bool first = true;
    for (int32_t c : channels) {
        std::fill(blended.begin(), blended.end(), 0.0);
        TileWalker walker;
        walker.Start(rx, ry, W, H);
        do {
            if (progress && !progress->Advance(1)) return "";
            const TileWalker::Axis& ax = walker.X();
            const TileWalker::Axis& ay = walker.Y();
            // Each tile is fitted in its own coordinates from -5 to +5, whatever its length; the
            // evaluation below must use the same axes.
            const Arry X = Axis(ax.length, 5.0), Y = Axis(ay.length, 5.0);
            Arry z = Grid(ax.length, ay.length);
            const DoubleGrid v(z);
            for (int32_t y = 0; y < ay.length; ++y)
                for (int32_t x = 0; x < ax.length; ++x)
                    v(x, y) = Words(sums[size_t(ay.start + y) * W + ax.start + x])[c];
            std::vector<double> coeffs(size_t(k), 0.0);
            try {
                PolyFit2DCoeffsInto(X, Y, z, n, coeffs.data());
            } catch (...) {
                return kTileFitFailed;
            }
            Arry fit;
            PolyEvalGrid(X, Y, fit, coeffs.data(), n);
            const DoubleGrid f(fit);
            for (int32_t y = 0; y < ay.length; ++y)
                for (int32_t x = 0; x < ax.length; ++x) {
                    const uint32_t w = walker.Weight(x, y);
                    if (w == 0) continue;
                    const size_t at = size_t(ay.start + y) * W + ax.start + x;
                    // Where tiles overlap, their surfaces are averaged by weight: 100 with weight
                    // 3 and 120 with weight 1 collect 420 over 4, giving 105.
                    blended[at] += double(w) * f(x, y);
                    if (first) sums[at].count += w;
                }
        } while (walker.Next());
        first = false;
        for (size_t i = 0; i < sums.size(); ++i) {
            const double q = blended[i] / double(sums[i].count);
            // A pixel that received no weight divides 0 by 0. The NaN is tested here because
            // ClampWord would turn it into 0, whereas this step gives it the largest word;
            // negative fits become 0.
            Words(sums[i])[c] = q < 0 ? 0 : ClampWord(std::isnan(q) ? kWordMax : q);
        }
    }
    // The fitted surface stands for every frame: a weighted store must not take
    // the blending weights for frame counts.
    for (HiRes& cell : sums)
        cell.count = frames;
    return nullptr;
}
