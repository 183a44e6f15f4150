// Label templates: the literal text and conversion specifications of a format, and
// FormatValue, which writes a number by a template with SI prefixes, superscript
// powers of ten ("\^" ... "\v" of the plot text renderer) or a date and time
// pattern.
#pragma once

#include <cstdint>

// Copies the format's literal text up to its first conversion into `destination`
// (at most size - 1 characters, always terminated): "%%" becomes "%", a backslash
// is copied with the character after it. Returns 1 with the cursor behind the "%"
// of a conversion, or 0 with the cursor at the end of the format.
int32_t CopyFormatPrefix(char* destination, int32_t size, const char** format);

// The longest conversion specification ParseFormatSpec writes, terminator excluded.
inline constexpr int32_t kFormatSpecMax = 39;

// Copies one conversion specification, starting with "%", into `buffer` (which
// holds kFormatSpecMax + 1 bytes); the cursor stands behind the "%" (a "%" under
// the cursor is skipped). A scan set "[" ... is copied without its closing "]" and
// gives 0. Otherwise flags "+- #", width, "." and precision, then (when allowed)
// a "^" that is not copied, then "_" characters, then the conversion letter. With
// "^" the result is the letter in lower case and a letter "e" is written as "f";
// without it the result is 0. The cursor is left on the conversion letter (or on
// the "]" of a scan set).
int32_t ParseFormatSpec(char* buffer, const char** format, bool allowCaret);

// Formats x by a label template (its first 60 characters) into `buffer` (at most
// size - 1 characters, always terminated) and returns the length written.
// mode: 0 plain formatting; 'e' a mantissa with a superscript power of ten; any
// other letter plain formatting with exponents rewritten as superscripts. With
// `log`, x is a decimal logarithm and 10^x is shown. Values whose magnitude lies
// below `zeroLimit` are shown as "0" (not in mode 0). A template holding "[" is a
// date and time pattern for a day number (the text after the "[").
int32_t FormatValue(char* buffer, int32_t size, const char* format, double x, char mode, bool log,
                    double zeroLimit);
