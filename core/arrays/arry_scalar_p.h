// Private to the scalar operation's sources: the walk over the rows of the last
// real dimension (the unit of the index results, searches, gap filling and
// printing), and the entries of the code families kept in their own sources.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_walk.h"

#include <cstdint>

// True when the array has real dimensions and a block to walk.
inline bool ArryHasElements(const Arry& array) {
    return array.Descriptors() != nullptr && array.Data() != nullptr && array.NumDims() > 0;
}

// Visits the rows along the last real dimension of the view in element order
// (dimension 0 slowest), never merging rows: row(ptr, byteStep, count, index)
// with `index` the view positions of the real dimensions in front of the last.
// A row function returning false ends the walk; returns false then.
template <class RowFn> bool ArryForEachRow(const ArryStrided& view, RowFn&& row) {
    if (view.n <= 0) return true;
    const int32_t inner = view.n - 1;
    int32_t index[Arry::kMaxDims] = {};
    char* p = view.base;
    for (;;) {
        if (!row(p, view.step[inner], view.count[inner], static_cast<const int32_t*>(index)))
            return false;
        int32_t k = inner - 1;
        for (; k >= 0; --k) {
            if (++index[k] < view.count[k]) {
                p += view.step[k];
                break;
            }
            p -= view.step[k] * (view.count[k] - 1);
            index[k] = 0;
        }
        if (k < 0) return true;
    }
}

// Codes 8 to 15, 35 and 36 (arry_reduce.cpp).
void ArryScalarReduce(const Arry& array, int32_t code, void* scalar, const void* data);
// Codes 1000 to 1053 (arry_search.cpp).
void ArryScalarConditional(Arry& array, int32_t code, void* scalar);
// Code 1 (arry_print.cpp): prints the view with `format` through the installed
// function; does nothing when none is installed.
void ArryScalarPrint(const Arry& array, const char* format);
// Codes 16 and 17 (arry_raw_io.cpp).
void ArryScalarRawTransfer(const Arry& array, bool write, void* scalar, void* data);
// Code 23 (arry_reverse.cpp).
void ArryScalarReverse(Arry& array, int32_t d);

// The value an element is ranked by among the extremes of a row: a complex number
// by its squared magnitude.
template <class T> inline auto ArryOrderKey(const T& x) {
    if constexpr (kArryIsComplex<T>) {
        return ArryNorm2(x);
    } else {
        return x;
    }
}
