// Label templates and FormatValue.
#include "core/strings/format_value.h"

#include "core/strings/c_locale.h"
#include "core/strings/day_number.h"
#include "core/strings/non_finite.h"
#include "core/strings/number_format.h"
#include "core/strings/char_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr size_t kTemplateMax = 60;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Sprintf(const std::string& format, double x) {
    // One double conversion of a template of at most 60 characters; a field width
    // may ask for more, which the second pass provides.
    char small[256];
    const int32_t length = SprintfX(small, sizeof small, format.c_str(), x);
    // A result that fills the buffer may have been cut, so the text is then measured in full and
    // formatted again in a string of that size plus the terminator. The maximum with length covers
    // a negative result from the measuring call.
    if (length < static_cast<int32_t>(sizeof small) - 1)
        return std::string(small, static_cast<size_t>(length));
    const int32_t full = CFormat(nullptr, 0, format.c_str(), x);
    std::string text(static_cast<size_t>(std::max(full, length)) + 1, '\0');
    text.resize(static_cast<size_t>(
        SprintfX(text.data(), static_cast<int32_t>(text.size()), format.c_str(), x)));
    return text;
}

// Pads with leading zeros and does not shorten: 7 with width 2 gives "07", 2024 with width 2 stays
// "2024". The limit of 40 keeps the padded text within the buffer.
std::string PaddedNumber(int64_t value, int32_t width) {
    char text[64];
    const int32_t w = std::clamp(width, 0, 40);
    CFormat(text, sizeof text, "%0*lld", w, static_cast<long long>(value));
    return text;
}

std::string Cut(const char* text, size_t count) {
    return std::string(text, std::min(std::strlen(text), count));
}

struct SiPrefix {
    double threshold;
    double divisor;
    const char* letter;
};

// Searched from the top, the first row whose threshold is reached wins, so the order must stay
// descending. The thresholds lie slightly below the powers of ten, so that 999.9995 is shown as
// about 1 k instead of being rounded to 1000. The row without a letter reaches down to 0.1, which
// leaves 0.5 as it is while 0.05 becomes 50 m.
constexpr SiPrefix kSiPrefixes[] = {
    {9.99999e23, 1e24, "Y"},   {9.99999e20, 1e21, "Z"},   {9.99999e17, 1e18, "E"},
    {9.99999e14, 1e15, "P"},   {9.99999e11, 1e12, "T"},   {9.99999e8, 1e9, "G"},
    {999999.0, 1e6, "M"},      {999.999, 1e3, "k"},       {0.0999999, 1.0, ""},
    {0.000999999, 1e-3, "m"},  {9.99999e-7, 1e-6, "µ"},   {9.99999e-10, 1e-9, "n"},
    {9.99999e-13, 1e-12, "p"}, {9.99999e-16, 1e-15, "f"}, {9.99999e-19, 1e-18, "a"},
    {9.99999e-22, 1e-21, "z"}, {9.99999e-26, 1e-24, "y"},
};

// Rewrites the exponent of a printf result ("1.5e-07") as a superscript power of
// ten ("1.5×10\^-7\v").
std::string SuperscriptExponent(const std::string& text) {
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        // A digit or point must stand before the letter and a digit after it or its sign; this
        // passes over an "e" in surrounding label text.
        if ((text[i] != 'e' && text[i] != 'E') || !(IsDigit(text[i - 1]) || text[i - 1] == '.'))
            continue;
        size_t j = i + 1;
        bool minus = false;
        if (text[j] == '+' || text[j] == '-') minus = text[j++] == '-';
        if (j >= text.size() || !IsDigit(text[j])) continue;
        // Leading zeros and a plus sign are dropped: "2e+05" gives the power 5. If nothing but
        // zeros was there, as in "1e+00", digits equals j and "0" is written.
        while (j < text.size() && text[j] == '0')
            ++j;
        const size_t digits = j;
        while (j < text.size() && IsDigit(text[j]))
            ++j;
        std::string result = text.substr(0, i) + "×10\\^";
        if (minus) result += '-';
        result += digits == j ? std::string("0") : text.substr(digits, j - digits);
        result += "\\v";
        result += text.substr(j);
        return result;
    }
    return text;
}

// The fields of a date and time pattern for a day number.
std::string FormatDayPattern(const std::string& pattern, double x) {
    char form[5];
    if (FormatNonFinite(form, x)) return form;
    // Rounding: a little less than half the smallest unit shown, at most 0.01 s.
    double rounding = 1.2e-7;
    // The finest seconds field decides. "s.00" gives 0.49999 / 8640000 = 5.8e-8 days, about 0.005
    // s; "s.0" would give 5.8e-7, so the 1.2e-7 stays. Without this allowance a time stored a hair
    // under 12:30 would be shown as 12:29, because all fields below are cut by floor.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (Lower(pattern[i]) != 's' || i + 1 >= pattern.size() || pattern[i + 1] != '.') continue;
        size_t zeros = 0;
        while (i + 2 + zeros < pattern.size() && pattern[i + 2 + zeros] == '0')
            ++zeros;
        if (zeros > 0)
            rounding = std::min(rounding,
                                0.49999 / (86400.0 * std::pow(10.0, static_cast<double>(zeros))));
    }
    // The allowance is added before the day is split off, so that a time rounded up past midnight
    // also moves the date. The clamp keeps the later casts and date helpers in range.
    const double value = std::clamp(x, -1e11, 1e11) + rounding;
    // floor leaves a fraction of 0 or more for negative values too: -0.25 is day -1 at 18 hours.
    const double day = std::floor(value);
    double fraction = (value - day) * 24.0;
    const double hours = std::floor(fraction);
    fraction = (fraction - hours) * 60.0;
    const double minutes = std::floor(fraction);
    fraction = (fraction - minutes) * 60.0;
    const double seconds = std::floor(fraction);
    const double rest = fraction - seconds;

    // A lower-case d or y anywhere in the pattern turns the month names English; weekday names go
    // by the letter of their own field instead.
    const bool english = pattern.find_first_of("dy") != std::string::npos;
    // Case matters just for M (month) and m (minute); the other field letters are read alike in
    // both cases.
    auto key = [](char c) { return c == 'M' || c == 'm' ? c : Lower(c); };
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char letter = key(pattern[i]);
        // strchr also finds the terminating NUL of its list, hence the separate test. Characters
        // that are no field letter are copied as they stand.
        if (!std::strchr("hmsMtdjyw", letter) || letter == '\0') {
            out += pattern[i++];
            continue;
        }
        size_t run = 0;
        while (i + run < pattern.size() && key(pattern[i + run]) == letter)
            ++run;
        // Must be read before i moves on: the first letter of the run selects the language, t for
        // German and d for English.
        const bool german = pattern[i] == 't' || pattern[i] == 'T';
        i += run;
        const auto width = static_cast<int32_t>(std::min<size_t>(run, 40));
        switch (letter) {
        case 'h':
            out += PaddedNumber(static_cast<int64_t>(hours), width);
            break;
        case 'm':
            out += PaddedNumber(static_cast<int64_t>(minutes), width);
            break;
        case 's': {
            out += PaddedNumber(static_cast<int64_t>(seconds), width);
            size_t zeros = 0;
            while (i + 1 + zeros < pattern.size() && pattern[i] == '.' &&
                   pattern[i + 1 + zeros] == '0')
                ++zeros;
            if (zeros > 0) {
                // The fraction of the second with as many digits as zeros (at most
                // 15 significant ones, the rest zeros).
                const size_t shown = std::min<size_t>(zeros, 15);
                const auto digits = static_cast<int64_t>(
                    std::floor(rest * std::pow(10.0, static_cast<double>(shown))));
                out += '.';
                // Padded to the number of places so that zeros behind the point survive: 0.05 s in
                // "s.00" gives the digits 5 and the text "05".
                out += PaddedNumber(digits, static_cast<int32_t>(shown));
                out.append(zeros - shown, '0');
                i += 1 + zeros;
            }
            break;
        }
        case 'M':
            // One or two letters give the number, three the shortened name, more the whole name,
            // since 20 exceeds the longest one.
            if (width <= 2) {
                out += PaddedNumber(MonthOfDay(day), width);
            } else {
                out += Cut(MonthName(day, !english), width == 3 ? 3 : 20);
            }
            break;
        case 't':
        case 'd':
            // The run length selects the field: 1 or 2 the day of the month, 3 the short weekday
            // name ("Mo" or "Mon"), 4 the full one, 5 the weekday number and 6 the day of the
            // year. Longer runs write nothing.
            if (width <= 2) {
                out += PaddedNumber(DayOfMonth(day), width);
            } else if (width == 5) {
                out += PaddedNumber(WeekdayOf(day), 1);
            } else if (width == 6) {
                out += PaddedNumber(DayOfYear(day), 1);
            } else if (width <= 4) {
                out += Cut(WeekdayName(day, german), width == 4 ? 20 : german ? 2 : 3);
            }
            break;
        case 'j':
        case 'y':
            // A single letter writes nothing. The padding to two places keeps the zero of 2005 in
            // "yy", where YearDigits returns 5.
            if (width > 1) out += PaddedNumber(YearDigits(day, width), 2);
            break;
        case 'w':
            out += PaddedNumber(WeekOfYear(day), width);
            break;
        default:
            break;
        }
    }
    return out;
}

std::string FormatByTemplate(std::string format, double x, char mode, bool log, double zeroLimit) {
    const size_t bracket = format.find('[');
    // A bracket anywhere makes this a date pattern: the text up to it is dropped, and mode, log
    // and zeroLimit have no effect.
    if (bracket != std::string::npos) return FormatDayPattern(format.substr(bracket + 1), x);
    // Leaves before size() - 1 is taken, which would wrap around for an empty template.
    if (format.empty()) return Sprintf(format, x);

    // "_" directly before the conversion letter become blanks at the end.
    size_t letterAt = format.size() - 1;
    size_t underscores = 0;
    while (letterAt > underscores && format[letterAt - 1 - underscores] == '_')
        ++underscores;
    // The last character is taken as the conversion letter. "%5.2__f" has two underscores before
    // it and becomes "%5.2f" followed by two blanks.
    format.erase(letterAt - underscores, underscores);
    letterAt -= underscores;
    format.append(underscores, ' ');
    const std::string afterLetter = format.substr(letterAt + 1);
    // A reference into the string, so that changing it below changes the template. The erase and
    // append above must come first, as they could invalidate it.
    char& letter = format[letterAt];

    // With log, x is the decimal logarithm of the value to show: 3 stands for 1000. A negative x
    // then means a value below 1, not a minus sign.
    const double value = log ? std::pow(10.0, x) : x;
    const double magnitude = std::fabs(value);
    const bool negative = !log && x < 0;
    const bool below = !log && zeroLimit > magnitude;
    // Besides NaN and infinite input this catches a log value such as 400, whose power overflows;
    // the prefix and exponent steps below need a finite number.
    if (!std::isfinite(value)) return Sprintf(format, value);

    if (letter == 'P' || letter == 'p') {
        // printf has no such number format, so the letter is replaced even when the magnitude lies
        // outside the prefix table and the plain path below takes over.
        letter = letter == 'P' ? 'G' : 'g';
        if (magnitude > 9.99999e-26 && magnitude < 9.99999e26) {
            if (below) return "0" + afterLetter;
            for (const SiPrefix& row : kSiPrefixes) {
                // 0.0047 with "%.3p" reaches the row "m" and gives "4.7m". Blanks made from
                // underscores belong to the format and so stand between number and letter: "%.3_p"
                // gives "4.7 m".
                if (magnitude >= row.threshold)
                    return Sprintf(format, value / row.divisor) + row.letter;
            }
        }
    }
    const bool fixed = letter == 'f' || letter == 'F';
    if (mode == 0) {
        // Fixed notation would write out all the digits of such large numbers, so the general
        // format is used.
        if (fixed && magnitude > 1e14) letter = 'g';
        return Sprintf(format, value);
    }
    if (below) return "0";
    // From here on the magnitude is formatted and the sign put in front by hand.
    const std::string sign = negative ? "-" : "";
    if (mode == 'e') {
        // A zero has no power of ten; it is shown as "0".
        if (!log && magnitude == 0.0) return "0";
        // With log, x is used directly, so a value like 10 to the -400, which has underflowed to
        // 0, still gets its right exponent.
        const double lg = log ? x : std::log10(magnitude);
        const double exponent = std::floor(lg);
        // For 0.00047, lg is about -3.33, the exponent -4 and the mantissa 10 to the 0.67, or 4.7.
        // Blanks at the end of the mantissa are removed next, because afterLetter puts them behind
        // the power.
        std::string mantissa = Sprintf(format, std::pow(10.0, lg - exponent));
        while (!mantissa.empty() && mantissa.back() == ' ')
            mantissa.pop_back();
        char power[32];
        CFormat(power, sizeof power, "%d\\v",
                static_cast<int32_t>(std::clamp(exponent, -2147483648.0, 2147483647.0)));
        return sign + mantissa + "×10\\^" + power + afterLetter;
    }
    if (fixed && magnitude > 1e14) letter = 'g';
    return sign + SuperscriptExponent(Sprintf(format, magnitude));
}

} // namespace

// Copies the literal text before the next conversion. "100%% of %g" gives "100% of ", returns 1
// and leaves format on the "g"; 0 means that the text ended without a conversion. Text that does
// not fit, or has no destination, is dropped but still read past.
int32_t CopyFormatPrefix(char* destination, int32_t size, const char** format) {
    int32_t n = 0;
    auto put = [&](char c) {
        if (destination && n < size - 1) destination[n++] = c;
    };
    const char* p = format && *format ? *format : "";
    int32_t result = 0;
    while (*p) {
        if (*p == '%') {
            if (p[1] == '%') {
                put('%');
                p += 2;
                continue;
            }
            ++p;
            result = 1;
            break;
        }
        // The backslash and the character after it are copied as a pair, so "\%" does not start a
        // conversion.
        if (*p == '\\' && p[1]) put(*p++);
        put(*p++);
    }
    if (destination && size > 0) destination[n] = '\0';
    if (format && *format) *format = p;
    return result;
}

// Rebuilds one conversion in buffer, beginning with "%" whether or not format still points at one.
// The buffer must hold kFormatSpecMax + 1 characters; what goes beyond is read but not stored.
int32_t ParseFormatSpec(char* buffer, const char** format, bool allowCaret) {
    int32_t n = 0;
    auto put = [&](char c) {
        if (n < kFormatSpecMax) buffer[n++] = c;
    };
    const char* p = format && *format ? *format : "";
    if (*p == '%') ++p;
    put('%');
    int32_t result = 0;
    if (*p == '[') {
        while (*p && *p != ']')
            put(*p++);
    } else {
        // The test for the end comes first because strchr would also match the terminating NUL.
        while (*p && std::strchr("+- #", *p))
            put(*p++);
        while (IsDigit(*p))
            put(*p++);
        if (*p == '.') {
            put(*p++);
            while (IsDigit(*p))
                put(*p++);
        }
        bool caret = false;
        if (allowCaret && *p == '^') {
            caret = true;
            ++p;
        }
        while (*p == '_')
            put(*p++);
        if (*p) {
            if (caret) {
                // "%.2^e" stores "%.2f" and returns 'e', the mode in which FormatValue builds the
                // power of ten itself and needs a fixed format for the mantissa.
                result = Lower(*p);
                put(*p == 'e' ? 'f' : *p);
            } else {
                put(*p);
            }
        }
    }
    buffer[n] = '\0';
    // Left on the conversion letter or on the "]", not behind it, so a caller that reads on has to
    // step over that character.
    if (format && *format) *format = p;
    return result;
}

int32_t FormatValue(char* buffer, int32_t size, const char* format, double x, char mode, bool log,
                    double zeroLimit) {
    if (!buffer || size <= 0) return 0;
    // At most 60 characters are looked at, so a longer template loses its end; a null one counts
    // as empty.
    std::string templ = format ? std::string(format, strnlen(format, kTemplateMax)) : std::string();
    const std::string text = FormatByTemplate(std::move(templ), x, mode, log, zeroLimit);
    // Unlike snprintf, the result is the length stored after cutting, not the length of the full
    // text.
    const auto length =
        static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}
