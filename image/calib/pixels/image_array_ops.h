// Operations on image arrays (two-dimensional arrays of 8-byte dRGB16 pixels, x
// as dimension 0, row 0 the bottom row): making, clearing, scaling, mirroring and
// turning them, and the running sums with brightest-value rejection of binning.
#pragma once

#include "image/calib/pixels/pixel_formats.h"

#include <cstdint>

class Arry;

// Makes `array` a w × h pixel array (contents undefined); throws on exhausted
// memory as array allocation does.
void MakePixelArray(Arry& array, int32_t width, int32_t height);
// The pixel at (x, y) of a two-dimensional array of 8-byte elements.
dRGB16* PixelAt(const Arry& array, int32_t x, int32_t y);

// Every pixel black: R = G = B = 0, tag 0xBF8D.
void ClearImagePixels(Arry& array);
// Every pixel of the frame has equal red, green and blue (a grey or RAW frame);
// false for an empty one.
bool IsGreyFrame(const Arry& image);

// Scales by the factor s into the target. Reductions by a whole number average
// the blocks; other factors resample through the scaler the stacking library
// installs (without one they fail). The error text or null; the target is
// unchanged on a failure.
const char* ScaleImageArray(const Arry& source, Arry& target, double s);
// The resampling of ScaleImageArray for factors that are not whole reductions:
// true with the scaled image in the target. The sum image it needs lives above
// this library, which calls it through this hook; null removes it.
using FractionalImageScaler = bool (*)(const Arry& source, Arry& target, double s);
void SetFractionalImageScaler(FractionalImageScaler scaler);

enum : int32_t {
    kMirrorRows = 0x01,    // reverse every row (left and right exchange)
    kMirrorColumns = 0x02, // reverse every column (top and bottom exchange)
};
void MirrorImageArray(Arry& array, int32_t flags);
// Bit 0: transposed, then mirrored along x (bit 1 clear) or along y (bit 1 set),
// a quarter turn one way or the other; bit 1 alone: a half turn.
void TransformImageArray(Arry& array, int32_t flags);

// The sum of binning with rejection of the brightest values.
struct BrightSum {
    static constexpr int32_t kMaxKept = 32;
    int32_t sum = 0;
    int32_t top[kMaxKept] = {}; // largest values so far, descending
    int32_t count = 0;
    int32_t n = 0; // number of largest values kept, 0 … 32
};
void BrightSumAdd(BrightSum& s, int32_t v);
// Removes the k brightest values: k = 1 the largest (with more than one value),
// k ≥ 2 min(n, count / k) of them.
void BrightSumDrop(BrightSum& s, int32_t k);
