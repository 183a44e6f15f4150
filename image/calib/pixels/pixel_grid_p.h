// The elements of a two-dimensional image array as raw memory: base pointer, byte
// steps per column and per row, extents. Shared by the pixel loops of this folder.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"

#include <cstdint>

struct PixelGrid {
    char* base = nullptr;
    int64_t sx = 0;
    int64_t sy = 0;
    int32_t w = 0;
    int32_t h = 0;

    char* At(int32_t x, int32_t y) const { return base + x * sx + y * sy; }

    // False (grid untouched) unless the array is two-dimensional with 8-byte
    // elements and not empty.
    bool Attach(const Arry& array) {
        if (array.NumDims() != 2 || array.ElemSize() != 8) return false;
        Arr2DIter it;
        it.Init(&array);
        if (!it.ptr || it.axis[0].count <= 0 || it.axis[1].count <= 0) return false;
        base = it.ptr;
        sx = it.axis[0].step;
        sy = it.axis[1].step;
        w = it.axis[0].count;
        h = it.axis[1].count;
        return true;
    }
};
