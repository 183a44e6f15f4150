// Conversions between the optics evaluation's arrays and plain vectors.
#include "optics/optics_values.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/optics_evaluation.h"

// Moves data between the evaluation's arrays and plain vectors, so that numerical loops can work
// on doubles of a known length. The point count of the abscissa is the yardstick: it is 0 unless
// the abscissa is one-dimensional, and the strict reader throws on an array that does not match
// the count passed in.
size_t PointCount(const OpticsEvaluation& eval) {
    const Arry& x = eval.data.X;
    return x.NumDims() == 1 ? static_cast<size_t>(x.Length()) : 0;
}

Values Wavenumbers(const OpticsEvaluation& eval) {
    const Arry& x = eval.data.X;
    const size_t points = PointCount(eval);
    Values nu(points);
    const bool spectral = eval.kind == kMeasureSpectral;
    for (size_t i = 0; i < points; ++i)
        nu[i] = spectral ? x.Value1D(static_cast<int32_t>(i)) : eval.fixedWavenumber;
    return nu;
}

Values ReadArray(const Arry& a, size_t points) {
    const int32_t length = a.NumDims() == 1 ? a.Length() : 0;
    if (static_cast<size_t>(length) != points)
        throw ArryError(ArryError::kUnequalSizes, &a, length);
    return ReadValues(a);
}

Values ReadValues(const Arry& a) {
    const int32_t length = a.NumDims() == 1 ? a.Length() : 0;
    Values v(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i)
        v[static_cast<size_t>(i)] = a.Value1D(i);
    return v;
}

// With 4 points, one value 3.5 becomes four times 3.5, while an array of two values still throws.
Values ReadSpread(const Arry& a, size_t points) {
    if (a.NumDims() == 1 && a.Length() == 1 && points != 1) return Values(points, a.Value1D(0));
    return ReadArray(a, points);
}

// An array that already has the right type and length is overwritten in place; only another shape
// is rebuilt.
void WriteArray(Arry& a, const Values& v) {
    if (a.Type() != kArryDouble || a.NumDims() != 1 || a.Length() != static_cast<int32_t>(v.size()))
        a.Construct1D(kArryDouble, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.At1D<double>(static_cast<int32_t>(i)) = v[i];
}

Arry ToArry(const Values& v) {
    Arry a;
    WriteArray(a, v);
    return a;
}
