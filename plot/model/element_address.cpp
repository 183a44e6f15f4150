// Diagram elements: edit flags, names, rectangles, the element hit test, and
// deleting, moving and resizing elements.
#include "plot/model/element_address.h"

#include "core/strings/text_helpers.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_polynomial.h"
#include "plot/model/diagram.h"
#include "plot/model/hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Sizes stop here instead of reaching zero because they are divisors elsewhere: Move, for example,
// gives up when relWidth is not positive.
constexpr double kMinimumSize = 1e-5;
constexpr int32_t kDefaultNameSize = 30;

bool Is3D(const Diagram& d) {
    return d.diagramType == kDiagram3D;
}

// The height of the diagram box: the layout's, or the stored one before a layout.
double BoxHeight(const Diagram& d) {
    return d.refHeight > 0 ? d.refHeight : d.relHeight;
}

// The remainder of the id by 3 gives the axis kind, and id / 3 its group. The numbers are sums of
// kEdit bits: 138 is kEditAlways + kEditSidesX + kEditMoveY, 145 is kEditAlways + kEditSidesY +
// kEditMoveX, and the 3-D values 142 and 149 add kEditDepth to these.
int32_t AxisEditFlags(const Diagram& d, int32_t id) {
    const int32_t kind = id % 3;
    if (kind == kAxisX) return Is3D(d) ? 142 : 138;
    const int32_t vertical = Is3D(d) ? kAxisZ : kAxisY;
    if (kind == vertical) return Is3D(d) ? 149 : 145;
    // 219 is the one axis value holding both kEditSidesX and kEditSidesY. Resize recognises the
    // depth axis by that pair, so a change here must be matched there.
    if (Is3D(d) && kind == kAxisY) return 219;
    return 145;
}

// With automatic colours a curve's texts show when the curve itself has a colour. Otherwise the
// diagram's colour decides for all curves at once, and -5 hides them.
bool TextsVisible(const Diagram& d, const Curve& c) {
    return d.textColorAuto ? c.colorIndex > 0 : d.textColor != -5;
}

int32_t LegendEntries(const Diagram& d) {
    int32_t n = 0;
    for (const Curve* c = d.firstCurve; c; c = c->next)
        if (d.CurveInLegend(c)) ++n;
    return n;
}

// The comparisons are strict, so a rectangle without extent in either direction fails and an
// element that was not laid out cannot win a hit.
bool Positive(const DblRect& r) {
    return r.Width() > 0 && r.Height() > 0;
}

// Page y grows upwards: originY is the bottom edge, which is why dragging a bottom edge has to
// move the origin as well.
DblRect DiagramBox(const Diagram& d) {
    return {d.originX, d.originY, d.originX + d.relWidth, d.originY + BoxHeight(d)};
}

// The colour reference bar of a curve with its corners in order.
DblRect ColourBar(const Diagram& d, const Curve& c) {
    DblRect r;
    d.ColourBarRect(c, r);
    return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

bool CurveLocked(const Curve& c) {
    return (c.lockFlags & 1) != 0;
}

// An axis counts as inside the data area when the middle of its line lies in
// the diagram box.
bool AxisInsideBox(const Diagram& d, const Axis& axis) {
    // The comparisons below are strict, so an axis whose middle lies exactly on the border counts
    // as outside. HitTest relies on this split: outside axes are tried before the curves, inside
    // ones after them.
    const DblRect box = DiagramBox(d);
    const double mx = (axis.axisRect.x0 + axis.axisRect.x1) / 2;
    const double my = (axis.axisRect.y0 + axis.axisRect.y1) / 2;
    return mx > box.x0 && mx < box.x1 && my > box.y0 && my < box.y1;
}

// The axis ids of the diagram in ascending order.
std::vector<int32_t> AxisIds(const Diagram& d) {
    std::vector<int32_t> ids;
    // The loop ends at the first invalid group, so groups are expected without gaps. Ids without
    // an axis are left out, which lets HitTest dereference AxisById for each id of the list.
    for (int32_t id = 0; d.axisGroups.IsValidGroup(id / 3); ++id)
        if (d.AxisById(id)) ids.push_back(id);
    return ids;
}

// A size grown by delta, never below the minimum.
double Grown(double size, double delta) {
    return std::max(kMinimumSize, size + delta);
}

// The box grows by the drag, measured outwards from the dragged edge. Dragging a left or bottom
// edge also shifts the origin by the growth, so the opposite edge stays in place. If both edges of
// a direction are given, left and bottom win.
bool ResizeDiagram(Diagram& d, int32_t edges, double dx, double dy) {
    if (edges & (kEdgeLeft | kEdgeRight)) {
        double change = (edges & kEdgeLeft) ? -dx : dx;
        if (Is3D(d)) {
            // Part of the projected width is the depth offset.
            const double depth = std::fabs(d.depthDx);
            const double width = d.relWidth;
            // Only the box's share of the projected width goes into relWidth. With width 0.6,
            // depth offset 0.2 and a drag of 0.08 the change is 0.08 * 0.6 / 0.8 = 0.06; the depth
            // is then scaled by the same factor, 0.66 / 0.6 = 1.1.
            if (width + depth > 0) change *= width / (width + depth);
            d.relWidth = Grown(width, change);
            if (width > 0) d.relDepth *= d.relWidth / width;
            // The origin moves by the growth really reached, not by the requested change, so the
            // right edge holds even when Grown stops at the minimum.
            if (edges & kEdgeLeft) d.originX -= d.relWidth - width;
        } else {
            const double width = d.relWidth;
            d.relWidth = Grown(width, change);
            if (edges & kEdgeLeft) d.originX -= d.relWidth - width;
        }
    }
    if (edges & (kEdgeTop | kEdgeBottom)) {
        const double change = (edges & kEdgeBottom) ? -dy : dy;
        // A contour diagram takes twice relDepth as its vertical extent. With relDepth 0.3 and the
        // top edge dragged up by 0.1, 0.6 grows to 0.7 and relDepth becomes 0.35.
        if (d.diagramType == kDiagramContour) {
            const double doubled = 2 * d.relDepth;
            const double grown = Grown(doubled, change);
            d.relDepth = grown / 2;
            if (edges & kEdgeBottom) d.originY -= grown - doubled;
        } else {
            const double height = d.relHeight;
            d.relHeight = Grown(height, change);
            if (edges & kEdgeBottom) d.originY -= d.relHeight - height;
        }
    }
    // The plot rectangle belongs to the old size, so it is dropped along with the layout.
    d.plotRect.Clear();
    d.layoutDirty = 1;
    return true;
}

// The legend has no size of its own to set: a vertical drag scales its font, a horizontal one
// changes the symbol width in digit widths. The legend is then moved where its anchoring would
// otherwise shift the edge opposite the dragged one.
bool ResizeLegend(Diagram& d, int32_t edges, double dx, double dy) {
    DblRect rect;
    // This also protects the division by the old height below.
    if (!d.LegendRect(rect) || !Positive(rect)) return false;
    double moveX = 0;
    double moveY = 0;
    if (edges & (kEdgeTop | kEdgeBottom)) {
        const double oldHeight = rect.Height();
        const double newHeight = oldHeight + ((edges & kEdgeBottom) ? -dy : dy);
        const double old = d.legendFontSize;
        const double scaled = old * newHeight / oldHeight;
        // A font may shrink to 10, or to a third of its size if that is less: 300 stops at 10, 24
        // at 8. The clamp also catches the negative height that results from dragging an edge past
        // the opposite one, and keeps the value within int16_t.
        const double low = std::min(10.0, old / 3);
        d.legendFontSize = int16_t(std::clamp(scaled, low, 32767.0));
        // The legend hangs from its top unless it stands on its bottom; the edge
        // that was not dragged stays.
        const double grown = oldHeight * (d.legendFontSize / old - 1);
        // A standing legend grows upwards, so a drag at its bottom edge needs a move down by the
        // growth; a hanging one grows downwards and needs a move up when its top edge is dragged.
        const bool standing = (d.legendFlags & kLegendUp) != 0;
        if (standing && (edges & kEdgeBottom)) moveY = -grown;
        if (!standing && (edges & kEdgeTop)) moveY = grown;
    }
    if ((edges & (kEdgeLeft | kEdgeRight)) && d.digitWidth > 0) {
        const double change = (edges & kEdgeLeft) ? -dx : dx;
        // The symbol width changes in whole digit widths: a drag of 0.05 with a digit width of
        // 0.02 is 2.5 steps, rounded to 3.
        const auto steps = int32_t(std::lround(change / d.digitWidth));
        const int32_t before = d.legendSymbolWidth;
        d.legendSymbolWidth = int16_t(std::clamp(before + steps, 1, 32767));
        // The growth is taken after rounding and clamping, so the move below fits the width
        // actually stored rather than the mouse path.
        const double grown = (d.legendSymbolWidth - before) * d.digitWidth;
        const bool fromRight = (d.legendFlags & kLegendLeft) != 0;
        if (fromRight && (edges & kEdgeRight)) moveX = grown;
        if (!fromRight && (edges & kEdgeLeft)) moveX = -grown;
    }
    // These are page units, passed with true; Move passes fractions of the box with false.
    if (moveX != 0 || moveY != 0) d.MoveLegend(moveX, moveY, true);
    d.layoutDirty = 1;
    return true;
}

// The end of the depth axis dragged by (dx, dy): the new depth vector gives the
// depth and the view angle.
bool DragDepthAxis(Diagram& d, double dx, double dy) {
    constexpr double kRadToDeg = 57.29577951308232;
    // The setup has to come before depthDx and depthDy are read, as the drag is added to that
    // vector.
    d.ProjectionSetup();
    const double vx = d.depthDx + dx;
    const double vy = d.depthDy + dy;
    const double length = std::hypot(vx, vy);
    // A vector of length zero has no direction to take an angle from; written this way, the test
    // also rejects NaN.
    if (!(length > 0)) return false;
    d.relDepth = std::max(kMinimumSize, length);
    double angle;
    // An almost upright vector is handled apart because the slope vy / vx would overflow or lose
    // its meaning.
    if (std::fabs(vx) < 1e-4) {
        angle = vy >= 0 ? 90 : 270;
    } else {
        const double scale = d.deviceScale != 0 ? d.deviceScale : 1;
        // The arctangent covers only the right half-plane, so 180 is added for vectors pointing
        // left. With scale 1 the vector (-0.1, 0.1) gives -45 and then 135 degrees.
        angle = std::atan(vy / vx / scale) * kRadToDeg;
        if (vx < 0) angle += 180;
    }
    d.SetViewAngle(angle);
    d.plotRect.Clear();
    d.layoutDirty = 1;
    return true;
}

// The bar's width is kept in units of 3e-4 page units and its height in percent of relHeight.
// Widening by 0.03 therefore adds 100, and heightening by 0.05 at relHeight 0.5 adds 10. Neither
// falls below 1.
bool ResizeColorRef(Diagram& d, Curve& c, int32_t edges, double dx, double dy) {
    constexpr double kWidthUnit = 3e-4;
    if (edges & (kEdgeLeft | kEdgeRight)) {
        const double change = ((edges & kEdgeLeft) ? -dx : dx) / kWidthUnit;
        c.colorRefWidth = int16_t(std::clamp(c.colorRefWidth + change, 1.0, 32767.0));
        // colorRefX is a fraction of the box width, unlike colorRefWidth, so the same drag is
        // converted differently for position and size.
        if (edges & kEdgeLeft) c.colorRefX += d.relWidth > 0 ? dx / d.relWidth : 0;
    }
    if ((edges & (kEdgeTop | kEdgeBottom)) && d.relHeight > 0) {
        const double change = ((edges & kEdgeBottom) ? -dy : dy) / d.relHeight * 100;
        c.colorRefHeight = int16_t(std::clamp(c.colorRefHeight + change, 1.0, 32767.0));
        if (edges & kEdgeBottom) c.colorRefZ += dy / BoxHeight(d);
    }
    d.layoutDirty = 1;
    return true;
}

} // namespace

// No diagram is needed here, so the flags do not depend on the type: 131 is kEditAlways with both
// move bits. SetElement is the call that gives flags fitting the type.
void DiagElement::Init(int32_t newType, int32_t newIndex, int32_t newSubIndex) {
    type = newType;
    index = newIndex;
    subIndex = newSubIndex;
    editFlags = 131;
}

void DiagElement::SetEditFlags(const Diagram& d) {
    switch (type) {
    case kElemDiagram:
    case kElemDataArea:
    case kElemLegend:
        // 155 allows moving and resizing in both directions.
        editFlags = 155;
        break;
    case kElemAxis:
        editFlags = AxisEditFlags(d, index);
        break;
    case kElemAxisTitle:
        // An X axis title moves only vertically (130) and the others only horizontally (129),
        // matching the one component that Move hands to MoveAxisTitle.
        editFlags = index % 3 == kAxisX ? 130 : 129;
        break;
    case kElemCurve:
    case kElemPolynomial:
        editFlags = 128;
        break;
    case kElemCurveText:
        editFlags = 131;
        break;
    case kElemTitle:
    case kElemCaption:
        editFlags = 130;
        break;
    case kElemColorRef:
        // In 3-D, 157 has kEditDepth in place of kEditMoveY. This makes Move count the vertical
        // drag in depths and change colorRefY instead of colorRefZ.
        editFlags = Is3D(d) ? 157 : 155;
        break;
    // An unknown type keeps the flags it had before.
    default:
        break;
    }
}

void DiagElement::SetElement(const Diagram& d, int32_t newType, int32_t newIndex,
                             int32_t newSubIndex) {
    type = newType;
    index = newIndex;
    subIndex = newSubIndex;
    // This comes last because the flags are derived from the type and index just stored.
    SetEditFlags(d);
}

int32_t DiagElement::EditCode(const DiagElement& element) {
    struct Code {
        int32_t type, code;
    };
    // The table runs from the highest bit down and the first match wins, so a mask of several
    // types is accepted too: kElemDiagram | kElemDataArea gives 14 | 0x100, and adding kElemAxis
    // gives 9 | 0x100. Keep the order when adding a type.
    static constexpr Code kCodes[] = {
        {kElemPolynomial, 8}, {kElemColorRef, 5},  {kElemCaption, 13},  {kElemTitle, 13},
        {kElemCurveText, 2},  {kElemCurve, 6},     {kElemAxisTitle, 9}, {kElemAxis, 9},
        {kElemLegend, 12},    {kElemDataArea, 14}, {kElemDiagram, 14},
    };
    for (const Code& c : kCodes)
        if (element.type & c.type) return c.code | 0x100;
    return 0;
}

bool DiagElement::Equals(const DiagElement& other) const {
    if (type != other.type) return false;
    switch (type) {
    case kElemAxis:
    case kElemAxisTitle:
    case kElemCurve:
    case kElemColorRef:
    case kElemPolynomial:
        return index == other.index;
    case kElemCurveText:
        return index == other.index && subIndex == other.subIndex;
    // The remaining types occur once per diagram, so the index is ignored. For a legend it holds
    // the line that was hit, and hits on two different lines still count as the same element.
    default:
        return true;
    }
}

bool DiagElement::Name(const Diagram& d, char* buffer, int32_t size, int32_t diagramNumber) const {
    if (!buffer) return false;
    if (size == -1) size = kDefaultNameSize;
    if (size <= 0) return false;
    buffer[0] = 0;
    char number[48];
    auto append = [&](const char* text) { StrCatN(buffer, text, size); };
    // The index is looked up both as a curve and as an axis because its meaning depends on the
    // type. Either pointer may be null, so each case checks the one it uses; the name stays empty,
    // and the result false, when the element is missing or not shown.
    const Curve* curve = d.CurveAt(index);
    const Axis* axis = d.AxisById(index);
    switch (type) {
    case kElemDiagram:
    case kElemDataArea:
        append("Diagramm");
        if (diagramNumber >= 0) {
            std::snprintf(number, sizeof number, " %d", diagramNumber + 1);
            append(number);
        }
        break;
    case kElemLegend:
        if (d.legendShown && LegendEntries(d) > 0) append("Legende");
        break;
    case kElemAxis:
        if (axis) append(axis->axisName);
        break;
    case kElemAxisTitle:
        if (axis) {
            append("Beschriftung ");
            append(axis->axisName);
        }
        break;
    case kElemCurve:
        if (curve && curve->colorIndex > 0) {
            std::snprintf(number, sizeof number, "Kurve %d", index + 1);
            append(number);
            if (curve->Data() && curve->Data()->dataSetNumber >= 0) {
                std::snprintf(number, sizeof number, " (DS %d)", curve->Data()->dataSetNumber + 1);
                append(number);
            }
        }
        break;
    case kElemPolynomial:
        if (curve && ShowsPolynomial(*curve)) {
            std::snprintf(number, sizeof number, "Polynom %d", index + 1);
            append(number);
        }
        break;
    case kElemCurveText:
        if (curve && TextsVisible(d, *curve)) {
            std::snprintf(number, sizeof number, "Text %d, Kurve %d", subIndex + 1, index + 1);
            append(number);
        }
        break;
    case kElemTitle:
        append("Titel");
        break;
    case kElemCaption:
        append("Unterschrift");
        break;
    case kElemColorRef:
        if (curve && curve->IsColorCoded()) {
            std::snprintf(number, sizeof number, "Farbreferenz Kurve %d", index + 1);
            append(number);
        }
        break;
    default:
        break;
    }
    return buffer[0] != 0;
}

bool DiagElement::Bounds(Diagram& d, DblRect& out) const {
    out.Clear();
    const Curve* curve = d.CurveAt(index);
    const Axis* axis = d.AxisById(index);
    switch (type) {
    case kElemDiagram:
        d.PlotRect(out);
        break;
    case kElemDataArea:
        out = DiagramBox(d);
        break;
    case kElemLegend:
        d.LegendRect(out);
        break;
    case kElemAxis:
        if (axis) out = axis->axisRect;
        break;
    case kElemAxisTitle:
        if (axis) out = axis->labelRect;
        break;
    case kElemCurveText:
        // The sub-index comes from the caller and is checked before it selects a text rectangle.
        if (curve && subIndex >= 0 && subIndex < kCurveTextSlots) out = curve->textRects[subIndex];
        break;
    case kElemTitle:
        out = d.titleRect;
        break;
    case kElemCaption:
        out = d.captionRect;
        break;
    case kElemColorRef:
        if (curve && curve->IsColorCoded()) out = ColourBar(d, *curve);
        break;
    case kElemCurve:
        // Returns before the final size test, since the cleared rectangle would make a visible
        // curve look absent.
        return curve && curve->colorIndex > 0;
    case kElemPolynomial:
        return curve && ShowsPolynomial(*curve);
    default:
        return false;
    }
    return Positive(out);
}

bool DiagElement::Delete(Diagram& d) const {
    Curve* curve = d.CurveAt(index);
    Axis* axis = d.AxisById(index);
    switch (type) {
    case kElemDataArea:
        if (d.curveCount <= 0) return false;
        d.DeleteCurve(-1);
        break;
    case kElemLegend:
        d.ShowLegend(0);
        break;
    case kElemAxis:
        if (!axis) return false;
        axis->SetScaleType(0, -1);
        break;
    case kElemAxisTitle:
        if (!axis) return false;
        axis->SetTitle("");
        break;
    case kElemCurve:
        if (!curve) return false;
        d.DeleteCurve(index);
        break;
    case kElemCurveText:
        if (!curve || !TextsVisible(d, *curve)) return false;
        curve->SetText(subIndex, nullptr);
        break;
    case kElemTitle:
        d.title[0] = 0;
        break;
    case kElemCaption:
        d.caption[0] = 0;
        break;
    case kElemColorRef:
        if (!curve) return false;
        curve->ShowColorReference(false);
        break;
    case kElemPolynomial:
        if (!curve) return false;
        curve->polyKind = 0;
        break;
    // The diagram itself ends up here: only its parts can be deleted.
    default:
        return false;
    }
    // Reached only after a change; the refusals above return without asking for a new layout.
    d.layoutDirty = 1;
    return true;
}

bool IsInDiagramBox(const Diagram& d, double x, double y) {
    return DiagramBox(d).Contains(x, y);
}

bool IsInPlotRect(Diagram& d, double x, double y) {
    DblRect plot;
    d.PlotRect(plot);
    return plot.Contains(x, y);
}

bool MoveAxisTitle(Diagram& d, int32_t axisId, double delta) {
    Axis* axis = d.AxisById(axisId);
    if (!axis) return false;
    // The gap is counted in text lines or digit widths, so it keeps its proportion to the font.
    // With a line height of 0.02 and sideSign -1, a drag of -0.04 adds 2 lines to the gap.
    const double unit = axisId % 3 == kAxisX ? d.LineHeight() : d.digitWidth;
    if (!(unit > 0)) return false;
    axis->labelTitleGap += axis->sideSign * delta / unit;
    return true;
}

bool DiagElement::Move(Diagram& d, double dx, double dy, double stepX, double stepY) const {
    // Both extents are divisors below, so a diagram without a size cannot have its elements moved.
    if (!(d.relWidth > 0) || !(BoxHeight(d) > 0)) return false;
    double fx = dx / d.relWidth;
    double fy = dy / BoxHeight(d);
    // An element that moves in the depth of a 3-D view counts its vertical
    // movement in depths.
    const bool both = (editFlags & (kEditMoveX | kEditMoveY)) == (kEditMoveX | kEditMoveY);
    // Of the elements moved below, this concerns the 3-D colour bar. At relDepth 0.3 a vertical
    // drag of 0.06 becomes 0.2 of the depth.
    if (Is3D(d) && (editFlags & kEditDepth) && !both) {
        if (!(editFlags & kEditMoveX) && d.relHeight > 0) fx = dx / d.relHeight;
        if (d.relDepth > 0) fy = dy / d.relDepth;
    }
    Curve* curve = d.CurveAt(index);
    Axis* axis = d.AxisById(index);
    switch (type) {
    case kElemDiagram:
    case kElemDataArea:
        d.MoveOrigin(dx, dy);
        break;
    case kElemLegend:
        d.MoveLegend(fx, fy, false);
        break;
    case kElemAxis: {
        // The spatial arrangement of 3-D axes is dragged through the view.
        if (!axis || Is3D(d)) return false;
        const bool horizontal = index % 3 == kAxisX;
        // An axis moves across its own direction, so a horizontal one uses the vertical step. The
        // step becomes a fraction of the box, at most 0.1: stepY 0.02 in a box 0.4 high gives
        // 0.05.
        const double snap = std::min(0.1, horizontal ? stepY / BoxHeight(d) : stepX / d.relWidth);
        axis->DragCross(1, horizontal ? fy : fx, snap);
        break;
    }
    case kElemAxisTitle:
        if (!MoveAxisTitle(d, index, index % 3 == kAxisX ? dy : dx)) return false;
        break;
    case kElemCurveText:
        if (!curve) return false;
        curve->MoveTextPos(subIndex, fx, fy);
        break;
    case kElemTitle:
        if (!(d.LineHeight() > 0)) return false;
        d.titleGap += dy / d.LineHeight();
        break;
    case kElemCaption:
        if (!(d.LineHeight() > 0)) return false;
        // The sign is opposite to the title's: an upward drag widens the title gap but narrows the
        // caption gap.
        d.captionGap -= dy / d.LineHeight();
        break;
    case kElemColorRef:
        if (!curve || !curve->IsColorCoded()) return false;
        curve->colorRefX += fx;
        if (Is3D(d)) {
            curve->colorRefY += fy;
        } else {
            curve->colorRefZ += fy;
        }
        break;
    default:
        return false;
    }
    d.layoutDirty = 1;
    return true;
}

bool DiagElement::Resize(Diagram& d, int32_t edges, double dx, double dy) const {
    switch (type) {
    case kElemDiagram:
    case kElemDataArea:
    // The choice below depends on editFlags, so an axis element must have been filled by
    // SetElement or SetEditFlags. Axes other than the depth axis resize the whole diagram.
    case kElemAxis:
        // Dragging the depth axis of a 3-D view changes the projection instead.
        if (Is3D(d) && (type == kElemAxis ? (editFlags & (kEditSidesX | kEditSidesY)) ==
                                                (kEditSidesX | kEditSidesY)
                                          : (edges & kEdgeCtrl) != 0))
            return DragDepthAxis(d, dx, dy);
        return ResizeDiagram(d, edges, dx, dy);
    case kElemLegend:
        return ResizeLegend(d, edges, dx, dy);
    case kElemColorRef: {
        Curve* curve = d.CurveAt(index);
        return curve && ResizeColorRef(d, *curve, edges, dx, dy);
    }
    default:
        return false;
    }
}

// Candidates are tried from the most specific to the background, and the first hit wins: legend,
// title and caption, curve texts, colour bars, axes outside the box, curves, axes inside it, data
// area, diagram. A previous axis hit moves all axes ahead of the curves. The result combines the
// winner's bit with the background bits, so it is a mask rather than a single type.
int32_t DiagElement::HitTest(Diagram& d, double x, double y, DiagElement* out,
                             const DiagElement* previous, uint32_t flags) {
    DblRect plot;
    d.PlotRect(plot);
    const bool inData = IsInDiagramBox(d, x, y);
    int32_t found = 0;
    if (inData) {
        found |= kElemDiagram | kElemDataArea;
    } else if (plot.Contains(x, y)) {
        found |= kElemDiagram;
    }
    const bool onlyPrevious = (flags & kHitOnlyPreviousType) && previous;
    auto allowed = [&](int32_t type) { return !onlyPrevious || previous->type == type; };
    auto win = [&](int32_t type, int32_t index, int32_t subIndex) {
        found |= type;
        if (out) out->SetElement(d, type, index, subIndex);
        return found;
    };

    DblRect legend;
    if (allowed(kElemLegend) && d.LegendRect(legend) && legend.Contains(x, y) &&
        legend.Height() > 0) {
        const int32_t entries = LegendEntries(d);
        const auto line =
            int32_t(std::floor((legend.y1 - y) / legend.Height() * (entries + 0.5) - 0.2) + 1);
        return win(kElemLegend, line, 0);
    }
    if (plot.Contains(x, y)) {
        if (allowed(kElemTitle) && d.titleRect.Contains(x, y) && Positive(d.titleRect))
            return win(kElemTitle, 0, 0);
        if (allowed(kElemCaption) && d.captionRect.Contains(x, y) && Positive(d.captionRect))
            return win(kElemCaption, 0, 0);
    }
    if (allowed(kElemCurveText)) {
        int32_t n = 0;
        // The counter advances in the loop header, so skipped curves are counted too and n remains
        // the curve's position in the list.
        for (const Curve* c = d.firstCurve; c; c = c->next, ++n) {
            if (CurveLocked(*c) || !TextsVisible(d, *c)) continue;
            for (int32_t s = 0; s < kCurveTextSlots; ++s) {
                if (Positive(c->textRects[s]) && c->textRects[s].Contains(x, y))
                    return win(kElemCurveText, n, s);
            }
        }
    }
    if (allowed(kElemColorRef)) {
        int32_t n = 0;
        for (const Curve* c = d.firstCurve; c; c = c->next, ++n) {
            if (CurveLocked(*c) || !c->IsColorCoded()) continue;
            const DblRect bar = ColourBar(d, *c);
            if (Positive(bar) && bar.Contains(x, y)) return win(kElemColorRef, n, 0);
        }
    }

    const std::vector<int32_t> ids = AxisIds(d);
    auto testAxis = [&](int32_t id) -> bool {
        const Axis* axis = d.AxisById(id);
        if (!axis) return false;
        if (allowed(kElemAxisTitle) && Positive(axis->labelRect) &&
            axis->labelRect.Contains(x, y)) {
            win(kElemAxisTitle, id, 0);
            return true;
        }
        // One positive extent is enough here, unlike for the title: the rectangle of an axis may
        // be a bare line.
        if (allowed(kElemAxis) && axis->axisRect.Contains(x, y) &&
            (axis->axisRect.Width() > 0 || axis->axisRect.Height() > 0)) {
            win(kElemAxis, id, 0);
            return true;
        }
        return false;
    };
    if (previous && previous->type == kElemAxis && !ids.empty()) {
        const auto at = std::find(ids.begin(), ids.end(), previous->index);
        const size_t start = at == ids.end() ? 0 : size_t(at - ids.begin());
        const Axis* axis = d.AxisById(previous->index);
        if (axis && allowed(kElemAxisTitle) && Positive(axis->labelRect) &&
            axis->labelRect.Contains(x, y))
            return win(kElemAxisTitle, previous->index, 0);
        // Repeated clicks walk round the axes. With ids 0, 1, 3 and previous axis 1 the order is
        // 3, 0, 1, so the same axis is found again only if no other lies there; with
        // kHitFromSameAxis it is 1, 3, 0.
        const size_t first = (flags & kHitFromSameAxis) ? start : start + 1;
        for (size_t k = 0; k < ids.size(); ++k) {
            if (testAxis(ids[(first + k) % ids.size()])) return found;
        }
    }
    for (const int32_t id : ids) {
        if (!AxisInsideBox(d, *d.AxisById(id)) && testAxis(id)) return found;
    }
    if (inData && d.curveCount > 0 && (allowed(kElemCurve) || allowed(kElemPolynomial))) {
        const bool afterPrevious =
            previous && (previous->type == kElemCurve || previous->type == kElemPolynomial);
        // The search resumes behind the last curve hit and wraps round: with 3 curves and previous
        // index 2, start is 3 and the order 0, 1, 2.
        const int32_t start = afterPrevious ? previous->index + 1 : 0;
        for (int32_t k = 0; k < d.curveCount; ++k) {
            const int32_t n = (start + k) % d.curveCount;
            // HitTestCurve tries the polynomial only after the data was missed, so one call
            // reports at most one of the two.
            const int32_t hit =
                HitTestCurve(d, n, kHitTestData | kHitTestPolynomial, x, y, nullptr);
            if (hit == kHitPolynomial && allowed(kElemPolynomial))
                return win(kElemPolynomial, n, 0);
            if (hit > 0 && hit != kHitPolynomial && allowed(kElemCurve))
                return win(kElemCurve, n, 0);
        }
    }
    for (const int32_t id : ids) {
        const Axis* axis = d.AxisById(id);
        // Inside the box an axis without a line is passed over, leaving the point to the data
        // area.
        const bool hidden = (axis->lineFlags & kAxisNoLine) != 0;
        if (!hidden && AxisInsideBox(d, *axis) && testAxis(id)) return found;
    }
    if (inData && allowed(kElemDataArea)) return win(kElemDataArea, 0, 0);
    if ((found & kElemDiagram) && allowed(kElemDiagram)) return win(kElemDiagram, 0, 0);
    // The returned mask may still hold background bits here, when kHitOnlyPreviousType ruled those
    // types out as winners. Callers must not take a non-zero result as proof that out names an
    // element.
    if (out) out->Init(kElemNone, 0, 0);
    return found;
}
