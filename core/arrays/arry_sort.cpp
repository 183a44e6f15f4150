// Sorting of typed arrays: NaN keys are moved behind the others first, so that
// the comparison used by std::sort is a strict weak ordering on what it sees.
#include "core/arrays/arry_sort.h"

#include "core/arrays/arry_index.h"
#include "core/arrays/arry_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// For types that are neither complex nor floating point this is constant false, so integer keys
// never count as NaN.
template <class T> bool KeyIsNaN(const T& v) {
    if constexpr (kArryIsComplex<T>) {
        return std::isnan(v.re) || std::isnan(v.im);
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::isnan(v);
    } else {
        return false;
    }
}

// Complex keys compare lexicographically: (1, 5) comes before (1, 7), and both before (2, 0). A
// NaN in either part would break this ordering, so callers must have set such keys aside.
template <class T> bool KeyLess(const T& a, const T& b) {
    if constexpr (kArryIsComplex<T>) {
        return a.re < b.re || (a.re == b.re && a.im < b.im);
    } else {
        return a < b;
    }
}

// Sorts [first, last) by key(element): NaN keys last, the rest ascending or
// descending.
template <class E, class Key> void SortRange(E* first, E* last, bool ascending, Key key) {
    using K = std::decay_t<decltype(key(*first))>;
    // Stays at last for key types that cannot hold NaN, so the whole range is sorted.
    E* end = last;
    if constexpr (kArryIsComplex<K> || std::is_floating_point_v<K>) {
        // The partition returns the border between ordinary and NaN keys. Only the part before it
        // is sorted, so NaN elements stay at the back in either direction, in no particular order.
        end = std::partition(first, last, [&](const E& e) { return !KeyIsNaN(key(e)); });
    }
    if (ascending) {
        std::sort(first, end, [&](const E& a, const E& b) { return KeyLess(key(a), key(b)); });
    } else {
        // Descending swaps the arguments instead of negating the result: a negated comparison
        // would be true for equal keys, which std::sort does not allow.
        std::sort(first, end, [&](const E& a, const E& b) { return KeyLess(key(b), key(a)); });
    }
}

// A key travelling with its original position; once the pairs are sorted, the index fields read in
// order are the permutation.
template <class T> struct Keyed {
    T key;
    int32_t index;
};

void CheckSortable1D(const Arry& array) {
    if (array.NumDims() != 1) throw ArryError(ArryError::kOnlyFor1D, &array, array.NumDims());
}

// Unsigned keys whose order is the order of the (non-NaN) values.
inline uint64_t RadixKey(double v) {
    // A set sign bit means negative, where a larger magnitude must give a smaller key, so all bits
    // are inverted; otherwise setting the top bit lifts the value above all negatives. For example
    // -2.0 gives 0x3FFFFFFFFFFFFFFF, -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives
    // 0xBFF0000000000000.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}
inline uint32_t RadixKey(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 31) ? ~bits : bits | (uint32_t(1) << 31);
}
inline uint32_t RadixKey(int32_t v) {
    // Flipping the sign bit shifts the signed range onto the unsigned one: -1 becomes 0x7FFFFFFF
    // and 0 becomes 0x80000000.
    return uint32_t(v) ^ 0x80000000u;
}

// Least-significant-digit radix sort of keys with their positions, 11 bits a
// pass; passes in which every key has the same digit are skipped.
template <class U> void RadixSort(std::vector<U>& keys, std::vector<int32_t>& index) {
    // Requires at least one key, since keys[0] is read below, and an index vector of the same
    // length.
    constexpr int kBits = 11;
    // Rounded up so that the top bits get a pass too: 6 passes for 64-bit keys and 3 for 32-bit
    // keys.
    constexpr int kPasses = int(sizeof(U) * 8 + kBits - 1) / kBits;
    constexpr size_t kBuckets = size_t(1) << kBits;
    constexpr U kMask = U(kBuckets - 1);
    const size_t m = keys.size();
    // One histogram per pass, all filled in a single read of the keys. The passes only move keys,
    // so counts taken before the first one remain right for the later ones.
    std::vector<uint32_t> hist(kPasses * kBuckets, 0);
    for (const U k : keys) {
        for (int p = 0; p < kPasses; ++p)
            ++hist[p * kBuckets + size_t((k >> (p * kBits)) & kMask)];
    }
    std::vector<U> keys2(m);
    std::vector<int32_t> index2(m);
    for (int p = 0; p < kPasses; ++p) {
        uint32_t* h = hist.data() + p * kBuckets;
        const U first = (keys[0] >> (p * kBits)) & kMask;
        if (h[first] == m) continue;
        // Turns counts into the first output slot of each bucket: counts 3, 0, 2 become 0, 3, 3.
        uint32_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            const uint32_t c = h[b];
            h[b] = sum;
            sum += c;
        }
        for (size_t i = 0; i < m; ++i) {
            // The increment places keys with equal digits in the order they were read. Later
            // passes depend on this, as it preserves the order set by the lower digits.
            const uint32_t to = h[(keys[i] >> (p * kBits)) & kMask]++;
            keys2[to] = keys[i];
            index2[to] = index[i];
        }
        // After the swap the result is back in the caller's vectors, however many passes were
        // skipped.
        keys.swap(keys2);
        index.swap(index2);
    }
}

// Below this length a comparison sort is faster than the radix passes.
constexpr int32_t kRadixMin = 4096;

// The sort permutation of a one-dimensional view.
std::vector<int32_t> SortPermutation(const Arry& source, bool ascending) {
    CheckSortable1D(source);
    const ArryStrided view(source);
    const int32_t n = view.count[0];
    std::vector<int32_t> perm(static_cast<size_t>(n));
    ArryDispatch(source.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float> ||
                      std::is_same_v<T, int32_t>) {
            // Shorter arrays and the other element types fall through to the comparison sort
            // below.
            if (n >= kRadixMin) {
                using U = decltype(RadixKey(T{}));
                std::vector<U> keys;
                std::vector<int32_t> index;
                std::vector<int32_t> nanIndex;
                keys.reserve(size_t(n));
                index.reserve(size_t(n));
                const char* p = view.base;
                for (int32_t i = 0; i < n; ++i, p += view.step[0]) {
                    T v;
                    std::memcpy(&v, p, sizeof v);
                    // NaN bit patterns would map to keys beyond the infinities, at either end
                    // depending on the sign bit, so their positions are collected separately.
                    if (KeyIsNaN(v)) {
                        nanIndex.push_back(i);
                        continue;
                    }
                    // Complementing the key reverses its order, so the same ascending radix sort
                    // serves the descending case.
                    keys.push_back(ascending ? RadixKey(v) : U(~RadixKey(v)));
                    index.push_back(i);
                }
                // An array of nothing but NaN leaves no keys to sort.
                if (!keys.empty()) RadixSort(keys, index);
                std::copy(index.begin(), index.end(), perm.begin());
                // The two lists together hold n positions, so the NaN ones exactly fill the rest
                // of perm.
                std::copy(nanIndex.begin(), nanIndex.end(), perm.begin() + index.size());
                return;
            }
        }
        std::vector<Keyed<T>> keyed(static_cast<size_t>(n));
        const char* p = view.base;
        for (int32_t i = 0; i < n; ++i, p += view.step[0]) {
            std::memcpy(&keyed[size_t(i)].key, p, sizeof(T));
            keyed[size_t(i)].index = i;
        }
        SortRange(keyed.data(), keyed.data() + n, ascending,
                  [](const Keyed<T>& e) -> const T& { return e.key; });
        for (int32_t i = 0; i < n; ++i)
            perm[size_t(i)] = keyed[size_t(i)].index;
    });
    return perm;
}

// Moves the elements of a one-dimensional view into the order `perm` gives.
void PermuteView(Arry& array, const std::vector<int32_t>& perm) {
    const ArryStrided view(array);
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int32_t n = view.count[0];
        // The whole view is copied out first, because writing in place would overwrite elements
        // still to be read. With perm 2, 0, 1 the elements a, b, c become c, a, b.
        std::vector<T> old(static_cast<size_t>(n));
        char* p = view.base;
        for (int32_t i = 0; i < n; ++i, p += view.step[0])
            std::memcpy(&old[size_t(i)], p, sizeof(T));
        p = view.base;
        for (int32_t i = 0; i < n; ++i, p += view.step[0])
            std::memcpy(p, &old[size_t(perm[size_t(i)])], sizeof(T));
    });
}

void CheckMatrix(const Arry& matrix, int32_t dim, int32_t length) {
    if (matrix.NumDims() != 2) {
        throw ArryError(ArryError::kBadDimension, &matrix, matrix.NumDims());
    }
    // Has to precede DimSize, which is asked for this dimension next.
    if (dim != 0 && dim != 1) throw ArryError(ArryError::kBadDimension, &matrix, dim);
    if (matrix.DimSize(dim) != length) throw ArryError(ArryError::kUnequalSizes, &matrix, length);
}

// Line j along `dim` becomes the old line perm[j] (indices valid).
void ReorderLines(Arry& matrix, const std::vector<int32_t>& perm, int32_t dim) {
    const ArryStrided view(matrix);
    const int32_t other = 1 - dim;
    const int32_t n = view.count[dim];
    ArryDispatch(matrix.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Buffer for one line of n elements, reused for each index of the other dimension.
        // Gathering before writing back also makes repeated entries in perm harmless: that element
        // is simply copied more than once.
        std::vector<T> line(static_cast<size_t>(n));
        for (int32_t o = 0; o < view.count[other]; ++o) {
            char* base = view.base + o * view.step[other];
            for (int32_t j = 0; j < n; ++j)
                std::memcpy(&line[size_t(j)], base + perm[size_t(j)] * view.step[dim], sizeof(T));
            for (int32_t j = 0; j < n; ++j)
                std::memcpy(base + j * view.step[dim], &line[size_t(j)], sizeof(T));
        }
    });
}

} // namespace

void ArrySortIndex(Arry& target, const Arry& source, int32_t ascending) {
    const std::vector<int32_t> perm = SortPermutation(source, ascending != 0);
    Arry out(target.Type());
    out.Construct1D(target.Type(), int32_t(perm.size()));
    ArryDispatch(target.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        T* o = reinterpret_cast<T*>(out.Data());
        for (size_t i = 0; i < perm.size(); ++i)
            o[i] = ArryConvert<T>(perm[i]);
    });
    // The target changes only here, so an error thrown earlier leaves it as it was.
    target.Swap(out);
}

Arry& ArryNewIndex(Arry& result, const Arry& source, int32_t code) {
    CheckSortable1D(source);
    // Results are built in a local array, so the source is still intact while it is read even if
    // it is the same object as the result.
    Arry out(kArryInt32);
    if (code == 0 || code == 1) {
        ArrySortIndex(out, source, code == 0);
    } else if (code >= 2) {
        ArryFindIndices(out, code, source);
    } else {
        throw ArryError(ArryError::kUnknown, &source, code);
    }
    result.Swap(out);
    return result;
}

void ArrySortInPlace(Arry& array, int32_t ascending) {
    CheckSortable1D(array);
    const ArryStrided view(array);
    ArryDispatch(array.Type(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        const int32_t n = view.count[0];
        const int64_t s = view.step[0];
        // Adjacent elements are sorted directly where they lie; any other step goes through a
        // compact copy that is sorted and written back.
        if (s == int64_t(sizeof(T))) {
            T* p = reinterpret_cast<T*>(view.base);
            SortRange(p, p + n, ascending != 0, [](const T& v) -> const T& { return v; });
            return;
        }
        std::vector<T> values(static_cast<size_t>(n));
        char* p = view.base;
        for (int32_t i = 0; i < n; ++i, p += s)
            std::memcpy(&values[size_t(i)], p, sizeof(T));
        SortRange(values.data(), values.data() + n, ascending != 0,
                  [](const T& v) -> const T& { return v; });
        p = view.base;
        for (int32_t i = 0; i < n; ++i, p += s)
            std::memcpy(p, &values[size_t(i)], sizeof(T));
    });
}

void SortSetBy(Arry* x, Arry* y, Arry* z, int32_t key, int32_t ascending) {
    Arry* arrays[3] = {x, y, z};
    if (key < 0 || key > 2 || !arrays[key] || arrays[key]->NumDims() == 0) return;
    const Arry& keyArray = *arrays[key];
    CheckSortable1D(keyArray);
    const int32_t n = keyArray.Length();
    // All shapes are checked before the first array is replaced. Absent arrays and those without
    // dimensions are skipped here and again in the loop below.
    for (Arry* a : arrays) {
        if (!a || a->NumDims() == 0) continue;
        if (a->NumDims() != 1 || a->Length() != n) {
            throw ArryError(ArryError::kUnequalSizes, a, a->Count());
        }
    }
    // Computed once before the loop, since the key array is itself replaced there and would no
    // longer give the original order.
    const std::vector<int32_t> perm = SortPermutation(keyArray, ascending != 0);
    for (Arry* a : arrays) {
        if (!a || a->NumDims() == 0) continue;
        // Each array gets a new compact block: arrays sharing the old one keep it.
        Arry sorted;
        sorted.CopyConstruct(*a, a->Type(), 0);
        PermuteView(sorted, perm);
        a->Swap(sorted);
    }
}

void ArryReorderRows(Arry& matrix, const Arry& permutation, int32_t dim) {
    if (matrix.NumDims() != 2) {
        throw ArryError(ArryError::kBadDimension, &matrix, matrix.NumDims());
    }
    if (dim != 0 && dim != 1) throw ArryError(ArryError::kBadDimension, &matrix, dim);
    const int32_t n = matrix.DimSize(dim);
    if (permutation.NumDims() != 1 || permutation.Length() != n) {
        throw ArryError(ArryError::kUnequalSizes, &permutation, permutation.Count());
    }
    Arry values;
    values.CopyConstruct(permutation, kArryDouble, 0);
    const double* w = reinterpret_cast<const double*>(values.Data());
    std::vector<int32_t> perm(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        // Halves round upward: 2.5 becomes 3 and -0.5 becomes 0.
        const double r = std::floor(w[j] + 0.5);
        // Clamping happens in double, before the cast, because converting an out-of-range double
        // to an integer is undefined. The negated test also catches NaN. With n = 4, -3 and NaN
        // give 0, and 7.2 gives 3.
        perm[size_t(j)] = !(r >= 0) ? 0 : r > n - 1 ? n - 1 : int32_t(r);
    }
    ReorderLines(matrix, perm, dim);
}

void SortArraysBy(Arry& array, Arry& matrix, int32_t dim, int32_t ascending) {
    CheckSortable1D(array);
    CheckMatrix(matrix, dim, array.Length());
    // The permutation must be taken before PermuteView reorders the array, and the matrix then
    // follows the same one.
    const std::vector<int32_t> perm = SortPermutation(array, ascending != 0);
    PermuteView(array, perm);
    ReorderLines(matrix, perm, dim);
}

void SortGridAxes(Arry& x, Arry& y, Arry& z, int32_t ascending) {
    // SortArraysBy repeats these checks, but a bad y would then be found only after x and z had
    // already been reordered.
    CheckSortable1D(x);
    CheckSortable1D(y);
    CheckMatrix(z, 0, x.Length());
    CheckMatrix(z, 1, y.Length());
    SortArraysBy(x, z, 0, ascending);
    // Reordering z along dimension 0 moves whole lines and leaves their positions along dimension
    // 1 alone, so z still matches the unsorted y here.
    SortArraysBy(y, z, 1, ascending);
}
