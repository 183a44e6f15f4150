// Cursors over the 32-bit sum image (SumImage; HiRes pixels: red,
// green and blue sums and a count): HiResIter walks the whole image or a
// thinned lattice of it and names each pixel's place in the image;
// HiResBayerIter walks one colour plane of a Bayer mosaic (every second column
// of every second row from the plane's origin), plane by plane.
#pragma once

#include "core/arrays/arry_cursor.h"
#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>

class HiResIter : public Arr2DIter {
public:
    // The whole sum image of w × h pixels, rows one after the other.
    void Init(HiRes* sums, int32_t w, int32_t h);
    HiRes& Pixel() const { return *reinterpret_cast<HiRes*>(ptr); }
    // The current pixel's column (axis 0) or row (axis 1) in the whole image.
    int32_t Coordinate(int32_t which) const {
        return origin_[which] + spacing_ * axis[which].index;
    }

protected:
    HiRes* sums_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    int32_t origin_[2] = {0, 0};
    int32_t spacing_ = 1;
};

class HiResBayerIter : public HiResIter {
public:
    // Over the sums of a mosaic of phase p (px = p & 1, py = (p >> 1) & 1; no
    // mosaic, 255, for p < 0); plane 0 is selected.
    HiResBayerIter(HiRes* sums, int32_t w, int32_t h, int32_t p);
    // Plane k = 0 … 3: the red, green, blue and second green sites. False (an
    // empty walk) when the plane has no pixel.
    bool SelectPlane(int32_t k);
    // 0 red, 1 green, 2 blue, 3 the second green.
    int32_t Colour() const { return colour_; }
    // The colour whose limits and channel bit a plane takes: the second green
    // is green.
    int32_t LimitColour() const { return colour_ == 3 ? 1 : colour_; }

    uint8_t px = 255, py = 255;

private:
    int32_t colour_ = 0;
};
