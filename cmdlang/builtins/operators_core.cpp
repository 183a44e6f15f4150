// The operators on numbers, arrays and strings: arithmetic, power, comparisons,
// logic, bit operations, negation, the compound assignments, and the string forms
// of "+", "/", "+=" and "/=".
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/arrays/arry_walk.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const char kNotInitialised[] = "Dieses Array ist nicht korrekt initialisiert!";
const char kNeedStringParam[] = "String-Parameter erwartet!";

// Operands of the numeric operators: numbers or initialised arrays.
void CheckNumeric(const CmdValue& v) {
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
    return v.type == kCmdTempArray && v.array && !v.array->IsShared() &&
           v.array->Type() == kArryDouble;
}

// Moves a reusable temporary operand into the result.
void TakeOver(CmdValue& result, CmdValue& operand) {
    Arry* array = operand.array;
    operand.SetEmpty(kCmdNumber);
    result.SetTempArray(array);
}

// --- Typed double loops ------------------------------------------------------------------
//
// The operators work on double arrays. These loops run an element function over
// the rows of the engine's walk (contiguous rows indexed, others stepped), so
// that no element goes through a function pointer, and build a new result in the
// same pass as the operation instead of copying first and operating afterwards.

bool IsDoubleArray(const Arry& a) {
    return a.Type() == kArryDouble || a.Type() == kArryLongDouble;
}

// t = fn(t) over a double array's view.
template <class Fn> void MapInPlace(Arry& target, Fn fn) {
    const ArryStrided view(target);
    ArryWalk(view, [&](char* p, int64_t step, int32_t n) {
        if (step == int64_t(sizeof(double))) {
            double* x = reinterpret_cast<double*>(p);
            for (int32_t i = 0; i < n; ++i)
                x[i] = fn(x[i]);
            return;
        }
        for (int32_t i = 0; i < n; ++i, p += step) {
            double* x = reinterpret_cast<double*>(p);
            *x = fn(*x);
        }
    });
}

// t = fn(t, o) over a double target and a double operand of trailing shape,
// after the engine's checks for `code`.
template <class Fn> void PairInPlace(Arry& target, const Arry& operand, int32_t code, Fn fn) {
    ArryCheckOperands(target, code, operand);
    const ArryStrided t(target);
    const ArryStrided o(operand);
    ArryWalkPair(t, o, [&](char* tp, int64_t ts, const char* op, int64_t os, int32_t n) {
        if (ts == int64_t(sizeof(double)) && os == int64_t(sizeof(double))) {
            double* x = reinterpret_cast<double*>(tp);
            const double* y = reinterpret_cast<const double*>(op);
            for (int32_t i = 0; i < n; ++i)
                x[i] = fn(x[i], y[i]);
            return;
        }
        for (int32_t i = 0; i < n; ++i, tp += ts, op += os) {
            double* x = reinterpret_cast<double*>(tp);
            *x = fn(*x, *reinterpret_cast<const double*>(op));
        }
    });
}

// A new compact double array of the source's counts (as a double copy of it has),
// its elements not yet set.
std::unique_ptr<Arry> ShapeOf(const Arry& source) {
    auto result = std::make_unique<Arry>(kArryDouble);
    result->CopyConstruct(source, kArryDouble, kArryShapeOnly);
    return result;
}

// A new double array r = fn(a) of the source's counts: one pass for a double
// source, else a converting copy changed in place.
template <class Fn> Arry* MapNew(const Arry& source, Fn fn) {
    // Descriptors without a block get the converting copy's error.
    if (!IsDoubleArray(source) || !source.Data()) {
        auto copy = std::make_unique<Arry>(kArryDouble);
        copy->CopyConstruct(source, kArryDouble, 0);
        MapInPlace(*copy, fn);
        return copy.release();
    }
    std::unique_ptr<Arry> result = ShapeOf(source);
    const ArryStrided r(*result);
    const ArryStrided a(source);
    ArryWalkPair(r, a, [&](char* rp, int64_t rs, const char* ap, int64_t as, int32_t n) {
        if (rs == int64_t(sizeof(double)) && as == int64_t(sizeof(double))) {
            double* x = reinterpret_cast<double*>(rp);
            const double* y = reinterpret_cast<const double*>(ap);
            for (int32_t i = 0; i < n; ++i)
                x[i] = fn(y[i]);
            return;
        }
        for (int32_t i = 0; i < n; ++i, rp += rs, ap += as)
            *reinterpret_cast<double*>(rp) = fn(*reinterpret_cast<const double*>(ap));
    });
    return result.release();
}

// A new double array r = fn(a, b) of a's counts with b repeating over a's leading
// dimensions (b's elements read as doubles): one pass for double operands, else a
// converting copy of a changed in place. The checks are those of the engine's
// element-wise operation with `code` on a double copy of a.
template <class Fn> Arry* PairNew(const Arry& a, const Arry& b, int32_t code, Fn fn) {
    if (!IsDoubleArray(a) || !IsDoubleArray(b) || a.Data() == nullptr) {
        auto copy = std::make_unique<Arry>(kArryDouble);
        copy->CopyConstruct(a, kArryDouble, 0);
        Arry holder;
        const Arry& operand =
            IsDoubleArray(b) ? b : (holder.CopyConstruct(b, kArryDouble, 0), holder);
        PairInPlace(*copy, operand, code, fn);
        return copy.release();
    }
    std::unique_ptr<Arry> result = ShapeOf(a);
    ArryCheckOperands(*result, code, b);
    const ArryStrided r(*result);
    const ArryStrided x(a);
    const ArryStrided y(b);
    const ArryStrided* const views[3] = {&r, &x, &y};
    ArryWalkRows<3>(views, [&](char* const* p, const int64_t* step, int32_t n) {
        constexpr int64_t kD = sizeof(double);
        if (step[0] == kD && step[1] == kD && step[2] == kD) {
            double* rp = reinterpret_cast<double*>(p[0]);
            const double* ap = reinterpret_cast<const double*>(p[1]);
            const double* bp = reinterpret_cast<const double*>(p[2]);
            for (int32_t i = 0; i < n; ++i)
                rp[i] = fn(ap[i], bp[i]);
            return;
        }
        char* rp = p[0];
        const char* ap = p[1];
        const char* bp = p[2];
        for (int32_t i = 0; i < n; ++i, rp += step[0], ap += step[1], bp += step[2]) {
            *reinterpret_cast<double*>(rp) =
                fn(*reinterpret_cast<const double*>(ap), *reinterpret_cast<const double*>(bp));
        }
    });
    return result.release();
}

// Calls body(fn) with the element function of the arithmetic kind, t op o in
// the engine's operand order (t the element changed in place, o the operand).
template <class Body> void WithArith(ArithKind kind, Body body) {
    switch (kind) {
    case kPlus:
        body([](double t, double o) { return t + o; });
        return;
    case kMinus:
        body([](double t, double o) { return t - o; });
        return;
    case kTimes:
        body([](double t, double o) { return t * o; });
        return;
    case kOver:
        body([](double t, double o) { return t / o; });
        return;
    }
}

// The same for a scalar on the left: the mirrored forms o + t, o - t, o * t, o / t
// of the engine's scalar codes (kScalarLeft), the element being t.
template <class Body> void WithArithScalarLeft(ArithKind kind, Body body) {
    switch (kind) {
    case kPlus:
        body([](double t, double o) { return t + o; });
        return;
    case kMinus:
        body([](double t, double o) { return o - t; });
        return;
    case kTimes:
        body([](double t, double o) { return t * o; });
        return;
    case kOver:
        body([](double t, double o) { return o / t; });
        return;
    }
}

void StringOperator(CmdValue& result, CmdValue* args, ArithKind kind);

void Arithmetic(CmdValue& result, CmdValue* args, ArithKind kind) {
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    if (a.IsString() && (kind == kPlus || kind == kOver)) {
        StringOperator(result, args, kind);
        return;
    }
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
        // The double copy of a and the operation in one pass where both are
        // double arrays (the engine's conversion and checks otherwise).
        Arry* built = nullptr;
        if (b.IsArray()) {
            if (IsDoubleArray(*b.array)) {
                WithArith(kind, [&](auto fn) {
                    built = PairNew(*a.array, *b.array, kInPlace[kind], fn);
                });
            } else {
                std::unique_ptr<Arry> copy(DoubleCopy(a));
                ArryOp(*copy, kInPlace[kind], *b.array);
                built = copy.release();
            }
        } else {
            const double s = b.Number();
            WithArith(kind, [&](auto fn) {
                built = MapNew(*a.array, [fn, s](double t) { return fn(t, s); });
            });
        }
        SetTemp(result, built);
        ReleaseOperand(a);
    } else if (b.IsArray()) {
        const double s = a.Number();
        Arry* built = nullptr;
        WithArithScalarLeft(kind, [&](auto fn) {
            built = MapNew(*b.array, [fn, s](double t) { return fn(t, s); });
        });
        SetTemp(result, built);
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
    static constexpr int32_t kArrayFirst[] = {kArryNewEqual,   kArryNewNotEqual, kArryNewLess,
                                              kArryNewGreater, kArryNewLessEq,   kArryNewGreaterEq};
    static constexpr int32_t kScalarFirst[] = {kArryNewEqual, kArryNewNotEqual,  kArryNewGreater,
                                               kArryNewLess,  kArryNewGreaterEq, kArryNewLessEq};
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
// floor(x + 0.5) clamped to 32 bits (NaN gives INT32_MIN), without a call of
// floor: truncation, one step down for a negative value with a fraction.
inline int32_t RoundInt(double x) {
    const double h = x + 0.5;
    if (h >= -2147483648.0 && h < 2147483648.0) {
        int32_t i = static_cast<int32_t>(h);
        if (static_cast<double>(i) > h) --i;
        return i;
    }
    return h >= 2147483648.0 ? INT32_MAX : INT32_MIN;
}

int32_t TruncInt(double x) {
    int32_t v = 0;
    ClampToInt32(std::trunc(x), &v);
    return v;
}

// --- Integer, bit and logical operations, element by element ---------------------------

// Integer remainder with the dividend's sign; a zero divisor gives 0. Computed in
// 64 bits so that INT32_MIN % -1 is defined.
inline double Remainder(int32_t a, int32_t b) {
    return b == 0 ? 0.0 : double(int64_t(a) % int64_t(b));
}

enum IntKind { kRem, kBitAnd, kBitOr, kBitXor };

inline double IntOp(IntKind kind, int32_t a, int32_t b) {
    switch (kind) {
    case kRem:
        return Remainder(a, b);
    case kBitAnd:
        return double(a & b);
    case kBitOr:
        return double(a | b);
    case kBitXor:
        return double(a ^ b);
    }
    return 0;
}

enum LogicKind { kAndAlso, kOrElse };

// NaN is not equal to 0 and so counts as true.
inline double LogicOp(LogicKind kind, double a, double b) {
    return kind == kAndAlso ? double(a != 0 && b != 0) : double(a != 0 || b != 0);
}

void NotElement(void* element) {
    double a;
    std::memcpy(&a, element, sizeof a);
    const double r = a == 0 ? 1.0 : 0.0;
    std::memcpy(element, &r, sizeof r);
}

void ComplementElement(void* element) {
    double a;
    std::memcpy(&a, element, sizeof a);
    const double r = double(~TruncInt(a));
    std::memcpy(element, &r, sizeof r);
}

template <class F> void* FunctionAddress(F f) {
    return reinterpret_cast<void*>(f);
}

// Calls body(fn) with fn(a, b) = IntOp of the kind on rounded operands, the kind
// fixed at compile time so that the element loops hold no switch or call.
template <class Body> void WithIntOp(IntKind kind, Body body) {
    switch (kind) {
    case kRem:
        body([](int32_t a, int32_t b) { return Remainder(a, b); });
        return;
    case kBitAnd:
        body([](int32_t a, int32_t b) { return double(a & b); });
        return;
    case kBitOr:
        body([](int32_t a, int32_t b) { return double(a | b); });
        return;
    case kBitXor:
        body([](int32_t a, int32_t b) { return double(a ^ b); });
        return;
    }
}

// The right array operand as doubles (a converting copy for other types).
const Arry& DoubleOperand(const Arry& source, Arry& holder) {
    if (IsDoubleArray(source)) return source;
    holder.CopyConstruct(source, kArryDouble, 0);
    return holder;
}

// The result of an element-wise operator: the left (or, for a scalar on the left,
// the right) operand's temporary when it is private, changed in place; else a new
// double array built in the same pass. `pair` is t = f(t, o) for two arrays,
// `left` t = f(t) with the scalar on the right, `right` t = f(t) with the scalar
// on the left.
template <class PairFn, class LeftFn, class RightFn>
void ElementOperator(CmdValue& result, CmdValue& a, CmdValue& b, PairFn pair, LeftFn left,
                     RightFn right) {
    if (a.IsArray() && b.IsArray()) {
        Arry holder;
        const Arry& operand = DoubleOperand(*b.array, holder);
        if (Reusable(a) && b.array != a.array) {
            PairInPlace(*a.array, operand, kArryAssign, pair);
            TakeOver(result, a);
        } else {
            SetTemp(result, PairNew(*a.array, operand, kArryAssign, pair));
            ReleaseOperand(a);
        }
        ReleaseOperand(b);
        return;
    }
    if (a.IsArray()) {
        if (Reusable(a)) {
            MapInPlace(*a.array, left);
            TakeOver(result, a);
        } else {
            SetTemp(result, MapNew(*a.array, left));
            ReleaseOperand(a);
        }
        ReleaseOperand(b);
        return;
    }
    if (Reusable(b)) {
        MapInPlace(*b.array, right);
        TakeOver(result, b);
        return;
    }
    SetTemp(result, MapNew(*b.array, right));
    ReleaseOperand(b);
}

// The shape shared by the remainder and the bit operators: both operands rounded to
// 32-bit integers, arrays element by element (a remainder by a scalar 0 gives 0
// everywhere, which the element function yields as well).
void IntegerOperator(CmdValue& result, CmdValue* args, IntKind kind) {
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    CheckNumeric(a);
    CheckNumeric(b);
    if (!a.IsArray() && !b.IsArray()) {
        result.SetNumber(IntOp(kind, RoundInt(a.Number()), RoundInt(b.Number())));
        return;
    }
    // The scalar operand, rounded once (unused when both are arrays).
    const CmdValue& scalar = a.IsArray() ? b : a;
    const int32_t s = scalar.IsArray() ? 0 : RoundInt(scalar.Number());
    WithIntOp(kind, [&](auto op) {
        ElementOperator(
            result, a, b, [op](double x, double y) { return op(RoundInt(x), RoundInt(y)); },
            [op, s](double x) { return op(RoundInt(x), s); },
            [op, s](double x) { return op(s, RoundInt(x)); });
    });
}

void LogicalOperator(CmdValue& result, CmdValue* args, LogicKind kind) {
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    CheckNumeric(a);
    CheckNumeric(b);
    if (!a.IsArray() && !b.IsArray()) {
        result.SetNumber(LogicOp(kind, a.Number(), b.Number()));
        return;
    }
    // Both operations are symmetric: the scalar meets every element.
    const CmdValue& scalar = a.IsArray() ? b : a;
    const double s = scalar.IsArray() ? 0.0 : scalar.Number();
    auto run = [&](auto op) {
        ElementOperator(
            result, a, b, op, [op, s](double x) { return op(x, s); },
            [op, s](double x) { return op(x, s); });
    };
    if (kind == kAndAlso) {
        run([](double x, double y) { return double(x != 0 && y != 0); });
    } else {
        run([](double x, double y) { return double(x != 0 || y != 0); });
    }
}

void UnaryOperator(CmdValue& result, CmdValue& a, ArryElemFunc f, double (*scalar)(double)) {
    CheckNumeric(a);
    if (!a.IsArray()) {
        result.SetNumber(scalar(a.Number()));
        return;
    }
    std::unique_ptr<Arry> copy(DoubleCopy(a));
    ArryScalarOp(*copy, kArryCallElem, FunctionAddress(f), nullptr);
    SetTemp(result, copy.release());
    ReleaseOperand(a);
}

// --- Strings ----------------------------------------------------------------------------

bool HoldsList(const CmdValue& v) {
    return (v.type == kCmdString || v.type == kCmdStringVar) && v.text;
}

// The left string (list) with the right string(s) behind it as further elements.
void AppendAsItems(const CmdValue& left, const CmdValue& right, NewStr& out) {
    if (HoldsList(left)) {
        out.AssignList(left.text);
    } else {
        left.GetString(out);
    }
    if (HoldsList(right)) {
        out.AppendList(right.text);
    } else {
        NewStr item;
        right.GetString(item);
        out.AppendItem(item.Text());
    }
}

// The left text followed by the right text.
void Concatenate(const CmdValue& left, const CmdValue& right, NewStr& out) {
    left.GetString(out);
    NewStr tail;
    right.GetString(tail);
    out.Append(tail.Text());
}

// The string without its first n characters (n limited to 0 .. length): a literal
// stays a literal further on in the source, a borrowed text stays borrowed, an owned
// text is copied.
void StringTail(CmdValue& result, const CmdValue& left, const CmdValue& right) {
    CheckNumeric(right);
    const double x = right.Number();
    CmdStrRef ref;
    ref.Set(left);
    const int32_t length = ref.Length();
    int32_t n = TruncInt(x);
    if (std::isnan(x)) n = 0;
    n = std::clamp(n, 0, length);
    switch (left.type) {
    case kCmdLiteral:
        result.SetLiteral(left.literalPos + ref.SourceChars(n));
        break;
    case kCmdBorrowed:
        result.SetBorrowed(left.text + n);
        break;
    default:
        result.SetText(ref.Text() + n, 0);
        break;
    }
}

// "+" and "/" with a string on the left.
void StringOperator(CmdValue& result, CmdValue* args, ArithKind kind) {
    const CmdValue& left = args[0];
    CmdValue& right = args[1];
    if (!right.IsString()) {
        if (kind == kOver) throw MathError(kNeedStringParam);
        StringTail(result, left, right);
        right.ReleaseTemp();
        return;
    }
    NewStr out;
    if (kind == kPlus) {
        Concatenate(left, right, out);
    } else {
        AppendAsItems(left, right, out);
    }
    result.SetString(out);
}

// Makes the value's variable a string variable holding the (detached) text.
void StoreStringVariable(CmdValue& target, NewStr& text) {
    const int32_t position = CmdSymbolTable::FindVariableOf(target);
    if (position <= 0) throw MathError("Variable nicht gefunden!");
    if (!text.Data()) text.Assign("");
    char* owned = text.Detach();
    CmdValue& entry = CmdSymbolTable::At(position).value;
    entry.ReleaseString();
    entry.ReleaseVariable();
    entry.SetEmpty(kCmdStringVar);
    entry.text = owned;
    target.ReleaseString();
    target.SetEmpty(kCmdStringVar);
    target.text = owned;
}

// "+=" and "/=" with a string on the left.
void StringAssign(CmdValue& result, CmdValue* args, ArithKind kind) {
    CmdValue& target = args[0];
    const CmdValue& source = args[1];
    RequireStringTarget(target);
    if (!source.IsString()) throw MathError(kNeedStringParam);
    NewStr out;
    if (kind == kPlus) {
        Concatenate(target, source, out);
    } else {
        AppendAsItems(target, source, out);
    }
    StoreStringVariable(target, out);
    result.Assign(target);
}

// --- Compound assignments ------------------------------------------------------------------

// "+=" etc. on a number reference or a writable array.
void CompoundAssign(CmdValue& result, CmdValue* args, ArithKind kind) {
    CmdValue& target = args[0];
    CmdValue& source = args[1];
    if (target.IsString() && (kind == kPlus || kind == kOver)) {
        StringAssign(result, args, kind);
        return;
    }
    CheckNumeric(source);
    if (target.type == kCmdNumRef || target.type == kCmdElemRef) {
        if (source.IsArray() && source.array->Count() != 1)
            throw MathError("Die Zuweisung eines Arrays an einen Skalar ist nicht sinnvoll!");
        const double x = source.Number();
        if (!target.numRef) throw MathError("Diese Zuweisung ist nicht möglich!");
        *target.numRef = Arith(kind, *target.numRef, x);
        if (target.type == kCmdElemRef) NoteArrayChanged(target, true);
    } else {
        const bool writable =
            target.type == kCmdArrayRef || target.type == kCmdArrayVar ||
            (target.type == kCmdTempArray && target.array && target.array->IsShared());
        if (!writable || !target.array) throw MathError("Diese Zuweisung ist nicht möglich!");
        Arry& a = *target.array;
        if (source.IsArray()) {
            ArryOp(a, kInPlace[kind], *source.array);
        } else {
            const double s = source.Number();
            alignas(16) unsigned char element[16] = {};
            ArryConvertScalar(&s, kArryDouble, element, a.Type());
            ArryScalarOp(a, kInPlace[kind], element, nullptr);
        }
        NoteArrayChanged(target, true);
    }
    if (!(source.IsArray() && source.array == target.array)) source.ReleaseTemp();
    result.Assign(target);
}

double NotScalar(double x) {
    return x == 0 ? 1.0 : 0.0;
}

double ComplementScalar(double x) {
    return double(~TruncInt(x));
}
} // namespace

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
    LogicalOperator(result, args, kOrElse);
}

CMD_HANDLER(OpAnd) {
    (void)symbol;
    (void)count;
    LogicalOperator(result, args, kAndAlso);
}

CMD_HANDLER(OpBitOr) {
    (void)symbol;
    (void)count;
    IntegerOperator(result, args, kBitOr);
}

CMD_HANDLER(OpBitXor) {
    (void)symbol;
    (void)count;
    IntegerOperator(result, args, kBitXor);
}

CMD_HANDLER(OpBitAnd) {
    (void)symbol;
    (void)count;
    IntegerOperator(result, args, kBitAnd);
}

CMD_HANDLER(OpRem) {
    (void)symbol;
    (void)count;
    IntegerOperator(result, args, kRem);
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
    UnaryOperator(result, args[0], ComplementElement, ComplementScalar);
}

CMD_HANDLER(OpNot) {
    (void)symbol;
    (void)count;
    UnaryOperator(result, args[0], NotElement, NotScalar);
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
