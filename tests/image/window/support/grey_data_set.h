// A data set whose Z is a small grid of grey values, 10 + 7 per element in
// row order, that an image window linked to it shows as a grey picture.
#pragma once

#include "core/arrays/arry.h"
#include "shell/client/velquo_data.h"

#include <cstdint>

constexpr int32_t kGreySetWidth = 6, kGreySetHeight = 4;

inline double GreySetValue(int32_t x, int32_t y) {
    return 10.0 + 7.0 * (y * kGreySetWidth + x);
}

// X and Y count the columns and rows; Z holds the grey values.
inline void FillGreySet(VelquoData& set) {
    set.X.Construct1D(kArryDouble, kGreySetWidth);
    set.Y.Construct1D(kArryDouble, kGreySetHeight);
    for (int32_t i = 0; i < kGreySetWidth; ++i)
        set.X.At1D<double>(i) = i;
    for (int32_t i = 0; i < kGreySetHeight; ++i)
        set.Y.At1D<double>(i) = i;
    const int32_t sizes[2] = {kGreySetWidth, kGreySetHeight};
    set.Z.ConstructN(kArryDouble, 2, sizes);
    for (int32_t y = 0; y < kGreySetHeight; ++y)
        for (int32_t x = 0; x < kGreySetWidth; ++x)
            *static_cast<double*>(set.Z.Array2DElementPtr(x, y)) = GreySetValue(x, y);
    set.noZ = 0;
}
