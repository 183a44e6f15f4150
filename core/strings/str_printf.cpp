/*
 * Formats into a stack buffer first and, only when the result does not fit there, a second time
 * into a string of exactly the needed length.
 */
#include "core/strings/str_printf.h"

#include <cstdio>

std::string StrPrintfV(const char* format, va_list args) {
    char small[256];
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs a copy taken before it.
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    if (needed < 0) {
        va_end(again);
        return {};
    }
    if (size_t(needed) < sizeof small) {
        va_end(again);
        return std::string(small, size_t(needed));
    }
    std::string text(size_t(needed), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string StrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StrPrintfV(format, args);
    va_end(args);
    return text;
}
