// Lookup in monotonic tables and gathering of elements and slices: typed loops
// chosen once per call, rows addressed by a counter per leading dimension.
#include "core/arrays/arry_lookup.h"

#include "core/arrays/arry_walk.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

template <class T> constexpr bool kIsFloating = std::is_floating_point_v<T>;

// Integer types have no missing value here: INT32_MIN or -128, which MissingCode writes as a
// result, is treated as an ordinary number when it is read from a table or query.
template <class T> bool IsMissing(T v) {
    if constexpr (kIsFloating<T>) {
        return std::isnan(v);
    } else {
        return false;
    }
}

// The fraction (q - p0) / (p1 - p0), 0 when p1 = p0. Integer differences are formed
// in 64 bits (exact, no overflow), float ones in single precision.
template <class W> double Fraction(W p0, W p1, W q) {
    // Equal neighbours, such as a plateau in the table, would otherwise divide by zero.
    if (p1 == p0) return 0.0;
    if constexpr (kIsFloating<W>) {
        const W num = q - p0;
        const W den = p1 - p0;
        return double(num) / double(den);
    } else {
        // For p0 = -2000000000, p1 = 2000000000 and q = 0 this is 2000000000 / 4000000000 = 0.5;
        // the denominator alone would overflow 32 bits.
        return double(int64_t(q) - int64_t(p0)) / double(int64_t(p1) - int64_t(p0));
    }
}

// The code a position of a missing value receives, by result representation.
template <class R> R MissingCode() {
    if constexpr (std::is_same_v<R, int8_t>) {
        return int8_t(-128);
    } else if constexpr (std::is_same_v<R, int32_t>) {
        return INT32_MIN;
    } else if constexpr (std::is_same_v<R, float>) {
        // Setting the bits directly fixes the sign and payload, which a NaN from a library call or
        // an operation would leave open.
        const uint32_t bits = 0xFFC00000u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    } else {
        const uint64_t bits = 0xFFF8000000000000ull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if constexpr (std::is_same_v<R, double>) {
            return v;
        } else {
            return ArryComplex{v, 0.0};
        }
    }
}

// A double position stored into a result element: integers truncated toward zero
// (8-bit: the low byte), float rounded, complex as the real part.
template <class R> R StorePosition(double x) {
    if constexpr (std::is_same_v<R, int8_t>) {
        // The step through 32 bits matters because casting an out-of-range double straight to 8
        // bits is undefined. Position 130.7 becomes 130, then -126.
        return static_cast<int8_t>(ArryDoubleToInt32(x));
    } else if constexpr (std::is_same_v<R, int32_t>) {
        return ArryDoubleToInt32(x);
    } else if constexpr (kArryIsComplex<R>) {
        return ArryComplex{x, 0.0};
    } else {
        return static_cast<R>(x);
    }
}

// The valid part a..b of a table of working representation W, read in ascending
// order: reading position x (a <= x <= b) is stored index x for an ascending
// table and a + b - x for a descending one.
template <class W> struct LocateTable {
    const char* base;
    int64_t step;
    int32_t n;
    int32_t a;
    int32_t b;
    bool descending;
    // True when no missing elements were trimmed beyond the low end of the ascending reading;
    // completeAbove is the same for the high end. They decide between extrapolating and holding
    // the end index.
    bool completeBelow;
    bool completeAbove;

    W Stored(int32_t i) const { return *reinterpret_cast<const W*>(base + i * step); }
    W Read(int32_t x) const { return Stored(descending ? a + b - x : x); }

    // Position of q in the ascending reading.
    double Position(W q) const {
        if (q < Read(a)) {
            // The fraction is negative here: for 10, 20, 30 and q = 5 the position is 0 + (5 - 10)
            // / 10 = -0.5.
            if (completeBelow) return a + Fraction(Read(a), Read(a + 1), q);
            return a;
        }
        // A q equal to the last element also comes here, so the bisection starts with q strictly
        // below its upper end. For 10, 20, 30 and q = 35 the result is 1 + (35 - 20) / 10 = 2.5.
        if (!(q < Read(b))) {
            if (completeAbove) return (b - 1) + Fraction(Read(b - 1), Read(b), q);
            return b;
        }
        int32_t lo = a;
        int32_t hi = b;
        // Invariant: lo and hi are valid elements with Read(lo) <= q < Read(hi). Because an equal
        // element moves lo, a q on a plateau ends at its last element: 10, 20, 20, 30 with q = 20
        // gives 2.
        while (hi > lo + 1) {
            const int32_t mid = lo + (hi - lo) / 2;
            int32_t k = mid;
            // A missing midpoint cannot be compared, so the nearest valid element to its left
            // stands in, or failing that the nearest to its right. Both scans stay strictly
            // between lo and hi, so the interval shrinks on every pass and the loop ends.
            if (IsMissing(Read(mid))) {
                k = -1;
                for (int32_t j = mid - 1; j > lo; --j) {
                    if (!IsMissing(Read(j))) {
                        k = j;
                        break;
                    }
                }
                for (int32_t j = mid + 1; k < 0 && j < hi; ++j) {
                    if (!IsMissing(Read(j))) k = j;
                }
                // With nothing valid between the two bounds there is no interpolation across the
                // gap: 10, NaN, 30 with q = 20 gives 0.
                if (k < 0) return lo;
            }
            if (q < Read(k)) {
                hi = k;
            } else {
                lo = k;
            }
        }
        return lo + Fraction(Read(lo), Read(lo + 1), q);
    }
};

} // namespace

// Picks a working type, trims the table's missing ends, then walks query and destination together,
// one Position search per element. Only a result that is the query itself is written directly; any
// other is built in `out` and swapped in last, which lets it be the table.
void ArryLocate(Arry& result, const Arry& table, const Arry& query) {
    if (table.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &table, table.NumDims());
    if (table.Type() == kArryComplex) throw ArryError(ArryError::kBadType, &table, kArryComplex);
    if (query.Type() == kArryComplex) throw ArryError(ArryError::kBadType, &query, kArryComplex);
    const bool inPlace = &result == &query;
    if (query.NumDims() == 0) {
        if (!inPlace) result.Reset();
        return;
    }

    // A table of lower type is converted to the query's type; a query of lower
    // type is converted element by element to the table's.
    Arry converted;
    const Arry* work = &table;
    // This relies on the numeric order of the type codes. Complex operands were refused above, so
    // the working type is never complex.
    if (table.Type() < query.Type()) {
        converted.CopyConstruct(table, query.Type(), 0);
        work = &converted;
    } else if (inPlace && table.SameData(query)) {
        // Positions written over the query must not change the table being read.
        converted.CopyConstruct(table, table.Type(), 0);
        work = &converted;
    }
    const int32_t workType = work->Type();

    Arry out(result.Type());
    if (!inPlace) {
        int32_t counts[Arry::kMaxDims];
        const int32_t nd = query.GetCounts(counts);
        out.ConstructN(result.Type(), nd, counts);
    }
    Arry& dest = inPlace ? result : out;
    const int32_t destType = dest.Type();
    const ArryStrided destView(dest);
    const ArryStrided queryView(query);
    const ArryStrided tableView(*work);

    ArryDispatch(workType, [&](auto wtag) {
        using W = typename decltype(wtag)::type;
        // The dispatch instantiates this body for complex too, which has no ordering to search by;
        // the test keeps that case out of compilation.
        if constexpr (!kArryIsComplex<W>) {
            LocateTable<W> t{};
            t.base = tableView.base;
            t.step = tableView.step[0];
            t.n = tableView.count[0];
            int32_t a = 0;
            // Both trims stop at the last remaining element, so a table of nothing but NaN ends
            // with a == b, the case answered with position 0 below.
            while (a < t.n - 1 && IsMissing(t.Stored(a)))
                ++a;
            int32_t b = t.n - 1;
            while (b > a && IsMissing(t.Stored(b)))
                --b;
            t.a = a;
            t.b = b;
            // The two valid ends alone decide the direction; equal ends count as ascending.
            t.descending = t.Stored(b) < t.Stored(a);
            // In a descending table the low values sit at the high stored indices, so the ends
            // swap roles. For 30, 20, 10, NaN, b is 2 but n - 1 is 3: a query of 5 is held at
            // reading position 0, stored index 2.
            t.completeBelow = t.descending ? b == t.n - 1 : a == 0;
            t.completeAbove = t.descending ? a == 0 : b == t.n - 1;
            ArryDispatch2(query.Type(), destType, [&](auto qtag, auto rtag) {
                using Q = typename decltype(qtag)::type;
                using R = typename decltype(rtag)::type;
                if constexpr (!kArryIsComplex<Q>) {
                    ArryWalkPair(destView, queryView,
                                 [&](char* d, int64_t ds, const char* q, int64_t qs, int32_t n) {
                                     for (int32_t i = 0; i < n; ++i, d += ds, q += qs) {
                                         const Q value = *reinterpret_cast<const Q*>(q);
                                         R stored;
                                         // Tested before the query's own value, so even a NaN
                                         // query gives 0 here, and Position never runs without two
                                         // distinct ends.
                                         if (a == b) {
                                             stored = StorePosition<R>(0.0);
                                         } else if (IsMissing(value)) {
                                             stored = MissingCode<R>();
                                         } else {
                                             const double x = t.Position(ArryConvert<W>(value));
                                             // The mirror holds for fractions too: in 30, 20, 10
                                             // the value 25 has reading position 1.5, hence stored
                                             // position 0 + 2 - 1.5 = 0.5.
                                             stored =
                                                 StorePosition<R>(t.descending ? a + b - x : x);
                                         }
                                         // `value` was copied out before this write, which is what
                                         // allows the query to be overwritten in place.
                                         std::memcpy(d, &stored, sizeof stored);
                                     }
                                 });
                }
            });
        }
    });
    if (!inPlace) result.Swap(out);
}

namespace {

// The counts of an array's real dimensions.
struct Counts {
    int32_t n = 0;
    int32_t c[Arry::kMaxDims] = {};
    explicit Counts(const Arry& a) { n = a.GetCounts(c); }
};

// Advances the odometer `idx` over counts[0 .. last-1]; false when done.
bool NextRow(int32_t* idx, const int32_t* counts, int32_t last) {
    for (int32_t k = last - 1; k >= 0; --k) {
        if (++idx[k] < counts[k]) return true;
        idx[k] = 0;
    }
    return false;
}

// The indices kept by a drop of the ascending list `listed` from `total` places,
// `keep` of them at most: runs before each listed place, then the rest. A listed
// place not beyond the current one drops the current place instead.
void DropMap(const int32_t* listed, int32_t k, int32_t total, int32_t keep, int32_t* map) {
    int32_t pos = 0;
    int32_t j = 0;
    for (int32_t e = 0; e < k && j < keep; ++e) {
        const int32_t p = listed[e];
        const int32_t start = pos;
        while (pos < p && j < keep)
            map[j++] = pos++;
        // Every listed entry uses up exactly one place, duplicates included, so `total - k` places
        // always remain and the map fills completely.
        pos = (start > p ? start : p) + 1;
    }
    while (j < keep && pos < total)
        map[j++] = pos++;
    // Unreachable for lists of at most `total - keep` entries; keeps the map defined.
    while (j < keep)
        map[j++] = total - 1;
}

template <class T>
T InterpolateAt(const char* row, int64_t step, int32_t n, double w, int32_t mode) {
    // A single element has no neighbour to extrapolate from; the extrapolating branch would set ci
    // to -1.
    if (n == 1) mode = kArryGatherInterp;
    if (std::isnan(w)) return MissingCode<T>();
    const double c = std::floor(w);
    double f = w - c;
    int32_t ci;
    if (c < 0) {
        ci = 0;
        // When extrapolating below, the weight is w itself: 10, 20 at w = -0.5 gives 1.5 * 10 -
        // 0.5 * 20 = 5.
        f = mode == kArryGatherInterp ? 0.0 : w;
    } else if (c >= n - 1) {
        // Comparing c as a double before any cast keeps huge and infinite positions out of the
        // integer conversion.
        if (mode == kArryGatherInterp) {
            ci = n - 1;
            f = 0.0;
        } else {
            // This equals w - (n - 2), measured from the last pair. For 10, 20, 30 at w = 3.25, f
            // is 2.25 and ci is 1, giving 2.25 * 30 - 1.25 * 20 = 42.5.
            f = f + (c - (n - 1)) + 1;
            ci = n - 2;
        }
    } else {
        ci = int32_t(c);
    }
    // False only at the row's last element, where reading s1 would run past the row.
    const bool hasNext = ci < n - 1;
    const T s0 = *reinterpret_cast<const T*>(row + ci * step);
    const T s1 = hasNext ? *reinterpret_cast<const T*>(row + (ci + 1) * step) : s0;
    if constexpr (kArryIsInteger<T>) {
        // Each weighted term is truncated on its own before the sum, so 1 and 3 at f = 0.5 give 0
        // + 1 = 1. The sum is unsigned so that it wraps instead of overflowing.
        int32_t v = ArryDoubleToInt32((1 - f) * s0);
        if (hasNext) v = int32_t(uint32_t(v) + uint32_t(ArryDoubleToInt32(f * s1)));
        return ArryConvert<T>(v);
    } else if constexpr (kArryIsComplex<T>) {
        auto finite = [](const ArryComplex& z) {
            return std::isfinite(z.re) && std::isfinite(z.im);
        };
        if (!finite(s0)) return hasNext ? s1 : s0;
        if (!hasNext || !finite(s1)) return s0;
        return ArryComplex{f * s1.re + (1 - f) * s0.re, f * s1.im + (1 - f) * s0.im};
    } else {
        // The other neighbour is returned whatever the weight, so an infinite or NaN element does
        // not spread into the result.
        if (!std::isfinite(s0)) return hasNext ? s1 : s0;
        if (!hasNext || !std::isfinite(s1)) return s0;
        return static_cast<T>(f * double(s1) + (1 - f) * double(s0));
    }
}

// Indices read as integers (8-bit sign-extended, floating truncated toward zero).
std::vector<int32_t> ReadIndices(const Arry& indices) {
    Arry ints;
    ints.CopyConstruct(indices, kArryInt32, 0);
    const int32_t k = ints.Count();
    const int32_t* p = reinterpret_cast<const int32_t*>(ints.Data());
    return std::vector<int32_t>(p, p + k);
}

// Turns the index list into a map from result slice to source slice, then copies row by row into a
// new array. `target` changes only in the final swap, since it may be the source.
void SelectSlices(Arry& target, const Arry& source, const Arry& indices, int32_t dim, int32_t drop,
                  bool allow1D) {
    const int32_t nd = source.NumDims();
    if (nd < (allow1D ? 1 : 2) || dim < 0 || dim >= nd) {
        throw ArryError(ArryError::kUnequalSizes, &source, 2);
    }
    if (indices.NumDims() != 1) throw ArryError(ArryError::kUnequalSizes, &indices, 1);
    const Counts sc(source);
    const int32_t total = sc.c[dim];
    const std::vector<int32_t> listed = ReadIndices(indices);
    for (int32_t p : listed) {
        // All indices are checked before anything is built; the pointer arithmetic below relies on
        // map entries lying within the dimension.
        if (p < 0 || p >= total) throw ArryError(ArryError::kBadIndex, &source, p);
    }
    const int32_t k = int32_t(listed.size());
    const int32_t kept = drop ? total - k : k;
    // Duplicates count towards k, so dropping 0, 0 from two slices leaves nothing. The empty
    // result keeps the source's element type.
    if (kept <= 0) {
        Arry empty(source.Type());
        target.Swap(empty);
        return;
    }
    std::vector<int32_t> map(size_t(kept), 0);
    if (drop) {
        DropMap(listed.data(), k, total, kept, map.data());
    } else {
        map = listed;
    }

    int32_t outCounts[Arry::kMaxDims];
    std::memcpy(outCounts, sc.c, sizeof outCounts);
    outCounts[dim] = kept;
    Arry out(source.Type());
    out.ConstructN(source.Type(), nd, outCounts);
    const ArryStrided sv(source);
    const int32_t last = nd - 1;
    ArryDispatch(source.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        T* o = reinterpret_cast<T*>(out.Data());
        int32_t idx[Arry::kMaxDims] = {};
        do {
            const char* base = sv.base;
            // Only dimension `dim` goes through the map. When it is the last one, this loop never
            // meets it and the row copy below applies the map instead.
            for (int32_t d = 0; d < last; ++d)
                base += (d == dim ? map[size_t(idx[d])] : idx[d]) * sv.step[d];
            const int64_t s = sv.step[last];
            const int32_t len = outCounts[last];
            if (dim == last) {
                for (int32_t j = 0; j < len; ++j)
                    std::memcpy(o + j, base + map[size_t(j)] * s, sizeof(T));
            } else {
                for (int32_t j = 0; j < len; ++j)
                    std::memcpy(o + j, base + j * s, sizeof(T));
            }
            o += len;
        } while (NextRow(idx, outCounts, last));
    });
    target.Swap(out);
}

} // namespace

void ArryGatherTo(Arry& target, const Arry& source, const Arry& positions, int32_t mode) {
    if (mode < kArryGatherTake || mode > kArryGatherExtrap) {
        throw ArryError(ArryError::kUnknown, &source, mode);
    }
    const int32_t nd = source.NumDims();
    if (positions.NumDims() != nd) {
        throw ArryError(ArryError::kUnequalSizes, &source, positions.NumDims());
    }
    if (nd == 0) throw ArryError(ArryError::kBadSize, &source, 0);
    const Counts sc(source);
    const Counts pc(positions);
    const int32_t last = nd - 1;
    for (int32_t d = 0; d < last; ++d) {
        // Fewer leading rows than the source has are accepted: a 2 x 3 `positions` on a 4 x 5
        // source reads the first two rows and takes a 2 x 3 result, or 2 x 2 when dropping.
        if (pc.c[d] > sc.c[d]) throw ArryError(ArryError::kBadIndex, &source, sc.c[d]);
    }
    const int32_t n = sc.c[last];
    const int32_t k = pc.c[last];

    Arry pos;
    pos.CopyConstruct(positions, kArryDouble, 0);
    const double* w = reinterpret_cast<const double*>(pos.Data());

    int32_t outCounts[Arry::kMaxDims];
    std::memcpy(outCounts, pc.c, sizeof outCounts);
    if (mode == kArryGatherDrop) {
        outCounts[last] = n - k;
        if (n - k <= 0) {
            Arry empty(source.Type());
            target.Swap(empty);
            return;
        }
    }
    // Rounded and clamped positions for taking and dropping.
    std::vector<int32_t> ip;
    if (mode == kArryGatherTake || mode == kArryGatherDrop) {
        ip.resize(size_t(pos.Count()));
        for (size_t i = 0; i < ip.size(); ++i) {
            const double r = std::floor(w[i] + 0.5);
            // The negated test also catches NaN, which becomes 0, and the clamp happens before the
            // cast. Position 2.5 rounds to 3; -0.6 gives -1 and is clamped to 0.
            ip[i] = !(r >= 0) ? 0 : r > n - 1 ? n - 1 : int32_t(r);
        }
    }
    Arry out(source.Type());
    out.ConstructN(source.Type(), nd, outCounts);
    const ArryStrided sv(source);
    const int64_t rs = sv.step[last];
    std::vector<int32_t> map(mode == kArryGatherDrop ? size_t(n - k) : 0);

    ArryDispatch(source.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        T* o = reinterpret_cast<T*>(out.Data());
        const int32_t len = outCounts[last];
        int32_t idx[Arry::kMaxDims] = {};
        size_t row = 0;
        do {
            const char* base = sv.base;
            for (int32_t d = 0; d < last; ++d)
                base += idx[d] * sv.step[d];
            // Rows of positions are k long, which differs from the result's row length `len` when
            // dropping.
            const size_t first = row * size_t(k);
            if (mode == kArryGatherTake) {
                for (int32_t j = 0; j < len; ++j)
                    std::memcpy(o + j, base + ip[first + size_t(j)] * rs, sizeof(T));
            } else if (mode == kArryGatherDrop) {
                DropMap(ip.data() + first, k, n, len, map.data());
                for (int32_t j = 0; j < len; ++j)
                    std::memcpy(o + j, base + map[size_t(j)] * rs, sizeof(T));
            } else {
                for (int32_t j = 0; j < len; ++j)
                    o[j] = InterpolateAt<T>(base, rs, n, w[first + size_t(j)], mode);
            }
            o += len;
            ++row;
        } while (NextRow(idx, pc.c, last));
    });
    target.Swap(out);
}

void ArryGather(Arry& array, const Arry& positions, int32_t mode) {
    // Source and target may be the same array because ArryGatherTo reads everything before its
    // closing swap.
    ArryGatherTo(array, array, positions, mode);
}

void ArryRemoveAt(Arry& array, const Arry& indices, int32_t dim, int32_t drop) {
    SelectSlices(array, array, indices, dim, drop, true);
}

Arry& ArryNewLookup(Arry& result, int32_t mode, const Arry& table, const Arry& positions) {
    // Building into a separate array also lets `result` be the table or the positions.
    Arry out;
    if (mode == kArryLookupLocate) {
        ArryLocate(out, table, positions);
    } else {
        ArryGatherTo(out, table, positions, mode);
    }
    result.Swap(out);
    return result;
}
