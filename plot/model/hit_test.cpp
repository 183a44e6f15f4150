// The curve hit test: which part of a curve lies under a page position.
#include "plot/model/hit_test.h"

#include "core/arrays/arry.h"
#include "plot/draw/curve_prep.h"
#include "plot/model/array_values_p.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The hit tolerance in thousandths of a page unit when no device answers.
constexpr int32_t kDefaultTolerance = 10;

} // namespace

namespace {

struct HitFrame {
    double nx, ny; // the position in normalised diagram coordinates
    double tx, ty; // tolerances in the same units
};

bool PointHit(const HitFrame& h, double px, double py) {
    const double u = (h.nx - px) / h.tx;
    const double v = (h.ny - py) / h.ty;
    return u * u + v * v < 1;
}

bool SegmentHit(const HitFrame& h, double x0, double y0, double x1, double y1) {
    if (h.nx < std::min(x0, x1) - h.tx || h.nx > std::max(x0, x1) + h.tx) return false;
    if (h.ny < std::min(y0, y1) - h.ty || h.ny > std::max(y0, y1) + h.ty) return false;
    double dx = x1 - x0;
    if (std::fabs(dx) < h.tx / 100) dx = std::copysign(h.tx / 99, dx);
    // The slope in tolerance units, and the distance from the line in them.
    const double k = (y1 - y0) / dx * h.tx / h.ty;
    const double e = (h.ny - y0) / h.ty - (h.nx - x0) / h.tx * k;
    return e * e / (k * k + 1) < 1;
}

// The points of a curve drawn flat, as fractions of the plot; `map`, when given,
// turns the index of a hit point into the point's index in the curve's data.
int32_t TestPoints2D(const Diagram& d, const Curve& c, const HitFrame& h, uint32_t flags,
                     const std::vector<double>& px, const std::vector<double>& py,
                     const IndexMap* map, std::vector<int32_t>* points) {
    const size_t n = std::min(px.size(), py.size());
    auto missing = [&](size_t i) { return !std::isfinite(px[i]) || !std::isfinite(py[i]); };
    auto found = [&](size_t i) {
        if (points) points->push_back(map ? map->DataIndex(0, int32_t(i)) : int32_t(i));
    };
    for (size_t i = 0; i < n; ++i) {
        if (missing(i) || !PointHit(h, px[i], py[i])) continue;
        found(i);
        return kHitPoint;
    }
    if (flags & kHitTestPointsOnly) return kHitNothing;
    if (c.barsShown > 0) {
        const double base =
            std::clamp(d.ValueToFraction(kAxisY, &c, c.barBase, -1), -1e-6, 1.000001);
        const double w = std::max(h.tx, c.barWidth * 0.5);
        for (size_t i = 0; i < n; ++i) {
            if (missing(i) || std::fabs(h.nx - px[i]) > w) continue;
            const double top = std::clamp(py[i], -1e-6, 1.000001);
            if (h.ny >= std::min(base, top) && h.ny <= std::max(base, top)) {
                found(i);
                return kHitBar;
            }
        }
    }
    if (IsLineShown(c.patternDensity)) {
        for (size_t i = 1; i < n; ++i) {
            if (missing(i) || missing(i - 1)) continue;
            if (SegmentHit(h, px[i - 1], py[i - 1], px[i], py[i])) return kHitLine;
        }
    }
    return kHitNothing;
}

std::vector<double> Fractions(const Diagram& d, const Curve& c, int32_t kind,
                              const std::vector<double>& values) {
    std::vector<double> f(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        f[i] = d.ValueToFraction(kind, &c, values[i], -1);
    return f;
}

// A curve in a flat diagram: its points as drawn (thinned to the point limit,
// with the axes exchanged or the polynomial combined as the curve asks), or in
// the all-sections mode each cut through its Z data, the one drawn on top first
// (its index then follows the point's).
int32_t TestData2D(const Diagram& d, const Curve& c, const HitFrame& h, uint32_t flags,
                   std::vector<int32_t>* points) {
    Arry along, across;
    if (c.dataKind == 3 && c.AxisData2D(along, 0) && c.AxisDataView(across, 1, 2, true) &&
        across.NumDims() == 2) {
        const std::vector<double> px = Fractions(d, c, kAxisX, Values(&along));
        for (int32_t k = 0; k < across.DimSize(1); ++k) {
            Arry cut;
            cut.AssignFrom(across, kArryShare);
            cut.FixDim(k, 1);
            const size_t before = points ? points->size() : 0;
            const int32_t hit = TestPoints2D(
                d, c, h, flags, px, Fractions(d, c, kAxisY, Values(&cut)), nullptr, points);
            if (hit == kHitNothing) continue;
            if (points && points->size() > before) points->push_back(k);
            return hit;
        }
        return kHitNothing;
    }
    Arry prepared[2];
    IndexMap map;
    if (d.PrepareCurvePoints(c, prepared, &map) <= 0) return kHitNothing;
    return TestPoints2D(d, c, h, flags, Values(&prepared[0]), Values(&prepared[1]), &map, points);
}

// The curve's points as fractions: x, depth and height (3-D) or x, y and the Z
// fraction (contour diagrams); grid data as nx by ny points, y fastest.
struct CurvePoints {
    std::vector<double> x, depth, z;
    size_t nx = 0, ny = 0; // grid extents; 0 for a list of points
    bool Missing(size_t i) const {
        return !std::isfinite(x[i]) || !std::isfinite(depth[i]) || !std::isfinite(z[i]);
    }
    size_t Count() const { return x.size(); }
};

CurvePoints SpatialPoints(const Diagram& d, const Curve& c) {
    CurvePoints p;
    const d3DPtrSet& set = c.DataArrays();
    auto fx = [&](double v) { return d.ValueToFraction(kAxisX, &c, v, -1); };
    auto fy = [&](double v) { return d.ValueToFraction(kAxisY, &c, v, -1); };
    auto fz = [&](double v) { return d.ValueToFraction(kAxisZ, &c, v, -1); };
    if (c.dataKind == 2) {
        // A flat curve standing at its section position in the depth.
        const std::vector<double> xs = Values(c.DataArray(0));
        const std::vector<double> ys = Values(c.DataArray(1));
        const double depth = c.sectionMode == -2 ? c.sectionPos : fy(c.sectionPos);
        for (size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            p.x.push_back(fx(xs[i]));
            p.depth.push_back(depth);
            p.z.push_back(fz(ys[i]));
        }
        return p;
    }
    const std::vector<double> xs = Values(set.X);
    const std::vector<double> ys = Values(set.Y);
    const std::vector<double> zs = Values(set.Z);
    const bool grid = set.Z && set.Z->NumDims() == 2 && zs.size() == xs.size() * ys.size() &&
                      xs.size() > 1 && ys.size() > 1;
    if (grid) {
        p.nx = xs.size();
        p.ny = ys.size();
        for (size_t i = 0; i < zs.size(); ++i) {
            p.x.push_back(fx(xs[i / p.ny]));
            p.depth.push_back(fy(ys[i % p.ny]));
            p.z.push_back(fz(zs[i]));
        }
        return p;
    }
    for (size_t i = 0; i < std::min({xs.size(), ys.size(), zs.size()}); ++i) {
        p.x.push_back(fx(xs[i]));
        p.depth.push_back(fy(ys[i]));
        p.z.push_back(fz(zs[i]));
    }
    return p;
}

// Points, then lines between neighbours, in a plane of projected coordinates.
int32_t TestPlanar(const HitFrame& h, const std::vector<double>& px, const std::vector<double>& py,
                   const std::vector<bool>& missing, bool lines, int32_t pointKind,
                   std::vector<int32_t>* points) {
    for (size_t i = 0; i < px.size(); ++i) {
        if (missing[i] || !PointHit(h, px[i], py[i])) continue;
        if (points) points->push_back(int32_t(i));
        return pointKind;
    }
    if (!lines) return kHitNothing;
    for (size_t i = 1; i < px.size(); ++i) {
        if (missing[i] || missing[i - 1]) continue;
        if (SegmentHit(h, px[i - 1], py[i - 1], px[i], py[i])) return kHitLine;
    }
    return kHitNothing;
}

// Whether the position lies on the surface between two neighbouring grid lines:
// each line's height where it crosses the vertical through the position, limited
// to the band of heights 0 .. 1 at its depth.
struct LineCrossing {
    bool found = false;
    double height = 0; // the line's height at nx
    double shift = 0;  // the height of the floor at the line's depth
};

bool BetweenCrossings(const HitFrame& h, const LineCrossing& a, const LineCrossing& b) {
    auto inBand = [](const LineCrossing& l) {
        return l.height >= l.shift && l.height <= l.shift + 1;
    };
    auto between = [&](double u, double v) {
        return h.ny >= std::min(u, v) && h.ny <= std::max(u, v);
    };
    if (!between(a.height, b.height)) return false;
    if (inBand(a) && inBand(b)) return true;
    const bool bothAbove = a.height > a.shift + 1 && b.height > b.shift + 1;
    const bool bothBelow = a.height < a.shift && b.height < b.shift;
    if (bothAbove || bothBelow) return false;
    return between(std::clamp(a.height, a.shift, a.shift + 1),
                   std::clamp(b.height, b.shift, b.shift + 1));
}

bool SurfaceHit(const HitFrame& h, const CurvePoints& p, const std::vector<double>& px,
                const std::vector<double>& pz, const std::vector<double>& floor) {
    LineCrossing previous;
    for (size_t j = 0; j < p.ny; ++j) {
        // Grid line j runs along x at one depth.
        LineCrossing line;
        for (size_t i = 1; i < p.nx && !line.found; ++i) {
            const size_t a = (i - 1) * p.ny + j;
            const size_t b = i * p.ny + j;
            if (p.Missing(a) || p.Missing(b)) continue;
            const double g = px[a];
            const double x = px[b];
            if (h.nx < std::min(g, x) || h.nx > std::max(g, x)) continue;
            line.found = true;
            line.height = std::fabs(x - g) <= 1e-12
                              ? (pz[a] + pz[b]) / 2
                              : pz[a] + (h.nx - g) * (pz[b] - pz[a]) / (x - g);
            line.shift = floor[b];
        }
        if (line.found && previous.found && BetweenCrossings(h, previous, line)) return true;
        previous = line;
    }
    return false;
}

// The projection sheets of a curve's contour levels: placement 2 (option bits
// 0x60) at the height stored at offset 150, placement 3 (0xC00) at offset 158.
struct ProjectionSheet {
    uint16_t bits;
    int32_t offset;
};
constexpr ProjectionSheet kSheets[] = {{0x0060, 150}, {0x0C00, 158}};

bool HasOutsideSheet(const Curve& c) {
    const ContourParams* params = c.Contour();
    if (!params) return false;
    for (const ProjectionSheet& sheet : kSheets) {
        const double g = params->DoubleAt(sheet.offset);
        if ((params->OptionWord() & sheet.bits) && (g < 0 || g > 1)) return true;
    }
    return false;
}

// A projected contour level under the position: the sheet's point on the
// vertical through the position lies within the data and below the surface by
// at most the height of the box. With outsideOnly only sheets outside the box
// count.
int32_t TestProjectedLevels(const Diagram& d, const Curve& c, const HitFrame& h, bool outsideOnly) {
    const ContourParams* params = c.Contour();
    const d3DPtrSet& set = c.DataArrays();
    if (!params || !set.X || !set.Y || !set.Z || !(std::fabs(d.projTan) > 0)) return kHitNothing;
    const double width = d.relWidth;
    const double height = d.refHeight > 0 ? d.refHeight : d.relHeight;
    for (const ProjectionSheet& sheet : kSheets) {
        if (!(params->OptionWord() & sheet.bits)) continue;
        const double g = params->DoubleAt(sheet.offset);
        if (outsideOnly && g >= 0 && g <= 1) continue;
        // The x offset of the depth at which the sheet meets the vertical.
        const double shift = (h.ny - g) / (d.projTan * width) * height;
        const double x = h.nx - shift;
        const double depth = std::fabs(d.depthDx) > 0 ? shift * width / d.depthDx : -1;
        if (x < 0 || x > 1 || depth < 0 || depth > 1) continue;
        const double xv = d.FractionToValue(kAxisX, &c, x, -1);
        const double yv = d.FractionToValue(kAxisY, &c, depth, -1);
        const double z =
            d.ValueToFraction(kAxisZ, &c, GridValueAt(*set.Z, *set.X, *set.Y, xv, yv), -1);
        if (z - g > 0 && z - g <= 1) return kHitProjectedLevel;
    }
    return kHitNothing;
}

int32_t TestData3D(const Diagram& d, const Curve& c, const HitFrame& h, uint32_t flags,
                   std::vector<int32_t>* points) {
    const CurvePoints p = SpatialPoints(d, c);
    const double width = d.relWidth;
    const double height = d.refHeight > 0 ? d.refHeight : d.relHeight;
    const size_t n = p.Count();
    std::vector<double> px(n), pz(n), floor(n);
    std::vector<bool> missing(n);
    for (size_t i = 0; i < n; ++i) {
        px[i] = p.x[i] + p.depth[i] * d.depthDx / width;
        floor[i] = p.depth[i] * d.depthDy / height;
        pz[i] = p.z[i] + floor[i];
        missing[i] = p.Missing(i);
    }
    const bool pointsOnly = (flags & kHitTestPointsOnly) != 0;
    if (p.nx == 0) {
        const bool lines = IsLineShown(c.patternDensity) && !pointsOnly;
        return TestPlanar(h, px, pz, missing, lines, kHitPoint, points);
    }
    if (!pointsOnly && c.surfaceLines == 3 && SurfaceHit(h, p, px, pz, floor)) return kHitLine;
    if (c.symbolType > 0 || pointsOnly) {
        for (size_t i = 0; i < n; ++i) {
            if (missing[i] || !PointHit(h, px[i], pz[i])) continue;
            if (points) points->push_back(int32_t(i));
            return kHitLine;
        }
    }
    if (pointsOnly) return kHitNothing;
    const bool alongX = c.surfaceLines == 1 || c.surfaceLines == 3;
    const bool alongY = c.surfaceLines == 2 || c.surfaceLines == 3;
    auto edge = [&](size_t a, size_t b) {
        return !missing[a] && !missing[b] && SegmentHit(h, px[a], pz[a], px[b], pz[b]);
    };
    for (size_t i = 0; i < p.nx && (alongX || alongY); ++i) {
        for (size_t j = 0; j < p.ny; ++j) {
            const size_t k = i * p.ny + j;
            if (alongX && i + 1 < p.nx && edge(k, k + p.ny)) return kHitLine;
            if (alongY && j + 1 < p.ny && edge(k, k + 1)) return kHitLine;
        }
    }
    return TestProjectedLevels(d, c, h, false);
}

int32_t TestDataContour(const Diagram& d, const Curve& c, const HitFrame& h, uint32_t flags,
                        std::vector<int32_t>* points) {
    const CurvePoints p = SpatialPoints(d, c);
    const bool pointsOnly = (flags & kHitTestPointsOnly) != 0;
    const size_t n = p.Count();
    std::vector<bool> missing(n);
    for (size_t i = 0; i < n; ++i)
        missing[i] = p.Missing(i);
    if (p.nx == 0) {
        // Scattered data: only points whose value lies on the colour scale.
        for (size_t i = 0; i < n; ++i)
            missing[i] = missing[i] || p.z[i] < 0 || p.z[i] > 1;
        const bool lines = IsLineShown(c.patternDensity) && !pointsOnly;
        return TestPlanar(h, p.x, p.depth, missing, lines, kHitPoint, points);
    }
    const d3DPtrSet& set = c.DataArrays();
    const bool inside = h.nx >= std::min(p.x.front(), p.x.back()) &&
                        h.nx <= std::max(p.x.front(), p.x.back()) &&
                        h.ny >= std::min(p.depth.front(), p.depth.back()) &&
                        h.ny <= std::max(p.depth.front(), p.depth.back());
    const bool area = c.surfaceLines > 0 || c.Contour();
    if (!pointsOnly && area && inside && set.X && set.Y && set.Z) {
        const double x = d.FractionToValue(kAxisX, &c, h.nx, -1);
        const double y = d.FractionToValue(kAxisY, &c, h.ny, -1);
        const double z =
            d.ValueToFraction(kAxisZ, &c, GridValueAt(*set.Z, *set.X, *set.Y, x, y), -1);
        if (z >= -1e-4 && z <= 1.0001) return kHitLine;
    }
    if (c.symbolType <= 0 && !pointsOnly) return kHitNothing;
    size_t nearest = n;
    double best = INFINITY;
    for (size_t i = 0; i < n; ++i) {
        if (missing[i]) continue;
        const double u = (h.nx - p.x[i]) / h.tx;
        const double v = (h.ny - p.depth[i]) / h.ty;
        if (u * u + v * v < best) {
            best = u * u + v * v;
            nearest = i;
        }
    }
    if (nearest == n || !(best < 1)) return kHitNothing;
    if (points) points->push_back(int32_t(nearest));
    return kHitPoint;
}

int32_t TestPolynomial2D(const Diagram& d, const Curve& c, const HitFrame& h) {
    // A swapped curve's polynomial runs along the vertical axis.
    const bool swapped = c.swapXY && c.dataKind == 2;
    const int32_t along = swapped ? kAxisY : kAxisX;
    const int32_t value = swapped ? kAxisX : kAxisY;
    const double u = d.FractionToValue(along, &c, swapped ? h.ny : h.nx, -1);
    const double range[2] = {PolyRangeEnd(c, 0, 2), PolyRangeEnd(c, 1, 2)};
    if (!(u > range[0] && u < range[1])) return kHitNothing;
    const double v = d.ValueToFraction(value, &c, PolyValue(c, u), -1);
    const double distance = swapped ? std::fabs(h.nx - v) / h.tx : std::fabs(h.ny - v) / h.ty;
    return distance < 1 ? kHitPolynomial : kHitNothing;
}

double RangeLow(const double range[2]) {
    return std::min(range[0], range[1]);
}
double RangeHigh(const double range[2]) {
    return std::max(range[0], range[1]);
}
bool InRange(const double range[2], double v) {
    return v >= RangeLow(range) && v <= RangeHigh(range);
}

// The polynomial ranges of a curve: A (y of a surface, x of a line) and B (x of a
// surface).
struct PolyRanges {
    double a[2];
    double b[2];
};
PolyRanges RangesOf(const Curve& c) {
    return {{PolyRangeEnd(c, 0, 2), PolyRangeEnd(c, 1, 2)},
            {PolyRangeEnd(c, 0, 3), PolyRangeEnd(c, 1, 3)}};
}

// The range of a surface polynomial along an axis of the diagram: x in range B
// and y in range A of the data as stored, which a swapped curve shows exchanged.
const double* SurfaceRange(const PolyRanges& r, const Curve& c, int32_t kind) {
    return (kind == kAxisX) != (c.swapXY != 0) ? r.b : r.a;
}

// The surface polynomial at values along the diagram's x and y axes.
double SurfaceValue(const Curve& c, double xv, double yv) {
    return c.swapXY ? PolyValue2D(c, yv, xv) : PolyValue2D(c, xv, yv);
}

// The box of a 3-D view and its depth vector in page units.
struct View {
    double width, height, dx, dy;
};
View ViewOf(const Diagram& d) {
    return {d.relWidth, d.refHeight > 0 ? d.refHeight : d.relHeight, d.depthDx, d.depthDy};
}

// The depth (or, swapped, the x) fraction at which a flat curve stands.
double StandingFraction(const Diagram& d, const Curve& c) {
    if (c.sectionMode == -2) return c.sectionPos;
    return d.ValueToFraction(c.swapXY ? kAxisX : kAxisY, &c, c.sectionPos, -1);
}

int32_t TestPolynomialStanding3D(const Diagram& d, const Curve& c, const HitFrame& h) {
    const auto [width, height, dx, dy] = ViewOf(d);
    const PolyRanges r = RangesOf(c);
    const double cpos = StandingFraction(d, c);
    const bool swapped = c.swapXY != 0;
    auto hitAt = [&](double along, double e) {
        if (e < 0) return false;
        const double m = d.FractionToValue(swapped ? kAxisY : kAxisX, &c, along, -1);
        if (!InRange(r.a, m)) return false;
        return std::fabs(e - d.ValueToFraction(kAxisZ, &c, PolyValue(c, m), -1)) / h.ty < 1;
    };
    if (!swapped)
        return hitAt(h.nx - dx / width * cpos, h.ny - dy / height * cpos) ? kHitPolynomial
                                                                          : kHitNothing;
    if (std::fabs(dx) > h.tx) {
        const double depth = (h.nx - cpos) / dx * width;
        return hitAt(depth, h.ny - depth * dy / height) ? kHitPolynomial : kHitNothing;
    }
    // The depth direction stands almost upright: the polynomial covers a band of
    // heights above the curve's x position.
    if (std::fabs(h.nx - dx * 0.5 / width - cpos) / h.tx >= 1) return kHitNothing;
    double low = INFINITY;
    double high = -INFINITY;
    constexpr int32_t kSamples = 50;
    for (int32_t k = 0; k < kSamples; ++k) {
        const double v = RangeLow(r.a) + (RangeHigh(r.a) - RangeLow(r.a)) * k / (kSamples - 1);
        const double depth = d.ValueToFraction(kAxisY, &c, v, -1);
        const double z = d.ValueToFraction(kAxisZ, &c, PolyValue(c, v), -1) + depth * dy / height;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    return h.ny >= low && h.ny <= high ? kHitPolynomial : kHitNothing;
}

// A surface polynomial z(x, y) in a 3-D view: samples along X, then along Y, each
// paired with the other coordinate that puts its projection on the vertical
// through the position.
int32_t TestPolynomialSurface3D(const Diagram& d, const Curve& c, const HitFrame& h) {
    const auto [width, height, dx, dy] = ViewOf(d);
    const PolyRanges r = RangesOf(c);
    const bool thin = c.polyStyle[2] < 1;
    constexpr size_t kMaxSamples = 100000;
    for (const int32_t kind : {kAxisX, kAxisY}) {
        if (kind == kAxisX && std::fabs(dx) < 1e-12) continue;
        const double* own = SurfaceRange(r, c, kind);
        const double* other = SurfaceRange(r, c, kind == kAxisX ? kAxisY : kAxisX);
        const double t = kind == kAxisX ? h.tx : h.ty;
        std::vector<double> samples;
        if (thin) {
            for (double v : Values(c.DataArray(kind)))
                if (InRange(own, v)) samples.push_back(v);
        } else if (const Axis* axis = d.CurveAxis(kind, &c)) {
            double ends[2];
            axis->RangeValues(ends);
            const double lo = std::max(std::min(ends[0], ends[1]), RangeLow(own));
            const double hi = std::min(std::max(ends[0], ends[1]), RangeHigh(own));
            const double span = std::fabs(d.ValueToFraction(kind, &c, hi, -1) -
                                          d.ValueToFraction(kind, &c, lo, -1));
            const double count = 2 * std::ceil(span / t);
            if (hi > lo && count >= 1 && count < double(kMaxSamples)) {
                const auto n = size_t(count);
                for (size_t k = 0; k <= n; ++k)
                    samples.push_back(lo + (hi - lo) * double(k) / double(n));
            }
        }
        double best = INFINITY;
        for (const double v : samples) {
            const double f = d.ValueToFraction(kind, &c, v, -1);
            double x, depth;
            if (kind == kAxisX) {
                x = f;
                depth = (h.nx - f) * width / dx;
            } else {
                depth = f;
                x = h.nx - f * dx / width;
            }
            const double xv = d.FractionToValue(kAxisX, &c, x, -1);
            const double yv = d.FractionToValue(kAxisY, &c, depth, -1);
            if (!InRange(other, kind == kAxisX ? yv : xv)) continue;
            const double z = d.ValueToFraction(kAxisZ, &c, SurfaceValue(c, xv, yv), -1);
            if (!(z >= -0.01 && z <= 1.01)) continue;
            const double u = (x + depth * dx / width - h.nx) / h.tx;
            const double w = (z + depth * dy / height - h.ny) / h.ty;
            best = std::min(best, u * u + w * w);
        }
        if (best < (thin ? 1 : 0.3)) return kHitPolynomial;
    }
    return kHitNothing;
}

int32_t TestPolynomialContour(const Diagram& d, const Curve& c, const HitFrame& h) {
    const PolyRanges r = RangesOf(c);
    const bool flatCurve = c.dataKind == 2;
    const double xv = d.FractionToValue(kAxisX, &c, h.nx, -1);
    const double yv = d.FractionToValue(kAxisY, &c, h.ny, -1);
    double z;
    if (flatCurve) {
        // Across the curve only its own section position counts.
        const bool swapped = c.swapXY != 0;
        const double across = swapped ? h.nx : h.ny;
        const double t = swapped ? h.tx : h.ty;
        if (std::fabs(across - StandingFraction(d, c)) / t > 1) return kHitNothing;
        const double along = swapped ? yv : xv;
        if (!InRange(r.a, along)) return kHitNothing;
        z = d.ValueToFraction(kAxisZ, &c, PolyValue(c, along), -1);
    } else {
        if (!InRange(SurfaceRange(r, c, kAxisY), yv) || !InRange(SurfaceRange(r, c, kAxisX), xv))
            return kHitNothing;
        z = d.ValueToFraction(kAxisZ, &c, SurfaceValue(c, xv, yv), -1);
    }
    if (!(z >= 0 && z <= 1)) return kHitNothing;
    if (flatCurve) return kHitPolynomial;
    const double edge = 0.0003 * std::max(d.DeviceQuery(6), 1);
    if (c.polyStyle[2] < 1 && z > edge && z < 1 - edge) {
        // A thin polynomial shows on the curve's own grid lines only.
        for (const double v : Values(c.DataArray(kAxisY)))
            if (std::fabs(d.ValueToFraction(kAxisY, &c, v, -1) - h.ny) <= h.ty)
                return kHitPolynomial;
        for (const double v : Values(c.DataArray(kAxisX)))
            if (std::fabs(d.ValueToFraction(kAxisX, &c, v, -1) - h.nx) <= h.tx)
                return kHitPolynomial;
        return kHitNothing;
    }
    return kHitPolynomial;
}

} // namespace

int32_t HitTestCurve(const Diagram& diagram, int32_t index, uint32_t flags, double x, double y,
                     std::vector<int32_t>* points) {
    const Curve* curve = diagram.CurveAt(index);
    if (!curve || (curve->lockFlags & 1)) return kHitNothing;
    const double width = diagram.relWidth;
    const double height = diagram.refHeight > 0 ? diagram.refHeight : diagram.relHeight;
    if (!(width > 0) || !(height > 0)) return kHitNothing;
    auto tolerance = [&](int32_t code) {
        const int32_t t = diagram.DeviceQuery(code);
        return (t > 0 ? t : kDefaultTolerance) * 0.001;
    };
    HitFrame h;
    h.tx = tolerance(6) / width;
    h.ty = tolerance(7) / height;
    // A symbol is hit anywhere on it, however small the device's tolerance.
    double halfWidth = 0, halfHeight = 0;
    if (diagram.CurveSymbolHalfSize(*curve, halfWidth, halfHeight)) {
        h.tx = std::max(h.tx, halfWidth / width);
        h.ty = std::max(h.ty, halfHeight / height);
    }
    h.nx = (x - diagram.originX) / width;
    h.ny = (y - diagram.originY) / height;
    const bool flat = diagram.diagramType == kDiagram2D;
    int32_t result = kHitNothing;
    if ((flags & kHitTestData) && (flags & kHitTestLevelsOnly)) {
        // Only the contour levels projected outside the box of a 3-D view.
        if (diagram.diagramType != kDiagram3D || curve->dataKind == 2 || !HasOutsideSheet(*curve))
            return kHitNothing;
        return TestProjectedLevels(diagram, *curve, h, true);
    }
    if ((flags & kHitTestData) && curve->colorIndex > 0) {
        if (flat) {
            result = TestData2D(diagram, *curve, h, flags, points);
        } else if (diagram.diagramType == kDiagram3D) {
            result = TestData3D(diagram, *curve, h, flags, points);
        } else if (diagram.diagramType == kDiagramContour && curve->dataKind == 3) {
            result = TestDataContour(diagram, *curve, h, flags, points);
        }
    }
    const bool polynomialWanted = result == kHitNothing && (flags & kHitTestPolynomial) &&
                                  !(flags & (kHitTestLevelsOnly | kHitTestPointsOnly)) &&
                                  ShowsPolynomial(*curve);
    if (!flat) {
        if (!polynomialWanted) return result;
        if (diagram.diagramType == kDiagramContour)
            return TestPolynomialContour(diagram, *curve, h);
        if (curve->dataKind == 2) return TestPolynomialStanding3D(diagram, *curve, h);
        if (curve->dataKind == 3) return TestPolynomialSurface3D(diagram, *curve, h);
        return result;
    }
    if (result == kHitNothing && (flags & kHitTestPolynomial) &&
        !(flags & (kHitTestLevelsOnly | kHitTestPointsOnly)) && ShowsPolynomial(*curve))
        result = TestPolynomial2D(diagram, *curve, h);
    return result;
}
