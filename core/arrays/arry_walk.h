// The array engine's walk: an array view flattened to a base address and one
// (count, byte step) pair per real dimension, and the row walk that visits several
// such views together, the first giving the shape and the others repeating over
// its leading dimensions (broadcasting over trailing dimensions).
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// A view as data: the first element and per real dimension its count and byte step.
// Collapsed descriptors only add their fixed offsets to the base.
struct ArryStrided {
    char* base = nullptr;
    int32_t n = 0;
    int32_t count[Arry::kMaxDims] = {};
    int64_t step[Arry::kMaxDims] = {};

    ArryStrided() = default;
    explicit ArryStrided(const Arry& array);
};

// 0 when the operand's real counts equal the target's last ones; otherwise the
// value of ArryError 10: the operand's dimension count when it has more dimensions
// than the target, else 1 + the storage position of the first target descriptor
// whose count differs.
int32_t ArryTrailingMismatch(const Arry& target, const Arry& operand);
// Raises ArryError 10 (with the target and the value above) on a mismatch.
void ArryCheckTrailing(const Arry& target, const Arry& operand);

// Visits the rows of views[0] in element order (dimension 0 slowest). Every other
// view has at most as many dimensions, matching the trailing counts of views[0]
// (check with ArryTrailingMismatch first); it advances with the trailing dimensions
// and restarts at its first element whenever views[0] moves on in a leading one.
// For each row calls row(ptrs, steps, count): K row starts, K byte steps. Rows are
// as long as possible: dimensions of count 1 are dropped and dimensions that are
// contiguous in every view are merged, so a compact array is one row.
template <int K, class RowFn> void ArryWalkRows(const ArryStrided* const (&views)[K], RowFn&& row) {
    const ArryStrided& lead = *views[0];
    int32_t count[Arry::kMaxDims];
    int64_t step[Arry::kMaxDims][K];
    int32_t nd = 0;
    for (int32_t k = 0; k < lead.n; ++k) {
        const int32_t c = lead.count[k];
        if (c == 1) continue;
        int64_t s[K];
        for (int j = 0; j < K; ++j) {
            const int32_t offset = lead.n - views[j]->n;
            s[j] = k >= offset ? views[j]->step[k - offset] : 0;
        }
        bool merge = nd > 0;
        for (int j = 0; merge && j < K; ++j)
            merge = step[nd - 1][j] == s[j] * c;
        if (merge) {
            count[nd - 1] *= c;
            for (int j = 0; j < K; ++j)
                step[nd - 1][j] = s[j];
            continue;
        }
        count[nd] = c;
        for (int j = 0; j < K; ++j)
            step[nd][j] = s[j];
        ++nd;
    }
    char* p[K];
    for (int j = 0; j < K; ++j)
        p[j] = views[j]->base;
    if (nd == 0) {
        const int64_t none[K] = {};
        row(static_cast<char* const*>(p), none, int32_t(1));
        return;
    }
    const int32_t inner = nd - 1;
    int32_t index[Arry::kMaxDims] = {};
    for (;;) {
        row(static_cast<char* const*>(p), static_cast<const int64_t*>(step[inner]), count[inner]);
        int32_t k = inner - 1;
        for (; k >= 0; --k) {
            if (++index[k] < count[k]) {
                for (int j = 0; j < K; ++j)
                    p[j] += step[k][j];
                break;
            }
            for (int j = 0; j < K; ++j)
                p[j] -= step[k][j] * (count[k] - 1);
            index[k] = 0;
        }
        if (k < 0) return;
    }
}

// One view: row(ptr, byteStep, count).
template <class RowFn> void ArryWalk(const ArryStrided& view, RowFn&& row) {
    const ArryStrided* const views[1] = {&view};
    ArryWalkRows<1>(views,
                    [&](char* const* p, const int64_t* s, int32_t n) { row(p[0], s[0], n); });
}

// Target and operand: row(t, tStep, o, oStep, count).
template <class RowFn>
void ArryWalkPair(const ArryStrided& target, const ArryStrided& operand, RowFn&& row) {
    const ArryStrided* const views[2] = {&target, &operand};
    ArryWalkRows<2>(views, [&](char* const* p, const int64_t* s, int32_t n) {
        row(p[0], s[0], static_cast<const char*>(p[1]), s[1], n);
    });
}
