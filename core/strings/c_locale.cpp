// printf-style formatting and number reading in the "C" locale.
#include "core/strings/c_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// Created on the first call and then kept, since a thread may still be using it; null when
// newlocale fails, which both users test for.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class CLocaleScope {
public:
    // uselocale hands back the thread's former locale for the destructor to restore. A null
    // previous means that nothing was switched, so nothing is put back.
    CLocaleScope() : previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous) uselocale(previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous;
};

} // namespace

int32_t CFormatV(char* buffer, size_t size, const char* format, va_list args) {
    if (!format) format = "";
    // With size 0 vsnprintf stores nothing and just returns the length, which callers use to
    // measure a text.
    if (size == 0) buffer = nullptr;
    CLocaleScope scope;
    return vsnprintf(buffer, size, format, args);
}

int32_t CFormat(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t result = CFormatV(buffer, size, format, args);
    va_end(args);
    return result;
}

double CStrtod(const char* text, char** end) {
    if (CLocale()) return strtod_l(text, end, CLocale());
    CLocaleScope scope;
    return std::strtod(text, end);
}
