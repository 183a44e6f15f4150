/*
 * Compares and merges two accumulators pixel by pixel, judging brightness by the sum of the three
 * colours, which is why the limits appear tripled. The estimate divides its first argument by its
 * second, whereas the mix expects b over a. The mix writes its result into a, and a size mismatch
 * leaves a untouched.
 */
#include "image/stack/combine/stack_mix.h"

#include "image/stack/frames/image_accumulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

double EstimateBrightnessRatio(const ImageAccumulator& a, const ImageAccumulator& b, double low,
                               double high) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 1.0;
    double good = 0.0, other = 0.0;
    int64_t g = 0, o = 0;
    const size_t n = size_t(a.Width()) * size_t(a.Height());
    const HiRes* pa = a.Sums();
    const HiRes* pb = b.Sums();
    for (size_t i = 0; i < n; ++i) {
        if (pa[i].count == 0 || pb[i].count == 0) continue;
        const double sa = double(pa[i].r) + pa[i].g + pa[i].b;
        const double sb = double(pb[i].r) + pb[i].g + pb[i].b;
        if (sa >= 3 * low && sb >= 3 * low && sa <= 3 * high && sb <= 3 * high) {
            good += sa / sb;
            ++g;
        } else if (sa != 0 && sb != 0) {
            // Ratios outside the limits are held in reserve; a zero sum on either side gives no
            // usable ratio and is skipped.
            other += sa / sb;
            ++o;
        }
    }
    // The well-exposed pixels must outnumber one row's width to count alone: an image 1000 wide
    // needs 1001.
    if (g > a.Width()) return good / double(g);
    if (g + o > 0) return (good + other) / double(g + o);
    return 1.0;
}

bool MixExposures(ImageAccumulator& a, const ImageAccumulator& b, double low, double high, double r,
                  bool testImage) {
    // Written as !(r > 0) so that NaN is refused along with zero and negative ratios.
    if (a.Width() != b.Width() || a.Height() != b.Height() || !(r > 0)) return false;
    // At most 1, it brings the brighter image down to the darker one's level: r = 4 and r = 0.25
    // both give 0.25.
    const double f = std::min(r, 1.0 / r);
    const bool bBrighter = r > 1.0;
    const int64_t lo = int64_t(3 * low);
    // The blend's width in the darker image's sums. With low 1000, high 60000 and f 0.25 it is
    // (180000 - 3000) * 0.25 = 44250. The floor of 20 keeps the division below from meeting zero
    // or a negative width.
    const int64_t span = std::max<int64_t>(20, int64_t(std::trunc((3 * high - double(lo)) * f)));
    const size_t n = size_t(a.Width()) * size_t(a.Height());
    HiRes* pa = a.Sums();
    const HiRes* pb = b.Sums();
    const auto scaled = [f](const HiRes& q) {
        return HiRes{uint32_t(q.r * f), uint32_t(q.g * f), uint32_t(q.b * f), q.count};
    };
    for (size_t i = 0; i < n; ++i) {
        // Copies, because `out` overwrites a's pixel while both inputs are still needed.
        const HiRes q = bBrighter ? pb[i] : pa[i];
        const HiRes p = bBrighter ? pa[i] : pb[i];
        HiRes& out = pa[i];
        if (p.count == 0) {
            if (q.count != 0) out = scaled(q);
            continue;
        }
        // The smallest colour decides, so the brighter pixel is dropped only when all three exceed
        // high.
        if (q.count != 0 && std::min({q.r, q.g, q.b}) <= high) {
            const int64_t sp = int64_t(p.r) + p.g + p.b;
            if (sp < lo) {
                out = scaled(q);
                continue;
            }
            // The darker pixel's weight in 8192ths: with lo 3000 and span 44250, a sum of 25125
            // gives 4096, half each. Colours 8000 and 40000 at f 0.25 then blend to 9000.
            const int64_t t = ((sp - lo) * 8192) / span;
            if (t < 8192) {
                const int64_t v = 8192 - t;
                const auto blend = [&](uint32_t pc, uint32_t qc) {
                    return uint32_t((int64_t(pc) * t + int64_t(std::trunc(qc * double(v) * f))) >>
                                    13);
                };
                out.r = testImage ? 0 : blend(p.r, q.r);
                out.g = blend(p.g, q.g);
                out.b = testImage ? 0 : blend(p.b, q.b);
                out.count = uint32_t((v * int64_t(q.count) + t * int64_t(p.count)) >> 13);
                continue;
            }
        }
        out = p;
    }
    return true;
}
