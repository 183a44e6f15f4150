// The operators on numbers and arrays: arithmetic, power, comparisons, logic, bit
// operations, negation and the compound assignments. String operands are left to
// the string family and answer as not yet available.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"

#include <cmath>
#include <memory>

namespace {

const char kNeedNumeric[] = "Numerischer Parameter erwartet!";
const char kNotInitialised[] = "Dieses Array ist nicht korrekt initialisiert!";

// Operands of a binary operator: numbers or arrays; strings are handled by the
// string operators, which are not built yet.
void CheckNumeric(const CmdValue& v) {
    if (v.IsString()) throw AnyError("String-Operatoren sind noch nicht verfügbar!");
    if (!v.IsNumber() && !v.IsArray()) throw MathError(kNeedNumeric);
    if (v.IsArray() && (!v.array || !v.array->Descriptors() || v.array->NumDims() == 0))
        throw MathError(kNotInitialised);
}

// A new temporary double array holding a compact copy of the operand's view.
Arry* DoubleCopy(const CmdValue& v) {
    auto copy = std::make_unique<Arry>(kArryDouble);
    copy->CopyConstruct(*v.array, kArryDouble, 0);
    return copy.release();
}

void SetTemp(CmdValue& result, Arry* array) {
    result.SetTempArray(array);
}

// Replaces the operand's temporary array (if any) once the result is built.
void ReleaseOperand(CmdValue& v) {
    v.ReleaseTemp();
}

// The in-place code of ArryOp / ArryScalarOp for + - * /.
enum ArithKind { kPlus, kMinus, kTimes, kOver };
constexpr int32_t kInPlace[] = {kArryAdd, kArrySub, kArryMul, kArryDiv};
// Scalar on the left of an array: the mirrored in-place code.
constexpr int32_t kScalarLeft[] = {kArryAdd, kArryRevSub, kArryMul, kArryRevDiv};

double Arith(ArithKind kind, double a, double b) {
    switch (kind) {
    case kPlus:
        return a + b;
    case kMinus:
        return a - b;
    case kTimes:
        return a * b;
    case kOver:
        return a / b;
    }
    return 0;
}

// A temporary that no other value sees and that is already a double array can
// take the result in place instead of a fresh copy.
bool Reusable(const CmdValue& v) {
    return v.type == kCmdTempArray && v.array && !v.array->IsShared() && v.array->Type() == kArryDouble;
}

// Moves a reusable temporary operand into the result.
void TakeOver(CmdValue& result, CmdValue& operand) {
    Arry* array = operand.array;
    operand.SetEmpty(kCmdNumber);
    result.SetTempArray(array);
}

void Arithmetic(CmdValue& result, CmdValue* args, ArithKind kind) {
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    CheckNumeric(a);
    CheckNumeric(b);
    if (Reusable(a) && (b.IsArray() ? b.array != a.array : true)) {
        if (b.IsArray()) {
            ArryOp(*a.array, kInPlace[kind], *b.array);
        } else {
            double s = b.Number();
            ArryScalarOp(*a.array, kInPlace[kind], &s, nullptr);
        }
        TakeOver(result, a);
        ReleaseOperand(b);
        return;
    }
    if (!a.IsArray() && Reusable(b)) {
        double s = a.Number();
        ArryScalarOp(*b.array, kScalarLeft[kind], &s, nullptr);
        TakeOver(result, b);
        return;
    }
    if (a.IsArray()) {
        std::unique_ptr<Arry> copy(DoubleCopy(a));
        if (b.IsArray()) {
            ArryOp(*copy, kInPlace[kind], *b.array);
        } else {
            double s = b.Number();
            ArryScalarOp(*copy, kInPlace[kind], &s, nullptr);
        }
        SetTemp(result, copy.release());
        ReleaseOperand(a);
    } else if (b.IsArray()) {
        std::unique_ptr<Arry> copy(DoubleCopy(b));
        double s = a.Number();
        ArryScalarOp(*copy, kScalarLeft[kind], &s, nullptr);
        SetTemp(result, copy.release());
    } else {
        result.SetNumber(Arith(kind, a.Number(), b.Number()));
    }
    ReleaseOperand(b);
}

// A double temporary from an engine result of 32-bit integers (or doubles).
void SetFromEngine(CmdValue& result, Arry& built) {
    auto copy = std::make_unique<Arry>(kArryDouble);
    copy->CopyConstruct(built, kArryDouble, 0);
    SetTemp(result, copy.release());
}

enum Relation { kEq, kNe, kLt, kGt, kLe, kGe };

bool Compare(Relation r, double a, double b) {
    switch (r) {
    case kEq:
        return a == b;
    case kNe:
        return a != b;
    case kLt:
        return a < b;
    case kGt:
        return a > b;
    case kLe:
        return a <= b;
    case kGe:
        return a >= b;
    }
    return false;
}

void Comparison(CmdValue& result, CmdValue* args, Relation r) {
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    CheckNumeric(a);
    CheckNumeric(b);
    // Engine codes for the relation left to right, and for a scalar on the left.
    static constexpr int32_t kArrayFirst[] = {kArryNewEqual,   kArryNewNotEqual,  kArryNewLess,
                                              kArryNewGreater, kArryNewLessEq,    kArryNewGreaterEq};
    static constexpr int32_t kScalarFirst[] = {kArryNewEqual,     kArryNewNotEqual, kArryNewGreater,
                                               kArryNewLess,      kArryNewGreaterEq, kArryNewLessEq};
    if (!a.IsArray() && !b.IsArray()) {
        result.SetBool(Compare(r, a.Number(), b.Number()));
        return;
    }
    Arry built;
    if (a.IsArray() && b.IsArray()) {
        ArryNewBinaryOp(built, kArryLong, *a.array, *b.array, kArrayFirst[r]);
    } else if (a.IsArray()) {
        Arry source;
        source.CopyConstruct(*a.array, kArryDouble, 0);
        double s = b.Number();
        ArryNewScalarOp(built, kArryLong, &s, source, kArrayFirst[r]);
    } else {
        Arry source;
        source.CopyConstruct(*b.array, kArryDouble, 0);
        double s = a.Number();
        ArryNewScalarOp(built, kArryLong, &s, source, kScalarFirst[r]);
    }
    SetFromEngine(result, built);
    ReleaseOperand(a);
    ReleaseOperand(b);
}

// Rounded to the nearest integer (halves up) as a signed 32-bit value.
int32_t RoundInt(double x) {
    int32_t v = 0;
    ClampToInt32(std::floor(x + 0.5), &v);
    return v;
}

int32_t TruncInt(double x) {
    int32_t v = 0;
    ClampToInt32(std::trunc(x), &v);
    return v;
}

// Scalar-only operators whose array forms belong to the operator family.
void ScalarOnly(const CmdValue& a, const CmdValue& b) {
    CheckNumeric(a);
    CheckNumeric(b);
    if (a.IsArray() || b.IsArray())
        throw AnyError("Dieser Operator ist für Felder noch nicht verfügbar!");
}

// "+=" etc. on a number reference or a writable array.
void CompoundAssign(CmdValue& result, CmdValue* args, ArithKind kind) {
    CmdValue& target = args[0];
    CmdValue& source = args[1];
    if (target.IsString()) throw AnyError("String-Operatoren sind noch nicht verfügbar!");
    if (source.IsString()) throw AnyError("String-Operatoren sind noch nicht verfügbar!");
    if (!source.IsNumber() && !source.IsArray()) throw MathError(kNeedNumeric);
    if (target.type == kCmdNumRef || target.type == kCmdElemRef) {
        const double* p = source.NumberPtr();
        if (!p || !target.numRef) throw MathError("Die Zuweisung eines Arrays an einen Skalar ist nicht sinnvoll!");
        *target.numRef = Arith(kind, *target.numRef, *p);
        if (target.type == kCmdElemRef) NoteArrayChanged(target, true);
    } else {
        const bool writable = target.type == kCmdArrayRef || target.type == kCmdArrayVar ||
                              (target.type == kCmdTempArray && target.array && target.array->IsShared());
        if (!writable || !target.array) throw MathError("Diese Zuweisung ist nicht möglich!");
        Arry& a = *target.array;
        if (source.IsArray()) {
            ArryOp(a, kInPlace[kind], source.Array());
        } else {
            const double s = source.Number();
            alignas(16) unsigned char element[16] = {};
            ArryConvertScalar(&s, kArryDouble, element, a.Type());
            ArryScalarOp(a, kInPlace[kind], element, nullptr);
        }
        NoteArrayChanged(target, false);
    }
    source.ReleaseTemp();
    result.Assign(target);
}

}  // namespace

CMD_HANDLER(OpAdd) {
    (void)symbol;
    (void)count;
    Arithmetic(result, args, kPlus);
}

CMD_HANDLER(OpSub) {
    (void)symbol;
    (void)count;
    Arithmetic(result, args, kMinus);
}

CMD_HANDLER(OpMul) {
    (void)symbol;
    (void)count;
    Arithmetic(result, args, kTimes);
}

CMD_HANDLER(OpDiv) {
    (void)symbol;
    (void)count;
    Arithmetic(result, args, kOver);
}

CMD_HANDLER(OpComma) {
    (void)symbol;
    if (count > 0) result.Assign(args[count - 1]);
}

CMD_HANDLER(OpEq) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kEq);
}
CMD_HANDLER(OpNe) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kNe);
}
CMD_HANDLER(OpLt) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kLt);
}
CMD_HANDLER(OpGt) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kGt);
}
CMD_HANDLER(OpLe) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kLe);
}
CMD_HANDLER(OpGe) {
    (void)symbol;
    (void)count;
    Comparison(result, args, kGe);
}

CMD_HANDLER(OpOr) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    result.SetBool(args[0].Number() != 0 || args[1].Number() != 0);
}

CMD_HANDLER(OpAnd) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    result.SetBool(args[0].Number() != 0 && args[1].Number() != 0);
}

CMD_HANDLER(OpBitOr) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    result.SetNumber(double(RoundInt(args[0].Number()) | RoundInt(args[1].Number())));
}

CMD_HANDLER(OpBitXor) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    result.SetNumber(double(RoundInt(args[0].Number()) ^ RoundInt(args[1].Number())));
}

CMD_HANDLER(OpBitAnd) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    result.SetNumber(double(RoundInt(args[0].Number()) & RoundInt(args[1].Number())));
}

CMD_HANDLER(OpRem) {
    (void)symbol;
    (void)count;
    ScalarOnly(args[0], args[1]);
    const int64_t a = RoundInt(args[0].Number());
    const int64_t b = RoundInt(args[1].Number());
    // 64-bit arithmetic: INT32_MIN % -1 is defined there; a zero divisor gives 0.
    result.SetNumber(b == 0 ? 0.0 : double(a % b));
}

CMD_HANDLER(OpPow) {
    (void)symbol;
    (void)count;
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    CheckNumeric(a);
    CheckNumeric(b);
    if (!a.IsArray() && !b.IsArray()) {
        result.SetNumber(std::pow(a.Number(), b.Number()));
        return;
    }
    Arry built;
    if (a.IsArray() && b.IsArray()) {
        Arry left;
        left.CopyConstruct(*a.array, kArryDouble, 0);
        Arry right;
        right.CopyConstruct(*b.array, kArryDouble, 0);
        ArryNewBinaryOp(built, kArryDouble, left, right, kArryNewPow);
    } else if (a.IsArray()) {
        Arry source;
        source.CopyConstruct(*a.array, kArryDouble, 0);
        double s = b.Number();
        ArryNewScalarOp(built, kArryDouble, &s, source, kArryNewRevPow);
    } else {
        Arry source;
        source.CopyConstruct(*b.array, kArryDouble, 0);
        double s = a.Number();
        ArryNewScalarOp(built, kArryDouble, &s, source, kArryNewPow);
    }
    SetFromEngine(result, built);
    ReleaseOperand(a);
    ReleaseOperand(b);
}

CMD_HANDLER(OpBitNot) {
    (void)symbol;
    (void)count;
    CheckNumeric(args[0]);
    if (args[0].IsArray()) throw AnyError("Dieser Operator ist für Felder noch nicht verfügbar!");
    result.SetNumber(double(~TruncInt(args[0].Number())));
}

CMD_HANDLER(OpNot) {
    (void)symbol;
    (void)count;
    CheckNumeric(args[0]);
    if (args[0].IsArray()) throw AnyError("Dieser Operator ist für Felder noch nicht verfügbar!");
    result.SetBool(args[0].Number() == 0);
}

CMD_HANDLER(OpNegate) {
    (void)symbol;
    CmdValue& a = args[0];
    if (count < 1) return;
    CheckNumeric(a);
    if (a.IsArray()) {
        std::unique_ptr<Arry> copy(DoubleCopy(a));
        double s = -1;
        ArryScalarOp(*copy, kArryMul, &s, nullptr);
        SetTemp(result, copy.release());
        ReleaseOperand(a);
        return;
    }
    result.SetNumber(-a.Number());
}

CMD_HANDLER(OpAddAssign) {
    (void)symbol;
    (void)count;
    CompoundAssign(result, args, kPlus);
}
CMD_HANDLER(OpSubAssign) {
    (void)symbol;
    (void)count;
    CompoundAssign(result, args, kMinus);
}
CMD_HANDLER(OpMulAssign) {
    (void)symbol;
    (void)count;
    CompoundAssign(result, args, kTimes);
}
CMD_HANDLER(OpDivAssign) {
    (void)symbol;
    (void)count;
    CompoundAssign(result, args, kOver);
}
