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
