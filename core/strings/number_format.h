// Numbers as text in the "C" locale: printf-style formatting that writes infinity
// and NaN in their signed text forms, reading that understands them, the tests
// whether a text is a number or an integer, fixed-point formatting and rounding.
#pragma once

#include <cstddef>
#include <cstdint>

// A finite x is formatted by `format` (one double conversion, printf conventions);
// a non-finite x is written as the format's text before its first "%", its text
// form ("+INF", "-NAN", ...) and the blanks that end the format. Never writes more
// than `size` bytes (terminator included); returns the length written.
int32_t SprintfX(char* buffer, int32_t size, const char* format, double x);

// Reads a number: a signed non-finite text form first, else a decimal number
// (leading white space, sign, digits with an optional point, optional exponent)
// as strtod reads it in the "C" locale. Words such as "inf" or "nan" without the
// program's form and hexadecimal numbers are not numbers here. When nothing is
// read the result is 0 and `end` is left at the start.
double StrToDoubleX(const char* text, const char** end);
double StrToDoubleX(const char* text, char** end);
double AtofX(const char* text);

// 0 for an empty text or one of blanks only; otherwise, behind leading blanks,
// one number (StrToDoubleX) followed by blanks only gives 1, anything else -1.
// Without `allowNonFinite` any text holding a capital "N" gives -1.
int32_t CheckNumberText(const char* text, bool allowNonFinite);

// 0 for an empty or blank text; otherwise, behind leading blanks, an optional "-"
// (only when allowed), then an optional "+", then digits only, optionally followed
// by blanks: 1, else -1. A sign without digits gives 1.
int32_t CheckIntegerText(const char* text, bool allowMinus);

// Writes x with `decimals` decimals and returns the end of the text. A value that
// rounds to zero has no sign; magnitudes above 2147483647 are written with "%.5g";
// otherwise at most 10 significant digits are kept (decimals are dropped as
// needed). A value below 1 starts with "0." or, with `noLeadingZero`, ".".
// Non-finite values are written in their text form. Never writes more than `size`
// bytes (terminator included).
char* FormatFixed(double x, char* buffer, int32_t size, int32_t decimals, bool noLeadingZero);

// floor(x * 10^n + 0.5) / 10^n.
double RoundTo(double x, int32_t n);

// The length of a number written with digit groups at s, as spreadsheets write
// formatted cells ("1.234,50" with the group mark '.' and the decimal character
// ','): a sign, one to three digits, one or more groups of the mark and three
// digits, then the decimal character and digits when withDecimals is not null
// (which then says whether they stood there). 0 when no such number stands at s
// or a digit or mark follows it.
size_t GroupedNumberLength(const char* s, int32_t group, int32_t decimal, bool* withDecimals);

// A number written with digit groups whose marks tell which is the decimal
// character, as the text import reads it: "1.234,5", "1,234.5", "1'234.5",
// "1 234,5" (a blank or a no-break space), "12,34,567.8", "1,234e3"; blanks
// around it. False when the text is no such number or reads two ways ("1,234"
// with one group and no decimals), value untouched.
bool ReadGroupedNumber(const char* text, double* value);
