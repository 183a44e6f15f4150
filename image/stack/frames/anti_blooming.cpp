// The anti-blooming pass over one channel of an image.
#include "image/stack/frames/anti_blooming.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/geometry/image_rect.h"

#include <algorithm>

namespace {

// The columns [x0, x1) and rows [y0, y1) of a rectangle clamped to the image.
struct Span {
    int32_t x0, x1, y0, y1;
};

Span Clamp(const ImageRect* rect, int32_t w, int32_t h) {
    if (!rect || rect->IsWhole()) return {0, w, 0, h};
    const auto end = [](const AxisRange& a, int32_t size) {
        // A count of all ones means "to the image's edge". The sum is taken in 64 bits so that a
        // large start plus count cannot wrap before the clamp.
        const int64_t e = a.count == 0xFFFFFFFF ? size : int64_t(a.start) + a.count;
        return int32_t(std::clamp<int64_t>(e, 0, size));
    };
    return {std::min<int32_t>(int32_t(rect->x.start), w), end(rect->x, w),
            std::min<int32_t>(int32_t(rect->y.start), h), end(rect->y, h)};
}

} // namespace

int32_t AntiBloomingPass(Arry& image, int32_t strength, int32_t decay, int32_t tolerance,
                         const AntiBloomingChannel& ch, const ImageRect* rect, bool extend,
                         const Arry* flat) {
    if (image.NumDims() != 2) return 0;
    const int32_t w = image.DimSize(0), h = image.DimSize(1);
    const Span stats = Clamp(rect, w, h);
    Span region = stats;
    // Only the walk is lengthened: the maximum still comes from the rectangle, while a run above
    // it can now arm the correction of the rows inside.
    if (rect && extend) region.y0 = 0;
    const int32_t step = ch.bayer ? 2 : 1;
    const auto first = [&](int32_t from, int32_t phase) {
        // Moves up to the next index of the site's parity. The added 2 handles C++'s negative
        // remainder: from 3, phase 0 gives -1, then 1, so 4.
        return ch.bayer ? from + (((phase - from) % 2) + 2) % 2 : from;
    };
    const int32_t fx = first(region.x0, ch.phaseX), fy = first(region.y0, ch.phaseY);
    const int32_t sx = first(stats.x0, ch.phaseX), sy = first(stats.y0, ch.phaseY);
    // The flat is applied inverted: its mean over its value, in 1/65536.
    int64_t flatMean = 0;
    if (flat) {
        int64_t sum = 0, n = 0;
        for (int32_t y = fy; y < h; y += step)
            for (int32_t x = ch.bayer ? ch.phaseX : 0; x < w; x += step, ++n)
                sum += PixelAt(*flat, x, y)->Word(ch.word);
        flatMean = n > 0 ? sum / n : 0;
    }
    // Taken in a pass of its own, before the walk changes pixels.
    int32_t maximum = 0;
    for (int32_t y = sy; y < stats.y1; y += step)
        for (int32_t x = sx; x < stats.x1; x += step)
            maximum = std::max<int32_t>(maximum, PixelAt(image, x, y)->Word(ch.word));
    // The tolerance is in thousandths below the maximum: 250 with a maximum of 60000 gives 45000.
    const auto level = int32_t(uint16_t((1.0 - tolerance / 1000.0) * maximum));
    int32_t runs = 0;
    for (int32_t x = fx; x < region.x1; x += step) {
        // Reset for each column, so a trail never carries into the next one.
        bool armed = false, saturatedBefore = false;
        int32_t counter = 0;
        for (int32_t y = fy; y < region.y1; y += step) {
            dRGB16* px = PixelAt(image, x, y);
            const int32_t v = px->Word(ch.word);
            int64_t test = v;
            if (flat && flatMean > 0) {
                const int32_t f = std::max<int32_t>(1, PixelAt(*flat, x, y)->Word(ch.word));
                // With mean 30000 and flat 20000 the factor is 98304, so 40000 tests as 60000.
                // Only the test uses this; the correction is added to the unscaled value.
                test = int64_t(v) * (flatMean * 65536 / f) / 65536;
            }
            if (test > level) {
                if (!saturatedBefore) ++runs;
                saturatedBefore = true;
                armed = true;
                counter = 0;
                continue;
            }
            saturatedBefore = false;
            if (!armed) continue;
            int32_t correction = strength;
            if (decay > 0) {
                ++counter;
                // Strength 100 and decay 4 give 75, 50, 25, then 0, which disarms until the next
                // run. With decay 0 or less the full strength lasts to the walk's end.
                correction = int32_t(double(decay - counter) / decay * strength);
                if (correction == 0) {
                    armed = false;
                    continue;
                }
            }
            const auto corrected = [&](int32_t word) {
                // Clamped as int before narrowing, so bright pixels do not wrap to dark.
                return uint16_t(std::clamp(word + correction, 0, 65535));
            };
            if (ch.bayer)
                for (int32_t k = 0; k < 3; ++k)
                    px->Word(k) = corrected(px->Word(k));
            else
                px->Word(ch.word) = corrected(v);
        }
    }
    return runs;
}
