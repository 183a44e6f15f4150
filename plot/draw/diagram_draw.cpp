// The drawing driver of a diagram: output preparation, the fixed order of passes,
// the frame, arrow heads and the draw status of each drawing.
#include "plot/model/diagram.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/file_errors.h"
#include "plot/device/output_device.h"
#include "plot/draw/curve_data_access.h"
#include "plot/draw/error_bars.h"
#include "plot/draw/label_format.h"
#include "plot/draw/rich_text.h"
#include "plot/model/curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Draws a complete diagram into an output device in a fixed sequence. PrepareOutput takes the
// device and refreshes layout and font measures; a run of the axes with output disabled then finds
// the extent for the frame, and after the frame come the data area, the axes, the curves and the
// legend. Curves are drawn by painter functions registered per diagram type. Errors collect in
// drawStatus, whose severity of 3 or more ends the drawing, and frameRect and plotRect carry the
// measured extents from one pass to the next.
bool DiagramLayout::DrawArrow(double x, double y, double dx, double dy, double size, int32_t mode) {
    // The size is a percentage of the digit width: at 100 the head is 0.75 of a digit long and its
    // half width a third of a digit.
    const double m = size * digitWidth * 0.01;
    DblPoint points[4];
    // A vector without length has no direction; neither shaft nor head is drawn then.
    if (!ArrowHeadPoints(x, y, dx, dy, 0.75 * m, 0.25 * m, m / 3, DeviceScale(), points))
        return false;
    // Bit 2 of the mode draws the shaft and bit 1 fills the head, so 3 gives both.
    if (mode & 2) {
        MoveTo(x, y);
        LineRel(dx, dy);
    }
    Polyline(points, 4, (mode & 1) != 0);
    return true;
}

void DiagramLayout::DrawRect(const DblRect& r) {
    MoveTo(r.x0, r.y0);
    LineTo(r.x1, r.y0);
    LineTo(r.x1, r.y1);
    LineTo(r.x0, r.y1);
    LineTo(r.x0, r.y0);
}

const DrawStatus& Diagram::PrepareOutput(OutputDevice* window) {
    // Each preparation starts with a clean status, so results of an earlier drawing must be read
    // before it.
    drawStatus.Clear();
    output = window;
    // A missing device leaves the status clear, which is why callers test output as well as the
    // severity.
    if (!output) return drawStatus;
    if (recordVersion == kDiagramPaletteVersion) ResolvePaletteColors(output->Palette());
    try {
        const double scale = DeviceScale();
        // The layout depends on the aspect of the device, so a change of device can require a new
        // one even when the diagram is unchanged.
        if (layoutDirty || scale != deviceScale) {
            deviceScale = scale;
            ComputeLayout();
            // Reset after ComputeLayout has returned; an exception leaves the flag set for the
            // next attempt.
            layoutDirty = 0;
        }
        FontMetrics m;
        SetFontSize(relFontSize, baseFontSize, &m);
        emHeight = m.em;
        lineHeight = m.line;
        digitWidth = m.digitWidth;
    } catch (const AnyError& e) {
        drawStatus.SetAt(51520, 3, 3, 0, e.What(), 0);
    }
    return drawStatus;
}

namespace {

// Shared by all diagrams. A null entry means that curves of this type are passed over without an
// error.
Diagram::CurvePainter gPainters[3] = {nullptr, nullptr, nullptr};

int32_t PainterSlot(int32_t type) {
    // Every type other than 3D and contour shares slot 0.
    return type == kDiagram3D ? 1 : type == kDiagramContour ? 2 : 0;
}

} // namespace

void Diagram::SetCurvePainter(int32_t type, CurvePainter painter) {
    gPainters[PainterSlot(type)] = painter;
}

void SetDiagramCurvePainter(int32_t type, DiagramCurvePainter painter) {
    Diagram::SetCurvePainter(type, painter);
}

const DrawStatus& Diagram::DrawCurve(int32_t index, int32_t option) {
    Curve* curve = ValidCurveAt(index);
    if (!curve) return drawStatus;
    // Arrays that do not fit together (X and Y of a curve of unequal length, a
    // grid's Z not shaped by X and Y) would be read past their ends.
    if (curve->HasValidData() && !curve->HasUsableData()) {
        drawStatus.SetAt(610, 3, 1, index, FileErrorText(kFileUnknownCurve), 0);
        return drawStatus;
    }
    try {
        // Old records keep palette indexes; they become the colours of this output.
        if (output) curve->ResolvePaletteColors(output->Palette(), oldSymbolScale);
        // Lives until the try block ends, so the context surrounds the painter and is also
        // released when the painter throws.
        const CurveDataAccess context(*this, *curve);
        const CurvePainter painter = gPainters[PainterSlot(diagramType)];
        if (painter) painter(*this, *curve, option);
    } catch (const AnyError& e) {
        drawStatus.SetAt(610, 3, 1, index, e.What(), 0);
    } catch (...) {
        // Catches whatever is not an AnyError, so one failing curve ends in the status and not in
        // an exception to the caller.
        drawStatus.SetAt(610, 3, 1, index, "Ausnahmefehler", 0);
    }
    // Reached after success and failure alike, so no expression context outlives its curve.
    exprContext = nullptr;
    return drawStatus;
}

void Diagram::LabelCurveNumber(const Arry& x, const Arry& y, int32_t number) {
    const int32_t n = std::min(x.Count(), y.Count());
    for (int32_t i = 0; i < n; ++i) {
        const double fx = x.Value1D(i), fy = y.Value1D(i);
        // The label goes to the first point where it fits; if none does, the curve gets no number.
        if (!CurveNumberFits(fx, fy)) continue;
        char text[24];
        // Negative numbers are shown with a P in front: -3 becomes P3.
        std::snprintf(text, sizeof text, number < 0 ? "P%d" : "%d", number < 0 ? -number : number);
        TextParams tp;
        tp.Init(this);
        tp.colour = -1;
        tp.SetRelative(fx, fy);
        tp.ToPage(*this);
        // Shifts by half a digit and half a line so the text stands beside the point. The shift is
        // in page units, so it has to follow ToPage.
        tp.x += digitWidth / 2;
        tp.y += lineHeight / 2;
        DrawRichText(text, tp, false, nullptr);
        return;
    }
}

void Diagram::DrawFrame(bool always) {
    ExtendBounds(frameRect, frameIncludes);
    const bool own = backgroundColor != kNoColor || frameShown;
    const double a = deviceScale != 0 ? deviceScale : 1;
    if (own) {
        // The gap is a percentage of the line height. Horizontally it is divided by the aspect so
        // that it looks equally wide: gap 50 at line height 0.04 gives 0.02 in y and, at aspect 2,
        // 0.01 in x.
        const double m = frameGap * lineHeight / 100;
        frameRect.x0 -= m / a;
        frameRect.x1 += m / a;
        frameRect.y0 -= m;
        frameRect.y1 += m;
        if (backgroundColor != kNoColor) {
            SetFillColor(backgroundColor);
            FillRect(frameRect);
        }
    }
    // A forced frame that is not switched on gets its outline but no shadow.
    if (!frameShown && !always) return;
    SetPenColor(axisColor);
    SetPenWidth(axisLineWidth);
    DrawRect(frameRect);
    if (!frameShown || shadowWidth <= 0) return;
    const double e = lineHeight * 0.0033 * shadowWidth;
    // The strips are placed from the old edges, because frameRect now grows to include the shadow.
    const DblRect old = frameRect;
    const double shades[3] = {0.5, 0.5, 0.5};
    SetShadedFill(output ? output->defaultBackground : 0xFFFFFF, shades);
    frameRect.y0 -= e;
    frameRect.x1 += e / a;
    // The shadow is the frame moved right and down, of which the visible strips are filled. The
    // maximum here and the minimum below keep a strip within the moved frame when the frame is
    // smaller than the shift.
    DblRect right{std::max(old.x1, old.x0 + e / a), old.y0 - e, old.x1 + e / a, old.y1 - e};
    DblRect bottom{old.x0 + e / a, old.y0 - e, old.x1 + e / a, std::min(old.y0, old.y1 - e)};
    FillRect(right);
    FillRect(bottom);
}

bool Diagram::MeasureAxisTexts(OutputDevice* window, DblRect& out) {
    PrepareOutput(window);
    if (drawStatus.Severity() >= 3 || !output) return false;
    // Measuring overwrites these rectangles; they are put back at the end so that it does not
    // disturb a later drawing.
    const DblRect frame = frameRect, a = rectA, b = rectB;
    FrameRect(frameRect);
    rectA = rectB = frameRect;
    EnableOutput(false);
    DrawAxes(0);
    EnableOutput(true);
    out = frameRect;
    // The texts' boxes reach from their baselines up; their letters hang below
    // by the font's descent.
    FontMetrics m;
    SetFontSize(relFontSize, baseFontSize, &m);
    out.y0 -= m.descent;
    frameRect = frame;
    rectA = a;
    rectB = b;
    // A failure of the axes is reported too, although out has been written by then.
    return drawStatus.Severity() < 3;
}

const DrawStatus& Diagram::Draw(OutputDevice* window, int32_t number, int32_t option) {
    PrepareOutput(window);
    if (drawStatus.Severity() >= 3 || !output) return drawStatus;
    MeasureLegend();
    const bool own = backgroundColor != kNoColor || frameShown;
    bool placeholder = false;
    bool measure = true;
    // Without background or frame there are three cases: number <= 0 draws at once, a positive
    // number with a known plot rectangle gets just an outline and its label, and otherwise the
    // extent is measured first.
    if (!own) {
        if (number <= 0) {
            EnableOutput(true);
            measure = false;
        } else if (plotRect.Width() > 0) {
            EnableOutput(true);
            frameRect = plotRect;
            if (backgroundColor != kNoColor) {
                SetFillColor(backgroundColor);
                FillRect(frameRect);
            }
            SetPenColor(PaletteColor(1));
            DrawRect(frameRect);
            measure = false;
            placeholder = true;
        }
    }
    if (measure) {
        FrameRect(frameRect);
        rectA = rectB = frameRect;
        // The axes run without output here; it must be enabled again on every way out, including
        // the early return.
        EnableOutput(false);
        DrawAxes(0);
        if (drawStatus.Severity() >= 3) {
            EnableOutput(true);
            return drawStatus;
        }
        if (frameIncludes & 0x04) MeasureColourBars();
        EnableOutput(true);
        DrawFrame(false);
        // Taken after DrawFrame, so it includes gap and shadow and serves the next placeholder.
        plotRect = frameRect;
        placeholder = number > 0;
    }
    if (placeholder) {
        char text[32];
        std::snprintf(text, sizeof text, " Diagramm %d", number);
        TextParams tp;
        tp.Init(nullptr);
        tp.colour = -1;
        tp.SetRelative(0, 1);
        tp.ToPage(*this);
        // The text starts at the upper left corner of the plot and moves down one line to lie
        // inside it.
        tp.y -= lineHeight;
        DrawRichText(text, tp, false, nullptr);
        return drawStatus;
    }
    // Starts the extents afresh, since measuring and DrawFrame have enlarged frameRect.
    FrameRect(frameRect);
    rectA = rectB = frameRect;
    if (dataAreaColor != kNoColor) {
        SetFillColor(dataAreaColor);
        if (diagramType == kDiagram3D) {
            Box3D box;
            // The box is given by its centre and half extents: origin 0.1, width 0.6 and depth 0.2
            // give x = 0.5 and w = 0.3.
            box.x = originX + relWidth / 2 + depthDx / 2;
            box.y0 = originY + depthDy / 2;
            box.y1 = box.y0 + relHeight;
            box.w = relWidth / 2;
            box.dy = depthDy / 2;
            box.dx = depthDx / 2;
            DrawPolygon(box, kNoColor, true);
        } else {
            FillRect(frameRect);
        }
    }
    DrawAxes(-1);
    if (drawStatus.Severity() >= 3) return drawStatus;
    // The number -1 draws axes and legend without curves.
    if (number != -1) {
        // Runs backwards so that curve 0 is drawn last and lies on top.
        for (int32_t i = curveCount - 1; i >= 0; --i) {
            DrawCurve(i, option);
            if (drawStatus.Severity() >= 3) return drawStatus;
        }
    }
    DrawAxes(1);
    if (drawStatus.Severity() >= 3) return drawStatus;
    if (own) {
        // The frame already covers the parts named in frameIncludes; the complement adds the
        // remaining ones.
        ExtendBounds(plotRect, ~uint32_t(frameIncludes));
    } else {
        ExtendBounds(frameRect, 0xFFFF);
        plotRect = frameRect;
    }
    DrawLegend();
    return drawStatus;
}
