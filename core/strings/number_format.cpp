// Numbers as text in the "C" locale, with the signed forms of infinity and NaN.
#include "core/strings/number_format.h"

#include "core/strings/c_locale.h"
#include "core/strings/non_finite.h"
#include "core/strings/char_class.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace {

// Copies at most size - 1 characters and terminates; returns the count copied.
int32_t CopyBounded(char* buffer, int32_t size, const char* text, size_t length) {
    if (!buffer || size <= 0) return 0;
    const auto count =
        static_cast<int32_t>(std::min<size_t>(length, static_cast<size_t>(size - 1)));
    std::memcpy(buffer, text, static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

// The end of the decimal number at `text` (white space, sign, digits, point,
// exponent), or `text` itself when there is none.
const char* ScanDecimal(const char* text) {
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (IsDigit(*p))
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p))
            ++p, ++digits;
    }
    if (digits == 0) return text;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q))
                ++q;
            p = q;
        }
    }
    return p;
}

// True when the format holds at most one conversion and that one takes a double
// (flags, width and precision as digits, an optional "l", then one of "eEfFgGaA").
// Any other conversion would read an argument that is not there.
bool TakesOneDouble(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p))
            ++p;
        while (IsDigit(*p))
            ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p))
                ++p;
        }
        if (*p == 'l') ++p;
        if (!*p || !std::strchr("eEfFgGaA", *p)) return false;
        if (++conversions > 1) return false;
    }
    return true;
}

} // namespace

int32_t SprintfX(char* buffer, int32_t size, const char* format, double x) {
    if (!buffer || size <= 0) return 0;
    if (!format) format = "";
    char form[5];
    if (FormatNonFinite(form, x) == 0) {
        std::string safe;
        if (!TakesOneDouble(format)) {
            // A template typed by the user may ask for something else than one
            // number; its literal text and the number in "%g" stand in for it.
            const char* percent = std::strchr(format, '%');
            safe.assign(format,
                        percent ? static_cast<size_t>(percent - format) : std::strlen(format));
            safe += "%g";
            format = safe.c_str();
        }
        const int32_t full = CFormat(buffer, static_cast<size_t>(size), format, x);
        if (full < 0) {
            buffer[0] = '\0';
            return 0;
        }
        return std::min(full, size - 1);
    }
    const char* percent = std::strchr(format, '%');
    const size_t prefix = percent ? static_cast<size_t>(percent - format) : std::strlen(format);
    const char* end = format + std::strlen(format);
    const char* blanks = end;
    while (blanks > format + prefix && blanks[-1] == ' ')
        --blanks;
    std::string text(format, prefix);
    text += form;
    text.append(blanks, end);
    return CopyBounded(buffer, size, text.data(), text.size());
}

double StrToDoubleX(const char* text, const char** end) {
    if (end) *end = text;
    if (!text) return 0.0;
    double value = 0.0;
    if (const int32_t used = ParseNonFinite(text, &value)) {
        if (end) *end = text + used;
        return value;
    }
    const char* stop = ScanDecimal(text);
    if (stop == text) return 0.0;
    // The scanned part, correctly rounded as strtod rounds it, without the
    // copy and the locale; a value beyond the doubles goes the long way, so
    // that it becomes what strtod makes of it.
    const char* first = text;
    while (IsSpace(*first))
        ++first;
    if (*first == '+' && first[1] != '-' && first[1] != '+') ++first;
    if (const auto [at, error] = std::from_chars(first, stop, value);
        error == std::errc() && at == stop) {
        if (end) *end = stop;
        return value;
    }
    // The scanned part alone goes to strtod, so that it cannot read further (a
    // hexadecimal number, "inf" or "nan") than this program's number syntax.
    char small[64];
    std::string large;
    const auto length = static_cast<size_t>(stop - text);
    const char* copy;
    if (length < sizeof small) {
        std::memcpy(small, text, length);
        small[length] = '\0';
        copy = small;
    } else {
        large.assign(text, length);
        copy = large.c_str();
    }
    value = CStrtod(copy, nullptr);
    if (end) *end = stop;
    return value;
}

double StrToDoubleX(const char* text, char** end) {
    const char* stop = nullptr;
    const double value = StrToDoubleX(text, &stop);
    if (end) *end = const_cast<char*>(stop);
    return value;
}

double AtofX(const char* text) {
    return StrToDoubleX(text, static_cast<const char**>(nullptr));
}

int32_t CheckNumberText(const char* text, bool allowNonFinite) {
    if (!text) return 0;
    while (*text == ' ')
        ++text;
    if (!*text) return 0;
    if (!allowNonFinite && std::strchr(text, 'N')) return -1;
    const char* end = text;
    StrToDoubleX(text, &end);
    if (end == text) return -1;
    while (*end == ' ')
        ++end;
    return *end ? -1 : 1;
}

int32_t CheckIntegerText(const char* text, bool allowMinus) {
    if (!text) return 0;
    while (*text == ' ')
        ++text;
    if (!*text) return 0;
    if (allowMinus && *text == '-') ++text;
    if (*text == '+') ++text;
    while (IsDigit(*text))
        ++text;
    while (*text == ' ')
        ++text;
    return *text ? -1 : 1;
}

char* FormatFixed(double x, char* buffer, int32_t size, int32_t decimals, bool noLeadingZero) {
    if (!buffer || size <= 0) return buffer;
    char form[5];
    if (FormatNonFinite(form, x)) return buffer + CopyBounded(buffer, size, form, 4);
    if (decimals < 0) decimals = 0;
    std::string text;
    const double magnitude = std::fabs(x);
    double scaled = magnitude * std::pow(10.0, decimals);
    if (x < 0 && scaled >= 0.5) text += '-';
    if (magnitude > 2147483647.0) {
        char digits[40];
        CFormat(digits, sizeof digits, "%.5g", magnitude);
        text += digits;
    } else {
        while (scaled > 2147483647.0 && decimals > 0) {
            scaled /= 10.0;
            --decimals;
        }
        const auto rounded = static_cast<int64_t>(std::floor(scaled + 0.5));
        const std::string digits = std::to_string(rounded);
        const auto count = static_cast<int32_t>(digits.size());
        if (decimals == 0) {
            text += digits;
        } else if (count > decimals) {
            text.append(digits, 0, static_cast<size_t>(count - decimals));
            text += '.';
            text.append(digits, static_cast<size_t>(count - decimals), std::string::npos);
        } else {
            text += noLeadingZero ? "." : "0.";
            text.append(static_cast<size_t>(decimals - count), '0');
            text += digits;
        }
    }
    return buffer + CopyBounded(buffer, size, text.data(), text.size());
}

double RoundTo(double x, int32_t n) {
    const double scale = std::pow(10.0, n);
    return std::floor(x * scale + 0.5) / scale;
}

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the three characters at s are digits and the fourth is none.
bool DigitGroup(const char* s) {
    return IsAsciiDigit(s[0]) && IsAsciiDigit(s[1]) && IsAsciiDigit(s[2]) && !IsAsciiDigit(s[3]);
}

} // namespace

size_t GroupedNumberLength(const char* s, int32_t group, int32_t decimal, bool* withDecimals) {
    if (withDecimals) *withDecimals = false;
    const auto digit = [s](size_t i) { return IsAsciiDigit(s[i]); };
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const size_t lead = i;
    while (i - lead < 4 && digit(i))
        ++i;
    if (i == lead || i - lead > 3) return 0;
    const size_t leadEnd = i;
    int32_t groups = 0;
    while (s[i] == group && DigitGroup(s + i + 1)) {
        i += 4;
        ++groups;
    }
    if (groups == 0 && leadEnd - lead <= 2) {
        // Indian groups: pairs of digits in front of the last three
        // (12,34,567), as Indian locales write lakhs and crores.
        size_t k = leadEnd;
        int32_t pairs = 0;
        while (s[k] == group && digit(k + 1) && digit(k + 2) && s[k + 3] == group) {
            k += 3;
            ++pairs;
        }
        if (pairs > 0 && DigitGroup(s + k + 1)) {
            i = k + 4;
            groups = pairs + 1;
        }
    }
    if (groups == 0) return 0;
    if (s[i] == decimal && digit(i + 1)) {
        ++i;
        while (digit(i))
            ++i;
        if (withDecimals) *withDecimals = true;
    }
    if ((s[i] == 'e' || s[i] == 'E') &&
        (digit(i + 1) || ((s[i + 1] == '+' || s[i + 1] == '-') && digit(i + 2)))) {
        // An exponent behind the groups (1,234e3).
        i += digit(i + 1) ? 1 : 2;
        while (digit(i))
            ++i;
    }
    if (digit(i) || s[i] == group || s[i] == decimal) return 0;
    return i;
}

bool ReadGroupedNumber(const char* text, double* value) {
    if (!text) return false;
    std::string number = text;
    const size_t a = number.find_first_not_of(" \t");
    const size_t b = number.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    number = number.substr(a, b - a + 1);
    // The no-break space and the right single quote of the code page part
    // groups as the apostrophe does.
    for (char& c : number)
        if (c == '\xA0' || c == '\x92') c = '\'';
    for (const char group : {'\'', ' ', '.', ','}) {
        for (const char decimal : {',', '.'}) {
            if (decimal == group) continue;
            bool decimals = false;
            if (GroupedNumberLength(number.c_str(), group, decimal, &decimals) != number.size())
                continue;
            const bool plain = group == '\'' || group == ' ';
            if (!plain && !decimals && std::count(number.begin(), number.end(), group) < 2)
                continue;
            std::string digits;
            for (const char c : number)
                if (c != group) digits += c == decimal ? '.' : c;
            const char* end = nullptr;
            const double read = StrToDoubleX(digits.c_str(), &end);
            if (end != digits.c_str() + digits.size()) continue;
            if (value) *value = read;
            return true;
        }
    }
    return false;
}
