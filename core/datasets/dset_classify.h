// What kind of data an X/Y/Z triple holds: a curve, a grid or a point list.
#pragma once

#include <cstdint>

class Arry;

enum : int32_t {
    kXyzHasX = 0x001,
    kXyzHasY = 0x002,
    kXyzHasZ = 0x004,
    kXyzX1D = 0x008,
    kXyzY1D = 0x010,
    kXyzZ1D = 0x020,
    kXyzZ2D = 0x040,
    kXyzCurve = 0x100,     // X and Y one-dimensional of equal length
    kXyzGrid = 0x200,      // Z of len(X) by len(Y) over one-dimensional X and Y
    kXyzPointList = 0x400, // a curve with a one-dimensional Z of len(X)
};

// The classification bits of the arrays (each may be null; "present" means having
// dimensions).
int32_t ClassifyXYZ(const Arry* x, const Arry* y, const Arry* z);
// 3 for a grid or a point list with Z, 2 for a curve, 0 for unusable data.
int32_t SetKindFromFlags(int32_t bits);
