// Curve data brought into the form the painters and the hit test need: thinned to
// a point limit, restricted to the axis ranges (grid edges interpolated onto the
// limits), and mapped back to the indices of the curve's data; with the clamps
// that keep error bars and vectors inside the plot.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// How the drawn points of one direction follow from the data: elements start,
// start + step, ... (count of them); a fraction other than 0 means the first
// (last) element was moved onto a range limit and is interpolated with that
// weight from its neighbour.
struct IndexRange {
    int32_t start = 0;
    int32_t count = 0;
    int32_t step = 1;
    double startFraction = 0;
    double endFraction = 0;

    // The whole array of n elements.
    void SetWhole(int32_t n);
    bool IsIdentity() const {
        return start == 0 && step == 1 && startFraction == 0 && endFraction == 0;
    }
    // The range (a compact double copy, end elements interpolated) in place of a
    // one-dimensional array; makeUnique is implied by the copy.
    void ApplyTo(Arry& array, bool makeUnique) const;
    // ranges[0] along the first dimension of a matrix, ranges[1] along the second.
    static void ApplyToMatrix(Arry& matrix, const IndexRange* ranges, bool makeUnique);
    static void ApplyToMatrixDim(int32_t direction, Arry& matrix, const IndexRange& range,
                                 bool makeUnique);
};

// Thins `count` parallel arrays (compact double copies afterwards) so that at
// most about `limit` points remain: one step for lists, a step per direction
// for x, y and a z matrix (ranges[0] and ranges[1], when given, take them).
// Limit 0 thins nothing. Returns the step (of the longer direction of a grid).
int32_t ThinToLimit(Arry* arrays, int32_t count, IndexRange* ranges, int32_t limit);

// Restricts a monotone array to low .. high: strictly to the elements inside, or
// with its outer neighbours moved onto the limits (the fractions recording the
// weights). The array becomes a compact double copy of the kept elements; the
// range gets start, count, step 1 and the fractions. Returns the count (0: none).
int32_t RestrictToRange(Arry& array, double low, double high, IndexRange& range, bool strict);

// Bits of IndexMap::flags.
enum : uint32_t {
    kIndexArrayX = 0x1,
    kIndexArrayY = 0x2,
    kIndexRangeX = 0x4,
    kIndexRangeY = 0x8,
};

// An index array follows a range: its elements picked (interpolated ends keep the
// index of the real point), or, when empty, filled with start, start + step, ...
void IndexArrayApplyRange(Arry& index, const IndexRange& range);

// For every drawn point its index in the curve's data, per direction.
struct IndexMap {
    Arry index[2]; // int32 data indices, or empty
    IndexRange ranges[2];
    uint32_t flags = 0;

    // For x, y and z (a matrix or a list): the ranges already taken on x and y
    // applied to a z matrix, then thinning to `limit` (0: none); the flags say
    // which directions have index arrays or moved ranges.
    static void Setup(IndexMap& map, Arry* arrays, int32_t limit);
    int32_t DataIndex(int32_t direction, int32_t i) const;
    // The restriction and thinning of the data applied to an error-bar array.
    void ApplyToErrorArray(int32_t direction, Arry& array) const;
};

// Keeps position + offset inside -1e-6 .. 1.000001; 1 when the offset changed.
int32_t ClampOffset(double position, double& offset);
// Shortens a vector from (x, y) at the plot border keeping its direction; returns
// the number of components replaced.
int32_t ClampVector2(double x, double y, double* vector);
int32_t ClampVector3(double x, double y, double z, double* vector);
