// PlaneCursor: one colour plane of an image as 16-bit samples with its
// statistics (mean, standard deviation, deciles, maximum), for star detection
// and the peak fits. A plane is taken from full-resolution pixels or from the
// sites of one colour of a Bayer mosaic.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>
#include <cstring>
#include <vector>

class Arry;

struct PlaneCursor {
    Arr2DIter cursor; // over the samples
    int32_t channel = 0;
    std::vector<uint16_t> samples; // row by row; empty for a view into an image
    uint16_t deciles[8] = {};      // values at 10 %, 20 %, … 80 % of the samples
    uint16_t maximum = 0;
    uint64_t sumSquares = 0; // after the statistics: the standard deviation
    uint64_t sum = 0;        // after the statistics: the mean
    int32_t countAtMaximum = 0;
    int32_t xOrigin = 0;
    int32_t xStep = 1;
    float xCentre = 0;
    int32_t yOrigin = 0;
    int32_t yStep = 1;
    float yCentre = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Flags of InitPlane.
enum : int32_t {
    kPlaneMatrixMask = 3,  // the Bayer matrix of the mosaic
    kPlaneFullPixels = 4,  // word `channel` of every pixel, no mosaic
    kPlaneFloorCounts = 8, // a Bayer plane's counts n / 2 rounded down
};
// Makes the plane a view (no samples of its own) of one colour plane of a dRGB16
// image inside the rectangle (the whole image without one): with
// kPlaneFullPixels word `channel` (0 … 3) of every pixel, else the sites of
// Bayer channel 0 … 3 (red, green of the red rows, blue, green of the blue rows)
// of the mosaic with the matrix in the flags, every second column and row from
// the first site inside the rectangle. The cursor's elements begin with the
// sample. False when the rectangle holds no pixel, the channel does not exist
// or a Bayer plane keeps fewer than 2 columns or rows.
bool InitPlane(PlaneCursor& plane, const Arry& image, int32_t channel, int32_t flags,
               const ArrRect* rect);
// The sample at the plane cursor's element.
inline uint16_t PlaneSample(const char* element) {
    uint16_t v;
    std::memcpy(&v, element, sizeof v);
    return v;
}
