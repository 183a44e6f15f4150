// The operand rules shared by the mathematical and the colour functions.
#include "cmdlang/builtins/numeric_args.h"

#include "core/arrays/arry_element.h"
#include "core/errors/any_error.h"

void CheckNumericArg(const CmdValue& v) {
    if (!v.IsNumber() && !v.IsArray()) throw MathError("Numerischer Parameter erwartet!");
    // The null test has to come first, since the two calls after it go through the pointer.
    if (v.IsArray() && (!v.array || !v.array->Descriptors() || v.array->NumDims() == 0))
        throw MathError("Dieses Array ist nicht korrekt initialisiert!");
}

std::vector<double> ArrayDoubles(const Arry& a) {
    return ArryToDoubles(a);
}

// The caller owns the copy; if the conversion throws, the unique_ptr frees it.
std::unique_ptr<Arry> NewDoubleCopy(const Arry& a) {
    auto copy = std::make_unique<Arry>(kArryDouble);
    copy->CopyConstruct(a, kArryDouble, 0);
    return copy;
}

// The result may refer to either argument, so both must outlive it; holder stays untouched when no
// conversion is needed.
const Arry& AsDoubleArray(const Arry& a, Arry& holder) {
    if (a.Type() == kArryDouble || a.Type() == kArryLongDouble) return a;
    holder.CopyConstruct(a, kArryDouble, 0);
    return holder;
}

// An unshared temporary is refused because a change to it would reach no variable.
bool IsWritableArray(const CmdValue& v) {
    if (!v.array) return false;
    return v.type == kCmdArrayRef || v.type == kCmdArrayVar ||
           (v.type == kCmdTempArray && v.array->IsShared());
}

void SetTempResult(CmdValue& result, std::unique_ptr<Arry> array) {
    result.SetTempArray(array.release());
}
