// Flattening of array views for the engine's row walk, and the trailing-shape test.
#include "core/arrays/arry_walk.h"

ArryStrided::ArryStrided(const Arry& array) {
    base = array.Data();
    const ArryDim* dims = array.Descriptors();
    for (int32_t k = 0; k < array.DescCount(); ++k) {
        const ArryDim& d = dims[k];
        if (d.IsFixed()) {
            base += d.FixedOffset();
            continue;
        }
        base += int64_t(d.start) * d.stride;
        count[n] = int32_t(d.count);
        step[n] = d.ByteStep();
        ++n;
    }
}

ArryStrided ArryStrided::Flat(char* base, int32_t count, int64_t byteStep) {
    ArryStrided view;
    view.base = base;
    view.n = 1;
    view.count[0] = count;
    view.step[0] = byteStep;
    return view;
}

int32_t ArryTrailingMismatch(const Arry& target, const Arry& operand) {
    const int32_t n = target.NumDims();
    const int32_t m = operand.NumDims();
    if (m > n) return m;
    int32_t counts[Arry::kMaxDims];
    operand.GetCounts(counts);
    const ArryDim* dims = target.Descriptors();
    int32_t real = 0;
    for (int32_t k = 0; k < target.DescCount(); ++k) {
        if (dims[k].IsFixed()) continue;
        const int32_t j = real++ - (n - m);
        if (j >= 0 && int32_t(dims[k].count) != counts[j]) return k + 1;
    }
    return 0;
}

void ArryCheckTrailing(const Arry& target, const Arry& operand) {
    const int32_t value = ArryTrailingMismatch(target, operand);
    if (value != 0) throw ArryError(ArryError::kIncompatibleShapes, &target, value);
}
