// Reductions of the scalar operation: sums and products, minima and maxima (of
// values or magnitudes), the extremes beyond a threshold and the row-wise index
// of the first minimum or maximum, each a typed loop chosen once per call.
#include "core/arrays/arry_scalar_p.h"

#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_vector_p.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// --- Sums and products ---------------------------------------------------------------

template <bool Product, class T> inline void Accumulate(T& s, const T& x) {
    if constexpr (kArryIsComplex<T>) {
        if constexpr (Product) {
            ArryElemOp<kArryMul>(s, x);
        } else {
            s.re += x.re;
            s.im += x.im;
        }
    } else if constexpr (kArryIsInteger<T>) {
        const uint32_t a = uint32_t(int32_t(s)), b = uint32_t(int32_t(x));
        s = T(int32_t(Product ? a * b : a + b));
    } else {
        s = Product ? s * x : s + x;
    }
}

// Float and double sums: lane k mod 8 takes element k in order (the start value
// in lane 0), and the lanes are added pairwise in a fixed order at the end, so the
// vectorised kernel and the plain one give the same result at any stride. Unused
// lanes hold -0, which changes no sum (not even a sum of -0).
template <class T> void LaneSum(const ArryStrided& view, T& s) {
    T lanes[kArrySumLanes];
    lanes[0] = s;
    for (int32_t j = 1; j < kArrySumLanes; ++j)
        lanes[j] = T(-0.0);
    int64_t k = 0;
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        if constexpr (std::is_same_v<T, double>) {
            k = ArrySumLanesDouble(lanes, k, p, step, n);
        } else {
            k = ArrySumLanesFloat(lanes, k, p, step, n);
        }
    });
    s = ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) +
        ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
}

template <bool Product, class T> void SumOrProduct(const ArryStrided& view, void* scalar) {
    T s;
    std::memcpy(&s, scalar, sizeof(T));
    if constexpr (!Product && (std::is_same_v<T, double> || std::is_same_v<T, float>)) {
        LaneSum(view, s);
        std::memcpy(scalar, &s, sizeof(T));
        return;
    }
    ArryWalk(view, [&s](char* p, int64_t step, int32_t n) {
        T acc = s;
        if (step == int64_t(sizeof(T))) {
            const T* tp = reinterpret_cast<const T*>(p);
            for (int32_t i = 0; i < n; ++i)
                Accumulate<Product>(acc, tp[i]);
        } else {
            for (int32_t i = 0; i < n; ++i, p += step)
                Accumulate<Product>(acc, *reinterpret_cast<const T*>(p));
        }
        s = acc;
    });
    std::memcpy(scalar, &s, sizeof(T));
}

// --- Minima and maxima ---------------------------------------------------------------

enum class Extreme { kMin, kMax, kMinMag, kMaxMag };

// The value an element contributes: itself, or its magnitude in its own width
// (so the magnitude of the most negative integer is that integer again).
template <Extreme E, class T> inline T Key(T x) {
    if constexpr (E == Extreme::kMinMag || E == Extreme::kMaxMag) {
        if constexpr (kArryIsInteger<T>) {
            return x < 0 ? T(int32_t(0u - uint32_t(int32_t(x)))) : x;
        } else {
            return std::fabs(x);
        }
    } else {
        return x;
    }
}

template <Extreme E, class T> inline bool Better(T candidate, T current) {
    if constexpr (E == Extreme::kMin || E == Extreme::kMinMag) {
        return candidate < current;
    } else {
        return candidate > current;
    }
}

// The result of a float view holding NaN only (type code decides 4 against 5).
template <class T> T NaNOnlyStart(Extreme e, int32_t type) {
    const double largest = type == kArryFloat    ? double(FLT_MAX)
                           : type == kArryDouble ? 1.797693e308
                                                 : DBL_MAX;
    switch (e) {
    case Extreme::kMin:
    case Extreme::kMinMag:
        return T(largest);
    case Extreme::kMax:
        return T(-largest);
    case Extreme::kMaxMag:
        return type == kArryFloat ? T(FLT_MIN) : T(2.2250738585072014e-308);
    }
    return T(largest);
}

// Plain minima and maxima of the floating types run the vectorised row kernel.
template <Extreme E, class T>
constexpr bool kVectorExtreme = (E == Extreme::kMin || E == Extreme::kMax) &&
                                (std::is_same_v<T, double> || std::is_same_v<T, float>);

// Real types: the result starts from the first element that is not NaN (any first
// element for integers), then strict comparisons keep the first of equal extremes.
// A float view of NaN only yields the fixed start value. (Starting from the fixed
// value whenever the first element is NaN would let it beat real elements, e.g. a
// maximum magnitude of 2.2e-308 for [NaN, 0].)
template <Extreme E, class T>
void RealExtreme(const ArryStrided& view, int32_t type, void* scalar) {
    bool have = false;
    T best{};
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        int32_t i = 0;
        if (!have) {
            for (; i < n; ++i) {
                const T x = *reinterpret_cast<const T*>(p + i * step);
                if constexpr (!kArryIsInteger<T>) {
                    if (std::isnan(x)) continue;
                }
                best = Key<E>(x);
                have = true;
                break;
            }
            if (!have) return;
        }
        T b = best;
        if (step == int64_t(sizeof(T))) {
            const T* tp = reinterpret_cast<const T*>(p);
            if constexpr (kVectorExtreme<E, T>) {
                if constexpr (std::is_same_v<T, double>) {
                    best = ArryExtremeRowDouble(E == Extreme::kMax, tp + i, n - i, b);
                } else {
                    best = ArryExtremeRowFloat(E == Extreme::kMax, tp + i, n - i, b);
                }
                return;
            }
            for (; i < n; ++i) {
                const T k = Key<E>(tp[i]);
                if (Better<E>(k, b)) b = k;
            }
        } else {
            for (; i < n; ++i) {
                const T k = Key<E>(*reinterpret_cast<const T*>(p + i * step));
                if (Better<E>(k, b)) b = k;
            }
        }
        best = b;
    });
    if (!have) {
        if constexpr (!kArryIsInteger<T>) best = NaNOnlyStart<T>(E, type);
    }
    if constexpr (kVectorExtreme<E, T>) {
        // The lanes found the extreme value; of equal values only the zeros differ
        // (-0 and +0), and the plain loop keeps the first of them in order.
        if (have && best == T(0)) {
            bool found = false;
            ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
                for (int32_t i = 0; i < n && !found; ++i) {
                    const T x = *reinterpret_cast<const T*>(p + i * step);
                    if (x == T(0)) {
                        best = x;
                        found = true;
                    }
                }
            });
        }
    }
    std::memcpy(scalar, &best, sizeof(T));
}

// Complex: the element of least or greatest squared magnitude, starting from the
// first element; NaN magnitudes never compare.
template <bool Max> void ComplexExtreme(const ArryStrided& view, void* scalar) {
    bool have = false;
    ArryComplex best{};
    double bestNorm = 0;
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        for (int32_t i = 0; i < n; ++i, p += step) {
            const ArryComplex x = *reinterpret_cast<const ArryComplex*>(p);
            const double k = ArryNorm2(x);
            if (!have || (Max ? k > bestNorm : k < bestNorm)) {
                best = x;
                bestNorm = k;
                have = true;
            }
        }
    });
    std::memcpy(scalar, &best, sizeof(best));
}

// --- Extremes beyond a threshold -----------------------------------------------------

template <bool Below, class T>
void BeyondThreshold(const ArryStrided& view, void* scalar, const void* data) {
    if (!data) return;
    T q;
    std::memcpy(&q, data, sizeof(T));
    bool found = false;
    T best = q;
    if constexpr (kArryIsComplex<T>) {
        const double qn = ArryNorm2(q);
        double bestNorm = 0;
        ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step) {
                const ArryComplex x = *reinterpret_cast<const ArryComplex*>(p);
                if (std::isnan(x.re) || std::isnan(x.im)) continue;
                const double k = ArryNorm2(x);
                const bool qualifies = Below ? k < qn : k > qn;
                if (qualifies && (!found || (Below ? k > bestNorm : k < bestNorm))) {
                    best = x;
                    bestNorm = k;
                    found = true;
                }
            }
        });
    } else {
        ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += step) {
                const T x = *reinterpret_cast<const T*>(p);
                const bool qualifies = Below ? x < q : x > q; // NaN never qualifies
                if (qualifies && (!found || (Below ? x > best : x < best))) {
                    best = x;
                    found = true;
                }
            }
        });
    }
    std::memcpy(scalar, &best, sizeof(T));
}

// --- Index of the first minimum or maximum of each row -------------------------------

template <class T> inline bool Skippable(const T& x) {
    if constexpr (kArryIsComplex<T>) {
        return std::isnan(x.re) || std::isnan(x.im);
    } else if constexpr (kArryIsInteger<T>) {
        return false;
    } else {
        return std::isnan(x);
    }
}

template <bool Max, class T> void RowIndex(const ArryStrided& view, void* scalar) {
    ArryForEachRow(view, [scalar](char* p, int64_t step, int32_t n, const int32_t*) {
        int32_t j = 0;
        while (j < n && Skippable(*reinterpret_cast<const T*>(p + j * step)))
            ++j;
        if (j == n) return true; // nothing but NaN: the result stays
        auto best = ArryOrderKey(*reinterpret_cast<const T*>(p + j * step));
        int32_t bi = j;
        for (int32_t i = j + 1; i < n; ++i) {
            const auto k = ArryOrderKey(*reinterpret_cast<const T*>(p + i * step));
            if (Max ? k > best : k < best) {
                best = k;
                bi = i;
            }
        }
        std::memcpy(scalar, &bi, sizeof(bi));
        return true;
    });
}

template <class T>
void Reduce(const ArryStrided& view, int32_t code, void* scalar, const void* data) {
    switch (code) {
    case kArrySum:
        SumOrProduct<false, T>(view, scalar);
        return;
    case kArryProduct:
        SumOrProduct<true, T>(view, scalar);
        return;
    case kArryMinAbove:
        BeyondThreshold<false, T>(view, scalar, data);
        return;
    case kArryMaxBelow:
        BeyondThreshold<true, T>(view, scalar, data);
        return;
    case kArryMinIndex:
        RowIndex<false, T>(view, scalar);
        return;
    case kArryMaxIndex:
        RowIndex<true, T>(view, scalar);
        return;
    default:
        return;
    }
}

} // namespace

void ArryScalarReduce(const Arry& array, int32_t code, void* scalar, const void* data) {
    const ArryStrided view(array);
    const int32_t type = array.Type();
    ArryDispatch(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        switch (code) {
        case kArryMin:
        case kArryMax:
        case kArryMinMag:
        case kArryMaxMag: {
            const bool max = code == kArryMax || code == kArryMaxMag;
            if constexpr (kArryIsComplex<T>) {
                if (max) {
                    ComplexExtreme<true>(view, scalar);
                } else {
                    ComplexExtreme<false>(view, scalar);
                }
            } else if (code == kArryMin) {
                RealExtreme<Extreme::kMin, T>(view, type, scalar);
            } else if (code == kArryMax) {
                RealExtreme<Extreme::kMax, T>(view, type, scalar);
            } else if (code == kArryMinMag) {
                RealExtreme<Extreme::kMinMag, T>(view, type, scalar);
            } else {
                RealExtreme<Extreme::kMaxMag, T>(view, type, scalar);
            }
            return;
        }
        default:
            Reduce<T>(view, code, scalar, data);
            return;
        }
    });
}
