// The surface painter: the order of a 3-D curve's parts, faces with lighting
// and side colours, mesh lines with hidden-line removal, and space curves.
#include "plot/draw/surface.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_element.h"
#include "core/datasets/dptr_set.h"
#include "core/strings/new_str.h"
#include "plot/draw/contour_mesh.h"
#include "plot/draw/points3d.h"
#include "plot/draw/projection3d.h"
#include "plot/draw/rich_text.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/tick_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kMinRowStep = 1e-6;
constexpr double kCornerShift = 1.034177e-12;
constexpr double kRangeSlack = 1e-12;
constexpr uint16_t kAnyPlacement = 0x421;
// Bit of the diagram's curve options: restriction keeps only the points in range.
constexpr uint16_t kEdgeInterpolationOff = 0x02;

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
    Diagram& d;
    const Curve& curve;
    bool filled = false;
    bool codedFaces = false;
    bool codedLines = false;
    int32_t lineColor = 0;
    int32_t underLineColor = 0;
    double height = 1;

    void Draw(const std::vector<Corner>& corners, bool above, int32_t coded, const double* shade) {
        std::vector<Corner> part = ClipAt(corners, 0, true);
        part = ClipAt(part, height, false);
        if (part.size() < 3) return;
        d.SetPenColor(codedLines ? coded : above ? lineColor : underLineColor);
        if (filled) {
            const int32_t fill = codedFaces ? coded : above ? curve.topColor : curve.bottomColor;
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

bool Inside(double v) {
    return v >= -kRangeSlack && v <= 1 + kRangeSlack;
}

// The part of a monotone array of fractions that lies on its axis: the kept
// elements and, with interpolation, the fractions at which the ends moved onto
// the range limits (0: not moved).
struct UnitCut {
    int32_t start = 0;
    int32_t count = 0;
    double f0 = 0;
    double f1 = 0;
};

UnitCut CutToUnit(const std::vector<double>& v, bool interpolate) {
    UnitCut cut;
    const int32_t n = int32_t(v.size());
    int32_t a = -1, b = -1;
    for (int32_t j = 0; j < n; ++j) {
        if (!Inside(v[size_t(j)])) continue;
        if (a < 0) a = j;
        b = j;
    }
    if (a < 0) return cut;
    cut.start = a;
    cut.count = b - a + 1;
    if (!interpolate) return cut;
    const bool rising = SurfaceGrid::Increasing(v);
    const double lim0 = rising ? 0 : 1, lim1 = rising ? 1 : 0;
    const double va = v[size_t(a)], vb = v[size_t(b)];
    if (a > 0 && std::isfinite(v[size_t(a) - 1]) && va != lim0) {
        cut.f0 = (va - lim0) / (va - v[size_t(a) - 1]);
        --cut.start;
        ++cut.count;
    }
    if (b + 1 < n && std::isfinite(v[size_t(b) + 1]) && vb != lim1) {
        cut.f1 = (vb - lim1) / (vb - v[size_t(b) + 1]);
        ++cut.count;
    }
    return cut;
}

// Elements start .. start + count - 1 of a strided run, its ends interpolated
// onto the limits where the cut moved them.
std::vector<double> ApplyCut(const std::vector<double>& v, size_t offset, size_t stride,
                             const UnitCut& c) {
    std::vector<double> out(size_t(c.count));
    for (size_t j = 0; j < out.size(); ++j)
        out[j] = v[offset + (size_t(c.start) + j) * stride];
    if (out.size() >= 2) {
        if (c.f0 > 0) out[0] = c.f0 * out[0] + (1 - c.f0) * out[1];
        const size_t e = out.size() - 1;
        if (c.f1 > 0) out[e] = (1 - c.f1) * out[e - 1] + c.f1 * out[e];
    }
    return out;
}

// Steps that leave about `limit` points of an nx x ny grid (limit 0: all).
void ThinSteps(int32_t nx, int32_t ny, uint32_t limit, int32_t& sx, int32_t& sy) {
    sx = sy = 1;
    if (limit == 0 || int64_t(nx) * ny <= int64_t(limit)) return;
    const int64_t e = (int64_t(nx) * ny - 1) / limit + 1;
    const int32_t g = std::max<int32_t>(1, int32_t(std::sqrt(double(e))));
    sx = sy = g;
    int32_t& longer = ny >= nx ? sy : sx;
    int32_t& other = ny >= nx ? sx : sy;
    if (int64_t(nx / sx) * (ny / sy) != 0) ++longer;
    if (int64_t(nx / sx) * (ny / sy) != 0) ++other;
}

// Restricts a fitting grid to the axis ranges (interpolating the edge rows and
// columns onto the limits) and thins it to the diagram's point limit. False
// when no point lies in range.
bool RestrictGrid(const Diagram& d, SurfaceGrid& g, bool interpolate) {
    const UnitCut cx = CutToUnit(g.x, interpolate), cy = CutToUnit(g.y, interpolate);
    if (cx.count == 0 || cy.count == 0) return false;
    const size_t ny = g.y.size();
    // Along x for every y, then along y for every kept x.
    std::vector<double> byX(size_t(cx.count) * ny);
    for (size_t k = 0; k < ny; ++k) {
        const std::vector<double> run = ApplyCut(g.z, k, ny, cx);
        for (size_t i = 0; i < run.size(); ++i)
            byX[i * ny + k] = run[i];
    }
    std::vector<double> z;
    for (size_t i = 0; i < size_t(cx.count); ++i) {
        const std::vector<double> run = ApplyCut(byX, i * ny, 1, cy);
        z.insert(z.end(), run.begin(), run.end());
    }
    std::vector<double> x = ApplyCut(g.x, 0, 1, cx), y = ApplyCut(g.y, 0, 1, cy);
    const bool risingX = SurfaceGrid::Increasing(g.x), risingY = SurfaceGrid::Increasing(g.y);
    if (cx.f0 > 0) x.front() = risingX ? 0 : 1;
    if (cx.f1 > 0) x.back() = risingX ? 1 : 0;
    if (cy.f0 > 0) y.front() = risingY ? 0 : 1;
    if (cy.f1 > 0) y.back() = risingY ? 1 : 0;

    int32_t sx = 1, sy = 1;
    ThinSteps(cx.count, cy.count, d.pointLimit, sx, sy);
    SurfaceGrid r;
    r.matrix = true;
    for (int32_t i = 0; i < cx.count; i += sx) {
        r.x.push_back(x[size_t(i)]);
        r.xIndex.push_back(cx.start + i);
        for (int32_t k = 0; k < cy.count; k += sy)
            r.z.push_back(z[size_t(i) * size_t(cy.count) + size_t(k)]);
    }
    for (int32_t k = 0; k < cy.count; k += sy) {
        r.y.push_back(y[size_t(k)]);
        r.yIndex.push_back(cy.start + k);
    }
    r.zRows = r.Nx();
    r.zCols = r.Ny();
    r.xEnds[0] = cx.f0 > 0;
    r.xEnds[1] = cx.f1 > 0 && (cx.count - 1) % sx == 0;
    r.yEnds[0] = cy.f0 > 0;
    r.yEnds[1] = cy.f1 > 0 && (cy.count - 1) % sy == 0;
    g = std::move(r);
    return true;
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

bool PrepareSurfaceGrid(Diagram& d, Curve& curve, SurfaceGrid& g) {
    if (!ReadArrays(curve, g)) return false;
    for (double& v : g.x)
        v = d.ValueToFraction(kAxisX, &curve, v, -1);
    for (double& v : g.y)
        v = d.ValueToFraction(kAxisY, &curve, v, -1);
    for (double& v : g.z)
        v = d.ValueToFraction(kAxisZ, &curve, v, -1);
    g.xIndex = Order(g.Nx(), false);
    g.yIndex = Order(g.Ny(), false);
    const bool fits = g.matrix && g.zRows == g.Nx() && g.zCols == g.Ny() &&
                      g.z.size() == size_t(g.zRows) * size_t(g.zCols);
    if (!fits) return true; // the face pass reports the shape
    const ContourParams* p = curve.Contour();
    const bool contours = p && (p->OptionWord() & kAnyPlacement);
    const bool interpolate =
        contours || (curve.surfaceLines != 0 && !(d.curveOptionsAll & kEdgeInterpolationOff));
    return RestrictGrid(d, g, interpolate);
}

namespace {

// The three curve texts, placed relative to `anchor` (normalised box
// coordinates) unless a slot stands at its own position.
void DrawCurveTexts(Diagram& d, Curve& curve, const double anchor[2]) {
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

void SetCurveStatus(Diagram& d, const Curve& curve, int32_t code, const char* text) {
    d.drawStatus.SetAt(code, 2, 1, d.IndexOfCurve(&curve), text, 0);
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

void DrawSurfaceLines(Diagram& d, const SurfaceGrid& g, const Curve& curve, bool alongX,
                      bool alongY) {
    const int32_t upper = d.PaletteColor(curve.colorIndex);
    const int32_t lower = curve.underSideLineColor != kNoColor ? curve.underSideLineColor : upper;
    const bool hidden = g.matrix && curve.opaque && g.Nx() >= 2;
    Projection3D pen;
    pen.Init(d, hidden);
    pen.SetSideColors(upper, lower);
    // The curve's line pattern.
    pen.SetDash(curve.patternDensity, curve.patternCode);
    pen.SetDepthOffset(d.relWidth != 0 ? d.depthDx / d.relWidth : 0,
                       d.verticalLength != 0 ? d.depthDy / d.verticalLength : 0);
    // A line through the points j = 0 .. n - 1, broken at missing values.
    auto line = [&pen](int32_t n, auto point) {
        bool started = false;
        for (int32_t j = 0; j < n; ++j) {
            double x, y, z;
            point(j, x, y, z);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                started = false;
                continue;
            }
            if (!started)
                pen.StartAt3D(x, y, z);
            else
                pen.LineTo3D(x, y, z, 0, 3);
            started = true;
        }
    };
    // A grid line along x (byX) or y with the curve's interpolation: missing
    // values dropped, then smoothed in the plane of the line.
    const int32_t interpolation = curve.interpolation;
    auto gridLine = [&](int32_t n, bool byX, auto point) {
        if (interpolation <= 0) {
            line(n, point);
            return;
        }
        std::vector<DblPoint> plane;
        double fixed = 0;
        for (int32_t j = 0; j < n; ++j) {
            double x, y, z;
            point(j, x, y, z);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
            plane.push_back({byX ? x : y, z});
            fixed = byX ? y : x;
        }
        const std::vector<DblPoint> smooth =
            SmoothContourPath(plane, false, interpolation, d.interpolationDensity);
        line(int32_t(smooth.size()), [&](int32_t j, double& x, double& y, double& z) {
            (byX ? x : y) = smooth[size_t(j)].x;
            (byX ? y : x) = fixed;
            z = smooth[size_t(j)].y;
        });
    };
    if (!g.matrix) {
        const int32_t n = int32_t(std::min({g.x.size(), g.y.size(), g.z.size()}));
        line(n, [&g](int32_t j, double& x, double& y, double& z) {
            x = g.x[size_t(j)];
            y = g.y[size_t(j)];
            z = g.z[size_t(j)];
        });
        return;
    }
    // Near to far (the reverse of the faces), so that the hidden-line buffer
    // hides what lies behind.
    if (alongX) {
        for (int32_t k : Order(g.Ny(), !g.RowsBackward(d.depthDx))) {
            gridLine(g.Nx(), true, [&g, k](int32_t i, double& x, double& y, double& z) {
                x = g.x[size_t(i)];
                y = g.y[size_t(k)];
                z = g.Z(i, k);
            });
        }
        pen.ResetHorizons();
    }
    if (alongY) {
        for (int32_t i : Order(g.Nx(), g.ColumnsForward(d.depthDx))) {
            gridLine(g.Ny(), false, [&g, i](int32_t k, double& x, double& y, double& z) {
                x = g.x[size_t(i)];
                y = g.y[size_t(k)];
                z = g.Z(i, k);
            });
        }
    }
}

// Faces ---------------------------------------------------------------------------

namespace {

void DrawFaces(Diagram& d, const SurfaceGrid& g, const Curve& curve, ContourColorFn color) {
    const SurfacePage page{d};
    const double V = page.Height();
    FacePass pass{d, curve};
    pass.height = V;
    const int32_t source = curve.colorSource;
    const bool codable = source <= 5;
    pass.codedFaces = codable && curve.ColorCodes(kCodeAreas);
    pass.codedLines = codable && curve.ColorCodes(kCodeLines);
    pass.filled = curve.opaque || pass.codedFaces;
    pass.lineColor = d.PaletteColor(curve.colorIndex);
    pass.underLineColor =
        curve.underSideLineColor != kNoColor ? curve.underSideLineColor : pass.lineColor;

    // Lighting.
    const double share = curve.directionalLight / 100.0;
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
            if (pass.codedFaces || pass.codedLines) {
                const double a = corners[0].h / V, b = corners[2].h / V;
                double value = (a + b) / 2;
                if (source == 3) value = std::max(a, b);
                if (source == 4) value = std::min(a, b);
                if (source == 2) value = std::fabs(1 - 1 / std::sqrt(sx * sx + sy * sy + 1));
                if (source == 5) {
                    const double m = std::sqrt(sx * sx + sy * sy);
                    value = m > 0 ? (1 - sy / m) / 2 : 0.5;
                }
                coded = source == 1 ? int32_t(d.FractionToValue(kAxisZ, &curve, a, -1))
                                    : color(d, curve, value);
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

void DrawSurfaceFaces(Diagram& d, const SurfaceGrid& g, Curve& curve, int32_t mode,
                      ContourColorFn color) {
    if (mode & 5) {
        if (g.Nx() == 0 || g.Ny() == 0) {
            SetCurveStatus(d, curve, 110, "3D-Fläche: Mindestgröße = 1x1!");
            return;
        }
        const bool fits = g.matrix ? g.zRows == g.Nx() && g.zCols == g.Ny()
                                   : g.zRows == g.Ny() && g.Nx() == g.Ny();
        if (!fits) {
            SetCurveStatus(d, curve, 120, "Die Kurvendaten besitzen keine 3D-Form");
            return;
        }
        if (!g.matrix) {
            // A space curve is its line along the sequence of its points.
            if (curve.patternDensity > 0) DrawSurfaceLines(d, g, curve, true, true);
        } else {
            const bool alongX = curve.surfaceLines == 1 || curve.surfaceLines == 3;
            const bool alongY = curve.surfaceLines == 2 || curve.surfaceLines == 3;
            if (alongX != alongY || ((alongX || alongY) && (g.Nx() == 1 || g.Ny() == 1)))
                DrawSurfaceLines(d, g, curve, alongX, alongY);
            if (alongX && alongY && g.Nx() >= 2 && g.Ny() >= 2) DrawFaces(d, g, curve, color);
        }
    }
    if (mode & 2) DrawSurfacePoints(d, g, curve, color);
}

// The curve -----------------------------------------------------------------------

void DrawCurve3D(Diagram& d, Curve& curve, int32_t option, ContourColorFn color) {
    (void)option;
    if (!d.CurveAxis(kAxisZ, &curve)) {
        d.drawStatus.SetAt(210, 3, 1, 0, "Bezugsachse fehlt", 0);
        return;
    }
    // A relative section position becomes a value of the depth axis.
    const int32_t sectionAxis = curve.RelativeSectionAxis();
    if (sectionAxis >= 0 && d.CurveAxis(sectionAxis, &curve))
        curve.sectionAbs = d.FractionToValue(sectionAxis, &curve, curve.sectionPos, -1);
    if (curve.colorIndex <= 0) return;
    if (d.output) d.SetPenWidth(curve.lineWidth);
    for (int32_t kind = kAxisX; kind <= kAxisY; ++kind) {
        if (!d.CurveAxis(kind, &curve)) {
            d.drawStatus.SetAt(230, 3, 1, 0, "Bezugsachse fehlt", 0);
            return;
        }
    }
    // Everything below draws: only while the diagram has its output.
    if (!d.output) return;
    SurfaceGrid g;
    if (!PrepareSurfaceGrid(d, curve, g)) return;

    // Contours need a matrix that fits its x and y.
    const ContourParams* params = curve.Contour();
    TickList levels;
    ContourGrid cg;
    bool contours = false;
    if (params && g.matrix && (params->OptionWord() & kAnyPlacement) && g.zRows == g.Nx() &&
        g.zCols == g.Ny()) {
        if (!ContourLevels(d, levels, curve)) {
            d.drawStatus.Set(240, 2, "Berechnung der Konturniveaus nicht möglich!", 0);
        } else {
            contours = true;
            for (double x : g.x)
                cg.x.push_back(x * d.relWidth + d.originX);
            for (double y : g.y)
                cg.y.push_back(y * d.depthLength);
            cg.z = g.z;
            DrawContours(d, cg, levels, 1, curve, color);
        }
    }
    DrawSurfaceFaces(d, g, curve, 3, color);
    if (contours) DrawContours(d, cg, levels, 2, curve, color);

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
    DrawCurveTexts(d, curve, anchor);
}

void InstallSurfacePainter() {
    const Diagram::CurvePainter painter = [](Diagram& d, Curve& c, int32_t option) {
        DrawCurve3D(d, c, option);
    };
    Diagram::SetCurvePainter(kDiagram3D, painter);
    Diagram::SetCurvePainter(kDiagramContour, painter);
}
