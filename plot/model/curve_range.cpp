// The range of a curve's data along one axis of its diagram, for the automatic
// scaling of the axes.
#include "plot/model/curve.h"

#include "core/arrays/arry.h"
#include "plot/model/curve_data.h"
#include "plot/model/curve_data_p.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double kRangeLogFloor = -308.0;

// Smallest and largest finite value, and the smallest positive one.
struct ValueScan {
    double minimum = 0;
    double maximum = 0;
    double minPositive = 0;
    bool any = false;
    bool anyPositive = false;

    void Add(double v) {
        if (!std::isfinite(v)) return;
        if (!any || v < minimum) minimum = v;
        if (!any || v > maximum) maximum = v;
        any = true;
        if (v > 0 && (!anyPositive || v < minPositive)) {
            minPositive = v;
            anyPositive = true;
        }
    }
};

double Positive(double a) {
    return a > 0 ? a : 0;
}

double Negative(double a) {
    return a < 0 ? a : 0;
}

// The extra slot that moves a curve's values along the axis to the side (as
// ApplyExtraValues takes it), or -1 when none does.
int32_t MovingExtraSlot(const Curve& c, int32_t axis, int32_t side, int32_t dims) {
    if (c.extraKind < 0) return -1;
    const int32_t slot = c.extraKind > 0 ? c.ResolveExtraSlot(Curve::ExtraFieldIndex(axis, 1), dims)
                                         : c.ExtraSide(Curve::ExtraFieldIndex(axis, side), dims);
    if (slot < 0) return -1;
    const int32_t mode = c.extras[slot].mode;
    return mode == kExtraAbsolute || mode == kExtraRelative || mode == kExtraArray ? slot : -1;
}

} // namespace

// Moves the values to the lower (side 0) or upper (side 1) end of the curve's
// error bars or vectors along the axis. False when no extra field serves that
// side, or when its array does not match the values element by element.
bool Curve::ApplyExtraValues(int32_t axis, int32_t side, int32_t dims,
                             std::vector<double>& values) const {
    const int32_t slot = MovingExtraSlot(*this, axis, side, dims);
    if (slot < 0) return false;
    const bool vectors = extraKind > 0;
    const ExtraSlot& extra = extras[slot];
    const double c = extra.constant;
    switch (extra.mode) {
    case kExtraAbsolute:
        if (vectors) {
            if ((c >= 0) != (side == 1)) return true;
            for (double& v : values)
                v += c;
            return true;
        }
        for (double& v : values)
            v += side == 0 ? -c : c;
        return true;
    case kExtraRelative:
        for (double& v : values) {
            if (vectors) {
                const double end = v * (1 + c);
                v = side == 0 ? std::fmin(v, end) : std::fmax(v, end);
            } else {
                v += (side == 0 ? -c : c) * std::fabs(v);
            }
        }
        return true;
    case kExtraArray: {
        Arry shaped;
        if (!ShapedExtraArray(*this, slot, dims, shaped)) return false;
        std::vector<double> a = DoubleValues(shaped);
        if (a.size() != values.size() && dims == 2 && sectionMode == -3 &&
            extra.array->NumDims() == 2) {
            // Every section is drawn: the values are the whole matrix, and so
            // are their errors.
            Arry whole;
            whole.CopyConstruct(*extra.array, kArryDouble, 0);
            if (swapXY) whole.Transpose();
            a = DoubleValues(whole);
        }
        if (a.size() != values.size()) return false;
        for (size_t i = 0; i < values.size(); ++i) {
            if (vectors)
                values[i] += side == 0 ? Negative(a[i]) : Positive(a[i]);
            else
                values[i] += side == 0 ? -Positive(a[i]) : Positive(a[i]);
        }
        return true;
    }
    default:
        return false;
    }
}

bool Curve::DataRange(int32_t axis, int32_t dims, double& minimum, double& maximum, bool withExtras,
                      uint32_t logMask) const {
    if (axis < 0 || axis > 2 || !data) return false;
    // The depth of a flat curve in relative mode depends on the axis itself.
    if (dims >= 3 && dataKind == 2 && axis == 1 && sectionMode == -2) return false;
    Arry source;
    if (dims >= 2 && axis == PolyCombinedAxis(dims) && polyKind > 1) {
        // The values combined with the polynomial are the ones drawn.
        Arry arrays[3];
        if (!GetArrays(arrays, dims, nullptr)) return false;
        source = std::move(arrays[axis]);
    } else if (!AxisDataView(source, axis, dims, true)) {
        return false;
    }
    // The values are scanned where they lie: a long data set is not copied.
    ValueScan plain;
    ForEachDoubleValue(source, [&plain](double v) { plain.Add(v); });
    if (!plain.any) return false;

    // The ends of error bars and vectors widen the range on their side.
    ValueScan low = plain;
    ValueScan high = plain;
    // Only a curve with error bars or vectors along the axis copies its values.
    if (withExtras && (MovingExtraSlot(*this, axis, 0, dims) >= 0 ||
                       MovingExtraSlot(*this, axis, 1, dims) >= 0)) {
        const std::vector<double> values = DoubleValues(source);
        std::vector<double> ends = values;
        if (ApplyExtraValues(axis, 0, dims, ends)) {
            low = ValueScan();
            for (double v : ends)
                low.Add(v);
        }
        ends = values;
        if (ApplyExtraValues(axis, 1, dims, ends)) {
            high = ValueScan();
            for (double v : ends)
                high.Add(v);
        }
    }

    if (!(logMask & (1u << axis))) {
        if (!high.any) high = plain;
        maximum = high.maximum;
        minimum = low.any ? low.minimum : plain.minimum;
        return true;
    }
    if (!high.any || !(high.maximum > 0)) {
        minimum = kRangeLogFloor;
        maximum = kRangeLogFloor;
        return true;
    }
    maximum = std::log10(high.maximum);
    if (low.anyPositive)
        minimum = std::log10(low.minPositive);
    else if (plain.anyPositive)
        minimum = std::log10(plain.minPositive);
    else
        minimum = maximum - 1;
    return true;
}
