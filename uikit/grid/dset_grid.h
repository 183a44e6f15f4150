// DSetGrid, the grid that shows the X, Y and Z arrays of one data set cell by
// cell: a Z grid in the grid layout (X values along row 0, Y values down column
// 1), one-dimensional arrays in the list layout (one column per array, or one row
// per array when shown row-wise). Values are edited, coloured by a value range,
// and rows or columns inserted and deleted by resizing the arrays.
#pragma once

#include "core/datasets/dptr_set.h"
#include "uikit/grid/grid.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class d2DSet;
class TGDoubleEdit;

// Messages of the data-set grid to its parent.
inline constexpr uint32_t WM_DSETGRIDMENU = 0x400 + 7; // wParam key flags, lParam the screen point
inline constexpr uint32_t WM_DSETGRIDMODIFIED = 0x400 + 8; // wParam 1 on a change, lParam the state

// Commands of the grid's popup menu.
enum : int {
    CM_GRIDHELP = 15419,
    CM_GRIDSCROLLER = 15420,
    CM_GRIDINSERTROW = 15421,
    CM_GRIDINSERTCOLUMN = 15422,
    CM_GRIDDELETEROW = 15423,
    CM_GRIDDELETECOLUMN = 15424,
    CM_GRIDDIGITS = 15425,
    CM_GRIDROWWISE = 15426,
    CM_GRIDLOWERLIMIT = 15427,
    CM_GRIDUPPERLIMIT = 15428,
    CM_GRIDFONT = 15429,
};

#pragma pack(push, 1)
// The view of a data-set grid as an owner keeps it (in its project record).
struct GridViewState {
    int32_t owner;  // not touched by the grid
    uint32_t flags; // bit 0 row-wise, bit 1 modified, bits 2-11 row height, 12-19 font
                    // height (signed byte), 20-27 font weight / 16; 28-31 the owner's
    int32_t row;    // current row
    int32_t column; // current column - 1
    double upper;   // upper limit of the colouring
    double lower;   // lower limit of the colouring
    int32_t digits; // positive: significant digits; negative: fixed-point decimals
    int32_t columnWidth;
};
#pragma pack(pop)
static_assert(sizeof(GridViewState) == 40);
static_assert(offsetof(GridViewState, flags) == 4);
static_assert(offsetof(GridViewState, row) == 8);
static_assert(offsetof(GridViewState, column) == 12);
static_assert(offsetof(GridViewState, upper) == 16);
static_assert(offsetof(GridViewState, lower) == 24);
static_assert(offsetof(GridViewState, digits) == 32);
static_assert(offsetof(GridViewState, columnWidth) == 36);

// Evaluates a cell's text with the grid's arrays visible as DX, DY and DZ: the
// application installs one over the command language. Null on success, else the
// error text.
using DataSetCellEvaluator = const char* (*)(const char* text, d2DSet* arrays, double* result);
void SetDataSetCellEvaluator(DataSetCellEvaluator evaluator);

class DSetGrid : public TGrid, public d3DPtrSet {
public:
    // An empty grid with the caller's flags.
    DSetGrid(win::Window* parent, int id, uint32_t flags);
    DSetGrid(win::Window* parent, int id, Arry* x, Arry* y, Arry* z, bool copy);
    DSetGrid(win::Window* parent, int id, d2DSet* dataSet, bool copy);
    ~DSetGrid() override;
    VQ_DECLARE_RESPONSE_TABLE(DSetGrid);

    void SetArrays(Arry* x, Arry* y, Arry* z, bool copy, bool relayout);
    void SetDataSet(d2DSet* dataSet, bool copy, bool relayout);
    static bool CanEdit(int32_t classification);
    static const char* const LayoutErrorText;
    void Relayout(bool redraw);
    using TGrid::Relayout;
    void SetModified(bool state);
    bool IsModified() const { return modified_; }
    bool HasChanges() const;
    bool IsGridLayout() const;
    bool IsRowWise() const { return rowWise_; }
    bool IsSection() const { return section_; }
    void ShowContextMenu(win::POINT screenPoint, win::Window* window);
    void GetViewState(GridViewState& state);
    void SetViewState(const GridViewState& state);
    void SetEditorFlag(bool on);
    void SetArrowStep(bool on);
    bool ResizeArrays(bool columns, int32_t position, int32_t count, bool fill, double value);
    void ToggleRowWise();
    int32_t ColumnCount() const { return colCount_; }
    int32_t RowCount() const { return rowCount_; }
    TGDoubleEdit* NumberEditor() const { return editor_; }
    double UpperLimit() const { return upper_; }
    double LowerLimit() const { return lower_; }
    void SetLimits(double lower, double upper) {
        lower_ = lower;
        upper_ = upper;
    }

    std::string ColumnTitle(int32_t column) override;
    const char* RowTitle(int32_t row) override;
    bool DeleteColumns(int32_t column, int32_t count) override;
    bool InsertColumns(int32_t column, int32_t count, bool fill, double value) override;
    bool DeleteRows(int32_t row, int32_t count) override;
    bool InsertRows(int32_t row, int32_t count, bool fill, double value) override;
    const char* ParseCell(const char* text, double* value) override;
    void SetCell(int32_t row, int32_t column, const void* value) override;
    const void* GetCell(int32_t row, int32_t column) override;
    void CompleteSetup() override;
    void OnMouse(win::UINT keys, win::POINT point, win::UINT msg, bool fromGrid) override;
    bool MayAddRow(int32_t& row) override;
    void HighlightCell(int32_t row, int32_t column, uint32_t& background, uint32_t& text) override;
    int32_t CellState(int32_t row, int32_t column) override;

protected:
    void CmHelp();
    void CmScroller();
    void CeScroller(win::CommandEnabler& ce);
    void CmInsertRow();
    void CmInsertColumn();
    void CmDeleteRow();
    void CmDeleteColumn();
    void CmDigits();
    void CmLowerLimit();
    void CmUpperLimit();

private:
    void Init(int id, int32_t enterMode, int32_t digits);
    // The one-dimensional arrays of the list layout, in the order X, Y, Z.
    std::vector<Arry*> ListArrays() const;
    // The element a cell shows: array and index (a second index for Z), or null.
    Arry* CellArray(int32_t row, int32_t column, int32_t& i, int32_t& j) const;
    void MakeFirstCellCurrent();
    // The caption of messages: the parent's text, else the grandparent's.
    std::string MessageCaption() const;
    int Ask(const char* text, uint32_t type) const;
    // Puts a resized array in place of slot i.
    void ReplaceArray(int32_t i, Arry&& array);

    double upper_ = 1.797693e308;
    double lower_ = 0;
    int32_t colCount_ = 0;
    int32_t rowCount_ = 0;
    bool rowWise_ = false;
    bool modified_ = false;
    bool section_ = false;
    TGDoubleEdit* editor_ = nullptr;
    bool scroller_ = false;
    double cellValue_ = 0;
    std::string title_;
};
