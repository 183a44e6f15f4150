// The text routines of the command language that other built-ins and the
// program's command window share: escape conversion, the string form of REPLACE
// and the process-wide print precision.
#pragma once

#include "cmdlang/cmd_value.h"

#include <cstddef>
#include <cstdint>

// Converts the backslash escapes of `text` in place and returns its new length.
// Both forms: "\\" one backslash, "\t" a tab, "\n" a line feed, a backslash
// before any other character kept together with it. With `merge` (the print
// form) "\r" is a line feed too, and a "\n" directly after a converted "\r" or a
// "\r" directly after a converted "\n" is dropped, so either pair gives one line
// feed; without it (the plain form) "\r" is a carriage return and pairs are not
// merged. A null text gives 0.
int32_t ConvertEscapes(char* text, bool merge);

// The string form of REPLACE: REPLACE(s, find, with, n) replaces the first n
// occurrences of find (n defaults to 1; n <= 0 or an empty find replaces
// nothing), each search continuing behind the inserted text; REPLACE(s, start,
// count, with) with a number as second argument replaces count characters at
// start (a negative start counts from the end; count defaults to the length of
// with) by with. A negative symbol (object notation) also stores the result into
// the variable that holds args[0] (in the first form only when something was
// replaced).
void ReplaceInString(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count);

// Writes the printf format of the current print precision (PREC: 0 "%lg", n > 0
// n significant digits, n < 0 -n decimals) into `format` (at least 16 bytes).
// The digits are bounded so that no double ever needs a longer text than
// kMaxPrintedNumber characters.
void PrintPrecisionFormat(char* format, size_t size);
inline constexpr int32_t kMaxPrintedNumber = 1500;
