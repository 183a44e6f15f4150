// Operand rules shared by the mathematical and the colour functions: arguments are
// numbers or initialised arrays, array results are new compact double arrays, and
// an object-notation call may change a stored array in place.
#pragma once

#include "cmdlang/cmd_value.h"
#include "core/arrays/arry.h"

#include <cstdint>
#include <memory>
#include <vector>

// "Numerischer Parameter erwartet!" unless the value is a number or an array
// (types 0 to 5); "Dieses Array ist nicht korrekt initialisiert!" for an array
// without dimensions.
void CheckNumericArg(const CmdValue& v);

// The view's elements in element order as doubles (complex: the real part); empty
// for an array without dimensions.
std::vector<double> ArrayDoubles(const Arry& a);

// A new compact double array holding the view of `a` (complex: the real part).
std::unique_ptr<Arry> NewDoubleCopy(const Arry& a);

// `a` itself when its elements are doubles, else a double copy kept in `holder`.
const Arry& AsDoubleArray(const Arry& a, Arry& holder);

// An array whose change reaches stored data: an array reference or variable, or a
// temporary that shares its block (a view of a variable).
bool IsWritableArray(const CmdValue& v);

// The value as a new temporary result array.
void SetTempResult(CmdValue& result, std::unique_ptr<Arry> array);
