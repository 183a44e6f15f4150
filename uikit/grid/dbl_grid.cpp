// DblGrid: title formats, the table and its working copy, and the change message.
#include "uikit/grid/dbl_grid.h"

#include "core/strings/non_finite.h"
#include "uikit/controls/hedit.h"
#include "uikit/grid/grid_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace win;

// ---------------------------------------------------------------------------
// TitleFormat.

void TitleFormat::SetFormat(const char* text) {
    // Everything is reset first, so any early return below leaves the format empty and Text falls
    // back to an empty title.
    format_.clear();
    list_ = nullptr;
    offset_ = 0;
    if (!text) return;
    std::string out;
    int conversions = 0;
    for (const char* s = text; *s; ++s) {
        if (*s == '\\' && s[1]) {
            // An escaped character is shown as itself and never counts as a conversion.
            ++s;
            // A literal percent sign is doubled because the result goes through snprintf once more
            // in Text.
            out += *s == '%' ? std::string("%%") : std::string(1, *s);
            continue;
        }
        if (*s != '%') {
            out += *s;
            continue;
        }
        ++s;
        bool negative = false;
        if (*s == '-') {
            negative = true;
            ++s;
        }
        int32_t offset = 0;
        // The digits between % and d are an offset, not a field width: "%1d" shows index 0 as 1,
        // and "%-1d" shows it as -1. The limit keeps the number at 999999999 or below, so it fits
        // into int32_t; further digits are skipped.
        while (*s >= '0' && *s <= '9' && offset < 100000000)
            offset = offset * 10 + (*s++ - '0');
        while (*s >= '0' && *s <= '9')
            ++s;
        // Any conversion other than d, a lone % at the end or a second conversion refuses the
        // whole text. Text passes snprintf exactly one integer, so the stored format must hold
        // exactly one %d.
        if (*s != 'd' || ++conversions > 1) return;
        offset_ = negative ? -offset : offset;
        out += "%d";
    }
    if (conversions != 1) return;
    format_ = out;
}

// The format is cleared because Text prefers it to a list. Only the pointer is kept, so the array
// and its texts must live as long as they are shown.
void TitleFormat::SetList(const char* const* texts) {
    format_.clear();
    offset_ = 0;
    list_ = texts;
}

const char* TitleFormat::Text(int32_t index) {
    if (!format_.empty()) {
        // The 24 extra characters hold the number, which needs at most 11, and the terminating
        // zero. The returned pointer is valid only until the next call that uses the buffer.
        buffer_.assign(format_.size() + 24, '\0');
        std::snprintf(buffer_.data(), buffer_.size(), format_.c_str(), index + offset_);
        return buffer_.c_str();
    }
    // The list carries no length, so the caller must keep the index below the number of texts. A
    // null entry gives an empty title.
    if (list_ && index >= 0) return list_[index] ? list_[index] : "";
    return "";
}

// ---------------------------------------------------------------------------
// DblGrid.

uint32_t DblGrid::FlagsFor(int32_t columns, const char* columnFormat, const char* rowFormat) {
    uint32_t flags = columns == 1 ? 0x18133u : 0x10533u;
    if (columnFormat) flags |= kGridColumnTitles;
    if (rowFormat) flags |= kGridRowTitles;
    return flags;
}

DblGrid::DblGrid(Window* parent, int id, double* table, int32_t columns, int32_t rows,
                 bool workingCopy, const char* columnFormat, const char* rowFormat)
    : TGrid(parent, id, 0, 1, 0, -1, FlagsFor(columns, columnFormat, rowFormat)) {
    editor_ = new TGDoubleEdit(parent, id + 1, 200, -5);
    editor_->Attr().style |= WS_TABSTOP;
    TGDoubleEdit::SetZeroBlank(false);
    SetEditor(editor_, 0, 2);
    SetData(table, columns, rows, workingCopy, columnFormat, rowFormat);
    SetFlag(kGridMoveRows, false);
    // Reset last, so that the first edit by SetCell is reported as the first change.
    modified_ = false;
}

DblGrid::~DblGrid() = default;

void DblGrid::SetData(double* table, int32_t columns, int32_t rows, bool workingCopy,
                      const char* columnFormat, const char* rowFormat) {
    copy_.clear();
    callers_ = table;
    tableColumns_ = std::max(columns, 0);
    tableRows_ = std::max(rows, 0);
    columnTitles_.SetFormat(columnFormat);
    rowTitles_.SetFormat(rowFormat);
    // Multiplied in 64 bits, because columns times rows may exceed the range of int32_t.
    const int64_t count = int64_t(tableColumns_) * tableRows_;
    workingCopy_ = workingCopy && count >= 1 && table;
    // With a working copy, edits stay in copy_ until CanCloseTable writes them back. Without one,
    // shown_ is the caller's table itself and each edit changes it at once, so that table must
    // outlive its use here.
    if (workingCopy_) {
        copy_.assign(table, table + count);
        shown_ = copy_.data();
    } else {
        shown_ = table;
    }
    UpdateLayout(true);
}

void DblGrid::UpdateLayout(bool redraw) {
    SetUsedRows(tableRows_);
    SetEditor(nullptr, tableColumns_, 2);
    // The width stays -1 without row titles. A format is measured at the last row only: "%1d" with
    // 100 rows gives "100", so 3 characters. A list has no such order, so all its texts are
    // compared.
    int32_t width = -1;
    if (rowTitles_.HasFormat()) {
        width =
            tableRows_ > 0 ? static_cast<int32_t>(std::strlen(rowTitles_.Text(tableRows_ - 1))) : 0;
    } else if (rowTitles_.HasList()) {
        size_t longest = 0;
        for (int32_t r = 0; r < tableRows_; ++r)
            longest = std::max(longest, std::strlen(rowTitles_.Text(r)));
        width = static_cast<int32_t>(longest) + 2;
    }
    SetRowTitleWidth(width);
    // The sizes above are set in any case; the redraw is left out until the window exists and has
    // been painted once.
    if (!redraw || !IsCreated() || NotYetPainted()) return;
    Relayout();
    UpdateHScroll();
    InvalidateAll();
    if (CurrentColumn()) InvalidateCell(CurrentRow(), CurrentColumn());
}

void DblGrid::SetRowTitleList(const char* const* texts) {
    rowTitles_.SetList(texts);
    UpdateLayout(true);
}

void DblGrid::SetColumnTitles(const char* const* texts) {
    columnTitles_.SetList(texts);
    UpdateLayout(true);
}

void DblGrid::SetDigits(int32_t n) {
    // The editor takes the digits negated, as with the -5 in the constructor.
    editor_->SetDigits(-n);
}
void DblGrid::SetArrowStep(bool on) {
    editor_->SetArrowStep(on);
}
void DblGrid::SetAcceptBeyond(bool on) {
    editor_->SetAcceptBeyond(on);
}

bool DblGrid::CanCloseTable() {
    // The grid is asked first, and a refusal leaves the caller's table untouched. Only after that
    // is the working copy written back.
    if (IsCreated() && !TGrid::CanClose()) return false;
    if (workingCopy_ && callers_)
        for (size_t i = copy_.size(); i-- > 0;)
            callers_[i] = copy_[i];
    return true;
}

std::string DblGrid::ColumnTitle(int32_t column) {
    if (column < 1 || column > tableColumns_) return {};
    return columnTitles_.Text(column - 1);
}

const char* DblGrid::RowTitle(int32_t row) {
    if (row < 0 || row >= tableRows_ || row >= Rows()) return "";
    return rowTitles_.Text(row);
}

const char* DblGrid::ParseCell(const char* text, double* value) {
    return EvaluateScalar(text, value);
}

const void* DblGrid::GetCell(int32_t row, int32_t column) {
    if (column <= 0 || column > tableColumns_ || row < 0 || row >= tableRows_ || !shown_)
        return &NaNValue;
    // The table is stored row by row, and data columns count from 1. In a table of 4 columns, row
    // 2 and column 3 give element 2 * 4 + 3 - 1 = 10. Positions outside the table yield a NaN
    // instead of a pointer into it.
    return &shown_[int64_t(row) * tableColumns_ + column - 1];
}

void DblGrid::SetCell(int32_t row, int32_t column, const void* value) {
    if (!value || !shown_ || row < 0 || row >= tableRows_ || column < 1 || column > tableColumns_)
        return;
    std::memcpy(&shown_[int64_t(row) * tableColumns_ + column - 1], value, sizeof(double));
    const bool first = !modified_;
    modified_ = true;
    // Sent after the value is stored, so the parent can already read the new value. wParam is 1
    // for the first change and 0 for later ones.
    if (Parent()) Parent()->Send(WM_DBLGRIDCHANGED, first ? 1 : 0, 1);
}

bool DblGrid::MayAddRow(int32_t&) {
    // The table has a fixed number of rows, so there is no storage for another one.
    return false;
}
