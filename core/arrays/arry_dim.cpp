// Dimension descriptors and size lists of the typed array.
#include "core/arrays/arry_dim.h"

#include "core/arrays/arry.h"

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

void ArryShape::Free() {
    // A count above 2 is the only sign that sizes is on the heap, so Init has to call this before
    // it sets a new count.
    if (count > 2) delete[] sizes;
    count = 0;
    sizes = inlineSizes;
}
