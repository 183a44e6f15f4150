// Row reductions and running operations: one typed row loop per operation and
// element type, chosen once per call, writing the result strictly in sequence.
#include "core/arrays/arry_running.h"

#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_scalar_p.h"

#include <cmath>

namespace {

// Integers are added as unsigned 32-bit values, so overflow wraps instead of being undefined, and
// the sum is then cut to T's own width. With a 16-bit T, 32767 + 1 gives 32768, which is stored as
// -32768.
template <class T> inline T Add(T a, T b) {
    if constexpr (kArryIsComplex<T>) {
        return ArryComplex{a.re + b.re, a.im + b.im};
    } else if constexpr (kArryIsInteger<T>) {
        return T(int32_t(uint32_t(int32_t(a)) + uint32_t(int32_t(b))));
    } else {
        return a + b;
    }
}

template <class T> inline T Mul(T a, T b) {
    if constexpr (kArryIsComplex<T>) {
        return ArryComplex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    } else if constexpr (kArryIsInteger<T>) {
        // Going through int32_t first keeps the sign of a narrow T. -3 * 5 becomes 4294967293 * 5,
        // which modulo 2^32 is 4294967281, read back as -15.
        return T(int32_t(uint32_t(int32_t(a)) * uint32_t(int32_t(b))));
    } else {
        return a * b;
    }
}

// Strict ordering of the comparisons: complex by squared magnitude; NaN never
// compares, so it neither replaces nor is replaced.
template <class T> inline bool Less(const T& a, const T& b) {
    if constexpr (kArryIsComplex<T>) {
        // Values of equal magnitude are ties whatever their direction: 3+4i and 5 both give 25, so
        // neither is less.
        return ArryNorm2(a) < ArryNorm2(b);
    } else {
        return a < b;
    }
}

template <int32_t Code, class T> inline T Map(const T& x) {
    if constexpr (kArryIsComplex<T>) {
        if constexpr (Code == kArrySquare) {
            return ArryComplex{x.re * x.re - x.im * x.im, 2 * x.re * x.im};
        } else if constexpr (Code == kArryAbs) {
            return ArryComplex{std::hypot(x.re, x.im), 0.0};
        } else if constexpr (Code == kArryNegate) {
            return ArryComplex{-x.re, -x.im};
        } else {
            // Dividing by the magnitude keeps the direction, so 3+4i becomes 0.6+0.8i. Zero has no
            // direction and is returned as it is, which also avoids 0 / 0.
            const double m = std::hypot(x.re, x.im);
            return m == 0 ? x : ArryComplex{x.re / m, x.im / m};
        }
    } else if constexpr (kArryIsInteger<T>) {
        const uint32_t u = uint32_t(int32_t(x));
        if constexpr (Code == kArrySquare) {
            return T(int32_t(u * u));
        } else if constexpr (Code == kArryAbs) {
            // Negating in unsigned arithmetic is defined for every input; the most negative 32-bit
            // integer has no positive counterpart and comes back unchanged.
            return x < 0 ? T(int32_t(0u - u)) : x;
        } else if constexpr (Code == kArryNegate) {
            return T(int32_t(0u - u));
        } else {
            return T(x > 0 ? 1 : x < 0 ? -1 : 0);
        }
    } else {
        if constexpr (Code == kArrySquare) {
            return x * x;
        } else if constexpr (Code == kArryAbs) {
            return x > 0 ? x : -x; // otherwise the sign bit flips, NaN included
        } else if constexpr (Code == kArryNegate) {
            return -x;
        } else {
            // NaN fails both comparisons and therefore gives 0.
            return x > 0 ? T(1) : x < 0 ? T(-1) : T(0);
        }
    }
}

// One source row (count n, byte step) into the output, which advances.
template <int32_t Code, class T> void RunRow(const char* p, int64_t step, int32_t n, T*& out) {
    // The step is in bytes and may differ from sizeof(T), so elements are addressed from the char
    // pointer.
    const auto at = [&](int32_t i) -> const T& {
        return *reinterpret_cast<const T*>(p + i * step);
    };
    if constexpr (Code == kArryRowMin || Code == kArryRowMax) {
        // Element 0 is read before the loop tests n, so the reducing and cumulative branches need
        // a row of at least one element.
        T y = at(0);
        for (int32_t k = 1; k < n; ++k) {
            const T& x = at(k);
            // The strict test keeps the first of equal values. A leading NaN stays to the end of
            // the row, while a later one is passed over: [NaN, 1] gives NaN, [1, NaN, 0] has
            // minimum 0.
            if (Code == kArryRowMin ? Less(x, y) : Less(y, x)) y = x;
        }
        *out++ = y;
    } else if constexpr (Code >= kArryCumSum && Code <= kArryCumMax) {
        // The running value starts afresh in each row: the rows [1, 2, 3] and [4, 5, 6] have the
        // sums 1, 3, 6 and 4, 9, 15.
        T y = at(0);
        *out++ = y;
        for (int32_t k = 1; k < n; ++k) {
            const T& x = at(k);
            if constexpr (Code == kArryCumSum) {
                y = Add(y, x);
            } else if constexpr (Code == kArryCumProduct) {
                y = Mul(y, x);
            } else if constexpr (Code == kArryCumMin) {
                if (Less(x, y)) y = x;
            } else {
                if (Less(y, x)) y = x;
            }
            *out++ = y;
        }
    } else {
        for (int32_t k = 0; k < n; ++k)
            *out++ = Map<Code>(at(k));
    }
}

// The by-value pointer serves as the write cursor. The lambda holds it by reference and RunRow
// advances it, so each row's results follow the previous row's without a gap.
template <int32_t Code, class T> void RunAll(const ArryStrided& view, T* out) {
    ArryForEachRow(view, [&out](char* p, int64_t step, int32_t n, const int32_t*) {
        RunRow<Code, T>(p, step, n, out);
        return true;
    });
}

// Turns the run-time code into a template argument, so the element loops carry no switch. An
// unlisted code writes nothing.
template <class T> void Fill(int32_t code, const ArryStrided& view, T* out) {
    switch (code) {
    case kArryRowMin:
        return RunAll<kArryRowMin>(view, out);
    case kArryRowMax:
        return RunAll<kArryRowMax>(view, out);
    case kArryCumSum:
        return RunAll<kArryCumSum>(view, out);
    case kArryCumProduct:
        return RunAll<kArryCumProduct>(view, out);
    case kArryCumMin:
        return RunAll<kArryCumMin>(view, out);
    case kArryCumMax:
        return RunAll<kArryCumMax>(view, out);
    case kArrySquare:
        return RunAll<kArrySquare>(view, out);
    case kArryAbs:
        return RunAll<kArryAbs>(view, out);
    case kArryNegate:
        return RunAll<kArryNegate>(view, out);
    case kArrySignum:
        return RunAll<kArrySignum>(view, out);
    default:
        return;
    }
}

} // namespace

// The result is built in a local array and swapped in last, so `result` may be `source` itself,
// and an exception before the swap leaves it unchanged.
Arry& ArryNewRunning(Arry& result, const Arry& source, int32_t code) {
    source.CheckDims();
    if (!source.Data()) throw ArryError(ArryError::kOutOfMemory, &source, 0);
    const int32_t type = source.Type();
    ArryCheckType(type);
    const bool perRow = code == kArryRowMin || code == kArryRowMax;
    // A row reduction drops the last dimension, which would leave a one-dimensional source with
    // none.
    if (perRow && source.NumDims() == 1) throw ArryError(ArryError::kNotFor1D, &source, code);
    int32_t counts[Arry::kMaxDims];
    const int32_t n = source.GetCounts(counts);
    Arry out;
    // Only the leading counts are used for a row reduction: a 3 × 4 source gives 3 elements, any
    // other code gives 3 × 4.
    out.ConstructN(type, perRow ? n - 1 : n, counts);
    const ArryStrided view(source);
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // A code outside the range yields zeros in the source's shape, because Fill would leave
        // the new elements unwritten.
        if (code < kArryRowMin || code > kArrySignum) {
            out.Zero();
            return;
        }
        Fill<T>(code, view, reinterpret_cast<T*>(out.Data()));
    });
    result.Swap(out);
    return result;
}
