// The argument checks and list readers shared by all built-ins of the command
// language. Every check throws MathError with the language's own text; nothing a
// built-in changed before the failure is undone.
//
// The change notes (NoteArrayChanged, NoteFieldChanged, NoteDataSetChanged) are
// declared in cmd_context.h and SetHandleVariable in cmd_value.h; both are
// included here so that a built-in needs only this header.
#pragma once

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_value.h"

#include <cstdint>
#include <string>

class Arry;
class ArryShape;

// Fails with `text` when the condition holds.
void FailIf(bool condition, const char* text);
// Fails with `text` when it is not null.
void FailWithText(const char* text);
// "Zu viele Parameter!" when the condition holds.
void FailTooMany(bool condition);
// "Zu wenige Parameter!" when the condition holds.
void FailTooFew(bool condition);
// A positive surplus fails as too many, a negative one as too few parameters.
void CheckArgSurplus(int32_t surplus);
// "Zu viele Parameter!" unless the argument is omitted.
void RejectExtraArg(const CmdValue& arg);
// "Dieser Befehl kann auf diesen Datentyp nicht angewendet werden!" when the
// condition holds.
void FailWrongType(bool condition);
// Whether argument i of `count` is given (not omitted).
bool ArgGiven(const CmdValue* args, int32_t count, int32_t i);
// The argument's array, which must be initialised ("Diese Funktion benötigt ein
// Array als Parameter!" for any other value).
Arry& InitArray(const CmdValue& v);
// The text of a string argument ("String erwartet!" for any other value).
std::string StringArgText(const CmdValue& value);
// Fails unless the array has exactly one dimension.
void RequireVector(const Arry& array);
// "Ungültige Dimensionsangabe!" unless 0 <= i < n.
void CheckDimIndex(int32_t i, int32_t n);
// Fails unless the value is a variable that can take a string: a reference to a
// number variable, an array variable or a string variable.
void RequireStringTarget(const CmdValue& value);

// Modes of ReadIntList.
enum : int32_t {
    kIntListHandles = -1, // any count; data-set handles give their 1-based number
    kIntListIndices = 0,  // omitted: 0x7FFFFFFF (whole dimension)
    kIntListSizes = 1,    // every size given and positive
    kIntListOptSizes = 2, // omitted: 0 (size still to be computed)
};
// The "whole dimension" entry of an index list.
constexpr int32_t kWholeDim = 0x7FFFFFFF;

// Number of values that the arguments give as a vector: 1 for a number, a
// reference to a number, a data-set handle or an omitted argument, the length of
// a one-dimensional array. -1 when the sum overflows.
int32_t CountVectorElements(const CmdValue* args, int32_t count);
// Writes the arguments one after the other into the one-dimensional target.
void FillVectorFromArgs(const CmdValue* args, int32_t count, Arry& target);
// Reads the integers of the arguments into `list` (see the modes above). Returns
// the count (mode -1), the number of omitted entries (modes 0 and 2) or the
// product of the sizes (mode 1).
int32_t ReadIntList(const CmdValue* args, int32_t count, ArryShape& list, int32_t mode);
// Gathers numbers with ReadIntList (mode -1) and sends a window request (type 11)
// with the operation code, the handle's window id (0 without handle), the count
// and the numbers minus 1. Returns the host's result.
int32_t ObjListRequest(int32_t code, const CmdValue* handle, const CmdValue* args, int32_t count);

// The array reference to field X, Y or Z (component 0 to 2) of the data set with
// the 1-based number n of the current data access.
void DataSetFieldLiteral(CmdValue& result, int32_t n, int32_t component);
