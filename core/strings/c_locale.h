// printf-style formatting and number reading in the "C" locale, whatever locale
// the process runs in, so that a German desktop never turns "1.5" into "1,5".
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// vsnprintf / snprintf in the "C" locale; bounded by `size` and always terminated
// when size > 0. Returns what vsnprintf returns (the length the full text has).
int32_t CFormatV(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int32_t CFormat(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// strtod in the "C" locale.
double CStrtod(const char* text, char** end);
