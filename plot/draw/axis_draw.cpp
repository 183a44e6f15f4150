// Axis drawing: lines with arrow heads and break strokes, grid lines, ticks, tick
// labels and titles, and the axis pass of a diagram with its title and caption.
#include "plot/model/axis.h"

#include "core/errors/any_error.h"
#include "core/strings/text_helpers.h"
#include "plot/device/output_device.h"
#include "plot/draw/label_format.h"
#include "plot/draw/rich_text.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/tick_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

// The kind drawn upright: Z in 3-D diagrams, Y otherwise.
int32_t VerticalKind(int32_t type) {
    return type == kDiagram3D ? kAxisZ : kAxisY;
}

// Grows a rectangle that starts empty by the bounds of a text (nothing for an
// empty text).
void GrowRect(DblRect& r, const DblRect& b) {
    // The early return keeps an empty label from stretching the rectangle to wherever its empty
    // bounds happen to lie.
    if (b.Width() <= 0 && b.Height() <= 0) return;
    // A rectangle with neither width nor height counts as not started and is replaced. Including
    // into it instead would drag its initial corner into the result.
    if (r.Width() == 0 && r.Height() == 0)
        r = b;
    else
        r.Include(b);
}

} // namespace

// Returns a mask of crossing directions, bit 0 for direction 0 and bit 1 for direction 1. In 2-D
// and contour diagrams the index is ignored, because an axis has just one usable direction there.
// In the remaining case a negative index asks for both (3), while 0 gives 1 and 1 gives 2.
int32_t Axis::DefaultSides(int32_t index) const {
    if (diagramType == kDiagram2D) return 1;
    if (diagramType == kDiagramContour) return Kind() == kAxisX ? 1 : 2;
    return index < 0 ? 3 : 1 << std::clamp(index, 0, 1);
}

// The caller passes the bit for direction 0, and direction 1 uses the next higher one:
// HasSide(0x10, 1) tests 0x20. The flag alone is not enough, since the diagram type must offer the
// direction too; in 2-D the mask is 1, so index 1 yields false whatever the flags say.
bool Axis::HasSide(int32_t bit, int32_t index) const {
    const int32_t b = index == 1 ? bit * 2 : bit;
    return (tickFlags & b) && (DefaultSides(-1) & (1 << index));
}

// Tells whether the axis is an edge hidden by the box, which DrawLine uses to choose between the
// passes -1 and 1. An X or Z axis on the front face is not behind. On the back face the edge stays
// visible only where the depth offset carries it clear of the box, for example the top one when
// depthDy is positive.
bool Axis::IsBehind() const {
    const DiagramLayout* d = owner ? &LayoutOf(*owner) : nullptr;
    if (!d) return false;
    const double dx = d->depthDx, dy = d->depthDy;
    switch (Kind()) {
    case kAxisX:
        if (position <= 0) return false;
        return dy >= 0 ? position2 < 1 : position2 > 0;
    case kAxisZ:
        if (position2 <= 0) return false;
        return dx >= 0 ? position < 1 : position > 0;
    default: {
        // The depth axis takes its direction from its own screen angle instead of the layout's
        // depth offsets. Running right, its edge at position2 = 1 is in view; running left, the
        // one at 0 is.
        const double a = geometry.screenAngle;
        if (std::cos(a) < 0 ? position2 <= 0 : position2 >= 1) return false;
        return std::sin(a) >= 0 ? position < 1 : position > 0;
    }
    }
}

int32_t Axis::KindAfter(int32_t steps) const {
    // The remainder of a negative number is negative in C++, so the kind count is added and the
    // remainder taken again. This keeps the result a valid kind for negative steps too.
    return ((Kind() + steps) % kAxisKinds + kAxisKinds) % kAxisKinds;
}

bool Axis::GridBehind(int32_t index) const {
    const DiagramLayout* d = owner ? &LayoutOf(*owner) : nullptr;
    if (!d) return false;
    // The grid of direction `index` spans that crossing direction along the axis;
    // its face stands where the axis lies in the remaining direction.
    const int32_t across = KindAfter(index == 0 ? 2 : 1);
    // Each crossing direction pairs with one position value: position2 belongs to the kind two
    // steps on, position to the kind one step on. DrawGrid uses the opposite pairing, because
    // there the value lies along the grid line and not across its face.
    const double at = index == 0 ? position2 : position;
    switch (across) {
    case kAxisZ: // floor or top: the floor lies behind when the box is seen from above
        // Comparing the two conditions covers both views: floor with depth running up is behind,
        // and so is top with depth running down. A mixed pair is in front.
        return (at <= 0) == (d->depthDy >= 0);
    case kAxisX: // a side wall: the left one lies behind when the depth runs right
        return (at <= 0) == (d->depthDx >= 0);
    default: // front or back: the depth always runs away from the viewer
        return at > 0;
    }
}

// tickFlags holds seven two-bit groups in bits 0 to 13, one bit per crossing direction. Bit k of
// fields selects group k, and the same low two bits of value go into each selected group. With
// value 2 and fields 4 the mask is 0x30 and 0x20 gets set, which is the label bit of direction 1.
// Groups that are not selected keep their bits.
void Axis::SetSideBits(int32_t value, uint32_t fields) {
    for (int32_t k = 0; k < 7; ++k) {
        if (!(fields & (1u << k))) continue;
        const uint16_t mask = uint16_t(3u << (2 * k));
        tickFlags = uint16_t((tickFlags & ~mask) | ((uint32_t(value) & 3u) << (2 * k)));
    }
}

void Axis::ResetSides(uint32_t fields) {
    SetSideBits(DefaultSidesAll(), fields);
    // Bit 15 lies outside the seven groups, so SetSideBits cannot reach it and it is cleared here
    // whatever fields says.
    tickFlags &= uint16_t(~0x8000);
}

// DefaultSides(-1) offers both directions in 3-D, but ticks and labels should start out on one.
// The choice depends on whether ticks point outward: an X axis gets direction 0 with inward ticks
// and a Z axis with outward ones. A Y axis gets direction 1 either way.
int32_t Axis::DefaultSidesAll() const {
    if (diagramType != kDiagram3D) return DefaultSides(-1);
    const bool first =
        (tickOutside <= 0 && Kind() == kAxisX) || (tickOutside > 0 && Kind() == kAxisZ);
    return first ? 1 : 2;
}

// Returns a signed length along the crossing direction. It is negative for an axis in the lower
// half, so a positive share of the tick points away from the diagram on either side. Callers that
// need a distance take the absolute value.
double Axis::TickLength(int32_t index) const {
    const DiagramLayout* d = owner ? &LayoutOf(*owner) : nullptr;
    const double digit = d ? d->digitWidth : 0.01;
    double l = digit * (d ? d->tickSize : 0.8);
    const bool contourX = diagramType == kDiagramContour && Kind() == kAxisX;
    const double pos = (index == 1 && !contourX) ? position2 : position;
    if (pos <= 0.5) l = -l;
    const double a = d && d->DeviceScale() != 0 ? d->DeviceScale() : 1;
    // The factor at the end evens out the device scale a for slanted ticks. A horizontal tick (t =
    // 0) keeps length l and a vertical one approaches l * a; with a = 2 and t = 1 the factor is
    // sqrt(8 / 5), about 1.26. A huge tangent would overflow or lose precision when squared, so
    // the vertical limit is returned directly.
    const double t = std::tan(geometry.crossAngle[std::clamp(index, 0, 1)]);
    if (!std::isfinite(t) || std::fabs(t) > 1e15) return l * a;
    return l * std::sqrt(a * a * (t * t + 1) / (t * t + a * a));
}

// Draws from the current pen position with relative moves, so the caller must have moved there
// first. The size of style is the length of one piece as a share of the line: a positive value
// alternates strokes and gaps, a negative one sets dots, and 0 or a size of at least 1 gives a
// solid line.
void Axis::DrawGridLine(double length, double angle, double style) {
    DiagramLayout& d = LayoutOf(*owner);
    const double c = std::cos(angle), s = std::sin(angle);
    const double g = std::fabs(style);
    if (g >= 1 || g == 0) {
        d.LineRel(length * c, length * s);
        return;
    }
    const double step = g * length;
    // The first piece is shortened so that the pattern is symmetric and ends in a stroke. For g =
    // 0.25 it is half a step: half stroke, gap, stroke, gap, half stroke. For g = 0.2 it is
    // practically a full step, followed by four more.
    double first = std::fmod(1 / g + 0.999999, 2) * 0.5 * step;
    double done = 0;
    bool draw = true;
    double piece = first > 1e-12 ? first : step;
    while (done < length - 1e-12) {
        piece = std::min(piece, length - done);
        // Rounding can leave a sliver at the end, which would otherwise show up as an extra stroke
        // or dot.
        if (piece < 1e-5 * length && done > 0) break;
        if (style > 0) {
            if (draw)
                d.LineRel(piece * c, piece * s);
            else
                d.MoveRel(piece * c, piece * s);
            draw = !draw;
        } else {
            d.MoveRel(piece * c, piece * s);
            // The dot is cut off at the end of the line, so none is set once the remaining length
            // is used up. The pen then goes back by the dot's length, which keeps the dots from
            // drifting along the line.
            const double dot = std::min(0.002, length - done - piece);
            if (dot > 0) {
                d.LineRel(dot * c, dot * s);
                d.MoveRel(-dot * c, -dot * s);
            }
        }
        done += piece;
        piece = step;
    }
}

void Axis::DrawGrid(const TickList& ticks, int32_t index) {
    DiagramLayout& d = LayoutOf(*owner);
    const double style = index == 0 ? gridSegment : gridSegment2;
    const double pos = index == 0 ? position : position2;
    const double len = geometry.crossLength[index];
    const double phi = geometry.crossAngle[index];
    const double c = std::cos(geometry.screenAngle), s = std::sin(geometry.screenAngle);
    d.SetPenColor(d.gridColor);
    d.SetPenWidth(d.gridLineWidth);
    // Bits 0x04 and 0x08 form the second two-bit group of tickFlags and restrict the grid to
    // labelled ticks, separately for each direction.
    const bool majorOnly = (tickFlags & (index == 0 ? 0x04 : 0x08)) != 0;
    for (int32_t i = 0; i < ticks.Count(); ++i) {
        if (majorOnly && !ticks.IsLabelled(i)) continue;
        double at = ticks.ValueAt(i);
        // TickPosition replaces the tick value in place by its distance along the axis, and a
        // false result leaves the tick out. After this call the variable can no longer be used as
        // a value.
        if (!TickPosition(at)) continue;
        // The start is moved back along the crossing direction by the axis position, so the line
        // covers the whole face even if the axis stands inside it. At pos 0.25 it begins a quarter
        // of its length before the axis.
        d.MoveTo(geometry.x + at * c - len * pos * std::cos(phi),
                 geometry.y + at * s - len * pos * std::sin(phi));
        DrawGridLine(len, phi, style);
    }
    // The axis pen is put back because DrawTicks draws with the current pen and sets none itself.
    d.SetPenColor(d.axisColor);
    d.SetPenWidth(d.axisLineWidth);
}

void Axis::DrawTicks(const TickList& ticks, int32_t index) {
    if (!HasSide(1, index)) return;
    DiagramLayout& d = LayoutOf(*owner);
    const double v = TickLength(index);
    double p = tickOutside;
    // If the inward part of a tick is longer than the diagram is wide in that direction, it is
    // dropped. Ticks that point only inward then vanish, and the others are drawn entirely
    // outside.
    if ((1 - p) * std::fabs(v) > geometry.crossLength[index]) {
        if (p <= 0) return;
        p = 1;
    }
    const double phi = geometry.crossAngle[index];
    const double pc = std::cos(phi), ps = std::sin(phi);
    const double c = std::cos(geometry.screenAngle), s = std::sin(geometry.screenAngle);
    const double k = v * d.minorTickSize / 100;
    // q is the whole number of tick lengths by which minor ticks are shifted. For p from 0 to 1 it
    // is 0, so a minor tick is a scaled copy of the major one around the axis. For p = 2 it is 1:
    // major ticks run from 2v to v and minor ones from v + k to v, so both start at the same
    // distance from the axis.
    double q = std::floor(p - 0.5);
    if (q < 0) q += 1;
    for (int32_t i = 0; i < ticks.Count(); ++i) {
        double at = ticks.ValueAt(i);
        if (!TickPosition(at)) continue;
        const double x = geometry.x + at * c, y = geometry.y + at * s;
        double from, to;
        // A minor tick that carries a label is drawn at full length.
        if (ticks.IsMinor(i) && !ticks.IsLabelled(i)) {
            from = q * v + (p - q) * k;
            to = from - k;
        } else {
            from = p * v;
            to = (p - 1) * v;
        }
        d.MoveTo(x + from * pc, y + from * ps);
        d.LineTo(x + to * pc, y + to * ps);
    }
}

// Draws two parallel strokes at 45 degrees to the axis, half a gap before and half a gap after the
// point. The vertical parts are multiplied by the device scale. The pen ends on the second stroke,
// not on the axis.
void Axis::DrawBreak(double x, double y) {
    DiagramLayout& d = LayoutOf(*owner);
    const double a = d.DeviceScale() != 0 ? d.DeviceScale() : 1;
    const double len = 2 * d.digitWidth * d.tickSize;
    const double th = geometry.screenAngle;
    const double gap = (reversed ? -0.4 : 0.4) * len;
    const double slant = th + 0.7853981633974483;
    const double sx = std::cos(slant) * len * 0.5, sy = std::sin(slant) * len * 0.5 * a;
    for (int32_t k = 0; k < 2; ++k) {
        const double cx = x + (k - 0.5) * gap * std::cos(th);
        const double cy = y + (k - 0.5) * gap * std::sin(th) * a;
        d.MoveTo(cx - sx, cy - sy);
        d.LineTo(cx + sx, cy + sy);
    }
}

// Gives the smallest and largest distance of the labelled ticks, measured from the axis origin. If
// there is no such tick it returns false and leaves lo and hi as they were.
bool Axis::LabelledSpan(const TickList& ticks, double& lo, double& hi) const {
    bool any = false;
    for (int32_t i = 0; i < ticks.Count(); ++i) {
        double at = ticks.ValueAt(i);
        if (!ticks.IsLabelled(i) || !TickPosition(at)) continue;
        lo = any ? std::min(lo, at) : at;
        hi = any ? std::max(hi, at) : at;
        any = true;
    }
    return any;
}

// Formats and places the tick labels, adds their bounds to labelRect and returns how far they
// reach from the axis. DrawLine uses that distance to set the title beyond them; without labels it
// is 0 and the title moves closer.
double Axis::MeasureTickLabels(TickList& ticks) {
    DiagramLayout& d = LayoutOf(*owner);
    const bool labelled = HasSide(0x10, 0) || HasSide(0x10, 1);
    if (!labelled) return 0;
    TickLabelParams params;
    ChooseLabelDecimals(ticks, params);
    const bool free = freeLabelFormat != 0 && labelFormat[0] != 0;
    const bool xAxis = Kind() == kAxisX;
    bool powers = free ? std::strchr(labelFormat, '^') != nullptr : scaleType == 3;
    const double lh = d.lineHeight;
    const double a = d.DeviceScale() != 0 ? d.DeviceScale() : 1;
    const double side = sideSign < 0 ? -1 : 1;
    // Ticks that point outward push the labels away by their outer part; inward ticks need no
    // extra room.
    const double outside = tickOutside > 0 ? tickOutside * std::fabs(TickLength(0)) : 0;
    double extent = 0;
    const double c = std::cos(geometry.screenAngle), s = std::sin(geometry.screenAngle);
    LabelFactory factory(&d);
    factory.entries[0] = {this, 0, 0, params};
    factory.count = 1;
    // The texts first: a power of ten in any label moves all labels of the axis.
    std::vector<std::pair<double, std::string>> labels;
    std::string text;
    double maxBreaks = 0;
    for (int32_t i = 0; i < ticks.Count(); ++i) {
        if (!ticks.IsLabelled(i)) continue;
        double at = ticks.ValueAt(i);
        // The value for the text must be taken before TickPosition, which overwrites the tick
        // value with a distance.
        const double value = DisplayValue(at);
        if (!TickPosition(at)) continue;
        if (free) {
            int32_t length = 0;
            // The index is the number of labels kept so far, so a tick that is left out does not
            // use up one of the cyclic formats.
            const char* alt = PickCyclic(labelFormat, int32_t(labels.size()), &length);
            factory.entries[0].value = value;
            text = factory.Format(alt ? alt : "", false);
            double breaks = 0;
            // Counts the two-character sequence of backslash and n, not a real newline. The
            // largest count makes room for the title of an X axis below.
            for (const char* q = text.c_str(); (q = std::strstr(q, "\\n")); q += 2)
                ++breaks;
            maxBreaks = std::max(maxBreaks, breaks);
        } else {
            if (FormatTickLabel(text, value, params, 0) == 2) powers = true;
        }
        labels.emplace_back(at, text);
    }
    TextParams tp;
    tp.Init(&d);
    for (const auto& [at, label] : labels) {
        const double x = geometry.x + at * c, y = geometry.y + at * s;
        DblRect b;
        if (xAxis) {
            double off = (tickLabelGap + 0.675) * lh + outside;
            // Raised exponents need room above the text, so the labels move further from the axis
            // when any of them is a power.
            if (powers) off += d.subSupShift * d.subSupSize * 0.75 * lh;
            tp.flags = 1;
            tp.SetAbsolute(x, side < 0 ? y - off : y + off - 0.675 * lh + 0.75 * lh);
            d.DrawRichText(label.c_str(), tp, true, &b);
            extent = std::max(extent, off + 0.3 * lh);
        } else {
            const double off = (0.15 + tickLabelGap) * d.digitWidth + outside / a;
            tp.flags = side < 0 ? 2 : 0;
            tp.SetAbsolute(x + side * off, y - (powers ? 0.35 : 0.3) * lh);
            d.DrawRichText(label.c_str(), tp, true, &b);
            extent = std::max(extent, off + b.Width());
        }
        GrowRect(labelRect, b);
    }
    // The extent of an X axis has covered a single line of text so far. Y and Z labels need no
    // such addition, since their extent comes from the measured width.
    if (free && xAxis) extent += maxBreaks * d.LineHeight();
    return extent;
}

// Returns whether the axis line belongs to this pass. DrawAxes widens the frame only for axes that
// return true.
bool Axis::Draw(int32_t pass, int32_t phase) {
    if (!owner) return false;
    // A negative length stands for an axis drawn beside something else (the
    // colour reference bar): its magnitude is the length, and ticks, labels and
    // title are drawn without the line.
    if (axisLength < 0) {
        axisLength = -axisLength;
        const bool drawn = DrawLine(pass, phase, true);
        axisLength = -axisLength;
        return drawn;
    }
    return DrawLine(pass, phase, false);
}

// Phase 0 resets the rectangles and draws line, grid, ticks, labels and title; phase 1 repeats
// just the line and an unfilled arrow. Pass 0 draws everything, while passes -1 and 1 split a 3-D
// diagram into what lies behind and in front of the data. A 2-D axis skips pass 1 and a contour
// axis skips pass -1, so each is drawn once in a split run.
bool Axis::DrawLine(int32_t pass, int32_t phase, bool lineless) {
    DiagramLayout& d = LayoutOf(*owner);
    if (axisLength > 0 && axisLength <= 1e-8) {
        axisRect.Clear();
        labelRect.Clear();
        return false;
    }
    bool lineHere = true;
    if (diagramType == kDiagram2D) {
        if (pass == 1) return false;
    } else if (diagramType == kDiagramContour) {
        if (pass == -1) return false;
    } else if (pass != 0) {
        lineHere = pass == -1 ? IsBehind() : !IsBehind();
    }
    const double c = std::cos(geometry.screenAngle), s = std::sin(geometry.screenAngle);
    const bool noLine = lineless || (scaleType < 2 && (lineFlags & kAxisNoLine));
    const double span = Span();
    // Trimmed ends shorten the line but not the scale. With a range of 0 to 10, a span of 10 and a
    // start gap of 2 kept free, v is 2 and the line takes 8/10 of the axis length. A reversed axis
    // starts from the upper limit.
    double v = reversed ? rangeMax : rangeMin;
    if (lineFlags & kAxisKeepLowTicks) v += reversed ? -startGap : startGap;
    double drawn = rangeMax - rangeMin - ((lineFlags & kAxisKeepLowTicks) ? startGap : 0);
    if (lineFlags & kAxisKeepHighTicks) drawn -= endGap;
    if (!std::isfinite(drawn) || !std::isfinite(span) || span == 0) return false;
    const double start = ValueToLength(v);
    const double length = drawn / std::fabs(span) * axisLength;
    const double x0 = geometry.x + start * c, y0 = geometry.y + start * s;
    const double mx = std::min(0.02, d.DeviceQuery(6) / 2000.0 / (d.relWidth > 0 ? d.relWidth : 1));
    const double my =
        std::min(0.02, d.DeviceQuery(7) / 2000.0 / (d.relHeight > 0 ? d.relHeight : 1));
    // The rectangle starts as a small box around the axis origin and is extended to the far end of
    // the line below. Labels add to labelRect later, so it has to be cleared first.
    if (phase == 0) {
        axisRect.x0 = geometry.x - mx;
        axisRect.y0 = geometry.y - my;
        axisRect.x1 = geometry.x + mx;
        axisRect.y1 = geometry.y + my;
        labelRect.Clear();
    }
    bool lineDrawn = false;
    bool arrow = false;
    d.SetPenColor(d.axisColor);
    d.SetPenWidth(d.axisLineWidth);
    if (lineHere && drawn > 0) {
        d.MoveTo(x0, y0);
        const bool hasBreak = (lineFlags & kAxisBreakStrokes) && endGap > 0;
        // A suppressed line still counts as drawn, because its ticks, labels, title and share of
        // the frame are wanted.
        if (noLine) {
            d.MoveTo(x0 + length * c, y0 + length * s);
        } else if (hasBreak) {
            const double cut = (rangeMax - endGap - rangeMin) / std::fabs(span) * axisLength;
            d.LineTo(x0 + cut * c, y0 + cut * s);
            if (phase == 0) DrawBreak(x0 + cut * c, y0 + cut * s);
            if (!(lineFlags & kAxisKeepHighTicks)) {
                // DrawBreak leaves the pen on its second stroke, so the line is picked up again at
                // the break.
                d.MoveTo(x0 + cut * c, y0 + cut * s);
                d.LineTo(x0 + length * c, y0 + length * s);
            }
        } else {
            d.LineTo(x0 + length * c, y0 + length * s);
        }
        lineDrawn = true;
        if (!(lineFlags & kAxisKeepHighTicks) && d.arrowSize != 0 && scaleType >= 2 && !noLine) {
            arrow = true;
            // An unfilled arrow is drawn in both phases, since its interior has to cover lines
            // laid down in between. It is filled with the data area colour if there is one, else
            // the background colour, else white.
            if (phase == 0 || !d.arrowFilled) {
                int32_t fill = d.axisColor;
                if (!d.arrowFilled)
                    fill = d.backgroundColor != kNoColor && d.dataAreaColor == kNoColor
                               ? d.backgroundColor
                               : (d.dataAreaColor != kNoColor ? d.dataAreaColor : 0xFFFFFF);
                d.SetFillColor(fill);
                d.DrawArrow(x0, y0, length * c, length * s, d.arrowSize, 1);
            }
        }
        if (phase == 0) {
            axisRect.IncludePoint(x0 + length * c - mx, y0 + length * s - my);
            axisRect.IncludePoint(x0 + length * c + mx, y0 + length * s + my);
        }
    }
    // Scale types 0 and 1 have no ticks, labels or title, only the line.
    if (phase != 0 || scaleType <= 1 || axisLength <= 0) return lineDrawn;

    TickList ticks;
    MakeTicks(ticks, arrow);
    const bool spatialPass = diagramType == kDiagram3D && pass != 0;
    for (int32_t i = 0; i < 2; ++i) {
        const double style = i == 0 ? gridSegment : gridSegment2;
        // Each grid goes into the pass its own face belongs to, which may differ from the pass of
        // the axis line. That is why the check of lineDrawn comes only after this loop.
        if (spatialPass && GridBehind(i) != (pass < 0)) continue;
        // The lower bound on style means that 0 switches the grid off here, and it also limits a
        // patterned line to about a thousand pieces.
        if ((DefaultSides(-1) & (1 << i)) && geometry.crossLength[i] > 1e-8 &&
            std::fabs(style) > 0.001)
            DrawGrid(ticks, i);
    }
    if (!lineDrawn) return false;
    DrawTicks(ticks, 0);
    DrawTicks(ticks, 1);
    const double extent = MeasureTickLabels(ticks);
    if (title[0] == 0) return true;

    TextParams tp;
    tp.Init(&d);
    tp.colour = d.titleColor;
    const double lh = d.lineHeight;
    const double side = sideSign < 0 ? -1 : 1;
    double along = length;
    tp.flags = 2;
    if (d.axisTitlesCentered) {
        along = length / 2;
        tp.flags = 1;
        // Labels that leave a quarter of the line bare at one end: the title
        // stands under the labelled part instead.
        double lo = 0, hi = 0;
        if ((HasSide(0x10, 0) || HasSide(0x10, 1)) && LabelledSpan(ticks, lo, hi)) {
            // LabelledSpan measures from the axis origin, but the title position counts from the
            // start of the drawn line. With a length of 0.8 and labels from 0.5 to 0.8, the bare
            // 0.5 exceeds a quarter and the title goes to 0.65 instead of 0.4.
            lo -= start;
            hi -= start;
            if (lo > length / 4 || length - hi > length / 4) along = (lo + hi) / 2;
        }
    }
    double tx = x0 + along * c, ty = y0 + along * s;
    const double lines = d.RichTextLines(title, 1);
    if (Kind() == kAxisX) {
        double off = labelTitleGap * lh + extent;
        if (side > 0) off += lines * d.lineSpacing * lh - 0.675 * lh;
        ty += side * off;
        tp.SetAbsolute(tx, ty);
    } else {
        double angle = geometry.viewAngle;
        // A title that would stand upside down is turned by half a circle, and end alignment
        // becomes start alignment so that it still covers the same stretch. The small tolerance
        // keeps a vertical axis from flipping through rounding of the cosine.
        if (std::cos(angle) < -1e-10) {
            angle += std::numbers::pi;
            if (tp.flags == 2) tp.flags = 0;
        }
        tp.angle = angle;
        const double a = d.DeviceScale() != 0 ? d.DeviceScale() : 1;
        tx += (labelTitleGap * d.digitWidth + extent) * side;
        const double sn = std::sin(angle);
        const bool cond = (std::tan(angle) < 0) == (side < 1);
        // Dividing by the sine turns a distance across the text into a sideways shift, doubling it
        // at 30 degrees. For a nearly horizontal axis this would grow without bound, so the title
        // is moved up or down by one line instead.
        if (std::fabs(sn) > 0.1) {
            const double t = cond ? 0.65 : lines * d.lineSpacing;
            tx += t * lh / std::fabs(sn) / a * side;
        } else {
            ty += cond ? -lh : lh;
        }
        tp.SetAbsolute(tx, ty);
    }
    DblRect b;
    d.DrawRichText(title, tp, true, &b);
    GrowRect(labelRect, b);
    return true;
}

const DrawStatus& DiagramLayout::DrawAxes(int32_t pass) {
    const DiagramAxes& axes = AxesOf(Self());
    int32_t slot = 0;
    try {
        SetPenWidth(axisLineWidth);
        const int32_t kinds = axes.KindsInUse();
        const int32_t vertical = VerticalKind(diagramType);
        // All axes finish phase 0 before phase 1 starts, so the lines are laid again over grids
        // that later axes have drawn across them.
        for (int32_t phase = 0; phase < 2; ++phase) {
            slot = 0;
            for (int32_t g = 0; g < axes.axisGroups.Count(); ++g) {
                // The slot also counts axes that are skipped, so in the error status it identifies
                // group and kind: slot = g * kinds + k.
                for (int32_t k = 0; k < kinds; ++k, ++slot) {
                    if (diagramType == kDiagramContour && k == kAxisZ) continue;
                    Axis* a = axes.AxisAt(k, g);
                    if (!a || !a->Draw(pass, phase) || phase != 0) continue;
                    const double ox = a->geometry.x, oy = a->geometry.y;
                    const bool depth = diagramType == kDiagram3D && k == kAxisY;
                    // The vertical axis fixes the frame's sides and the X axis its bottom and top.
                    // The 3-D depth axis affects both, and its far end is included as well.
                    if (k == vertical || depth) {
                        frameRect.x0 = std::min(frameRect.x0, ox);
                        frameRect.x1 = std::max(frameRect.x1, ox);
                    }
                    if (k == kAxisX || depth) {
                        frameRect.y0 = std::min(frameRect.y0, oy);
                        frameRect.y1 = std::max(frameRect.y1, oy);
                    }
                    if (depth) frameRect.IncludePoint(ox + depthDx, oy + depthDy);
                }
            }
        }
        // The frame is complete only after the last pass, so title and caption wait for pass 0 or
        // 1 and are placed once in a split run.
        if (pass >= 0) {
            TextParams tp;
            tp.Init(this);
            if (title[0]) {
                tp.colour = titleColor;
                tp.flags = 1;
                const double lines = RichTextLines(title, 1);
                tp.SetAbsolute((frameRect.x0 + frameRect.x1) / 2,
                               frameRect.y1 + (lines * lineSpacing + titleGap) * lineHeight);
                DrawRichText(title, tp, true, &titleRect);
            } else {
                titleRect.Clear();
            }
            if (caption[0]) {
                tp.Init(this);
                tp.colour = titleColor;
                tp.flags = titleCentered ? 1 : 0;
                tp.SetAbsolute(titleCentered ? (frameRect.x0 + frameRect.x1) / 2 : frameRect.x0,
                               frameRect.y0 - lineHeight * captionGap);
                DrawRichText(caption, tp, true, &captionRect);
            } else {
                captionRect.Clear();
            }
        }
    } catch (const AnyError& e) {
        // An error ends the axis pass but does not leave this method; the caller learns of it from
        // the returned status.
        drawStatus.SetAt(310, 2, 0, slot, e.What(), 0);
    }
    return drawStatus;
}
