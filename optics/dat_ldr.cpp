// The operations of the loader record that every measurement reader fills.
#include "optics/dat_ldr.h"

#include "optics/optics_values.h"

#include <algorithm>

namespace {

// An empty result leaves an empty array (an array of no elements cannot be made).
void Store(Arry& a, const Values& v) {
    if (v.empty())
        a = Arry();
    else
        WriteArray(a, v);
}

} // namespace

void DatLdr::Reset() {
    Clear();
    noZ = 0;
    dataType2 = -1;
    fileKind = 0;
    result = kResultPending;
    takeOverMode = 0;
    dataType[0] = dataType[1] = kNoDataType;
    unitCode = kUnitEv;
    photonEnergy = 0.0;
    angle = 0.0;
    abscissaKind = kOverWavelength;
    copyOnRange = 1;
    layers.Clear();
    settings.reset();
    ambient[0] = ambient[1] = 1.0;
    substrateIndex = 1.52;
    substrateFlag = 0;
    caption[0].Free();
    caption[1].Free();
    message.Free();
}

void DatLdr::SetAbscissaRamp(double a, double b, bool wavelengths) {
    const Values y = ReadValues(Y);
    const size_t n = y.size();
    Values x(n);
    for (size_t i = 0; i < n; ++i) {
        const double v =
            n > 1 ? a + (b - a) * static_cast<double>(i) / static_cast<double>(n - 1) : a;
        x[i] = wavelengths ? 1e7 / v : v;
    }
    Store(X, x);
}

void DatLdr::SetSiliconSubstrate() {
    substrateFlag = 1;
    substrateIndex = 3.41;
}

void DatLdr::SetRange(int32_t start, int32_t count, int32_t step) {
    // The arrays are always taken as private copies: a cut of a shared view
    // would otherwise reach the data it was read from.
    const int64_t first = std::max<int32_t>(start, 0);
    const int64_t stride = step > 0 ? step : 1;
    Arry* arrays[3] = {&X, &Y, &Z};
    for (Arry* a : arrays) {
        if (a->NumDims() != 1) continue;
        const Values v = ReadValues(*a);
        Values cut;
        const int64_t size = static_cast<int64_t>(v.size());
        for (int64_t i = first;
             i < size && (count <= 0 || static_cast<int64_t>(cut.size()) < count); i += stride)
            cut.push_back(v[static_cast<size_t>(i)]);
        Store(*a, cut);
    }
    copyOnRange = 0;
}
