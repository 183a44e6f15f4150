// The sum image's operations for master frames: adding frames plainly, the
// division by the counts, the dark subtraction of flats, the detection of hot
// pixels against their neighbourhood and the weighted store into a master.
#include "image/calib/masters/sum_image.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/masters/master_rows_p.h"
#include "image/calib/pixels/pixel_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Accumulates master frames into 32-bit sums and turns them into a master or a map of hot pixels.
// AddMasterFrame sizes the sums from the first frame and adds later ones. DivideByCounts turns the
// sums into means and sets normalised, which StoreMaster reads to know whether it must still
// divide. Each pixel has its own count, and SubtractDark clears it where a word falls to 0, so
// that StoreMaster gives that pixel no frame weight. DetectHotPixels divides first and can then
// subtract the target from the sums for good.
const char* const kFrameSizeText = "Bildgröße passt nicht!";
const char* const kDarkFormatText = "Dunkelbildgröße oder Farbtiefe passt nicht!";
constexpr int64_t kMinRowsPerBand = 16;

using master_rows::PixelRows;
using master_rows::Words;

} // namespace

const char* SumImage::AddMasterFrame(const Arry& frame) {
    if (cutMode != 0) return AddCutFrame(frame);
    PixelRows f;
    if (!f.Attach(frame) || f.w <= 0 || f.h <= 0) return kFrameSizeText;
    // Read before Allocate, which fills the vector: afterwards sums is no longer empty, and the
    // row loop still has to know whether to store or to add.
    const bool first = sums.empty();
    if (first) {
        if (!Allocate(f.w, f.h)) return kFrameSizeText;
        frames = 0;
        normalised = false;
    } else if (f.w != width || f.h != height) {
        return kFrameSizeText;
    }
    const int32_t n = lastChannel;
    // Each band writes only its own rows of the sums, so the threads need no lock.
    ParallelLines(height, kMinRowsPerBand, [&](int64_t y0, int64_t y1) {
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
            HiRes* row = &sums[size_t(y) * width];
            for (int32_t x = 0; x < width; ++x) {
                const dRGB16 p = f.Get(x, y);
                uint32_t* w = Words(row[x]);
                // Words above lastChannel are not touched; with lastChannel 0 only word 0 is
                // summed.
                for (int32_t i = 0; i <= n; ++i)
                    w[i] = first ? p.Word(i) : w[i] + p.Word(i);
                row[x].count = first ? 1 : row[x].count + 1;
            }
        }
    });
    ++frames;
    return nullptr;
}

const char* SumImage::AddArray(const Arry& image) {
    if (image.NumDims() != 2) return nullptr;
    return AddMasterFrame(image);
}

void SumImage::DivideByCounts() {
    // The flag makes a second call do nothing; dividing twice would shrink the means again.
    if (normalised) return;
    const int32_t n = lastChannel;
    ParallelLines(int64_t(sums.size()), 65536, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) {
            HiRes& cell = sums[size_t(i)];
            // A count of 0 must not reach the division, and a count of 1 would change nothing. A
            // sum of 1000 with count 3 becomes 333.
            if (cell.count <= 1) continue;
            uint32_t* w = Words(cell);
            for (int32_t k = 0; k <= n; ++k)
                w[k] /= cell.count;
        }
    });
    normalised = true;
}

const char* SumImage::SubtractDark(const Arry& dark, int32_t k) {
    // With factor 0 the dark is not looked at, so a missing fit in size is no error here.
    if (k == 0) return nullptr;
    PixelRows d;
    if (!d.Attach(dark) || d.w != width || d.h != height) return kDarkFormatText;
    const int32_t n = lastChannel;
    ParallelLines(height, kMinRowsPerBand, [&](int64_t y0, int64_t y1) {
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
            for (int32_t x = 0; x < width; ++x) {
                HiRes& cell = sums[size_t(y) * width + x];
                const dRGB16 p = d.Get(x, y);
                uint32_t* w = Words(cell);
                for (int32_t i = n; i >= 0; --i) {
                    // Signed 64-bit arithmetic lets the difference go below 0 instead of wrapping.
                    // With a sum of 5000 and k = 3, a dark word of 1200 leaves 1400, while 1700
                    // gives -100 and the word becomes 0.
                    const int64_t v = int64_t{w[i]} - int64_t{k} * p.Word(i);
                    if (v <= 0) {
                        w[i] = 0;
                        // One word at 0 clears the count of the whole pixel, even when its other
                        // channels stay positive.
                        cell.count = 0;
                    } else {
                        w[i] = uint32_t(v);
                    }
                }
            }
        }
    });
    return nullptr;
}

namespace {

// The background of a window of values (Algorithms of the hot-pixel search): the
// mean of the values near the window mean (0x4 | 0x8), the value in the middle of
// the band around the mean (0x4), or the mean (0x8).
uint32_t Background(std::vector<uint32_t>& values, int32_t options, uint32_t T) {
    // The window must not be empty, because the mean divides by its size. The caller's window
    // contains at least the pixel itself.
    const size_t size = values.size();
    uint64_t total = 0;
    for (uint32_t v : values)
        total += v;
    const uint64_t mean = total / size;
    if ((options & (kHotMedian | kHotMean)) == (kHotMedian | kHotMean)) {
        int64_t K = T / 4;
        // The band widens until it holds a value, so the loop ends. For 0, 0, 0, 4000 and T = 400
        // the mean is 1000 and K starts at 100; steps of 125 bring it to 1100, where the three
        // zeros fit and the background is 0.
        for (;;) {
            uint64_t sum = 0;
            size_t count = 0;
            for (uint32_t v : values) {
                if (std::llabs(int64_t(mean) - int64_t(v)) <= K) {
                    sum += v;
                    ++count;
                }
            }
            if (count > 0) return uint32_t(sum / count);
            K += int64_t(std::max<uint64_t>(mean / 8, 1));
        }
    }
    if (options & kHotMedian) {
        // Sorting reorders the caller's window, which is refilled for each word.
        std::sort(values.begin(), values.end());
        const int64_t K = T / 4;
        int64_t i = int64_t(size) - 1;
        // Finds i, the last value not above mean + K, then j, the last at or below mean - K, or -1
        // if there is none. For 100, 100, 104, 108, 188 and T = 80 the mean is 120 and K is 20, so
        // i = 3, j = 1 and the result is index 2, the value 104.
        while (i > 0 && int64_t(values[size_t(i)]) > int64_t(mean) + K)
            --i;
        int64_t j = -1;
        for (int64_t m = i; m >= 0; --m) {
            if (int64_t(values[size_t(m)]) <= int64_t(mean) - K) {
                j = m;
                break;
            }
        }
        return values[size_t((i + j + 1) / 2)];
    }
    return uint32_t(mean);
}

} // namespace

int32_t SumImage::DetectHotPixels(Arry& target, int32_t T, int32_t options, int32_t r, int32_t S,
                                  int32_t p) {
    if (sums.empty()) return 0;
    // The threshold is compared with means per frame, so the division has to come first.
    DivideByCounts();
    const int32_t n = lastChannel;
    PixelRows t;
    const bool sameSize = t.Attach(target) && t.w == width && t.h == height;
    // This must run before the target is rebuilt below, which would wipe the dark being
    // subtracted.
    if (sameSize && (options & kHotSubtractDark)) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const dRGB16 d = t.Get(x, y);
                uint32_t* w = Words(sums[size_t(y) * width + x]);
                for (int32_t i = 0; i <= n; ++i)
                    w[i] = w[i] > d.Word(i) ? w[i] - d.Word(i) : 0;
            }
        }
    }
    // Without a background option no window is gathered, and each value is compared with T alone.
    if ((options & (kHotMedian | kHotMean)) == 0) r = 0;
    if (!sameSize || !(options & kHotAddIntoDark)) {
        MakePixelArray(target, width, height);
        t.Attach(target);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                dRGB16 px = MakeRGB16(0, 0, 0);
                // The tag carries the pixel's count, capped at 16 bits; adding into an existing
                // dark keeps the tags it has.
                px.tag = uint16_t(std::min<uint32_t>(sums[size_t(y) * width + x].count, 65535));
                t.Put(x, y, px);
            }
        }
    }
    // Bayer: the four sub-lattices on word 0, windows in steps of two pixels.
    const bool lattice = r > 0 && p >= 0;
    // A step of 2 stays on sites of the same colour: with r = 1 the columns are x - 2, x and x +
    // 2.
    const int32_t step = lattice ? 2 : 1;
    const int32_t firstWord = lattice ? 0 : n;
    int32_t hot = 0;
    std::vector<uint32_t> window;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const HiRes& cell = sums[size_t(y) * width + x];
            dRGB16 out = t.Get(x, y);
            bool changed = false;
            for (int32_t i = firstWord; i >= 0; --i) {
                const uint32_t v = Words(const_cast<HiRes&>(cell))[i];
                uint32_t background = 0;
                if (r > 0) {
                    window.clear();
                    for (int32_t dy = -r; dy <= r; ++dy) {
                        const int32_t yy = y + dy * step;
                        // Windows are clipped at the image border, so edge pixels use fewer
                        // neighbours.
                        if (yy < 0 || yy >= height) continue;
                        for (int32_t dx = -r; dx <= r; ++dx) {
                            const int32_t xx = x + dx * step;
                            if (xx < 0 || xx >= width) continue;
                            window.push_back(Words(sums[size_t(yy) * width + xx])[i]);
                        }
                    }
                    background = Background(window, options, uint32_t(T));
                }
                // The sum is formed in 64 bits so that background + T cannot overflow.
                if (int64_t{v} <= int64_t{background} + T) continue;
                // With T = 500, S = 20000 and background 1000, a value of 1800 writes its excess
                // of 800, while 30000 is written whole.
                const uint32_t m = int64_t{v} < S ? v - background : v;
                // Counts words, not pixels: one pixel can add up to three.
                ++hot;
                changed = true;
                if (n == 0) {
                    const uint16_t word = uint16_t(std::min<uint64_t>(uint64_t{out.r} + m, 65535));
                    out.r = out.g = out.b = word;
                } else {
                    out.Word(i) = uint16_t(std::min<uint64_t>(uint64_t{out.Word(i)} + m, 65535));
                }
            }
            if (changed) t.Put(x, y, out);
        }
    }
    return hot;
}

double SumImage::StoreMaster(Arry& target, double W) {
    if (sums.empty()) return 0.0;
    const double F = frames;
    const int32_t n = lastChannel;
    PixelRows t;
    if (W != 0 && t.Attach(target) && t.w == width && t.h == height) {
        const double T = F + W;
        if (T == 0) return 0.0;
        // The old master may share its pixels with the image it was taken from.
        target.MakeUnique();
        // Attached again because MakeUnique may have moved the pixels to new storage.
        t.Attach(target);
        // Each pixel weighs as many frames as were accepted for it, against the
        // old master's weight W; normalised sums are means of those frames.
        ParallelLines(height, kMinRowsPerBand, [&](int64_t y0, int64_t y1) {
            for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    HiRes& cell = sums[size_t(y) * width + x];
                    const double c = cell.count;
                    dRGB16 px = t.Get(x, y);
                    for (int32_t i = 0; i <= n; ++i) {
                        // Means are multiplied back into sums before weighting. A mean of 1200
                        // from 4 frames against an old 1000 with W = 12 gives (4800 + 12000) / 16
                        // = 1050. A normalised pixel with count 0 keeps its old value.
                        const double sum = normalised ? Words(cell)[i] * c : Words(cell)[i];
                        const double total = c + W;
                        const double a = total == 0 ? 0.0 : (sum + px.Word(i) * W) / total;
                        px.Word(i) = a < 0 ? 0 : a > 65535 ? 65535 : uint16_t(std::trunc(a));
                    }
                    if (n == 0) px.g = px.b = px.r;
                    px.tag = dRGB16::kTag;
                    t.Put(x, y, px);
                }
            }
        });
        return T;
    }
    // Reached when W is 0 or the target does not fit; the target's old pixels are then replaced,
    // and the weight returned is the frame count alone.
    MakePixelArray(target, width, height);
    t.Attach(target);
    ParallelLines(height, kMinRowsPerBand, [&](int64_t y0, int64_t y1) {
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
            for (int32_t x = 0; x < width; ++x) {
                HiRes& cell = sums[size_t(y) * width + x];
                const uint32_t c = cell.count;
                dRGB16 px = MakeRGB16(0, 0, 0);
                px.tag = 0;
                for (int32_t i = 0; i <= n; ++i) {
                    uint32_t v = Words(cell)[i];
                    // Sums not yet divided are divided here without changing them; a count of 0
                    // gives black.
                    if (!normalised) v = c > 0 ? v / c : 0;
                    px.Word(i) = uint16_t(std::min<uint32_t>(v, 65535));
                }
                if (n == 0) px.g = px.b = px.r;
                // Here the tag stores the count, unlike the weighted path, which writes
                // dRGB16::kTag.
                px.tag = uint16_t(std::min<uint32_t>(c, 65535));
                t.Put(x, y, px);
            }
        }
    });
    return F;
}
