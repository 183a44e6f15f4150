// The prepared, normalised points of a curve and of its display polynomial, for
// hit tests, the point display of a selected curve and the painters.
#include "plot/model/diagram_layout.h"

#include "core/arrays/arry.h"
#include "plot/draw/curve_prep.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_data_p.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint16_t kEdgeInterpolationOff = 0x02;
constexpr double kMissingZ = -1e300;

void Normalise(const Diagram& d, const Curve& c, int32_t kind, Arry& a) {
    ScalingOf(d).ArrayValueToFraction(kind, &c, a, -1);
    MakeCompactDouble(a);
}

// The first end of the range of a surface polynomial along an axis of the
// diagram (0 x, 1 y): x in range B and y in range A of the data as stored, which
// a swapped curve shows exchanged.
int32_t PolyRangeFirst(const Curve& curve, int32_t direction) {
    const bool storedX = (direction == 0) != (curve.swapXY != 0);
    return storedX ? 0 : 2;
}

} // namespace

int32_t DiagramLayout::PrepareCurvePoints(const Curve& curve, Arry* arrays, IndexMap* map) const {
    const int32_t count = diagramType == kDiagram2D ? 2 : 3;
    if (!curve.GetArrays(arrays, count, map ? &map->index[0] : nullptr)) return 0;
    const bool matrix = count == 3 && arrays[2].NumDims() == 2;
    if (map && arrays[0].NumDims() == 1) map->ranges[0].SetWhole(arrays[0].Length());
    if (!matrix) {
        const int32_t step =
            ThinToLimit(arrays, count, map ? map->ranges : nullptr, int32_t(pointLimit));
        if (map) {
            if (map->index[0].NumDims() == 1 && map->index[0].Length() > 0) {
                IndexRange thinned;
                thinned.count = arrays[0].Length();
                thinned.step = step;
                IndexArrayApplyRange(map->index[0], thinned);
                map->flags |= kIndexArrayX;
            } else if (step > 1) {
                map->flags |= kIndexRangeX;
            }
        }
    } else {
        MakeCompactDouble(arrays[2]);
        double* z = reinterpret_cast<double*>(arrays[2].FirstPtr());
        for (int32_t i = 0; i < arrays[2].Count(); ++i)
            if (std::isnan(z[i])) z[i] = kMissingZ;
    }
    for (int32_t k = 0; k < count; ++k)
        if (k < 2 || !matrix) Normalise(Self(), curve, k, arrays[k]);
    if (!matrix) return arrays[0].NumDims() == 1 ? arrays[0].Length() : 0;

    const bool strict = curve.surfaceLines != 0 && (curveOptionsAll & kEdgeInterpolationOff);
    IndexMap local;
    IndexMap& m = map ? *map : local;
    for (int32_t d = 0; d < 2; ++d)
        if (RestrictToRange(arrays[d], 0, 1, m.ranges[d], strict) == 0) return 0;
    IndexMap::Setup(m, arrays, int32_t(pointLimit));
    Normalise(Self(), curve, 2, arrays[2]);
    return arrays[0].Length();
}

int32_t DiagramLayout::PolynomialPoints(const Curve& curve, Arry* arrays, int32_t samples) {
    if (curve.polyDegree < 0) return 0;
    if (samples <= 0) samples = int32_t(sampleDensity * relWidth);
    if (samples < 2) return 0;
    Arry x;
    x.Construct1D(kArryDouble, samples);
    Arry z;
    PolySample(curve, x, z, true);
    if (diagramType == kDiagram2D) {
        // The polynomial y(x) of x/y data drawn with the axes exchanged runs up
        // the plot; that of a section runs along the section.
        const bool upright = curve.dataKind == 2 && curve.swapXY;
        arrays[upright ? 1 : 0] = std::move(x);
        arrays[upright ? 0 : 1] = std::move(z);
        Normalise(Self(), curve, 0, arrays[0]);
        Normalise(Self(), curve, 1, arrays[1]);
        return samples;
    }
    if (curve.dataKind == 3) return SurfacePolynomialPoints(curve, arrays, samples);
    const int32_t along = curve.swapXY ? kAxisY : kAxisX;
    const int32_t across = kAxisY - along;
    IndexRange range;
    if (RestrictToPolynomialRange(x, along, curve, range, -1) < 2) return 0;
    PolySample(curve, x, z, false);
    Arry position;
    if (!curve.AxisData3D(position, kAxisY) || position.Count() < 1) return 0;
    const std::vector<double> depth(size_t(x.Length()), position.Value1D(0));
    arrays[along] = std::move(x);
    DoubleArray(arrays[across], depth);
    arrays[kAxisZ] = std::move(z);
    for (int32_t k = 0; k < 3; ++k)
        Normalise(Self(), curve, k, arrays[k]);
    return arrays[along].Length();
}

int32_t DiagramLayout::SurfacePolynomialPoints(const Curve& curve, Arry* arrays, int32_t samples) {
    // A grid: the curve's own x and y, else samples evenly over the polynomial's
    // ranges; either cut to the axis ranges.
    const bool grid = curve.HasZMatrix();
    Arry g[2];
    for (int32_t k = 0; k < 2; ++k) {
        if (grid) {
            if (!curve.AxisData3D(g[k], k)) return 0;
        } else {
            const int32_t first = PolyRangeFirst(curve, k);
            const double lo = PolyRangeEnd(curve, first, 3), hi = PolyRangeEnd(curve, first + 1, 3);
            std::vector<double> v(static_cast<size_t>(samples));
            for (int32_t i = 0; i < samples; ++i)
                v[size_t(i)] = lo + (hi - lo) * i / (samples - 1);
            DoubleArray(g[k], v);
        }
        IndexRange range;
        if (RestrictToPolynomialRange(g[k], k, curve, range, -1) < 1) return 0;
    }
    // The polynomial takes x and y as stored; while swapped the arrays show them
    // exchanged.
    Arry z;
    if (curve.swapXY) {
        PolySurface(curve, g[1], g[0], z);
        z.Transpose();
    } else {
        PolySurface(curve, g[0], g[1], z);
    }
    arrays[0] = std::move(g[0]);
    arrays[1] = std::move(g[1]);
    arrays[2] = std::move(z);
    for (int32_t k = 0; k < 3; ++k)
        Normalise(Self(), curve, k, arrays[k]);
    return arrays[0].Length();
}

int32_t DiagramLayout::RestrictToPolynomialRange(Arry& array, int32_t direction, const Curve& curve,
                                                 IndexRange& range, int32_t strict) {
    if (strict < 0)
        strict = diagramType != kDiagram2D && (curveOptionsAll & kEdgeInterpolationOff) ? 1 : 0;
    if (!AxesOf(Self()).CurveAxis(direction, &curve)) return 0;
    std::vector<double> kept;
    for (double v : DoubleValues(array))
        if (!std::isnan(v)) kept.push_back(v);
    DoubleArray(array, kept);
    // A curve's polynomial runs over range A in either direction.
    const bool surface = curve.dataKind == 3 && diagramType != kDiagram2D;
    const int32_t first = surface ? PolyRangeFirst(curve, direction) : 0;
    const int32_t dimension = surface ? 3 : 2;
    const double r0 = PolyRangeEnd(curve, first, dimension);
    const double r1 = PolyRangeEnd(curve, first + 1, dimension);
    const DiagramScaling& scaling = ScalingOf(Self());
    const double a0 = scaling.FractionToValue(direction, &curve, 0, -1);
    const double a1 = scaling.FractionToValue(direction, &curve, 1, -1);
    const double low = std::max(std::min(a0, a1), std::min(r0, r1));
    const double high = std::min(std::max(a0, a1), std::max(r0, r1));
    return RestrictToRange(array, low, high, range, strict != 0);
}
