// Reversal of an array's view along one real dimension, in place: at every
// position of the dimensions in front of it, the entries i and count - 1 - i are
// exchanged, each entry being the view's sub-array of the dimensions behind it.
#include "core/arrays/arry_scalar_p.h"

#include <utility>

namespace {

template <class T> void SwapRow(char* a, int64_t aStep, const char* b, int64_t bStep, int32_t n) {
    char* q = const_cast<char*>(b);
    for (int32_t i = 0; i < n; ++i, a += aStep, q += bStep)
        std::swap(*reinterpret_cast<T*>(a), *reinterpret_cast<T*>(q));
}

template <class T>
void ReverseAt(char* base, const ArryStrided& tail, int32_t count, int64_t step) {
    for (int32_t i = 0; i < count / 2; ++i) {
        char* a = base + i * step;
        char* b = base + (count - 1 - i) * step;
        if (tail.n == 0) {
            std::swap(*reinterpret_cast<T*>(a), *reinterpret_cast<T*>(b));
            continue;
        }
        ArryStrided ta = tail;
        ArryStrided tb = tail;
        ta.base = a;
        tb.base = b;
        ArryWalkPair(ta, tb, &SwapRow<T>);
    }
}

} // namespace

void ArryScalarReverse(Arry& array, int32_t d) {
    const ArryStrided view(array);
    if (d < 0 || d >= view.n) return;
    const int32_t count = view.count[d];
    const int64_t step = view.step[d];
    if (count < 2) return;
    // The entries exchanged: the view's own elements of the dimensions behind d,
    // so elements outside the view stay where they are.
    ArryStrided tail;
    tail.n = view.n - d - 1;
    for (int32_t k = 0; k < tail.n; ++k) {
        tail.count[k] = view.count[d + 1 + k];
        tail.step[k] = view.step[d + 1 + k];
    }
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (d == 0) {
            ReverseAt<T>(view.base, tail, count, step);
            return;
        }
        ArryStrided outer;
        outer.base = view.base;
        outer.n = d;
        for (int32_t k = 0; k < d; ++k) {
            outer.count[k] = view.count[k];
            outer.step[k] = view.step[k];
        }
        ArryWalk(outer, [&](char* p, int64_t s, int32_t n) {
            for (int32_t i = 0; i < n; ++i, p += s)
                ReverseAt<T>(p, tail, count, step);
        });
    });
}
