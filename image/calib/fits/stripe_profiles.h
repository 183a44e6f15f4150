// The stripe correction of the polynomial flattening: row (direction 0) and
// column (1) profiles of three planes, measured over the fitted area of an image
// against the correction frame built so far, averaged, normalised into factors
// (a flat) or offsets (a dark) and applied back to the frame.
#pragma once

#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/fits/region_list.h"
#include "image/calib/fits/surface_fit.h"

#include <cstdint>
#include <vector>

class Arry;

// Row or column sums of three planes with their counts.
struct StripeEntry {
    double sum[3] = {};
    int32_t count[3] = {};
};

// A rectangle of the image: x, y, width, height.
struct StripeArea {
    int32_t x, y, w, h;
};

struct StripeProfiles {
    std::vector<StripeEntry> table[2];
    uint32_t mask = 0; // bit 0 rows, bit 1 columns

    void Init(int32_t columns, int32_t rows);
    // Integer sums are divided as integers.
    void Average(int d, bool integer);
    double MinOffset(int d, const uint8_t planes[3]) const;
    // Every value with a count divided by the mean of its plane's values (one
    // mean over all analysed planes when combined).
    void Normalize(int d, const uint8_t planes[3], bool combined);
    // The factor or offset of plane c at entry i; false without a count. A plane
    // not measured takes the mean of the measured ones.
    bool Value(int d, int32_t i, int c, double& v) const;

    // Adds add(image word, frame word) of every pixel of the fitted area to its
    // row and column entries of each measured plane: pixels whose weight (tag) is
    // below Wl, that the region filter (may be null) leaves out, or whose word is
    // above L do not count.
    template <typename AddFn>
    void Measure(const Arry& image, const Arry& frame, const StripeArea& fitted,
                 const uint8_t measured[3], double L, double Wl, const RegionFilter* filter,
                 AddFn add) {
        for (int32_t k = 0; k < fitted.h; ++k)
            for (int32_t i = 0; i < fitted.w; ++i) {
                const dRGB16& px = *PixelAt(image, fitted.x + i, fitted.y + k);
                if (px.tag < Wl) continue;
                if (filter && RegionListContains(filter->list, fitted.x + i, fitted.y + k) !=
                                  (filter->include != 0))
                    continue;
                const dRGB16& fr = *PixelAt(frame, fitted.x + i, fitted.y + k);
                for (int c = 0; c < 3; ++c) {
                    if (!measured[c] || px.Word(c) > L) continue;
                    const double a = add(px.Word(c), fr.Word(c));
                    if (mask & 1) {
                        table[0][size_t(k)].sum[c] += a;
                        ++table[0][size_t(k)].count[c];
                    }
                    if (mask & 2) {
                        table[1][size_t(i)].sum[c] += a;
                        ++table[1][size_t(i)].count[c];
                    }
                }
            }
    }

    // Sets each corrected word of the covered pixels in the rows (d 0) or
    // columns (1) of the fitted area that have an entry to apply(word, entry).
    template <typename ApplyFn>
    void Apply(int d, Arry& frame, const StripeArea& covered, const StripeArea& fitted,
               const uint8_t corrected[3], ApplyFn apply) const {
        for (int32_t k = covered.y; k < covered.y + covered.h; ++k)
            for (int32_t i = covered.x; i < covered.x + covered.w; ++i) {
                const int32_t index = d == 0 ? k - fitted.y : i - fitted.x;
                if (index < 0 || index >= (d == 0 ? fitted.h : fitted.w)) continue;
                dRGB16& px = *PixelAt(frame, i, k);
                for (int c = 0; c < 3; ++c) {
                    double e = 0;
                    if (corrected[c] && Value(d, index, c, e)) px.Word(c) = apply(px.Word(c), e);
                }
            }
    }
};
