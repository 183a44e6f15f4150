// The argument checks and list readers shared by the built-ins.
#include "cmdlang/builtins/arg_checks.h"

#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char kTooMany[] = "Zu viele Parameter!";
const char kTooFew[] = "Zu wenige Parameter!";
const char kWrongType[] = "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!";
const char kScalarOrVector[] = "Skalar oder eindimensionales Array erwartet!";
const char kTooManyDims[] = "Die Dimensionszahl ist zu groß!";
const char kZeroSize[] = "Dimensionsgrößen dürfen nicht null sein!";
const char kTooManyElements[] = "Zu viele Elemente für ein Array!";
const char kBadSize[] = "Ungültige Dimensionsgröße (negativ oder keine Zahl)!";

// The tests run from type to pointer to descriptors, so NumDims() is asked only of an array that
// has them; an array value without descriptors counts as not one-dimensional.
bool IsOneDimensional(const CmdValue& v) {
    return v.IsArray() && v.array && v.array->Descriptors() && v.array->NumDims() == 1;
}

// Number of integers the argument gives to a list (1 for a scalar-like value, the
// length of a vector); fails for anything else.
int64_t ListLength(const CmdValue& v) {
    // An omitted argument counts as one because it takes up an entry of its own: a number, an
    // omitted argument and a vector of two give 1 + 1 + 2 = 4.
    if (v.IsNumber() || v.type == kCmdDataSet || v.IsOmitted()) return 1;
    if (IsOneDimensional(v)) return v.array->Count();
    throw MathError(kScalarOrVector);
}

// Truncation of a number to an index or size: NaN and numbers beyond 32 bits
// become INT32_MIN, which every later check rejects.
// In an index list a given value never means the whole dimension.
int32_t GivenInt(double x, int32_t mode) {
    const int32_t v = ArryDoubleToInt32(x);
    // A given 2147483647 would equal the marker for the whole dimension, so in an index list it
    // becomes 2147483646.
    return (mode == kIntListIndices && v == kWholeDim) ? kWholeDim - 1 : v;
}

} // namespace

// --- Checks --------------------------------------------------------------------------

void FailIf(bool condition, const char* text) {
    if (condition) throw MathError(text);
}

void FailWithText(const char* text) {
    if (text) throw MathError(text);
}

bool ArgGiven(const CmdValue* args, int32_t count, int32_t i) {
    // The bound is tested first, so args[i] is not read at or beyond `count`; i must not be
    // negative.
    return i < count && !args[i].IsOmitted();
}

Arry& InitArray(const CmdValue& v) {
    FailIf(!v.IsArray(), kNeedArray);
    return CheckArrayData(v.array);
}

std::string StringArgText(const CmdValue& value) {
    FailIf(!value.IsString(), kNeedString);
    NewStr text;
    value.GetString(text);
    return text.Text();
}

void FailTooMany(bool condition) {
    FailIf(condition, kTooMany);
}

void FailTooFew(bool condition) {
    FailIf(condition, kTooFew);
}

void CheckArgSurplus(int32_t surplus) {
    FailIf(surplus > 0, kTooMany);
    FailIf(surplus < 0, kTooFew);
}

void RejectExtraArg(const CmdValue& arg) {
    FailIf(!arg.IsOmitted(), kTooMany);
}

void FailWrongType(bool condition) {
    FailIf(condition, kWrongType);
}

void RequireVector(const Arry& array) {
    FailIf(array.NumDims() != 1,
           "Diese Funktion kann nur mit eindimensionalen Feldern ausgeführt werden!");
}

void CheckDimIndex(int32_t i, int32_t n) {
    // With n = 0 no index passes.
    FailIf(n < 0 || i < 0 || i >= n, "Ungültige Dimensionsangabe!");
}

void RequireStringTarget(const CmdValue& value) {
    FailIf(!value.IsVariable(true), "Die Zuweisung eines Strings ist hier nicht möglich!");
}

// --- List helpers ----------------------------------------------------------------------

int32_t CountVectorElements(const CmdValue* args, int32_t count) {
    uint32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t n = ListLength(args[i]);
        // The sum is unsigned so that passing INT32_MAX can be detected: 2147483647 + 1 gives
        // 2147483648, and the result is -1 instead of a signed overflow.
        const uint32_t sum = total + uint32_t(n);
        if (sum < total || sum > uint32_t(INT32_MAX)) return -1;
        total = sum;
    }
    return int32_t(total);
}

// The target must already have room for all elements, since it is not enlarged here. Elements
// written before an unsuitable argument is reached stay written.
void FillVectorFromArgs(const CmdValue* args, int32_t count, Arry& target) {
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CmdValue& arg = args[i];
        if (arg.IsArray()) {
            Arry& source = CheckArrayData(arg.array);
            const int32_t n = source.Count();
            if (n == 0) continue;
            // A view of the target's next n elements takes the source converted.
            Arry part;
            // The view shares the target's storage, so copying into it fills the target itself.
            // After one number, a vector of three goes to positions 1 to 3 and the next argument
            // starts at 4.
            part.AssignFrom(target, kArryShare);
            part.SubRangeN(uint32_t(position), uint32_t(n), 1, 0);
            if (source.NumDims() == 1) {
                part.CopyElements(source);
            } else {
                // Only `flat` is reshaped, so the argument keeps its own dimensions; a 2 by 3
                // source is taken as 6 elements.
                Arry flat;
                flat.CopyConstruct(source, source.Type(), 0);
                flat.SetDims1(n);
                part.CopyElements(flat);
            }
            position += n;
        } else if (arg.IsNumber()) {
            const double x = arg.Number();
            ArryConvertScalar(&x, kArryDouble, target.Ptr1D(position), target.Type());
            ++position;
        } else {
            throw MathError(kNeedArray);
        }
    }
}

// Works in two passes: the first counts the entries and rejects unsuitable arguments, so that the
// list is sized once; the second fills it.
int32_t ReadIntList(const CmdValue* args, int32_t count, ArryShape& list, int32_t mode) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        total += ListLength(args[i]);
        FailIf(total > INT32_MAX, kTooManyDims);
    }
    // Handle lists are not dimensions, so the limit on dimensions does not apply to them.
    FailIf(mode != kIntListHandles && total > Arry::kMaxDims, kTooManyDims);

    // Reached without arguments or with empty vectors only; the result is the same as for a single
    // omitted argument.
    if (total == 0 && (mode == kIntListIndices || mode == kIntListOptSizes)) {
        list.Init(1);
        list.Sizes()[0] = mode == kIntListIndices ? kWholeDim : 0;
        return 1;
    }

    list.Init(int32_t(total));
    int32_t* out = list.Sizes();
    int32_t k = 0;
    int32_t omitted = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CmdValue& arg = args[i];
        if (arg.IsOmitted()) {
            FailIf(mode == kIntListSizes || mode == kIntListHandles, kNeedScalar);
            out[k++] = mode == kIntListIndices ? kWholeDim : 0;
            ++omitted;
            continue;
        }
        if (arg.type == kCmdDataSet && mode == kIntListHandles) {
            // The index counts from 0 and the list from 1, so index 2 is stored as 3.
            out[k++] = int32_t(int64_t(arg.index) + 1);
            continue;
        }
        if (IsOneDimensional(arg)) {
            const Arry& a = *arg.array;
            const int32_t n = a.Count();
            for (int32_t j = 0; j < n; ++j)
                out[k++] = GivenInt(a.Value1D(j), mode);
        } else {
            out[k++] = GivenInt(arg.Number(), mode);
        }
    }
    // Handles and indices return before the size checks, so zero, negative and INT32_MIN entries
    // remain in the list for the caller to judge.
    if (mode == kIntListHandles) return k;
    if (mode == kIntListIndices) return omitted;

    // For optional sizes 2, omitted, 3 the zero is skipped, the product is 6 and 1 is returned. A
    // zero given explicitly is skipped too but not counted as omitted. Without entries,
    // kIntListSizes returns 1.
    int64_t product = 1;
    for (int32_t j = 0; j < k; ++j) {
        const int32_t size = out[j];
        if (size == 0 && mode == kIntListOptSizes) continue;
        FailIf(size == 0, kZeroSize);
        FailIf(size < 0, kBadSize);
        product *= size;
        // Checking after each factor keeps the 64-bit product from overflowing: 65536 * 65536
        // fails here before another size is multiplied in.
        FailIf(product > INT32_MAX, kTooManyElements);
    }
    return mode == kIntListSizes ? int32_t(product) : omitted;
}

int32_t ObjListRequest(int32_t code, const CmdValue* handle, const CmdValue* args, int32_t count) {
    int32_t window = 0;
    if (handle && !handle->IsOmitted()) window = handle->HandleNumber();
    ArryShape list;
    const int32_t n = ReadIntList(args, count, list, kIntListHandles);
    // The request carries only the address of these numbers, so the vector has to live until
    // SendHostRequest returns.
    std::vector<int32_t> numbers(size_t(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; ++i)
        numbers[size_t(i)] = int32_t(int64_t(list[i]) - 1);
    CmdRequest request;
    request.type = kReqWindow;
    request.param1 = window;
    request.param2 = n;
    request.param3 = reinterpret_cast<intptr_t>(numbers.data());
    // `result` serves both ways: it takes the operation code to the host and is read back as the
    // answer.
    request.result = code;
    SendHostRequest(request);
    return request.result;
}

void DataSetFieldLiteral(CmdValue& result, int32_t n, int32_t component) {
    d2DSet* set = GetDataSet(n - 1);
    Arry* field = DataSetField(set, component);
    FailIf(field == nullptr, "Ungültiger Datensatzindex!");
    // The result is changed only once the field is known to exist, and it then points to that
    // field without copying it.
    result.SetEmpty(kCmdArrayRef);
    result.array = field;
}
