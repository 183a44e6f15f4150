// One 16-bit channel of an image and its statistics.
#include "image/stack/channel_view.h"

#include "core/arrays/arry_parallel.h"

#include <algorithm>
#include <cmath>

#include "core/arrays/arry.h"
#include "image/calib/pixel_formats.h"

namespace {

// Extracts one brightness plane from an image, measures it, and can smooth it with a median
// filter. Build reads RGB pixels or reduces each 2 × 2 Bayer cell to one value, while Assign takes
// finished values; both start from a fresh view, fill the pixels and only then run
// ComputeStatistics, whose results describe exactly those pixels. MedianFiltered reads a view and
// returns a separate buffer, so the view and its statistics stay as they were.
constexpr uint32_t kFormatBayer = 0x10;

// The cell offset (0 or 1 on each axis) of the first site of a colour in a Bayer
// cell whose top left pixel is (x, y).
void SiteOffset(const BayerPhase& phase, int32_t colour, int32_t x, int32_t y, int32_t& dx,
                int32_t& dy) {
    for (dy = 0; dy < 2; ++dy)
        for (dx = 0; dx < 2; ++dx)
            if (phase.ColourAt(x + dx, y + dy) == colour) return;
    // No pixel of the cell has the colour: without this reset the loops would leave dy at 2,
    // outside the cell.
    dx = dy = 0;
}

} // namespace

// Returns false with an empty view when the image is not two-dimensional or the crop leaves no
// complete cell. The crop is x, y, width, height and is clipped to the image, so it may reach over
// the edges.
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
    // An incomplete cell at the right or bottom edge is dropped: a Bayer crop 7 pixels wide gives
    // 3 values per row.
    width = w / cell;
    height = h / cell;
    // The centre is that of the whole image in its own pixels, not of the crop or the reduced
    // plane.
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
                // The phase is asked at image coordinates, so a crop that starts on an odd row or
                // column still finds the green sites.
                if (phase.ColourAt(x0 + (i & 1), y0 + (i >> 1)) != kBayerGreen) continue;
                sites[siteCount][0] = i & 1;
                sites[siteCount][1] = i >> 1;
                ++siteCount;
            }
        } else {
            // A single colour moves the origin onto its site, so that originX + cx · stepX is the
            // very column value cx came from. The averaged channels keep the cell's top left pixel
            // as origin.
            SiteOffset(phase, std::clamp(channel, 0, 2), x0, y0, sites[0][0], sites[0][1]);
            originX += uint32_t(sites[0][0]);
            originY += uint32_t(sites[0][1]);
        }
    }

    // The byte distance between horizontal neighbours is measured, so the code depends on no
    // storage order. With a single column there is no neighbour whose address could be taken.
    const int64_t step = w > 1 ? static_cast<const char*>(image.Array2DElementPtr(x0 + 1, y0)) -
                                     static_cast<const char*>(image.Array2DElementPtr(x0, y0))
                               : 8;
    // Holds all w source pixels, not width values: a Bayer row needs two per value and may end in
    // an unused odd one.
    std::vector<dRGB16> row(static_cast<size_t>(w));
    std::vector<uint32_t> sum(static_cast<size_t>(width));
    for (int32_t cy = 0; cy < height; ++cy) {
        std::fill(sum.begin(), sum.end(), 0u);
        // A Bayer value gathers its sites from two image rows, so the sums run on until both are
        // read.
        for (int32_t dy = 0; dy < cell; ++dy) {
            const auto* first =
                static_cast<const char*>(image.Array2DElementPtr(x0, y0 + cy * cell + dy));
            ReadImageElements(first, step, w, format, row.data());
            for (int32_t cx = 0; cx < width; ++cx) {
                if (!bayer) {
                    const dRGB16& p = row[size_t(cx)];
                    // A negative channel means the mean of the three colours; others are clamped
                    // to 0 … 2.
                    sum[size_t(cx)] = channel < 0 ? (uint32_t(p.r) + p.g + p.b) / 3
                                                  : p.Word(std::clamp(channel, 0, 2));
                    continue;
                }
                for (int32_t s = 0; s < siteCount; ++s)
                    if (sites[s][1] == dy) sum[size_t(cx)] += row[size_t(cx * 2 + sites[s][0])].r;
            }
        }
        uint16_t* out = pixels.data() + size_t(cy) * size_t(width);
        // At least 1, so that a phase without green sites cannot cause a division by zero. The
        // division truncates: sites 10, 11, 11, 11 sum to 43 and give 10.
        const uint32_t n = uint32_t(std::max(siteCount, 1));
        for (int32_t cx = 0; cx < width; ++cx)
            out[cx] = uint16_t(bayer ? sum[size_t(cx)] / n : sum[size_t(cx)]);
    }
    ComputeStatistics();
    return true;
}

// Copies w · h values stored row by row, which the caller must supply; negative sizes count as 0.
// Here the centre comes from the plane itself.
void ChannelView::Assign(int32_t w, int32_t h, const uint16_t* values) {
    *this = ChannelView();
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(values, values + size_t(width) * size_t(height));
    centreX = float(width / 2);
    centreY = float(height / 2);
    ComputeStatistics();
}

void ChannelView::ComputeStatistics() {
    median = percentile40 = maximum = 0;
    deviation = 0;
    if (pixels.empty()) return;
    // One bin per 16-bit value gives both percentiles from a single pass, without sorting or
    // reordering the pixels.
    std::vector<uint32_t> histogram(65536, 0);
    double sum = 0.0, squares = 0.0;
    for (uint16_t v : pixels) {
        ++histogram[v];
        sum += v;
        squares += double(v) * v;
    }
    const double n = double(pixels.size());
    const auto percentile = [&](double fraction) {
        // The rank counts from 0 and rounds down: for 10 pixels the 40 % rank is 0.4 · 9 = 3.6, so
        // 3, the fourth smallest value. An even count thus yields the lower of the two middle
        // values as median.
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
    maximum = *std::max_element(pixels.begin(), pixels.end());
    const double mean = sum / n;
    const double variance = squares / n - mean * mean;
    // A plane without spread, or one whose variance rounds below 0, takes the square root of the
    // mean instead: a constant 100 gives 10. Only an all-zero plane ends at 0 this way.
    deviation = int32_t(std::sqrt(variance > 0.0 ? variance : mean));
}

namespace {

// Both results are computed before either is stored, since a and b are references and the first
// write would lose a value.
inline void Order(uint16_t& a, uint16_t& b) {
    const uint16_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// The median of nine values by a fixed exchange network (no branches).
inline uint16_t Median9(uint16_t p[9]) {
    // These three lines sort each triple (0–2, 3–5, 6–8) in ascending order.
    Order(p[1], p[2]), Order(p[4], p[5]), Order(p[7], p[8]);
    Order(p[0], p[1]), Order(p[3], p[4]), Order(p[6], p[7]);
    Order(p[1], p[2]), Order(p[4], p[5]), Order(p[7], p[8]);
    // Now p[6] receives the largest minimum, p[2] the smallest maximum and, with the first
    // exchange of the next line, p[4] the median of the middles. The median of these three is that
    // of all nine: 1 … 9 in order leaves 7, 3 and 5, hence 5.
    Order(p[0], p[3]), Order(p[5], p[8]), Order(p[4], p[7]);
    Order(p[3], p[6]), Order(p[1], p[4]), Order(p[2], p[5]);
    // The reversed arguments are intended: the smaller value must land in p[4], where the result
    // is read.
    Order(p[4], p[7]), Order(p[4], p[2]), Order(p[6], p[4]);
    Order(p[4], p[2]);
    return p[4];
}

} // namespace

// At the borders the window shrinks to the pixels that exist, with no padding.
std::vector<uint16_t> MedianFiltered(const ChannelView& view, int32_t radius) {
    std::vector<uint16_t> out(view.pixels.size());
    const bool innerDone = radius == 1 && view.width >= 3 && view.height >= 3;
    // Each output pixel reads only the view: the rows split over the threads.
    ParallelLines(view.height, 32, [&](int64_t row0, int64_t row1) {
        if (innerDone) {
            // The common 3 × 3 filter of the inner pixels through the network; the
            // edge pixels take the general path below.
            for (int32_t y = std::max<int32_t>(1, int32_t(row0));
                 y < std::min<int32_t>(view.height - 1, int32_t(row1)); ++y) {
                const uint16_t* a = view.Row(y - 1);
                const uint16_t* b = view.Row(y);
                const uint16_t* c = view.Row(y + 1);
                uint16_t* o = out.data() + size_t(y) * size_t(view.width);
                for (int32_t x = 1; x < view.width - 1; ++x) {
                    // A copy, because the network reorders its input.
                    uint16_t p[9] = {a[x - 1], a[x],     a[x + 1], b[x - 1], b[x],
                                     b[x + 1], c[x - 1], c[x],     c[x + 1]};
                    o[x] = Median9(p);
                }
            }
        }
        // Declared inside the lambda, so that concurrent calls never share a window.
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
                // Takes the upper middle of an even count: a corner with radius 1 has 4 values and
                // yields the third smallest.
                auto middle = window.begin() + std::ptrdiff_t(window.size() / 2);
                std::nth_element(window.begin(), middle, window.end());
                out[size_t(y) * size_t(view.width) + size_t(x)] = *middle;
            }
        }
    });
    return out;
}
