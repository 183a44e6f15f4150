// The legend of a diagram: measuring it before the frame is drawn, its rectangle,
// drawing its title and entries with their samples, and finding an entry.
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_layout.h"

#include "plot/device/output_device.h"
#include "plot/draw/color_coding.h"
#include "plot/draw/curve_data_access.h"
#include "plot/draw/error_bars.h"
#include "plot/draw/points3d.h"
#include "plot/draw/projection3d.h"
#include "plot/draw/rich_text.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/plot_styles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The measures of the legend in page units.
struct LegendMeasures {
    double p, u, h, sample, margin, f;
    explicit LegendMeasures(const DiagramLayout& d) {
        p = d.legendFontSize / 100.0;
        u = d.digitWidth;
        h = d.lineHeight * d.lineSpacing;
        sample = u * (d.legendSymbolWidth != 0 ? d.legendSymbolWidth + 1.25 : 0.75) * p;
        margin = u * 0.75 * p;
        f = h * p;
    }
};

// The curves in legend order with their one-based numbers in the curve list.
std::vector<std::pair<Curve*, int32_t>> LegendOrder(const Diagram& d) {
    std::vector<std::pair<Curve*, int32_t>> out;
    int32_t n = 0;
    for (Curve* c = CurvesOf(d).firstCurve; c; c = c->next)
        out.emplace_back(c, ++n);
    if (LayoutOf(d).legendFlags & kLegendReversed) std::reverse(out.begin(), out.end());
    return out;
}

// Whether the curve's own line is drawn, as the curve pen's set-up decides it:
// for a Z matrix outside 2-D diagrams its surface display (a grid whose lines
// are colour-coded draws none), else the sign of its pattern density.
bool LineVisible(const DiagramLayout& d, const Curve& c) {
    if (d.diagramType != kDiagram2D && c.HasZMatrix())
        return c.surfaceLines != 0 && !(c.surfaceLines == 3 && c.ColorCodes(kCodeLines));
    return IsLineShown(c.patternDensity);
}

// The error bars or vectors the curve shows (mask and caps only).
bool ErrorBars(const Diagram& d, const Curve& c, ErrorBarSet& bars) {
    return bars.Init(c, d, 0, nullptr) && bars.Active();
}

// One entry of the legend: a curve's name or its polynomial's text.
struct Entry {
    Curve* curve;
    int32_t number; // one-based in the curve list; negative for the polynomial
    const char* text;
};

// The entries in legend order; texts without anything to show are left out.
std::vector<Entry> LegendEntries(const Diagram& diagram) {
    const DiagramLayout& d = LayoutOf(diagram);
    std::vector<Entry> out;
    for (const auto& [c, n] : LegendOrder(diagram)) {
        if (d.CurveInLegend(c) && !RichTextIsBlank(c->name))
            out.push_back({c, n, RichTextSkipGroups(c->name)});
        if (d.PolynomialColour(*c) > 0 && !RichTextIsBlank(c->name2))
            out.push_back({c, -n, RichTextSkipGroups(c->name2)});
    }
    return out;
}

} // namespace

void DiagramLayout::MoveLegend(double dx, double dy, bool pageUnits) {
    const bool free = (legendFlags & kLegendFree) != 0;
    if (pageUnits && !free) {
        dx = relWidth != 0 ? dx / relWidth : 0;
        dy = relHeight != 0 ? dy / relHeight : 0;
    } else if (!pageUnits && free) {
        dx *= relWidth;
        dy *= relHeight;
    }
    legendX += dx;
    legendY += dy;
}

bool DiagramLayout::CurveInLegend(const Curve* c) const {
    if (!c || c->colorIndex <= 0) return false;
    const bool symbol = c->symbolType > 0 && c->symbolSize > 0;
    if (symbol || LineVisible(*this, *c) || c->barsShown > 0) return true;
    if (diagramType != kDiagram2D && c->Contour() && (c->Contour()->OptionWord() & 0x421))
        return true;
    ErrorBarSet bars;
    if (ErrorBars(Self(), *c, bars)) return true;
    return c->DataLabels() && c->DataLabels()->interval >= 1;
}

void DiagramLayout::MeasureLegend() {
    legendHeight = legendWidth = 0;
    if (!legendShown || !output) return;
    const LegendMeasures m(*this);
    for (const Entry& e : LegendEntries(Self())) {
        // Texts may compute from the curve's arrays.
        const CurveDataAccess context(Self(), *e.curve);
        legendHeight += RichTextLines(e.text, m.p) + 1;
        legendWidth = std::max(legendWidth, RichTextWidth(e.text, true, 1) * m.p);
    }
    if (legendHeight > 0 && !RichTextIsBlank(legendTitle)) {
        legendHeight += RichTextLines(legendTitle, m.p) + 1 + 0.2;
        legendWidth =
            std::max(legendWidth, RichTextWidth(legendTitle, true, 1) * m.p - m.sample + m.margin);
    }
    ScaleFont(1.0);
}

int32_t DiagramLayout::LegendRect(DblRect& r) const {
    if (!legendShown || legendHeight <= 0) return 0;
    const LegendMeasures m(*this);
    const bool free = (legendFlags & kLegendFree) != 0;
    const double x = free ? legendX : legendX * relWidth + originX;
    const double y = free ? legendY : legendY * refHeight + originY;
    const double w = m.sample + m.margin + legendWidth;
    r.x0 = (legendFlags & kLegendLeft) ? x - w : x;
    r.x1 = r.x0 + w;
    const double f = m.h * (legendHeight + 0.5) * m.p;
    r.y0 = (legendFlags & kLegendUp) ? y : y - f;
    r.y1 = r.y0 + f;
    return 1;
}

namespace {

// The samples of one entry, drawn in the sample column of width m.sample from
// x0; `row` is the sample row and n the entry's lines + 1.
struct SampleDraw {
    DiagramLayout& d;
    const Diagram& diagram;
    const LegendMeasures& m;
    Projection3D& pen;
    double x0, row, n;
    int32_t colour;

    double Centre() const { return x0 + m.sample / 2; }
    double Aspect() const { return d.deviceScale != 0 ? d.deviceScale : 1; }

    // A colour-coded kind of sample (symbols or bars) takes the coded colour of
    // the middle of the range: the middle of the colour path, or the first
    // code of an extra field.
    void Code(const Curve& c, int32_t kind) {
        ColourSource source;
        d.SetupColourCoding(source, c, kind);
        if (source.flags != 0) d.ApplyCodedColour(0.5, source, nullptr);
    }

    // The pen's pattern comes from the curve pen's set-up.
    void Line(int32_t width) {
        const double up = m.u * m.p;
        d.SetPenColor(colour);
        d.SetPenWidth(width);
        auto nx = [&](double x) { return (x - d.originX) / d.relWidth; };
        const double ny = (row - d.originY) / d.refHeight;
        pen.StartAt(nx(x0 + 0.9 * up), ny);
        pen.DashedLineTo(nx(x0 + m.sample - up), ny);
    }

    void Bars(const Curve& c) {
        const double up = m.u * m.p;
        const double half =
            std::min(c.barWidth * 0.5 * d.relWidth, std::max(m.sample - 2 * up, up) * 0.5);
        const double cx = Centre();
        if (half <= 0) {
            d.SetPenColor(colour);
            d.MoveTo(cx, row - 0.3 * m.f);
            d.LineTo(cx, row + 0.5 * m.f);
            return;
        }
        const DblRect box{cx - half, row - 0.3 * m.f, cx + half, row + 0.5 * m.f};
        d.SetFillColor(colour);
        Code(c, kCodeKindBars);
        d.FillRect(box);
        if (c.borderColor != kNoColor && c.borderColor != colour) {
            d.SetPenColor(c.borderColor);
            d.DrawRect(box);
        }
    }

    // A column of the curve's geometry, shrunk until its footprint fits half the
    // sample column and the entry's height. Contour diagrams see it from above
    // (a flat box at the sample row); 3-D ones from the side, that high.
    void Column(const Curve& c) {
        const double height = (n - 0.4) * m.f * 0.5;
        Box3D box;
        ColumnGeometry(diagram, c, box);
        double k = 1;
        const double wide = 2 * (box.w + std::fabs(box.dx)), deep = 2 * std::fabs(box.dy);
        if (wide > m.sample / 2) k = m.sample / 2 / wide;
        if (deep * k > height) k = height / deep;
        box.w *= k;
        box.dx *= k;
        box.dy *= k;
        box.x = Centre();
        if (d.diagramType == kDiagramContour) {
            box.y1 = box.y0 = row;
        } else {
            box.y1 = row + 0.6 * m.f - std::fabs(box.dy);
            box.y0 = box.y1 - height;
        }
        d.SetFillColor(colour);
        Code(c, kCodeKindBars);
        d.DrawPolygon(box, c.borderColor, true);
    }

    // Short bars through the column centre, 0.6 lines long (sideways at most
    // half the column), with their caps.
    void ErrorBars(ErrorBarSet& bars) {
        const double ly = 0.6 * m.f;
        const double lx = std::min(ly / Aspect(), m.sample / 2);
        d.SetPenColor(colour);
        for (bars.index = 0; bars.index < bars.count; ++bars.index) {
            if (!bars.LegendBar(bars.index < 2 ? lx : ly)) continue;
            d.MoveTo(Centre(), row);
            d.LineRel(bars.vector[0], bars.vector[1]);
            if (d.symbolScale == 0) continue;
            const double cx = bars.CapX(), cy = bars.CapY();
            d.MoveRel(cx, cy);
            d.LineRel(-2 * cx, -2 * cy);
        }
    }

    // An arrow rising across the sample column, with its head.
    void Vector(ErrorBarSet& bars) {
        const double up = m.u * m.p;
        const double lx = std::max((m.sample - 2 * up) * 0.8, up), ly = 0.6 * m.f;
        const double x = Centre() - lx / 2, y = row - ly / 2;
        d.SetPenColor(colour);
        bars.SetArrow(lx, ly);
        d.MoveTo(x, y);
        d.LineRel(lx, ly);
        if (d.symbolScale == 0 || !bars.ArrowHead(x, y, Aspect())) return;
        const DblPoint head[4] = {{bars.head[0], bars.head[1]},
                                  {bars.head[2], bars.head[3]},
                                  {bars.head[4], bars.head[5]},
                                  {bars.head[6], bars.head[7]}};
        d.SetFillColor(colour);
        d.Polyline(head, 4, true);
    }

    // The symbol of the curve pen's set-up; larger than 200 % it is drawn at
    // 200 % so that it stays inside its entry.
    void Symbol(const Curve& c) {
        if (d.symbolIndex[0] == 0) return;
        if (c.symbolSize > 200) {
            const double k = 200.0 / c.symbolSize;
            d.symbolHalfWidth *= k;
            d.symbolHalfHeight *= k;
            if (d.symbolFillMode < 0) d.symbolFontScale = 2;
        }
        d.SetPenColor(colour);
        d.SetFillColor(colour);
        Code(c, kCodeKindSymbols);
        d.DrawCurveSymbol(Centre(), row);
    }
};

} // namespace

void DiagramLayout::DrawLegend() {
    DblRect r;
    if (!output || !LegendRect(r)) return;
    const LegendMeasures m(*this);
    if (!legendTransparent) {
        int32_t fill = legendBackground;
        if (fill == kNoColor) fill = dataAreaColor != kNoColor ? dataAreaColor : backgroundColor;
        if (fill != kNoColor) {
            SetFillColor(fill);
            FillRect(r);
        }
    }
    if (legendFramed) {
        SetPenColor(axisColor);
        SetPenWidth(axisLineWidth);
        DrawRect(r);
    }
    double counter = 0;
    TextParams tp;
    if (!RichTextIsBlank(legendTitle)) {
        tp.Init(this);
        tp.size *= m.p;
        tp.lineSpacing *= 0.95;
        const bool centred = (legendFlags & kLegendCentred) != 0;
        tp.flags = centred ? 1 : 0;
        tp.SetAbsolute(centred ? (r.x0 + r.x1) / 2 : r.x0 + m.margin,
                       r.y1 - m.h * (counter + 1.1) * m.p);
        DrawRichText(legendTitle, tp, false, nullptr);
        counter += RichTextLines(legendTitle, m.p) + 1 + 0.2;
    }
    // The line samples go through a curve pen over the diagram box, so that
    // their dash patterns look as on the curves.
    Projection3D pen;
    pen.Init(Self(), false);
    pen.SetOrigin(originX, originY);
    pen.SetScale(relWidth, refHeight);
    for (const Entry& e : LegendEntries(Self())) {
        const Curve& c = *e.curve;
        const CurveDataAccess context(Self(), *e.curve);
        const bool polynomial = e.number < 0;
        const double n = RichTextLines(e.text, m.p) + 1;
        const double b = r.y1 - m.h * (counter + 1.1) * m.p;
        const int32_t colour = PaletteColor(polynomial ? PolynomialColour(c) : c.colorIndex);
        SampleDraw sample{*this, Self(), m, pen, r.x0, b + 0.3 * m.f, n, colour};
        // Pattern, line flag and symbol of the curve or of its polynomial.
        SetupCurvePen(c, polynomial, &pen);
        if (legendSymbolWidth != 0) {
            if (lineVisible) sample.Line(c.lineWidth);
            if (!polynomial) {
                if (c.barsShown > 0) {
                    if (diagramType == kDiagram2D)
                        sample.Bars(c);
                    else
                        sample.Column(c);
                }
                ErrorBarSet bars;
                const bool withBars = ErrorBars(Self(), c, bars);
                if (withBars && bars.step == kBarsErrors) sample.ErrorBars(bars);
                sample.Symbol(c);
                if (withBars && bars.step == kBarsVectors) sample.Vector(bars);
            }
        }
        tp.Init(this);
        if (legendTextColorAsCurve) tp.colour = colour;
        tp.size *= m.p;
        tp.lineSpacing *= 0.95;
        tp.SetAbsolute(r.x0 + m.sample, b);
        DrawRichText(e.text, tp, false, nullptr);
        counter += n;
    }
}

int32_t DiagramLayout::LegendEntryAt(double line) {
    const LegendMeasures m(*this);
    double counter = 1;
    if (!RichTextIsBlank(legendTitle)) counter = RichTextLines(legendTitle, m.p) + 2;
    if (line < counter) return 0;
    int32_t answer = 0;
    for (const Entry& e : LegendEntries(Self())) {
        answer = e.number;
        counter += RichTextLines(e.text, m.p) + 1;
        if (counter > line) return answer;
    }
    return answer;
}

// The stored texts, hidden groups included, as a user edits or copies them.
void DiagramLayout::LegendText(int32_t entry, std::string& out) {
    out.clear();
    if (entry < 0) {
        auto add = [&](const char* text) {
            if (!text || !*text) return;
            if (!out.empty()) out += "\r\n";
            out += text;
        };
        add(legendTitle);
        for (const Entry& e : LegendEntries(Self()))
            add(e.number > 0 ? e.curve->name : e.curve->name2);
        return;
    }
    const int32_t k = LegendEntryAt(entry);
    if (k == 0) {
        out = legendTitle;
        return;
    }
    const Curve* c = CurvesOf(Self()).CurveAt(std::abs(k) - 1);
    if (c) out = k > 0 ? c->name : c->name2;
}
