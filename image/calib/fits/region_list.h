// The rectangle regions of an image window as a list (a two-dimensional array of
// doubles with one row x, width, y, height per region), and a pixel cursor that
// skips the pixels inside them or inside one rectangle.
#pragma once

#include "core/arrays/arry_cursor.h"

#include <cstdint>

class Arry;

struct RegionRect {
    int32_t x;
    int32_t width;
    int32_t y;
    int32_t height;
};

// Appends the rectangle as a new row (an empty list becomes one of one row).
void AddRegion(Arry& list, const RegionRect& rect);
// The number of regions of a list: n for a 4 x n array, else 0.
int32_t RegionCount(const Arry& list);
// True when x0 ≤ x < x0 + width and y0 ≤ y < y0 + height for one row.
bool RegionListContains(const Arry& list, int32_t x, int32_t y);
// Subtracts dx from the x and dy from the y value of every region.
void ShiftRegionList(Arry& list, double dx, double dy);

struct RegionCursor {
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    const Arry* regions = nullptr;
    Arr2DIter pixels;

    // Moves the pixel cursor past the pixels to skip: with a list those whose
    // position plus (x0, y0) lies in a region, without one those inside
    // [x0, x1) × [y0, y1). False at the end of the image.
    bool SkipExcluded();
};
