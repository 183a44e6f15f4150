// One 16-bit channel of an image and its statistics.
#include "image/stack/frames/channel_view.h"

#include "core/arrays/arry_parallel.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/arrays/arry.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"

namespace {

// The cell offset (0 or 1 on each axis) of the first site of a colour in a Bayer
// cell whose top left pixel is (x, y).
void SiteOffset(const BayerPhase& phase, int32_t colour, int32_t x, int32_t y, int32_t& dx,
                int32_t& dy) {
    for (dy = 0; dy < 2; ++dy)
        for (dx = 0; dx < 2; ++dx)
            if (phase.ColourAt(x + dx, y + dy) == colour) return;
    dx = dy = 0;
}

} // namespace

bool ChannelView::Build(const Arry& image, uint32_t formatWord, int32_t channel,
                        const int32_t* crop) {
    *this = ChannelView();
    if (image.NumDims() != 2) return false;
    const int32_t imageW = image.DimSize(0);
    const int32_t imageH = image.DimSize(1);
    int32_t x0 = 0, y0 = 0, w = imageW, h = imageH;
    if (crop) {
        x0 = std::clamp(crop[0], 0, imageW);
        y0 = std::clamp(crop[1], 0, imageH);
        w = std::clamp(crop[2], 0, imageW - x0);
        h = std::clamp(crop[3], 0, imageH - y0);
    }
    const bool bayer = (formatWord & kFormatBayer) != 0;
    const ImageDataFormat format = DataFormatOfWord(formatWord);
    const BayerPhase phase = BayerPhase::FromCode(int32_t((formatWord >> 5) & 3));
    const int32_t cell = bayer ? 2 : 1;
    width = w / cell;
    height = h / cell;
    centreX = float(imageW / 2);
    centreY = float(imageH / 2);
    stepX = stepY = uint32_t(cell);
    originX = uint32_t(x0);
    originY = uint32_t(y0);
    if (width <= 0 || height <= 0) {
        width = height = 0;
        return false;
    }
    pixels.resize(size_t(width) * size_t(height));

    // The Bayer sites that make up one channel value, as offsets inside the cell.
    int32_t sites[4][2] = {};
    int32_t siteCount = 1;
    if (bayer) {
        if (channel == kChannelLuminance) {
            siteCount = 4;
            for (int32_t i = 0; i < 4; ++i) {
                sites[i][0] = i & 1;
                sites[i][1] = i >> 1;
            }
        } else if (channel == kChannelGreenMean) {
            siteCount = 0;
            for (int32_t i = 0; i < 4; ++i) {
                if (phase.ColourAt(x0 + (i & 1), y0 + (i >> 1)) != kBayerGreen) continue;
                sites[siteCount][0] = i & 1;
                sites[siteCount][1] = i >> 1;
                ++siteCount;
            }
        } else {
            SiteOffset(phase, std::clamp(channel, 0, 2), x0, y0, sites[0][0], sites[0][1]);
            originX += uint32_t(sites[0][0]);
            originY += uint32_t(sites[0][1]);
        }
    }

    const int64_t step = w > 1 ? static_cast<const char*>(image.Array2DElementPtr(x0 + 1, y0)) -
                                     static_cast<const char*>(image.Array2DElementPtr(x0, y0))
                               : 8;
    // Each channel row reads only its own image rows: the rows split over the
    // threads, each band with its own row buffers.
    ParallelLines(height, 16, [&](int64_t row0, int64_t row1) {
        std::vector<dRGB16> row(static_cast<size_t>(w));
        std::vector<uint32_t> sum(static_cast<size_t>(width));
        for (int32_t cy = int32_t(row0); cy < int32_t(row1); ++cy) {
            std::fill(sum.begin(), sum.end(), 0u);
            for (int32_t dy = 0; dy < cell; ++dy) {
                const auto* first =
                    static_cast<const char*>(image.Array2DElementPtr(x0, y0 + cy * cell + dy));
                ReadImageElements(first, step, w, format, row.data());
                for (int32_t cx = 0; cx < width; ++cx) {
                    if (!bayer) {
                        const dRGB16& p = row[size_t(cx)];
                        sum[size_t(cx)] = channel < 0 ? (uint32_t(p.r) + p.g + p.b) / 3
                                                      : p.Word(std::clamp(channel, 0, 2));
                        continue;
                    }
                    for (int32_t s = 0; s < siteCount; ++s)
                        if (sites[s][1] == dy)
                            sum[size_t(cx)] += row[size_t(cx * 2 + sites[s][0])].r;
                }
            }
            uint16_t* out = pixels.data() + size_t(cy) * size_t(width);
            const uint32_t n = uint32_t(std::max(siteCount, 1));
            for (int32_t cx = 0; cx < width; ++cx)
                out[cx] = uint16_t(bayer ? sum[size_t(cx)] / n : sum[size_t(cx)]);
        }
    });
    ComputeStatistics();
    return true;
}

void ChannelView::ComputeStatistics() {
    median = percentile40 = maximum = 0;
    deviation = 0;
    if (pixels.empty()) return;
    // A histogram, sum and sum of squares per worker, added up afterwards; the
    // sums are whole numbers, so the result does not depend on the threads.
    const int32_t workers = std::max(ParallelThreads(), 1);
    std::vector<std::vector<uint32_t>> histograms(static_cast<size_t>(workers));
    std::vector<uint64_t> sums(static_cast<size_t>(workers), 0), squareSums(sums);
    ParallelLinesPerWorker(int64_t(pixels.size()), 1 << 18, workers,
                           [&](int32_t worker, int64_t i0, int64_t i1) {
                               std::vector<uint32_t>& h = histograms[size_t(worker)];
                               if (h.empty()) h.assign(65536, 0);
                               uint64_t s = 0, q = 0;
                               for (int64_t i = i0; i < i1; ++i) {
                                   const uint32_t v = pixels[size_t(i)];
                                   ++h[v];
                                   s += v;
                                   q += uint64_t(v) * v;
                               }
                               sums[size_t(worker)] += s;
                               squareSums[size_t(worker)] += q;
                           });
    std::vector<uint32_t> histogram(65536, 0);
    double sum = 0.0, squares = 0.0;
    for (int32_t k = 0; k < workers; ++k) {
        const std::vector<uint32_t>& h = histograms[size_t(k)];
        for (size_t v = 0; v < h.size(); ++v)
            histogram[v] += h[v];
        sum += double(sums[size_t(k)]);
        squares += double(squareSums[size_t(k)]);
    }
    const double n = double(pixels.size());
    const auto percentile = [&](double fraction) {
        const uint64_t rank = uint64_t(fraction * (n - 1));
        uint64_t seen = 0;
        for (uint32_t v = 0; v < 65536; ++v) {
            seen += histogram[v];
            if (seen > rank) return uint16_t(v);
        }
        return uint16_t(65535);
    };
    median = percentile(0.5);
    percentile40 = percentile(0.4);
    for (uint32_t v = 65536; v-- > 0;)
        if (histogram[v] != 0) {
            maximum = uint16_t(v);
            break;
        }
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    deviation = int32_t(std::sqrt(variance > 0.0 ? variance : mean));
}

namespace {

inline int16_t Median3(int16_t a, int16_t b, int16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The 3 × 3 medians of the inner pixels of a row (columns 1 .. width - 2) from
// the row and its neighbours a (above) and c (below): each column of the three
// rows is sorted into low, middle and high, and the median of the nine is the
// median of the largest low, the middle middle and the smallest high. The
// buffers lo, mid and hi of the row's width hold the sorted columns with the
// sign bit flipped, so that SSE2's signed 16-bit minima and maxima order them
// as unsigned values; eight columns at a time, the rest one by one.
void MedianRow3(const uint16_t* a, const uint16_t* b, const uint16_t* c, int32_t width,
                uint16_t* lo, uint16_t* mid, uint16_t* hi, uint16_t* out) {
    constexpr uint16_t kFlip = 0x8000;
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi16(int16_t(kFlip));
    const auto load = [&](const uint16_t* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
    };
    const auto store = [](uint16_t* p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    for (; x + 8 <= width; x += 8) {
        const __m128i va = load(a + x), vb = load(b + x), vc = load(c + x);
        const __m128i l = _mm_min_epi16(va, vb), h = _mm_max_epi16(va, vb);
        store(lo + x, _mm_min_epi16(l, vc));
        store(hi + x, _mm_max_epi16(h, vc));
        store(mid + x, _mm_max_epi16(l, _mm_min_epi16(h, vc)));
    }
#endif
    for (; x < width; ++x) {
        const uint16_t l = std::min(a[x], b[x]), h = std::max(a[x], b[x]);
        lo[x] = uint16_t(std::min(l, c[x]) ^ kFlip);
        hi[x] = uint16_t(std::max(h, c[x]) ^ kFlip);
        mid[x] = uint16_t(std::max(l, std::min(h, c[x])) ^ kFlip);
    }
    x = 1;
#if defined(__SSE2__)
    const auto raw = [](const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const auto median3 = [](__m128i p, __m128i q, __m128i r) {
        return _mm_max_epi16(_mm_min_epi16(p, q), _mm_min_epi16(_mm_max_epi16(p, q), r));
    };
    for (; x + 9 <= width; x += 8) {
        const __m128i maxLo =
            _mm_max_epi16(_mm_max_epi16(raw(lo + x - 1), raw(lo + x)), raw(lo + x + 1));
        const __m128i minHi =
            _mm_min_epi16(_mm_min_epi16(raw(hi + x - 1), raw(hi + x)), raw(hi + x + 1));
        const __m128i midMid = median3(raw(mid + x - 1), raw(mid + x), raw(mid + x + 1));
        store(out + x, _mm_xor_si128(median3(maxLo, midMid, minHi), flip));
    }
#endif
    // The flipped values compare as signed numbers.
    const auto v = [](const uint16_t* p, int32_t i) { return int16_t(p[i]); };
    for (; x < width - 1; ++x) {
        const int16_t maxLo = std::max(std::max(v(lo, x - 1), v(lo, x)), v(lo, x + 1));
        const int16_t minHi = std::min(std::min(v(hi, x - 1), v(hi, x)), v(hi, x + 1));
        const int16_t midMid = Median3(v(mid, x - 1), v(mid, x), v(mid, x + 1));
        out[x] = uint16_t(uint16_t(Median3(maxLo, midMid, minHi)) ^ kFlip);
    }
}

} // namespace

ChannelValues MedianFiltered(const ChannelView& view, int32_t radius) {
    ChannelValues out(view.pixels.size());
    const bool innerDone = radius == 1 && view.width >= 3 && view.height >= 3;
    // Each output pixel reads only the view: the rows split over the threads.
    ParallelLines(view.height, 32, [&](int64_t row0, int64_t row1) {
        if (innerDone) {
            // The common 3 × 3 filter of the inner pixels by sorted columns; the
            // edge pixels take the general path below.
            std::vector<uint16_t> columns(size_t(view.width) * 3);
            uint16_t* lo = columns.data();
            uint16_t* mid = lo + view.width;
            uint16_t* hi = mid + view.width;
            for (int32_t y = std::max<int32_t>(1, int32_t(row0));
                 y < std::min<int32_t>(view.height - 1, int32_t(row1)); ++y)
                MedianRow3(view.Row(y - 1), view.Row(y), view.Row(y + 1), view.width, lo, mid, hi,
                           out.data() + size_t(y) * size_t(view.width));
        }
        std::vector<uint16_t> window;
        window.reserve(size_t(2 * radius + 1) * size_t(2 * radius + 1));
        for (int32_t y = int32_t(row0); y < int32_t(row1); ++y) {
            const int32_t y0 = std::max(0, y - radius), y1 = std::min(view.height - 1, y + radius);
            const bool innerRow = innerDone && y > 0 && y < view.height - 1;
            for (int32_t x = 0; x < view.width; ++x) {
                if (innerRow && x > 0 && x < view.width - 1) continue;
                const int32_t x0 = std::max(0, x - radius),
                              x1 = std::min(view.width - 1, x + radius);
                window.clear();
                for (int32_t yy = y0; yy <= y1; ++yy) {
                    const uint16_t* row = view.Row(yy);
                    window.insert(window.end(), row + x0, row + x1 + 1);
                }
                auto middle = window.begin() + std::ptrdiff_t(window.size() / 2);
                std::nth_element(window.begin(), middle, window.end());
                out[size_t(y) * size_t(view.width) + size_t(x)] = *middle;
            }
        }
    });
    return out;
}
