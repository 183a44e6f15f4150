// The dRGB16 pixels of two-dimensional arrays and the channel words of sum pixels,
// shared by the sum image's master operations.
#pragma once

#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/pixels/pixel_grid_p.h"

#include <cstring>

namespace master_rows {

// The raw layout of a two-dimensional dRGB16 array, read and written by pixel.
struct PixelRows : PixelGrid {
    dRGB16 Get(int32_t x, int32_t y) const {
        dRGB16 p;
        std::memcpy(&p, At(x, y), sizeof p);
        return p;
    }
    void Put(int32_t x, int32_t y, const dRGB16& p) const { std::memcpy(At(x, y), &p, sizeof p); }
};

inline uint32_t* Words(HiRes& cell) {
    return &cell.r;
}
inline const uint32_t* Words(const HiRes& cell) {
    return &cell.r;
}

} // namespace master_rows
