// Columns, symbols and data labels of the points of a three-dimensional curve.
#include "plot/draw/points3d.h"

#include "core/arrays/arry.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/contour.h"
#include "plot/draw/curve_painter2d.h"
#include "plot/draw/curve_prep.h"
#include "plot/draw/error_bars.h"
#include "plot/draw/label_format.h"
#include "plot/draw/rich_text.h"
#include "plot/draw/surface.h"
#include "plot/draw/symbol_shapes.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data_p.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_scaling.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// In page units, since it is compared with heights already scaled by the box height.
constexpr double kHeightSlack = 1e-9;
// In normalised units, compared with x and y of list points, so a coordinate that rounding pushed
// to 1 + 1e-13 still counts as inside.
constexpr double kRangeSlack = 1e-12;
constexpr double kCutShade[3] = {0.7, 0.7, 0.7};
constexpr int32_t kLabelFormatCode = 130;
constexpr const char* kLabelFormatText = "Inkorrektes Datenlabel-Format!";

// Folds a direction into [-pi/2, pi/2].
double Fold(double a) {
    // One turn by pi is enough because the argument comes from atan2. A direction of 3 pi / 4
    // becomes -pi / 4: the same line, but text along it doesn't stand on its head.
    if (a > std::numbers::pi / 2) return a - std::numbers::pi;
    if (a < -std::numbers::pi / 2) return a + std::numbers::pi;
    return a;
}

// The shape of a curve symbol: its row of the shape table, whether it is filled,
// and its half width and height in page units.
struct SymbolForm {
    int32_t row = 0;
    bool filled = false;
    double rx = 0;
    double ry = 0;
};

// Codes 1 to 10 are outlines, 11 to 20 filled, above that the rows repeat;
// the smallest rows are fractions of the size. Character symbols (32 and up)
// are not drawn here.
bool SymbolOf(const Diagram& diagram, const Curve& curve, SymbolForm& out) {
    const DiagramLayout& d = LayoutOf(diagram);
    const SymbolSizing sizing = SizeSymbol(curve, d.emHeight);
    // Character symbols (fill mode -1) are not drawn at spatial points.
    if (sizing.row <= 0 || sizing.fillMode < 0) return false;
    out.filled = sizing.fillMode == 1;
    out.row = sizing.row;
    // A device scale of 0 counts as 1, which keeps the division below defined.
    const double aspect = d.DeviceScale() != 0 ? d.DeviceScale() : 1;
    out.rx = sizing.size / aspect;
    out.ry = sizing.size;
    // The row is one-based and later indexes kSymbolShapes[row - 1], so this test is what keeps
    // that access inside the table.
    return out.row >= 1 && out.row <= kSymbolShapeCount;
}

// The error bars or vectors of the points of a grid: the set built over every
// grid point (flat index i * ny + k, or k for a list), with the normalised
// coordinates and the data values it reads.
struct PointBars {
    ErrorBarSet set;
    // These arrays are members and not locals of Setup because Setup passes on the addresses of
    // values and extras, and DrawAt reads points after Setup has returned.
    Arry points[3];
    Arry values[3];
    Arry extras[6];
    // Stays false on the early returns of Setup; DrawAt may be called only when it is true.
    bool on = false;

    // Flattens the grid into one list of points, gives each point its coordinates, its data values
    // and its own element of the extra arrays, and then initialises the set over that list. The
    // flat index used here must stay the one DrawSurfacePoints passes to DrawAt.
    void Setup(Diagram& diagram, const Curve& curve, const SurfaceGrid& g) {
        DiagramLayout& d = LayoutOf(diagram);
        if (curve.extraKind < 0) return;
        // Two entries belong to an axis (DrawAt finds the axis as k / 2), so six cover x, y and z
        // and four cover x and y.
        const int32_t entries = d.diagramType == kDiagram3D ? 6 : 4;
        bool any = false;
        for (int32_t e = 0; e < entries; ++e)
            any = any || curve.HasExtra(e, 3);
        if (!any) return;
        const int32_t nx = g.Nx(), ny = g.Ny();
        const int32_t n = g.matrix ? nx * ny : ny;
        std::vector<double> p[3], v[3];
        std::vector<int32_t> data(size_t(std::max(n, 0))), ix(data.size()), iy(data.size());
        for (auto& a : p)
            a.resize(data.size());
        for (auto& a : v)
            a.resize(data.size());
        for (int32_t j = 0; j < n; ++j) {
            // Splits the flat index: with ny = 4, j = 6 is i = 1, k = 2. In a list both indices
            // are the point number itself.
            const int32_t i = g.matrix ? j / ny : j, k = g.matrix ? j % ny : j;
            // A coordinate or value array that is too short, or empty, yields NaN for the point
            // instead of being read past its end.
            const auto at = [](const std::vector<double>& a, int32_t m) {
                return size_t(m) < a.size() ? a[size_t(m)] : NAN;
            };
            p[0][size_t(j)] = at(g.x, i);
            p[1][size_t(j)] = at(g.y, k);
            p[2][size_t(j)] = at(g.z, j);
            v[0][size_t(j)] = at(g.valueX, i);
            v[1][size_t(j)] = at(g.valueY, k);
            v[2][size_t(j)] = at(g.valueZ, j);
            // Grid positions and data indices can differ, so the index tables translate between
            // them; without a table entry the position serves as the index.
            ix[size_t(j)] = size_t(i) < g.xIndex.size() ? g.xIndex[size_t(i)] : i;
            iy[size_t(j)] = size_t(k) < g.yIndex.size() ? g.yIndex[size_t(k)] : k;
            // The stride is the data's own dataNy and not the grid's ny. With dataNy = 10, data
            // indices 2 and 3 give element 23.
            data[size_t(j)] = g.matrix ? ix[size_t(j)] * g.dataNy + iy[size_t(j)] : ix[size_t(j)];
        }
        ErrorBarData bars;
        bars.count = n;
        for (int32_t a = 0; a < 3; ++a) {
            DoubleArray(points[a], p[a]);
            DoubleArray(values[a], v[a]);
            bars.values[a] = &values[a];
        }
        // Per-point arrays follow the grid: a Z-shaped array by the data index of
        // the point, an array along x or y by the point's index in that direction.
        const int32_t whole = g.matrix ? g.dataNx * g.dataNy : g.dataNx;
        for (int32_t e = 0; e < entries; ++e) {
            Arry shaped;
            // An entry without an array keeps its slot in bars.extras unset.
            if (!curve.GetExtraArray(shaped, e, 3)) continue;
            const std::vector<double> src = DoubleValues(shaped);
            const int32_t m = int32_t(src.size());
            std::vector<double> picked(data.size(), NAN);
            for (size_t j = 0; j < data.size(); ++j) {
                int32_t at = -1;
                // The length alone decides how an array is read. For data of 3 by 4 points, 12
                // elements go by point, 3 along x and 4 along y; any other length leaves NaN
                // everywhere. If both directions are equally long, the array is taken along x.
                if (m == whole)
                    at = data[j];
                else if (g.matrix && m == g.dataNx)
                    at = ix[j];
                else if (g.matrix && m == g.dataNy)
                    at = iy[j];
                if (at >= 0 && at < m) picked[j] = src[size_t(at)];
            }
            DoubleArray(extras[e], picked);
            bars.extras[e] = &extras[e];
        }
        on = set.Init(curve, diagram, ScalingOf(diagram).LogMask(&curve), &bars) && set.Active();
    }

    // The bars or the vector of grid point j from its page position (X, Y).
    void DrawAt(Diagram& diagram, int32_t j, double X, double Y) {
        // The index j is the flat one of Setup. Offsets are worked out in normalised coordinates
        // and turned into page units just before drawing.
        DiagramLayout& d = LayoutOf(diagram);
        const Arry* const pts[3] = {&points[0], &points[1], &points[2]};
        const double pos[3] = {points[0].Value1D(j), points[1].Value1D(j), points[2].Value1D(j)};
        const double W = d.relWidth, V = d.verticalLength;
        // A normalised offset as a page offset.
        auto page = [&](const double* v, double& px, double& py) {
            // A step along y moves the page position both sideways and upwards, because y is the
            // depth direction; x acts only on px and z only on py.
            px = v[0] * W + v[1] * d.depthDx;
            py = v[2] * V + v[1] * d.depthDy;
        };
        if (set.step == kBarsVectors) {
            double v[3] = {0, 0, 0};
            // A vector takes one component per axis from the odd entry of the pair, so axis 1 uses
            // entry 3. A component whose mask bit is clear stays 0.
            for (int32_t axis = 0; axis < set.count / 2; ++axis) {
                const int32_t k = axis * 2 + 1;
                if (!((set.mask >> k) & 1)) continue;
                v[axis] = set.EntryOffset(k, pts, j);
                // A relative vector component keeps the side of zero its point
                // lies on.
                const ErrorBarEntry& e = set.entries[size_t(k)];
                if (e.kind == kBarRelative) v[axis] = (pos[axis] - e.reference) * e.constant;
                // One component without a finite value drops the whole vector, whereas for error
                // bars below just the one bar is skipped.
                if (!std::isfinite(v[axis])) return;
            }
            const int32_t clamped = set.count == 6 ? ClampVector3(pos[0], pos[1], pos[2], v)
                                                   : ClampVector2(pos[0], pos[1], v);
            double px = 0, py = 0;
            page(v, px, py);
            d.MoveTo(X, Y);
            d.LineRel(px, py);
            // When the clamp reports a nonzero result the shaft is still drawn, but without a
            // head, so that no arrow tip appears at a place that isn't the vector's end.
            if (clamped != 0 || d.symbolScale == 0) return;
            set.SetArrow(px, py);
            if (!set.ArrowHead(X, Y, d.DeviceScale())) return;
            const DblPoint head[4] = {{set.head[0], set.head[1]},
                                      {set.head[2], set.head[3]},
                                      {set.head[4], set.head[5]},
                                      {set.head[6], set.head[7]}};
            d.Polyline(head, 4, true);
            return;
        }
        for (int32_t k = 0; k < set.count; ++k) {
            double offset = set.EntryOffset(k, pts, j);
            if (!std::isfinite(offset)) continue;
            const int32_t axis = k / 2;
            // The offset is passed through the clamp before v is filled, so the page step uses its
            // result. A nonzero return also suppresses the cap further down.
            const int32_t clamped = ClampOffset(pos[axis], offset);
            double v[3] = {0, 0, 0};
            v[axis] = offset;
            double px = 0, py = 0;
            page(v, px, py);
            d.MoveTo(X, Y);
            d.LineRel(px, py);
            if (d.symbolScale == 0 || clamped != 0) continue;
            // Bars along x and the depth get vertical caps, along z horizontal.
            const bool vertical = k < set.count - 2;
            const double cx = vertical ? 0 : set.capX, cy = vertical ? set.capY : 0;
            // The pen stands at the end of the bar: it moves to one end of the cap and draws back
            // over twice the distance, which centres the cap on the bar.
            d.MoveRel(cx, cy);
            d.LineRel(-2 * cx, -2 * cy);
        }
    }
};

} // namespace

// Sets only w, dx and dy; the caller places the box with x, y0 and y1. The member w is half the
// column's width, and the depth is proportional to it: barWidth 0.1 on a relWidth of 200 gives w =
// 10, and barDepth 100 at a device scale of 1 then gives q = 5, or 10 in a contour diagram. The
// projection's sine and cosine split q into dy and dx.
void ColumnGeometry(const Diagram& diagram, const Curve& curve, Box3D& box) {
    const DiagramLayout& d = LayoutOf(diagram);
    box.w = curve.barWidth * 0.5 * d.relWidth;
    double q = curve.barDepth * d.deviceScale * 0.005 * box.w;
    if (d.diagramType == kDiagramContour) q *= 2;
    box.dy = q * d.projSin;
    box.dx = q * d.projCos;
}

// Walks the grid in drawing order and paints, per point, the column, then error bars or vector,
// symbol and label, so that the later parts lie on top. Colour coding, column geometry and label
// format are prepared once before the loop.
void DrawSurfacePoints(Diagram& diagram, const SurfaceGrid& g, Curve& curve) {
    DiagramLayout& d = LayoutOf(diagram);
    const size_t nPoints = g.matrix ? g.x.size() * g.y.size() : g.y.size();
    // The loop reads z, and for a list also x, by grid position, so a grid with too few elements
    // is refused as a whole.
    if (g.z.size() < nPoints || (!g.matrix && g.x.size() < g.y.size())) return;
    SymbolForm symbol;
    const bool symbols = SymbolOf(diagram, curve, symbol);
    const bool columns = curve.barsShown > 0;
    const DataLabelParams* dl = curve.DataLabels();
    bool labels = dl && dl->interval > 0;
    PointBars bars;
    // Must come before the test of bars.on in the next statement, since Setup is what sets it.
    bars.Setup(diagram, curve, g);
    if (!symbols && !columns && !labels && !bars.on) return;

    const SurfacePage page{d};
    const double V = page.Height();
    const int32_t c = d.PaletteColor(curve.colorIndex);

    // Colour coding of columns and symbols along the curve's colour path.
    ColourSource barCoding, symbolCoding;
    if (columns) d.SetupColourCoding(barCoding, curve, kCodeKindBars);
    if (symbols) d.SetupColourCoding(symbolCoding, curve, kCodeKindSymbols);
    const bool codedBars = barCoding.flags != 0;
    const bool codedSymbols = symbolCoding.flags != 0;
    // The coded colour of a point at height `top` (page units above its row's
    // bottom) with data index `index` along x in row `row`, set as its source's
    // flags say. An extra field of colour codes is read at the point's column
    // and, for a matrix, its row.
    auto coded = [&](ColourSource& source, double top, int32_t index, int32_t row) {
        // The coding works with data indices, so the grid position is translated first, as in
        // PointBars::Setup.
        const int32_t data = size_t(index) < g.xIndex.size() ? g.xIndex[size_t(index)] : index;
        source.row = g.matrix && size_t(row) < g.yIndex.size() ? g.yIndex[size_t(row)] : 0;
        // Here the z value belonging to the height, cut to an integer, is itself the colour and no
        // colour path is consulted.
        if (curve.colorSource == 1) {
            const int32_t rgb = int32_t(
                ScalingOf(diagram).FractionToValue(kAxisZ, &curve, V != 0 ? top / V : 0, -1));
            if (source.flags & kCodeFill) d.SetFillColor(rgb);
            if (source.flags & kCodePen) d.SetPenColor(rgb);
            return rgb;
        }
        double value = V != 0 ? top / V : 0;
        if (curve.colorSource == 6) {
            // The position along x as a fraction of the data range: index 2 of 5 points gives 0.5.
            // The minimum of 2 avoids a division by zero for a single point.
            const int32_t n = std::max<int32_t>(g.dataNx, 2);
            value = double(data) / (n - 1);
        } else if (curve.colorSource >= kColourSourceExternal) {
            value = data;
        }
        return d.ApplyCodedColour(value, source, nullptr);
    };
    const bool filled = curve.opaque || codedBars;
    const int32_t outline = curve.borderColor;
    Box3D box;
    ColumnGeometry(diagram, curve, box);
    double base = ScalingOf(diagram).ValueToFraction(kAxisZ, &curve, curve.barBase, -1);
    // Taken before the clamp below, which would lose the information. A base at -0.2 is remembered
    // as side -1 and then drawn from 0; a base without a finite fraction also starts at 0.
    const int32_t baseSide = base < 0 ? -1 : base > 1 ? 1 : 0;
    base = std::clamp(std::isfinite(base) ? base : 0.0, 0.0, 1.0);
    const double hb = base * V;

    // Labels.
    DataLabelFactory factory(&diagram, &curve);
    if (labels) {
        int32_t flags = 0;
        if (factory.Prepare(&flags, dl->format, "-xyzXYZ") < 0) {
            // A bad label format is reported and turns off the labels, while columns, bars and
            // symbols are still drawn.
            d.drawStatus.Set(kLabelFormatCode, 2, kLabelFormatText, 0);
            labels = false;
        } else if (!factory.PrepareAxisEntries()) {
            labels = false;
        }
    }
    // Used as a divisor in the loop, hence at least 1.
    const int32_t interval = labels ? std::max(dl->interval, 1) : 1;

    const int32_t nx = g.Nx(), ny = g.Ny();
    // Points are painted over one another, so the order of traversal decides what remains visible.
    // The loop counters r and s only count; k and i are the grid indices and may run backwards.
    const bool rowsBackward = g.RowsBackward(d.depthDx);
    const bool colsForward = g.ColumnsForward(d.depthDx);
    for (int32_t r = 0; r < ny; ++r) {
        const int32_t k = rowsBackward ? ny - 1 - r : r;
        const double y = g.y[size_t(k)];
        const double b = page.Bottom(y);
        for (int32_t s = 0; s < (g.matrix ? nx : 1); ++s) {
            // In a list the inner loop runs once and the point number serves as both indices.
            const int32_t i = g.matrix ? (colsForward ? s : nx - 1 - s) : k;
            if (!g.matrix) {
                if (size_t(i) >= g.x.size() || size_t(i) >= g.z.size()) continue;
                if (y < -kRangeSlack || y > 1 + kRangeSlack) continue;
                if (g.x[size_t(i)] < -kRangeSlack || g.x[size_t(i)] > 1 + kRangeSlack) continue;
            }
            // Edges interpolated onto the axis limits are not data points.
            if (g.matrix && ((i == 0 && g.xEnds[0]) || (i == nx - 1 && g.xEnds[1]) ||
                             (k == 0 && g.yEnds[0]) || (k == ny - 1 && g.yEnds[1])))
                continue;
            const double zf = g.Z(i, k);
            if (!std::isfinite(zf)) continue;
            const double x = g.x[size_t(i)];
            const double X = page.PageX(x, y);
            // Sorts the height into inside, above (1) or below (-1). With V = 100, a height of 100
            // + 5e-10 is snapped to 100 and stays inside, while 100.5 gets side 1 and keeps its
            // height.
            double h = zf * V;
            int32_t side = 0;
            if (h > V + kHeightSlack)
                side = 1;
            else if (h > V)
                h = V;
            else if (h < -kHeightSlack)
                side = -1;
            else if (h < 0)
                h = 0;

            // A point beyond the box still shows the part of its column that lies inside, cut at
            // the edge. If the base lies beyond the same edge, as with a base at 1.2 and a point
            // at 1.5, no part is inside and nothing is drawn.
            if (columns) {
                bool draw = true;
                double top = h;
                if (side == 1) {
                    top = V;
                    draw = baseSide != 1;
                } else if (side == -1) {
                    top = 0;
                    draw = baseSide != -1;
                }
                // A column of zero width has no area to fill and becomes a plain vertical line
                // from base to top.
                if (draw && curve.barWidth == 0) {
                    d.SetPenColor(c);
                    d.MoveTo(X, b + hb);
                    d.LineTo(X, b + top);
                } else if (draw) {
                    d.SetFillColor(c);
                    int32_t edge = outline;
                    if (codedBars) {
                        // The call also sets the fill colour if the source's flags ask for it, so
                        // it has to follow SetFillColor; the outline is passed to DrawPolygon
                        // separately and is replaced here.
                        const int32_t colour = coded(barCoding, top, i, k);
                        if (barCoding.flags & kCodePen) edge = colour;
                    }
                    box.x = X;
                    // A column may hang below its base: with hb = 40 and top = 10 it reaches from
                    // b + 10 to b + 40.
                    box.y0 = b + std::min(hb, top);
                    box.y1 = b + std::max(hb, top);
                    d.DrawPolygon(box, edge, filled);
                    // The sign of dy tells which end face is seen: the lower one if negative, else
                    // the upper one. If that end is where the column was cut, a flat box of zero
                    // height is painted over it in a shaded curve colour to mark the cut.
                    const bool cutTowardsViewer = box.dy < 0 ? side == -1 : side == 1;
                    if (cutTowardsViewer) {
                        Box3D cap = box;
                        cap.y0 = cap.y1 = b + top;
                        d.SetShadedFill(c, kCutShade);
                        d.DrawPolygon(cap, outline, true);
                    }
                }
            }
            // From here on the point itself is marked, and one outside the box has no place to
            // mark; just its column was drawn.
            if (side != 0) continue;

            if (bars.on) {
                d.SetPenColor(c);
                // Same flat index as in PointBars::Setup, with k running fastest.
                bars.DrawAt(diagram, g.matrix ? i * ny + k : k, X, b + h);
            }

            if (symbols) {
                // A filled symbol keeps a defined edge colour as its outline.
                d.SetPenColor(symbol.filled && outline != kNoColor ? outline : c);
                d.SetFillColor(c);
                // Follows the plain colours because it overrides just those its flags name; the
                // other keeps the value set above.
                if (codedSymbols) coded(symbolCoding, h, i, k);
                if (d.output)
                    d.output->DrawSymbol(kSymbolShapes[symbol.row - 1], symbol.rx, symbol.ry, X,
                                         b + h, symbol.filled);
            }

            // In a matrix the interval applies in both directions, so 5 labels one point in 25. It
            // counts grid positions, not data indices.
            if (labels && k % interval == 0 && i % interval == 0) {
                factory.SetFraction(0, x);
                factory.SetFraction(1, y);
                factory.SetFraction(2, zf);
                factory.entries[0].index = g.xIndex.empty() ? i : g.xIndex[size_t(i)];
                factory.entries[1].index = g.yIndex.empty() ? k : g.yIndex[size_t(k)];
                // The z entry is given the data index along x.
                factory.entries[2].index = factory.entries[0].index;
                // Here i runs fastest, unlike in the index for the error bars: in a matrix with nx
                // = 4, the point i = 1, k = 2 takes item 9.
                const std::string item = LabelFormatItem(dl->format, i + k * nx);
                factory.Format(item.c_str(), false);
                TextParams tp;
                tp.Init(&d);
                if (dl->colorAsCurve) tp.colour = c;
                // A percentage: 150 becomes a factor of 1.5, and a size of 0 or less means the
                // normal size.
                tp.size = dl->size > 0 ? dl->size / 100.0 : 1;
                tp.SetLabelAlign(dl->alignment);
                double angle = dl->angle * std::numbers::pi / 180;
                if (dl->angle < 0 && g.matrix) {
                    // The text follows the row: the mean of the directions to
                    // the neighbouring points.
                    const double rr =
                        d.verticalLength != 0 ? d.relWidth / d.verticalLength * d.DeviceScale() : 1;
                    // The factor rr brings the step in x to the scale of the step in z, so the
                    // angle is the one seen on the page and not that of the normalised
                    // coordinates.
                    auto direction = [&](int32_t a, int32_t bIdx) {
                        const double dz = g.Z(bIdx, k) - g.Z(a, k);
                        const double dxn = g.x[size_t(bIdx)] - g.x[size_t(a)];
                        return Fold(std::atan2(dz, rr * dxn));
                    };
                    // At either end of the row the one existing neighbour counts for both sides,
                    // so the mean equals its direction; a row of a single point gives 0. Between
                    // them, directions of 0.2 and 0.4 give 0.3.
                    double L = i > 0 ? direction(i - 1, i) : 0;
                    double M = i + 1 < nx ? direction(i, i + 1) : L;
                    if (i == 0) L = M;
                    angle += (L + M) / 2;
                }
                tp.angle = angle;
                tp.SetAbsolute(X, b + h);
                DblRect bounds;
                // Labels can reach beyond their points, so the extent of each one drawn is added
                // to rectB.
                if (d.DrawRichText(factory.text.c_str(), tp, false, &bounds))
                    d.rectB.Include(bounds);
            }
        }
    }
}
