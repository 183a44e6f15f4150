// Dimension descriptors and size lists of the typed array.
#include "core/arrays/arry_dim.h"

#include "core/arrays/arry.h"

bool ArryDim::StepFixed(int32_t delta) {
    if (!IsFixed() || stride == 0 || step == 0) return false;
    const uint64_t current = ((uint64_t(fixed) - 1) / stride - start) / step;
    const int64_t moved = int64_t(current) + delta;
    if (moved < 0 || moved > int64_t(UINT32_MAX)) return false;
    if (uint64_t(moved) >= count) return false;
    fixed = (start + step * uint32_t(moved)) * stride + 1;
    return true;
}

void ArryShape::Init(int32_t n) {
    Free();
    if (n < 0) n = 0;
    count = n;
    sizes = n <= 2 ? inlineSizes : new int32_t[n];
    for (int32_t i = 0; i < n; ++i)
        sizes[i] = 0;
}

void ArryShape::FromArry(const Arry& array) {
    Init(array.NumDims());
    array.GetCounts(sizes);
}

void ArryShape::FromDescriptors(const Arry& array, bool markFixed) {
    Init(array.DescCount());
    if (markFixed) {
        array.GetExtentsFixed(sizes);
    } else {
        array.GetExtents(sizes);
    }
}

void ArryShape::CopyFrom(const ArryShape& other) {
    if (this == &other) return;
    Init(other.count);
    for (int32_t i = 0; i < count; ++i)
        sizes[i] = other.sizes[i];
}

bool ArryShape::Equal(const ArryShape& other) const {
    if (count != other.count) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (sizes[i] != other.sizes[i]) return false;
    }
    return true;
}

void ArryShape::Free() {
    if (count > 2) delete[] sizes;
    count = 0;
    sizes = inlineSizes;
}
