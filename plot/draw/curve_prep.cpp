// Thinning, range restriction and index maps of curve data before drawing.
#include "plot/draw/curve_prep.h"

#include "plot/model/curve_data_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// End points in the unit plot may overshoot 0 or 1 by about a millionth, so rounding on the border
// does not count as leaving the plot: 1.0000005 passes. A point beyond the tolerance is cut back
// to exactly 0 or 1, not to the tolerance itself.
constexpr double kLow = -1e-6;
constexpr double kHigh = 1.000001;

// Valid only for arrays that already hold contiguous doubles. InterpolateEnds meets this because
// its callers run TakeView first.
double* PrepDoubles(Arry& a) {
    return reinterpret_cast<double*>(a.FirstPtr());
}

// Elements start, start + step, ... (count) of a one-dimensional array.
int32_t Kept(int32_t n, int32_t step) {
    // Rounds n / step up: n = 10 and step = 3 keep elements 0, 3, 6 and 9, so 9 / 3 + 1 = 4. The
    // test for n > 0 is needed because (0 - 1) / 3 + 1 would give 1 for an empty array.
    return n > 0 ? (n - 1) / step + 1 : 0;
}

// A compact double copy of the elements start, start + step, ... along dimension d.
void TakeView(Arry& array, int32_t d, int32_t start, int32_t count, int32_t step) {
    Arry view;
    view.AssignFrom(array, kArryShare);
    // A count of 0 skips the narrowing, so the array then comes back whole, converted to double.
    if (count > 0) view.SubRangeN(uint32_t(start), uint32_t(count), uint32_t(step), d);
    Arry copy;
    // The copy is taken while the view still refers to the old elements; the array is replaced
    // only afterwards.
    copy.CopyConstruct(view, kArryDouble, 0);
    array = std::move(copy);
}

// The first and last slices along `direction` of a compact matrix interpolated
// with their neighbours by the range's fractions.
void InterpolateEnds(Arry& m, int32_t direction, const IndexRange& r) {
    const int32_t n = m.NumDims() == 2 ? m.DimSize(direction) : m.Length();
    // A single slice has no neighbour to interpolate with.
    if (n < 2) return;
    const int32_t across = m.NumDims() == 2 ? m.DimSize(1 - direction) : 1;
    // i runs along the direction and k across it, so the loop below is the same for lists, rows
    // and columns.
    auto at = [&](int32_t i, int32_t k) -> double& {
        if (m.NumDims() != 2) return PrepDoubles(m)[i];
        return *static_cast<double*>(direction == 0 ? m.Array2DElementPtr(i, k)
                                                    : m.Array2DElementPtr(k, i));
    };
    const double f = r.startFraction, g = r.endFraction;
    for (int32_t k = 0; k < across; ++k) {
        // The fraction is the weight of the outer element. With neighbours at 8 and 13 and the
        // limit at 10 it is (13 - 10) / (13 - 8) = 0.6, and 0.6 * 8 + 0.4 * 13 gives 10 again;
        // other values of the slice are weighted alike.
        if (f != 0) at(0, k) = f * at(0, k) + (1 - f) * at(1, k);
        if (g != 0) at(n - 1, k) = (1 - g) * at(n - 2, k) + g * at(n - 1, k);
    }
}

// Puts the shortened component into out and returns the ratio to the old one. Position 0.9 with
// component 0.3 would end at 1.2, so out becomes 0.1 and the result is 1/3.
double ClampScale(double position, double component, double& out) {
    double c = component;
    if (position + c < kLow)
        c = -position;
    else if (position + c > kHigh)
        c = 1 - position;
    out = c;
    // A zero component has no ratio; 1 leaves the other components as they are.
    return component != 0 ? c / component : 1;
}

// Replaces component i when it leaves the plot; the others scale alike.
int32_t ClampComponent(const double* pos, double* v, int32_t i, int32_t n) {
    if (v[i] == 0) return 0;
    const double end = pos[i] + v[i];
    if (end >= kLow && end <= kHigh) return 0;
    double c = 0;
    // The component itself is set to the exact cut value, and the rest are multiplied by the
    // factor, which keeps the direction of the vector.
    const double factor = ClampScale(pos[i], v[i], c);
    v[i] = c;
    for (int32_t k = 0; k < n; ++k)
        if (k != i) v[k] *= factor;
    return 1;
}

} // namespace

void IndexRange::SetWhole(int32_t n) {
    start = 0;
    count = n;
    step = 1;
    startFraction = endFraction = 0;
}

// TakeView must come first: it makes the double copy whose end elements InterpolateEnds
// overwrites.
void IndexRange::ApplyTo(Arry& array, bool) const {
    TakeView(array, 0, start, count, step);
    InterpolateEnds(array, 0, *this);
}

void IndexRange::ApplyToMatrixDim(int32_t direction, Arry& matrix, const IndexRange& range, bool) {
    TakeView(matrix, direction, range.start, range.count, range.step);
    InterpolateEnds(matrix, direction, range);
}

// The second pass works on the result of the first, so a corner moved in both directions gets the
// product of both weights.
void IndexRange::ApplyToMatrix(Arry& matrix, const IndexRange* ranges, bool makeUnique) {
    ApplyToMatrixDim(0, matrix, ranges[0], makeUnique);
    ApplyToMatrixDim(1, matrix, ranges[1], makeUnique);
}

int32_t ThinToLimit(Arry* arrays, int32_t count, IndexRange* ranges, int32_t limit) {
    // The first array decides whether there is anything to thin; a step of 1 tells the caller that
    // nothing changed.
    if (limit <= 0 || count < 1 || arrays[0].NumDims() != 1) return 1;
    const bool grid = count == 3 && arrays[2].NumDims() == 2;
    if (!grid) {
        const int32_t n = arrays[0].Length();
        if (n <= limit) return 1;
        // The limit divided into n, rounded up: 25000 points at limit 10000 give step 3 and keep
        // 8334.
        const int32_t step = (n - 1) / limit + 1;
        for (int32_t i = 0; i < count; ++i) {
            // Arrays of another length or shape do not run parallel to the first and stay
            // untouched.
            if (arrays[i].NumDims() == 1 && arrays[i].Length() == n)
                TakeView(arrays[i], 0, 0, Kept(n, step), step);
        }
        if (ranges) {
            ranges[0].count = Kept(ranges[0].count, step);
            // Steps multiply, so start + i * step still leads to the original data: a range of
            // step 2 thinned by 3 gets step 6.
            ranges[0].step *= step;
        }
        return step;
    }
    // The product is formed in 64 bits because two int32 lengths can overflow 32.
    const int64_t nx = arrays[0].Length();
    const int64_t ny = arrays[1].Length();
    if (nx * ny <= limit) return 1;
    // The reduction needed, rounded up, and its square root as a common step: 300 x 300 at 10000
    // gives e = 9 and g = 3, which the two increments below raise to 4.
    const int64_t e = (nx * ny - 1) / limit + 1;
    const int64_t g = std::max<int64_t>(1, int64_t(std::sqrt(double(e))));
    int64_t sx = g, sy = g;
    // As the thinning always grew both steps from the square root, a grid keeps
    // clearly fewer points than the limit (300 x 300 at 10000 keeps 75 x 75).
    int64_t& longer = ny >= nx ? sy : sx;
    int64_t& other = ny >= nx ? sx : sy;
    // Once a step exceeds the length of its direction the quotient is 0 and the steps grow no
    // further. The second test already sees the first increment.
    if ((nx / sx) * (ny / sy) != 0) ++longer;
    if ((nx / sx) * (ny / sy) != 0) ++other;
    const int32_t steps[2] = {int32_t(sx), int32_t(sy)};
    for (int32_t d = 0; d < 2; ++d) {
        const int32_t n = arrays[d].Length();
        TakeView(arrays[d], 0, 0, Kept(n, steps[d]), steps[d]);
        // The matrix dimension is thinned with the same step as its coordinate array, so each z
        // stays with its x and y.
        TakeView(arrays[2], d, 0, Kept(arrays[2].DimSize(d), steps[d]), steps[d]);
        if (ranges) {
            ranges[d].count = Kept(ranges[d].count, steps[d]);
            ranges[d].step *= steps[d];
        }
    }
    return int32_t(ny >= nx ? sy : sx);
}

int32_t RestrictToRange(Arry& array, double low, double high, IndexRange& range, bool strict) {
    std::vector<double> v = DoubleValues(array);
    const int32_t n = int32_t(v.size());
    // Clears start, count and fractions first, so a range without any kept element ends with count
    // 0.
    range.SetWhole(0);
    auto inside = [&](double x) { return x >= low && x <= high; };
    int32_t s = 0, e = -1;
    // Trims from both ends and does not look between them, which is why the array has to be
    // monotone.
    if (strict) {
        while (s < n && !inside(v[size_t(s)]))
            ++s;
        e = n - 1;
        while (e >= s && !inside(v[size_t(e)]))
            --e;
    } else {
        // The direction comes from the first and last element alone; a single element or equal
        // ends count as rising.
        const bool rising = n < 2 || v[size_t(n - 1)] >= v[0];
        // Rising: the start limit is low, the end limit high; falling: mirrored.
        const double first = rising ? low : high;
        const double last = rising ? high : low;
        auto reached = [&](double x) { return rising ? x >= first : x <= first; };
        auto within = [&](double x) { return rising ? x <= last : x >= last; };
        while (s < n && !reached(v[size_t(s)]))
            ++s;
        e = n - 1;
        while (e >= 0 && !within(v[size_t(e)]))
            --e;
        // If both limits fall between two neighbouring elements, s passes e and nothing is kept.
        if (s <= e) {
            // Elements 0, 4, 8, 12 with limits 3 and 10 have 4 and 8 inside. The start fraction is
            // (4 - 3) / (4 - 0) = 0.25, the end fraction (8 - 10) / (8 - 12) = 0.5, and the kept
            // values are 3, 4, 8, 10. An element exactly on a limit needs no outer neighbour.
            if (s > 0 && v[size_t(s)] != first) {
                const double in = v[size_t(s)], out = v[size_t(s - 1)];
                range.startFraction = (in - first) / (in - out);
                --s;
                v[size_t(s)] = first;
            }
            if (e < n - 1 && v[size_t(e)] != last) {
                const double in = v[size_t(e)], out = v[size_t(e + 1)];
                range.endFraction = (in - last) / (in - out);
                ++e;
                v[size_t(e)] = last;
            }
        }
    }
    if (s > e) {
        range.startFraction = range.endFraction = 0;
        // The caller's array keeps its old contents here; it is replaced only when something
        // remains.
        return 0;
    }
    range.start = s;
    range.count = e - s + 1;
    range.step = 1;
    std::vector<double> kept(v.begin() + s, v.begin() + e + 1);
    DoubleArray(array, kept);
    return range.count;
}

void IndexArrayApplyRange(Arry& index, const IndexRange& range) {
    if (index.NumDims() == 1 && index.Length() > 0) {
        Arry view;
        view.AssignFrom(index, kArryShare);
        view.SubRangeN(uint32_t(range.start), uint32_t(range.count), uint32_t(range.step), 0);
        Arry copy;
        copy.CopyConstruct(view, kArryInt32, 0);
        index = std::move(copy);
        return;
    }
    // Without an index array the positions of the range themselves become the indices.
    Arry fresh;
    fresh.Construct1D(kArryInt32, range.count);
    for (int32_t i = 0; i < range.count; ++i)
        fresh.At1D<int32_t>(i) = range.start + i * range.step;
    index = std::move(fresh);
}

void IndexMap::Setup(IndexMap& map, Arry* arrays, int32_t limit) {
    const bool matrix = arrays[2].NumDims() == 2;
    if (matrix) {
        // The z matrix must be cut to the ranges before thinning, because x and y have already
        // been restricted and thinning steps all three in parallel.
        IndexRange::ApplyToMatrix(arrays[2], map.ranges, true);
    } else {
        map.ranges[0].SetWhole(arrays[0].NumDims() == 1 ? arrays[0].Length() : 0);
    }
    if (limit > 0) ThinToLimit(arrays, 3, map.ranges, limit);
    for (int32_t d = 0; d < 2; ++d) {
        const uint32_t arrayBit = d == 0 ? kIndexArrayX : kIndexArrayY;
        const uint32_t rangeBit = d == 0 ? kIndexRangeX : kIndexRangeY;
        if (map.index[d].NumDims() == 1 && map.index[d].Length() > 0) {
            // After this the elements are final data indices, so DataIndex reads them without
            // applying the range again.
            IndexArrayApplyRange(map.index[d], map.ranges[d]);
            map.flags |= arrayBit;
        } else if (!map.ranges[d].IsIdentity()) {
            map.flags |= rangeBit;
        }
    }
    if (!matrix) {
        // A list of z values runs along x: the y direction follows it.
        map.index[1].AssignFrom(map.index[0], kArryShare);
        map.ranges[1] = map.ranges[0];
        // A shift by one turns each X bit into its Y bit: 0x1 becomes 0x2 and 0x4 becomes 0x8. The
        // old Y bits are cleared first.
        map.flags = (map.flags & ~(kIndexArrayY | kIndexRangeY)) |
                    ((map.flags & kIndexArrayX) << 1) | ((map.flags & kIndexRangeX) << 1);
    }
}

int32_t IndexMap::DataIndex(int32_t direction, int32_t i) const {
    const int32_t d = direction == 0 ? 0 : 1;
    if (flags & (d == 0 ? kIndexArrayX : kIndexArrayY)) return index[d].At1D<int32_t>(i);
    // With start 10 and step 3, drawn point 2 is data element 16.
    if (flags & (d == 0 ? kIndexRangeX : kIndexRangeY)) return i * ranges[d].step + ranges[d].start;
    return i;
}

void IndexMap::ApplyToErrorArray(int32_t direction, Arry& array) const {
    const int32_t d = direction == 0 ? 0 : 1;
    if (flags & (d == 0 ? kIndexArrayX : kIndexArrayY)) {
        // Picked by the data indices themselves.
        const std::vector<double> v = DoubleValues(array);
        std::vector<double> out(size_t(index[d].Length()));
        for (size_t k = 0; k < out.size(); ++k) {
            const int32_t i = index[d].At1D<int32_t>(int32_t(k));
            // An index outside the error array gives NaN, which ErrorBarSet::BarAt treats as no
            // bar.
            out[k] = i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : NAN;
        }
        DoubleArray(array, out);
        return;
    }
    if (flags & (d == 0 ? kIndexRangeX : kIndexRangeY)) {
        if (array.NumDims() == 2)
            IndexRange::ApplyToMatrixDim(d, array, ranges[d], true);
        else
            ranges[d].ApplyTo(array, true);
    }
}

int32_t ClampOffset(double position, double& offset) {
    double c = 0;
    ClampScale(position, offset, c);
    // An exact comparison is enough, since ClampScale hands back an offset that fits unchanged.
    if (c == offset) return 0;
    offset = c;
    return 1;
}

int32_t ClampVector2(double x, double y, double* vector) {
    const double pos[2] = {x, y};
    // The y component is tested after x has shortened it: from (0.9, 0.5) the vector (0.3, 0.9)
    // becomes (0.1, 0.3), y now fits, and the result is 1.
    int32_t n = ClampComponent(pos, vector, 0, 2);
    n += ClampComponent(pos, vector, 1, 2);
    return n;
}

int32_t ClampVector3(double x, double y, double z, double* vector) {
    const double pos[3] = {x, y, z};
    int32_t n = 0;
    for (int32_t i = 0; i < 3; ++i)
        n += ClampComponent(pos, vector, i, 3);
    return n;
}
