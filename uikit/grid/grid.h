// TGrid, the program's spreadsheet-like control: rows and columns of cells with
// optional title bars and scroll bars. The grid does not own its values: a
// subclass stores them (SetCell, GetCell); the grid draws, navigates and edits
// through one cell editor that it moves over the current cell. Rows count from 0,
// cell columns from 1 (column 0 is the row title).
#pragma once

#include "platform/base/win_gdi.h"
#include "platform/qt/controls.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class GScroll;
class GTitle;
class GVerticalBar;
class GFrame;
class TGEdit;
class TGrid;

// Option bits of the grid.
enum : uint32_t {
    kGridVScroll = 0x1,
    kGridHScroll = 0x2,
    kGridColumnTitles = 0x4,
    kGridRowTitles = 0x8,
    kGridAutoHideH = 0x10,
    kGridAutoHideV = 0x20,
    kGridDisableH = 0x40,
    kGridDisableV = 0x80,
    kGridCenterTitles = 0x100,
    kGridMoveRows = 0x200,
    kGridResizeColumns = 0x400,
    kGridNarrowToContent = 0x800,
    kGridSelectOne = 0x1000,
    kGridSelectMany = 0x2000,
    kGridFlatColors = 0x4000,
    kGridFillWidth = 0x8000,
    kGridWholeRows = 0x10000,
    kGridAutoCommit = 0x20000,
};

// Cell states.
inline constexpr int32_t kCellReadOnly = 2;
inline constexpr int32_t kCellNone = 3;

// Editor kinds.
inline constexpr int32_t kEditorText = 0;
inline constexpr int32_t kEditorDouble = 7;

// The message that asks a grid to take the focus.
inline constexpr uint32_t WM_GRIDFOCUS = 0x400 + 471;

// The grid's font as the platform's LOGFONT record; a new grid takes
// DefaultGridFont().
using GridFontSpec = win::LOGFONTA;
win::LOGFONTA DefaultGridFont();

// The editor and the column it stands in.
struct EditorHolder {
    TGrid* grid = nullptr;
    TGEdit* editor = nullptr;
    int32_t column = 1;
};

class TGrid : public win::Control {
public:
    TGrid(win::Window* parent, int id, int32_t enterMode, int32_t tabMode, int32_t indicatorMode,
          int32_t declaredRows, uint32_t flags);
    ~TGrid() override;
    VQ_DECLARE_RESPONSE_TABLE(TGrid);

    // Keys as spreadsheets have them: Enter stores the cell and goes down in the
    // same column, Escape only ends an edit (the grid's window stays).
    void SetSheetKeys(bool on) { sheetKeys_ = on; }
    bool SheetKeys() const { return sheetKeys_; }

    // --- Virtual operations.
    virtual void SetEditor(TGEdit* editor, int32_t columns, int32_t alignment);
    virtual void WidenColumns(int32_t delta);
    virtual void RemoveColumn(int32_t column);
    virtual uint32_t PartColor(int part) const;
    virtual int32_t MoveCursor(int32_t row, bool reload);
    virtual std::string ColumnTitle(int32_t column);
    // Null: no own title (the row bar numbers or asks GetCell (row, 0)).
    virtual const char* RowTitle(int32_t row);
    virtual void ShrinkToColumns();
    virtual int32_t MoveBy(int32_t delta, bool reload);
    virtual void InvalidateCells();
    virtual void InvalidateRows();
    virtual void InvalidateCell(int32_t row, int32_t column);
    virtual void InvalidateRow(int32_t row);
    virtual void GoHome();
    virtual bool SelectRow(int32_t row);
    virtual void SetRowHeight(int32_t height, bool redraw);
    virtual void SetRowCount(int32_t n);
    virtual void SetUsedRows(int32_t n);
    virtual void SetCellState(int32_t state);
    virtual void SwapRows(int32_t a, int32_t b);
    virtual void CellStored(int32_t row, int32_t column, const void* value);
    virtual bool AcceptCell(int32_t row, int32_t column, const void* value);
    virtual bool DeleteColumns(int32_t column, int32_t count);
    virtual bool InsertColumns(int32_t column, int32_t count, bool fill, double value);
    virtual bool DeleteRows(int32_t row, int32_t count);
    virtual bool InsertRows(int32_t row, int32_t count, bool fill, double value);
    virtual void RowSelected(int32_t row, bool selected);
    virtual void CurrentRowChanged(int32_t newRow, int32_t oldRow);
    virtual void ViewChanged();
    // Null on success, else the error text.
    virtual const char* ParseCell(const char* text, double* value);
    virtual void SetCell(int32_t row, int32_t column, const void* value) = 0;
    virtual const void* GetCell(int32_t row, int32_t column) = 0;
    virtual const QFont& GetFont();
    virtual void Relayout();
    virtual void CompleteSetup();
    // Lays out grid and parts for a requested outer rectangle; rewrites it to the
    // cell area's rectangle.
    virtual void AdjustGeometry(int32_t& x, int32_t& y, int32_t& cx, int32_t& cy, uint32_t flags);
    virtual void UpdateHScroll();
    virtual int32_t RowAtY(int32_t y) const;
    virtual bool FocusFirstColumn();
    virtual bool FocusLastColumn();
    virtual bool FocusNextColumn();
    virtual bool FocusPrevColumn();
    virtual bool OnKey(win::UINT key, int32_t count);
    virtual bool PasteBlock();
    virtual void ScrollByX(int32_t delta);
    virtual void EditorChanged(TGEdit* editor);
    virtual void EditorFocused(TGEdit* editor);
    virtual bool RestoreColumn();
    virtual bool ValidateEditor();
    virtual void ShowEditor(TGEdit* editor);
    virtual void OnMouse(win::UINT keys, win::POINT point, win::UINT msg, bool fromGrid);
    virtual void CreateFont();
    virtual void SetFontParams(const char* face, int32_t height, int32_t weight, uint32_t style);
    virtual void SetLogFont(const GridFontSpec& font);
    // Over the cells: the text cursor on the current cell, else the arrow; false
    // outside the cells.
    virtual bool SetCellCursor(win::POINT point);
    virtual void ScrollToX(int32_t x);
    virtual void UpdateHScrollRange();
    virtual void SetRowTitleWidth(int32_t characters);
    virtual int32_t SetVisibleRows(int32_t n);
    virtual bool CommitCell();
    // The editor's colours: the selection colours while the current row is
    // selected, else the subclass's colours of the cell, else the editor's own.
    virtual void CtlColor();
    virtual bool MayAddRow(int32_t& row);
    // Optional colours of a cell (0x00BBGGRR); false: the editor's own.
    virtual bool CellColors(int32_t row, int32_t column, uint32_t& text, uint32_t& background);
    virtual void HighlightCell(int32_t row, int32_t column, uint32_t& background, uint32_t& text);
    virtual int32_t CellState(int32_t row, int32_t column);
    virtual bool KeyDelete(bool ctrl, bool shift, int32_t count);
    virtual bool KeyDown(bool ctrl, bool shift, int32_t count);
    virtual bool KeyEnd(bool ctrl, bool shift, int32_t count);
    virtual bool KeyEscape(bool ctrl, bool shift, int32_t count);
    virtual bool KeyHome(bool ctrl, bool shift, int32_t count);
    virtual bool KeyInsert(bool ctrl, bool shift, int32_t count);
    virtual bool KeyLeft(bool ctrl, bool shift, int32_t count);
    virtual bool KeyPageDown(bool ctrl, bool shift, int32_t count);
    virtual bool KeyPageUp(bool ctrl, bool shift, int32_t count);
    virtual bool KeyReturn(bool ctrl, bool shift, int32_t count);
    virtual bool KeyRight(bool ctrl, bool shift, int32_t count);
    virtual bool KeyTab(bool ctrl, bool shift, int32_t count);
    virtual bool KeyUp(bool ctrl, bool shift, int32_t count);

    // --- Non-virtual operations.
    void SetCurrentCell(int32_t row, int32_t column);
    bool ActivateColumn(int32_t column, bool force = false);
    bool ReactivateColumn();
    bool StoreEditor(bool validate);
    void LoadEditor();
    bool IsRowSelected(int32_t row) const;
    bool StepEditorValue(int direction, bool large, int32_t count);
    TGEdit* GetEditor() const;
    TGEdit* Editor() const { return holder_ ? holder_->editor : nullptr; }
    bool IsEditorModified() const;
    int32_t GetColumnWidth() const { return columnWidth_; }
    bool IsFocused() const;
    int32_t GetX() const;
    int32_t GetY() const;
    void InvalidateAll();
    void SetFlag(uint32_t bits, bool on);
    uint32_t Flags() const { return flags_; }
    void SetColumnWidth(int32_t width) { WidenColumns(width - columnWidth_); }
    void FitColumnsToWidth(int32_t n);
    // Moves and sizes the grid's outer rectangle (grid and parts).
    void SetGridPos(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
    bool CanClose() override;

    // State.
    int32_t CurrentRow() const { return topRow_ + static_cast<int32_t>(currentOffset_); }
    int32_t CurrentColumn() const { return currentColumn_; }
    int32_t TopRow() const { return topRow_; }
    uint32_t CurrentOffset() const { return currentOffset_; }
    int32_t PageRows() const { return pageRows_; }
    int32_t DrawnRows() const { return drawnRows_; }
    int32_t Rows() const { return rows_; }
    int32_t Columns() const { return columns_; }
    int32_t RowHeight() const { return rowHeight_; }
    int32_t HorizontalOffset() const { return hOffset_; }
    int32_t ContentWidth() const { return contentWidth_; }
    int32_t CellAreaWidth() const { return cellWidth_; }
    int32_t CellAreaHeight() const { return cellHeight_; }
    int32_t EditorKind() const { return editorKind_; }
    int32_t Alignment() const { return alignment_; }
    const std::vector<int32_t>& SelectionList() const { return selection_; }
    int32_t SelectionCapacity() const { return selectionCapacity_; }
    int32_t IndicatorMode() const { return indicatorMode_; }
    bool NotYetPainted() const { return notPainted_; }
    uint32_t EmptyColor() const { return emptyColor_; }
    uint32_t SelectionBackground() const { return selBackground_; }
    uint32_t SelectionText() const { return selText_; }
    const GridFontSpec& LogFont() const { return logFont_; }
    GScroll* VerticalBar() const { return vBar_; }
    GScroll* HorizontalBar() const { return hBar_; }
    GTitle* TitleBar() const { return title_; }
    GVerticalBar* RowBar() const { return rowBar_; }
    GFrame* Frame() const { return frame_; }
    bool VerticalBarShown() const;
    bool HorizontalBarShown() const;
    int32_t RequestedHeight() const { return reqH_; }
    int32_t CellAreaX() const { return cellX_; }
    int32_t CellAreaY() const { return cellY_; }
    // The editor placement of the holder.
    void PlaceEditor(bool force);
    void HideEditor();

    // Block selection of the mouse and Shift: the anchor cell and the current
    // cell span it. Copy puts its values on the clipboard as tab-separated lines.
    bool HasBlock() const;
    void ClearBlock();
    void ExtendBlockTo(int32_t row, int32_t column);
    bool InBlock(int32_t row, int32_t column) const;
    bool CopyBlock();
    // The text a cell's value is copied as.
    virtual std::string CellCopyText(int32_t row, int32_t column);

    // Paints the cell area (the grid widget's paint).
    void PaintCells(QPainter& painter, const QRect& update);
    // The scroll bar width and height of the layout.
    static int ScrollBarExtent();
    int HorizontalBaseUnit() const;

protected:
    void SetupWindow() override;
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void Setup(int32_t enterMode, int32_t tabMode, int32_t indicatorMode, int32_t declaredRows,
               uint32_t flags);

    void EvKeyDown(win::UINT key, win::UINT repeat, win::UINT flags);
    void EvLButtonDown(win::UINT keys, const win::POINT& p);
    void EvLButtonUp(win::UINT keys, const win::POINT& p);
    void EvLButtonDblClk(win::UINT keys, const win::POINT& p);
    void EvRButtonDown(win::UINT keys, const win::POINT& p);
    void EvRButtonUp(win::UINT keys, const win::POINT& p);
    void EvRButtonDblClk(win::UINT keys, const win::POINT& p);
    void EvMouseMove(win::UINT keys, const win::POINT& p);
    bool EvMouseWheel(win::UINT keys, int delta, const win::POINT& p);
    bool EvMouseHWheel(win::UINT keys, int delta, const win::POINT& p);
    win::LRESULT EvSetFocus(win::WPARAM, win::LPARAM);
    win::LRESULT EvKillFocus(win::WPARAM, win::LPARAM);
    win::LRESULT EvGridFocus(win::WPARAM, win::LPARAM);
    win::LRESULT EvScroll(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvNextControl(win::WPARAM wParam, win::LPARAM lParam);
    win::LRESULT EvShowWindow(win::WPARAM wParam, win::LPARAM lParam);

    // Posts the vertical bar the focus while the grid is in list mode.
    void ListModeFocus();
    // The selection part of SelectRow.
    bool ChangeSelection(int32_t row);
    // The x of a column's left edge in the cell area.
    int32_t ColumnLeft(int32_t column) const { return (column - 1) * columnWidth_ - hOffset_; }
    void InvalidateRect(const QRect& r);
    void ScrollCellsBy(int32_t dy);
    void WheelLines(bool horizontal, int delta, bool page);
    bool StoreField(const std::string& field);

    std::unique_ptr<EditorHolder> holder_;
    int32_t columnWidth_ = 8;
    int32_t editorLeft_ = 1;
    int32_t alignment_ = 0;
    int32_t editorKind_ = kEditorText;
    GTitle* title_ = nullptr;
    int32_t currentColumn_ = 0;
    bool notPainted_ = true;
    uint32_t flags_ = 0;
    bool hAutoHidden_ = false;
    bool vAutoHidden_ = false;
    int32_t pending_ = 0;
    bool validating_ = false;
    bool keepScroll_ = false;
    bool listMode_ = true;
    int32_t rowHeight_ = 0;
    int32_t topRow_ = 0;
    uint32_t currentOffset_ = 0;
    int32_t pageRows_ = 0;
    int32_t drawnRows_ = 0;
    int32_t declaredRows_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int32_t hOffset_ = 0;
    int32_t contentWidth_ = 0;
    int32_t cellWidth_ = 0;
    int32_t laidOutWidth_ = 0;
    int32_t reqW_ = -1;
    int32_t reqH_ = 0;
    int32_t laidOutHeight_ = 0;
    int32_t cellHeight_ = 0;
    int32_t reqX_ = 0, reqY_ = 0;
    std::vector<int32_t> selection_;
    int32_t selectionCapacity_ = 0;
    GScroll* vBar_ = nullptr;
    GScroll* hBar_ = nullptr;
    GVerticalBar* rowBar_ = nullptr;
    GFrame* frame_ = nullptr;
    uint32_t gridLineColor_ = 0x808080;
    uint32_t emptyColor_ = 0xE0E0E0;
    uint32_t selBackground_ = 0;
    uint32_t selText_ = 0;
    int32_t enterMode_ = 0;
    bool sheetKeys_ = false;
    int32_t tabMode_ = 0;
    int32_t indicatorMode_ = 0;
    int32_t cellState_ = 0;
    int32_t selectionMode_ = 0;
    std::unique_ptr<QFont> font_;
    GridFontSpec logFont_ = DefaultGridFont();
    // Block selection: the anchor cell, or row -1 for none.
    int32_t blockRow_ = -1, blockColumn_ = 0;
    bool dragging_ = false;
    int32_t cellX_ = 0, cellY_ = 0; // the cell area's place in the parent
};
