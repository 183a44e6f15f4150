// The 2-D curve painter: line, bars, symbols, error bars or vectors, data labels,
// the curve number, the curve texts and the fitted polynomial of one curve.
#include "plot/draw/curve_painter2d.h"

#include "core/arrays/arry.h"
#include "core/strings/new_str.h"
#include "plot/device/output_device.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/curve_lines.h"
#include "plot/draw/curve_prep.h"
#include "plot/draw/error_bars.h"
#include "plot/draw/label_format.h"
#include "plot/draw/projection3d.h"
#include "plot/draw/rich_text.h"
#include "plot/draw/symbol_shapes.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kEdge = 1e-12;
constexpr int32_t kSourceIndex = 6;
// The points a curve line is normalised in at once (two buffers of 512 KiB).
constexpr int32_t kPiecePoints = 1 << 16;

bool InPlot(double v) {
    return v >= -kEdge && v <= 1 + kEdge;
}

double* Doubles(const Arry& a) {
    return a.NumDims() > 0 ? reinterpret_cast<double*>(a.FirstPtr()) : nullptr;
}

int32_t Length(const Arry& a) {
    return a.NumDims() == 1 ? a.Length() : 0;
}

bool HasNaN(const Arry& a) {
    const double* v = Doubles(a);
    const int32_t n = Length(a);
    for (int32_t i = 0; i < n; ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

// A compact copy sharing nothing with the source.
Arry CopyOf(const Arry& a) {
    Arry c;
    c.CopyConstruct(a, kArryDouble, 0);
    return c;
}

// A value of a curve as a fraction of its axis, the same number the array
// conversion (Diagram::ArrayValueToFraction with the axis's own log bit) gives.
class FractionOfValue {
public:
    FractionOfValue(const Diagram& d, const Curve& c, int32_t kind)
        : axis(d.CurveAxis(kind, &c)), log(d.LogBit(&c, kind) != 0) {
        if (!axis) return;
        lo = axis->reversed ? axis->rangeMax : axis->rangeMin;
        span = axis->Span();
    }
    double operator()(double v) const {
        if (log && !std::isnan(v))
            v = v > 0 ? std::log10(v) : -std::numeric_limits<double>::infinity();
        return axis ? (v - lo) / span : v;
    }

private:
    const Axis* axis;
    bool log;
    double lo = 0;
    double span = 1;
};

// The colour coding of one kind (none for kind 0) for the duration of a loop.
class Coding {
public:
    Coding(Diagram& d, const Curve& c, int32_t kind) : diagram(d) {
        if (kind != 0) d.SetupColourCoding(source, c, kind);
    }
    bool On() const { return source.flags != 0; }
    bool DrivesPen() const { return (source.flags & kCodePen) != 0; }
    void Apply(double value) const { diagram.ApplyCodedColour(value, source, nullptr); }

private:
    Diagram& diagram;
    ColourSource source;
};

// Whether an extra field of the flat diagram's axes serves the curve.
bool HasBarsOrVectors(const Curve& c) {
    if (c.extraKind < 0) return false;
    for (int32_t slot = 0; slot < 4; ++slot)
        if (c.HasExtra(slot, 2)) return true;
    return false;
}

// The error bars or vectors of one pass, built from the points in data units
// (before they are normalised) and the map to the curve's data indices.
class Bars {
public:
    Bars(const Diagram& d, const Curve& c, const Arry& x, const Arry& y, const IndexMap& map) {
        if (!HasBarsOrVectors(c)) return;
        ErrorBarData data;
        data.count = Length(x);
        data.values[0] = &x;
        data.values[1] = &y;
        // The extra arrays hold one value per data point of the curve as drawn
        // (a section of a matrix); they take the restriction and thinning of the
        // points, which leaves one value per drawn point.
        const bool picked = (map.flags & (kIndexArrayX | kIndexRangeX)) != 0;
        int32_t dataCount = data.count;
        Arry along;
        if (picked) dataCount = c.AxisDataView(along, 0, 2, false) ? along.Count() : -1;
        Arry extras[4];
        for (int32_t k = 0; k < 4; ++k) {
            if (!c.GetExtraArray(extras[k], k, 2) || extras[k].Count() != dataCount) continue;
            if (picked) map.ApplyToErrorArray(0, extras[k]);
            data.extras[k] = &extras[k];
        }
        on = set.Init(c, d, d.LogMask(&c), &data);
    }
    bool On() const { return on; }
    // The bars or the vector of drawn point i; `points` holds the normalised x
    // and y of the pass.
    void DrawAt(Diagram& d, const Arry* const* points, int32_t i) {
        set.DrawAt(d, points, i, d.relWidth, d.relHeight);
    }

private:
    ErrorBarSet set;
    bool on = false;
};

// Keeps the points whose value is not missing; the index map follows.
bool DropMissing(Arry* a, int32_t count, Arry& colour, IndexMap& map, bool needIndex) {
    const int32_t n = Length(a[0]);
    const double* y = Doubles(a[1]);
    const double* c = Length(colour) == n ? Doubles(colour) : nullptr;
    bool missing = false;
    for (int32_t i = 0; i < n && !missing; ++i)
        missing = std::isnan(y[i]) || (c && std::isnan(c[i]));
    if (!missing) return n > 0;
    std::vector<int32_t> keep;
    keep.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        if (!std::isnan(y[i]) && !(c && std::isnan(c[i]))) keep.push_back(i);
    if (int32_t(keep.size()) == n) return n > 0;
    const int32_t m = int32_t(keep.size());
    // Every point missing: nothing to draw (and no empty arrays to make).
    if (m == 0) return false;
    auto pack = [&](Arry& arr) {
        if (Length(arr) != n) return;
        Arry packed;
        packed.Construct1D(kArryDouble, m);
        const double* src = Doubles(arr);
        double* dst = Doubles(packed);
        for (int32_t k = 0; k < m; ++k)
            dst[k] = src[keep[size_t(k)]];
        arr = std::move(packed);
    };
    for (int32_t i = 0; i < count; ++i)
        pack(a[i]);
    pack(colour);
    if (needIndex) {
        const bool had = Length(map.index[0]) == n;
        Arry idx;
        idx.Construct1D(kArryInt32, m);
        for (int32_t k = 0; k < m; ++k) {
            const int32_t from = keep[size_t(k)];
            idx.At1D<int32_t>(k) = had ? map.index[0].At1D<int32_t>(from) : from;
        }
        map.index[0] = std::move(idx);
        map.flags |= kIndexArrayX;
    }
    return m > 0;
}

// The direction of the segment from (x0, y0) to (x1, y1) on the page.
double SegmentAngle(double x0, double y0, double x1, double y1, double ratio) {
    double dx = x1 - x0;
    if (dx == 0) dx = 1e-33;
    const double a = std::atan((y1 - y0) / dx * ratio);
    return dx < 0 ? a + std::numbers::pi : a;
}

// Alternative i (counted cyclically) of a format list separated by "%|".
const char* FormatAlternative(const char* format, int32_t i) {
    std::vector<const char*> starts{format};
    for (const char* p = format; *p; ++p) {
        if (p[0] == '\\' && p[1]) {
            ++p;
            continue;
        }
        if (p[0] == '%' && p[1] == '%') {
            ++p;
            continue;
        }
        if (p[0] == '%' && p[1] == '|') starts.push_back(p + 2);
    }
    return starts[size_t(i) % starts.size()];
}

void Painter2D(Diagram& diagram, Curve& curve, int32_t option) {
    diagram.DrawCurve2D(curve, option != 0);
}

// One drawing pass of the curve (one section in the all-sections mode).
struct Pass {
    Diagram& d;
    Curve& c;
    Projection3D& pen;
    bool needIndex;
    bool withNumber;
    int32_t number;

    double W() const { return d.relWidth; }
    double H() const { return d.relHeight; }
    double PageX(double x) const { return x * W() + d.originX; }
    double PageY(double y) const { return y * H() + d.originY; }

    // The points as fractions of the plot, in arrays of their own (the points
    // may be views on the curve's data).
    void Normalise(Arry* a) const {
        for (int32_t k = 0; k < 2; ++k) {
            Arry fractions;
            d.ValuesToFractions(k, &c, a[k], fractions);
            a[k] = std::move(fractions);
            MakeCompact(a[k]);
        }
    }
    static void MakeCompact(Arry& a) {
        if (a.NumDims() == 1 && !a.IsSubRange(0)) return;
        a = CopyOf(a);
    }

    void Run();
    // Whether the points (x and y of one length) can be drawn a piece at a time.
    static bool Piecewise(const Arry* a);
    // The straight line and the curve number of points in data units, turned into
    // plot fractions a piece at a time: a long curve needs no second copy of its
    // data, and the line stays connected from piece to piece.
    void DrawInPieces(const Arry* a, bool line, bool curveNumber);
    void DrawBars(Arry* a, const Arry& colour, const IndexMap& map);
    void DrawSymbols(Arry* a, const Arry& colour, const IndexMap& map, Bars& bars);
    void DrawLabels(Arry* a, const IndexMap& map);
};

void Pass::Run() {
    d.SetupCurvePen(c, false, &pen);
    const int32_t colour = d.PaletteColor(c.colorIndex);
    d.SetPenColor(colour);
    d.SetPenWidth(c.lineWidth);
    Arry a[2];
    IndexMap map;
    // Views: nothing below writes into them before they are normalised into
    // arrays of their own.
    if (!c.GetArrayViews(a, 2, needIndex ? &map.index[0] : nullptr)) return;
    if (Length(map.index[0]) > 0) map.flags |= kIndexArrayX;
    bool lineToDraw = d.lineVisible != 0;
    if (lineToDraw && c.interpolation == 0 && HasNaN(a[1])) {
        // Drawn at once with its gaps, before the missing points are dropped.
        Arry t[2];
        for (int32_t k = 0; k < 2; ++k)
            t[k].AssignFrom(a[k], kArryShare);
        ThinToLimit(t, 2, nullptr, int32_t(d.pointLimit));
        if (Piecewise(t)) {
            DrawInPieces(t, true, false);
        } else {
            Normalise(t);
            DrawClippedPolyline(d, Doubles(t[0]), Doubles(t[1]), Length(t[0]), pen);
        }
        lineToDraw = false;
    }
    const bool symbols = d.symbolIndex[0] != 0;
    const bool bars = c.barsShown > 0;
    // Colour values of a 3-D point list drawn flat: its second coordinate
    // scaled to 0 .. 1, like the colour reference bar.
    Arry colourValues;
    if (c.dataKind == 3 && !c.HasZMatrix() && (symbols || bars) &&
        c.ColorCodes(kCodeSymbols | kCodeBars)) {
        Arry s;
        if (c.AxisData3D(s, 1) && s.NumDims() == 1 && s.Length() == c.PointCount()) {
            s = CopyOf(s);
            const double* sv = Doubles(s);
            const int32_t n = Length(a[0]);
            double lo = 0, hi = 0;
            bool any = false;
            for (int32_t i = 0; i < s.Length(); ++i) {
                if (!std::isfinite(sv[i])) continue;
                lo = any ? std::min(lo, sv[i]) : sv[i];
                hi = any ? std::max(hi, sv[i]) : sv[i];
                any = true;
            }
            colourValues.Construct1D(kArryDouble, n);
            double* cv = Doubles(colourValues);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t k = Length(map.index[0]) == n ? map.index[0].At1D<int32_t>(i) : i;
                // A constant coordinate sits in the middle of the bar.
                cv[i] = hi > lo ? (sv[k] - lo) / (hi - lo) : 0.5;
            }
        }
    }
    if (!DropMissing(a, 2, colourValues, map, needIndex)) return;
    const int32_t n0 = Length(a[0]);
    IndexRange thin;
    thin.SetWhole(n0);
    const int32_t step = ThinToLimit(a, 2, &thin, int32_t(d.pointLimit));
    if (step > 1) {
        if (Length(colourValues) == n0) {
            Arry one[1] = {std::move(colourValues)};
            ThinToLimit(one, 1, nullptr, int32_t(d.pointLimit));
            colourValues = std::move(one[0]);
        }
        if (map.flags & kIndexArrayX) {
            IndexArrayApplyRange(map.index[0], thin);
        } else if (needIndex) {
            map.ranges[0] = thin;
            map.flags |= kIndexRangeX;
        }
    }
    Bars errorBars(d, c, a[0], a[1], map);
    const bool labels = c.dataLabels && c.dataLabels->interval > 0;
    const bool curveNumber = withNumber && c.sectionCounter == 0;
    // A spline line through more points than a spline takes is drawn straight.
    const bool straight = c.interpolation == kInterpolationStraight || n0 > kMaxSplinePoints;
    if (!bars && !symbols && !errorBars.On() && !labels && (straight || !lineToDraw) &&
        Piecewise(a)) {
        DrawInPieces(a, lineToDraw, curveNumber);
        return;
    }
    Normalise(a);
    const int32_t n = Length(a[0]);
    if (lineToDraw) {
        if (c.interpolation == kInterpolationStraight)
            DrawClippedPolyline(d, Doubles(a[0]), Doubles(a[1]), n, pen);
        else if (c.interpolation == kInterpolationCubic)
            DrawCubicSplineLine(d, a[0], a[1], pen);
        else
            DrawBSplineLine(d, a[0], a[1], pen, c.interpolation);
    }
    if (bars) DrawBars(a, colourValues, map);
    if (symbols || errorBars.On()) DrawSymbols(a, colourValues, map, errorBars);
    if (labels && n > 0) DrawLabels(a, map);
    if (curveNumber) d.LabelCurveNumber(a[0], a[1], number + 1);
}

bool Pass::Piecewise(const Arry* a) {
    return a[0].NumDims() == 1 && a[1].NumDims() == 1 && a[0].Length() == a[1].Length();
}

void Pass::DrawInPieces(const Arry* a, bool line, bool curveNumber) {
    const int32_t n = Length(a[0]);
    PolylineClipper clipper(pen);
    bool spotFound = false;
    double spot[2] = {};
    for (int32_t start = 0; start < n && (line || (curveNumber && !spotFound));
         start += kPiecePoints) {
        const int32_t count = std::min(kPiecePoints, n - start);
        Arry piece[2];
        for (int32_t k = 0; k < 2; ++k) {
            piece[k].AssignFrom(a[k], kArryShare);
            piece[k].SubRangeN(uint32_t(start), uint32_t(count), 1, 0);
        }
        Normalise(piece);
        const double* x = Doubles(piece[0]);
        const double* y = Doubles(piece[1]);
        if (line) clipper.AddPoints(x, y, count);
        for (int32_t i = 0; curveNumber && !spotFound && i < count; ++i) {
            spotFound = CurveNumberFits(x[i], y[i]);
            spot[0] = x[i];
            spot[1] = y[i];
        }
    }
    clipper.Finish();
    // The number goes over the finished line, at the first point that takes it.
    if (spotFound) {
        Arry at[2];
        for (int32_t k = 0; k < 2; ++k) {
            at[k].Construct1D(kArryDouble, 1);
            at[k].At1D<double>(0) = spot[k];
        }
        d.LabelCurveNumber(at[0], at[1], number + 1);
    }
}

// The colour value of point i for coding: by position, by data index, or the
// point's own value.
double CodedValue(const Curve& c, int32_t i, int32_t n, const double* values, const IndexMap& map) {
    if (c.colorSource == kSourceIndex) return double(i) / (n > 1 ? n - 1 : 1);
    if (c.colorSource >= kColourSourceExternal) return map.DataIndex(0, i);
    return values[i];
}

void Pass::DrawBars(Arry* a, const Arry& colour, const IndexMap& map) {
    const double* x = Doubles(a[0]);
    const double* y = Doubles(a[1]);
    const int32_t n = Length(a[0]);
    const double b = c.barWidth * 0.5 * W();
    double base = d.ValueToFraction(1, &c, c.barBase, -1);
    const int32_t side = base < 0 ? -1 : base > 1 ? 1 : 0;
    base = std::clamp(base, 0.0, 1.0);
    const double baseD = PageY(base);
    const Coding coding(d, c, kCodeKindBars);
    const int32_t fill = d.PaletteColor(c.colorIndex);
    const int32_t outline = c.borderColor == fill ? kNoColor : c.borderColor;
    d.SetFillColor(fill);
    if (outline != kNoColor) d.SetPenColor(outline);
    const double* values = Length(colour) == n ? Doubles(colour) : y;
    for (int32_t i = 0; i < n; ++i) {
        if (!InPlot(x[i])) continue;
        double v = y[i];
        if (v >= 1 && side <= 0) {
            v = 1;
        } else if (v <= 0 && side >= 0) {
            v = 0;
        } else if (!InPlot(v)) {
            continue;
        }
        if (coding.On()) coding.Apply(CodedValue(c, i, n, values, map));
        const double xd = PageX(x[i]), yd = PageY(v);
        if (b == 0) {
            d.MoveTo(xd, baseD);
            d.LineTo(xd, yd);
            continue;
        }
        const DblRect r{xd - b, std::min(baseD, yd), xd + b, std::max(baseD, yd)};
        d.FillRect(r);
        if (outline != kNoColor) d.DrawRect(r);
    }
}

void Pass::DrawSymbols(Arry* a, const Arry& colour, const IndexMap& map, Bars& bars) {
    const double* x = Doubles(a[0]);
    const double* y = Doubles(a[1]);
    const int32_t n = Length(a[0]);
    const int32_t curveColour = d.PaletteColor(c.colorIndex);
    const bool symbols = d.symbolIndex[0] != 0;
    d.SetFillColor(curveColour);
    int32_t outline = curveColour;
    if (d.symbolFillMode == 1 && c.borderColor != kNoColor) outline = c.borderColor;
    // Colour coding of the symbols only when there are symbols.
    const Coding coding(d, c, symbols ? kCodeKindSymbols : 0);
    const bool coded = symbols && coding.On();
    const double* values = Length(colour) == n ? Doubles(colour) : y;
    const Arry* points[2] = {&a[0], &a[1]};
    for (int32_t i = 0; i < n; ++i) {
        if (!InPlot(x[i]) || !InPlot(y[i])) continue;
        const double xd = PageX(x[i]), yd = PageY(y[i]);
        if (bars.On()) {
            // A coded symbol before may have changed the colours of the arrow head.
            d.SetPenColor(curveColour);
            if (coded) d.SetFillColor(curveColour);
            bars.DrawAt(d, points, i);
        }
        if (!symbols) continue;
        if (coded) coding.Apply(CodedValue(c, i, n, values, map));
        // A filled symbol with an edge keeps the edge colour as its pen.
        if (!coded || !coding.DrivesPen()) d.SetPenColor(outline);
        d.DrawCurveSymbol(xd, yd);
    }
}

void Pass::DrawLabels(Arry* a, const IndexMap& map) {
    const DataLabelParams& p = *c.dataLabels;
    DataLabelFactory factory(&d, &c);
    int32_t flags = 0;
    if (!factory.PrepareAxisEntries()) return;
    if (factory.Prepare(&flags, p.format, "-xyXY") < 0) {
        d.drawStatus.Set(200, 2, "Inkorrektes Datenlabel-Format!", 0);
        return;
    }
    TextParams tp;
    tp.Init(&d);
    tp.colour = p.colorAsCurve ? d.PaletteColor(c.colorIndex) : d.labelColor;
    if (p.angle >= 0) tp.SetAngleDegrees(p.angle);
    tp.size = p.size / 100.0;
    tp.SetLabelAlign(p.alignment);
    const double* x = Doubles(a[0]);
    const double* y = Doubles(a[1]);
    const int32_t n = Length(a[0]);
    const double aspect = d.deviceScale != 0 ? d.deviceScale : 1;
    const double ratio = H() / (W() != 0 ? W() : 1) / aspect;
    for (int32_t i = 0;; ++i) {
        const int64_t j64 = int64_t(i) * p.interval;
        if (j64 >= n) break;
        const int32_t j = int32_t(j64);
        if (!InPlot(x[j]) || !InPlot(y[j])) continue;
        if (p.angle < 0) {
            // The text follows the curve: the mean direction of the segments
            // before and after the point.
            double g = 0, h = 0;
            if (j + 1 < n) h = SegmentAngle(x[j], y[j], x[j + 1], y[j + 1], ratio);
            if (j > 0) g = SegmentAngle(x[j - 1], y[j - 1], x[j], y[j], ratio);
            if (j == 0) g = h;
            if (j + 1 >= n) h = g;
            tp.angle = p.angle * std::numbers::pi / 180 + (g + h) / 2;
        }
        factory.SetFraction(0, x[j]);
        factory.SetFraction(1, y[j]);
        const int32_t index = map.DataIndex(0, j);
        factory.entries[0].index = index;
        factory.entries[1].index = index;
        const std::string text = factory.Format(FormatAlternative(p.format, i), true);
        tp.SetAbsolute(PageX(x[j]), PageY(y[j]));
        DblRect box;
        if (d.DrawRichText(text.c_str(), tp, false, &box)) d.rectB.Include(box);
    }
}

} // namespace

SymbolSizing SizeSymbol(const Curve& curve, double emHeight) {
    SymbolSizing s;
    const int32_t type = curve.symbolType;
    if (type <= 0 || curve.symbolSize <= 0) return s;
    s.size = curve.symbolSize * emHeight * 0.0045;
    if (IsCharacterSymbol(type)) {
        s.fillMode = -1;
        s.row = type;
        return s;
    }
    s.row = SymbolShapeRow(type);
    if (IsFilledSymbol(type)) s.fillMode = 1;
    // The dots are an eighth, a quarter and half of the symbol size, the circle
    // a little smaller than the other shapes.
    if (s.row >= 1 && s.row <= kSymbolLastDot) s.size /= double(1 << (kSymbolLastDot + 1 - s.row));
    if (s.row == kSymbolCircle) s.size /= 1.3;
    if (s.row > kSymbolShapeCount) s.row = (s.row - 1) % kSymbolShapeCount + 1;
    return s;
}

void InstallCurvePainter2D() {
    Diagram::SetCurvePainter(kDiagram2D, &Painter2D);
}

int32_t DiagramLayout::PolynomialColour(const Curve& curve) const {
    if (curve.polyKind != 1) return 0;
    return curve.polyStyle[0] < 0 ? curve.colorIndex : curve.polyStyle[0];
}

void DiagramLayout::SetupCurvePen(const Curve& curve, bool polynomial, Projection3D* pen) {
    double density = curve.patternDensity;
    int32_t code = curve.patternCode;
    if (polynomial) {
        double width = curve.polyStyle[2];
        if (!IsLineShown(curve.patternDensity)) width = std::max(1.0, std::fabs(width));
        if (width > 0) {
            density = width;
            code = curve.polyStyle[1];
        }
    }
    if (diagramType != kDiagram2D && curve.HasZMatrix()) {
        const bool codedGrid = curve.surfaceLines == 3 && curve.ColorCodes(kCodeLines);
        lineVisible = curve.surfaceLines != 0 && !codedGrid;
    } else {
        lineVisible = IsLineShown(int32_t(density));
    }
    if (pen && lineVisible) {
        pen->SetDash(density, code);
        if (!polynomial) pen->SetSlopeLimit(curve.maxSlope);
    }
    symbolIndex[0] = symbolIndex[1] = 0;
    if (polynomial) return;
    const SymbolSizing sizing = SizeSymbol(curve, emHeight);
    if (sizing.row == 0) return;
    symbolFillMode = sizing.fillMode;
    symbolIndex[0] = uint8_t(sizing.row);
    symbolHalfHeight = sizing.size;
    if (sizing.fillMode < 0) {
        symbolHalfWidth = sizing.size;
        if (!output) return;
        symbolFontScale = curve.symbolSize / 100.0;
        ScaleFont(symbolFontScale);
        symbolHalfWidth = TextExtent(reinterpret_cast<const char*>(symbolIndex)) / 2;
        ScaleFont(1);
        return;
    }
    const double scale = DeviceScale();
    symbolHalfWidth = sizing.size / (scale != 0 ? scale : 1);
}

bool DiagramLayout::CurveSymbolHalfSize(const Curve& curve, double& halfWidth,
                                        double& halfHeight) const {
    const SymbolSizing sizing = SizeSymbol(curve, emHeight);
    if (sizing.row == 0) return false;
    const double scale = DeviceScale();
    halfHeight = sizing.size;
    halfWidth = sizing.fillMode < 0 || scale == 0 ? sizing.size : sizing.size / scale;
    return true;
}

void DiagramLayout::DrawCurveSymbol(double x, double y) {
    if (symbolIndex[0] == 0 || !output) return;
    if (symbolFillMode < 0) {
        ScaleFont(symbolFontScale);
        MoveTo(x - symbolHalfWidth, y - symbolHalfHeight);
        DrawText(reinterpret_cast<const char*>(symbolIndex));
        ScaleFont(1);
        return;
    }
    output->DrawSymbol(kSymbolShapes[symbolIndex[0] - 1], symbolHalfWidth, symbolHalfHeight, x, y,
                       symbolFillMode == 1);
}

void Diagram::DrawCurve2D(Curve& curve, bool withNumber) {
    Projection3D pen;
    pen.Init(*this, false);
    const int32_t poly = PolynomialColour(curve);
    if (curve.colorIndex <= 0 && poly == 0) return;
    DrawColourBar(curve);
    const int32_t number = IndexOfCurve(&curve);
    if (curve.colorIndex > 0) {
        const bool symbols = curve.symbolType > 0 && curve.symbolSize > 0;
        const bool needIndex =
            (curve.dataLabels && curve.dataLabels->interval > 0) || HasBarsOrVectors(curve) ||
            ((curve.barsShown > 0 || symbols) && curve.colorSource >= kColourSourceExternal);
        curve.InitSectionCounter(2);
        do {
            Pass pass{*this, curve, pen, needIndex, withNumber, number};
            pass.Run();
        } while (curve.NextSection());
    }

    // Curve texts.
    const int32_t textColour = textColorAuto ? PaletteColor(curve.colorIndex) : textColor;
    if (textColour != kNoColor) {
        bool searched = false;
        double fx = 0, fy = 0;
        bool found = false;
        for (int32_t j = 0; j < kCurveTextSlots; ++j) {
            NewStr text;
            const int32_t used = curve.TextOf(j, text);
            if (text.Text()[0] == 0) {
                curve.textRects[j].Clear();
                continue;
            }
            double x = 0, y = 0;
            curve.TextPos(j, x, y);
            if (!(curve.textFlags & (1u << j))) {
                if (!searched) {
                    searched = true;
                    // The first point inside the plot, converted a point at a
                    // time: a redraw copies none of the curve's data.
                    Arry a[2];
                    if (curve.GetArrayViews(a, 2, nullptr)) {
                        const FractionOfValue toX(*this, curve, 0), toY(*this, curve, 1);
                        const double* px = Doubles(a[0]);
                        const double* py = Doubles(a[1]);
                        for (int32_t i = 0; i < Length(a[0]) && !found; ++i) {
                            const double x = toX(px[i]), y = toY(py[i]);
                            if (x >= 0 && x < 1 && y >= 0 && y < 1) {
                                fx = x;
                                fy = y;
                                found = true;
                            }
                        }
                    }
                }
                x += fx;
                y += fy;
            }
            TextParams tp;
            tp.Init(this);
            tp.colour = textColour;
            tp.SetRelative(x, y);
            tp.ToPage(*this);
            DrawRichText(text.Text(), tp, false, &curve.textRects[j]);
            rectA.Include(curve.textRects[j]);
            for (int32_t k = 1; k < used && j + 1 < kCurveTextSlots; ++k)
                curve.textRects[++j].Clear();
        }
    }

    // The fitted polynomial.
    if (poly <= 0 || curve.polyDegree < 0) return;
    curve.InitSectionCounter(2);
    do {
        SetupCurvePen(curve, true, &pen);
        if (!lineVisible) continue;
        Arry a[2];
        const int32_t samples = PolynomialPoints(curve, a, 0);
        if (samples < 2) continue;
        SetPenWidth(curve.lineWidth);
        SetPenColor(PaletteColor(poly));
        DrawClippedPolyline(*this, Doubles(a[0]), Doubles(a[1]), samples, pen);
        if (withNumber && curve.sectionCounter == 0) LabelCurveNumber(a[0], a[1], -(number + 1));
    } while (curve.NextSection());
}
