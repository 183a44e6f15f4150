// Making, clearing, scaling, mirroring and turning pixel arrays, and the sums of
// binning with brightest-value rejection.
#include "image/calib/pixels/image_array_ops.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Works on pixels through element pointers and strided cursors, moving each one as 8 raw bytes.
// Scaling fills a separate result and swaps it in at the end, whereas mirroring and turning change
// the array in place, a quarter turn being a transpose plus one mirroring. The scaler hook is
// state shared by the whole program and must be set before a factor that is not a whole reduction
// can succeed. The bright sums stand apart: add all values first, then drop once, because dropping
// adjusts sum and count but leaves the kept list as it was.
const char* const kScaleFailedText = "Fehler bei der Skalierung des Bildes";

FractionalImageScaler fractionalScaler = nullptr;

dRGB16 Load(const char* p) {
    dRGB16 px;
    std::memcpy(&px, p, sizeof px);
    return px;
}

// Exchanges elements i and count − 1 − i of every run along one axis.
void ReverseAxis(Arry& array, int32_t which) {
    Arr2DIter it;
    it.Init(&array);
    const int32_t other = 1 - which;
    const int32_t n = it.axis[which].count;
    const int32_t m = std::max(it.axis[other].count, 1);
    const int64_t step = it.axis[which].step;
    for (int32_t j = 0; j < m; ++j) {
        char* lo = which == 0 ? it.Seek(0, j) : it.Seek(j, 0);
        if (!lo) return;
        char* hi = lo + (n - 1) * step;
        // Half the run suffices, as each step places two elements: with n = 5, 0 and 4 then 1 and
        // 3 are exchanged and 2 stays.
        for (int32_t i = 0; i < n / 2; ++i, lo += step, hi -= step) {
            char tmp[8];
            std::memcpy(tmp, lo, 8);
            std::memcpy(lo, hi, 8);
            std::memcpy(hi, tmp, 8);
        }
    }
}

} // namespace

void MakePixelArray(Arry& array, int32_t width, int32_t height) {
    DimSpec spec;
    spec.Set2(width, height);
    array.ConstructDims(kArryDouble, spec);
}

dRGB16* PixelAt(const Arry& array, int32_t x, int32_t y) {
    return static_cast<dRGB16*>(array.Array2DElementPtr(x, y));
}

void ClearImagePixels(Arry& array) {
    const dRGB16 black = MakeRGB16(0, 0, 0);
    Arr2DIter it;
    it.Init(&array);
    // The loop below writes before it advances, so an empty cursor has to leave here.
    if (!it.ptr) return;
    do {
        std::memcpy(it.ptr, &black, sizeof black);
    } while (it.Next());
}

bool IsGreyFrame(const Arry& image) {
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const dRGB16* p = PixelAt(image, x, y);
            if (p->r != p->g || p->g != p->b) return false;
        }
    return w > 0 && h > 0;
}

void SetFractionalImageScaler(FractionalImageScaler scaler) {
    fractionalScaler = scaler;
}

const char* ScaleImageArray(const Arry& source, Arry& target, double s) {
    Arr2DIter src;
    src.Init(&source);
    const int32_t w = src.axis[0].count;
    const int32_t h = src.axis[1].count;
    // Written as !(s > 0) so that a NaN factor is refused as well.
    if (!src.ptr || w < 1 || h < 1 || !(s > 0)) return kScaleFailedText;
    const double inverse = 1.0 / s;
    // The small allowance keeps rounding from losing a whole step: an inverse of 2.999999999 gives
    // k = 3. A factor of 0.4 gives 2.5 and k = 2, misses by 0.5 and goes to the scaler, as do
    // enlargements, where k is 0.
    const double k = std::floor(inverse + 1e-8);
    if (!(k >= 1 && std::fabs(inverse - k) < 1e-8)) {
        Arry result;
        if (!fractionalScaler || !fractionalScaler(source, result, s)) return kScaleFailedText;
        target.Swap(result);
        return nullptr;
    }
    // Blocks are capped at the shorter side so the result has at least one pixel each way: 10 × 4
    // with k = 8 gives c = 4 and a 2 × 1 result. Columns and rows beyond the last full block are
    // left out, here columns 8 and 9.
    const int32_t c = static_cast<int32_t>(std::min<double>({double(w), double(h), k}));
    const int32_t tw = w / c;
    const int32_t th = h / c;
    const uint64_t area = uint64_t(c) * uint64_t(c);
    try {
        Arry result;
        MakePixelArray(result, tw, th);
        for (int32_t j = 0; j < th; ++j) {
            for (int32_t i = 0; i < tw; ++i) {
                // 64 bits are needed because a block of 257 × 257 full-scale pixels already
                // exceeds 32.
                uint64_t sum[3] = {0, 0, 0};
                for (int32_t v = 0; v < c; ++v) {
                    const char* p = src.Seek(c * i, c * j + v);
                    for (int32_t u = 0; u < c; ++u, p += src.axis[0].step) {
                        const dRGB16 px = Load(p);
                        sum[0] += px.r;
                        sum[1] += px.g;
                        sum[2] += px.b;
                    }
                }
                // The mean by integer division: a product with 1/c² in floating
                // point falls just short of whole means for some c (49 × (1/49)
                // is below 1) and truncating would lose one.
                *PixelAt(result, i, j) = MakeRGB16(static_cast<uint16_t>(sum[0] / area),
                                                   static_cast<uint16_t>(sum[1] / area),
                                                   static_cast<uint16_t>(sum[2] / area));
            }
        }
        target.Swap(result);
    } catch (const std::bad_alloc&) {
        return kScaleFailedText;
    } catch (const ArryError&) {
        return kScaleFailedText;
    }
    return nullptr;
}

void MirrorImageArray(Arry& array, int32_t flags) {
    if (flags & kMirrorRows) ReverseAxis(array, 0);
    if (flags & kMirrorColumns) ReverseAxis(array, 1);
}

void TransformImageArray(Arry& array, int32_t flags) {
    if (flags & 1) {
        array.Transpose();
        // The order matters, since the mirroring applies to the exchanged axes: in a 3 × 2 image,
        // pixel (2, 0) moves to (0, 2), then with bit 1 clear to (1, 2).
        MirrorImageArray(array, (flags & 2) ? kMirrorColumns : kMirrorRows);
    } else if (flags & 2) {
        MirrorImageArray(array, kMirrorRows | kMirrorColumns);
    }
}

void BrightSumAdd(BrightSum& s, int32_t v) {
    s.sum += v;
    s.count += 1;
    const int32_t n = std::clamp(s.n, 0, BrightSum::kMaxKept);
    int32_t i = 0;
    // Finds the place that keeps the list descending, equal values going behind. With n = 3,
    // adding 5, 9, 7 gives 5 0 0, then 9 5 0, then 9 7 5.
    while (i < n && s.top[i] >= v)
        ++i;
    if (i >= n) return;
    // Shifted from the end backwards so no entry is overwritten before it is copied; the smallest
    // falls out.
    for (int32_t j = n - 1; j > i; --j)
        s.top[j] = s.top[j - 1];
    s.top[i] = v;
}

void BrightSumDrop(BrightSum& s, int32_t k) {
    if (k <= 0) return;
    if (k == 1) {
        // A lone value is kept, so the count left for a mean does not become zero.
        if (s.count > 1) {
            s.sum -= s.top[0];
            s.count -= 1;
        }
        return;
    }
    // The quotient limits the loss to at most half the values: 10 values with k = 4 and n = 8 lose
    // two, not four.
    const int32_t c = std::min(std::clamp(s.n, 0, BrightSum::kMaxKept), s.count / k);
    for (int32_t i = 0; i < c; ++i)
        s.sum -= s.top[i];
    s.count -= c;
}
