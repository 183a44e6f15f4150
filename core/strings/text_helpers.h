// Helpers on plain terminated texts: bounded copy and append into fixed fields,
// plural alternatives, cyclic picking, escaping and small searches.
#pragma once

#include <cstdint>

class NewStr;

// Copies `text` into a buffer of `size` bytes and always terminates it. Returns 0
// when the whole text fitted, else the number of characters cut off. A null text
// writes the empty text and returns 0; without a destination or with a size of 0
// or less nothing is written and the text's length is returned.
int32_t StrCopyN(char* destination, const char* text, int32_t size);

// Appends `text` to `destination`, whose whole buffer has `size` bytes, always
// terminated; returns the number of characters that did not fit. A null text
// leaves the destination unchanged.
int32_t StrCatN(char* destination, const char* text, int32_t size);

// The address of the n-th occurrence of the character, each search continuing
// behind the previous hit; the text itself for n of 0 or less; null when there
// are fewer occurrences or for the character 0.
const char* NthChar(const char* text, char character, int32_t n);
char* NthChar(char* text, char character, int32_t n);

// Resolves singular and plural alternatives in place: each group of the form
// prefix|singular|plural|rest (with `delimiter` for "|") becomes prefix + singular
// + rest for a count of 1 and prefix + plural + rest otherwise, one group after
// the other. "konnte||n|" gives "konnte" for 1 and "konnten" otherwise.
void PluralSelect(char* text, int64_t count, char delimiter = '|');

// Picks element n mod k of a list of k elements separated by the two characters
// "%|" ("%%" is a percent sign and does not separate). Returns the element's
// address; it extends to the next separator or the end of the text, and
// `length` (when given) receives its length. A separator at the very end of the
// text does not start a further element. Null for a null list.
const char* PickCyclic(const char* list, int32_t n, int32_t* length = nullptr);

// Flags of EscapeText.
enum : int32_t {
    kEscapeBackslash = 1, // "\" becomes "\\"
    kEscapeBackspace = 2, // backspace becomes "\"
    kEscapeLineEnd = 4,   // LF or CR LF becomes "\n" (following CRs dropped), a lone CR "\r"
    kEscapeTab = 8,       // tab becomes "\t"
};
// Copies the text into `destination` with the control characters the flags
// select written as backslash codes; other characters are copied unchanged.
void EscapeText(const char* text, NewStr& destination, int32_t flags);
