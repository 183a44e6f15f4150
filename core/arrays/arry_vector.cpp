// The vectorised row kernels of the reductions: one body per kernel, compiled as a
// generic and an AVX2 function, and the run-time choice between them.
#include "core/arrays/arry_vector_p.h"

#include <atomic>

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define VELQUO_X86 1
#define VELQUO_AVX2 __attribute__((target("avx2")))
#else
#define VELQUO_X86 0
#define VELQUO_AVX2
#endif

std::atomic<bool> gEnabled{true};

bool HaveAvx2() {
#if VELQUO_X86
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

bool UseAvx2() {
    return HaveAvx2() && gEnabled.load(std::memory_order_relaxed);
}

// Lane k mod 8 takes element k. Whole blocks of 8 start at lanes 0 to 7, so the
// block loop adds a vector of elements to a vector of lanes (held in registers);
// head and tail go element by element. Every lane is a sum in element order.
template <class T>
[[gnu::always_inline]] inline int64_t SumLanes(T* lanes, int64_t k, const char* p, int64_t step,
                                               int32_t n) {
    constexpr int32_t kL = kArrySumLanes;
    int32_t lane = int32_t(k % kL);
    int32_t i = 0;
    auto at = [p, step](int32_t index) { return *reinterpret_cast<const T*>(p + index * step); };
    for (; i < n && lane != 0; ++i) {
        lanes[lane] += at(i);
        lane = (lane + 1) % kL;
    }
    T acc[kL];
    for (int32_t j = 0; j < kL; ++j)
        acc[j] = lanes[j];
    const int32_t blocks = i + (n - i) / kL * kL;
    if (step == int64_t(sizeof(T))) {
        const T* x = reinterpret_cast<const T*>(p);
        for (; i < blocks; i += kL) {
            for (int32_t j = 0; j < kL; ++j)
                acc[j] += x[i + j];
        }
    } else {
        for (; i < blocks; i += kL) {
            for (int32_t j = 0; j < kL; ++j)
                acc[j] += at(i + j);
        }
    }
    for (; i < n; ++i) {
        acc[lane] += at(i);
        lane = (lane + 1) % kL;
    }
    for (int32_t j = 0; j < kL; ++j)
        lanes[j] = acc[j];
    return k + n;
}

// Eight running extremes over the elements in blocks, each by strict comparison
// written as the processor's min/max selects it (x < b ? x : b keeps b for NaN and
// for equal values), then the tail and the lanes folded the same way.
template <bool Max, class T>
[[gnu::always_inline]] inline T Extreme(const T* x, int32_t n, T start) {
    constexpr int32_t kL = 8;
    T b[kL];
    for (int32_t j = 0; j < kL; ++j)
        b[j] = start;
    int32_t i = 0;
    const int32_t blocks = n / kL * kL;
    for (; i < blocks; i += kL) {
        for (int32_t j = 0; j < kL; ++j) {
            const T v = x[i + j];
            if constexpr (Max) {
                b[j] = v > b[j] ? v : b[j];
            } else {
                b[j] = v < b[j] ? v : b[j];
            }
        }
    }
    T r = start;
    for (int32_t j = 0; j < kL; ++j)
        r = Max ? (b[j] > r ? b[j] : r) : (b[j] < r ? b[j] : r);
    for (; i < n; ++i)
        r = Max ? (x[i] > r ? x[i] : r) : (x[i] < r ? x[i] : r);
    return r;
}

int64_t SumDoubleGeneric(double* lanes, int64_t k, const char* p, int64_t step, int32_t n) {
    return SumLanes(lanes, k, p, step, n);
}
int64_t SumFloatGeneric(float* lanes, int64_t k, const char* p, int64_t step, int32_t n) {
    return SumLanes(lanes, k, p, step, n);
}
double ExtremeDoubleGeneric(bool max, const double* x, int32_t n, double start) {
    return max ? Extreme<true>(x, n, start) : Extreme<false>(x, n, start);
}
float ExtremeFloatGeneric(bool max, const float* x, int32_t n, float start) {
    return max ? Extreme<true>(x, n, start) : Extreme<false>(x, n, start);
}

#if VELQUO_X86
VELQUO_AVX2 int64_t SumDoubleAvx2(double* lanes, int64_t k, const char* p, int64_t step,
                                  int32_t n) {
    return SumLanes(lanes, k, p, step, n);
}
VELQUO_AVX2 int64_t SumFloatAvx2(float* lanes, int64_t k, const char* p, int64_t step, int32_t n) {
    return SumLanes(lanes, k, p, step, n);
}
VELQUO_AVX2 double ExtremeDoubleAvx2(bool max, const double* x, int32_t n, double start) {
    return max ? Extreme<true>(x, n, start) : Extreme<false>(x, n, start);
}
VELQUO_AVX2 float ExtremeFloatAvx2(bool max, const float* x, int32_t n, float start) {
    return max ? Extreme<true>(x, n, start) : Extreme<false>(x, n, start);
}
#endif

} // namespace

int64_t ArrySumLanesDouble(double* lanes, int64_t k, const char* p, int64_t step, int32_t n) {
#if VELQUO_X86
    if (UseAvx2()) return SumDoubleAvx2(lanes, k, p, step, n);
#endif
    return SumDoubleGeneric(lanes, k, p, step, n);
}

int64_t ArrySumLanesFloat(float* lanes, int64_t k, const char* p, int64_t step, int32_t n) {
#if VELQUO_X86
    if (UseAvx2()) return SumFloatAvx2(lanes, k, p, step, n);
#endif
    return SumFloatGeneric(lanes, k, p, step, n);
}

double ArryExtremeRowDouble(bool max, const double* x, int32_t n, double start) {
#if VELQUO_X86
    if (UseAvx2()) return ExtremeDoubleAvx2(max, x, n, start);
#endif
    return ExtremeDoubleGeneric(max, x, n, start);
}

float ArryExtremeRowFloat(bool max, const float* x, int32_t n, float start) {
#if VELQUO_X86
    if (UseAvx2()) return ExtremeFloatAvx2(max, x, n, start);
#endif
    return ExtremeFloatGeneric(max, x, n, start);
}

void ArrySetVectorKernelsForTesting(bool enabled) {
    gEnabled.store(enabled, std::memory_order_relaxed);
}
