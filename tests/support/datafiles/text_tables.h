// Tables of numbers as other programs write them, generated over the ways a
// number and a table can be written: field separators, digit-group marks
// (ASCII and other), decimal marks, exponents, encodings and line ends. Each
// table knows the values it was written from, so that a reading can be
// compared with them cell by cell.
#pragma once

#include "platform/text/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace text_tables {

enum class Group {
    kNone,
    kPoint,
    kComma,
    kApostrophe,
    kBlank,
    kNbsp,
    kNarrowNbsp,
    kQuote,
    kIndian
};
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be, kWindows1252 };

inline const char* GroupName(Group g) {
    static const char* const names[] = {"none",   "point",  "comma",  "apostrophe", "blank",
                                        "U+00A0", "U+202F", "U+2019", "indian"};
    return names[static_cast<int>(g)];
}
inline const char* EncodingName(Encoding e) {
    static const char* const names[] = {"UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE",
                                        "Windows-1252"};
    return names[static_cast<int>(e)];
}

// The mark between groups as UTF-8 (written as bytes: the sources compile
// their literals to Windows-1252).
inline std::string GroupMark(Group g) {
    switch (g) {
    case Group::kPoint:
        return ".";
    case Group::kComma:
    case Group::kIndian:
        return ",";
    case Group::kApostrophe:
        return "'";
    case Group::kBlank:
        return " ";
    case Group::kNbsp:
        return "\xC2\xA0";
    case Group::kNarrowNbsp:
        return "\xE2\x80\xAF";
    case Group::kQuote:
        return "\xE2\x80\x99";
    case Group::kNone:
        break;
    }
    return "";
}

// v written with its digit groups, `decimals` decimals and the decimal mark;
// with an exponent "e3" behind it when asked.
inline std::string Written(double v, int decimals, Group g, char decimal, bool exponent) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(v));
    std::string whole = digits;
    std::string fraction;
    if (const size_t point = whole.find('.'); point != std::string::npos) {
        fraction = whole.substr(point + 1);
        whole.resize(point);
    }
    std::string grouped;
    const std::string mark = GroupMark(g);
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        const int left = n - i; // digits from here to the end
        if (i > 0 && g != Group::kNone) {
            const bool cut = g == Group::kIndian ? (left == 3 || (left > 3 && (left - 3) % 2 == 0))
                                                 : left % 3 == 0;
            if (cut) grouped += mark;
        }
        grouped += whole[static_cast<size_t>(i)];
    }
    std::string text = (v < 0 ? "-" : "") + grouped;
    if (!fraction.empty()) text += decimal + fraction;
    if (exponent) text += "e3";
    return text;
}

struct Table {
    std::string name;
    std::string bytes;        // the file as written
    std::string utf8;         // its text in UTF-8
    std::vector<double> x, y; // the values written
};

// UTF-8 text in the encoding; false when a character has no place in it.
inline bool Encode(const std::string& utf8, Encoding e, std::string& out) {
    switch (e) {
    case Encoding::kUtf8:
        out = utf8;
        return true;
    case Encoding::kUtf8Bom:
        out = "\xEF\xBB\xBF" + utf8;
        return true;
    case Encoding::kWindows1252:
        out = win::Utf8ToCp1252(utf8, 0);
        return out.find('\0') == std::string::npos;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: {
        const bool big = e == Encoding::kUtf16Be;
        out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (size_t i = 0; i < utf8.size();) {
            const size_t n = win::Utf8SequenceLength(utf8, i);
            if (n == 0) return false;
            const auto b = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
            char32_t c = b(0);
            if (n == 2) c = (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
            if (n == 3) c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
            if (n == 4) return false;
            const char hi = static_cast<char>(c >> 8);
            const char lo = static_cast<char>(c & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
            i += n;
        }
        return true;
    }
    }
    return false;
}

// Every table of the sweep: the ordinates hold grouped numbers with and
// without decimals, negative ones, small ones and, when asked, exponents.
inline std::vector<Table> AllTables() {
    struct Value {
        double v;
        int decimals;
    };
    const Value values[] = {{1234.5, 1},  {-12345.25, 2}, {3.5, 1}, {1234567.75, 2},
                            {987.125, 3}, {-1000000, 0},  {42, 0},  {20482.5, 1}};
    const char* const separators[] = {"\t", ";", ",", " "};
    const Group groups[] = {Group::kNone,       Group::kPoint, Group::kComma,
                            Group::kApostrophe, Group::kBlank, Group::kNbsp,
                            Group::kNarrowNbsp, Group::kQuote, Group::kIndian};
    const Encoding encodings[] = {Encoding::kUtf8, Encoding::kUtf8Bom, Encoding::kUtf16Le,
                                  Encoding::kUtf16Be, Encoding::kWindows1252};
    const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    std::vector<Table> tables;
    for (const char* separator : separators) {
        for (const Group group : groups) {
            for (const char decimal : {'.', ','}) {
                const std::string mark = GroupMark(group);
                if (mark == std::string(1, decimal)) continue;
                // Where commas part the fields, the office quotes numbers that
                // hold one; blanks that part fields and groups read two ways.
                const bool commaFields = separator[0] == ',';
                if (commaFields && (decimal == ',' || mark == ",")) continue;
                if (separator[0] == ' ' && group == Group::kBlank) continue;
                for (const bool exponent : {false, true}) {
                    for (const bool header : {false, true}) {
                        for (const Encoding encoding : encodings) {
                            for (const char* lineEnd : lineEnds) {
                                Table t;
                                std::string text;
                                if (header)
                                    text += std::string("Nr") + separator + "Wert" + lineEnd;
                                int row = 0;
                                for (const Value& value : values) {
                                    ++row;
                                    t.x.push_back(row);
                                    t.y.push_back(exponent ? value.v * 1000 : value.v);
                                    text +=
                                        std::to_string(row) + separator +
                                        Written(value.v, value.decimals, group, decimal, exponent) +
                                        lineEnd;
                                }
                                if (!Encode(text, encoding, t.bytes)) continue;
                                t.utf8 = text;
                                const std::string shownSeparator = separator[0] == '\t' ? "tab"
                                                                   : separator[0] == ' '
                                                                       ? "blank"
                                                                       : separator;
                                t.name = "separator " + shownSeparator + ", groups " +
                                         GroupName(group) + ", decimal " + decimal +
                                         (exponent ? ", exponent" : "") +
                                         (header ? ", header" : "") + ", " +
                                         EncodingName(encoding) + ", line end " +
                                         (lineEnd[0] == '\n' ? "LF"
                                          : lineEnd[1]       ? "CRLF"
                                                             : "CR");
                                tables.push_back(std::move(t));
                            }
                        }
                    }
                }
            }
        }
    }
    return tables;
}

// The table as the clipboard gives it to the program: program text
// (Windows-1252), the narrow no-break space as the no-break space.
inline std::string ClipboardText(const Table& t) {
    std::string utf8 = t.utf8;
    for (size_t at; (at = utf8.find("\xE2\x80\xAF")) != std::string::npos;)
        utf8.replace(at, 3, "\xC2\xA0");
    return win::Utf8ToCp1252(utf8);
}

// How a reading compares with what was written: equal in every cell, or
// where not the description of the first cell that differs.
inline std::string Compare(const Table& t, const std::vector<double>& x,
                           const std::vector<double>& y) {
    const auto same = [](double a, double b) {
        return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
    };
    if (x.size() != t.x.size() || y.size() != t.y.size())
        return std::to_string(y.size()) + " rows read of " + std::to_string(t.y.size());
    for (size_t i = 0; i < t.y.size(); ++i) {
        if (!same(x[i], t.x[i]) || !same(y[i], t.y[i])) {
            char text[160];
            std::snprintf(text, sizeof text, "row %zu: %.10g %.10g, written %.10g %.10g", i + 1,
                          x[i], y[i], t.x[i], t.y[i]);
            return text;
        }
    }
    return {};
}

} // namespace text_tables
