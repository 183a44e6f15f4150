// The surface painter: the order of a 3-D curve's parts, faces with lighting
// and side colours, mesh lines with hidden-line removal, and space curves.
#include "plot/draw/surface.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_element.h"
#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/contour_mesh.h"
#include "plot/draw/curve_lines.h"
#include "plot/draw/curve_prep.h"
#include "plot/draw/points3d.h"
#include "plot/draw/projection3d.h"
#include "plot/draw/rich_text.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data_p.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_painters.h"
#include "plot/model/diagram_scaling.h"
#include "plot/model/plot_styles.h"
#include "plot/model/tick_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kMinRowStep = 1e-6;
constexpr double kCornerShift = 1.034177e-12;
constexpr uint16_t kAnyPlacement = 0x421;
// Bit of the diagram's curve options: restriction keeps only the points in range.
constexpr uint16_t kSurfaceEdgeInterpolationOff = 0x02;

// A corner of a face: page position and height above its row's bottom.
struct Corner {
    double x, y, h;
};

// The part of the polygon with lo <= h (keepAbove) or h <= hi.
std::vector<Corner> ClipAt(const std::vector<Corner>& in, double limit, bool keepAbove) {
    std::vector<Corner> out;
    const size_t n = in.size();
    auto inside = [&](const Corner& c) { return keepAbove ? c.h >= limit : c.h <= limit; };
    for (size_t j = 0; j < n; ++j) {
        const Corner& a = in[j];
        const Corner& b = in[(j + 1) % n];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) {
            const double t = (limit - a.h) / (b.h - a.h);
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), limit});
        }
    }
    return out;
}

double SignedArea(const Corner* p, size_t n) {
    double a = 0;
    for (size_t j = 0; j < n; ++j) {
        const Corner& u = p[j];
        const Corner& v = p[(j + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// True when the face is seen from its upper side: its projection turns the
// same way as its footprint on the x-y plane seen from above.
bool SeenFromAbove(const Corner* p, size_t n, bool footprintPositive) {
    return (SignedArea(p, n) >= 0) == footprintPositive;
}

// Everything the face pass keeps from face to face.
struct FacePass {
    DiagramLayout& d;
    const Curve& curve;
    bool filled = false;
    bool codedFaces = false;
    bool codedLines = false;
    int32_t lineColor = 0;
    int32_t underLineColor = 0;
    int32_t topColor = 0;
    int32_t bottomColor = 0;
    double height = 1;

    void Draw(const std::vector<Corner>& corners, bool above, int32_t coded, const double* shade) {
        std::vector<Corner> part = ClipAt(corners, 0, true);
        part = ClipAt(part, height, false);
        if (part.size() < 3) return;
        d.SetPenColor(codedLines ? coded : above ? lineColor : underLineColor);
        if (filled) {
            const int32_t fill = codedFaces ? coded : above ? topColor : bottomColor;
            d.SetShadedFill(fill, shade);
        }
        std::vector<DblPoint> points(part.size());
        for (size_t j = 0; j < part.size(); ++j)
            points[j] = {part[j].x, part[j].y};
        d.Polyline(points.data(), int32_t(points.size()), filled);
    }
};

// Indices 0 .. n - 1 forward or backward.
std::vector<int32_t> Order(int32_t n, bool backward) {
    std::vector<int32_t> out(size_t(std::max(n, 0)));
    for (int32_t j = 0; j < n; ++j)
        out[size_t(j)] = backward ? n - 1 - j : j;
    return out;
}

// A compact x-by-y double matrix of the values.
Arry Matrix(int32_t nx, int32_t ny, const std::vector<double>& values) {
    Arry m;
    const int32_t sizes[2] = {nx, ny};
    m.ConstructN(kArryDouble, 2, sizes);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t k = 0; k < ny; ++k)
            *static_cast<double*>(m.Array2DElementPtr(i, k)) =
                values[size_t(i) * size_t(ny) + size_t(k)];
    return m;
}

// The axis range of a direction in data units, low first.
void AxisSpan(const Diagram& diagram, const Curve& curve, int32_t kind, double& low, double& high) {
    const double a = ScalingOf(diagram).FractionToValue(kind, &curve, 0, -1);
    const double b = ScalingOf(diagram).FractionToValue(kind, &curve, 1, -1);
    low = std::min(a, b);
    high = std::max(a, b);
}

// The data indices of the kept elements of a range, and whether its first and
// last elements were moved onto the limits (the last only while thinning kept
// it: `before` is the count ahead of thinning).
void FollowRange(const IndexRange& r, int32_t before, std::vector<int32_t>& index, bool* ends) {
    index.resize(size_t(std::max(r.count, 0)));
    for (int32_t i = 0; i < r.count; ++i)
        index[size_t(i)] = r.start + i * r.step;
    const int32_t step = std::max(r.step, 1);
    ends[0] = r.startFraction != 0;
    ends[1] = r.endFraction != 0 && (before - 1) % step == 0;
}

// Restricts a fitting grid (data values) to the axis ranges, interpolating the
// edge rows and columns onto the limits unless strict, and thins it to the
// diagram's point limit. False when no point lies in range.
bool RestrictGrid(const Diagram& diagram, const Curve& curve, SurfaceGrid& g, bool strict) {
    const DiagramLayout& d = LayoutOf(diagram);
    Arry a[3];
    DoubleArray(a[0], g.x);
    DoubleArray(a[1], g.y);
    a[2] = Matrix(g.Nx(), g.Ny(), g.z);
    IndexRange ranges[2];
    for (int32_t dir = 0; dir < 2; ++dir) {
        double low = 0, high = 0;
        AxisSpan(diagram, curve, dir == 0 ? kAxisX : kAxisY, low, high);
        if (RestrictToRange(a[dir], low, high, ranges[dir], strict) == 0) return false;
    }
    IndexRange::ApplyToMatrix(a[2], ranges, true);
    const int32_t before[2] = {ranges[0].count, ranges[1].count};
    ThinToLimit(a, 3, ranges, int32_t(d.pointLimit));
    g.x = DoubleValues(a[0]);
    g.y = DoubleValues(a[1]);
    g.z = DoubleValues(a[2]);
    g.zRows = g.Nx();
    g.zCols = g.Ny();
    FollowRange(ranges[0], before[0], g.xIndex, g.xEnds);
    FollowRange(ranges[1], before[1], g.yIndex, g.yEnds);
    return true;
}

// The grid's values as fractions of the curve's axes.
void NormaliseGrid(const Diagram& diagram, const Curve& curve, SurfaceGrid& g) {
    for (double& v : g.x)
        v = ScalingOf(diagram).ValueToFraction(kAxisX, &curve, v, -1);
    for (double& v : g.y)
        v = ScalingOf(diagram).ValueToFraction(kAxisY, &curve, v, -1);
    for (double& v : g.z)
        v = ScalingOf(diagram).ValueToFraction(kAxisZ, &curve, v, -1);
}

// The arrays of the curve as a 3-D diagram shows them; false when one is missing.
bool ReadArrays(const Curve& curve, SurfaceGrid& g) {
    if (curve.dataKind == 2) {
        // A curve of x/y data stands at its section depth as a grid of one
        // row (one column while x and y are exchanged).
        const Arry* x = curve.DataArrays().Slot(0);
        const Arry* y = curve.DataArrays().Slot(1);
        if (!x || !y) return false;
        const double section = curve.sectionMode == -2 ? curve.sectionAbs : curve.sectionPos;
        std::vector<double>& along = curve.swapXY ? g.y : g.x;
        (curve.swapXY ? g.x : g.y) = {section};
        along = ArryToDoubles(*x);
        g.z = ArryToDoubles(*y);
        g.matrix = true;
        g.zRows = g.Nx();
        g.zCols = g.Ny();
        return true;
    }
    const Arry* ax = curve.DataArray(0);
    const Arry* ay = curve.DataArray(1);
    const Arry* az = curve.DataArray(2);
    if (!ax || !ay || !az) return false;
    g.x = ArryToDoubles(*ax);
    g.y = ArryToDoubles(*ay);
    g.z = ArryToDoubles(*az);
    g.matrix = az->NumDims() >= 2;
    g.zRows = az->NumDims() >= 1 ? az->DimSize(0) : 0;
    g.zCols = g.matrix ? az->DimSize(1) : 0;
    if (curve.swapXY && g.matrix && g.z.size() == size_t(g.zRows) * size_t(g.zCols)) {
        // Exchanged x and y take the matrix transposed.
        std::vector<double> t(g.z.size());
        for (size_t i = 0; i < size_t(g.zRows); ++i)
            for (size_t k = 0; k < size_t(g.zCols); ++k)
                t[k * size_t(g.zRows) + i] = g.z[i * size_t(g.zCols) + k];
        g.z = std::move(t);
        std::swap(g.zRows, g.zCols);
    }
    return true;
}

} // namespace

bool PrepareSurfaceGrid(Diagram& diagram, Curve& curve, SurfaceGrid& g) {
    DiagramLayout& d = LayoutOf(diagram);
    if (!ReadArrays(curve, g)) return false;
    g.dataNx = g.Nx();
    g.dataNy = g.Ny();
    g.xIndex = Order(g.Nx(), false);
    g.yIndex = Order(g.Ny(), false);
    const bool fits = g.matrix && g.zRows == g.Nx() && g.zCols == g.Ny() &&
                      g.z.size() == size_t(g.zRows) * size_t(g.zCols);
    if (fits) {
        // The points of a surface without contours and display keep to the
        // range strictly; otherwise the edges reach the limits.
        const ContourParams* p = curve.Contour();
        const bool contours = p && (p->OptionWord() & kAnyPlacement);
        const bool interpolate = contours || (curve.surfaceLines != 0 &&
                                              !(d.curveOptionsAll & kSurfaceEdgeInterpolationOff));
        if (!RestrictGrid(diagram, curve, g, !interpolate)) return false;
    }
    g.valueX = g.x;
    g.valueY = g.y;
    g.valueZ = g.z;
    NormaliseGrid(diagram, curve, g);
    return true;
}

bool PolynomialSurfaceGrid(Diagram& diagram, const Curve& curve, SurfaceGrid& g) {
    DiagramLayout& d = LayoutOf(diagram);
    if (!ShowsPolynomial(curve) || curve.dataKind != 3) return false;
    const bool matrix = curve.HasZMatrix();
    const Arry* data[2] = {curve.DataArray(0), curve.DataArray(1)};
    Arry a[2];
    // Range B holds the x range of a surface polynomial, range A its y range;
    // each direction samples as many values as the data have, at least 2.
    for (int32_t dir = 1; dir >= 0; --dir) {
        const double* r = curve.polyRanges + (dir == 0 ? 2 : 0);
        const int32_t n = std::max<int32_t>(2, data[dir] ? data[dir]->Count() : 0);
        std::vector<double> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            v[size_t(i)] = r[0] + (r[1] - r[0]) * i / (n - 1);
        DoubleArray(a[dir], v);
        IndexRange range;
        if (matrix && d.RestrictToPolynomialRange(a[dir], dir, curve, range, -1) == 0) return false;
    }
    Arry z;
    PolySurface(curve, a[0], a[1], z);
    g = SurfaceGrid();
    g.x = DoubleValues(a[0]);
    g.y = DoubleValues(a[1]);
    g.z = DoubleValues(z);
    if (g.x.empty() || g.y.empty() || g.z.size() != g.x.size() * g.y.size()) return false;
    g.matrix = true;
    g.zRows = g.dataNx = g.Nx();
    g.zCols = g.dataNy = g.Ny();
    g.xIndex = Order(g.Nx(), false);
    g.yIndex = Order(g.Ny(), false);
    NormaliseGrid(diagram, curve, g);
    return true;
}

namespace {

// The three curve texts, placed relative to `anchor` (normalised box
// coordinates) unless a slot stands at its own position.
void DrawCurveTexts(Diagram& diagram, Curve& curve, const double anchor[2]) {
    DiagramLayout& d = LayoutOf(diagram);
    const int32_t colour = d.textColorAuto ? d.PaletteColor(curve.colorIndex) : d.textColor;
    if (colour == kNoColor) return;
    for (int32_t j = 0; j < kCurveTextSlots; ++j) {
        DblRect& box = curve.textRects[j];
        box.Clear();
        if (curve.IsContinuation(j) || !curve.texts[j].text[0]) continue;
        NewStr text;
        curve.TextOf(j, text);
        double x, y;
        curve.TextPos(j, x, y);
        if (!(curve.textFlags & (1u << j))) {
            x += anchor[0];
            y += anchor[1];
        }
        TextParams tp;
        tp.Init(&d);
        tp.colour = colour;
        tp.SetRelative(x, y);
        tp.ToPage(d);
        if (d.DrawRichText(text.Text(), tp, false, &box)) d.rectA.Include(box);
    }
}

void SetCurveStatus(Diagram& diagram, const Curve& curve, int32_t code, const char* text) {
    DiagramLayout& d = LayoutOf(diagram);
    d.drawStatus.SetAt(code, 2, 1, CurvesOf(diagram).IndexOfCurve(&curve), text, 0);
}

} // namespace

// SurfacePage ---------------------------------------------------------------------

double SurfacePage::PageX(double x, double y) const {
    return x * d.relWidth + d.originX + y * d.depthDx;
}
double SurfacePage::PageY(double y, double z) const {
    return z * d.verticalLength + y * d.depthDy + d.originY;
}
double SurfacePage::Bottom(double y) const {
    return d.originY + y * d.depthDy;
}
double SurfacePage::Height() const {
    return d.verticalLength;
}

// Light ---------------------------------------------------------------------------

void Light::Setup(int32_t azimuth, int32_t elevation, int32_t color) {
    const uint32_t c = uint32_t(color);
    r = (c & 0xFF) / 255.0;
    g = ((c >> 8) & 0xFF) / 255.0;
    b = ((c >> 16) & 0xFF) / 255.0;
    const double a = azimuth * kDegToRad, e = elevation * kDegToRad;
    lz = std::sin(e);
    lx = std::cos(a) * std::cos(e);
    ly = std::sin(a) * std::cos(e);
    on = true;
}

// Lines ---------------------------------------------------------------------------

namespace {

// One flat line through the pen: straight, or with the curve's interpolation
// after the points with a missing value were dropped.
void DrawLine(Diagram& diagram, std::vector<double> a, std::vector<double> b, int32_t interpolation,
              Projection3D& pen) {
    if (interpolation <= 0) {
        DrawClippedPolyline(diagram, a.data(), b.data(), int32_t(a.size()), pen);
        return;
    }
    size_t kept = 0;
    for (size_t j = 0; j < a.size(); ++j) {
        if (!std::isfinite(a[j]) || !std::isfinite(b[j])) continue;
        a[kept] = a[j];
        b[kept] = b[j];
        ++kept;
    }
    a.resize(kept);
    b.resize(kept);
    if (kept < 2) return;
    Arry xa, ya;
    DoubleArray(xa, a);
    DoubleArray(ya, b);
    if (interpolation == kInterpolationCubic)
        DrawCubicSplineLine(diagram, xa, ya, pen);
    else
        DrawBSplineLine(diagram, xa, ya, pen, interpolation);
}

} // namespace

void DrawSurfaceLines(Diagram& diagram, const SurfaceGrid& g, const Curve& curve, bool alongX,
                      bool alongY, bool forPolynomial) {
    DiagramLayout& d = LayoutOf(diagram);
    const int32_t upper = forPolynomial ? d.PaletteColor(d.PolynomialColour(curve))
                                        : d.PaletteColor(curve.colorIndex);
    const int32_t lower = curve.underSideLineColor != kNoColor ? curve.underSideLineColor : upper;
    const bool hidden =
        g.matrix && g.Nx() >= 2 && (forPolynomial ? curve.polyStyle[2] >= 1 : curve.opaque != 0);
    Projection3D pen;
    pen.Init(diagram, hidden);
    pen.SetSideColors(upper, lower);
    d.SetupCurvePen(curve, forPolynomial, &pen);
    d.SetPenColor(upper);
    const double W = d.relWidth, V = d.verticalLength;
    if (!g.matrix) {
        // The space curve in the unit cube, its depth shifting the page point.
        pen.SetDepthOffset(W != 0 ? d.depthDx / W : 0, V != 0 ? d.depthDy / V : 0);
        const size_t n = std::min({g.x.size(), g.y.size(), g.z.size()});
        Arry a[3];
        DoubleArray(a[0], std::vector<double>(g.x.begin(), g.x.begin() + long(n)));
        DoubleArray(a[1], std::vector<double>(g.y.begin(), g.y.begin() + long(n)));
        DoubleArray(a[2], std::vector<double>(g.z.begin(), g.z.begin() + long(n)));
        DrawClippedPolyline3D(diagram, a[0], a[1], a[2], pen);
        return;
    }
    const int32_t interpolation = forPolynomial ? 0 : curve.interpolation;
    const int32_t nx = g.Nx(), ny = g.Ny();
    // Near to far (the reverse of the faces), so that the hidden-line buffer
    // hides what lies behind. Each line stands at its own depth, its heights
    // measured from its row's bottom.
    if (alongX) {
        pen.SetScale(W, V, 0);
        for (int32_t k : Order(ny, !g.RowsBackward(d.depthDx))) {
            const double y = g.y[size_t(k)];
            pen.SetOrigin(d.originX + y * d.depthDx, d.originY + y * d.depthDy);
            std::vector<double> z(static_cast<size_t>(nx));
            for (int32_t i = 0; i < nx; ++i)
                z[size_t(i)] = g.Z(i, k);
            DrawLine(diagram, g.x, z, interpolation, pen);
        }
        pen.ResetHorizons();
    }
    if (alongY) {
        pen.SetScale(d.depthDx, V, d.depthDy);
        for (int32_t i : Order(nx, g.ColumnsForward(d.depthDx))) {
            pen.SetOrigin(d.originX + g.x[size_t(i)] * W, d.originY);
            std::vector<double> z(static_cast<size_t>(ny));
            for (int32_t k = 0; k < ny; ++k)
                z[size_t(k)] = g.Z(i, k);
            DrawLine(diagram, g.y, z, interpolation, pen);
        }
    }
}

// Faces ---------------------------------------------------------------------------

namespace {

void DrawFaces(Diagram& diagram, const SurfaceGrid& g, const Curve& curve, bool forPolynomial) {
    DiagramLayout& d = LayoutOf(diagram);
    const SurfacePage page{d};
    const double V = page.Height();
    FacePass pass{d, curve};
    pass.height = V;
    const int32_t source = curve.colorSource;
    // Faces and lines coded along the curve's colour path; the polynomial keeps
    // its own colour.
    ColourSource coding;
    if (!forPolynomial && source <= 5) {
        if (curve.ColorCodes(kCodeAreas)) coding.flags |= kCodeFill;
        if (curve.ColorCodes(kCodeLines)) coding.flags |= kCodePen;
        if (coding.flags) d.SetupColourSource(coding, curve);
    }
    pass.codedFaces = (coding.flags & kCodeFill) != 0;
    pass.codedLines = (coding.flags & kCodePen) != 0;
    pass.filled = curve.opaque || pass.codedFaces;
    pass.lineColor = d.PaletteColor(curve.colorIndex);
    pass.underLineColor =
        curve.underSideLineColor != kNoColor ? curve.underSideLineColor : pass.lineColor;
    pass.topColor = curve.topColor;
    pass.bottomColor = curve.bottomColor;
    if (forPolynomial) {
        const int32_t colour = d.PaletteColor(d.PolynomialColour(curve));
        pass.filled = curve.polyStyle[2] >= 1;
        pass.topColor = pass.bottomColor = colour;
        pass.lineColor = pass.underLineColor = pass.filled ? 0 : colour;
    }

    // Lighting.
    const double share = forPolynomial ? 0 : curve.directionalLight / 100.0;
    std::vector<Light> lights;
    const double ambient = share > 0 ? 1 - share : 1;
    if (share > 0) {
        for (const Lamp& lamp : d.lamps) {
            if (lamp.color < 1) continue;
            Light l;
            l.Setup(lamp.angleXY, lamp.angleXZ, lamp.color);
            l.r *= share;
            l.g *= share;
            l.b *= share;
            lights.push_back(l);
        }
    }
    const bool twoSided = d.ignoreFaceOrientation != 0;

    // Painter's order, far to near.
    const std::vector<int32_t> rows = Order(g.Ny(), g.RowsBackward(d.depthDx));
    const std::vector<int32_t> cols = Order(g.Nx(), !g.ColumnsForward(d.depthDx));
    for (size_t r = 0; r + 1 < rows.size(); ++r) {
        int32_t kn = rows[r], kf = rows[r + 1];
        if (g.y[size_t(kf)] < g.y[size_t(kn)]) std::swap(kn, kf);
        double step = g.y[size_t(kf)] - g.y[size_t(kn)];
        if (std::fabs(step) < kMinRowStep) step = step < 0 ? -kMinRowStep : kMinRowStep;
        for (size_t c = 0; c + 1 < cols.size(); ++c) {
            const int32_t ip = cols[c], ic = cols[c + 1];
            const int32_t ii[4] = {ip, ic, ic, ip};
            const int32_t kk[4] = {kn, kn, kf, kf};
            std::vector<Corner> corners(4);
            bool finite = true;
            for (int32_t j = 0; j < 4; ++j) {
                const double x = g.x[size_t(ii[j])], y = g.y[size_t(kk[j])], z = g.Z(ii[j], kk[j]);
                finite = finite && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
                corners[size_t(j)] = {page.PageX(x, y), page.PageY(y, z), z * V};
            }
            if (!finite) continue;
            double run = corners[1].x - corners[0].x;
            if (std::fabs(run) < 1e-12) run += kCornerShift;
            const double sx = (corners[1].y - corners[0].y) / run;
            const double sy = (corners[3].h - corners[0].h) / step;

            int32_t coded = kNoColor;
            if (coding.flags) {
                const double a = corners[0].h / V, b = corners[2].h / V;
                double value = (a + b) / 2;
                if (source == 3) value = std::max(a, b);
                if (source == 4) value = std::min(a, b);
                if (source == 2) value = std::fabs(1 - 1 / std::sqrt(sx * sx + sy * sy + 1));
                if (source == 5) {
                    const double m = std::sqrt(sx * sx + sy * sy);
                    value = m > 0 ? (1 - sy / m) / 2 : 0.5;
                }
                coded = source == 1
                            ? int32_t(ScalingOf(diagram).FractionToValue(kAxisZ, &curve, a, -1))
                            : coding.ColourAt(value);
            }

            double factors[3] = {1, 1, 1};
            const double* shade = nullptr;
            if (share > 0) {
                const double n = std::sqrt(sx * sx + sy * sy + 1);
                factors[0] = factors[1] = factors[2] = ambient;
                for (const Light& l : lights) {
                    double cosine = (l.lz - l.lx * sx - l.ly * sy) / n;
                    if (cosine < 0) cosine = twoSided ? -cosine : 0;
                    factors[0] += l.r * cosine;
                    factors[1] += l.g * cosine;
                    factors[2] += l.b * cosine;
                }
                for (double& f : factors)
                    f = std::min(f, 1.0);
                shade = factors;
            }

            // A face whose projection folds is drawn as its two triangles, each
            // with the colours of the side it shows.
            const Corner t1[3] = {corners[0], corners[1], corners[2]};
            const Corner t2[3] = {corners[0], corners[2], corners[3]};
            // The corners run counter-clockwise on the x-y plane when x grows
            // from the previous to the current column (the far row lies at
            // larger y).
            const bool footprint = g.x[size_t(ic)] > g.x[size_t(ip)];
            const bool a1 = SeenFromAbove(t1, 3, footprint);
            const bool a2 = SeenFromAbove(t2, 3, footprint);
            if (a1 == a2) {
                pass.Draw(corners, a1, coded, shade);
            } else {
                pass.Draw({t1, t1 + 3}, a1, coded, shade);
                pass.Draw({t2, t2 + 3}, a2, coded, shade);
            }
        }
    }
}

} // namespace

void DrawSurfaceFaces(Diagram& diagram, const SurfaceGrid& g, Curve& curve, int32_t mode) {
    if (mode & 5) {
        const bool forPolynomial = (mode & 4) != 0;
        if (g.Nx() == 0 || g.Ny() == 0) {
            SetCurveStatus(diagram, curve, 110, "3D-Fläche: Mindestgröße = 1x1!");
            return;
        }
        const bool fits = g.matrix ? g.zRows == g.Nx() && g.zCols == g.Ny()
                                   : g.zRows == g.Ny() && g.Nx() == g.Ny();
        if (!fits) {
            SetCurveStatus(diagram, curve, 120, "Die Kurvendaten besitzen keine 3D-Form");
            return;
        }
        if (!g.matrix) {
            // A space curve is its line along the sequence of its points.
            if (IsLineShown(curve.patternDensity)) DrawSurfaceLines(diagram, g, curve, true, true);
        } else {
            // The polynomial surface is always a grid.
            const int32_t display = forPolynomial ? 3 : curve.surfaceLines;
            const bool alongX = display == 1 || display == 3;
            const bool alongY = display == 2 || display == 3;
            if (alongX != alongY || ((alongX || alongY) && (g.Nx() == 1 || g.Ny() == 1)))
                DrawSurfaceLines(diagram, g, curve, alongX, alongY, forPolynomial);
            if (alongX && alongY && g.Nx() >= 2 && g.Ny() >= 2)
                DrawFaces(diagram, g, curve, forPolynomial);
        }
    }
    if (mode & 2) DrawSurfacePoints(diagram, g, curve);
}

void DrawPolynomialSurface(Diagram& diagram, Curve& curve) {
    DiagramLayout& d = LayoutOf(diagram);
    SurfaceGrid g;
    if (!PolynomialSurfaceGrid(diagram, curve, g)) return;
    d.SetupCurvePen(curve, true, nullptr);
    d.SetPenWidth(curve.lineWidth);
    DrawSurfaceFaces(diagram, g, curve, 4);
}

// The curve -----------------------------------------------------------------------

void DrawCurve3D(Diagram& diagram, Curve& curve, int32_t option) {
    DiagramLayout& d = LayoutOf(diagram);
    (void)option;
    if (!AxesOf(diagram).CurveAxis(kAxisZ, &curve)) {
        d.drawStatus.SetAt(210, 3, 1, 0, "Bezugsachse fehlt", 0);
        return;
    }
    // A relative section position becomes a value of the depth axis.
    const int32_t sectionAxis = curve.RelativeSectionAxis();
    if (sectionAxis >= 0 && AxesOf(diagram).CurveAxis(sectionAxis, &curve))
        curve.sectionAbs =
            ScalingOf(diagram).FractionToValue(sectionAxis, &curve, curve.sectionPos, -1);
    const int32_t poly = d.PolynomialColour(curve);
    if (curve.colorIndex <= 0 && poly == 0) return;
    for (int32_t kind = kAxisX; kind <= kAxisY; ++kind) {
        if (!AxesOf(diagram).CurveAxis(kind, &curve)) {
            d.drawStatus.SetAt(230, 3, 1, 0, "Bezugsachse fehlt", 0);
            return;
        }
    }
    // Everything below draws: only while the diagram has its output.
    if (!d.output) return;
    // A bar deeper than the middle of the box stands behind the surface.
    const bool barFirst = d.diagramType == kDiagram3D && curve.colorRefY > 0.5;
    if (barFirst) d.DrawColourBar(curve);
    d.SetPenWidth(curve.lineWidth);
    const bool polyFirst = poly > 0 && curve.polyStyle[1] < 0;
    if (polyFirst) DrawPolynomialSurface(diagram, curve);
    d.SetupCurvePen(curve, false, nullptr);
    SurfaceGrid g;
    if (!PrepareSurfaceGrid(diagram, curve, g)) return;

    // Contours need a matrix that fits its x and y.
    const ContourParams* params = curve.Contour();
    TickList levels;
    ContourGrid cg;
    bool contours = false;
    if (params && g.matrix && (params->OptionWord() & kAnyPlacement) && g.zRows == g.Nx() &&
        g.zCols == g.Ny()) {
        if (!ContourLevels(diagram, levels, curve)) {
            d.drawStatus.Set(240, 2, "Berechnung der Konturniveaus nicht möglich!", 0);
        } else {
            contours = true;
            for (double x : g.x)
                cg.x.push_back(x * d.relWidth + d.originX);
            for (double y : g.y)
                cg.y.push_back(y * d.depthLength);
            cg.z = g.z;
            DrawContours(diagram, cg, levels, 1, curve);
        }
    }
    if (curve.colorIndex > 0) {
        d.SetPenWidth(curve.lineWidth);
        DrawSurfaceFaces(diagram, g, curve, 1);
        DrawSurfaceFaces(diagram, g, curve, 2);
    }
    if (contours) DrawContours(diagram, cg, levels, 2, curve);
    if (poly > 0 && !polyFirst) DrawPolynomialSurface(diagram, curve);
    if (!barFirst) d.DrawColourBar(curve);
    if (curve.colorIndex <= 0) return;

    // The texts hang at the first grid point.
    double anchor[2] = {0, 0};
    if (g.Nx() > 0 && g.Ny() > 0 && !g.z.empty()) {
        const double x = g.x[0], y = g.y[0], z = g.Z(0, 0);
        anchor[0] = x + (d.relWidth != 0 ? y * d.depthDx / d.relWidth : 0);
        anchor[1] = d.diagramType == kDiagram3D
                        ? z + (d.refHeight != 0 ? y * d.depthDy / d.refHeight : 0)
                        : y;
        for (double& a : anchor)
            if (!std::isfinite(a)) a = 0;
    }
    DrawCurveTexts(diagram, curve, anchor);
}

void InstallSurfacePainter() {
    const DiagramCurvePainter painter = [](Diagram& d, Curve& c, int32_t option) {
        DrawCurve3D(d, c, option);
    };
    SetDiagramCurvePainter(kDiagram3D, painter);
    SetDiagramCurvePainter(kDiagramContour, painter);
}
