// The raw rows of dRGB16 arrays and the channel words of sum pixels, shared by
// the sum image's master operations.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/pixel_formats.h"

#include <cstring>

namespace master_rows {

// The raw layout of a two-dimensional dRGB16 array; false for anything else.
struct PixelRows {
    char* base = nullptr;
    int64_t sx = 0;
    int64_t sy = 0;
    int32_t w = 0;
    int32_t h = 0;

    bool Attach(const Arry& a) {
        if (a.NumDims() != 2 || a.ElemSize() != 8) return false;
        Arr2DIter it;
        it.Init(&a);
        if (!it.ptr) return false;
        base = it.ptr;
        sx = it.axis[0].step;
        sy = it.axis[1].step;
        w = it.axis[0].count;
        h = it.axis[1].count;
        return true;
    }
    dRGB16 Get(int32_t x, int32_t y) const {
        dRGB16 p;
        std::memcpy(&p, base + x * sx + y * sy, sizeof p);
        return p;
    }
    void Put(int32_t x, int32_t y, const dRGB16& p) const {
        std::memcpy(base + x * sx + y * sy, &p, sizeof p);
    }
};

inline uint32_t* Words(HiRes& cell) {
    return &cell.r;
}
inline const uint32_t* Words(const HiRes& cell) {
    return &cell.r;
}

} // namespace master_rows
