// The string built-ins of the command language: formatting numbers into text
// (FORMAT), reading numbers and words out of text (SCAN, VALUE), cutting and
// searching (LEFT, RIGHT, MID, SECTION, LEN, INSTR, TRIM, LTRIM, RTRIM, SUBST),
// character codes (CHR, CODE) and escapes (CNVESC), plus the escape conversion
// and the string form of REPLACE that other built-ins share. Characters are the
// bytes of the program's code page; positions are 0-based; a string list counts
// by its first string.
#include "cmdlang/builtins/text_functions.h"

#include "cmdlang/builtins/arg_checks.h"
#include "cmdlang/builtins/builtin_handlers.h"
#include "cmdlang/cmd_context.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"
#include "core/strings/c_locale.h"
#include "core/strings/format_value.h"
#include "core/strings/new_str.h"
#include "core/strings/number_format.h"
#include "core/strings/char_class.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kBadFormatLetter[] = "Ungültiges Format-Zeichen!";
const char kBadScanFormat[] = "Ungültige Formatangabe!";

// The value standing in for arguments beyond the count.
const CmdValue& Omitted() {
    // Built once on first use and shared by reference, so handlers can treat an argument that was
    // left out at the end of the call exactly like one omitted in the middle.
    static const CmdValue omitted = [] {
        CmdValue v;
        v.SetEmpty(kCmdOmitted);
        return v;
    }();
    return omitted;
}

// The result refers either into `args` or to the shared omitted value. It is const, so handlers
// that write to an argument go through `args[i]` itself after checking the count.
const CmdValue& Arg(const CmdValue* args, int32_t count, int32_t i) {
    return i < count ? args[i] : Omitted();
}

// A required number argument truncated to an integer (saturating; NaN gives the
// smallest integer).
int32_t IntArg(const CmdValue& v) {
    FailIf(v.IsOmitted(), kNeedScalar);
    return v.OptInt(0);
}

int32_t OptIntArg(const CmdValue& v, int32_t fallback) {
    return v.IsOmitted() ? fallback : v.OptInt(fallback);
}

// The first string of a string argument ("String erwartet!" for anything else).
std::string FirstString(const CmdValue& v) {
    CmdStrRef ref;
    ref.Set(v);
    return ref.Text();
}

void SetResultText(CmdValue& result, const std::string& text) {
    if (text.empty()) {
        result.SetText("", 0);
    } else {
        result.SetText(text.c_str(), -int32_t(text.size()));
    }
}

// The result of a string function; in object notation (negative symbol) it is
// also stored into the variable that holds the object.
void SetStringResult(CmdValue& result, int32_t symbol, CmdValue& object, const std::string& text) {
    if (symbol < 0) MakeStringVariable(object, text.c_str());
    SetResultText(result, text);
}

// The low byte of a number truncated to an integer (0 for NaN and infinities).
char LowByte(double x) {
    if (!std::isfinite(x)) return 0;
    // The remainder is taken while the value is still a double, because casting a large double
    // straight to int32_t is undefined. fmod keeps the sign and the mask then wraps it: 321 gives
    // 65, -28 gives 228 and 256 gives 0.
    const double r = std::fmod(std::trunc(x), 256.0);
    return char(uint8_t(int32_t(r) & 0xFF));
}

// A number truncated to a signed 32-bit integer, saturating; NaN gives the
// smallest integer as the processor's conversion does.
int32_t TruncInt32(double x) {
    if (std::isnan(x)) return INT32_MIN;
    // Both limits are compared as doubles before the cast, since converting an out-of-range double
    // to int32_t is undefined in C++.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

// Digits as a number, saturating at `cap`.
int64_t ReadDigits(const std::string& text, size_t& pos, int64_t cap) {
    int64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        // Clamping after each digit keeps the product far from int64_t overflow. Digits beyond the
        // cap are still consumed, so `pos` ends behind the whole number: with cap 1024, "5000"
        // runs 5, 50, 500, 1024.
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'), cap);
        ++pos;
    }
    return value;
}

// --- FORMAT ------------------------------------------------------------------------

// A field width or precision beyond these gives no more information, only a
// longer text; they bound what one conversion can write.
constexpr int64_t kMaxFieldWidth = 1024;
constexpr int64_t kMaxPrecision = 1024;
// "_" characters kept in a number template (each a blank behind the number).
constexpr int32_t kMaxUnderscores = 20;
// Buffer size for one numeric conversion. Width and precision are both capped at 1024, so an
// integer with its sign or "0x" prefix fits; raise this along with those caps.
constexpr int32_t kPieceSize = 4096;

// What ParseConversion found behind one "%". The letter selects the formatter in BuiltinFORMAT: 0
// means no valid conversion and "]" marks a bracket pattern, for which only `pattern` is filled.
struct Conversion {
    std::string flags; // each of "+- #" at most once
    bool zeroPad = false;
    // -1 means no width was given: CSpec then writes none, and the comparison in FormatText cannot
    // ask for padding.
    int64_t width = -1;
    // Kept apart from the precision because "%.f" asks for precision 0, while "%f" leaves the
    // precision to the formatter.
    bool dot = false;
    int64_t precision = 0;
    bool caret = false;
    int32_t underscores = 0;
    char letter = 0;
    std::string pattern; // a bracket pattern from "%[" on, without its "]"
};

// Parses the conversion behind a "%" at `pos` and leaves `pos` behind it.
Conversion ParseConversion(const std::string& format, size_t& pos) {
    Conversion c;
    if (pos < format.size() && format[pos] == '[') {
        const size_t close = format.find(']', pos);
        if (close == std::string::npos) {
            pos = format.size();
            return c; // letter 0: no valid conversion
        }
        // A long bracket text is cut so that the pattern, with its "%", has at most kFormatSpecMax
        // characters. `pos` still moves behind the "]", so the cut part does not reappear as
        // literal text.
        c.pattern =
            "%" + format.substr(pos, std::min<size_t>(close - pos, size_t(kFormatSpecMax) - 1));
        c.letter = ']';
        pos = close + 1;
        return c;
    }
    // strchr also finds the terminating NUL of its search string, so a NUL byte in the format has
    // to be excluded by the extra test at the end.
    while (pos < format.size() && std::strchr("+- #", format[pos]) && format[pos]) {
        if (c.flags.find(format[pos]) == std::string::npos) c.flags += format[pos];
        ++pos;
    }
    // Leading zeros are taken before the width is read, so "%08i" becomes zeroPad with width 8,
    // and "%0i" sets zeroPad but leaves the width at -1.
    while (pos < format.size() && format[pos] == '0') {
        c.zeroPad = true;
        ++pos;
    }
    if (pos < format.size() && IsDigit(format[pos]))
        c.width = std::min(ReadDigits(format, pos, kMaxFieldWidth), kMaxFieldWidth);
    if (pos < format.size() && format[pos] == '.') {
        c.dot = true;
        ++pos;
        // Without digits behind the "." ReadDigits returns 0, which matches the C meaning of
        // "%.f".
        c.precision = std::min(ReadDigits(format, pos, kMaxPrecision), kMaxPrecision);
    }
    if (pos < format.size() && format[pos] == '^') {
        c.caret = true;
        ++pos;
    }
    while (pos < format.size() && format[pos] == '_') {
        ++c.underscores;
        ++pos;
    }
    // At the end of the format the letter stays 0, which BuiltinFORMAT rejects with
    // kBadFormatLetter.
    if (pos < format.size()) c.letter = format[pos++];
    return c;
}

// The printf form of flags, width and precision (without the letter).
std::string CSpec(const Conversion& c, const char* allowedFlags) {
    std::string spec = "%";
    for (char f : c.flags) {
        if (std::strchr(allowedFlags, f)) spec += f;
    }
    if (c.zeroPad) spec += '0';
    if (c.width >= 0) spec += std::to_string(c.width);
    if (c.dot) spec += "." + std::to_string(c.precision);
    return spec;
}

// A number through the program's number formatter: SI prefixes, superscript
// powers of ten, date and time patterns.
std::string FormatNumber(const Conversion& c, double x) {
    std::string templ;
    char mode = 0;
    if (c.letter == ']') {
        templ = c.pattern;
    } else {
        templ = CSpec(c, "+- #");
        templ.append(size_t(std::min(c.underscores, kMaxUnderscores)), '_');
        char letter = c.letter;
        // With "^" the lower-case letter goes to FormatValue separately as the mode, and an "e"
        // becomes "f" in the template. "%.2^e" thus yields the template "%.2f" with mode "e";
        // without "^" the mode is 0.
        if (c.caret) {
            mode = char(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
            if (letter == 'e') letter = 'f';
        }
        templ += letter;
    }
    std::string piece(size_t(kPieceSize), '\0');
    const int32_t n = FormatValue(piece.data(), kPieceSize, templ.c_str(), x, mode, false, 0.0);
    // The buffer was created at full size and filled with zeros, so it has to be cut to the
    // returned length or the zeros would end up in the result.
    piece.resize(size_t(n));
    return piece;
}

// "i" and "x": the value truncated to a signed 32-bit integer, by the C
// conversion with flags, width and precision only.
std::string FormatInteger(const Conversion& c, double x) {
    // The value saturates before it is printed: 3e9 prints as 2147483647. For "x" the same 32 bits
    // are shown unsigned, so -1 prints as ffffffff.
    const int32_t value = TruncInt32(x);
    char piece[kPieceSize];
    int32_t n = 0;
    // "i" and "I" both print through "d", without "#", which C does not define for it. The
    // hexadecimal branch drops "+" and blank, which apply to signed conversions only, and keeps
    // the letter because its case sets the case of the digits.
    if (c.letter == 'i' || c.letter == 'I') {
        n = CFormat(piece, sizeof piece, (CSpec(c, "+- ") + "d").c_str(), int(value));
    } else {
        const std::string spec = CSpec(c, "-#") + c.letter;
        n = CFormat(piece, sizeof piece, spec.c_str(), unsigned(uint32_t(value)));
    }
    if (n < 0) return std::string();
    // The count is limited to what the buffer can hold besides its terminator, so the string is
    // not built from bytes beyond `piece`.
    return std::string(piece, size_t(std::min(n, kPieceSize - 1))) +
           std::string(size_t(c.underscores), ' ');
}

// "s": the text cut to the precision and padded to the width, as the C
// conversion does it.
std::string FormatText(const Conversion& c, std::string text) {
    // Cutting comes before padding, so the width counts the shortened text: "%5.2s" with "abc"
    // gives three blanks and "ab". A zeroPad flag has no effect on text.
    if (c.dot && int64_t(text.size()) > c.precision) text.resize(size_t(c.precision));
    if (c.width > int64_t(text.size())) {
        const std::string pad(size_t(c.width) - text.size(), ' ');
        text = c.flags.find('-') != std::string::npos ? text + pad : pad + text;
    }
    return text + std::string(size_t(c.underscores), ' ');
}

// --- SCAN --------------------------------------------------------------------------

// Where SCAN puts the values it reads: the targets in order, a writable
// one-dimensional array taking consecutive numbers until it is full.
class ScanTargets {
public:
    ScanTargets(CmdValue* targets, int32_t count) : targets(targets), count(count) {}

    void PutNumber(double x);
    void PutString(const std::string& text);
    int32_t Assigned() const { return assigned; }

private:
    // The target count is checked only when a value is about to be stored. A format with more
    // conversions than targets therefore fails only if the input matches that far.
    CmdValue& Current() {
        FailIf(index >= count, "Zu wenige Ziel-Parameter angegeben!");
        return targets[index];
    }

    // Points into the argument array of the SCAN call and is not owned, so the object must not
    // outlive that call.
    CmdValue* targets;
    int32_t count;
    // The target that takes the next value. It stays on an array until its last element is written
    // or a string arrives.
    int32_t index = 0;
    int32_t element = 0; // next element of an array being filled
    int32_t assigned = 0;
};

// An array that can be written in place (a variable, a reference or a view that
// shares stored data) with one dimension and data.
bool IsWritableVector(const CmdValue& v) {
    const bool writable = v.type == kCmdArrayRef || v.type == kCmdArrayVar ||
                          (v.type == kCmdTempArray && v.array && v.array->IsShared());
    const Arry* a = v.array;
    return writable && a && a->Descriptors() && a->Data() && a->NumDims() == 1 && a->Count() > 0;
}

// Accepts any number of dimensions, so a 1x1 array serves as a plain number both as a SCAN target
// and as the only argument of FORMAT.
bool HasOneElement(const CmdValue& v) {
    const Arry* a = v.array;
    return v.IsArray() && a && a->Descriptors() && a->Data() && a->NumDims() > 0 && a->Count() == 1;
}

void ScanTargets::PutNumber(double x) {
    CmdValue& target = Current();
    if (IsWritableVector(target)) {
        Arry& a = *target.array;
        // The number is converted to the element type of the array, so the array keeps its type
        // while it is being filled.
        ArryConvertScalar(&x, kArryDouble, a.Ptr1D(element), a.Type());
        // The change is reported once per filling, at its first element, and not again for the
        // elements that follow.
        if (element == 0) NoteArrayChanged(target, true);
        // With three elements the first two numbers leave `index` in place; the third brings
        // `element` to 3, which resets it and moves on to the next target.
        if (++element >= a.Count()) {
            element = 0;
            ++index;
        }
        ++assigned;
        return;
    }
    if ((target.type == kCmdNumRef || target.type == kCmdElemRef) && target.numRef) {
        *target.numRef = x;
        if (target.type == kCmdElemRef) NoteArrayChanged(target, true);
    } else if (target.type == kCmdStringVar) {
        // The variable holds text, so it is made a number variable first; the store through
        // `numRef` on the next line depends on that.
        MakeNumberVariable(target);
        *target.numRef = x;
    } else if (HasOneElement(target)) {
        CmdFillArray(*target.array, x);
        NoteArrayChanged(target, true);
    } else {
        throw MathError("Ziel-Parameter kann keinen Zahlenwert aufnehmen!");
    }
    ++index;
    ++assigned;
}

void ScanTargets::PutString(const std::string& text) {
    // A string ends the filling of an array.
    if (element > 0) {
        // A non-zero `element` means that `index` still points at a partly filled array, which has
        // to be stepped over. A full array was already passed in PutNumber.
        element = 0;
        ++index;
    }
    CmdValue& target = Current();
    RequireStringTarget(target);
    MakeStringVariable(target, text.c_str());
    ++index;
    // An empty string uses up its target but is not counted. This happens when a "[" conversion
    // matches nothing; "s" and "c" stop the scan before they would store an empty text.
    if (!text.empty()) ++assigned;
}

int32_t DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base in use, so any other character ends the digit loop in ReadInteger and
    // fails the prefix test.
    return 99;
}

// Reads a signed integer of the base from the first `n` characters of `text`
// (base 0: decimal, hexadecimal after "0x", octal after "0"; base 16 accepts a
// "0x" prefix). The value wraps modulo 2^32 as the C library's conversions of
// 32-bit targets do. Returns the characters used, 0 when there are no digits.
size_t ReadInteger(const char* text, size_t n, int32_t base, uint32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix counts only with a hexadecimal digit behind it and within the `n` characters. For
    // "0xg" just the "0" is read, and "xg" is left for the rest of the format.
    const bool hexPrefix = i + 2 < n && text[i] == '0' &&
                           (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           DigitValue(text[i + 2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        i += 2;
        base = 16;
    } else if (base == 0) {
        // The leading "0" is not skipped but read as an octal digit, so a lone "0" still counts as
        // a number. "010" gives 8, and "08" gives 0 with the "8" left unread.
        base = i < n && text[i] == '0' ? 8 : 10;
    }
    uint32_t v = 0;
    size_t digits = 0;
    while (i < n && DigitValue(text[i]) < base) {
        v = v * uint32_t(base) + uint32_t(DigitValue(text[i]));
        ++i;
        ++digits;
    }
    // A sign without digits also returns 0, so the caller does not consume it, and `value` stays
    // unset.
    if (digits == 0) return 0;
    // Unsigned subtraction wraps in a defined way: "-5" becomes 4294967291, which the caller turns
    // back into -5 for signed conversions.
    value = negative ? 0u - v : v;
    return i;
}

// A character set of a "[" conversion, parsed from behind the "[" to behind its
// "]".
std::bitset<256> ParseCharSet(const std::string& format, size_t& pos) {
    std::bitset<256> set;
    bool negate = false;
    if (pos < format.size() && format[pos] == '^') {
        negate = true;
        ++pos;
    }
    // A range is recognised only inside the digits, the capital letters or the small letters, and
    // only in ascending order. "a-Z" or "z-a" is therefore read as three single characters, one of
    // them "-".
    auto rangeOk = [](char a, char b) {
        const bool digits = IsDigit(a) && IsDigit(b);
        const bool upper = a >= 'A' && a <= 'Z' && b >= 'A' && b <= 'Z';
        const bool lower = a >= 'a' && a <= 'z' && b >= 'a' && b <= 'z';
        return (digits || upper || lower) && a <= b;
    };
    bool closed = false;
    while (pos < format.size()) {
        const char c = format[pos];
        // The first unescaped "]" closes the set even right behind the "[" or "^", so "[]" is an
        // empty set and "[^]" matches every character. A "]" that belongs to the set is written
        // with a backslash.
        if (c == ']') {
            closed = true;
            ++pos;
            break;
        }
        // The escaped character is taken literally, which also keeps "-" and "^" from having their
        // special meaning.
        if (c == '\\' && pos + 1 < format.size()) {
            set.set(uint8_t(format[pos + 1]));
            pos += 2;
            continue;
        }
        if (pos + 2 < format.size() && format[pos + 1] == '-' && rangeOk(c, format[pos + 2])) {
            for (int32_t k = uint8_t(c); k <= uint8_t(format[pos + 2]); ++k)
                set.set(size_t(k));
            pos += 3;
            continue;
        }
        set.set(uint8_t(c));
        ++pos;
    }
    FailIf(!closed, "Ungültige Zeichensatzangabe!");
    // The set is inverted only after it is complete, so a "^" applies to all its characters and
    // ranges together.
    if (negate) set.flip();
    return set;
}

// The scanner: walks the format against the input and hands the values to the
// targets; stops at the first mismatch or conversion that reads nothing.
void RunScan(const std::string& input, const std::string& format, ScanTargets& targets) {
    size_t ip = 0;
    size_t fp = 0;
    const size_t end = input.size();
    auto skipSpace = [&] {
        while (ip < end && IsSpace(input[ip]))
            ++ip;
    };
    while (fp < format.size()) {
        const char f = format[fp++];
        // Literal characters must match one to one: a blank in the format stands for exactly one
        // blank in the input. "%%" is treated as a literal "%". A mismatch ends the scan without
        // an error, and values already stored stay in their targets.
        if (f != '%' || (fp < format.size() && format[fp] == '%')) {
            if (f == '%') ++fp;
            if (ip >= end || input[ip] != f) return;
            ++ip;
            continue;
        }
        // With "*" the field is read and skipped in the input, but it uses no target and is not
        // counted.
        bool suppress = false;
        if (fp < format.size() && format[fp] == '*') {
            suppress = true;
            ++fp;
        }
        int64_t width = -1;
        if (fp < format.size() && IsDigit(format[fp]))
            width = std::max<int64_t>(ReadDigits(format, fp, INT32_MAX), 1);
        const char letter = fp < format.size() ? format[fp++] : '\0';
        // Without a width the limit is npos, which substr and the comparisons below take as "up to
        // the end of the input".
        const size_t limit = width < 0 ? std::string::npos : size_t(width);

        if (letter && std::strchr("eEfFgG", letter)) {
            skipSpace();
            // Only the permitted characters are copied, so the conversion cannot read past the
            // width: "%3f" on "12345" reads 123 and leaves "45" for the next conversion.
            const std::string field = input.substr(ip, limit);
            const char* stop = nullptr;
            const double x = StrToDoubleX(field.c_str(), &stop);
            if (stop == field.c_str()) return;
            ip += size_t(stop - field.c_str());
            if (!suppress) targets.PutNumber(x);
        } else if (letter && std::strchr("dDuUiIxXoO", letter)) {
            skipSpace();
            // Setting bit 0x20 turns the letter into lower case, so both cases share one branch.
            // Base 0 for "i" lets ReadInteger choose the base from the prefix.
            const char lower = char(letter | 0x20);
            const int32_t base = lower == 'x' ? 16 : lower == 'o' ? 2 : lower == 'i' ? 0 : 10;
            uint32_t value = 0;
            const size_t used =
                ReadInteger(input.c_str() + ip, std::min(limit, end - ip), base, value);
            if (used == 0) return;
            ip += used;
            // "u" keeps the unsigned value while the others reinterpret the 32 bits as signed:
            // "4294967295" gives 4294967295 for "u" and -1 for "d".
            if (!suppress) targets.PutNumber(lower == 'u' ? double(value) : double(int32_t(value)));
        } else if (letter == 'C' || (letter == 'c' && width < 0)) {
            // The code form of "c" is read like the numbers, behind white space.
            skipSpace();
            if (ip >= end) return;
            // Exactly one byte is read as a signed code, so byte 0xE4 gives -28, the same value
            // CODE returns for it. A "c" with a width, even "%1c", is read as text in the next
            // branch.
            const int8_t code = int8_t(uint8_t(input[ip++]));
            if (!suppress) targets.PutNumber(code);
        } else if (letter == 'c' || letter == 's') {
            // "s" skips leading white space and stops at the next one, while "c" with a width
            // takes white space as ordinary characters. Either returns fewer characters than the
            // width when the input ends early.
            if (letter == 's') skipSpace();
            const size_t start = ip;
            while (ip < end && ip - start < limit && (letter == 'c' || !IsSpace(input[ip])))
                ++ip;
            if (ip == start) return;
            if (!suppress) targets.PutString(input.substr(start, ip - start));
        } else if (letter == '[') {
            // ParseCharSet moves `fp` behind the "]", so it must run even if no input is left.
            const std::bitset<256> set = ParseCharSet(format, fp);
            const size_t start = ip;
            while (ip < end && ip - start < limit && set.test(uint8_t(input[ip])))
                ++ip;
            // Unlike the other conversions an empty match does not stop the scan: the target
            // receives an empty string and the walk through the format goes on.
            if (!suppress) targets.PutString(input.substr(start, ip - start));
        } else {
            // An unknown letter, or a "%" at the end of the format, is noticed only when the scan
            // gets there. Input that fails to match earlier returns without this error.
            throw MathError(kBadScanFormat);
        }
    }
}

// --- SECTION -----------------------------------------------------------------------

struct Separator {
    // No separator at all: the whole text counts as one section. Section handles this first,
    // because searching for an empty text would succeed without advancing.
    bool none = false;
    // Any line end separates, found by character and not through `text`.
    bool lineEnds = false;
    std::string text;
};

// A string is used as one separator of any length. A number is either one of the codes -1 to -5 or
// a character code, of which the low byte counts: 59 gives ";", while 0 and 256 give no separator.
Separator ReadSeparator(const CmdValue& v) {
    Separator sep;
    if (v.IsOmitted()) {
        sep.lineEnds = true;
        return sep;
    }
    if (v.IsString()) {
        sep.text = FirstString(v);
        sep.none = sep.text.empty();
        return sep;
    }
    switch (const int32_t n = v.OptInt(-1)) {
    case -1:
        sep.lineEnds = true;
        break;
    case -2:
        sep.text = "\r\n";
        break;
    case -3:
        sep.text = "\n\r";
        break;
    case -4:
        sep.text = "\r";
        break;
    case -5:
        sep.text = "\n";
        break;
    default:
        sep.text = std::string(1, char(uint8_t(uint32_t(n) & 0xFF)));
        sep.none = sep.text[0] == '\0';
        break;
    }
    return sep;
}

// The next separator at or after `from`: its position (npos when none) and length.
size_t FindSeparator(const std::string& s, size_t from, const Separator& sep, size_t& length) {
    if (sep.lineEnds) {
        const size_t p = s.find_first_of("\r\n", from);
        if (p == std::string::npos) return p;
        // Two different line-end characters in a row form one separator, in either order. "\r\n"
        // is thus one line end of length 2, while "\n\n" is two separators with an empty section
        // between them.
        const bool pair =
            p + 1 < s.size() && (s[p + 1] == '\r' || s[p + 1] == '\n') && s[p + 1] != s[p];
        length = pair ? 2 : 1;
        return p;
    }
    length = sep.text.size();
    return s.find(sep.text, from);
}

// Steps over `skip` separators, then collects up to `count` sections. For "a;b;c" with skip 1 and
// count 1, mode 1 gives "b" and mode 0 gives "b;". With count 2, a negative mode joins them to
// "bc", the other modes give "b;c".
std::string Section(const std::string& s, int32_t skip, int32_t count, const Separator& sep,
                    int32_t mode) {
    if (sep.none) return skip == 0 && count != 0 ? s : std::string();
    if (count <= 0) return std::string();
    size_t i = 0;
    size_t length = 0;
    for (int32_t k = 0; k < skip; ++k) {
        // Fewer separators than sections to skip means that the wanted section does not exist, and
        // the result is empty.
        const size_t p = FindSeparator(s, i, sep, length);
        if (p == std::string::npos) return std::string();
        i = p + length;
    }
    std::string out;
    size_t lastSeparator = 0;
    for (int32_t k = 0; k < count; ++k) {
        const size_t p = FindSeparator(s, i, sep, length);
        if (p == std::string::npos) {
            // The last section has no separator behind it and runs to the end of the text.
            // `lastSeparator` goes back to 0 so that mode 1 does not cut characters off this
            // section.
            out.append(s, i, std::string::npos);
            lastSeparator = 0;
            break;
        }
        out.append(s, i, p - i);
        lastSeparator = 0;
        if (mode >= 0) {
            out.append(s, p, length);
            lastSeparator = length;
        }
        i = p + length;
    }
    // Only the separator behind the last section is removed; those between sections stay.
    if (mode == 1) out.resize(out.size() - lastSeparator);
    return out;
}

} // namespace

// --- Routines shared with other built-ins ------------------------------------------

int32_t ConvertEscapes(char* text, bool merge) {
    if (!text) return 0;
    char* out = text;
    char previous = 0; // the letter of the escape converted just before
    for (const char* p = text; *p; ++p) {
        // A single backslash at the very end has no letter behind it and is copied as it is.
        if (*p != '\\' || !p[1]) {
            *out++ = *p;
            previous = 0;
            continue;
        }
        const char c = *++p;
        if (c == 'n' || c == 'r') {
            if (!merge) {
                *out++ = c == 'n' ? '\n' : '\r';
            } else if ((previous == 'n' && c == 'r') || (previous == 'r' && c == 'n')) {
                // Clearing `previous` lets the pair absorb only one escape: the escapes \n\r\n
                // give two newlines, because the third starts a new line end.
                previous = 0;
                continue;
            } else {
                *out++ = '\n';
            }
            previous = c;
            continue;
        }
        previous = 0;
        if (c == '\\') {
            *out++ = '\\';
        } else if (c == 't') {
            *out++ = '\t';
        } else {
            *out++ = '\\';
            *out++ = c;
        }
    }
    *out = '\0';
    return int32_t(out - text);
}

// The type of the second argument selects the form. A string means: find this text and replace it
// up to `n` times, once by default. Otherwise the arguments are a position, a count of characters
// and the new text.
void ReplaceInString(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count) {
    FailIf(count < 1, kNeedString);
    std::string s = FirstString(args[0]);
    const CmdValue& second = Arg(args, count, 1);
    if (second.IsString()) {
        const std::string find = FirstString(second);
        const std::string with = FirstString(Arg(args, count, 2));
        const int32_t n = OptIntArg(Arg(args, count, 3), 1);
        int32_t replaced = 0;
        size_t pos = 0;
        // An empty text to find would be found everywhere without progress.
        while (!find.empty() && replaced < n) {
            const size_t p = s.find(find, pos);
            if (p == std::string::npos) break;
            s.replace(p, find.size(), with);
            // The search goes on behind the inserted text, so replacing "a" by "aa" does not find
            // its own output again.
            pos = p + with.size();
            ++replaced;
        }
        // The variable is written only if something was replaced, whereas the position form below
        // stores its result in any case.
        if (symbol < 0 && replaced > 0) MakeStringVariable(args[0], s.c_str());
        SetResultText(result, s);
        return;
    }
    const std::string with = FirstString(Arg(args, count, 3));
    const int64_t length = int64_t(s.size());
    int64_t start = IntArg(second);
    // A negative start counts from the end, and the result is limited to the text: -2 in "hello"
    // is position 3, -9 is position 0. The 64-bit type keeps these sums from overflowing.
    if (start < 0) start = std::max<int64_t>(length + start, 0);
    start = std::min(start, length);
    const CmdValue& countArg = Arg(args, count, 2);
    // With the count omitted, as many characters are overwritten as the new text has: "XY" at
    // position 1 of "hello" gives "hXYlo". A count of 0 inserts without removing anything.
    int64_t n = countArg.IsOmitted() ? int64_t(with.size()) : IntArg(countArg);
    // std::clamp needs its upper bound not to be below the lower one, which holds because `start`
    // was limited to `length` before.
    n = std::clamp<int64_t>(n, 0, length - start);
    s.replace(size_t(start), size_t(n), with);
    SetStringResult(result, symbol, args[0], s);
}

// --- Built-ins ---------------------------------------------------------------------

CMD_HANDLER(BuiltinFORMAT) {
    (void)symbol;
    const bool none = count == 0 || (count == 1 && args[0].IsOmitted());
    FailIf(none, "Diese Funktion erwartet mindestens einen Format-String!");
    // A single number, or an array with one element, needs no format string and is printed in the
    // format PrintPrecisionFormat supplies.
    if (count == 1 && (args[0].IsNumber() || HasOneElement(args[0]))) {
        char format[16];
        PrintPrecisionFormat(format, sizeof format);
        char buffer[kMaxPrintedNumber];
        SprintfX(buffer, int32_t(sizeof buffer), format, args[0].Number());
        SetResultText(result, buffer);
        return;
    }
    FailIf(!args[0].IsString(), kNeedString);
    const std::string format = FirstString(args[0]);
    std::string out;
    // No literal part can be longer than the whole format, so this size plus a terminator is
    // enough for every pass of the loop.
    std::string literal(format.size() + 1, '\0');
    const char* cursor = format.c_str();
    // Argument 0 is the format, so the values start at 1. Each conversion takes the next one, and
    // values left over at the end are ignored.
    int32_t next = 1;
    for (;;) {
        const int32_t more = CopyFormatPrefix(literal.data(), int32_t(literal.size()), &cursor);
        out += literal.c_str();
        if (!more) break;
        // ParseConversion works with an index and CopyFormatPrefix with a pointer, so the position
        // is converted back and forth. `format` must stay unchanged during the loop because
        // `cursor` points into it.
        size_t pos = size_t(cursor - format.c_str());
        const Conversion c = ParseConversion(format, pos);
        cursor = format.c_str() + pos;
        // The test for letter 0 is needed because strchr would find the terminator and accept a
        // conversion that has no letter.
        const bool number = c.letter == ']' || (c.letter && std::strchr("eEfgGpP", c.letter));
        const bool integer = c.letter && std::strchr("iIxX", c.letter);
        FailIf(!number && !integer && c.letter != 's', kBadFormatLetter);
        FailIf(next >= count, "Weiterer Parameter erwartet!");
        const CmdValue& a = args[next++];
        if (number) {
            out += FormatNumber(c, a.Number());
        } else if (integer) {
            out += FormatInteger(c, a.Number());
        } else {
            FailIf(!a.IsString(), kNeedString);
            out += FormatText(c, FirstString(a));
        }
    }
    SetResultText(result, out);
}

CMD_HANDLER(BuiltinSCAN) {
    (void)symbol;
    FailIf(count < 3, "Diese Funktion erwartet mindestens 3 Parameter!");
    // Input and format are copied before any target is written, so a target may be the same
    // variable the input came from.
    const std::string input = FirstString(args[0]);
    const std::string format = FirstString(args[1]);
    ScanTargets targets(args + 2, count - 2);
    RunScan(input, format, targets);
    result.SetNumber(targets.Assigned());
}

CMD_HANDLER(BuiltinVALUE) {
    (void)symbol;
    result.SetNumber(AtofX(FirstString(Arg(args, count, 0)).c_str()));
}

CMD_HANDLER(BuiltinLEFT) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    const int64_t n = IntArg(Arg(args, count, 1));
    const int64_t length = int64_t(s.size());
    // A negative count drops characters from the end instead: -2 on "hello" keeps 3 and gives
    // "hel". A count beyond the length gives the whole text or, if negative, an empty one.
    const int64_t keep = n >= 0 ? std::min(n, length) : std::max<int64_t>(length + n, 0);
    SetResultText(result, s.substr(0, size_t(keep)));
}

CMD_HANDLER(BuiltinRIGHT) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    const int64_t n = IntArg(Arg(args, count, 1));
    const int64_t length = int64_t(s.size());
    // A negative count drops characters from the front: for "hello", 2 starts at 3 and gives "lo",
    // while -2 starts at 2 and gives "llo". Negating in 64 bits also works for the smallest 32-bit
    // integer.
    const int64_t from = n >= 0 ? length - std::min(n, length) : std::min(-n, length);
    SetResultText(result, s.substr(size_t(from)));
}

CMD_HANDLER(BuiltinMID) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    int64_t pos = IntArg(Arg(args, count, 1));
    const int64_t n = IntArg(Arg(args, count, 2));
    const int64_t length = int64_t(s.size());
    // A negative position counts from the end and stops at 0: -3 with a count of 2 on "hello"
    // starts at 2 and gives "ll".
    if (pos < 0) pos = std::max<int64_t>(length + pos, 0);
    // Must come before substr, which throws for a position beyond the end of the string.
    if (n <= 0 || pos >= length) {
        SetResultText(result, std::string());
        return;
    }
    SetResultText(result, s.substr(size_t(pos), size_t(std::min(n, length - pos))));
}

CMD_HANDLER(BuiltinSECTION) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    // A negative number of sections to skip counts as 0. With everything but the text omitted, the
    // result is the first line without its line end.
    const int32_t skip = std::max(OptIntArg(Arg(args, count, 1), 0), 0);
    const int32_t n = OptIntArg(Arg(args, count, 2), 1);
    const Separator sep = ReadSeparator(Arg(args, count, 3));
    const int32_t mode = OptIntArg(Arg(args, count, 4), 1);
    SetResultText(result, Section(s, skip, n, sep, mode));
}

CMD_HANDLER(BuiltinLEN) {
    (void)symbol;
    CmdStrRef ref;
    ref.Set(Arg(args, count, 0));
    result.SetNumber(ref.Length());
}

namespace {

void Trim(CmdValue& result, int32_t symbol, CmdValue* args, int32_t count, bool leading,
          bool trailing) {
    FailIf(count < 1, kNeedString);
    std::string s = FirstString(args[0]);
    // For a text of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased. Only blanks are trimmed, not tabs or line ends.
    if (trailing) s.erase(s.find_last_not_of(' ') + 1);
    // The min turns npos, returned for an empty or all-blank text, into the full length.
    if (leading) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
    SetStringResult(result, symbol, args[0], s);
}

} // namespace

CMD_HANDLER(BuiltinTRIM) {
    Trim(result, symbol, args, count, true, true);
}

CMD_HANDLER(BuiltinLTRIM) {
    Trim(result, symbol, args, count, true, false);
}

CMD_HANDLER(BuiltinRTRIM) {
    Trim(result, symbol, args, count, false, true);
}

CMD_HANDLER(BuiltinINSTR) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    const int64_t pos = OptIntArg(Arg(args, count, 1), 0);
    const std::string sub = FirstString(Arg(args, count, 2));
    const int64_t length = int64_t(s.size());
    size_t found = std::string::npos;
    // From a position of 0 or more the search runs forwards. A negative one counts from the end
    // and searches backwards for the last match starting there or earlier: "abc" in "abcabc" gives
    // 0 from position 0 and 3 from -1. A start outside the text gives -1.
    if (pos >= 0) {
        if (pos <= length) found = s.find(sub, size_t(pos));
    } else if (length + pos >= 0) {
        found = s.rfind(sub, size_t(length + pos));
    }
    result.SetNumber(found == std::string::npos ? -1.0 : double(found));
}

CMD_HANDLER(BuiltinSUBST) {
    FailIf(count < 1, kNeedString);
    std::string s = FirstString(args[0]);
    const CmdValue& a = Arg(args, count, 1);
    const CmdValue& b = Arg(args, count, 2);
    // With a third argument one character is exchanged for another throughout the text; without it
    // the second argument is a case mode, 0 for small and 1 for capital letters. Other modes leave
    // the text as it is.
    if (!b.IsOmitted()) {
        const std::string from = FirstString(a);
        const std::string to = FirstString(b);
        FailIf(from.size() != 1 || to.size() != 1, "Nur einzelne Zeichen können ersetzt werden!");
        std::replace(s.begin(), s.end(), from[0], to[0]);
    } else {
        // The case mapping of the "C" locale: the letters A to Z only.
        const int32_t mode = IntArg(a);
        for (char& c : s) {
            if (mode == 0 && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (mode == 1 && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        }
    }
    SetStringResult(result, symbol, args[0], s);
}

CMD_HANDLER(BuiltinCHR) {
    (void)symbol;
    std::string s;
    if (count > 0 && args[0].IsArray()) {
        CmdValue& v = args[0];
        Arry codes;
        // The codes are copied into a local array of doubles, so one loop serves every element
        // type and the argument can be released afterwards.
        codes.CopyConstruct(v.Array(), kArryDouble, 0);
        const char* p = codes.FirstPtr();
        const int32_t n = codes.Count();
        for (int32_t i = 0; i < n; ++i) {
            double x;
            std::memcpy(&x, p + size_t(i) * sizeof(double), sizeof x);
            const char c = LowByte(x);
            // A code whose low byte is 0 ends the text, so 256 stops it just as 0 does.
            if (c == '\0') break;
            s += c;
        }
        v.ReleaseTemp();
    } else {
        const char c = LowByte(Arg(args, count, 0).Number());
        if (c != '\0') s += c;
    }
    SetResultText(result, s);
}

CMD_HANDLER(BuiltinCNVESC) {
    FailIf(count < 1, kNeedString);
    std::string s = FirstString(args[0]);
    // The conversion shortens the text in place but leaves the string's size alone, so the size is
    // set from the returned length. Passing false keeps carriage returns and newlines as separate
    // characters.
    s.resize(size_t(ConvertEscapes(s.data(), false)));
    SetStringResult(result, symbol, args[0], s);
}

CMD_HANDLER(BuiltinCODE) {
    (void)symbol;
    const std::string s = FirstString(Arg(args, count, 0));
    // An empty text gives 0 and a single character gives a plain number; only longer texts give an
    // array. Codes are signed bytes, so 0xE4 gives -28, which CHR maps back to the same byte.
    if (s.size() <= 1) {
        result.SetNumber(s.empty() ? 0 : int8_t(uint8_t(s[0])));
        return;
    }
    // The unique_ptr owns the array until it is handed to the result, so it is freed if
    // constructing it throws.
    auto codes = std::make_unique<Arry>(kArryDouble);
    codes->Construct1D(kArryDouble, int32_t(s.size()));
    char* p = codes->FirstPtr();
    for (size_t i = 0; i < s.size(); ++i) {
        const double x = int8_t(uint8_t(s[i]));
        std::memcpy(p + i * sizeof(double), &x, sizeof x);
    }
    result.SetTempArray(codes.release());
}
