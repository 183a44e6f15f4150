// The range of a curve's data along one axis of its diagram, for the automatic
// scaling of the axes.
#include "plot/model/curve.h"

#include "core/arrays/arry.h"
#include "plot/model/curve_data.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kLogFloor = -308.0;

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

// The view's elements as doubles, in storage order of a compact copy.
std::vector<double> DoubleValues(const Arry& array) {
    std::vector<double> out;
    if (array.NumDims() == 0 || array.Count() == 0) return out;
    Arry values;
    values.CopyConstruct(array, kArryDouble, 0);
    out.resize(size_t(values.Count()));
    if (!out.empty()) std::memcpy(out.data(), values.FirstPtr(), out.size() * sizeof(double));
    return out;
}

double Positive(double a) {
    return a > 0 ? a : 0;
}

double Negative(double a) {
    return a < 0 ? a : 0;
}

} // namespace

// Moves the values to the lower (side 0) or upper (side 1) end of the curve's
// error bars or vectors along the axis. False when no extra field serves that
// side, or when its array does not match the values element by element.
bool Curve::ApplyExtraValues(int32_t axis, int32_t side, int32_t dims,
                             std::vector<double>& values) const {
    if (extraKind < 0) return false;
    const bool vectors = extraKind > 0;
    const int32_t slot = vectors ? ResolveExtraSlot(ExtraFieldIndex(axis, 1), dims)
                                 : ExtraSide(ExtraFieldIndex(axis, side), dims);
    if (slot < 0) return false;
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
        if (!extra.array) return false;
        const std::vector<double> a = DoubleValues(*extra.array);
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
    const d3DPtrSet& arrays = DataArrays();
    const Arry* source = nullptr;
    std::vector<double> values;
    if (dims >= 3) {
        if (dataKind == 3) {
            source = DataArray(axis);
        } else if (axis == 1) {
            // The depth of a flat curve is its section position; a relative one
            // depends on the axis itself and gives no range.
            if (sectionMode == -2) return false;
            values.push_back(double{sectionPos});
        } else {
            // X along the first axis, the Y values along the vertical one.
            source = arrays.Slot(axis == 0 ? 0 : 1);
        }
    } else if (dataKind == 3) {
        if (axis == 0) {
            source = DataArray(0);
        } else if (axis == 1) {
            // A flat view of spatial data shows Z: all of it when every section is
            // drawn or when Z is a plain list of values.
            const Arry* z = arrays.Slot(2);
            if (!z || !(sectionMode == -3 || z->NumDims() == 1)) return false;
            source = z;
        }
    } else if (axis < 2) {
        source = DataArray(axis);
    }
    if (source) values = DoubleValues(*source);

    ValueScan plain;
    for (double v : values)
        plain.Add(v);
    if (!plain.any) return false;

    // The ends of error bars and vectors widen the range on their side.
    ValueScan low = plain;
    ValueScan high = plain;
    if (withExtras) {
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
        minimum = kLogFloor;
        maximum = kLogFloor;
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
