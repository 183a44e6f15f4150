// The record of one imported range or exported data set.
#include "datafiles/excelio/sheet_import.h"

#include "core/strings/format_value.h"
#include "core/strings/new_str.h"
#include "datafiles/excelio/cell_conversion.h"

#include <cmath>
#include <cstdio>

// Stores a record's labels as one joined string plus a list of byte lengths, and turns cells into
// such labels. Every append goes through AppendText, which keeps string and list in step; Text()
// finds an entry by adding up the lengths before it. The text state steers AppendHeaderCell: -1
// takes no labels, -2 takes numbers as labels too, and a positive value counts skipped cells.
void SheetImport::AppendText(const char* text) {
    const std::string t = text ? text : "";
    texts += t;
    lengths.push_back(uint32_t(t.size()));
}

bool SheetImport::AppendCellText(const CellValue& cell, bool keepEmpty) {
    if (cell.kind == CellKind::Text) {
        // The result says whether the cell is a label, not whether a text was stored: a text of
        // blanks is dropped without keepEmpty, yet still returns true.
        if (keepEmpty || cell.text.find_first_not_of(' ') != std::string::npos)
            AppendText(cell.text.c_str());
        return true;
    }
    if (cell.kind == CellKind::Empty || cell.kind == CellKind::Null) {
        if (keepEmpty) AppendText("");
        return true;
    }
    return false;
}

bool SheetImport::AppendCellAsText(const CellValue& cell, bool keepEmpty) {
    char buffer[64];
    double x = 0.0;
    switch (cell.kind) {
    case CellKind::Int16:
    case CellKind::Int32:
    case CellKind::UInt8:
        std::snprintf(buffer, sizeof buffer, "%d", int32_t(cell.integer));
        AppendText(buffer);
        return true;
    case CellKind::Single:
    case CellKind::Double:
    case CellKind::Currency:
        if (CellToNumber(cell, &x)) {
            std::snprintf(buffer, sizeof buffer, "%g", x);
            AppendText(buffer);
        } else if (keepEmpty) {
            AppendText("");
        }
        return true;
    case CellKind::Date:
        if (CellToNumber(cell, &x)) {
            // A value without a fraction has no time of day: 45000 prints the date alone, 45000.5
            // the date and time.
            FormatValue(buffer, int32_t(sizeof buffer),
                        x == std::floor(x) ? "[tt.MM.jjjj" : "[tt.MM.jjjj hh.mm.ss", x, 0, false,
                        0.0);
            AppendText(buffer);
        } else if (keepEmpty) {
            AppendText("");
        }
        return true;
    case CellKind::Bool:
        AppendText(cell.integer ? "TRUE" : "FALSE");
        return true;
    case CellKind::Text:
    case CellKind::Empty:
    case CellKind::Null:
        return AppendCellText(cell, keepEmpty);
    default:
        if (keepEmpty) AppendText("");
        return false;
    }
}

int32_t SheetImport::AppendHeaderCell(const CellValue& cell) {
    const bool label = cell.IsTextOrEmpty();
    if (textState == -1) return label ? -1 : 0;
    if (!label) {
        double x = 0.0;
        if (textState == -2) {
            char buffer[64] = "";
            if (CellToNumber(cell, &x)) std::snprintf(buffer, sizeof buffer, "%g", x);
            AppendText(buffer);
            return 1;
        }
        // The skipped number is only counted; a later label first writes that many empty texts, so
        // it keeps its place. Two numbers and then "A" give "", "", "A", while numbers after the
        // last label add nothing.
        ++textState;
        return 0;
    }
    for (; textState > 0; --textState)
        AppendText("");
    AppendText(cell.kind == CellKind::Text ? cell.text.c_str() : "");
    return 1;
}

std::string SheetImport::Text(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    // With lengths 3, 0, 2 and the string "abcde", entry 1 is empty and entry 2 starts at 3,
    // giving "de".
    size_t start = 0;
    for (int32_t k = 0; k < i; ++k)
        start += lengths[size_t(k)];
    return texts.substr(start, lengths[size_t(i)]);
}

int32_t SheetImport::JoinTexts(NewStr& out, const char* separator, bool reverse) const {
    const int32_t n = Count();
    if (n == 0) return 0;
    std::string joined;
    for (int32_t k = 0; k < n; ++k) {
        const std::string item = Text(reverse ? n - 1 - k : k);
        // Empty texts are left out so that no doubled separators appear, but the returned count
        // still includes them.
        if (item.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += item;
    }
    out.Assign(joined.c_str());
    return n;
}

int32_t SheetImport::CollectTexts(std::vector<std::string>& out, bool withName) const {
    out.clear();
    if (withName) out.push_back(sheetName);
    for (int32_t k = 0; k < Count(); ++k)
        out.push_back(Text(k));
    return Count() + 1;
}
