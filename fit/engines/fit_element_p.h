// Reading one data element of any array type as a double, for the fit engines'
// data walks.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"

#include <cstring>
#include <limits>

// The element at p of element type `type` as a double: integers and floats exactly,
// complex by its real part; NaN for a null pointer or an unknown type.
inline double FitElementValue(const char* p, int32_t type) {
    if (!p) return std::numeric_limits<double>::quiet_NaN();
    switch (type) {
    case kArryDouble:
    case kArryLongDouble:
    case kArryComplex: { // the real part comes first
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case kArryFloat: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case kArryInt32:
    case kArryLong: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case kArryInt8:
        return static_cast<int8_t>(*p);
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// The element type of an array for a data cursor: -1 when the cursor found no
// element (absent or empty array).
template <class Cursor> int32_t FitCursorType(const Arry* array, const Cursor& cursor) {
    return array && cursor.ptr ? array->Type() : -1;
}
