// The index operator value[i0, i1, ...] on arrays and string lists, and ISVALID.
#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"

#include "cmdlang/data_set_access.h"
#include "cmdlang/window_request_codes.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"

#include <cmath>
#include <memory>

namespace {

const char kBadStringIndex[] = "Ungültiger String-Array Index!";

bool IsStringKind(const CmdValue& v) {
    return v.type == kCmdString || v.type == kCmdStringVar;
}

// value[i] on a string: item i of the string list (negative from the end).
void IndexString(CmdValue& result, const CmdValue& value, const ArryShape& indices) {
    FailIf(indices.Count() != 1, kBadStringIndex);
    NewStr list;
    if (IsStringKind(value) && value.text) {
        list.AssignList(value.text);
    } else {
        value.GetString(list);
    }
    const int32_t items = StrListCount(list.Data());
    int64_t i = indices[0];
    if (i < 0) i += items;
    FailIf(i < 0 || i >= items, kBadStringIndex);
    const char* item = list.ItemAt(int32_t(i));
    FailIf(item == nullptr, kBadStringIndex);
    result.SetText(item, 0);
}

// An element of the array as a number (complex: its real part).
double ElementValue(const Arry& a, const int32_t* indices, int32_t n) {
    const void* p = a.ElementPtr(indices, n - 1);
    double x = 0;
    ArryConvertScalar(p, a.Type(), &x, kArryDouble);
    return x;
}

bool IsStored(const CmdValue& v) {
    return v.type == kCmdArrayRef || v.type == kCmdArrayVar ||
           (v.type == kCmdTempArray && v.array && v.array->IsShared());
}

void IndexArray(CmdValue& result, CmdValue& value, ArryShape& indices, int32_t omitted) {
    if (!value.IsArray()) value.Array(); // fails with the array-expected text
    Arry& a = CheckArrayData(value.array);
    const int32_t n = indices.Count();
    const int32_t dims = a.NumDims();
    if (n > dims) throw ArryError(ArryError::kBadDimension, &a, n);
    int32_t* idx = indices.Sizes();
    for (int32_t d = 0; d < n; ++d) {
        if (idx[d] != kWholeDim && idx[d] < 0) idx[d] += a.DimSize(d);
    }

    if (omitted > 0 || n < dims) {
        // A view with fewer dimensions: its own descriptors over the same block
        // for stored arrays, the temporary array itself otherwise.
        Arry* view = nullptr;
        if (IsStored(value)) {
            auto shared = std::make_unique<Arry>(a.Type());
            shared->CopyConstruct(a, a.Type(), kArryShare);
            for (int32_t d = n - 1; d >= 0; --d) {
                if (idx[d] != kWholeDim) shared->FixDim(idx[d], d);
            }
            view = shared.release();
            result.SetTempArray(view);
        } else {
            for (int32_t d = n - 1; d >= 0; --d) {
                if (idx[d] != kWholeDim) a.FixDim(idx[d], d);
            }
            result.SetTempArray(value.array);
            value.SetEmpty(kCmdNumber);
        }
        return;
    }

    // Every dimension indexed: a reference for stored arrays of doubles (so that it
    // can be assigned to), the element's value otherwise. A reference is a pointer
    // to a double, so elements of other types are handed out as values only.
    const bool byReference = (value.type == kCmdArrayRef || value.type == kCmdArrayVar) &&
                             (a.Type() == kArryDouble || a.Type() == kArryLongDouble);
    if (byReference) {
        result.ElementRef(value, idx, n);
        return;
    }
    const double x = ElementValue(a, idx, n);
    value.ReleaseTemp();
    result.SetNumber(x);
}

} // namespace

CMD_HANDLER(OpIndex) {
    (void)symbol;
    FailTooFew(count < 1);
    CmdValue& value = args[0];
    ArryShape indices;
    const int32_t omitted = ReadIntList(args + 1, count - 1, indices, kIntListIndices);
    if (value.IsString()) {
        IndexString(result, value, indices);
        return;
    }
    IndexArray(result, value, indices, omitted);
}

CMD_HANDLER(BuiltinISVALID) {
    (void)symbol;
    FailTooFew(count < 1);
    const CmdValue& v = args[0];
    if (v.IsWindowHandle()) {
        CmdRequest request;
        result.SetBool(WindowRequest(request, kWinReqIsValid, v, 0, 0) != 0);
    } else if (v.type == kCmdDataSet) {
        DataSetAccess* access = CurrentAccess();
        result.SetBool(access && access->IsValidIndex(v.index));
    } else if (v.IsArray()) {
        result.SetBool(v.array && v.array->Descriptors());
    } else if (v.type == kCmdNoHandle) {
        result.SetBool(false);
    } else if (v.IsNumber()) {
        result.SetBool(std::isfinite(v.Number()));
    } else {
        FailWrongType(true);
    }
}
