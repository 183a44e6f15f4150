// À trous wavelet noise filter with soft thresholding of five detail levels.
#include "image/calib/render/wavelet_filter.h"

#include "core/arrays/arry_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

const char* const kWaveletMemoryText = "Nicht genug Speicher für Wavelet-Filter verfügbar!";

namespace {

constexpr int32_t kLevels = 5;
constexpr float kNoiseWeight[kLevels] = {0.8002f, 0.2735f, 0.1202f, 0.0585f, 0.0291f};
// Three layers of N floats must stay addressable with 32-bit indexes.
constexpr int64_t kMaxPixels = 0x15550000;
// Rows or columns of at least this many go to one thread.
constexpr int64_t kMinLines = 32;
// Rows of the ring that the widest level's column pass reads from (2d + 1).
constexpr int32_t kMaxRing = (2 << (kLevels - 1)) + 1;

// An index outside 0 … n − 1 reflected at the ends (−i below, 2n − 2 − i above),
// again until it lies inside: rows shorter than the kernel's spacing stay inside.
int32_t Mirror(int64_t i, int32_t n) {
    if (n <= 1) return 0;
    const int64_t period = 2 * int64_t{n} - 2;
    i %= period;
    if (i < 0) i += period;
    return static_cast<int32_t>(i >= n ? period - i : i);
}

// out[i] = (2 in[i] + in[i − d] + in[i + d]) / 4 along a run of n values `stride`
// apart, read from `in` (contiguous) and written at `out` with the stride.
void HatPass(const float* in, float* out, int64_t stride, int32_t n, int32_t d) {
    const int32_t lo = std::min(d, n);
    const int32_t hi = std::max(lo, n - d);
    for (int32_t i = 0; i < lo; ++i)
        out[i * stride] =
            0.25f * (2 * in[i] + in[Mirror(i - int64_t{d}, n)] + in[Mirror(i + int64_t{d}, n)]);
    for (int32_t i = lo; i < hi; ++i)
        out[i * stride] = 0.25f * (2 * in[i] + in[i - d] + in[i + d]);
    for (int32_t i = hi; i < n; ++i)
        out[i * stride] =
            0.25f * (2 * in[i] + in[Mirror(i - int64_t{d}, n)] + in[Mirror(i + int64_t{d}, n)]);
}

// Calls f(x, y) for every pixel, in tiles of kTile × kTile split over the threads
// by rows of tiles; inside a tile along the image's axis of the smaller step, so
// that both the image and the row-ordered layers stay in the cache.
template <typename F>
void ForTiles(int32_t w, int32_t h, int64_t step0, int64_t step1, const F& f) {
    constexpr int32_t kTile = 64;
    const bool columns = std::abs(step1) < std::abs(step0);
    ParallelLines((h + kTile - 1) / kTile, 1, [&](int64_t t0, int64_t t1) {
        for (int32_t y0 = int32_t(t0) * kTile; y0 < std::min<int64_t>(h, t1 * kTile); y0 += kTile) {
            const int32_t y1 = std::min(h, y0 + kTile);
            for (int32_t x0 = 0; x0 < w; x0 += kTile) {
                const int32_t x1 = std::min(w, x0 + kTile);
                if (columns) {
                    for (int32_t x = x0; x < x1; ++x)
                        for (int32_t y = y0; y < y1; ++y)
                            f(x, y);
                } else {
                    for (int32_t y = y0; y < y1; ++y)
                        for (int32_t x = x0; x < x1; ++x)
                            f(x, y);
                }
            }
        }
    });
}

float Shrink(float w, float h) {
    if (w < -h) return w + h;
    if (w > h) return w - h;
    return 0.0f;
}

// One level of the filter over a band of rows: the row pass of a row goes into a
// ring of rows (each row filtered once per band), the column pass takes its three
// rows from the ring, and the detail it leaves is shrunk into the sum at once.
struct LevelPass {
    const float* source;
    float* target;
    float* sum;
    int32_t w;
    int32_t h;
    int32_t d;
    int32_t level;
    float limit;
    float firstLimit;

    void Band(float* ring, int32_t* held, int32_t y0, int32_t y1) const {
        // Rows at most 2d apart never share a slot; a small image's mirrored rows
        // all lie within its h ≤ 2d + 1 slots.
        const int32_t ringRows = std::min(h, 2 * d + 1);
        std::fill(held, held + ringRows, -1);
        const auto row = [&](int32_t r) {
            const int32_t slot = r % ringRows;
            float* at = ring + size_t(slot) * size_t(w);
            if (held[slot] != r) {
                HatPass(source + int64_t{r} * w, at, 1, w, d);
                held[slot] = r;
            }
            return static_cast<const float*>(at);
        };
        for (int32_t y = y0; y < y1; ++y) {
            const bool inside = y >= d && y < h - d;
            const float* up = row(inside ? y - d : Mirror(y - int64_t{d}, h));
            const float* mid = row(y);
            const float* down = row(inside ? y + d : Mirror(y + int64_t{d}, h));
            const int64_t at = int64_t{y} * w;
            float* out = target + at;
            const float* in = source + at;
            float* total = sum + at;
            for (int32_t j = 0; j < w; ++j)
                out[j] = 0.25f * (2 * mid[j] + up[j] + down[j]);
            if (level == 1) {
                for (int32_t j = 0; j < w; ++j)
                    total[j] = Shrink(total[j] - in[j], firstLimit) + Shrink(in[j] - out[j], limit);
            } else if (level > 1) {
                for (int32_t j = 0; j < w; ++j)
                    total[j] += Shrink(in[j] - out[j], limit);
            }
        }
    }
};

} // namespace

const char* WaveletFilter(const Arr2DIter& cursor, bool dibBytes, int32_t threshold) {
    const int32_t w = cursor.axis[0].count;
    const int32_t h = std::max(cursor.axis[1].count, 1);
    if (!cursor.ptr || w <= 0) return nullptr;
    const int64_t n = int64_t{w} * h;
    if (n >= kMaxPixels) return kWaveletMemoryText;
    const int64_t total = 3 * n;
    std::unique_ptr<float[]> block(new (std::nothrow) float[static_cast<size_t>(total)]);
    if (!block) return kWaveletMemoryText;
    // The layers' pages are touched here, once: faulting them in from all threads
    // at once would have the threads queue for the process's page tables.
    std::memset(block.get(), 0, sizeof(float) * size_t(total));
    float* layer[3] = {block.get(), block.get() + n, block.get() + 2 * n};
    // Per thread a ring of rows for the widest level and the rows it holds.
    const int32_t workers = ParallelThreads();
    const size_t ringSize = size_t(std::min(h, kMaxRing)) * size_t(w);
    std::unique_ptr<float[]> rings(new (std::nothrow) float[ringSize * size_t(workers)]);
    std::unique_ptr<int32_t[]> heldRows(new (std::nothrow) int32_t[size_t(kMaxRing) * workers]);
    if (!rings || !heldRows) return kWaveletMemoryText;

    // The image's rows start at the cursor's first element, whatever its index.
    const char* first = cursor.ptr - cursor.axis[0].index * cursor.axis[0].step -
                        int64_t{cursor.axis[1].index} * cursor.axis[1].step;
    const int64_t step0 = cursor.axis[0].step;
    const int64_t step1 = cursor.axis[1].step;
    const auto at = [&](int32_t x, int32_t y) {
        return const_cast<char*>(first) + x * step0 + y * step1;
    };

    for (int32_t c = 0; c < 3; ++c) {
        float* l0 = layer[0];
        // Every pass below computes each value from the pass before only, so the
        // rows (or columns) of a pass split over the threads.
        ForTiles(w, h, step0, step1, [&](int32_t x, int32_t y) {
            const char* p = at(x, y);
            uint32_t v;
            if (dibBytes) {
                v = uint32_t(uint8_t(p[2 - c])) << 8;
            } else {
                uint16_t word;
                std::memcpy(&word, p + 2 * c, sizeof word);
                v = word;
            }
            l0[int64_t{y} * w + x] = 256.0f * std::sqrt(static_cast<float>(v));
        });
        // Each level in one walk over bands of rows (LevelPass), with a ring of rows
        // per thread, so that the layers pass through memory once per level.
        // The first level's detail is added in the second level's walk: its source is
        // the sum's own layer, which the first walk still reads.
        const float* source = l0;
        float* target = nullptr;
        for (int32_t level = 0; level < kLevels; ++level) {
            target = layer[level % 2 == 0 ? 1 : 2];
            const int32_t d = 1 << level;
            const float limit = static_cast<float>(threshold) * kNoiseWeight[level];
            const float firstLimit = static_cast<float>(threshold) * kNoiseWeight[0];
            const LevelPass pass{source, target, l0, w, h, d, level, limit, firstLimit};
            ParallelLinesPerWorker(h, std::max<int64_t>(kMinLines, 4 * d), workers,
                                   [&](int32_t worker, int64_t y0, int64_t y1) {
                                       pass.Band(rings.get() + size_t(worker) * ringSize,
                                                 heldRows.get() + size_t(worker) * kMaxRing,
                                                 int32_t(y0), int32_t(y1));
                                   });
            source = target;
        }
        const double scale = dibBytes ? 1.0 / 16777216.0 : 1.0 / 65536.0;
        const double top = dibBytes ? 255.0 : 65535.0;
        ForTiles(w, h, step0, step1, [&](int32_t x, int32_t y) {
            const double s = double(l0[int64_t{y} * w + x]) + target[int64_t{y} * w + x];
            const double v = std::min(top, s * s * scale);
            char* p = at(x, y);
            if (dibBytes) {
                p[2 - c] = static_cast<char>(static_cast<uint8_t>(v));
            } else {
                const uint16_t word = static_cast<uint16_t>(v);
                std::memcpy(p + 2 * c, &word, sizeof word);
            }
        });
    }
    return nullptr;
}
