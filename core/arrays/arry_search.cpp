// The conditional families of the scalar operation: replace where a condition
// holds, find the first element meeting it (or not equal to its row's extreme),
// and fill runs meeting it from their good neighbours.
#include "core/arrays/arry_scalar_p.h"

#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_scalar_test.h"

#include <cmath>
#include <cstring>

namespace {

// The reference of conditions 10 to 13: the minimum or maximum of the whole view
// by the reductions (NaN skipped), as a squared magnitude for complex arrays.
template <class T> ArryScalarRef<T> ViewExtreme(Arry& array, int32_t k) {
    if (k < kArryScalarCondIsMin) return ArryScalarRef<T>{};
    T extreme{};
    const bool max = k >= kArryScalarCondIsMax;
    ArryScalarOp(array, max ? kArryMax : kArryMin, &extreme, nullptr);
    if constexpr (kArryIsComplex<T>) {
        return ArryNorm2(extreme);
    } else {
        return extreme;
    }
}

template <int32_t K, class T>
void Replace(const ArryStrided& view, const T& s, ArryScalarRef<T> ref) {
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        for (int32_t i = 0; i < n; ++i, p += step) {
            T& x = *reinterpret_cast<T*>(p);
            if (ArryScalarTest<K>(x, ref)) x = s;
        }
    });
}

template <int32_t K, class T> void FindFirst(const ArryStrided& view, void* scalar) {
    ArryForEachRow(view, [scalar](char* p, int64_t step, int32_t n, const int32_t*) {
        for (int32_t i = 0; i < n; ++i, p += step) {
            if (ArryScalarTest<K>(*reinterpret_cast<const T*>(p), ArryScalarRef<T>{})) {
                std::memcpy(scalar, &i, sizeof(i));
                return false; // the first hit ends the whole search
            }
        }
        return true;
    });
}

template <class T> inline bool IsNaNElem(const T& x) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::isnan(x);
    } else {
        return false;
    }
}

// Per row, the index of the first element not equal to the row's minimum (or,
// with Max, maximum): leading NaN are passed over, the first remaining element v is
// the reference; when a later element is beyond v (smaller for the minimum), v
// itself is the answer, else the first element on the other side of v. A row
// whose other elements all equal v (or are NaN) leaves the result.
template <bool Max, class T> void FirstNotExtreme(const ArryStrided& view, void* scalar) {
    ArryForEachRow(view, [scalar](char* p, int64_t step, int32_t n, const int32_t*) {
        const auto at = [&](int32_t i) -> const T& {
            return *reinterpret_cast<const T*>(p + i * step);
        };
        int32_t j = 0;
        while (j < n && IsNaNElem(at(j)))
            ++j;
        if (j >= n) return true;
        const auto v = ArryOrderKey(at(j));
        int32_t other = -1;
        for (int32_t i = j + 1; i < n; ++i) {
            const auto k = ArryOrderKey(at(i));
            if (Max ? k > v : k < v) {
                std::memcpy(scalar, &j, sizeof(j));
                return true;
            }
            if (other < 0 && (Max ? k < v : k > v)) other = i;
        }
        if (other >= 0) std::memcpy(scalar, &other, sizeof(other));
        return true;
    });
}

// The mean of two good neighbours in the element type (integers: the exact sum
// halved with truncation toward zero).
template <class T> inline T Mean(T a, T b) {
    if constexpr (kArryIsInteger<T>) {
        return T((int64_t(a) + int64_t(b)) / 2);
    } else {
        return (a + b) / T(2);
    }
}

template <int32_t K, class T> void FillGaps(const ArryStrided& view, ArryScalarRef<T> ref) {
    ArryForEachRow(view, [ref](char* p, int64_t step, int32_t n, const int32_t*) {
        const auto at = [&](int32_t i) -> T& { return *reinterpret_cast<T*>(p + i * step); };
        const auto fill = [&](int32_t from, int32_t to, T v) {
            for (int32_t i = from; i < to; ++i)
                at(i) = v;
        };
        int32_t runStart = -1;
        bool haveGood = false;
        T good{};
        for (int32_t i = 0; i < n; ++i) {
            const T x = at(i);
            if (ArryScalarTest<K>(x, ref)) {
                if (runStart < 0) runStart = i;
                continue;
            }
            if (runStart >= 0) fill(runStart, i, haveGood ? Mean(good, x) : x);
            runStart = -1;
            good = x;
            haveGood = true;
        }
        if (runStart >= 0 && haveGood) fill(runStart, n, good);
        return true;
    });
}

template <class T> void Conditional(Arry& array, int32_t code, void* scalar) {
    const int32_t family = code < kArryFindIf     ? kArryReplaceIf
                           : code < kArryFillGaps ? kArryFindIf
                                                  : kArryFillGaps;
    const int32_t k = code - family;
    if (k >= kArryScalarCondCount) return;
    const ArryStrided view(array);
    if (family == kArryFindIf) {
        if (k == kArryScalarCondIsMin || k == kArryScalarCondIsMax) {
            ArryScalarOp(array, k == kArryScalarCondIsMin ? kArryMinIndex : kArryMaxIndex, scalar,
                         nullptr);
        } else if (k == kArryScalarCondNotMin) {
            FirstNotExtreme<false, T>(view, scalar);
        } else if (k == kArryScalarCondNotMax) {
            FirstNotExtreme<true, T>(view, scalar);
        } else {
            ArryScalarTestDispatch(
                k, [&](auto kTag) { FindFirst<decltype(kTag)::value, T>(view, scalar); });
        }
        return;
    }
    if (family == kArryReplaceIf) {
        if (kArryIsComplex<T> && k == kArryScalarCondNegative) return;
        T s;
        std::memcpy(&s, scalar, sizeof(T));
        const ArryScalarRef<T> ref = ViewExtreme<T>(array, k);
        ArryScalarTestDispatch(k,
                               [&](auto kTag) { Replace<decltype(kTag)::value, T>(view, s, ref); });
        return;
    }
    // Gap filling: conditions 0 to 5 only on the floating types, none on complex.
    if constexpr (kArryIsComplex<T>) {
        return;
    } else {
        if (kArryIsInteger<T> && k <= kArryScalarCondFinite) return;
        const ArryScalarRef<T> ref = ViewExtreme<T>(array, k);
        ArryScalarTestDispatch(k,
                               [&](auto kTag) { FillGaps<decltype(kTag)::value, T>(view, ref); });
    }
}

} // namespace

void ArryScalarConditional(Arry& array, int32_t code, void* scalar) {
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        Conditional<T>(array, code, scalar);
    });
}
