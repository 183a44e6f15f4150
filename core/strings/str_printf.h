// printf into a std::string of whatever length the text takes, formatted as
// printf formats in the process's locale.
#pragma once

#include <cstdarg>
#include <string>

std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrPrintfV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
