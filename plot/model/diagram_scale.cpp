// Automatic scaling of a diagram's axes to the data of its curves, the spreading of
// a reference axis's scale to the axes linked to it, and the conversions of values
// through the axes of a curve.
#include "plot/model/diagram_scaling.h"

#include "plot/model/diagram.h"
#include "plot/model/scale_type_change.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"
#include "plot/model/curve.h"

#include <algorithm>
#include <cmath>

namespace {

// Curve masks have 16 bits; the scaling looks at the first 15 groups.
constexpr int32_t kScaledGroups = 15;
// Masks built in AutoScaleAxis use bits 0 to 14 only, so this value cannot be confused with one of
// them and can be tested by equality.
constexpr uint32_t kAllGroups = 0xFFFFFFFFu;

// Draw-status code and operation of a failed axis computation.
constexpr int32_t kAxisComputeCode = 320;
// Index into the operation names of DrawStatus, so it has to change if that table is reordered.
constexpr int32_t kAxisComputeOperation = 2; // "Berechnen der Achse"

} // namespace

// An id is kind + 3 * group: id 7 is kind 1 of group 2. Null means success as well as nothing to
// scale (no curve, negative id, kind not in use, no such axis). An error text belongs to the
// diagram's draw status.
const char* DiagramScaling::AutoScaleAxis(int32_t id, bool fitFlag, bool withExtras) {
    Diagram& d = Self();
    if (!d.firstCurve || id < 0) return nullptr;
    const int32_t kind = id % 3;
    if (kind >= d.KindsInUse()) return nullptr;
    Axis* axis = d.AxisById(id);
    if (!axis) return nullptr;
    try {
        // The curves that count: those of the axis's group and of the groups
        // whose axis of this kind links to it; when none has curves, the previous
        // group's, and so on.
        const int32_t n = std::min(d.axisGroups.Count(), kScaledGroups);
        // Axes of group 15 and later start the search at group 14. Their own curves can still be
        // matched by the CurveAxis comparison below.
        int32_t g = std::min(id / 3, kScaledGroups - 1);
        uint32_t mask = 0;
        Curve* start = nullptr;
        // Goes back one group at a time and wraps round: with n = 3 and g = 1 the order is 1, 0,
        // 2. Each group is tried once at most.
        for (int32_t tries = 0; tries < n && !start; ++tries) {
            mask = 1u << g;
            for (int32_t k = 1; k < n; ++k) {
                const int32_t l = (g + k) % n;
                const Axis* other = d.AxisAt(kind, l);
                // Links hold the target id plus 1, leaving 0 for none: a link to id 7 is stored as
                // 8. Only direct links are tested here, not chains.
                if (other && other->link == kind + 3 * g + 1) mask |= 1u << l;
            }
            for (Curve* c = d.firstCurve; c; c = c->next) {
                // The second test catches a curve that is drawn on this axis although its group
                // bits do not say so.
                if ((c->axisGroupMask & mask) || d.CurveAxis(kind, c) == axis) {
                    start = c;
                    break;
                }
            }
            if (!start) g = g == 0 ? n - 1 : g - 1;
        }
        if (!start) {
            // No group has a curve on this axis, so every curve with a nonzero group mask is taken
            // instead.
            start = d.firstCurve;
            mask = kAllGroups;
        }

        const int32_t dims = d.diagramType == kDiagram2D ? 2 : 3;
        bool found = false;
        double low = 0;
        double high = 0;
        for (Curve* c = start; c; c = c->next) {
            // The same test as in the search above, so the curves before start need no second
            // look.
            const bool counts =
                mask == kAllGroups ? c->axisGroupMask != 0 : (c->axisGroupMask & mask) != 0;
            if (!counts && d.CurveAxis(kind, c) != axis) continue;
            double a = 0;
            double b = 0;
            if (!c->DataRange(kind, dims, a, b, withExtras, LogBit(c, kind))) continue;
            // The first range replaces the initial zeros, which would otherwise widen the result:
            // 5 to 9 and 3 to 7 give 3 to 9, not 0 to 9.
            if (!found || a < low) low = a;
            if (!found || b > high) high = b;
            found = true;
        }
        axis->FitRange(low, high, fitFlag);
    } catch (const AnyError& error) {
        // SetAt ignores an entry that is not more severe than the current one, so an earlier error
        // would hide this one without Clear. The id is passed as the number and shown plus 1: id 4
        // reads "Achse 5".
        d.drawStatus.Clear();
        d.drawStatus.SetAt(kAxisComputeCode, 3, kAxisComputeOperation, id, error.Message(), id);
        return d.drawStatus.Text();
    }
    return nullptr;
}

const char* DiagramScaling::AutoScaleAxisIfFree(int32_t id, bool fitFlag) {
    Diagram& d = Self();
    Axis* axis = d.AxisById(id);
    if (!axis) return nullptr;
    // A link to itself makes an axis its own reference.
    if (axis->link != 0 && axis->link != id + 1) return nullptr;
    if (d.diagramType == kDiagramContour && id % 3 < 2) {
        const char* error = AutoScaleAxis(id, false, true);
        if (!error) axis->RefreshTicks();
        return error;
    }
    return AutoScaleAxis(id, fitFlag, true);
}

// Steps through the same kind from the given id upwards: id 4 scales 4, 7, 10 and so on, so groups
// before the starting one are left out. The first error ends the loop, but the links are still
// resolved.
const char* DiagramScaling::AutoScaleKind(int32_t id, bool fitFlag) {
    Diagram& d = Self();
    const char* error = nullptr;
    for (int32_t i = id; i >= 0 && d.axisGroups.IsValidGroup(i / 3) && !error; i += 3)
        error = AutoScaleAxisIfFree(i, fitFlag);
    ResolveAxisLinks();
    return error;
}

const char* DiagramScaling::AutoScaleGroup(int32_t group, bool fitFlag) {
    const char* error = nullptr;
    for (int32_t kind = 0; kind < 3 && !error && group >= 0; ++kind)
        error = AutoScaleAxisIfFree(kind + 3 * group, fitFlag);
    ResolveAxisLinks();
    return error;
}

const char* DiagramScaling::AutoScaleAll(bool fitFlag) {
    Diagram& d = Self();
    const char* error = nullptr;
    for (int32_t id = 0; d.axisGroups.IsValidGroup(id / 3) && !error; ++id)
        error = AutoScaleAxisIfFree(id, fitFlag);
    ResolveAxisLinks();
    return error;
}

// Has to run after the scaling, because AutoScaleAxisIfFree leaves linked axes alone. Each copy is
// taken from the root that FollowAxisLink finds and not from the next axis in the chain, and g
// must advance with the list to give the right ids.
void DiagramScaling::ResolveAxisLinks() {
    Diagram& d = Self();
    const int32_t kinds = d.KindsInUse();
    int32_t g = 0;
    for (AxisGroup* group = d.axisGroups.First(); group; group = group->next, ++g) {
        for (int32_t kind = 0; kind < kinds; ++kind) {
            Axis* axis = group->axes[kind];
            if (!axis || axis->link == 0) continue;
            const Axis* root = d.FollowAxisLink(kind + 3 * g, false, false);
            if (root && root != axis) axis->CopyScaleFrom(*root);
        }
    }
}

// Conversions through a curve's axes -----------------------------------------------

uint32_t DiagramScaling::LogMask(const Curve* curve) const {
    // Bit k stands for kind k: log-mapped axes of kinds 0 and 2 give 1 + 4 = 5.
    const Diagram& d = Self();
    if (!curve) return 0;
    uint32_t mask = 0;
    for (int32_t kind = 0; kind < d.KindsInUse(); ++kind) {
        const Axis* axis = d.CurveAxis(kind, curve);
        if (axis && axis->IsLogMapped()) mask |= 1u << kind;
    }
    return mask;
}

uint32_t DiagramScaling::LogBit(const Curve* curve, int32_t kind) const {
    const Diagram& d = Self();
    if (!curve || kind < 0 || kind > 2) return 0;
    const Axis* axis = d.CurveAxis(kind, curve);
    return axis && axis->IsLogMapped() ? 1u << kind : 0;
}

namespace {
// The mask a conversion uses: -1 stands for the axis's own log bit.
uint32_t ResolveMask(int32_t mask, const Axis* axis, int32_t kind) {
    // Any mask other than -1 is passed on unchanged. The check of kind keeps the shift within the
    // three axis bits.
    if (mask != -1) return uint32_t(mask);
    return axis && axis->IsLogMapped() && kind >= 0 && kind < 3 ? 1u << kind : 0;
}
} // namespace

// The reverse order of ValueToFraction: first the axis, then the power of ten. On an unreversed
// log axis with limits 0 and 3, the fraction 2/3 gives 2 and then 100.
double DiagramScaling::FractionToValue(int32_t kind, const Curve* curve, double x,
                                       int32_t mask) const {
    const Diagram& d = Self();
    const Axis* axis = d.CurveAxis(kind, curve);
    if (!axis) return x;
    const double v = axis->FractionToValue(x);
    if (mask == 0) return v;
    // Without a curve, -1 resolves to no logarithm even if an axis was found; an explicit mask
    // still applies.
    return Exp10IfKind(v, kind, ResolveMask(mask, curve ? axis : nullptr, kind));
}

double DiagramScaling::ValueToFraction(int32_t kind, const Curve* curve, double x,
                                       int32_t mask) const {
    const Diagram& d = Self();
    const Axis* axis = d.CurveAxis(kind, curve);
    // The logarithm comes first because a log-mapped axis keeps its limits as exponents. It is
    // applied for an explicit mask even when there is no axis.
    if (mask != 0) x = Log10IfKind(x, kind, ResolveMask(mask, curve ? axis : nullptr, kind));
    return axis ? axis->ValueToFraction(x) : x;
}

void DiagramScaling::ArrayValueToFraction(int32_t kind, const Curve* curve, Arry& array,
                                          int32_t mask) const {
    const Diagram& d = Self();
    const Axis* axis = d.CurveAxis(kind, curve);
    if (mask != 0) ArrayLog10IfKind(array, kind, ResolveMask(mask, curve ? axis : nullptr, kind));
    if (axis) axis->ArrayValueToFraction(array);
}

void DiagramScaling::ValuesToFractions(int32_t kind, const Curve* curve, const Arry& values,
                                       Arry& out) const {
    const Diagram& d = Self();
    const Axis* axis = d.CurveAxis(kind, curve);
    // Anything but a one-dimensional double array without logarithm is first copied as double, so
    // that the in-place conversion cannot touch the source.
    if (ResolveMask(-1, curve ? axis : nullptr, kind) != 0 || values.NumDims() != 1 ||
        values.Type() != kArryDouble) {
        Arry copy;
        copy.CopyConstruct(values, kArryDouble, 0);
        ArrayValueToFraction(kind, curve, copy, -1);
        out = std::move(copy);
        return;
    }
    const int32_t n = values.Length();
    Arry made;
    made.Construct1D(kArryDouble, n);
    // The step counts bytes, not elements, which is why the source is walked with a char pointer.
    int64_t step = 0;
    const char* from = values.FirstPtr(&step);
    auto* to = reinterpret_cast<double*>(made.FirstPtr());
    if (axis) {
        // As the array operations do it: the start subtracted, then divided by
        // the span (one rounding each).
        const double lo = axis->reversed ? axis->rangeMax : axis->rangeMin;
        const double span = axis->Span();
        if (step == int64_t(sizeof(double))) {
            // Contiguous values (the usual case) in a loop the compiler vectorises.
            const auto* v = reinterpret_cast<const double*>(from);
            for (int32_t i = 0; i < n; ++i)
                to[i] = (v[i] - lo) / span;
        } else {
            for (int32_t i = 0; i < n; ++i, from += step)
                to[i] = (*reinterpret_cast<const double*>(from) - lo) / span;
        }
    } else {
        for (int32_t i = 0; i < n; ++i, from += step)
            to[i] = *reinterpret_cast<const double*>(from);
    }
    // The output is assigned only after the last read of the source, and it keeps its old content
    // if making the new array throws.
    out = std::move(made);
}

// Meant for lengths, not positions, since the axis start is not subtracted: 2 on a span of 8 gives
// 0.25.
double DiagramScaling::ScaleBySpan(int32_t kind, const Curve* curve, double x) const {
    const Diagram& d = Self();
    const Axis* axis = d.CurveAxis(kind, curve);
    return axis ? x / axis->Span() : 0;
}

Diagram& DiagramScaling::Self() {
    // Only a diagram holds the scaling part (the constructor is protected).
    return static_cast<Diagram&>(*this);
}

const Diagram& DiagramScaling::Self() const {
    return static_cast<const Diagram&>(*this);
}

DiagramScaling& ScalingOf(Diagram& diagram) {
    return diagram;
}

const DiagramScaling& ScalingOf(const Diagram& diagram) {
    return diagram;
}

// Changes of scale type ------------------------------------------------------------

const char* ChangeScaleType(Diagram& d, int32_t id, int32_t type, int32_t logMapped,
                            bool withExtras) {
    Axis* axis = d.AxisById(id);
    if (!axis) return nullptr;
    const bool wasMapped = axis->IsLogMapped();
    // Must be decided before SetScaleType, while the axis still answers for its old type. A
    // negative logMapped leaves the choice to this line.
    if (logMapped < 0 && type > 2 && !axis->IsLogarithmic()) logMapped = 1;
    axis->SetScaleType(type, logMapped);
    if (axis->IsLogMapped() == wasMapped) return nullptr;
    double low = axis->rangeMin, high = axis->rangeMax;
    if (wasMapped) {
        // Mapped limits are exponents: 0 and 3 become 1 and 1000.
        low = Exp10(low);
        high = Exp10(high);
    } else {
        // Limits at or below zero have no logarithm: the decades below the upper
        // limit (or the first decade) stand in.
        high = high > 0 ? std::log10(high) : 1;
        // Needs the converted upper limit: 0 to 1000 becomes 1 to 3, and -5 to 0 becomes -1 to 1.
        low = low > 0 ? std::log10(low) : high - 2;
    }
    // A large exponent can overflow to infinity in Exp10; such limits, or equal ones, are not set.
    if (std::isfinite(low) && std::isfinite(high) && low != high) {
        axis->SetLimits(low, high);
        axis->RefreshTicks();
    }
    // Without curves this call changes nothing, and the limits converted above remain.
    return d.AutoScaleAxis(id, true, withExtras);
}
