// Cell values and value arrays.
#include "datafiles/excelio/cell_value.h"

// A negative n gives an empty array.
std::shared_ptr<CellArray> CellArray::Make1D(int32_t n, int32_t lowerBound) {
    auto a = std::make_shared<CellArray>();
    a->dims = 1;
    a->lower[0] = lowerBound;
    a->count[0] = n < 0 ? 0 : n;
    a->elements.resize(size_t(a->count[0]));
    return a;
}

const CellValue* CellArray::At(int32_t row, int32_t column) const {
    // Widened to 64 bits so that subtracting the lower bound cannot overflow.
    const int64_t r = int64_t(row) - lower[0];
    if (r < 0 || r >= count[0]) return nullptr;
    // One-dimensional arrays ignore the column.
    if (dims == 1) return &elements[size_t(r)];
    const int64_t c = int64_t(column) - lower[1];
    if (c < 0 || c >= count[1]) return nullptr;
    // With three columns, r = 2 and c = 1 give element 2 * 3 + 1 = 7.
    return &elements[size_t(r * count[1] + c)];
}

CellValue* CellArray::At(int32_t row, int32_t column) {
    return const_cast<CellValue*>(static_cast<const CellArray*>(this)->At(row, column));
}
