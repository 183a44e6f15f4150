// Element-by-element derived arrays and position lists: the test or conversion is
// chosen once per call, then one typed pass over the source's rows.
#include "core/arrays/arry_index.h"

#include "core/arrays/arry_walk.h"

#include <cmath>
#include <limits>

namespace {

// The reference of tests 1010 .. 1013: minimum or maximum of the view, NaN skipped
// (NaN when nothing is left); complex: of the squared magnitudes.
template <class T> ArryElemRef<T> Extreme(const Arry& source, bool maximum) {
    using Ref = ArryElemRef<T>;
    // A flag marks the first usable element instead of a start value in m, so all-negative or very
    // large data need no sentinel.
    bool found = false;
    Ref m{};
    ArryWalk(ArryStrided(source), [&](const char* p, int64_t s, int32_t n) {
        for (int32_t i = 0; i < n; ++i, p += s) {
            const T& x = *reinterpret_cast<const T*>(p);
            Ref v;
            // Complex elements have no order of their own, so their squared magnitudes compete: 3
            // + 4i enters as 25.
            if constexpr (kArryIsComplex<T>) {
                v = ArryNorm2(x);
            } else {
                v = x;
            }
            // A NaN must be skipped before the comparison: taken as the first m, it would stay,
            // since every later v < m or v > m is false.
            if constexpr (!kArryIsInteger<Ref>) {
                if (std::isnan(v)) continue;
            }
            if (!found || (maximum ? v > m : v < m)) m = v;
            found = true;
        }
    });
    // Integer references have no NaN to return, so for them an empty view yields the zero m
    // started with.
    if constexpr (!kArryIsInteger<Ref>) {
        if (!found) return std::numeric_limits<Ref>::quiet_NaN();
    }
    return m;
}

template <class T> double RealOf(const T& x) {
    // The choice must be made at compile time, because plain numbers have no member re and the
    // unused branch would not compile.
    if constexpr (kArryIsComplex<T>) {
        return x.re;
    } else {
        return double(x);
    }
}
template <class T> double ImagOf(const T& x) {
    if constexpr (kArryIsComplex<T>) {
        return x.im;
    } else {
        return 0.0;
    }
}

} // namespace

// All results are built in local arrays and `result` is touched only by the final swap, so an
// exception leaves it intact and it may be `source` itself.
Arry& ArryNewUnaryOp(Arry& result, int32_t type, const Arry& source, int32_t code) {
    ArryCheckType(type);
    if (source.NumDims() == 0) throw ArryError(ArryError::kBadSize, &source, 0);
    const bool test = ArryIsElemTest(code);
    if (!test && (code < kArryUnaryRound || code > kArryUnaryAbs)) {
        throw ArryError(ArryError::kUnknown, &source, code);
    }
    int32_t counts[Arry::kMaxDims];
    const int32_t nd = source.GetCounts(counts);
    // Test codes lie far above the rounding codes and need their own term; negative codes were
    // already refused above.
    const bool intValues = test || code <= kArryUnaryRoundAlt;
    Arry values(intValues ? kArryInt32 : kArryDouble);
    values.ConstructN(values.Type(), nd, counts);
    // The source may be strided while `values` is compact, so the passes below step p by s bytes
    // but simply advance `out` by one per element, across row ends too.
    const ArryStrided view(source);

    ArryDispatch(source.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (test) {
            int32_t* out = reinterpret_cast<int32_t*>(values.Data());
            // The run-time code becomes the constant C here, so the element loop contains no
            // selection of the test.
            ArryElemTestDispatch(code, [&](auto c) {
                constexpr int32_t C = decltype(c)::value;
                ArryElemRef<T> m{};
                // These tests need a complete extra pass for the reference before the first
                // element can be judged.
                if constexpr (C >= kArryElemIsMin) {
                    m = Extreme<T>(source, C >= kArryElemIsMax);
                }
                ArryWalk(view, [&](const char* p, int64_t s, int32_t n) {
                    for (int32_t i = 0; i < n; ++i, p += s)
                        *out++ = ArryElemTest<C>(*reinterpret_cast<const T*>(p), m) ? 1 : 0;
                });
            });
            // This leaves only the lambda; the conversion to `type` at the end of the function
            // still runs.
            return;
        }
        if (intValues) {
            int32_t* out = reinterpret_cast<int32_t*>(values.Data());
            ArryWalk(view, [&](const char* p, int64_t s, int32_t n) {
                for (int32_t i = 0; i < n; ++i, p += s) {
                    const T& x = *reinterpret_cast<const T*>(p);
                    // Integers skip the detour through double. For the others, halves go up, not
                    // away from zero: 2.5 gives 3 and -2.5 gives -2.
                    if constexpr (kArryIsInteger<T>) {
                        *out++ = int32_t(x);
                    } else {
                        *out++ = ArryDoubleToInt32(std::floor(RealOf(x) + 0.5));
                    }
                }
            });
            return;
        }
        double* out = reinterpret_cast<double*>(values.Data());
        ArryWalk(view, [&](const char* p, int64_t s, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += s) {
                const T& x = *reinterpret_cast<const T*>(p);
                // With im = 0 a real -3 gives norm 9, argument pi and magnitude 3.
                const double re = RealOf(x), im = ImagOf(x);
                switch (code) {
                case kArryUnaryReal:
                    *out++ = re;
                    break;
                case kArryUnaryImag:
                    *out++ = im;
                    break;
                case kArryUnaryNorm2:
                    *out++ = re * re + im * im;
                    break;
                case kArryUnaryArg:
                    *out++ = std::atan2(im, re);
                    break;
                // Only kArryUnaryAbs gets here, given the range check on entry. hypot avoids the
                // overflow of squaring: 1e200 + 1e200i has a finite magnitude, though its re * re
                // is infinite.
                default:
                    *out++ = std::hypot(re, im);
                    break;
                }
            }
        });
    });
    // The conversion goes into a second local array, so a failure in it still leaves `result` as
    // it was.
    if (values.Type() == type) {
        result.Swap(values);
    } else {
        Arry converted;
        converted.CopyConstruct(values, type, 0);
        result.Swap(converted);
    }
    return result;
}

int32_t ArryFindIndices(Arry& target, int32_t code, const Arry& source) {
    if (source.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &source, source.NumDims());
    Arry tests;
    ArryNewUnaryOp(tests, kArryInt32, source, code);
    const int32_t n = tests.Count();
    const int32_t* flag = reinterpret_cast<const int32_t*>(tests.Data());
    // Counting first lets the output be allocated once at its exact size; the second pass below
    // must apply the same condition to fill it exactly.
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j)
        k += flag[j] != 0;
    // When nothing passes, this array stays without elements but already carries the target's
    // type, and the swap hands over just that.
    Arry out(target.Type());
    if (k > 0) {
        out.Construct1D(target.Type(), k);
        ArryDispatch(target.Type(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            T* o = reinterpret_cast<T*>(out.Data());
            for (int32_t j = 0; j < n; ++j) {
                // Positions count from 0 in element order, whatever the source's stride: flags 0,
                // 1, 1, 0, 1 store 1, 2, 4 and return 3. In an 8-bit target position 300 becomes
                // 44.
                if (flag[j] != 0) *o++ = ArryConvert<T>(j);
            }
        });
    }
    // Swapping last allows `target` to be `source`, which is no longer read by now.
    target.Swap(out);
    return k;
}
