// The builders of new arrays by operation: per call, a plan of one typed row kernel
// (chosen by the code and the element types) and the conversions its operands need,
// run over the rows of the engine's walk into a compact result.
#include "core/arrays/arry_new_op.h"

#include "core/arrays/arry_arith.h"
#include "core/arrays/arry_walk.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace {

// --- Element operations ----------------------------------------------------------------

// The element operations the codes map to, all of the form op(left, right).
enum : int {
    kOpAdd,
    kOpSub,
    kOpMul,
    kOpDiv,
    kOpRem,
    kOpPow,
    kOpMax,
    kOpMin,
    kOpMaxMag, // complex maximum: left where its squared magnitude is larger
    kOpMinMag, // complex minimum: left where the right one's squared magnitude is larger
    kOpEq,
    kOpNe,
    kOpGt,
    kOpLt,
    kOpGe,
    kOpLe,
    kOpAtan2,
    kOpClamp, // 32-bit index clamp of the left element to 0 .. right (an int32)
    kOpNone,
};

constexpr bool IsComparison(int op) {
    return op >= kOpEq && op <= kOpLe;
}

// The code table of both builders: the element operation of each code and whether
// the code is a reversed form. The left operand is, in the scalar form, the scalar
// for the plain forms and the element for the reversed forms, the comparisons and
// the clamp; in the binary form A for the plain forms and B for the reversed ones.
// Code 19 (rotation) is no element operation and is handled on its own.
struct CodeEntry {
    int op;
    bool reversed;
};
constexpr CodeEntry kCodeTable[kArryNewCodeCount] = {
    {kOpAdd, false},   {kOpSub, false},  {kOpSub, true}, {kOpMul, false},   {kOpDiv, false},
    {kOpDiv, true},    {kOpRem, false},  {kOpRem, true}, {kOpPow, false},   {kOpPow, true},
    {kOpMax, false},   {kOpMin, false},  {kOpEq, false}, {kOpNe, false},    {kOpGt, false},
    {kOpLt, false},    {kOpGe, false},   {kOpLe, false}, {kOpClamp, false}, {kOpNone, false},
    {kOpAtan2, false}, {kOpAtan2, true},
};

CodeEntry LookUpCode(int32_t code) {
    if (code < 0 || code >= kArryNewCodeCount) return {kOpNone, false};
    return kCodeTable[code];
}

// Result representation of an operation on left operands of representation L.
template <int Op, class L>
using OpResult = std::conditional_t<IsComparison(Op) || Op == kOpClamp, int32_t, L>;

ArryComplex ComplexExp(double re, double im) {
    const double m = std::exp(re);
    return {m * std::cos(im), m * std::sin(im)};
}

// Principal value of z to the real power y. A real base: pow for re >= 0 (imaginary
// part a zero with the sign of y), else exp(y ln re) with ln re = ln|re| + i pi,
// conjugated for a base whose imaginary part is -0.
ArryComplex ComplexPowReal(ArryComplex z, double y) {
    if (z.im == 0) {
        if (z.re >= 0) return {std::pow(z.re, y), std::copysign(0.0, y)};
        ArryComplex r = ComplexExp(y * std::log(-z.re), y * std::numbers::pi);
        if (std::signbit(z.im)) r.im = -r.im;
        return r;
    }
    const double lnAbs = std::log(std::hypot(z.re, z.im));
    const double arg = std::atan2(z.im, z.re);
    return ComplexExp(y * lnAbs, y * arg);
}

// Principal value exp(y ln z); a real exponent takes the real-power form.
ArryComplex ComplexPow(ArryComplex z, ArryComplex y) {
    if (y.im == 0) return ComplexPowReal(z, y.re);
    const double lnAbs = std::log(std::hypot(z.re, z.im));
    const double arg = std::atan2(z.im, z.re);
    return ComplexExp(y.re * lnAbs - y.im * arg, y.re * arg + y.im * lnAbs);
}

// Whether the operation is defined for left L and right R: R is L, or a double
// beside a complex L (a real B of a complex A), or the int32 bound of the clamp.
template <int Op, class L, class R> constexpr bool Handled() {
    if constexpr (Op == kOpClamp) {
        return !kArryIsComplex<L> && std::is_same_v<R, int32_t>;
    } else if constexpr (kArryIsComplex<L> && std::is_same_v<R, double>) {
        return Op == kOpAdd || Op == kOpSub || Op == kOpMul || Op == kOpDiv || Op == kOpPow;
    } else if constexpr (!std::is_same_v<L, R>) {
        return false;
    } else if constexpr (kArryIsComplex<L>) {
        return Op == kOpAdd || Op == kOpSub || Op == kOpMul || Op == kOpDiv || Op == kOpPow ||
               Op == kOpMaxMag || Op == kOpMinMag || Op == kOpEq || Op == kOpNe;
    } else if constexpr (Op == kOpRem) {
        return kArryIsInteger<L>;
    } else {
        return Op != kOpMaxMag && Op != kOpMinMag && Op != kOpNone;
    }
}

// One element: op(l, r). Integers compute on the sign-extended 32-bit values and
// wrap into L; division and remainder through the guarded helpers.
template <int Op, class L, class R> inline OpResult<Op, L> Apply(L l, R r) {
    if constexpr (Op == kOpClamp) {
        if constexpr (kArryIsInteger<L>) {
            const int32_t bound = L(r); // an 8-bit element compares with the low byte
            return std::min(bound, std::max(int32_t(0), int32_t(l)));
        } else {
            const double v = std::floor(double(l) + 0.5);
            if (v < 0) return 0;
            if (v > r) return r;
            return ArryDoubleToInt32(v);
        }
    } else if constexpr (kArryIsComplex<L> && std::is_same_v<R, double>) {
        if constexpr (Op == kOpAdd) {
            return {l.re + r, l.im};
        } else if constexpr (Op == kOpSub) {
            return {l.re - r, l.im};
        } else if constexpr (Op == kOpMul) {
            return {l.re * r, l.im * r};
        } else if constexpr (Op == kOpDiv) {
            return {l.re / r, l.im / r};
        } else {
            static_assert(Op == kOpPow);
            return ComplexPowReal(l, r);
        }
    } else if constexpr (kArryIsComplex<L>) {
        if constexpr (Op == kOpAdd) {
            return {l.re + r.re, l.im + r.im};
        } else if constexpr (Op == kOpSub) {
            return {l.re - r.re, l.im - r.im};
        } else if constexpr (Op == kOpMul) {
            return {l.re * r.re - l.im * r.im, l.re * r.im + l.im * r.re};
        } else if constexpr (Op == kOpDiv) {
            return ArryComplexDiv(l, r);
        } else if constexpr (Op == kOpPow) {
            return ComplexPow(l, r);
        } else if constexpr (Op == kOpMaxMag) {
            return ArryNorm2(l) > ArryNorm2(r) ? l : r;
        } else if constexpr (Op == kOpMinMag) {
            return ArryNorm2(r) > ArryNorm2(l) ? l : r;
        } else if constexpr (Op == kOpEq) {
            return int32_t(l.re == r.re && l.im == r.im);
        } else {
            static_assert(Op == kOpNe);
            return int32_t(l.re != r.re || l.im != r.im);
        }
    } else if constexpr (kArryIsInteger<L>) {
        const int32_t a = l, b = r;
        const uint32_t ua = uint32_t(a), ub = uint32_t(b);
        if constexpr (Op == kOpAdd) {
            return L(int32_t(ua + ub));
        } else if constexpr (Op == kOpSub) {
            return L(int32_t(ua - ub));
        } else if constexpr (Op == kOpMul) {
            return L(int32_t(ua * ub));
        } else if constexpr (Op == kOpDiv) {
            return L(ArryIntDiv(a, b));
        } else if constexpr (Op == kOpRem) {
            return L(ArryIntRem(a, b));
        } else if constexpr (Op == kOpPow) {
            return L(ArryDoubleToInt32(std::pow(double(a), double(b))));
        } else if constexpr (Op == kOpMax) {
            return a > b ? l : r;
        } else if constexpr (Op == kOpMin) {
            return a < b ? l : r;
        } else if constexpr (Op == kOpEq) {
            return int32_t(a == b);
        } else if constexpr (Op == kOpNe) {
            return int32_t(a != b);
        } else if constexpr (Op == kOpGt) {
            return int32_t(a > b);
        } else if constexpr (Op == kOpLt) {
            return int32_t(a < b);
        } else if constexpr (Op == kOpGe) {
            return int32_t(a >= b);
        } else if constexpr (Op == kOpLe) {
            return int32_t(a <= b);
        } else {
            static_assert(Op == kOpAtan2);
            return L(ArryDoubleToInt32(std::atan2(double(a), double(b))));
        }
    } else {
        // float and double; powers and atan2 in double, a float result rounded.
        if constexpr (Op == kOpAdd) {
            return l + r;
        } else if constexpr (Op == kOpSub) {
            return l - r;
        } else if constexpr (Op == kOpMul) {
            return l * r;
        } else if constexpr (Op == kOpDiv) {
            return l / r;
        } else if constexpr (Op == kOpPow) {
            return L(std::pow(double(l), double(r)));
        } else if constexpr (Op == kOpMax) {
            return l > r ? l : r; // a NaN on either side gives r
        } else if constexpr (Op == kOpMin) {
            return l < r ? l : r;
        } else if constexpr (Op == kOpEq) {
            return int32_t(l == r);
        } else if constexpr (Op == kOpNe) {
            return int32_t(l != r);
        } else if constexpr (Op == kOpGt) {
            return int32_t(l > r);
        } else if constexpr (Op == kOpLt) {
            return int32_t(l < r);
        } else if constexpr (Op == kOpGe) {
            return int32_t(l >= r);
        } else if constexpr (Op == kOpLe) {
            return int32_t(l <= r);
        } else {
            static_assert(Op == kOpAtan2);
            return L(std::atan2(double(l), double(r)));
        }
    }
}

// --- Row kernels ------------------------------------------------------------------------

// A row: `n` results written contiguously to `out` from left and right operands
// `ls` and `rs` bytes apart (0: one value repeated).
using NewRowFn = void (*)(char* out, const char* l, int64_t ls, const char* r, int64_t rs,
                          int32_t n);

template <int Op, class L, class R>
void NewRow(char* out, const char* l, int64_t ls, const char* r, int64_t rs, int32_t n) {
    using Out = OpResult<Op, L>;
    Out* o = reinterpret_cast<Out*>(out);
    constexpr int64_t lSize = sizeof(L), rSize = sizeof(R);
    if (ls == lSize && rs == rSize) {
        const L* lp = reinterpret_cast<const L*>(l);
        const R* rp = reinterpret_cast<const R*>(r);
        for (int32_t i = 0; i < n; ++i)
            o[i] = Apply<Op, L, R>(lp[i], rp[i]);
    } else if (ls == 0 && rs == rSize) {
        const L lv = *reinterpret_cast<const L*>(l);
        const R* rp = reinterpret_cast<const R*>(r);
        for (int32_t i = 0; i < n; ++i)
            o[i] = Apply<Op, L, R>(lv, rp[i]);
    } else if (ls == lSize && rs == 0) {
        const L* lp = reinterpret_cast<const L*>(l);
        const R rv = *reinterpret_cast<const R*>(r);
        for (int32_t i = 0; i < n; ++i)
            o[i] = Apply<Op, L, R>(lp[i], rv);
    } else {
        for (int32_t i = 0; i < n; ++i, l += ls, r += rs) {
            o[i] = Apply<Op, L, R>(*reinterpret_cast<const L*>(l), *reinterpret_cast<const R*>(r));
        }
    }
}

// The kernel of element operation `op` for L and R; null where it is not defined.
template <class L, class R> NewRowFn SelectRow(int op) {
    auto pick = [](auto opTag) -> NewRowFn {
        constexpr int o = decltype(opTag)::value;
        if constexpr (Handled<o, L, R>()) {
            return &NewRow<o, L, R>;
        } else {
            return nullptr;
        }
    };
    switch (op) {
    case kOpAdd:
        return pick(std::integral_constant<int, kOpAdd>{});
    case kOpSub:
        return pick(std::integral_constant<int, kOpSub>{});
    case kOpMul:
        return pick(std::integral_constant<int, kOpMul>{});
    case kOpDiv:
        return pick(std::integral_constant<int, kOpDiv>{});
    case kOpRem:
        return pick(std::integral_constant<int, kOpRem>{});
    case kOpPow:
        return pick(std::integral_constant<int, kOpPow>{});
    case kOpMax:
        return pick(std::integral_constant<int, kOpMax>{});
    case kOpMin:
        return pick(std::integral_constant<int, kOpMin>{});
    case kOpMaxMag:
        return pick(std::integral_constant<int, kOpMaxMag>{});
    case kOpMinMag:
        return pick(std::integral_constant<int, kOpMinMag>{});
    case kOpEq:
        return pick(std::integral_constant<int, kOpEq>{});
    case kOpNe:
        return pick(std::integral_constant<int, kOpNe>{});
    case kOpGt:
        return pick(std::integral_constant<int, kOpGt>{});
    case kOpLt:
        return pick(std::integral_constant<int, kOpLt>{});
    case kOpGe:
        return pick(std::integral_constant<int, kOpGe>{});
    case kOpLe:
        return pick(std::integral_constant<int, kOpLe>{});
    case kOpAtan2:
        return pick(std::integral_constant<int, kOpAtan2>{});
    case kOpClamp:
        return pick(std::integral_constant<int, kOpClamp>{});
    default:
        return nullptr;
    }
}

// A converting row copy (ArryConvertRow) into representation To from element type
// `from`; null when no conversion is needed.
using ConvertFn = void (*)(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t n);

template <class To> ConvertFn SelectConvert(int32_t from) {
    return ArryDispatch(from, [](auto tag) -> ConvertFn {
        using From = typename decltype(tag)::type;
        if constexpr (std::is_same_v<To, From>) {
            return nullptr;
        } else {
            return &ArryConvertRow<To, From>;
        }
    });
}

// What one call runs per row: the kernel, the byte size of a result element, and for
// each operand (0 left, 1 right) the conversion into the kernel's representation.
struct RowPlan {
    NewRowFn kernel = nullptr;
    int32_t outSize = 0;
    ConvertFn convert[2] = {};
    int32_t convertedSize[2] = {};
};

// Runs the plan's kernel over one row; operands that need converting are converted
// in chunks into buffers on the stack, which the kernel reads as contiguous rows.
void RunRow(const RowPlan& plan, char* out, const char* const (&in)[2], const int64_t (&step)[2],
            int32_t n) {
    if (!plan.convert[0] && !plan.convert[1]) {
        plan.kernel(out, in[0], step[0], in[1], step[1], n);
        return;
    }
    alignas(16) char buffer[2][kArryConvertChunk * sizeof(ArryComplex)];
    for (int32_t i = 0; i < n; i += kArryConvertChunk) {
        const int32_t m = std::min(kArryConvertChunk, n - i);
        const char* p[2];
        int64_t s[2];
        for (int k = 0; k < 2; ++k) {
            p[k] = in[k] + i * step[k];
            s[k] = step[k];
            if (plan.convert[k]) {
                plan.convert[k](buffer[k], plan.convertedSize[k], p[k], s[k], m);
                p[k] = buffer[k];
                s[k] = plan.convertedSize[k];
            }
        }
        plan.kernel(out + int64_t(i) * plan.outSize, p[0], s[0], p[1], s[1], m);
    }
}

// --- Results ---------------------------------------------------------------------------

// Type codes 1 and 2, and 4 and 5, share one representation.
int32_t Representation(int32_t type) {
    if (type == kArryLong) return kArryInt32;
    if (type == kArryLongDouble) return kArryDouble;
    return type;
}

// A source that gives the result's shape: without real dimensions there is none (the
// error of an empty size); descriptors without a block describe no memory.
void CheckShapeSource(const Arry& result, const Arry& source) {
    if (!source.Descriptors() || source.NumDims() == 0) {
        throw ArryError(ArryError::kBadSize, &result, 0);
    }
    source.CheckDims();
    if (!source.Data()) throw ArryError(ArryError::kOutOfMemory, &source, 0);
    ArryCheckType(source.Type());
}

// A compact array of the counts in the type the values are computed in (`natural`),
// or directly in the requested type when both share the representation.
Arry NewWork(int32_t type, int32_t natural, int32_t n, const int32_t* counts) {
    Arry work;
    work.ConstructN(Representation(type) == Representation(natural) ? type : natural, n, counts);
    return work;
}

void ZeroFill(Arry& work) {
    std::memset(work.Data(), 0, size_t(work.Count()) * size_t(work.ElemSize()));
}

// Hands the finished work array over to `result`, converted to `type` when it was
// computed in another representation (a complex one giving its real parts).
void Deliver(Arry& result, int32_t type, Arry& work) {
    if (work.Type() != type && Representation(work.Type()) != Representation(type)) {
        int32_t counts[Arry::kMaxDims];
        const int32_t n = work.GetCounts(counts);
        Arry converted;
        converted.ConstructN(type, n, counts);
        const int32_t total = work.Count();
        ArryDispatch2(type, work.Type(), [&](auto toTag, auto fromTag) {
            using To = typename decltype(toTag)::type;
            using From = typename decltype(fromTag)::type;
            ArryConvertRow<To, From>(converted.Data(), sizeof(To), work.Data(), sizeof(From),
                                     total);
        });
        work.Swap(converted);
    }
    result.Swap(work);
}

// Code 19: the source converted into a compact array of `type`, then every row
// along the last dimension rotated by `count` places toward higher indices.
void BuildRotation(Arry& result, int32_t type, int32_t count, const Arry& source) {
    int32_t counts[Arry::kMaxDims];
    const int32_t n = source.GetCounts(counts);
    Arry work;
    work.ConstructN(type, n, counts);
    const ArryStrided out(work), in(source);
    const int32_t rowLength = counts[n - 1];
    const int32_t rows = work.Count() / rowLength;
    // k = |s| mod L; a negative count rotates the other way, by L - k.
    int32_t k = int32_t((count < 0 ? -int64_t(count) : int64_t(count)) % rowLength);
    if (count < 0) k = rowLength - k;
    ArryDispatch2(type, source.Type(), [&](auto toTag, auto fromTag) {
        using To = typename decltype(toTag)::type;
        using From = typename decltype(fromTag)::type;
        ArryWalkPair(out, in, [](char* t, int64_t ts, const char* o, int64_t os, int32_t m) {
            ArryConvertRow<To, From>(t, ts, o, os, m);
        });
        if (k == 0 || k == rowLength) return;
        To* row = reinterpret_cast<To*>(work.Data());
        for (int32_t r = 0; r < rows; ++r, row += rowLength)
            std::rotate(row, row + (rowLength - k), row + rowLength);
    });
    result.Swap(work);
}

} // namespace

void ArryNewScalarOp(Arry& result, int32_t type, const void* scalar, const Arry& source,
                     int32_t code) {
    assert(scalar && "scalar operand missing");
    ArryCheckType(type);
    CheckShapeSource(result, source);
    if (code == kArryNewRotate) {
        int32_t count;
        std::memcpy(&count, scalar, sizeof(count));
        BuildRotation(result, type, count, source);
        return;
    }

    const CodeEntry entry = LookUpCode(code);
    const bool elementFirst = entry.reversed || IsComparison(entry.op) || entry.op == kOpClamp;
    // Comparisons and the clamp compute in the source's type into 32-bit results;
    // the other codes compute in `type`, the source converted to it.
    const bool intResult = IsComparison(entry.op) || entry.op == kOpClamp;
    const int32_t natural = intResult ? int32_t(kArryInt32) : type;
    const int32_t computeType = intResult ? source.Type() : type;

    int32_t counts[Arry::kMaxDims];
    const int32_t n = source.GetCounts(counts);
    Arry work = NewWork(type, natural, n, counts);

    // The scalar is copied once, aligned, in the representation the kernel reads.
    alignas(16) char scalarCopy[sizeof(ArryComplex)] = {};
    RowPlan plan;
    ArryDispatch(computeType, [&](auto tag) {
        using C = typename decltype(tag)::type;
        const int xSide = elementFirst ? 0 : 1;
        if (entry.op == kOpClamp) {
            std::memcpy(scalarCopy, scalar, sizeof(int32_t));
            plan.kernel = SelectRow<C, int32_t>(entry.op);
        } else {
            std::memcpy(scalarCopy, scalar, sizeof(C));
            int op = entry.op;
            if constexpr (kArryIsComplex<C>) {
                if (op == kOpMax) op = kOpMaxMag;
                if (op == kOpMin) op = kOpMinMag;
            }
            plan.kernel = SelectRow<C, C>(op);
            plan.convert[xSide] = SelectConvert<C>(source.Type());
            plan.convertedSize[xSide] = int32_t(sizeof(C));
        }
    });
    if (!plan.kernel) {
        ZeroFill(work);
        Deliver(result, type, work);
        return;
    }
    plan.outSize = work.ElemSize();

    const ArryStrided out(work), in(source);
    // The result is compact, so its rows are filled contiguously whatever step the
    // walk reports for them (0 for a single element).
    ArryWalkPair(out, in, [&](char* o, int64_t, const char* x, int64_t xs, int32_t m) {
        const char* const operands[2] = {elementFirst ? x : scalarCopy,
                                         elementFirst ? scalarCopy : x};
        const int64_t steps[2] = {elementFirst ? xs : 0, elementFirst ? 0 : xs};
        RunRow(plan, o, operands, steps, m);
    });
    Deliver(result, type, work);
}

void ArryNewBinaryOp(Arry& result, int32_t type, const Arry& a, const Arry& b, int32_t code) {
    ArryCheckType(type);
    const bool aEmpty = !a.Descriptors() || a.NumDims() == 0;
    const bool bEmpty = !b.Descriptors() || b.NumDims() == 0;
    if (aEmpty && bEmpty) throw ArryError(ArryError::kBadSize, &result, 0);
    a.CheckDims();
    b.CheckDims();
    if (!a.Data()) throw ArryError(ArryError::kOutOfMemory, &a, 0);
    if (!b.Data()) throw ArryError(ArryError::kOutOfMemory, &b, 0);
    ArryCheckType(a.Type());
    ArryCheckType(b.Type());

    // The operand with more dimensions (B on a tie) gives the shape; the other's
    // counts must equal its trailing ones.
    const Arry& lead = a.NumDims() > b.NumDims() ? a : b;
    const Arry& other = a.NumDims() > b.NumDims() ? b : a;
    int32_t counts[Arry::kMaxDims], otherCounts[Arry::kMaxDims];
    const int32_t n = lead.GetCounts(counts);
    const int32_t m = other.GetCounts(otherCounts);
    for (int32_t j = 0; j < m; ++j) {
        if (otherCounts[j] != counts[n - m + j]) {
            throw ArryError(ArryError::kIncompatibleShapes, &result, otherCounts[j]);
        }
    }

    const CodeEntry entry =
        code == kArryNewClampIndex ? CodeEntry{kOpNone, false} : LookUpCode(code);
    const int32_t natural = IsComparison(entry.op) ? int32_t(kArryInt32) : a.Type();
    Arry work = NewWork(type, natural, n, counts);

    // Equal representations compute in that one; a B of lower type is converted to
    // A's (to double beside a complex A, whose real part it then acts on, except in
    // the reversed forms, where it is the complex left operand b + 0i).
    const int32_t repA = Representation(a.Type());
    const int32_t repB = Representation(b.Type());
    const int aSide = entry.reversed ? 1 : 0; // A is the right operand of a reversed code
    RowPlan plan;
    if (repA == repB || b.Type() < a.Type()) {
        ArryDispatch(repA, [&](auto tag) {
            using C = typename decltype(tag)::type;
            if constexpr (kArryIsComplex<C>) {
                if (repB != repA && !entry.reversed) {
                    plan.kernel = SelectRow<C, double>(entry.op);
                    plan.convert[1] = SelectConvert<double>(b.Type());
                    plan.convertedSize[1] = int32_t(sizeof(double));
                    return;
                }
            }
            plan.kernel = SelectRow<C, C>(entry.op);
            plan.convert[1 - aSide] = SelectConvert<C>(b.Type());
            plan.convertedSize[1 - aSide] = int32_t(sizeof(C));
        });
    }
    if (!plan.kernel) {
        ZeroFill(work);
        Deliver(result, type, work);
        return;
    }
    plan.outSize = work.ElemSize();

    const ArryStrided out(work), aView(a), bView(b);
    const ArryStrided* const views[3] = {&out, &aView, &bView};
    ArryWalkRows<3>(views, [&](char* const* p, const int64_t* s, int32_t count) {
        const char* const operands[2] = {p[1 + aSide], p[2 - aSide]};
        const int64_t steps[2] = {s[1 + aSide], s[2 - aSide]};
        RunRow(plan, p[0], operands, steps, count);
    });
    Deliver(result, type, work);
}

void ArryNewMap(Arry& result, int32_t type, const Arry& source, ArryMapFunc f) {
    assert(f && "map function missing");
    ArryCheckType(type);
    CheckShapeSource(result, source);
    int32_t counts[Arry::kMaxDims];
    const int32_t n = source.GetCounts(counts);
    Arry work;
    work.ConstructN(type, n, counts);
    const ArryStrided out(work), in(source);
    ArryDispatch2(type, source.Type(), [&](auto toTag, auto fromTag) {
        using To = typename decltype(toTag)::type;
        using From = typename decltype(fromTag)::type;
        ArryWalkPair(out, in, [f](char* t, int64_t, const char* x, int64_t xs, int32_t m) {
            To* tp = reinterpret_cast<To*>(t);
            for (int32_t i = 0; i < m; ++i, x += xs)
                tp[i] = ArryConvert<To>(f(ArryConvert<double>(*reinterpret_cast<const From*>(x))));
        });
    });
    result.Swap(work);
}
