// Classification of X/Y/Z triples.
#include "core/datasets/dset_classify.h"

#include "core/arrays/arry.h"

// Turns the dimension counts and lengths of three arrays into a bit set, which SetKindFromFlags
// reduces to a kind number. A null array counts as having no dimensions.
int32_t ClassifyXYZ(const Arry* x, const Arry* y, const Arry* z) {
    const int32_t nx = x ? x->NumDims() : 0;
    const int32_t ny = y ? y->NumDims() : 0;
    const int32_t nz = z ? z->NumDims() : 0;
    int32_t bits = 0;
    if (nx > 0) bits |= kXyzHasX;
    if (ny > 0) bits |= kXyzHasY;
    if (nz > 0) bits |= kXyzHasZ;
    if (nx == 1) bits |= kXyzX1D;
    if (ny == 1) bits |= kXyzY1D;
    if (nz == 1) bits |= kXyzZ1D;
    if (nz == 2) bits |= kXyzZ2D;
    if (nx != 1 || ny != 1) return bits;
    const int32_t lenX = x->Length();
    const int32_t lenY = y->Length();
    if (lenX == lenY) bits |= kXyzCurve;
    if (nz == 2 && z->DimSize(0) == lenX && z->DimSize(1) == lenY) bits |= kXyzGrid;
    if ((bits & kXyzCurve) && nz == 1 && z->Length() == lenX) bits |= kXyzPointList;
    return bits;
}

int32_t SetKindFromFlags(int32_t bits) {
    // Tested before the curve bit because both can be set: X and Y of length 3 with a 3 by 3 Z
    // carry curve and grid, and give 3.
    if (bits & (kXyzGrid | kXyzPointList)) return 3;
    if (bits & kXyzCurve) return 2;
    return 0;
}
