// TextLineReader: whole lines of an AsciiFile or of a text in memory, a movable
// position inside the line, keyword tables and the decimal-character evidence that
// the detection of a text's format collects line by line.
#include "datafiles/ascii_file.h"

#include "core/strings/number_format.h"

#include <cstring>
#include <string>

namespace {

// A longer physical line is cut here; its rest becomes the next line.
constexpr int32_t kLineCut = 10200;

bool IsBlank(int32_t c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}
bool IsDigit(int32_t c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(int32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAlnum(int32_t c) {
    return IsAlpha(c) || IsDigit(c);
}
int32_t Lower(int32_t c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
int32_t At(const char* s, int32_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Whether a quoted field at s (behind its opening quote) is a number with a
// decimal comma ("0,1" as the office quotes it where commas part the fields);
// "1,234" could be a number with a digit group and says nothing.
bool QuotedCommaNumber(const char* s) {
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(static_cast<unsigned char>(*p)))
        ++p;
    const auto before = p - digits;
    if (before == 0 || *p != ',') return false;
    const char* decimals = ++p;
    while (IsDigit(static_cast<unsigned char>(*p)))
        ++p;
    const auto after = p - decimals;
    return after > 0 && *p == '"' && (after != 3 || before > 3);
}

// The marks c among the first n characters at s.
int32_t Marks(const char* s, size_t n, char c) {
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += s[i] == c ? 1 : 0;
    return count;
}

// The decimal character that formatted cells on the line show: a number with
// digit groups and decimals ("1.234,50" a comma, "1,234.50" a point) or a
// quoted number with a decimal comma; 0 when none stands there.
int32_t FormattedDecimal(const char* s) {
    const bool fieldMarks = std::strpbrk(s, "\t;") != nullptr;
    for (const char* p = s; *p; ++p) {
        if (*p == '"' && QuotedCommaNumber(p + 1)) return ',';
        if (!IsDigit(static_cast<unsigned char>(*p))) continue;
        if (p > s && IsDigit(static_cast<unsigned char>(p[-1]))) continue;
        bool decimals = false;
        // Groups parted by an apostrophe (or a mark read as one), or by blanks
        // where tabs or semicolons part the fields: the mark behind them is
        // the decimal one, whatever stands in front ("1,1'234.5" where
        // commas part the fields).
        const bool inGroup = p > s + 1 && (p[-1] == '\'' || p[-1] == ' ') &&
                             IsDigit(static_cast<unsigned char>(p[-2]));
        for (const char group : {'\'', ' '}) {
            if (inGroup || (group == ' ' && !fieldMarks)) continue;
            for (const char decimal : {',', '.'})
                if (GroupedNumberLength(p, group, decimal, &decimals) > 0 && decimals)
                    return decimal;
        }
        if (p > s && (p[-1] == '.' || p[-1] == ',')) continue;
        // Decimals behind the groups, or more than one group (1.000.000),
        // tell which mark parts the groups.
        if (const size_t n = GroupedNumberLength(p, '.', ',', &decimals);
            n > 0 && (decimals || Marks(p, n, '.') > 1))
            return ',';
        if (const size_t n = GroupedNumberLength(p, ',', '.', &decimals);
            n > 0 && (decimals || Marks(p, n, ',') > 1))
            return '.';
    }
    return 0;
}

// The length of a number at s that reads two ways: one to three digits (the
// first no 0), one point or comma and exactly three digits, then neither a
// digit nor a mark with a digit behind it ("1,234": 1234 with digit groups, or
// 1.234 with a decimal comma). 0 when none stands there.
size_t AmbiguousLength(const char* s) {
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const size_t lead = i;
    if (s[i] == '0') return 0;
    while (i - lead < 4 && IsDigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == lead || i - lead > 3 || (s[i] != '.' && s[i] != ',')) return 0;
    const size_t mark = i++;
    while (i - mark <= 4 && IsDigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i - mark != 4) return 0;
    if ((s[i] == '.' || s[i] == ',') && IsDigit(static_cast<unsigned char>(s[i + 1]))) return 0;
    return i;
}

// The text with its ambiguous numbers (AmbiguousLength) each replaced by
// "N", so that they say nothing about the decimal character; `mark` and
// `example` tell the first of them. A number in a run of groups (the 234,567
// of 1,234,567) is none; behind a comma it is one only with a point, the comma
// then parting the fields.
std::string WithoutAmbiguousNumbers(const char* s, int32_t* mark, std::string* example) {
    const bool fieldMarks = std::strpbrk(s, "\t;") != nullptr;
    std::string out;
    for (const char* p = s; *p;) {
        const int32_t before = p == s ? ' ' : static_cast<unsigned char>(p[-1]);
        // Behind a digit group (1'234,567, or 7 406 993,233 where tabs or
        // semicolons part the fields) the number is the group's end.
        const bool grouped = p - s >= 2 && IsDigit(static_cast<unsigned char>(p[-2])) &&
                             (before == '\'' || (before == ' ' && fieldMarks));
        size_t n = IsDigit(before) || before == '.' || grouped ? 0 : AmbiguousLength(p);
        const char* at = n ? std::strpbrk(p, ".,") : nullptr;
        if (n && before == ',' && *at != '.') n = 0;
        if (n == 0) {
            out += *p++;
            continue;
        }
        if (*mark == 0) {
            *mark = *at;
            example->assign(p, n);
        }
        out += 'N';
        p += n;
    }
    return out;
}

// Whether a number with a decimal point stands in s: digits, one point and
// digits; a date (two points, 02.12.2026) is none.
bool PointNumberIn(const char* s) {
    for (const char* p = s; *p; ++p) {
        if (!IsDigit(static_cast<unsigned char>(*p))) continue;
        int32_t points = 0;
        bool digitAfter = false;
        const char* q = p;
        while (IsDigit(static_cast<unsigned char>(*q)) || *q == '.') {
            if (*q == '.') {
                ++points;
                digitAfter = false;
            } else {
                digitAfter = points > 0;
            }
            ++q;
        }
        if (points == 1 && digitAfter) return true;
        p = q - 1;
    }
    return false;
}

} // namespace

TextLineReader::TextLineReader(AsciiFile* source) : file(source) {}

TextLineReader::TextLineReader(const char* source) : text(source ? source : "") {}

int32_t TextLineReader::LineLength() const {
    return line.Length();
}

bool TextLineReader::ReadLine() {
    position = 0;
    if (file) {
        if (file->ReadLine(line)) return false;
        if (line.IsEmpty() && file->AtEnd()) return false;
        ++lineNumber;
        return true;
    }
    const char* p = text + textPosition;
    if (*p == 0) {
        line.Assign("");
        return false;
    }
    int32_t n = 0;
    bool high = false;
    while (p[n] != 0 && p[n] != '\r' && p[n] != '\n' && n < kLineCut) {
        high = high || At(p, n) >= 0x80;
        ++n;
    }
    line.Assign("");
    if (high) {
        // Digit groups parted by marks other than ASCII read as the file's
        // reader gives them: as apostrophes.
        std::string mapped;
        for (int32_t i = 0; i < n;) {
            const uint32_t width =
                i > 0 && IsDigit(At(p, i - 1)) ? GroupMarkWidth(p + i, uint32_t(n - i)) : 0;
            mapped += width ? '\'' : p[i];
            i += width ? int32_t(width) : 1;
        }
        line.AppendN(mapped.data(), static_cast<int32_t>(mapped.size()));
    } else {
        line.AppendN(p, n);
    }
    uint32_t consumed = static_cast<uint32_t>(n);
    const char first = p[n];
    if (first == '\r' || first == '\n') {
        int32_t q = n + 1;
        if (first == '\r')
            while (p[q] == '\r')
                ++q;
        const char partner = first == '\r' ? '\n' : '\r';
        if (p[q] == partner) ++q;
        consumed = static_cast<uint32_t>(q);
    }
    textPosition += consumed;
    ++lineNumber;
    return true;
}

void TextLineReader::Rewind() {
    if (file)
        file->Seek(0);
    else
        textPosition = 0;
    lineNumber = -1;
    position = 0;
    line.Assign("");
}

bool TextLineReader::NextDataLine() {
    while (ReadLine()) {
        if (SkipBlanks() != 0) return true;
    }
    return false;
}

int32_t TextLineReader::SkipBlanks() {
    const char* s = line.Text();
    while (s[position] != 0 && IsBlank(At(s, position)))
        ++position;
    return At(s, position);
}

int32_t TextLineReader::SkipSeparators() {
    const char* s = line.Text();
    while (s[position] != 0 &&
           (IsBlank(At(s, position)) || s[position] == ',' || s[position] == ';'))
        ++position;
    return At(s, position);
}

int32_t TextLineReader::NextChar() {
    const int32_t c = At(line.Text(), position);
    if (c != 0) ++position;
    return c;
}

int32_t TextLineReader::TrimSeparators(int32_t character) {
    char* s = line.Data();
    if (!s) return character;
    int32_t length = LineLength();
    int32_t removed = 0;
    while (length > 0 && (s[length - 1] == ',' || s[length - 1] == ';')) {
        removed = At(s, length - 1);
        s[--length] = 0;
    }
    if (position > length) position = length;
    return character ? character : removed;
}

int32_t TextLineReader::KeywordLength(const char* keyword) const {
    const char* s = line.Text() + position;
    int32_t i = 0;
    for (; keyword[i]; ++i) {
        if (s[i] == 0 || Lower(At(s, i)) != Lower(At(keyword, i))) return 0;
    }
    if (i == 0) return 0;
    if (IsAlnum(At(keyword, i - 1)) && IsAlnum(At(s, i))) return 0;
    return i;
}

int32_t TextLineReader::FindKeyword(const KeywordEntry* table) const {
    for (int32_t k = 0; table && table[k].text; ++k) {
        if (KeywordLength(table[k].text) > 0) return k;
    }
    return -1;
}

int32_t TextLineReader::MatchKeyword(const KeywordEntry* table) {
    const int32_t k = FindKeyword(table);
    if (k < 0) return -1;
    position += KeywordLength(table[k].text);
    return table[k].value;
}

bool TextLineReader::ReadNumber(double* value, int32_t columnSeparator) {
    const char* s = line.Text();
    int32_t p = position;
    while (s[p] != 0 && IsBlank(At(s, p)))
        ++p;
    // A number in quotes ("0,50") as spreadsheets write it.
    if (s[p] == '"') ++p;
    const char* start = s + p;
    const char* end = start;
    const double number = StrToDoubleX(start, &end);
    if (end == start) {
        // No number; "-,5" still shows a decimal comma.
        if (columnSeparator != ',') {
            const char* q = start;
            while (*q == '+' || *q == '-')
                ++q;
            if (*q == ',' && IsDigit(static_cast<unsigned char>(q[1]))) {
                decimalFound = ',';
                return true;
            }
        }
        return false;
    }
    if (value) *value = number;
    if (IsAlpha(static_cast<unsigned char>(*end)) || *end == '_' ||
        MatchPrefixNoCase("1/cm", start))
        return false;
    // Numbers that read two ways say nothing; what the rest of the line shows
    // decides, and without that the line is ambiguous.
    int32_t mark = 0;
    std::string example;
    const std::string rest = WithoutAmbiguousNumbers(s + position, &mark, &example);
    if (const int32_t found = DecimalEvidence(rest.c_str(), s, columnSeparator)) {
        decimalFound = found;
    } else if (mark != 0 && ambiguousMark == 0) {
        ambiguousMark = mark;
        ambiguousNumber = example;
    }
    return true;
}

int32_t TextLineReader::DecimalEvidence(const char* s, const char* whole, int32_t columnSeparator) {
    const char* start = s;
    while (*start != 0 && IsBlank(static_cast<unsigned char>(*start)))
        ++start;
    if (*start == '"') ++start;
    if (*start == 'N') {
        // An ambiguous number first: the rest of the line tells.
        const char* rest = start + 1;
        while (*rest == '"' || *rest == ',' || *rest == ';' ||
               IsBlank(static_cast<unsigned char>(*rest)))
            ++rest;
        return *rest ? DecimalEvidence(rest, whole, columnSeparator) : 0;
    }
    const char* end = start;
    StrToDoubleX(start, &end);
    if (end == start) return 0;
    // Formatted cells with digit groups say which mark is the decimal one,
    // whatever the first number looks like.
    if (const int32_t grouped = FormattedDecimal(s)) return grouped;
    if (*end == '.') {
        // A second point (1.234.567): the point and the digits behind it, and any
        // further groups, belong to the number.
        while (*end == '.') {
            ++end;
            while (IsDigit(static_cast<unsigned char>(*end)))
                ++end;
        }
    } else {
        if (columnSeparator == ',' || std::memchr(start, '.', static_cast<size_t>(end - start)))
            return '.';
    }
    if (*end == ',') {
        const char* q = end + 1;
        bool direct = IsDigit(static_cast<unsigned char>(*q));
        while (IsDigit(static_cast<unsigned char>(*q)))
            ++q;
        if (*q == 'e' || *q == 'E') {
            const char* r = q + 1;
            if (*r == '+' || *r == '-') ++r;
            if (IsDigit(static_cast<unsigned char>(*r))) {
                if (q == end + 1) direct = true;
                while (IsDigit(static_cast<unsigned char>(*r)))
                    ++r;
                q = r;
            }
        }
        const bool blankBehind = IsBlank(static_cast<unsigned char>(*q));
        while (*q && IsBlank(static_cast<unsigned char>(*q)))
            ++q;
        if (*q == ',' || *q == '.') return '.';
        // Digits with a decimal point behind a blank ("1,1 234.5": a comma
        // parting the fields, a blank the groups) show the point.
        if (blankBehind && IsDigit(static_cast<unsigned char>(*q))) {
            const char* r = q;
            while (IsDigit(static_cast<unsigned char>(*r)))
                ++r;
            if (*r == '.' && IsDigit(static_cast<unsigned char>(r[1]))) return '.';
        }
        if (direct || *q == ';') return ',';
    }
    if (PointNumberIn(end)) return '.';
    if (!std::strchr(end, ',')) return 0; // nothing decides it
    if (*end != ',') return ',';
    if (std::strchr(whole, ';')) return ',';
    return 0;
}
