// Windows-1252, the code page of all narrow program text, and its conversion to
// Unicode and UTF-8 at the program's boundaries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// The Unicode code point of one Windows-1252 byte. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control code point
// of the same value, so every byte has a code point and round-trips.
char16_t Cp1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a code point, or `fallback` when the code page has none.
unsigned char UnicodeToCp1252(char32_t codePoint, unsigned char fallback = '?');

// Program text (Windows-1252) to UTF-8 and back. Code points outside the code page
// become `fallback`; malformed UTF-8 bytes become `fallback` too.
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view utf8, unsigned char fallback = '?');

// The length of the well-formed UTF-8 sequence that starts at `at` (shortest
// form, no surrogates, at most U+10FFFF; 1 for an ASCII byte); 0 when the byte
// there starts none or `at` is past the end.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

} // namespace win
