// DblGrid, the grid of a small table of doubles owned by the caller (row-major,
// rows × columns), edited cell by cell, optionally in a working copy that is
// written back only when the dialog closes with success. Titles come from
// printf-like formats with an index offset or from lists of texts; cells accept
// command-language expressions.
#pragma once

#include "uikit/grid/grid.h"

#include <cstdint>
#include <string>
#include <vector>

class TGDoubleEdit;

// The message a DblGrid sends its parent for every stored value: wParam 1 for the
// first change, 0 afterwards; lParam 1.
inline constexpr uint32_t WM_DBLGRIDCHANGED = 0x40A;

// The source of a title row: a format with exactly one "%<offset>d" conversion,
// or a caller's list of texts, or nothing.
class TitleFormat {
public:
    // Null clears the source. A format without exactly one conversion of the
    // form "%", optional "-", optional digits, "d" clears it too.
    void SetFormat(const char* text);
    // The caller's list (not owned) becomes the source.
    void SetList(const char* const* texts);
    // The title of an index: the format with index + offset, the list's entry, or "".
    const char* Text(int32_t index);
    bool HasFormat() const { return !format_.empty(); }
    bool HasList() const { return list_ != nullptr; }
    int32_t Offset() const { return offset_; }

private:
    int32_t offset_ = 0;
    std::string format_;
    const char* const* list_ = nullptr;
    std::string buffer_;
};

class DblGrid : public TGrid {
public:
    DblGrid(win::Window* parent, int id, double* table, int32_t columns, int32_t rows,
            bool workingCopy, const char* columnFormat, const char* rowFormat);
    ~DblGrid() override;

    void SetData(double* table, int32_t columns, int32_t rows, bool workingCopy,
                 const char* columnFormat, const char* rowFormat);
    void UpdateLayout(bool redraw);
    void SetRowTitleList(const char* const* texts);
    void SetColumnTitles(const char* const* texts);
    // n > 0: n significant digits; n < 0: -n fixed-point decimals; 0: no decimals.
    void SetDigits(int32_t n);
    void SetArrowStep(bool on);
    void SetAcceptBeyond(bool on);
    // For the owning dialog about to close with success: commits the editor
    // (false when its text is invalid), then writes a working copy back into the
    // caller's table.
    bool CanCloseTable();
    bool IsModified() const { return modified_; }
    TGDoubleEdit* NumberEditor() const { return editor_; }
    int32_t TableRows() const { return tableRows_; }
    int32_t TableColumns() const { return tableColumns_; }

    std::string ColumnTitle(int32_t column) override;
    const char* RowTitle(int32_t row) override;
    const char* ParseCell(const char* text, double* value) override;
    void SetCell(int32_t row, int32_t column, const void* value) override;
    const void* GetCell(int32_t row, int32_t column) override;
    bool MayAddRow(int32_t& row) override;

private:
    static uint32_t FlagsFor(int32_t columns, const char* columnFormat, const char* rowFormat);
    int32_t tableColumns_ = 0;
    int32_t tableRows_ = 0;
    TitleFormat columnTitles_;
    TitleFormat rowTitles_;
    bool modified_ = false;
    bool workingCopy_ = false;
    double* callers_ = nullptr;
    double* shown_ = nullptr;
    std::vector<double> copy_;
    TGDoubleEdit* editor_ = nullptr;
};
