// Error bars and vector arrows: offsets of the extra data fields in normalised
// plot coordinates, clamped to the plot, with caps and arrow heads.
#include "plot/draw/error_bars.h"

#include "core/arrays/arry.h"
#include "plot/device/output_device.h"
#include "plot/draw/curve_prep.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_scaling.h"

#include <algorithm>
#include <cmath>

namespace {

// The direction (axis kind) of an entry.
int32_t Direction(int32_t entry) {
    // Entries come in pairs of lower and upper side: 0 and 1 belong to x, 2 and 3 to y, 4 and 5 to
    // z.
    return entry / 2;
}

bool IsLower(int32_t entry) {
    return entry % 2 == 0;
}

} // namespace

bool ArrowHeadPoints(double x, double y, double dx, double dy, double length, double back,
                     double halfWidth, double aspect, DblPoint out[4]) {
    const double a = aspect != 0 ? aspect : 1;
    // Lengths are measured in x units, so dy is divided by the aspect here and multiplied by it
    // again in the points.
    const double t = std::hypot(dx, dy / a);
    // Written as a negation so that NaN is rejected along with zero.
    if (!(t > 0)) return false;
    const double ex = dx / t, ey = dy / a / t;
    // The head is never longer than the vector itself.
    const double n = std::min(length, t);
    const double k = n + back;
    const double w = halfWidth;
    const double tx = x + dx, ty = y + dy;
    // The order is barb, notch, other barb, tip. For the vector (1, 0) from the origin with length
    // 0.3, back 0.1, half width 0.1 and aspect 1 the points are (0.6, -0.1), (0.7, 0), (0.6, 0.1)
    // and (1, 0).
    out[0] = {tx - (k * ex - w * ey), ty - (k * ey + w * ex) * a};
    out[1] = {tx - n * ex, ty - n * ey * a};
    out[2] = {tx - (k * ex + w * ey), ty - (k * ey - w * ex) * a};
    out[3] = {tx, ty};
    return true;
}

bool ErrorBarSet::Init(const Curve& curve, const Diagram& diagram, uint32_t logMask,
                       const ErrorBarData* data) {
    const DiagramLayout& layout = LayoutOf(diagram);
    const DiagramScaling& scaling = ScalingOf(diagram);
    // Everything from an earlier curve is dropped, so one set can be initialised repeatedly.
    entries.clear();
    index = 0;
    mask = 0;
    clampCount = 0;
    vector[0] = vector[1] = 0;
    count = layout.diagramType == kDiagram3D ? 6 : 4;
    const int32_t dims = layout.diagramType == kDiagram2D ? 2 : 3;
    step = curve.extraKind < 0 ? kBarsNone : curve.extraKind == 0 ? kBarsErrors : kBarsVectors;

    const double h = layout.symbolScale * layout.digitWidth * curve.symbolSize * 1e-4;
    if (step == kBarsVectors) {
        // For vectors these fields hold head length and half width, for bars half the cap in x and
        // y; ArrowHead and CapX read them accordingly.
        capX = 0.75 * h;
        capY = h / 3;
        back = 0.25 * h;
    } else {
        const double aspect = layout.DeviceScale();
        capX = 0.5 * h;
        capY = 0.5 * h * (aspect != 0 ? aspect : 1);
        back = 0;
    }
    if (step == kBarsNone) return false;

    // Without data only the mask is worked out, enough to tell which bars exist; Offset then
    // returns NaN.
    if (data) entries.resize(size_t(count));
    const int32_t points = data ? data->count : 0;
    for (int32_t k = 0; k < count; ++k) {
        // Vectors read only the upper fields; a lower field of a bar in mode 4
        // is served by the upper one of its axis.
        int32_t slot = -1;
        if (step == kBarsVectors) {
            if (IsLower(k)) continue;
            slot = curve.ResolveExtraSlot(k, dims);
        } else {
            slot = curve.ExtraSide(k, dims);
        }
        if (slot < 0) continue;
        const ExtraSlot& field = curve.ExtraSlotAt(slot);
        if (field.mode < kExtraAbsolute || field.mode > kExtraArray) continue;
        const int32_t axis = Direction(k);
        const bool log = (logMask >> axis) & 1;
        const int32_t kind = field.mode + (log ? kBarLogAxis : 0);
        const double c = field.constant;
        const bool lower = IsLower(k) && step == kBarsErrors;
        // On a log axis the end is the value times 1 - c or 1 + c, which has no logarithm at zero
        // or below; a lower bar with c = 1 is therefore left out.
        if (kind == kBarRelative + kBarLogAxis && (lower ? 1 - c : 1 + c) <= 0) continue;
        if (!data) {
            mask |= 1 << k;
            continue;
        }

        ErrorBarEntry& e = entries[size_t(k)];
        e.kind = kind;
        const int32_t fractionMask = int32_t(logMask);
        switch (kind) {
        case kBarConstant:
            e.constant = scaling.ScaleBySpan(axis, &curve, c);
            break;
        case kBarRelative:
            e.constant = c;
            // The position of value 0 is the origin for relative bars: with zero at 0.2, a point
            // at 0.7 and c = 0.1 the offset is 0.05.
            e.reference = scaling.ValueToFraction(axis, &curve, 0, fractionMask);
            break;
        case kBarRelative + kBarLogAxis:
            // A constant factor is a constant distance on a log axis, so one offset serves every
            // point. The logarithm already carries the sign.
            e.constant = scaling.ScaleBySpan(axis, &curve, std::log10(lower ? 1 - c : 1 + c));
            break;
        default: {
            // Kinds with per-point offsets: arrays, and constants on a log axis.
            const Arry* values = data->values[axis];
            const Arry* array = data->extras[k];
            const bool isArray = field.mode == kExtraArray;
            // An array of another length cannot be matched to the points, and its entry stays out
            // of the mask.
            if (isArray && (!array || array->Count() != points)) continue;
            if (log && (!values || values->Count() < points)) continue;
            // For arrays the constant is a factor; 0 and 1 both leave the values unscaled.
            const double factor = isArray && c != 0 && c != 1 ? c : 1;
            e.offsets.resize(size_t(points));
            for (int32_t i = 0; i < points; ++i) {
                const double a = isArray ? array->Value1D(i) * factor : c;
                if (!log) {
                    e.offsets[size_t(i)] = scaling.ScaleBySpan(axis, &curve, a);
                    continue;
                }
                const double v = values->Value1D(i);
                const double end = lower ? v - a : v + a;
                // The same error covers a different distance at each place of a log axis, so both
                // ends are converted and subtracted. For v = 100 and a = 90 the lower end is 10,
                // one decade down, and the offset is already signed.
                e.offsets[size_t(i)] = scaling.ValueToFraction(axis, &curve, end, fractionMask) -
                                       scaling.ValueToFraction(axis, &curve, v, fractionMask);
            }
        }
        }
        // Set after all checks, so with data a set bit means that the entry is filled.
        mask |= 1 << k;
    }
    return mask != 0;
}

double ErrorBarSet::Offset(int32_t k, const Arry* const* points, int32_t i, bool vectorForm) const {
    // NaN stands for no offset, and the callers skip such a point.
    if (k < 0 || size_t(k) >= entries.size()) return NAN;
    const ErrorBarEntry& e = entries[size_t(k)];
    double d = e.constant;
    if (!e.offsets.empty()) {
        d = i >= 0 && size_t(i) < e.offsets.size() ? e.offsets[size_t(i)] : NAN;
    } else if (e.kind == kBarRelative) {
        const int32_t axis = Direction(k);
        if (axis > 1 && count < 6) return NAN;
        const Arry* p = points ? points[axis] : nullptr;
        if (!p || i < 0 || i >= p->Count()) return NAN;
        const double distance = p->Value1D(i) - e.reference;
        // Bars use the absolute distance so that lower and upper do not swap for negative values;
        // a vector keeps the sign as its direction.
        d = (vectorForm ? distance : std::fabs(distance)) * e.constant;
    }
    // Offsets on log axes come signed from Init and must not be turned again.
    if (!vectorForm && e.kind < kBarLogAxis && IsLower(k)) d = -d;
    return d;
}

bool ErrorBarSet::BarAt(const Arry* const* points, int32_t i) {
    clampCount = 0;
    vector[0] = vector[1] = 0;
    // The entry is chosen by the member index, which the caller sets beforehand.
    if (index < 0 || index >= count || !(mask & (1 << index))) return false;
    const double d = Offset(index, points, i, false);
    if (!std::isfinite(d)) return false;
    // Both y and z bars are drawn vertically.
    const bool across = Direction(index) != 0;
    vector[across ? 1 : 0] = d;
    const double x = points[0]->Value1D(i), y = points[1]->Value1D(i);
    clampCount = ClampVector2(x, y, vector);
    return true;
}

bool ErrorBarSet::VectorAt(const Arry* const* points, int32_t i, double xScale, double yScale) {
    clampCount = 0;
    double v[2] = {0, 0};
    for (int32_t axis = 0; axis < 2; ++axis) {
        const int32_t k = axis * 2 + 1;
        if (!(mask & (1 << k))) continue;
        v[axis] = Offset(k, points, i, true);
        // A single undefined component drops the whole vector, while an axis without a field
        // merely contributes 0.
        if (!std::isfinite(v[axis])) return false;
    }
    const double x = points[0]->Value1D(i), y = points[1]->Value1D(i);
    // Clamping works in the unit plot and so has to precede the scaling.
    clampCount = ClampVector2(x, y, v);
    vector[0] = v[0] * xScale;
    vector[1] = v[1] * yScale;
    return true;
}

double ErrorBarSet::CapX() const {
    // The last pair of entries gets horizontal caps, the others vertical ones, so one of CapX and
    // CapY is always 0. A bar cut at the border gets no cap, since its true end is not visible.
    return clampCount != 0 || index < count - 2 ? 0 : capX;
}

double ErrorBarSet::CapY() const {
    return clampCount != 0 || index >= count - 2 ? 0 : capY;
}

bool ErrorBarSet::LegendBar(double length) {
    clampCount = 0;
    vector[0] = vector[1] = 0;
    const double l = IsLower(index) ? -length : length;
    const int32_t axis = Direction(index);
    if (count == 6 && axis == 1) {
        // In a 3D legend the y bar runs diagonally; 0.707 in each component keeps its length near
        // l.
        vector[0] = vector[1] = 0.707 * l;
    } else {
        vector[axis == 0 ? 0 : 1] = l;
    }
    // The vector is set even when the result says that this entry has no bar.
    return (mask >> index) & 1;
}

void ErrorBarSet::SetArrow(double dx, double dy) {
    vector[0] = dx;
    vector[1] = dy;
    clampCount = 0;
}

bool ErrorBarSet::ArrowHead(double x, double y, double aspect) {
    DblPoint p[4];
    if (!ArrowHeadPoints(x, y, vector[0], vector[1], capX, back, capY, aspect, p)) return false;
    for (int32_t j = 0; j < 4; ++j) {
        head[2 * j] = p[j].x;
        head[2 * j + 1] = p[j].y;
    }
    return true;
}

void ErrorBarSet::DrawAt(Diagram& diagram, const Arry* const* points, int32_t i, double width,
                         double height) {
    DiagramLayout& d = LayoutOf(diagram);
    const double x = points[0]->Value1D(i) * width + d.originX;
    const double y = points[1]->Value1D(i) * height + d.originY;
    if (step == kBarsVectors) {
        if (!VectorAt(points, i, width, height)) return;
        d.MoveTo(x, y);
        d.LineRel(vector[0], vector[1]);
        // A vector cut at the border gets no head, because its drawn end is not the real one.
        if (clampCount != 0 || d.symbolScale == 0) return;
        if (!ArrowHead(x, y, d.DeviceScale())) return;
        const DblPoint p[4] = {
            {head[0], head[1]}, {head[2], head[3]}, {head[4], head[5]}, {head[6], head[7]}};
        d.Polyline(p, 4, true);
        return;
    }
    // BarAt and the caps read the member index, so it serves as the loop variable and is restored
    // afterwards.
    const int32_t current = index;
    for (index = 0; index < count; ++index) {
        if (!BarAt(points, i)) continue;
        d.MoveTo(x, y);
        d.LineRel(vector[0] * width, vector[1] * height);
        if (d.symbolScale == 0 || clampCount != 0) continue;
        const double cx = CapX(), cy = CapY();
        // The pen stands at the end of the bar: it moves out by half a cap and draws the full cap
        // back through that end.
        d.MoveRel(cx, cy);
        d.LineRel(-2 * cx, -2 * cy);
    }
    index = current;
}
