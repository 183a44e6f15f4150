// The legend of a diagram: measuring it before the frame is drawn, its rectangle,
// drawing its title and entries with their samples, and finding an entry.
#include "plot/model/diagram.h"

#include "plot/device/output_device.h"
#include "plot/draw/rich_text.h"
#include "plot/draw/symbol_shapes.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The measures of the legend in page units.
struct LegendMeasures {
    double p, u, h, sample, margin, f;
    explicit LegendMeasures(const Diagram& d) {
        p = d.legendFontSize / 100.0;
        u = d.digitWidth;
        h = d.lineHeight * d.lineSpacing;
        sample = u * (d.legendSymbolWidth != 0 ? d.legendSymbolWidth + 1.25 : 0.75) * p;
        margin = u * 0.75 * p;
        f = h * p;
    }
};

// The curves in legend order.
std::vector<Curve*> LegendOrder(const Diagram& d) {
    std::vector<Curve*> out;
    for (Curve* c = d.firstCurve; c; c = c->next)
        out.push_back(c);
    if (d.legendFlags & kLegendReversed) std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

double Diagram::LegendUnits(double x) const {
    return x * digitWidth * legendFontSize / 100;
}

void Diagram::MoveLegend(double dx, double dy, bool pageUnits) {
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

bool Diagram::CurveInLegend(const Curve* c) const {
    if (!c || c->colorIndex <= 0) return false;
    const bool line = c->patternDensity > 0 && c->patternCode > 0;
    return c->symbolType > 0 || line || c->barsShown > 0 ||
           (c->DataLabels() && c->DataLabels()->interval >= 1);
}

void Diagram::MeasureLegend() {
    legendHeight = legendWidth = 0;
    if (!legendShown || !output) return;
    const LegendMeasures m(*this);
    for (const Curve* c : LegendOrder(*this)) {
        if (!CurveInLegend(c)) continue;
        const char* name = RichTextSkipGroups(c->name);
        if (!name || !*name) continue;
        legendHeight += RichTextLines(name, m.p) + 1;
        legendWidth = std::max(legendWidth, RichTextWidth(name, true, 1) * m.p);
    }
    if (legendHeight > 0 && !RichTextIsBlank(legendTitle)) {
        legendHeight += RichTextLines(legendTitle, m.p) + 1 + 0.2;
        legendWidth =
            std::max(legendWidth, RichTextWidth(legendTitle, true, 1) * m.p - m.sample + m.margin);
    }
    ScaleFont(1.0);
}

int32_t Diagram::LegendRect(DblRect& r) const {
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

void Diagram::DrawLegend() {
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
    const double a = deviceScale != 0 ? deviceScale : 1;
    for (const Curve* c : LegendOrder(*this)) {
        if (!CurveInLegend(c) || RichTextIsBlank(c->name)) continue;
        const char* name = RichTextSkipGroups(c->name);
        const double n = RichTextLines(name, m.p) + 1;
        const double b = r.y1 - m.h * (counter + 1.1) * m.p;
        const double row = b + 0.3 * m.f;
        const int32_t colour = PaletteColor(c->colorIndex);
        const double up = m.u * m.p;
        if (legendSymbolWidth != 0) {
            if (diagramType == kDiagram2D && c->barsShown > 0) {
                const double half =
                    std::min(c->barWidth * 0.5 * relWidth, std::max(m.sample - 2 * up, up) * 0.5);
                const double cx = r.x0 + m.sample / 2;
                const DblRect box{cx - half, row - 0.3 * m.f, cx + half, row + 0.5 * m.f};
                SetFillColor(colour);
                FillRect(box);
                if (c->borderColor != kNoColor && c->borderColor != colour) {
                    SetPenColor(c->borderColor);
                    DrawRect(box);
                }
            }
            if (c->patternDensity > 0 && c->patternCode > 0) {
                SetPenColor(colour);
                SetPenWidth(c->lineWidth);
                MoveTo(r.x0 + 0.9 * up, row);
                LineTo(r.x0 + m.sample - up, row);
            }
            if (c->symbolType > 0 && c->symbolType <= kSymbolShapeCount) {
                SetPenColor(colour);
                SetPenWidth(axisLineWidth);
                const double rx =
                    0.4 * up * std::min(200, std::max<int32_t>(c->symbolSize, 1)) / 100;
                output->DrawSymbol(kSymbolShapes[c->symbolType - 1], rx, rx * a,
                                   r.x0 + m.sample / 2, row, false);
            }
        }
        tp.Init(this);
        if (legendTextColorAsCurve) tp.colour = colour;
        tp.size *= m.p;
        tp.lineSpacing *= 0.95;
        tp.SetAbsolute(r.x0 + m.sample, b);
        DrawRichText(name, tp, false, nullptr);
        counter += n;
    }
}

int32_t Diagram::LegendEntryAt(double line) {
    const LegendMeasures m(*this);
    double counter = 1;
    if (!RichTextIsBlank(legendTitle)) counter = RichTextLines(legendTitle, m.p) + 2;
    if (line < counter) return 0;
    const std::vector<Curve*> order = LegendOrder(*this);
    int32_t answer = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const Curve* c = order[k];
        if (!CurveInLegend(c) || RichTextIsBlank(c->name)) continue;
        const int32_t number =
            (legendFlags & kLegendReversed) ? int32_t(order.size() - k) : int32_t(k + 1);
        answer = number;
        counter += RichTextLines(RichTextSkipGroups(c->name), m.p) + 1;
        if (counter > line) return number;
    }
    return answer;
}
