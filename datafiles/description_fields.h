// Helpers on the fixed description fields of 80 characters that all records carry,
// and on small little-endian values.
#pragma once

#include <cstdint>

constexpr int32_t kDescriptionSize = 80;

// Bounded copy of at most 79 characters into an 80-character field, always
// terminated; a null text gives the empty field.
void CopyDescription(char* field, const char* text);
// Copies the text when it has at most `size` characters; otherwise its first
// size - 2 characters and "..". The buffer holds size + 1 bytes.
void CopyWithDots(char* buffer, const char* text, int32_t size);
