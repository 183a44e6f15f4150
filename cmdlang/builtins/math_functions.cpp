// The mathematical built-ins on numbers and arrays: elementary functions,
// rounding, remainders, angles and magnitudes, minimum and maximum, bit masks,
// whole-array reductions (optionally keeping dimensions), running sums and
// extremes, and the tolerant array comparison. Arrays go through the array
// engine; array results are new temporary double arrays unless noted.
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/numeric_args.h"
#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_math.h"
#include "core/arrays/arry_new_op.h"
#include "core/arrays/arry_op.h"
#include "core/arrays/arry_running.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// --- Unary functions --------------------------------------------------------------------

double Square(double x) {
    return x * x;
}
double Signum(double x) {
    // A NaN fails both comparisons and gives -1; negative zero gives 0.
    return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0);
}
double RoundHalfUp(double x) {
    // Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would
    // give -3.
    return std::floor(x + 0.5);
}
// This and the following wrappers give each overloaded standard function one plain double
// signature, so that its address can be kept in a UnaryFunc.
double Exp(double x) {
    return std::exp(x);
}
double Ln(double x) {
    return std::log(x);
}
double Log10(double x) {
    return std::log10(x);
}
double Sqrt(double x) {
    return std::sqrt(x);
}
double Sin(double x) {
    return std::sin(x);
}
double Cos(double x) {
    return std::cos(x);
}
double Tan(double x) {
    return std::tan(x);
}
double Sinh(double x) {
    return std::sinh(x);
}
double Cosh(double x) {
    return std::cosh(x);
}
double Tanh(double x) {
    return std::tanh(x);
}
double Asin(double x) {
    return std::asin(x);
}
double Acos(double x) {
    return std::acos(x);
}
double Atan(double x) {
    return std::atan(x);
}
double Erf(double x) {
    return std::erf(x);
}
double Erfc(double x) {
    return std::erfc(x);
}
double Abs(double x) {
    return std::fabs(x);
}
double Ceil(double x) {
    return std::ceil(x);
}
double Floor(double x) {
    return std::floor(x);
}

// How a unary function treats arrays: the engine's in-place function, a double
// function mapped into a new array, the engine's signum (keeping the element
// type), or rounding (which never changes an object).
enum class UnaryKind { kEngine, kMapped, kSignum, kFix };

// `f` serves every number argument whatever the kind, and arrays of the mapped and rounding kinds.
// `engineCode` is read only for kEngine and is -1 otherwise.
struct UnaryFunc {
    UnaryKind kind;
    int32_t engineCode;
    ArryMapFunc f;
};

// Stores a new value into a scalar object that holds one (a number variable or an
// array element) and reports the change of the element's array.
void StoreIntoScalarObject(CmdValue& object, double y) {
    // An object of another type, or one without a target, is skipped silently; the caller still
    // gets the value as the result.
    if ((object.type != kCmdNumRef && object.type != kCmdElemRef) || !object.numRef) return;
    *object.numRef = y;
    if (object.type == kCmdElemRef) NoteArrayChanged(object, true);
}

// A negative `symbol` marks a call as an object function, which changes the argument itself and
// returns it. Otherwise the argument stays as it was and the result is a new temporary.
void Unary(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count, const UnaryFunc& fn) {
    if (count < 1) throw MathError(kNeedNumeric);
    CmdValue& v = args[0];
    CheckNumericArg(v);
    const bool object = symbol < 0 && fn.kind != UnaryKind::kFix;
    if (v.IsNumber()) {
        double y = fn.f(v.Number());
        if (fn.kind == UnaryKind::kFix) {
            int32_t n = 0;
            // A number result of FIX goes through a 32-bit integer, while array elements get only
            // RoundHalfUp and stay doubles.
            ClampToInt32(y, &n);
            y = n;
        }
        if (object) StoreIntoScalarObject(v, y);
        result.SetNumber(y);
        return;
    }
    Arry& a = *v.array;
    if (object) {
        // The object's own array changes, in its own element type.
        if (fn.kind == UnaryKind::kEngine) {
            ArryMathFunc(a, fn.engineCode);
        } else {
            // The signum and mapped functions build a new array instead of working in place, so
            // their result is formed apart and then copied over the object's elements.
            Arry built;
            if (fn.kind == UnaryKind::kSignum) {
                ArryNewRunning(built, a, kArrySignum);
            } else {
                ArryNewMap(built, kArryDouble, a, fn.f);
            }
            a.CopyElements(built);
        }
        NoteArrayChanged(v, false);
        result.Assign(v);
        return;
    }
    std::unique_ptr<Arry> out;
    if (fn.kind == UnaryKind::kEngine) {
        // The engine function overwrites its array, so it works on a double copy. The argument is
        // spared and integer elements can take fractional results.
        out = NewDoubleCopy(a);
        ArryMathFunc(*out, fn.engineCode);
    } else if (fn.kind == UnaryKind::kSignum) {
        out = std::make_unique<Arry>(a.Type());
        ArryNewRunning(*out, a, kArrySignum);
    } else {
        out = std::make_unique<Arry>(kArryDouble);
        ArryNewMap(*out, kArryDouble, a, fn.f);
    }
    SetTempResult(result, std::move(out));
    // The argument is released last because its elements are read until the result is complete.
    v.ReleaseTemp();
}

constexpr UnaryFunc Engine(int32_t code, ArryMapFunc f) {
    return {UnaryKind::kEngine, code, f};
}
constexpr UnaryFunc Mapped(ArryMapFunc f) {
    return {UnaryKind::kMapped, -1, f};
}

// --- Two-argument functions -------------------------------------------------------------

// LOGN(b, x) = ln(x) / ln(b).
void LogBase(CmdValue& result, CmdValue& b, CmdValue& x) {
    CheckNumericArg(b);
    CheckNumericArg(x);
    if (!b.IsArray() && !x.IsArray()) {
        // LOGN(2, 8) is ln 8 / ln 2 = 3.
        result.SetNumber(std::log(x.Number()) / std::log(b.Number()));
        return;
    }
    std::unique_ptr<Arry> out;
    if (x.IsArray()) {
        out = NewDoubleCopy(*x.array);
        ArryMathFunc(*out, kMathLn);
        if (b.IsArray()) {
            // The logarithm is taken in place, so the base is copied first to leave the argument
            // unchanged.
            Arry lb(kArryDouble);
            lb.CopyConstruct(*b.array, kArryDouble, 0);
            ArryMathFunc(lb, kMathLn);
            ArryOp(*out, kArryDiv, lb);
        } else {
            double s = std::log(b.Number());
            ArryScalarOp(*out, kArryDiv, &s, nullptr);
        }
    } else {
        out = NewDoubleCopy(*b.array);
        ArryMathFunc(*out, kMathLn);
        double s = std::log(x.Number());
        // The reversed division puts the scalar on top: for bases 2 and 4 and x = 16 the elements
        // become ln 16 / ln 2 = 4 and ln 16 / ln 4 = 2.
        ArryScalarOp(*out, kArryRevDiv, &s, nullptr);
    }
    SetTempResult(result, std::move(out));
    b.ReleaseTemp();
    x.ReleaseTemp();
}

// MOD(x, y) = fmod(x, y).
void Remainder(CmdValue& result, CmdValue& x, CmdValue& y) {
    CheckNumericArg(x);
    CheckNumericArg(y);
    if (!x.IsArray() && !y.IsArray()) {
        // The result takes the sign of x: MOD(-7, 3) is -1.
        result.SetNumber(std::fmod(x.Number(), y.Number()));
        return;
    }
    std::unique_ptr<Arry> out;
    if (x.IsArray()) {
        out = NewDoubleCopy(*x.array);
        if (y.IsArray()) {
            ArryOp(*out, kArryRem, *y.array);
        } else {
            double s = y.Number();
            ArryScalarOp(*out, kArryRem, &s, nullptr);
        }
    } else {
        // The scalar spread over the divisor's shape, then divided element-wise.
        out = std::make_unique<Arry>(kArryDouble);
        // Only the shape is taken from y; the elements get their value from the assignment below,
        // which must come before the remainder.
        out->CopyConstruct(*y.array, kArryDouble, kArryShapeOnly);
        double s = x.Number();
        ArryScalarOp(*out, kArryAssign, &s, nullptr);
        ArryOp(*out, kArryRem, *y.array);
    }
    SetTempResult(result, std::move(out));
    x.ReleaseTemp();
    y.ReleaseTemp();
}

// ATAN2(first, second) = atan2(first, second); ARG(first, second) = atan2(second,
// first), the angle of first + i second.
void Angle(CmdValue& result, CmdValue& first, CmdValue& second, bool arg) {
    CheckNumericArg(first);
    CheckNumericArg(second);
    if (!first.IsArray() && !second.IsArray()) {
        const double a = first.Number(), b = second.Number();
        result.SetNumber(arg ? std::atan2(b, a) : std::atan2(a, b));
        return;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    if (first.IsArray() && second.IsArray()) {
        // The holders must outlive `a` and `b`, which may refer to converted copies kept in them.
        Arry h1, h2;
        const Arry& a = AsDoubleArray(*first.array, h1);
        const Arry& b = AsDoubleArray(*second.array, h2);
        ArryNewBinaryOp(*out, kArryDouble, a, b, arg ? kArryNewRevAtan2 : kArryNewAtan2);
    } else if (first.IsArray()) {
        // Element first: atan2(e, s) for ATAN2, atan2(s, e) for ARG.
        double s = second.Number();
        ArryNewScalarOp(*out, kArryDouble, &s, *first.array,
                        arg ? kArryNewAtan2 : kArryNewRevAtan2);
    } else {
        // With a scalar operand the engine's plain atan2 code takes the scalar as first argument.
        // The scalar is the first operand here, so the two codes are swapped against the branch
        // above.
        double s = first.Number();
        ArryNewScalarOp(*out, kArryDouble, &s, *second.array,
                        arg ? kArryNewRevAtan2 : kArryNewAtan2);
    }
    SetTempResult(result, std::move(out));
    first.ReleaseTemp();
    second.ReleaseTemp();
}

// MAG(x, y): hypot for numbers, sqrt(x*x + y*y) for arrays.
void Magnitude(CmdValue& result, CmdValue& x, CmdValue& y) {
    CheckNumericArg(x);
    CheckNumericArg(y);
    if (!x.IsArray() && !y.IsArray()) {
        // hypot avoids overflow in the squares. The array path squares directly, so elements
        // beyond about 1e154 become infinite there.
        result.SetNumber(std::hypot(x.Number(), y.Number()));
        return;
    }
    // The sum is symmetric: the operand with more dimensions holds it, so that the
    // engine repeats the smaller one over it.
    CmdValue* big = &x;
    CmdValue* other = &y;
    // When one operand is a number, the array always ends up as `big`, so big->array can be used
    // below. With equally many dimensions x stays the holder.
    if (!x.IsArray() || (y.IsArray() && y.array->NumDims() > x.array->NumDims()))
        std::swap(big, other);
    auto out = NewDoubleCopy(*big->array);
    ArryMathFunc(*out, kMathSquare);
    if (other->IsArray()) {
        // Squared in a copy, since the engine works in place and the argument must keep its
        // values.
        Arry squares(kArryDouble);
        squares.CopyConstruct(*other->array, kArryDouble, 0);
        ArryMathFunc(squares, kMathSquare);
        ArryOp(*out, kArryAdd, squares);
    } else {
        const double o = other->Number();
        double s = o * o;
        ArryScalarOp(*out, kArryAdd, &s, nullptr);
    }
    // The root comes only after both squares are added: 3 and 4 give 9 + 16 = 25, then 5.
    ArryMathFunc(*out, kMathSqrt);
    SetTempResult(result, std::move(out));
    x.ReleaseTemp();
    y.ReleaseTemp();
}

// MIN and MAX; a NaN makes the comparison fail, which picks the second value.
void Extreme(CmdValue& result, CmdValue& a, CmdValue& b, bool max) {
    CheckNumericArg(a);
    CheckNumericArg(b);
    if (!a.IsArray() && !b.IsArray()) {
        const double p = a.Number(), q = b.Number();
        // The order of the arguments matters with NaN: MAX(NaN, 1) gives 1, but MAX(1, NaN) gives
        // NaN.
        result.SetNumber(max ? (p > q ? p : q) : (p < q ? p : q));
        return;
    }
    const int32_t code = max ? kArryNewMax : kArryNewMin;
    auto out = std::make_unique<Arry>(kArryDouble);
    if (a.IsArray() && b.IsArray()) {
        Arry h1, h2;
        ArryNewBinaryOp(*out, kArryDouble, AsDoubleArray(*a.array, h1), AsDoubleArray(*b.array, h2),
                        code);
    } else {
        const CmdValue& array = a.IsArray() ? a : b;
        // The engine gets the scalar and the array the same way whichever came first, so the order
        // of the arguments is not passed on in this case.
        double s = a.IsArray() ? b.Number() : a.Number();
        ArryNewScalarOp(*out, kArryDouble, &s, *array.array, code);
    }
    SetTempResult(result, std::move(out));
    a.ReleaseTemp();
    b.ReleaseTemp();
}

// --- Lists of numbers -------------------------------------------------------------------

// The numbers of scalar and vector arguments in order (see CountVectorElements).
std::vector<double> GatherNumbers(const CmdValue* args, int32_t count) {
    // The elements are counted before anything is built; a negative count is reported as too many
    // arguments, and zero returns an empty list.
    const int32_t n = CountVectorElements(args, count);
    FailTooMany(n < 0);
    std::vector<double> out;
    if (n == 0) return out;
    Arry list(kArryDouble);
    list.Construct1D(kArryDouble, n);
    FillVectorFromArgs(args, count, list);
    out.resize(size_t(n));
    std::memcpy(out.data(), list.FirstPtr(), size_t(n) * sizeof(double));
    return out;
}

// Call this only after the last read of the arguments' data, since temporaries among them are
// given up here.
void ReleaseTemporaries(CmdValue* args, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        args[i].ReleaseTemp();
}

// A single omitted argument counts as none, so that an empty call is caught even when one argument
// slot is passed.
bool NoArguments(const CmdValue* args, int32_t count) {
    return count < 1 || (count == 1 && args[0].IsOmitted());
}

// --- Reductions -------------------------------------------------------------------------

enum class Reduce { kMin, kMax, kSum, kMean, kProduct };

// The reduction over the whole view of a double array.
double ReduceView(Arry& view, Reduce kind) {
    // `s` receives the result of the engine call, whereas the element-wise operations elsewhere
    // pass their operand through the same parameter.
    double s = 0;
    switch (kind) {
    case Reduce::kMin:
        ArryScalarOp(view, kArryMin, &s, nullptr);
        return s;
    case Reduce::kMax:
        ArryScalarOp(view, kArryMax, &s, nullptr);
        return s;
    case Reduce::kSum:
        ArryScalarOp(view, kArrySum, &s, nullptr);
        return s;
    case Reduce::kMean:
        ArryScalarOp(view, kArrySum, &s, nullptr);
        // The divisor is the count of this view, so with kept dimensions each mean covers its own
        // slice and not the whole array.
        return s / double(view.Count());
    case Reduce::kProduct:
        // The neutral value of a product, where the sum starts from 0.
        s = 1;
        ArryScalarOp(view, kArryProduct, &s, nullptr);
        return s;
    }
    return s;
}

// Without dimensions to keep, the whole array is reduced to a number. Otherwise each index
// combination of the kept dimensions gives one element: a 3 x 4 array keeping dimension 0 gives 3
// values, each over 4 elements.
void Reduction(CmdValue& result, CmdValue* args, int32_t count, Reduce kind) {
    FailTooFew(NoArguments(args, count));
    CmdValue& value = args[0];
    if (!value.IsArray()) throw MathError(kNeedArray);
    Arry& source = value.Array();
    const int32_t dims = source.NumDims();

    // The dimensions to keep, in ascending order.
    bool keep[Arry::kMaxDims] = {};
    int32_t kept = 0;
    if (count > 1) {
        const int32_t listed = CountVectorElements(args + 1, count - 1);
        // At least one dimension must be left to reduce, so naming as many as the array has is
        // refused.
        FailIf(listed < 0 || listed >= dims, "Zu viele Dimensionsangaben!");
        for (double x : GatherNumbers(args + 1, count - 1)) {
            // Fractions are cut towards zero, so -0.5 means dimension 0 and 1.9 means 1. NaN fails
            // the test, and an invalid number is never cast or used as an index.
            const bool valid = x > -1 && x < dims;
            const int32_t d = valid ? int32_t(std::trunc(x)) : 0;
            FailIf(!valid || keep[d], "Ungültige oder doppelte Dimensionsangabe!");
            keep[d] = true;
            ++kept;
        }
    }

    // Sums and products of integer and single-precision elements are formed in
    // double, so that they neither wrap nor lose precision.
    Arry holder;
    const Arry& data = AsDoubleArray(source, holder);
    if (kept == 0) {
        Arry view;
        // `data` is const and ReduceView needs a modifiable array, so it gets a view that shares
        // the elements.
        view.AssignFrom(data, kArryShare);
        result.SetNumber(ReduceView(view, kind));
        ReleaseTemporaries(args, count);
        return;
    }
    int32_t keptDims[Arry::kMaxDims];
    int32_t sizes[Arry::kMaxDims];
    int32_t k = 0;
    // Walking the dimensions in array order makes the result independent of the argument order:
    // keeping 2, 0 gives the same shape as keeping 0, 2.
    for (int32_t d = 0; d < dims; ++d) {
        if (!keep[d]) continue;
        keptDims[k] = d;
        sizes[k] = source.DimSize(d);
        ++k;
    }
    auto out = std::make_unique<Arry>(kArryDouble);
    out->ConstructN(kArryDouble, kept, sizes);
    double* target = reinterpret_cast<double*>(out->FirstPtr());
    int32_t index[Arry::kMaxDims] = {};
    for (;;) {
        // SubRangeN narrows the view, so each pass starts again from the full data; `data` and
        // `holder` must live until the loop ends.
        Arry view;
        view.AssignFrom(data, kArryShare);
        for (int32_t j = 0; j < kept; ++j)
            view.SubRangeN(uint32_t(index[j]), 1, 1, keptDims[j]);
        *target++ = ReduceView(view, kind);
        // Counts `index` up with the last kept dimension fastest, which matches the order in which
        // `target` is filled. With sizes 2 and 3, (0, 2) is followed by (1, 0); once every index
        // has wrapped, j is -1 and the loop ends.
        int32_t j = kept - 1;
        for (; j >= 0; --j) {
            if (++index[j] < sizes[j]) break;
            index[j] = 0;
        }
        if (j < 0) break;
    }
    SetTempResult(result, std::move(out));
    ReleaseTemporaries(args, count);
}

// --- Running operations -----------------------------------------------------------------

void Running(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count, int32_t code) {
    if (count < 1 || !args[0].IsArray()) throw MathError(kNeedArray);
    CmdValue& value = args[0];
    Arry& source = value.Array();
    if (symbol < 0) {
        // The object form overwrites the array's elements, so it is refused unless the array is
        // writable.
        if (!IsWritableArray(value)) throw MathError(kNeedStatic);
        // The running values are formed in a separate array and copied back only when complete, so
        // `source` is read unchanged throughout.
        Arry built;
        ArryNewRunning(built, source, code);
        source.CopyElements(built);
        NoteArrayChanged(value, false);
        result.Assign(value);
        return;
    }
    // The result keeps the element type of the source, unlike the reductions, which deliver
    // doubles.
    auto out = std::make_unique<Arry>(source.Type());
    ArryNewRunning(*out, source, code);
    SetTempResult(result, std::move(out));
    value.ReleaseTemp();
}

// --- COMPARE ----------------------------------------------------------------------------

constexpr double kDefaultTolerance = 1e-12;
// Added to |A| + |B| so that a relative tolerance still leaves a small margin where both elements
// are near zero.
constexpr double kRelativeFloor = 1.2323723789144e-13;

void Compare(CmdValue& result, CmdValue* args, int32_t count) {
    if (count < 2 || !args[0].IsArray() || !args[1].IsArray()) throw MathError(kNeedArray);
    CmdValue& a = args[0];
    CmdValue& b = args[1];
    const Arry& left = a.Array();
    const Arry& right = b.Array();
    int32_t mode = 0;
    if (count > 2 && !args[2].IsOmitted()) {
        CheckNumericArg(args[2]);
        mode = args[2].OptInt(0);
    }
    double tolerance = kDefaultTolerance;
    if (count > 3 && !args[3].IsOmitted()) {
        CheckNumericArg(args[3]);
        tolerance = args[3].Number();
    }
    auto difference = NewDoubleCopy(left);
    ArryOp(*difference, kArrySub, right);
    // Modes: 0 equal, 10 different, 1 greater or equal, 2 greater, -1 less or equal, -2 less. For
    // any other mode the loop is skipped and the plain difference A - B is returned.
    const bool flags =
        mode == 0 || mode == 10 || mode == 1 || mode == 2 || mode == -1 || mode == -2;
    if (flags) {
        // A relative tolerance scales with |A| + |B| (shaped like the difference).
        std::unique_ptr<Arry> scale;
        // A negative tolerance is relative and its magnitude is the factor. With -0.01, 100 and
        // 101 are equal, since 1 is below 0.01 * 201 = 2.01; with +0.01 they differ. NaN also
        // takes this path and then makes no pair equal.
        if (!(tolerance >= 0)) {
            scale = NewDoubleCopy(left);
            ArryMathFunc(*scale, kMathAbs);
            Arry magnitudes(kArryDouble);
            magnitudes.CopyConstruct(right, kArryDouble, 0);
            ArryMathFunc(magnitudes, kMathAbs);
            ArryOp(*scale, kArryAdd, magnitudes);
        }
        // The difference array is reused for the result: each element is read into `m` and the
        // comparisons before its flag replaces it.
        double* d = reinterpret_cast<double*>(difference->FirstPtr());
        const double* s = scale ? reinterpret_cast<const double*>(scale->FirstPtr()) : nullptr;
        const double factor = std::fabs(tolerance);
        const int32_t n = difference->Count();
        for (int32_t i = 0; i < n; ++i) {
            const double m = std::fabs(d[i]);
            // A NaN difference is never equal, so it gives 1 in mode 10 and 0 in the other flag
            // modes.
            const bool equal = s ? m <= factor * (s[i] + kRelativeFloor) : m <= tolerance;
            bool flag = false;
            switch (mode) {
            case 0:
                flag = equal;
                break;
            case 10:
                flag = !equal;
                break;
            case 1:
                // Elements within the tolerance count as equal here even when A is slightly
                // smaller; mode 2 in turn leaves out a positive difference that is within it.
                flag = d[i] > 0 || equal;
                break;
            case 2:
                flag = d[i] > 0 && !equal;
                break;
            case -1:
                flag = d[i] < 0 || equal;
                break;
            default:
                flag = d[i] < 0 && !equal;
                break;
            }
            d[i] = flag ? 1.0 : 0.0;
        }
    }
    SetTempResult(result, std::move(difference));
    ReleaseTemporaries(args, count);
}

// --- BIT --------------------------------------------------------------------------------

void BitMask(CmdValue& result, CmdValue* args, int32_t count) {
    FailTooFew(NoArguments(args, count));
    uint32_t mask = 0;
    for (double x : GatherNumbers(args, count)) {
        // Numbers are truncated, so -0.5 still means bit 0 and 31.9 means bit 31. The negated
        // comparison also rejects NaN.
        FailIf(!(x > -1), "Bit darf nicht negativ sein!");
        FailIf(x >= 32, "Bit zu groß");
        // Bits are combined by OR, so a repeated number does no harm: 0, 3, 3 gives 9. The
        // unsigned shift lets bit 31 come out as the positive number 2147483648.
        mask |= uint32_t{1} << int32_t(std::trunc(x));
    }
    result.SetNumber(double(mask));
    ReleaseTemporaries(args, count);
}

// Two declared arguments; an omitted one is not a number.
void NeedTwo(int32_t count) {
    // Must run before args[1] is touched. An omitted argument that still has a slot passes here
    // and is left to CheckNumericArg.
    if (count < 2) throw MathError(kNeedNumeric);
}

} // namespace

// --- Handlers ---------------------------------------------------------------------------

#define VQ_UNARY(NAME, FUNC)                                                                       \
    CMD_HANDLER(Builtin##NAME) {                                                                   \
        static constexpr UnaryFunc fn = FUNC;                                                      \
        Unary(result, symbol, args, count, fn);                                                    \
    }

// In an Engine entry the code handles arrays and the function handles numbers, so both must name
// the same operation or the two would disagree. Mapped entries use the one function for both.
VQ_UNARY(EXP, Engine(kMathExp, Exp))
VQ_UNARY(LN, Engine(kMathLn, Ln))
VQ_UNARY(LOG, Engine(kMathLog10, Log10))
VQ_UNARY(SQR, Engine(kMathSquare, Square))
VQ_UNARY(SQRT, Engine(kMathSqrt, Sqrt))
VQ_UNARY(SIN, Engine(kMathSin, Sin))
VQ_UNARY(COS, Engine(kMathCos, Cos))
VQ_UNARY(TAN, Engine(kMathTan, Tan))
VQ_UNARY(SINH, Mapped(Sinh))
VQ_UNARY(COSH, Mapped(Cosh))
VQ_UNARY(TANH, Mapped(Tanh))
VQ_UNARY(ASIN, Engine(kMathAsin, Asin))
VQ_UNARY(ACOS, Engine(kMathAcos, Acos))
VQ_UNARY(ATAN, Engine(kMathAtan, Atan))
VQ_UNARY(ERF, Engine(kMathErf, Erf))
VQ_UNARY(ERFC, Engine(kMathErfc, Erfc))
VQ_UNARY(SIGNUM, (UnaryFunc{UnaryKind::kSignum, -1, Signum}))
VQ_UNARY(FIX, (UnaryFunc{UnaryKind::kFix, -1, RoundHalfUp}))
VQ_UNARY(CEIL, Mapped(Ceil))
VQ_UNARY(FLOOR, Mapped(Floor))

#undef VQ_UNARY

CMD_HANDLER(BuiltinABS) {
    // With a second argument ABS becomes the magnitude of the pair, so ABS(3, 4) is 5. This form
    // does not look at `symbol` and returns a new value even for an object call.
    if (count > 1 && !args[1].IsOmitted()) {
        Magnitude(result, args[0], args[1]);
        return;
    }
    static constexpr UnaryFunc fn = Engine(kMathAbs, Abs);
    Unary(result, symbol, args, count, fn);
}

CMD_HANDLER(BuiltinLOGN) {
    (void)symbol;
    // The count is checked before args[1] is bound to a reference, here and in the other
    // two-argument handlers.
    NeedTwo(count);
    LogBase(result, args[0], args[1]);
}

CMD_HANDLER(BuiltinMOD) {
    (void)symbol;
    NeedTwo(count);
    Remainder(result, args[0], args[1]);
}

CMD_HANDLER(BuiltinATAN2) {
    (void)symbol;
    NeedTwo(count);
    Angle(result, args[0], args[1], false);
}

CMD_HANDLER(BuiltinARG) {
    (void)symbol;
    NeedTwo(count);
    // The flag only swaps the roles of the arguments: ARG(1, 0) is 0, while ATAN2(1, 0) is pi/2,
    // both in radians.
    Angle(result, args[0], args[1], true);
}

CMD_HANDLER(BuiltinMAG) {
    (void)symbol;
    NeedTwo(count);
    Magnitude(result, args[0], args[1]);
}

CMD_HANDLER(BuiltinMIN) {
    (void)symbol;
    NeedTwo(count);
    Extreme(result, args[0], args[1], false);
}

CMD_HANDLER(BuiltinMAX) {
    (void)symbol;
    NeedTwo(count);
    Extreme(result, args[0], args[1], true);
}

CMD_HANDLER(BuiltinBIT) {
    (void)symbol;
    BitMask(result, args, count);
}

CMD_HANDLER(BuiltinARRMIN) {
    (void)symbol;
    // The reductions do not pass `symbol` on, so an object call returns a value and leaves the
    // array unchanged.
    Reduction(result, args, count, Reduce::kMin);
}

CMD_HANDLER(BuiltinARRMAX) {
    (void)symbol;
    Reduction(result, args, count, Reduce::kMax);
}

CMD_HANDLER(BuiltinARRSUM) {
    (void)symbol;
    Reduction(result, args, count, Reduce::kSum);
}

CMD_HANDLER(BuiltinARRMEAN) {
    (void)symbol;
    Reduction(result, args, count, Reduce::kMean);
}

CMD_HANDLER(BuiltinARRPROD) {
    (void)symbol;
    Reduction(result, args, count, Reduce::kProduct);
}

CMD_HANDLER(BuiltinCSUM) {
    // Unlike the reductions, the running functions hand `symbol` on, so an object call replaces
    // the array's elements: 1, 2, 3 becomes 1, 3, 6.
    Running(result, symbol, args, count, kArryCumSum);
}

CMD_HANDLER(BuiltinCPROD) {
    Running(result, symbol, args, count, kArryCumProduct);
}

CMD_HANDLER(BuiltinCMIN) {
    Running(result, symbol, args, count, kArryCumMin);
}

CMD_HANDLER(BuiltinCMAX) {
    Running(result, symbol, args, count, kArryCumMax);
}

CMD_HANDLER(BuiltinCOMPARE) {
    (void)symbol;
    Compare(result, args, count);
}
