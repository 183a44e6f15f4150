// The element-wise operation of two arrays: checks, then one typed row loop chosen
// per call by the two element types and the code, run over the rows of the walk.
#include "core/arrays/arry_op.h"

#include "core/arrays/arry_walk.h"

#include <algorithm>

namespace {

// Mixed types: the operand's row is converted in chunks into a buffer of the
// representation B (the target's, or double for a complex target), which the
// row loop of B then reads as a contiguous operand.
template <class B, class O>
void ChunkedRow(ArryRowFn rowFn, char* t, int64_t tStep, const char* o, int64_t oStep,
                int32_t count) {
    B buffer[kArryConvertChunk];
    for (int32_t i = 0; i < count; i += kArryConvertChunk) {
        const int32_t n = std::min(kArryConvertChunk, count - i);
        ArryConvertRow<B, O>(reinterpret_cast<char*>(buffer), sizeof(B), o + i * oStep, oStep, n);
        rowFn(t + i * tStep, tStep, reinterpret_cast<const char*>(buffer), sizeof(B), n);
    }
}

void RoundRowFloat(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t count) {
    for (int32_t i = 0; i < count; ++i, t += tStep, o += oStep) {
        const double v = *reinterpret_cast<const float*>(o);
        *reinterpret_cast<int32_t*>(t) = ArryDoubleToInt32(std::floor(v + 0.5));
    }
}

void RoundRowDouble(char* t, int64_t tStep, const char* o, int64_t oStep, int32_t count) {
    for (int32_t i = 0; i < count; ++i, t += tStep, o += oStep) {
        const double v = *reinterpret_cast<const double*>(o);
        *reinterpret_cast<int32_t*>(t) = ArryDoubleToInt32(std::floor(v + 0.5));
    }
}

template <class T, class O>
void RunOp(int32_t code, const ArryStrided& target, const ArryStrided& operand) {
    auto walk = [&](ArryRowFn rowFn) {
        ArryWalkPair(target, operand,
                     [rowFn](char* t, int64_t ts, const char* o, int64_t os, int32_t n) {
                         rowFn(t, ts, o, os, n);
                     });
    };
    switch (code) {
    case kArryAssign:
        walk(&ArryConvertRow<T, O>);
        return;
    case kArryRealPart:
    case kArryImagPart:
        // The parts of a complex operand are a double view of it, shifted by one
        // double for the imaginary parts.
        if constexpr (kArryIsComplex<O>) {
            ArryStrided part = operand;
            if (code == kArryImagPart) part.base += sizeof(double);
            ArryWalkPair(target, part,
                         [](char* t, int64_t ts, const char* o, int64_t os, int32_t n) {
                             ArryConvertRow<T, double>(t, ts, o, os, n);
                         });
        }
        return;
    case kArryRound:
        if constexpr (std::is_same_v<T, int32_t> && std::is_same_v<O, float>) {
            walk(&RoundRowFloat);
        } else if constexpr (std::is_same_v<T, int32_t> && std::is_same_v<O, double>) {
            walk(&RoundRowDouble);
        }
        return;
    default:
        break;
    }
    if constexpr (std::is_same_v<T, O>) {
        if (ArryRowFn rowFn = ArrySelectOpRow<T, T>(code)) walk(rowFn);
    } else if constexpr (!kArryIsComplex<O>) {
        using B = std::conditional_t<kArryIsComplex<T>, double, T>;
        ArryRowFn rowFn = ArrySelectOpRow<T, B>(code);
        if (!rowFn) return;
        ArryWalkPair(target, operand,
                     [rowFn](char* t, int64_t ts, const char* o, int64_t os, int32_t n) {
                         ChunkedRow<B, O>(rowFn, t, ts, o, os, n);
                     });
    }
    // A complex operand with another target type was refused by the checks.
}

} // namespace

void ArryCheckOperands(const Arry& target, int32_t code, const Arry& operand) {
    target.CheckDims();
    operand.CheckDims();
    // Descriptors laid out before a block was attached describe no memory yet.
    if (!target.Data()) throw ArryError(ArryError::kOutOfMemory, &target, 0);
    if (!operand.Data()) throw ArryError(ArryError::kOutOfMemory, &operand, 0);
    ArryCheckType(target.Type());
    ArryCheckType(operand.Type());
    ArryCheckTrailing(target, operand);
    if (target.Type() != operand.Type() && operand.Type() == kArryComplex &&
        code != kArryRealPart && code != kArryImagPart) {
        throw ArryError(ArryError::kBadType, &target, kArryComplex);
    }
}

void ArryOp(Arry& target, int32_t code, const Arry& operand) {
    ArryCheckOperands(target, code, operand);
    const ArryStrided targetView(target);
    const ArryStrided operandView(operand);
    ArryDispatch2(target.Type(), operand.Type(), [&](auto targetTag, auto operandTag) {
        using T = typename decltype(targetTag)::type;
        using O = typename decltype(operandTag)::type;
        RunOp<T, O>(code, targetView, operandView);
    });
}

Arry& Arry::CopyElements(const Arry& operand) {
    ArryOp(*this, kArryAssign, operand);
    return *this;
}
