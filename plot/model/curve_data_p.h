// Helpers that the curve data sources share: array values as plain doubles and
// back, and the display polynomial's value.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_element.h"

#include <cstdint>
#include <vector>

class Curve;

// The view's elements as doubles, in the element order of a compact copy; empty
// for an array without elements.
std::vector<double> DoubleValues(const Arry& array);
// Calls visit(v) with each of the view's elements as a double, in the order of
// DoubleValues, reading them where they lie (no copy of the data). Complex
// elements are refused as DoubleValues refuses them.
template <class Visit> void ForEachDoubleValue(const Arry& array, Visit&& visit) {
    if (!array.Descriptors() || !array.Data() || array.NumDims() == 0 || array.Count() == 0) return;
    if (array.Type() == kArryComplex) {
        for (double v : DoubleValues(array))
            visit(v);
        return;
    }
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        ArryWalk(ArryStrided(array), [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step)
                visit(ArryConvert<double>(*reinterpret_cast<const T*>(p)));
        });
    });
}
// A compact one-dimensional double array holding the values.
void DoubleArray(Arry& out, const std::vector<double>& values);
// The compact double array in place of a view (data of its own when shared).
void MakeCompactDouble(Arry& array);
// The array of an already resolved extra slot shaped like the axis data of the
// curve in a diagram of `dims` dimensions; false when the slot holds none.
bool ShapedExtraArray(const Curve& curve, int32_t resolvedSlot, int32_t dims, Arry& out);
