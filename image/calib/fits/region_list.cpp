// Region lists of image windows and the cursor that skips their pixels.
#include "image/calib/fits/region_list.h"

#include "core/arrays/arry.h"

#include <cstring>

namespace {

double Cell(const Arry& list, int32_t column, int32_t row) {
    return list.Array2DElement(column, row);
}

} // namespace

// Copies the old rows into a new array one row longer and swaps it in last, so the list is
// untouched until the new one is complete. A list that is not 4 × n counts as empty here, and the
// new row replaces whatever it held.
void AddRegion(Arry& list, const RegionRect& rect) {
    const int32_t rows = RegionCount(list);
    Arry grown;
    DimSpec spec;
    spec.Set2(4, rows + 1);
    grown.ConstructDims(kArryDouble, spec);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < 4; ++c)
            *static_cast<double*>(grown.Array2DElementPtr(c, r)) = Cell(list, c, r);
    const double values[4] = {double(rect.x), double(rect.width), double(rect.y),
                              double(rect.height)};
    for (int32_t c = 0; c < 4; ++c)
        *static_cast<double*>(grown.Array2DElementPtr(c, rows)) = values[c];
    list.Swap(grown);
}

int32_t RegionCount(const Arry& list) {
    return list.NumDims() == 2 && list.DimSize(0) == 4 ? list.DimSize(1) : 0;
}

// Both intervals are half open: x 10 with width 5 covers 10 to 14, and a width or height of 0
// covers nothing.
bool RegionListContains(const Arry& list, int32_t x, int32_t y) {
    const int32_t n = RegionCount(list);
    for (int32_t r = 0; r < n; ++r) {
        const double rx = Cell(list, 0, r);
        const double ry = Cell(list, 2, r);
        if (rx <= x && x < rx + Cell(list, 1, r) && ry <= y && y < ry + Cell(list, 3, r))
            return true;
    }
    return false;
}

void ShiftRegionList(Arry& list, double dx, double dy) {
    const int32_t n = RegionCount(list);
    if (n == 0) return;
    list.MakeUnique();
    for (int32_t r = 0; r < n; ++r) {
        *static_cast<double*>(list.Array2DElementPtr(0, r)) -= dx;
        *static_cast<double*>(list.Array2DElementPtr(2, r)) -= dy;
    }
}

// The cursor stays on the pixel for which this returns true. The caller has to step `pixels` on
// before the next call, or it gets the same pixel again.
bool RegionCursor::SkipExcluded() {
    while (!pixels.end) {
        const int32_t x = pixels.axis[0].index;
        const int32_t y = pixels.axis[1].index;
        const bool skip = regions ? RegionListContains(*regions, x + x0, y + y0)
                                  : x >= x0 && x < x1 && y >= y0 && y < y1;
        if (!skip) return true;
        pixels.Next();
    }
    return false;
}
