// The quick measurement of a star by walks over falling pixels, shared by the
// star search and the re-measuring of listed stars.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "image/stack/align/star_list.h"

constexpr double kFwhmPerWidth = 1.66511; // 2·sqrt(ln 2)

// A walk from (x, y) along (dx, dy) while each pixel is strictly smaller than the
// previous one. stop: the first pixel that is not (-1 or the size at the edge);
// end: the value of the last pixel before the stop.
struct Walk {
    int32_t stop;
    int32_t end;
};

inline Walk WalkDown(const uint16_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t dx, int32_t dy) {
    int32_t prev = pixels[size_t(y) * size_t(width) + size_t(x)];
    int32_t cx = x + dx, cy = y + dy;
    while (cx >= 0 && cy >= 0 && cx < width && cy < height) {
        const int32_t v = pixels[size_t(cy) * size_t(width) + size_t(cx)];
        if (v >= prev) break;
        prev = v;
        cx += dx;
        cy += dy;
    }
    return {dx != 0 ? cx : cy, prev};
}

// Amplitude, FWHM and eccentricity from the horizontal half width G and its
// background bg and the vertical walks from the peak (x, y) of value v.
inline void QuickEstimate(const uint16_t* pixels, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t v, int32_t G, int32_t bg, StarRecord& star) {
    const Walk up = WalkDown(pixels, width, height, x, y, 0, -1);
    const Walk down = WalkDown(pixels, width, height, x, y, 0, 1);
    const int32_t V = (down.stop - up.stop - 1) / 2;
    star.amplitude = v - (bg + std::min(up.end, down.end)) / 2;
    star.fwhm = std::max(G, V) * 0.5 * kFwhmPerWidth;
    const double ratio = double(V) * V / ((G + 1e-6) * (G + 1e-6));
    star.eccentricity = std::sqrt(std::fabs(1.0 - ratio));
}
