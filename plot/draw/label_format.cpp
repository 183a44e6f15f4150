// The label format language: checking a format, and writing one label from the
// values of a label factory.
#include "plot/draw/label_format.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "core/strings/format_value.h"
#include "plot/draw/rich_text.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/tick_list.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/diagram_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kDefaultLetters[] = "xXyYzZ";
constexpr char kFloatTypes[] = "feEgGpP";
// Widths and precisions above this are not estimated further: the label writers
// bound their output anyway, and a typed "%999999999f" must not size a buffer.
constexpr int32_t kMaxFieldWidth = 200;

bool IsAxisLetter(char c) {
    // strchr also finds the terminating zero of the list, so without the first test the end of a
    // format would pass as an axis letter.
    return c != 0 && std::strchr(kDefaultLetters, c) != nullptr;
}
// Setting bit 0x20 folds upper case onto lower case: 'Y' becomes 'y' and gives 1. The result is an
// index 0 to 2 for axis letters only, so callers test with IsAxisLetter first.
int32_t AxisOf(char c) {
    return (c | 0x20) - 'x';
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c;
}
bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Returns -1 so that a failing check can report its message and leave in one statement. snprintf
// cuts a long message to the caller's buffer and still terminates it.
int32_t Fail(char* message, int32_t size, const char* text) {
    if (message && size > 0) std::snprintf(message, size_t(size), "%s", text);
    return -1;
}

// Letters of a context without the leading "-"; the number of axes (a letter in
// both cases counts once) and the last axis letter in upper case.
struct Context {
    const char* letters;
    bool errorSigns;
    int32_t axes = 0;
    char last = 0;
    explicit Context(const char* allowed) {
        if (!allowed) allowed = kDefaultLetters;
        errorSigns = allowed[0] == '-';
        letters = errorSigns ? allowed + 1 : allowed;
        bool seen[3] = {false, false, false};
        for (const char* p = letters; *p; ++p) {
            if (!IsAxisLetter(*p)) continue;
            seen[AxisOf(*p)] = true;
            last = Upper(*p);
        }
        for (bool s : seen)
            axes += s ? 1 : 0;
    }
    bool Allows(char c) const { return std::strchr(letters, c) != nullptr; }
};

// The allowance of a date part "[...]" (without the brackets).
int32_t DateAllowance(const char* p, const char* end) {
    int32_t n = 0;
    while (p < end) {
        const char c = *p;
        if (!std::strchr("mMshjytd", c)) {
            ++n;
            ++p;
            continue;
        }
        int32_t run = 0;
        while (p < end && *p == c) {
            ++run;
            ++p;
        }
        n += (run >= 4 && std::strchr("Mtd", c)) ? 9 : std::max(run, 2);
    }
    return n;
}

// Widths and precisions of a spec held to kMaxFieldWidth before it reaches a C
// formatter, so that a typed format cannot make it write gigabytes.
void CapSpecNumbers(char* spec) {
    std::string out;
    for (const char* s = spec; *s;) {
        if (*s < '0' || *s > '9') {
            out += *s++;
            continue;
        }
        int32_t n = 0;
        for (; *s >= '0' && *s <= '9'; ++s)
            n = std::min(kMaxFieldWidth, n * 10 + (*s - '0'));
        out += std::to_string(n);
    }
    std::snprintf(spec, kFormatSpecMax + 1, "%s", out.c_str());
}

} // namespace

bool CurveNumberFits(double fx, double fy) {
    // A NaN fraction fails these comparisons, so a point without a valid position gets no number.
    return fx >= 1e-6 && fx <= 0.9999999 && fy >= 1e-6 && fy <= 0.9999999;
}

// Walks the format once, adding up plain characters in `literal` and the estimated width of
// conversions in `allowance`. "x=%8.2f" gives 2 + max(8, 2) + 5 = 15. The first error ends the
// walk and leaves flagsOut untouched. The syntax accepted here has to stay in step with
// LabelFactory::Conversion, which reads the same text again when a label is written.
int32_t ParseLabelFormat(int32_t* flagsOut, char* message, int32_t size, const char* format,
                         const char* allowed) {
    const Context ctx(allowed);
    int32_t flags = 0, literal = 0, allowance = 0, best = 0;
    const char* p = format ? format : "";
    char buf[160];
    while (*p) {
        // An escaped character counts 2 because Format copies the backslash along with it. A lone
        // backslash at the end drops to the next test and counts as one plain character.
        if (p[0] == '\\' && p[1]) {
            literal += 2;
            flags |= kLabelLiteral;
            p += 2;
            continue;
        }
        if (p[0] != '%' || p[1] == '%') {
            ++literal;
            flags |= kLabelLiteral;
            p += p[0] == '%' ? 2 : 1;
            continue;
        }
        if (p[1] == '|') {
            best = std::max(best, literal + allowance);
            allowance = 0;
            p += 2;
            continue;
        }
        const char* q = p + 1;
        // Only the brackets are checked here, for a partner and for some content; the expression
        // is evaluated when a label is written. The usual flags, width and type, or a date part,
        // must follow the closing bracket.
        if (*q == '(') {
            const char* end = MatchBracket(q + 1, '(');
            if (!end || end == q + 1) {
                std::snprintf(buf, sizeof buf, "Ungültiger Ausdruck: %.40s!", q + 1);
                return Fail(message, size, buf);
            }
            q = end + 1;
        } else if (*q == 'I' || *q == 'i') {
            flags |= kLabelIndex;
            // "%I" and "%i" without an axis letter are complete conversions and take no type
            // character, so the walk goes on right behind them. They are given the same 13 + 5 as
            // a number without width and precision.
            if (!IsAxisLetter(q[1])) {
                allowance += 13 + 5;
                p = q + 1;
                continue;
            }
            const char letter = q[1];
            const bool single = ctx.axes <= 1;
            // With several axes the last one has no index of its own: for "xXyYzZ" the index of x
            // or y is accepted and that of z is refused. With a single axis its own letter is
            // fine.
            if (!ctx.Allows(letter) || (!single && Upper(letter) == ctx.last)) {
                std::snprintf(buf, sizeof buf,
                              "Der Index der %c-Achse kann hier nicht verwendet werden!",
                              Upper(letter));
                return Fail(message, size, buf);
            }
            q += 2;
        } else if ((*q == '+' || *q == '-') && ctx.errorSigns && IsAxisLetter(q[1])) {
            q += 2;
        } else if (IsAxisLetter(*q)) {
            ++q;
        }
        if (*q == '[') {
            const char* end = std::strchr(q, ']');
            if (!end) return Fail(message, size, "Unvollständiges Datum/Zeit-Format!");
            allowance += DateAllowance(q + 1, end);
            flags |= kLabelFloating | kLabelLiteral;
            p = end + 1;
            continue;
        }
        // The test for the end is needed because strchr would match the terminating zero and the
        // loop would run past the format.
        while (*q && std::strchr("+- #", *q))
            ++q;
        // -1 marks a missing precision, which gets its default further down, while a "." without
        // digits means precision 0.
        int32_t width = 0, precision = -1;
        for (; *q >= '0' && *q <= '9'; ++q)
            width = std::min(kMaxFieldWidth, width * 10 + (*q - '0'));
        if (*q == '.') {
            precision = 0;
            for (++q; *q >= '0' && *q <= '9'; ++q)
                precision = std::min(kMaxFieldWidth, precision * 10 + (*q - '0'));
        }
        const bool caret = *q == '^';
        if (caret) ++q;
        while (*q == '_')
            ++q;
        const char type = *q;
        if (type == 0) return Fail(message, size, "Das Format enthält kein Typ-Zeichen!");
        if (type == '*')
            return Fail(message, size,
                        "Ungültiges Format-Zeichen ('*'): indirekte Breitenangaben sind nicht "
                        "möglich!");
        if (type == '!') {
            flags |= kLabelTickStyle;
            if (precision < 0) precision = 12;
        } else if (std::strchr(kFloatTypes, type)) {
            flags |= kLabelFloating;
        } else if (!std::strchr("IXix", type)) {
            // Reached for a letter such as y in "%5y", where a type was expected. It gets its own
            // message because the user most likely meant an axis.
            if (IsAxisLetter(type)) {
                std::snprintf(buf, sizeof buf,
                              "Die %c-Achse kann hier nicht als Quelle verwendet werden!",
                              Upper(type));
                return Fail(message, size, buf);
            }
            std::snprintf(buf, sizeof buf,
                          "Ungültiges Typ-Zeichen im Format: '%c' ist nicht in [%s] enthalten!",
                          type, kFloatTypes);
            return Fail(message, size, buf);
        }
        if (precision < 0) precision = 13;
        // "%8.3f" counts 8 + 5 = 13, "%f" counts 13 + 5 = 18 and "%^f" counts 26. The extra 5 and
        // 8 leave room beyond the digits.
        allowance += std::max(width, precision) + 5 + (caret ? 8 : 0);
        p = q + 1;
    }
    best = std::max(best, literal + allowance);
    if (flagsOut) *flagsOut = flags;
    return best;
}

// Replaces each '.' in the text, so it must be given the bare number and not the whole label;
// otherwise full stops in the literal part would change too.
void LocalizeDecimals(const DiagramLayout* diagram, std::string& text) {
    const char c = diagram && diagram->output ? diagram->DecimalChar()[0] : '.';
    if (c == '.') return;
    std::replace(text.begin(), text.end(), '.', c);
}

void LocalizeTimes(const DiagramLayout* diagram, std::string& text) {
    const char c = diagram && diagram->output ? diagram->MultiplySign() : char(0xD7);
    std::replace(text.begin(), text.end(), char(0xD7), c);
}

// The factory ---------------------------------------------------------------------

double LabelFactory::Value(bool raw, char letter) {
    if (count <= 0) return 0;
    // `current` may lie outside the axes in use; clamping keeps the read within the filled
    // entries.
    const int32_t i = std::clamp(current, 0, count - 1);
    const LabelAxisEntry& e = entries[i];
    if (letter == 'I' || letter == 'i') {
        // The last axis borrows the index of the one before it: with three axes, current = 2 reads
        // entry 1. With one axis, entry 0 is used.
        const int32_t k = std::clamp(current, 0, std::max(0, count - 2));
        return entries[k].index + (letter == 'I' ? 1 : 0);
    }
    return raw && e.axis ? e.axis->RawValue(e.value) : e.value;
}

// Replaces whatever `text` held: after an error it is the message, otherwise it is empty. Callers
// must test for a negative result before treating the text as a label.
int32_t LabelFactory::Prepare(int32_t* flags, const char* format, const char* allowed) {
    char message[200] = {};
    const int32_t n = ParseLabelFormat(flags, message, int32_t(sizeof message), format, allowed);
    text = n < 0 ? message : "";
    return n;
}

void LabelFactory::SetFraction(int32_t i, double fraction) {
    if (i < 0 || i >= 3 || !entries[i].axis) return;
    entries[i].value = entries[i].axis->DisplayValueAt(fraction);
}

// Copies plain characters and hands each conversion to Conversion, which moves `p` behind what it
// has read. The returned pointer belongs to `text` and is good only until `text` changes again.
const char* LabelFactory::Format(const char* format, bool errorSigns) {
    text.clear();
    const char* p = format ? format : "";
    while (*p) {
        if (p[0] == '\\' && p[1]) {
            text.append(p, 2);
            p += 2;
            continue;
        }
        if (p[0] != '%') {
            text += *p++;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            p += 2;
            continue;
        }
        if (p[1] == '|' || p[1] == 0) break;
        ++p;
        Conversion(p, errorSigns);
    }
    return text.c_str();
}

// Works in two stages. The first finds the source and sets `value`, `axis` and `raw` (axis units
// instead of display units); the second reads the date part or spec and writes the value. Errors
// are not reported here: unusable input is skipped or written as it stands.
void LabelFactory::Conversion(const char*& p, bool errorSigns) {
    const int32_t last = std::max(0, count - 1);
    double value = 0;
    bool raw = false;
    int32_t axis = last;
    // Value is virtual and reads `current`, so the axis is switched for the call and put back
    // afterwards. This is how error values of DataLabelFactory get into a label.
    auto axisValue = [&](int32_t k, bool r, char letter) {
        const int32_t keep = current;
        current = std::clamp(k, 0, last);
        const double v = Value(r, letter);
        current = keep;
        return v;
    };
    if (*p == '(') {
        const char* end = MatchBracket(p + 1, '(');
        if (!end) {
            p += std::strlen(p);
            return;
        }
        // `work` is the expression with axis letters and indices replaced by numbers. Whole words
        // are read at a time, so the x in "exp" is left alone, and a letter before "(" is kept as
        // a function name.
        std::string work;
        char lastLetter = 0;
        for (const char* q = p + 1; q < end;) {
            if (!IsIdentChar(*q)) {
                work += *q++;
                continue;
            }
            const char* s = q;
            while (q < end && IsIdentChar(*q))
                ++q;
            const std::string word(s, q);
            const bool call = q < end && *q == '(';
            char written[64] = {};
            if (word.size() == 1 && IsAxisLetter(word[0]) && !call) {
                const int32_t k = std::min(AxisOf(word[0]), last);
                const bool upper = word[0] <= 'Z';
                double v;
                char sign = work.empty() ? 0 : work.back();
                // A sign directly before the letter selects the error value and is taken out
                // again. With y = 5 and an upper error of 0.2, "y++y" becomes "5+0.2": the first
                // plus stays as the operator.
                if (errorSigns && (sign == '+' || sign == '-')) {
                    v = axisValue(k, upper, sign);
                    work.pop_back();
                    sign = work.empty() ? 0 : work.back();
                } else {
                    v = axisValue(k, upper, word[0]);
                }
                std::snprintf(written, sizeof written, "%.13g", v);
                // A negative number after a sign is merged with it, so that two signs never meet:
                // "3-" followed by -2 becomes "3 +2", and "3+" becomes "3 -2".
                if (written[0] == '-' && (sign == '+' || sign == '-')) {
                    work.back() = ' ';
                    work += sign == '-' ? '+' : '-';
                    work += written + 1;
                } else {
                    work += written;
                }
                lastLetter = word[0];
                continue;
            }
            const bool index = (word[0] == 'I' || word[0] == 'i') &&
                               (word.size() == 1 || (word.size() == 2 && IsAxisLetter(word[1]) &&
                                                     AxisOf(word[1]) < last));
            if (index && !call) {
                const int32_t k = word.size() == 2 ? AxisOf(word[1]) : 0;
                std::snprintf(written, sizeof written, "%d",
                              entries[k].index + (word[0] == 'I' ? 1 : 0));
                work += written;
                continue;
            }
            work += word;
        }
        p = end + 1;
        double v = 0;
        if (!EvaluateExpression(work.c_str(), int32_t(work.size()),
                                diagram ? diagram->exprContext : nullptr, &v)) {
            // If evaluation fails, the substituted expression itself goes into the label. The spec
            // or date part behind it is then skipped, so that it does not appear as plain text.
            text += work;
            char spec[kFormatSpecMax + 1];
            if (*p && *p != '[') ParseFormatSpec(spec, &p, true);
            if (*p == '[') {
                const char* close = std::strchr(p, ']');
                p = close ? close : p + std::strlen(p) - 1;
            }
            if (*p) ++p;
            return;
        }
        // The last axis letter in the expression decides which axis the result belongs to, and its
        // case decides the units. Without a letter the result counts as a raw value of the last
        // axis.
        axis = lastLetter ? std::min(AxisOf(lastLetter), last) : last;
        value = v;
        raw = true;
        const Axis* a = entries[axis].axis;
        // Display values of a log axis are treated as logarithms below, so the result is brought
        // into that form: 1000 is stored as 3, and an integer type raises it back to 1000. A
        // result of 0 or less has no logarithm and stays raw.
        if (lastLetter && lastLetter >= 'a' && a && a->IsLogarithmic()) {
            if (v > 0) {
                value = std::log10(v);
                raw = false;
            }
        } else if (lastLetter >= 'a') {
            raw = false;
        }
    } else if ((*p == 'I' || *p == 'i') && !IsAxisLetter(p[1])) {
        char written[32];
        std::snprintf(written, sizeof written, "%d", entries[0].index + (*p == 'I' ? 1 : 0));
        text += written;
        ++p;
        return;
    } else if (*p == 'I' || *p == 'i') {
        axis = std::min(AxisOf(p[1]), last);
        value = entries[axis].index + (*p == 'I' ? 1 : 0);
        raw = true;
        p += 2;
    } else if ((*p == '+' || *p == '-') && errorSigns && IsAxisLetter(p[1])) {
        axis = std::min(AxisOf(p[1]), last);
        raw = p[1] <= 'Z';
        value = axisValue(axis, raw, *p);
        p += 2;
    } else if (IsAxisLetter(*p)) {
        axis = std::min(AxisOf(*p), last);
        raw = *p <= 'Z';
        value = axisValue(axis, raw, *p);
        ++p;
    } else {
        // No source was named, so the last axis supplies its display value.
        value = axisValue(last, false, 0);
    }
    const Axis* a = count > 0 ? entries[axis].axis : nullptr;
    const bool logDisplayed = !raw && a && a->IsLogarithmic();
    if (*p == '[') {
        const char* close = std::strchr(p, ']');
        const std::string date(p, close ? close : p + std::strlen(p));
        p = close ? close + 1 : p + std::strlen(p);
        char out[256];
        FormatValue(out, int32_t(sizeof out), date.c_str(), value, 0, false, 0);
        text += out;
        return;
    }
    char spec[kFormatSpecMax + 1];
    const char mode = char(ParseFormatSpec(spec, &p, true));
    // Must come before the spec reaches FormatValue or snprintf below.
    CapSpecNumbers(spec);
    const char type = *p;
    if (type) ++p;
    const bool caret = mode != 0;
    char out[512];
    if (type == '!') {
        if (!a) return;
        std::string label;
        a->FormatTickLabel(label, value, entries[axis].params, (caret ? 2 : 0) | (raw ? 1 : 0));
        text += label;
        return;
    }
    if (type && std::strchr(kFloatTypes, type)) {
        double zero = 0;
        // A ten-millionth of the axis range, measured in the same units as `value`: a range of 0
        // to 50 gives 5e-6. Without an axis it stays 0.
        if (a) {
            zero = raw ? std::fabs(a->rangeMax - a->rangeMin)
                       : std::fabs(a->DisplayValue(a->rangeMax) - a->DisplayValue(a->rangeMin));
            zero *= 1e-7;
        }
        FormatValue(out, int32_t(sizeof out), spec, value, mode, logDisplayed, zero);
        // The number is localised in its own string before it joins `text`, so literal characters
        // around it keep their form.
        std::string s = out;
        if (caret) LocalizeTimes(diagram, s);
        LocalizeDecimals(diagram, s);
        text += s;
        return;
    }
    if (type && std::strchr("IXix", type)) {
        if (logDisplayed) value = std::pow(10.0, value);
        // Only flags, width, precision and the type reach the C formatter.
        std::string clean;
        for (const char* s = spec; *s; ++s)
            if (*s != '_') clean += *s;
        // C formatters know no "I" type; "i" is the matching signed integer conversion.
        if (clean.back() == 'I') clean.back() = 'i';
        // The fraction is cut towards zero, and the clamp comes before the cast because converting
        // an out-of-range double to int32_t is undefined. 1e12 is written as 2147483647, and NaN
        // or infinity as 0.
        const double t = std::trunc(value);
        const int32_t n =
            std::isfinite(t) ? int32_t(std::clamp(t, -2147483648.0, 2147483647.0)) : 0;
        std::snprintf(out, sizeof out, clean.c_str(), n);
        text += out;
        return;
    }
    text += spec;
}

// Data labels ----------------------------------------------------------------------

double DataLabelFactory::Value(bool raw, char letter) {
    if ((letter != '+' && letter != '-') || !curve || count <= 0)
        return LabelFactory::Value(raw, letter);
    const int32_t axis = std::clamp(current, 0, count - 1);
    // Slots come in pairs per axis, lower before upper: "+" on the y axis reads slot 1 x 2 + 1 =
    // 3.
    const ExtraSlot& slot = curve->ExtraSlotAt(axis * 2 + (letter == '+' ? 1 : 0));
    const Arry* a = slot.array;
    if (!a || a->Count() <= 0) return 0;
    double v = 0;
    if (a->NumDims() == 1) {
        // As in LabelFactory::Value, the last axis uses the index of the axis before it, so on an
        // x-y diagram the errors of both axes are looked up by the x index.
        const int32_t i = entries[std::min(axis, std::max(0, count - 2))].index;
        if (i < 0 || i >= a->DimSize(0)) throw ArryError(ArryError::kBadIndex, a, i);
        v = a->Value1D(i);
    } else if (a->NumDims() == 2) {
        const int32_t i = entries[0].index, j = entries[1].index;
        if (i < 0 || i >= a->DimSize(0)) throw ArryError(ArryError::kBadIndex, a, i);
        if (j < 0 || j >= a->DimSize(1)) throw ArryError(ArryError::kBadIndex, a, j);
        v = a->Array2DElement(i, j);
    } else {
        throw ArryError(ArryError::kBadIndex, a, a->NumDims());
    }
    const Axis* ax = entries[axis].axis;
    // The error value gets the same conversion as an ordinary value, so upper and lower case
    // letters mean the same units for both.
    return raw || !ax ? v : ax->DisplayValue(v);
}

DataLabelFactory::DataLabelFactory(Diagram* diagram, Curve* curve)
    : LabelFactory(diagram ? &LayoutOf(*diagram) : nullptr), owner(diagram), curve(curve) {}

// Has to succeed before labels are written, since it sets `count` and the axes that Value and
// Conversion rely on. `count` is set before the loop, so after false some entries may still lack
// an axis.
bool DataLabelFactory::PrepareAxisEntries() {
    if (!owner || !curve) return false;
    const int32_t kinds = AxesOf(*owner).KindsInUse();
    count = kinds;
    for (int32_t k = 0; k < kinds; ++k) {
        Axis* a = ScalingOf(*owner).CurveAxisOrFail(k, curve);
        if (!a) return false;
        entries[k].axis = a;
        // The decimals are chosen from the two range ends and kept in `params`, which the "!"
        // conversion passes to FormatTickLabel.
        TickList ends;
        a->EndTicks(ends);
        a->ChooseLabelDecimals(ends, entries[k].params);
    }
    return true;
}
