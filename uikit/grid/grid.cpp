// TGrid: set-up, layout, painting, cursor movement, the editing cycle, focus
// mouse, block paste and copy, and row selection.
#include "uikit/grid/grid.h"

#include "core/strings/number_format.h"
#include "uikit/grid/grid_edit.h"
#include "uikit/grid/grid_parts.h"
#include "uikit/grid/grid_p.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPalette>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstring>

using namespace win;

namespace {

// The grid that holds the keys for its cell editor while the editor moves to
// another cell (see TGrid::ActivateColumn); the keys go back before the move
// returns, so at most one grid holds them at any time.
const TGrid* g_keysHeldBy = nullptr;

// Whether the cell editor has the keys of its window.
bool HasKeys(QWidget* editor) {
    // Asks the window for its focus widget rather than the application, and counts a child of the
    // editor as the editor itself, since a compound editor may keep the keys in an inner widget.
    if (!editor) return false;
    QWidget* focus = editor->window()->focusWidget();
    return focus && (focus == editor || editor->isAncestorOf(focus));
}

} // namespace

// WM_VSCROLL and WM_HSCROLL share EvScroll, which tells the two bars apart by the handle in the
// message.
VQ_DEFINE_RESPONSE_TABLE(TGrid, Control, win::OnKey<&TGrid::EvKeyDown>(WM_KEYDOWN),
                         win::OnMouse<&TGrid::EvLButtonDown>(WM_LBUTTONDOWN),
                         win::OnMouse<&TGrid::EvLButtonUp>(WM_LBUTTONUP),
                         win::OnMouse<&TGrid::EvLButtonDblClk>(WM_LBUTTONDBLCLK),
                         win::OnMouse<&TGrid::EvRButtonDown>(WM_RBUTTONDOWN),
                         win::OnMouse<&TGrid::EvRButtonUp>(WM_RBUTTONUP),
                         win::OnMouse<&TGrid::EvRButtonDblClk>(WM_RBUTTONDBLCLK),
                         win::OnMouse<&TGrid::EvMouseMove>(WM_MOUSEMOVE),
                         win::OnMouseWheel<&TGrid::EvMouseWheel>(WM_MOUSEWHEEL),
                         win::OnMouseWheel<&TGrid::EvMouseHWheel>(WM_MOUSEHWHEEL),
                         win::OnMessage<&TGrid::EvSetFocus>(WM_SETFOCUS),
                         win::OnMessage<&TGrid::EvKillFocus>(WM_KILLFOCUS),
                         win::OnMessage<&TGrid::EvGridFocus>(WM_GRIDFOCUS),
                         win::OnMessage<&TGrid::EvScroll>(WM_VSCROLL),
                         win::OnMessage<&TGrid::EvScroll>(WM_HSCROLL),
                         win::OnMessage<&TGrid::EvShowWindow>(WM_SHOWWINDOW),
                         win::OnMessage<&TGrid::EvNextControl>(WM_GRIDNEXTCTL))

TGrid::TGrid(Window* parent, int id, int32_t enterMode, int32_t tabMode, int32_t indicatorMode,
             int32_t declaredRows, uint32_t flags)
    : Control(parent, id, ControlKind::Custom) {
    Attr().style = 0x5481000B;
    Setup(enterMode, tabMode, indicatorMode, declaredRows, flags);
}

TGrid::~TGrid() = default;

// Puts the grid in its state before the first paint. No layout happens here: sizes stay at their
// markers until PaintCells runs CompleteSetup, because fonts and the editor's size are needed
// first.
void TGrid::Setup(int32_t enterMode, int32_t tabMode, int32_t indicatorMode, int32_t declaredRows,
                  uint32_t flags) {
    enterMode_ = enterMode;
    tabMode_ = tabMode;
    indicatorMode_ = indicatorMode;
    flags_ = flags;
    declaredRows_ = declaredRows;
    // A negative declared count means an open-ended grid: it starts with no rows and gains them
    // through MayAddRow while painting or moving the cursor. Zero or more fixes the count.
    rows_ = std::max(declaredRows, 0);
    currentColumn_ = 0;
    holder_.reset();
    // 8 is both the smallest column width and the mark for "no width chosen yet"; Relayout
    // replaces it with the editor's width plus one.
    columnWidth_ = 8;
    editorLeft_ = 1;
    topRow_ = 0;
    currentOffset_ = 0;
    pageRows_ = drawnRows_ = columns_ = hOffset_ = contentWidth_ = 0;
    // -1 marks that no requested rectangle has been taken yet. Until Relayout fills it from
    // Attr(), AdjustGeometry returns at once and GetX and GetY answer from Attr().
    reqW_ = -1;
    gridLineColor_ = 0x808080;
    emptyColor_ = 0xE0E0E0;
    selBackground_ = GridSysColor(kColorHighlight);
    selText_ = GridSysColor(kColorHighlightText);
    keepScroll_ = false;
    notPainted_ = true;
    pending_ = 0;
    cellState_ = 0;
    if (flags & kGridVScroll) vBar_ = new GScroll(this, false);
    if (flags & kGridHScroll) hBar_ = new GScroll(this, true);
    if (flags & kGridColumnTitles) title_ = new GTitle(this);
    if (flags & kGridRowTitles) rowBar_ = new GVerticalBar(this);
    frame_ = new GFrame(this);
    const bool one = flags & kGridSelectOne, many = flags & kGridSelectMany;
    // 0 selects nothing, 1 one row, 2 many rows. Both flags together give 3: one row that follows
    // the cursor, because MoveCursor then calls SelectRow.
    selectionMode_ = one && many ? 3 : one ? 1 : many ? 2 : 0;
    selection_.clear();
    // The single-row modes keep exactly one entry, with -1 for no row, so ChangeSelection can read
    // selection_[0] without testing for an empty list.
    if (selectionMode_ == 1 || selectionMode_ == 3) {
        selection_.push_back(-1);
        selectionCapacity_ = 1;
    } else if (selectionMode_ == 2) {
        selectionCapacity_ = 10;
    }
    logFont_ = DefaultGridFont();
    // With notPainted_ set this only records row 0 and column 1 and raises pending_ from 0 to 1,
    // so it must come after both have been set above.
    SetCurrentCell(0, 0);
}

QWidget* TGrid::MakeWidget(QWidget* parentWidget) {
    return new GridPaintWidget(parentWidget, Qt::StrongFocus,
                               [this](QPainter& p, const QRect& r) { PaintCells(p, r); });
}

// A newly made window goes through the first-paint set-up again, with its rectangle taken afresh
// from Attr() and both bars counted as not hidden.
void TGrid::SetupWindow() {
    notPainted_ = true;
    reqW_ = -1;
    hAutoHidden_ = vAutoHidden_ = false;
    Control::SetupWindow();
}

int TGrid::ScrollBarExtent() {
    return std::max(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent), 12);
}

// GetFont makes the font on first use and so is not const, hence the cast. The result is at least
// 1, which keeps the scroll step from being zero.
int TGrid::HorizontalBaseUnit() const {
    const QFontMetrics fm(const_cast<TGrid*>(this)->GetFont());
    return std::max(fm.averageCharWidth(), 1);
}

// ---------------------------------------------------------------------------
// Editor and columns.

void TGrid::SetEditor(TGEdit* editor, int32_t columns, int32_t alignment) {
    // With an editor this binds it to the grid and sets the column count. With null it only
    // changes the column count of a grid that already has an editor, and pulls the current column
    // back into range.
    if (editor) {
        holder_ = std::make_unique<EditorHolder>();
        holder_->grid = this;
        holder_->editor = editor;
        // Columns count from 1 inside the grid; a currentColumn_ of 0 means that no column is
        // current.
        holder_->column = 1;
        columns_ = columns;
        editor->SetGrid(this);
        // SwapRows relies on this kind to choose between copying cell values as text and as raw
        // bytes.
        editorKind_ = dynamic_cast<TGDoubleEdit*>(editor) ? kEditorDouble : kEditorText;
        listMode_ = false;
        alignment_ = alignment;
        contentWidth_ = columns_ * columnWidth_ + 1;
        return;
    }
    if (!holder_) return;
    columns_ = columns;
    contentWidth_ = columns_ * columnWidth_ + 1;
    currentColumn_ = std::min(currentColumn_, columns_);
    if (currentColumn_ == 0) currentColumn_ = 1;
    holder_->column = std::min(holder_->column, std::max(columns_, 1));
}

// Changes the width of all columns by the same amount and never goes below 8. With width 10 and
// delta -5 the width becomes 8 and the delta -2; an editor in column 3 then moves 4 pixels left,
// as two columns before it shrank.
void TGrid::WidenColumns(int32_t delta) {
    if (delta == 0 || (delta < 0 && columnWidth_ == 8)) return;
    int32_t width = std::max(columnWidth_ + delta, 8);
    delta = width - columnWidth_;
    columnWidth_ = width;
    editorLeft_ += delta * (std::max(currentColumn_, 1) - 1);
    contentWidth_ += delta * columns_;
    UpdateHScroll();
    if (Widget()) Widget()->update();
    if (title_) title_->Invalidate();
    // The editor is already visible, so the move has to be forced; PlaceEditor would otherwise
    // leave it at its old place and size.
    if (currentColumn_ && Editor() && Editor()->IsWindowVisible()) PlaceEditor(true);
}

// Takes one column out of the layout; the cell values are not touched here. If column 4 is current
// and column 2 goes, column 3 becomes current. Removing the sole column leaves 0, no current
// column.
void TGrid::RemoveColumn(int32_t column) {
    if (column < 1 || column > columns_ || !holder_) return;
    contentWidth_ -= columnWidth_;
    UpdateHScroll();
    --columns_;
    if (currentColumn_ > column) --currentColumn_;
    currentColumn_ = std::min(currentColumn_, columns_);
    // The columns right of the removed one all move left, so everything from its former left edge
    // to the end of the cell area is repainted.
    const int32_t left = columnWidth_ * (column - 1) - hOffset_;
    if (Widget()) Widget()->update(QRect(left, 0, std::max(cellWidth_ - left, 0), cellHeight_));
    if (title_) title_->Invalidate();
}

// With kGridFlatColors the face, highlight and shadow parts get the same colour, so raised edges
// no longer show; the other parts are then 0, black.
uint32_t TGrid::PartColor(int part) const {
    if (!(flags_ & kGridFlatColors)) {
        switch (part) {
        case 0:
            return GridSysColor(kColorBtnText);
        case 1:
            return GridSysColor(kColorBtnFace);
        case 2:
            return GridSysColor(kColorBtnHighlight);
        case 3:
            return GridSysColor(kColorBtnShadow);
        case 4:
            return GridSysColor(kColorWindowFrame);
        default:
            return 0;
        }
    }
    if (part >= 1 && part <= 3) return GridSysColor(kColorScrollBar);
    return 0;
}

std::string TGrid::ColumnTitle(int32_t column) {
    return std::to_string(column);
}
const char* TGrid::RowTitle(int32_t) {
    return nullptr;
}

// laidOutWidth_ - cellWidth_ is what the row titles and the vertical bar take, and it is kept.
// With content 201, cells 300 and a laid-out width of 340 the grid becomes 241 wide.
void TGrid::ShrinkToColumns() {
    if (contentWidth_ >= cellWidth_) return;
    SetGridPos(0, 0, contentWidth_ + laidOutWidth_ - cellWidth_, laidOutHeight_, SWP_NOMOVE);
}

// Unlike Editor(), this gives null while no column is current, so callers can treat "no editor"
// and "no cell" alike.
TGEdit* TGrid::GetEditor() const {
    return currentColumn_ ? Editor() : nullptr;
}

bool TGrid::IsEditorModified() const {
    TGEdit* e = GetEditor();
    return e && e->IsModified();
}

bool TGrid::IsFocused() const {
    Window* focus = GetFocusWindow();
    return focus == this || (currentColumn_ && focus == Editor());
}

// The grid's own widget covers just the cells and sits inside the requested rectangle, so the
// position asked for is returned rather than the widget's.
int32_t TGrid::GetX() const {
    return reqW_ == -1 ? Attr().x : reqX_;
}
int32_t TGrid::GetY() const {
    return reqW_ == -1 ? Attr().y : reqY_;
}

void TGrid::SetFlag(uint32_t bits, bool on) {
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
}

// One pixel is kept for the closing line and the rest is shared out: 301 pixels and 3 columns give
// a width of 100. A remainder of fewer than n pixels stays unused, and WidenColumns still holds
// the minimum of 8.
void TGrid::FitColumnsToWidth(int32_t n) {
    if (n < 1) return;
    int32_t available = cellWidth_;
    // Before the first paint cellWidth_ is the full requested width, and with a hidden bar it
    // includes the bar's room. In both cases the room is left free here, so that the columns still
    // fit beside a shown bar.
    if (vBar_ && (vAutoHidden_ || notPainted_)) available -= ScrollBarExtent() - 1;
    WidenColumns((available - 1) / n - columnWidth_);
}

// Answers from the layout's decision, not from the widget, so it holds also while the whole grid
// is hidden.
bool TGrid::VerticalBarShown() const {
    return vBar_ && !vAutoHidden_;
}
bool TGrid::HorizontalBarShown() const {
    return hBar_ && !hAutoHidden_;
}

// ---------------------------------------------------------------------------
// Invalidation.

void TGrid::InvalidateRect(const QRect& r) {
    if (Widget()) Widget()->update(r);
}

// Goes through InvalidateCell so that the editor over the current cell is loaded again too;
// InvalidateRows repaints the cells and row titles but leaves the editor's text alone.
void TGrid::InvalidateCells() {
    for (int32_t row = topRow_; row < topRow_ + drawnRows_; ++row)
        for (int32_t c = 1; c <= columns_; ++c)
            InvalidateCell(row, c);
}

void TGrid::InvalidateRows() {
    for (int32_t k = 0; k < drawnRows_; ++k)
        InvalidateRow(topRow_ + k);
}

// Takes absolute row numbers and ignores rows that are not drawn. A column of 0 or less stands for
// the row's title.
void TGrid::InvalidateCell(int32_t row, int32_t column) {
    const int32_t k = row - topRow_;
    if (k < 0 || k >= drawnRows_) return;
    if (column <= 0) {
        if (rowBar_) rowBar_->InvalidateTitle(k);
        return;
    }
    // The editor covers the current cell, so repainting beneath it would not show a new value. The
    // value is loaded into the editor as well, replacing what it held.
    if (row == CurrentRow() && column == currentColumn_ && Editor() && row < rows_)
        Editor()->Transfer(const_cast<void*>(GetCell(row, column)), GridTransfer::SetData);
    const QRect cell(ColumnLeft(column), k * rowHeight_, columnWidth_, rowHeight_);
    InvalidateRect(cell.intersected(QRect(0, 0, cellWidth_, cellHeight_)));
}

void TGrid::InvalidateRow(int32_t row) {
    const int32_t k = row - topRow_;
    if (k < 0 || k >= drawnRows_) return;
    InvalidateRect(QRect(0, k * rowHeight_, cellWidth_, rowHeight_));
    if (rowBar_) rowBar_->InvalidateTitle(k);
}

void TGrid::InvalidateAll() {
    if (rowBar_) rowBar_->Invalidate();
    if (title_) title_->Invalidate();
    Invalidate();
}

// ---------------------------------------------------------------------------
// Rows.

void TGrid::SetRowHeight(int32_t height, bool redraw) {
    if (reqW_ != -1) height = std::min(height, reqH_);
    if (height < 1) return;
    rowHeight_ = height;
    SetVisibleRows(cellHeight_ / height);
    if (redraw && IsCreated()) {
        Invalidate();
        // Passes the requested rectangle again, unchanged, to have the page size, bars and parts
        // computed for the new height.
        SetGridPos(reqX_, reqY_, reqW_, reqH_, SWP_NOZORDER);
        if (currentColumn_) ReactivateColumn();
    }
}

// A negative count makes the grid open-ended, zero or more fixes the number of rows.
void TGrid::SetRowCount(int32_t n) {
    // Reads the former declaredRows_, so it must run before the next line replaces it. Going from
    // 20 fixed rows to open-ended keeps 20 rows; a grid that was already open-ended starts again
    // at 0.
    if (n < 0) rows_ = std::max(declaredRows_, 0);
    declaredRows_ = n;
    if (n >= 0) rows_ = n;
    // rows_ is lowered before the cursor moves: StoreEditor then sees the current row beyond the
    // end and writes nothing, instead of storing the editor's text in a row that has gone.
    if (CurrentRow() >= rows_ && rows_ > 0 && !notPainted_) MoveCursor(rows_ - 1, true);
    if (vBar_) vBar_->SetRange((declaredRows_ >= 0 ? declaredRows_ : rows_) - 1);
}

// Sets how many rows exist now without changing the declared count, so an open-ended grid stays
// open-ended.
void TGrid::SetUsedRows(int32_t n) {
    rows_ = n;
    if (n > 0 && CurrentRow() >= n) {
        // Before the first paint there is no page size for MoveCursor to work with, so the
        // position is written directly.
        if (notPainted_) {
            topRow_ = 0;
            currentOffset_ = static_cast<uint32_t>(n - 1);
        } else {
            MoveCursor(n - 1, true);
        }
    }
    if (vBar_) vBar_->SetRange(n - 1);
    if (n == 0) HideEditor();
}

// Sets the state CellState reports for all cells unless a derived class overrides it.
void TGrid::SetCellState(int32_t state) {
    if (state == cellState_) return;
    cellState_ = state;
    InvalidateRows();
}

// pageRows_ counts whole rows, while the result is the number to draw, with one more for a partly
// visible row. At row height 20 and n = 5 a height of 110 gives 6, since 101 is less than 110; a
// height of 101 gives 5.
int32_t TGrid::SetVisibleRows(int32_t n) {
    pageRows_ = n;
    if (vBar_) vBar_->SetPage(n);
    if (!(flags_ & kGridWholeRows) && rowHeight_ * n + 1 < cellHeight_) return n + 1;
    return n;
}

// Turns a y in the cell area into an absolute row. Below the last drawn row, or without a row
// height, the answer is 0.
int32_t TGrid::RowAtY(int32_t y) const {
    if (rowHeight_ <= 0) return 0;
    const int32_t k = y / rowHeight_;
    return k < drawnRows_ ? topRow_ + k : 0;
}

// Asked when an open-ended grid needs a row beyond its last. MoveCursor goes to the row number
// left in the argument, PaintCells uses just the answer. By default all are granted, so painting
// fills the visible page with rows.
bool TGrid::MayAddRow(int32_t&) {
    return true;
}
// An override that returns true must set both colours, as CtlColor then uses the two, which start
// at 0. False leaves the editor's own colours.
bool TGrid::CellColors(int32_t, int32_t, uint32_t&, uint32_t&) {
    return false;
}
void TGrid::HighlightCell(int32_t, int32_t, uint32_t&, uint32_t&) {}
int32_t TGrid::CellState(int32_t, int32_t) {
    return cellState_;
}
void TGrid::CellStored(int32_t, int32_t, const void*) {}
// Last word on a validated value before SetCell; false keeps the text in the editor and makes
// CommitCell fail, which also holds the cursor in its cell.
bool TGrid::AcceptCell(int32_t, int32_t, const void*) {
    return true;
}
bool TGrid::DeleteColumns(int32_t, int32_t) {
    return false;
}
bool TGrid::InsertColumns(int32_t, int32_t, bool, double) {
    return false;
}
bool TGrid::DeleteRows(int32_t, int32_t) {
    return false;
}
bool TGrid::InsertRows(int32_t, int32_t, bool, double) {
    return false;
}
void TGrid::RowSelected(int32_t, bool) {}
void TGrid::CurrentRowChanged(int32_t, int32_t) {}
void TGrid::ViewChanged() {}

// Returns null on success and otherwise the message for the user. *value is written only on
// success, so the caller's old number survives bad text.
const char* TGrid::ParseCell(const char* text, double* value) {
    if (CheckNumberText(text, true) != 1) return "Die Eingabe stellt keine Zahl dar!";
    *value = AtofX(text);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Font and layout.

const QFont& TGrid::GetFont() {
    if (!font_) CreateFont();
    return *font_;
}

win::LOGFONTA DefaultGridFont() {
    win::LOGFONTA font;
    font.lfHeight = -11; // pixels of the character height
    font.lfWeight = 400;
    std::strncpy(font.lfFaceName, "Liberation Sans", sizeof font.lfFaceName - 1);
    return font;
}

// Builds the font from logFont_ and hands it to the grid's widget and to the editor, which keeps a
// font of its own. Both signs of lfHeight are taken as pixels; 0 leaves Qt's default size.
void TGrid::CreateFont() {
    auto font = std::make_unique<QFont>(QString::fromLatin1(logFont_.lfFaceName));
    if (logFont_.lfHeight < 0)
        font->setPixelSize(-logFont_.lfHeight);
    else if (logFont_.lfHeight > 0)
        font->setPixelSize(logFont_.lfHeight);
    // The weight is rounded down to a multiple of ten and kept within 100 to 900: 455 becomes 450
    // and 0 becomes 100.
    font->setWeight(static_cast<QFont::Weight>(std::clamp(logFont_.lfWeight / 10 * 10, 100, 900)));
    font->setItalic(logFont_.lfItalic);
    font->setUnderline(logFont_.lfUnderline);
    font->setStrikeOut(logFont_.lfStrikeOut);
    // The former font object ends here, so a reference from an earlier GetFont call must not be
    // kept across CreateFont.
    font_ = std::move(font);
    if (Widget()) {
        Widget()->setFont(*font_);
        Widget()->update();
    }
    if (Editor() && Editor()->Widget()) Editor()->Widget()->setFont(*font_);
}

// A null face or a height of 0 keeps the present one; weight and style are replaced in any case.
// Nothing shows until CreateFont runs next.
void TGrid::SetFontParams(const char* face, int32_t height, int32_t weight, uint32_t style) {
    if (face) {
        std::strncpy(logFont_.lfFaceName, face, sizeof logFont_.lfFaceName - 1);
        logFont_.lfFaceName[sizeof logFont_.lfFaceName - 1] = '\0';
    }
    if (height) logFont_.lfHeight = height;
    logFont_.lfWeight = weight;
    // The style packs four bytes, from the lowest: italic, underline, strikeout, character set. So
    // 0x0101 means italic and underlined.
    logFont_.lfItalic = static_cast<uint8_t>(style & 0xFF);
    logFont_.lfUnderline = static_cast<uint8_t>((style >> 8) & 0xFF);
    logFont_.lfStrikeOut = static_cast<uint8_t>((style >> 16) & 0xFF);
    logFont_.lfCharSet = static_cast<uint8_t>((style >> 24) & 0xFF);
}

void TGrid::SetLogFont(const GridFontSpec& font) {
    logFont_ = font;
}

void TGrid::HideEditor() {
    TGEdit* e = Editor();
    if (e && e->Widget() && e->Widget()->isVisible()) e->Widget()->hide();
}

// Puts the editor over the current cell, one pixel smaller each way so that the grid lines stay
// visible. Without force a visible editor is left where it is, so a caller that wants it moved
// hides it first or forces the move.
void TGrid::PlaceEditor(bool force) {
    TGEdit* e = Editor();
    if (!e || !e->Widget() || rows_ <= 0 || rowHeight_ == 0 || columnWidth_ == 0) return;
    if (!force && e->Widget()->isVisible()) return;
    const int32_t y = static_cast<int32_t>(currentOffset_) * rowHeight_;
    if (font_) e->Widget()->setFont(*font_);
    e->SetWindowPos(editorLeft_, y, columnWidth_ - 1, rowHeight_ - 1, 0);
    e->Widget()->show();
    e->Widget()->raise();
}

// Derives the sizes still missing from the editor and its font and then lays out the whole grid.
// It runs from CompleteSetup, after notPainted_ has been cleared; otherwise AdjustGeometry would
// stop early.
void TGrid::Relayout() {
    if (reqW_ == -1) {
        reqW_ = Attr().w;
        reqH_ = Attr().h;
        reqX_ = Attr().x;
        reqY_ = Attr().y;
    }
    if (rowHeight_ > reqH_) rowHeight_ = reqH_;
    if (TGEdit* e = Editor()) {
        if (!e->IsCreated()) e->Create();
        // An editor that no template sized (the grid made it itself) is a line of
        // the grid's font high and ten characters wide.
        const QFontMetrics metrics(font_ ? *font_ : GetFont());
        const int editorHeight = e->Height() > 0 ? e->Height() : metrics.height() + 2;
        const int editorWidth = e->Width() > 0 ? e->Width() : metrics.averageCharWidth() * 10;
        // The row is one pixel higher than the editor to leave room for the grid line. A height
        // set earlier through SetRowHeight is kept.
        if (rowHeight_ == 0) SetRowHeight(editorHeight + 1, false);
        editorLeft_ = 1;
        if (columnWidth_ == 8) columnWidth_ = editorWidth + 1;
        // PlaceEditor works in coordinates of the cell area, so the editor must be a child of the
        // grid's widget.
        if (e->Widget() && Widget() && e->Widget()->parentWidget() != Widget()) {
            e->Widget()->setParent(Widget());
            if (font_) e->Widget()->setFont(*font_);
        }
        HideEditor();
    }
    if (rowHeight_ == 0) rowHeight_ = 16;
    contentWidth_ = columns_ * columnWidth_ + 1;
    if (vBar_) {
        vBar_->SetRange((declaredRows_ >= 0 ? declaredRows_ : rows_) - 1);
        vBar_->SetPosition(CurrentRow());
    }
    if (hBar_) {
        hBar_->SetLineStep(HorizontalBaseUnit());
        hBar_->SetPosition(hOffset_);
    }
    if (frame_->Widget()) frame_->Widget()->lower();
    SetGridPos(reqX_, reqY_, reqW_, reqH_, SWP_NOZORDER);
    // Needs cellWidth_ without bars and titles, which the layout just above has computed.
    if ((flags_ & kGridFillWidth) && columns_ >= 1) FitColumnsToWidth(columns_);
}

// AdjustGeometry rewrites the four values in place from the requested outer rectangle to that of
// the cells, and the widget itself then gets the latter.
void TGrid::SetGridPos(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    AdjustGeometry(x, y, cx, cy, flags);
    SetWindowPos(x, y, cx, cy, flags);
}

// Remembers the requested rectangle, splits it among titles, bars, frame and cells, and hands back
// the cells' part in its arguments. Under SWP_NOMOVE or SWP_NOSIZE the remembered position or size
// stands in for the argument.
void TGrid::AdjustGeometry(int32_t& x, int32_t& y, int32_t& cx, int32_t& cy, uint32_t flags) {
    const bool hasSize = !(flags & SWP_NOSIZE), hasPos = !(flags & SWP_NOMOVE);
    if (reqW_ == -1) return;
    if (hasPos) {
        reqX_ = x;
        reqY_ = y;
    }
    if (hasSize) {
        reqW_ = cx;
        reqH_ = cy;
    }
    cellWidth_ = reqW_;
    cellHeight_ = reqH_;
    // Before the first paint the raw size is enough; the widget gets the whole rectangle until the
    // set-up lays out the parts.
    if (notPainted_) return;
    const int sb = ScrollBarExtent();
    const int32_t oldTop = topRow_, oldPage = pageRows_;
    cellX_ = reqX_;
    cellY_ = reqY_;
    const int rbw = rowBar_ ? rowBar_->Width() : 0;
    const int th = title_ ? title_->Height() : 0;
    if (rowBar_) {
        // Neighbouring parts overlap by one pixel so that they share a border line. With a width
        // of 300, row titles of 40 and a bar extent of 16, the cells get 300 - 39 - 14 = 247.
        cellX_ += rbw - 1;
        cellWidth_ -= rbw - 1;
    }
    if (title_) {
        cellY_ += th - 1;
        cellHeight_ -= th - 1;
    }
    if (vBar_) cellWidth_ -= sb - 2;
    if (hBar_) cellHeight_ -= sb - 2;
    // The view was scrolled and now has more room than content; ScrollByX limits the result to 0,
    // so the first column returns to the left edge.
    if (contentWidth_ < cellWidth_ && hOffset_ > 0) ScrollByX(contentWidth_ - cellWidth_);
    if (hBar_) {
        if (contentWidth_ > cellWidth_) {
            hBar_->EnableWindow(true);
            hAutoHidden_ = false;
        } else {
            if (flags_ & kGridDisableH) hBar_->EnableWindow(false);
            if (flags_ & kGridAutoHideH) {
                hAutoHidden_ = true;
                // Gives back the height taken for the bar above, which must happen before the rows
                // are counted.
                cellHeight_ += sb - 2;
            }
        }
    }
    if (cellHeight_ > 0 && rowHeight_ > 0) {
        if (rowHeight_ > cellHeight_) rowHeight_ = std::max(cellHeight_, 2);
        drawnRows_ = SetVisibleRows(cellHeight_ / rowHeight_);
        // All declared rows fit, so the vertical bar is not needed. The page is cut to the row
        // count: 4 rows in room for 10 give a page of 4, and nothing is drawn or scrolled beyond
        // them.
        if (declaredRows_ > 0 && declaredRows_ <= pageRows_) {
            if (vBar_) {
                if (flags_ & kGridDisableV) vBar_->EnableWindow(false);
                if (flags_ & kGridAutoHideV) {
                    vAutoHidden_ = true;
                    cellWidth_ += sb - 2;
                }
            }
            pageRows_ = drawnRows_ = declaredRows_;
            if (vBar_) vBar_->SetPage(pageRows_);
        } else if (vBar_) {
            vBar_->EnableWindow(true);
            vAutoHidden_ = false;
        }
        if (pageRows_ < 1) pageRows_ = 1;
        if (drawnRows_ < 1) drawnRows_ = 1;
        // A new page size can leave the cursor outside the page. Going to row 0 and back lets
        // MoveCursor choose the top row anew: with 20 rows, the cursor on row 8 and the page cut
        // from 10 to 5, row 8 becomes the top row.
        if (pageRows_ != oldPage && oldPage > 0 && rows_ > 0) {
            const int32_t row = CurrentRow();
            MoveCursor(0, true);
            MoveCursor(row, true);
        }
        if (flags_ & kGridWholeRows)
            cellHeight_ = pageRows_ * rowHeight_ + 1;
        else
            cellHeight_ += 1;
    }
    if (flags_ & kGridNarrowToContent) cellWidth_ = std::min(cellWidth_, contentWidth_);
    // The outer size really used, which may differ from the request. The frame is drawn to it and
    // ShrinkToColumns works from it.
    laidOutWidth_ = cellWidth_ + (rowBar_ ? rbw - 1 : 0) + (VerticalBarShown() ? sb - 1 : 0);
    laidOutHeight_ = cellHeight_ + (title_ ? th - 1 : 0) + (HorizontalBarShown() ? sb - 1 : 0);
    cellWidth_ = std::max(cellWidth_, 0);
    cellHeight_ = std::max(cellHeight_, 0);
    laidOutWidth_ = std::max(laidOutWidth_, 0);
    laidOutHeight_ = std::max(laidOutHeight_, 0);

    // The parts are shown only while the grid is, or laying out a hidden grid would make its bars
    // and titles appear alone.
    const bool visible = Widget() && !Widget()->isHidden();
    auto place = [&](Window* part, int px, int py, int pw, int ph, bool show) {
        if (!part || !part->Widget()) return;
        part->SetWindowPos(px, py, pw, ph, SWP_NOZORDER);
        if (Widget()) part->Widget()->stackUnder(Widget());
        part->Widget()->setVisible(show && visible);
    };
    place(frame_, reqX_, reqY_, laidOutWidth_, laidOutHeight_, true);
    if (frame_->Widget()) frame_->Widget()->lower();
    place(title_, cellX_, reqY_, cellWidth_, th, true);
    if (rowBar_) {
        place(rowBar_, reqX_, cellY_, rbw, cellHeight_, true);
        rowBar_->Invalidate();
    }
    place(vBar_, cellX_ + cellWidth_ - 1, cellY_, sb, cellHeight_, VerticalBarShown());
    if (hBar_) {
        place(hBar_, cellX_, cellY_ + cellHeight_ - 1, cellWidth_, sb, HorizontalBarShown());
        UpdateHScrollRange();
    }
    // From here the caller's rectangle is that of the cells; reqX_ to reqH_ keep the outer one for
    // the next layout.
    x = cellX_;
    y = cellY_;
    cx = cellWidth_;
    cy = cellHeight_;
    if (frame_) frame_->Invalidate();
    if (topRow_ != oldTop || pageRows_ != oldPage) ViewChanged();
}

// To be called when the content width has changed. If an auto-hiding bar has to appear or go, the
// cell height changes as well, so the whole layout is run; it updates the bar's range itself,
// hence the early return.
void TGrid::UpdateHScroll() {
    if (hBar_ && !notPainted_) {
        const bool wide = contentWidth_ > cellWidth_ + (hAutoHidden_ ? 0 : 0);
        const bool shown = HorizontalBarShown();
        if ((flags_ & kGridAutoHideH) && wide != shown) {
            SetGridPos(reqX_, reqY_, reqW_, reqH_, SWP_NOZORDER);
            return;
        }
        hBar_->EnableWindow(wide || !(flags_ & kGridDisableH));
    }
    UpdateHScrollRange();
}

void TGrid::UpdateHScrollRange() {
    if (!hBar_) return;
    hBar_->SetRange(contentWidth_ - cellWidth_ - 1);
    hBar_->SetPage(cellWidth_);
    hBar_->SetPosition(hOffset_);
}

// A negative value turns on row numbering; 0 turns it off and keeps the width; a positive value
// sets the width in characters.
void TGrid::SetRowTitleWidth(int32_t characters) {
    if (!rowBar_) return;
    if (characters < 0) {
        rowBar_->SetNumbering(true);
        return;
    }
    rowBar_->SetNumbering(false);
    if (characters > 0) rowBar_->SetWidthChars(characters);
}

// Finishes what had to wait for the first paint. The order matters: Relayout measures with the
// font, and activating a column needs the editor's parent and the cell sizes from Relayout.
void TGrid::CompleteSetup() {
    CreateFont();
    Relayout();
    if (pending_ && currentColumn_) ActivateColumn(currentColumn_);
    // Setup alone leaves pending_ at 1, which activates the cell without taking the keys. A focus
    // message or a further SetCurrentCell before the first paint raises it, and then the grid
    // takes them.
    if (pending_ > 1) {
        if (TGEdit* e = GetEditor(); e && e->IsWindowVisible())
            e->SetFocus();
        else
            SetFocus();
    }
    pending_ = 0;
}

// ---------------------------------------------------------------------------
// Painting.

void TGrid::PaintCells(QPainter& p, const QRect& update) {
    if (notPainted_) {
        // Cleared before CompleteSetup, because the layout and the editor calls in it do nothing
        // useful while it is set. The cells are drawn by the paint that the Invalidate below asks
        // for.
        notPainted_ = false;
        p.fillRect(update, GridColor(emptyColor_));
        CompleteSetup();
        Invalidate();
        return;
    }
    p.setClipRect(update);
    TGEdit* editor = Editor();
    if (!editor) {
        p.fillRect(update, GridColor(emptyColor_));
        return;
    }
    p.setFont(GetFont());
    const QRect area(0, 0, cellWidth_, cellHeight_);
    for (int32_t k = 0; k < drawnRows_; ++k) {
        int32_t row = topRow_ + k;
        const int32_t y = k * rowHeight_;
        if (row >= rows_) {
            bool more = false;
            if (declaredRows_ < 0) {
                int32_t asked = row;
                if (MayAddRow(asked)) {
                    // Each granted row is counted at once, so GetCell is asked further down only
                    // for rows that exist.
                    SetUsedRows(row + 1);
                    more = true;
                }
            }
            if (!more) {
                p.fillRect(QRect(0, y, cellWidth_, cellHeight_ - y), GridColor(emptyColor_));
                break;
            }
        }
        if (y > update.bottom() || y + rowHeight_ < update.top()) continue;
        for (int32_t i = 1; i <= columns_; ++i) {
            // A cell starts one pixel right of its column line and is one narrower than the
            // column: at width 80, unscrolled, column 3 has its line at 160 and its cell from 161
            // up to 240.
            const int32_t x = 1 + (i - 1) * columnWidth_ - hOffset_;
            if (x + columnWidth_ - 1 <= 0) continue;
            if (x >= cellWidth_) break;
            const RECT cell{x, y, x + columnWidth_ - 1, y + rowHeight_ - 1};
            if (!QRectFromRect(cell).intersects(update)) continue;
            // Cells of state kCellNone show as bare ground, and GetCell is not asked for them.
            if (CellState(row, i) == kCellNone)
                p.fillRect(QRectFromRect(cell), GridColor(emptyColor_));
            else
                editor->PaintCell(p, cell, i, GetCell(row, i), alignment_);
        }
    }
    // The x of the line that closes the last column. Three columns of 80 have a content width of
    // 241, which gives 240 when unscrolled.
    const int32_t right = std::max(contentWidth_ - hOffset_ - 1, 0);
    if (right < cellWidth_) {
        p.fillRect(QRect(right, 0, cellWidth_ - right, cellHeight_), GridColor(emptyColor_));
        p.setPen(GridColor(GridSysColor(kColorWindowFrame)));
        p.drawLine(right, 0, right, cellHeight_ - 2);
    }
    p.setPen(GridColor(gridLineColor_));
    const int32_t shownRows = std::min(drawnRows_, std::max(rows_ - topRow_, 0));
    for (int32_t k = 1; k <= shownRows && k < drawnRows_ + 1; ++k) {
        // The line takes the last pixel row of each row, which the cells leave free: 19, 39 and so
        // on at height 20.
        const int32_t y = k * rowHeight_ - 1;
        if (k < drawnRows_ || k == shownRows)
            p.drawLine(0, y, std::min(cellWidth_ - 2, right - 1), y);
    }
    for (int32_t i = 1; i <= columns_; ++i) {
        const int32_t x = (i - 1) * columnWidth_ - hOffset_;
        if (x >= 0 && x < cellWidth_) p.drawLine(x, 0, x, cellHeight_ - 2);
    }
    (void)area;
}

// ---------------------------------------------------------------------------
// Cursor movement.

void TGrid::ScrollCellsBy(int32_t dy) {
    Invalidate();
    if (TGEdit* e = Editor(); e && e->Widget() && e->Widget()->isVisible())
        e->Widget()->move(e->Widget()->x(), e->Widget()->y() + dy);
}

// Moves the cursor to a row, scrolls if needed and returns the distance moved. 0 means that it
// stayed: same row, no rows, or an entry that could not be stored. With reload false the caller
// has to bring the editor to the new row.
int32_t TGrid::MoveCursor(int32_t row, bool reload) {
    int32_t target = row;
    if (target >= rows_) {
        if (declaredRows_ < 0) {
            // MayAddRow may change the number it gets, and the cursor then goes to that row. If it
            // refuses, the last row is the target, or nothing happens when the cursor is there
            // already.
            int32_t asked = target;
            if (MayAddRow(asked)) {
                target = asked;
                SetUsedRows(target + 1);
            } else {
                if (CurrentRow() >= rows_ - 1) return 0;
                target = rows_ - 1;
            }
        } else {
            target = rows_ - 1;
        }
    }
    if (target < 0) target = 0;
    if (rows_ <= 0) return 0;
    const int32_t old = CurrentRow();
    const int32_t delta = target - old;
    if (delta == 0) {
        // In mode 3 arriving on the same row again toggles its selection, as SelectRow clears a
        // row that is selected.
        if (selectionMode_ == 3)
            SelectRow(old);
        else if (flags_ & kGridAutoCommit)
            CommitCell();
        return 0;
    }
    // Must come before currentOffset_ changes, since StoreEditor writes to CurrentRow(). An entry
    // that is refused keeps the cursor where it is.
    if (!CommitCell()) return 0;
    if (rowBar_) rowBar_->InvalidateTitle(static_cast<int32_t>(currentOffset_));
    if (TGEdit* e = Editor(); e && currentColumn_) e->SetText("");
    const int32_t oldTop = topRow_;
    const int32_t newOffset = static_cast<int32_t>(currentOffset_) + delta;
    if (newOffset < 0 || newOffset >= pageRows_) {
        // One row past the page scrolls by one; other moves off the page scroll by the whole
        // distance, so the cursor keeps its height. With a page of 10, going from offset 3 by 10
        // rows moves the top by 10 and leaves the offset at 3.
        int32_t top = topRow_ + (newOffset == pageRows_ ? 1 : delta);
        if (declaredRows_ > 0) top = std::min(top, rows_ - pageRows_);
        topRow_ = std::max(top, 0);
    }
    // Computed from the absolute row, because the limits on topRow_ may have scrolled less than
    // asked.
    int32_t offset = old + delta - topRow_;
    if (offset < 0)
        offset = 0;
    else if (offset >= pageRows_)
        offset = std::max(drawnRows_ - 1, 0);
    currentOffset_ = static_cast<uint32_t>(offset);
    if (topRow_ != oldTop) {
        ScrollCellsBy((oldTop - topRow_) * rowHeight_);
        if (rowBar_) rowBar_->Invalidate();
    }
    if (vBar_) vBar_->SetPosition(CurrentRow());
    if (topRow_ == oldTop && rowBar_) rowBar_->InvalidateTitle(offset);
    if (currentColumn_ && reload) {
        // Changing rows must not scroll sideways; ShowEditor skips its horizontal scrolling while
        // this is set.
        keepScroll_ = true;
        RestoreColumn();
        keepScroll_ = false;
    }
    if (listMode_) ListModeFocus();
    if (topRow_ != oldTop) ViewChanged();
    if (CurrentRow() != old) {
        // Reported after the position, bar and editor are up to date, so an override sees the new
        // state.
        CurrentRowChanged(CurrentRow(), old);
        if (selectionMode_ == 3) SelectRow(CurrentRow());
    }
    return delta;
}

int32_t TGrid::MoveBy(int32_t delta, bool reload) {
    return MoveCursor(CurrentRow() + delta, reload);
}

void TGrid::GoHome() {
    MoveCursor(0, true);
    FocusFirstColumn();
}

// Here the column counts from 0, while currentColumn_ counts from 1. A negative row or column
// leaves that part as it is.
void TGrid::SetCurrentCell(int32_t row, int32_t column) {
    if (column >= 0) currentColumn_ = column + 1;
    // Nothing can be shown yet, so the wish is noted and counted; CompleteSetup carries it out.
    if (notPainted_) {
        if (row >= 0) currentOffset_ = static_cast<uint32_t>(row);
        ++pending_;
        return;
    }
    // No reload here, as the editor is loaded by ActivateColumn just below.
    if (row >= 0) MoveCursor(row, false);
    if (currentColumn_) ActivateColumn(currentColumn_);
}

void TGrid::ListModeFocus() {
    if (vBar_ && Parent()) vBar_->SetFocus();
}

// ---------------------------------------------------------------------------
// Columns.

bool TGrid::ActivateColumn(int32_t column, bool force) {
    TGEdit* e = Editor();
    bool ok = (force || IsWindowEnabled()) && column >= 1 && column <= columns_ && e;
    if (ok && !force) ok = e->IsCreated() && e->IsWindowEnabled() && (e->GetStyle() & WS_TABSTOP);
    if (ok && !force) {
        const int32_t state = CellState(CurrentRow(), column);
        ok = state != kCellReadOnly && state != kCellNone;
    }
    // Stores the old cell only once the new one is known to be allowed. holder_->column still
    // names the old column here, so it may not change before this line.
    if (ok) ok = CommitCell();
    if (!ok) {
        if (listMode_) ListModeFocus();
        return false;
    }
    holder_->column = column;
    currentColumn_ = column;
    // The editor is hidden while it moves to its new cell. A hidden widget
    // with the keys hands them on to the window's next control (a dialog's OK
    // button, say): the next text typed would go there and the next Enter
    // would end the dialog. So the grid holds them during the move and gives
    // them back to the editor once it shows again. Only the move holds them:
    // an editor hidden for good (its page of the window goes, Tab leaves the
    // grid) lets them go on as always.
    const bool hold = !g_keysHeldBy && HasKeys(e->Widget()) && Widget() && Widget()->isVisible() &&
                      Widget()->isEnabled();
    if (hold) {
        g_keysHeldBy = this;
        Widget()->setFocus(Qt::OtherFocusReason);
    }
    // PlaceEditor(false) does not move a visible editor, so it has to be hidden first.
    HideEditor();
    editorLeft_ = (column - 1) * columnWidth_ - hOffset_ + 1;
    PlaceEditor(false);
    ShowEditor(e);
    if (hold) {
        g_keysHeldBy = nullptr;
        // The keys go back only if the grid still has them; a handler that ran during the move may
        // have given them to another control.
        if (e->Widget() && e->Widget()->isVisible() &&
            Widget()->window()->focusWidget() == Widget())
            e->Widget()->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Having no current column counts as success, as there is nothing to bring back.
bool TGrid::ReactivateColumn() {
    return currentColumn_ == 0 || ActivateColumn(currentColumn_);
}

// Tries the columns in turn and so passes over read-only ones. If the present entry cannot be
// stored, ActivateColumn fails for each column and the editor stays put.
bool TGrid::FocusFirstColumn() {
    for (int32_t c = 1; c <= columns_; ++c)
        if (ActivateColumn(c)) return true;
    return false;
}

bool TGrid::FocusLastColumn() {
    for (int32_t c = columns_; c >= 1; --c)
        if (ActivateColumn(c)) return true;
    return false;
}

bool TGrid::FocusNextColumn() {
    const int32_t from = (currentColumn_ >= 1 && currentColumn_ <= columns_) ? currentColumn_ : 1;
    for (int32_t c = from + 1; c <= columns_; ++c)
        if (ActivateColumn(c)) return true;
    return false;
}

bool TGrid::FocusPrevColumn() {
    const int32_t from =
        (currentColumn_ >= 1 && currentColumn_ <= columns_) ? currentColumn_ : columns_;
    for (int32_t c = from - 1; c >= 1; --c)
        if (ActivateColumn(c)) return true;
    return false;
}

// Brings the editor back to the current column or else to the nearest that takes it, left before
// right: from 3 of 5 the order is 3, 2, 4, 1, 5. A failed try leaves currentColumn_ unchanged, so
// the distances stay valid.
bool TGrid::RestoreColumn() {
    if (ActivateColumn(currentColumn_)) return true;
    for (int32_t d = 1; d <= columns_; ++d) {
        if (currentColumn_ - d >= 1 && ActivateColumn(currentColumn_ - d)) return true;
        if (currentColumn_ + d <= columns_ && ActivateColumn(currentColumn_ + d)) return true;
    }
    return false;
}

void TGrid::ShowEditor(TGEdit* editor) {
    if (notPainted_ || !holder_ || editor != holder_->editor) return;
    if (!keepScroll_) {
        // Scrolls just far enough to show the whole column. With editorLeft_ 241, width 80 and 300
        // pixels of cells the right edge is at 320, so the view moves by 20 and the editor goes to
        // 221.
        const int32_t right = editorLeft_ - 1 + columnWidth_;
        if (right > cellWidth_)
            ScrollByX(right - cellWidth_);
        else if (editorLeft_ - 1 < 0)
            ScrollByX(editorLeft_ - 1);
    }
    LoadEditor();
}

// Shows the stored value in the editor. An entry not yet stored is lost here, which is why
// ActivateColumn commits first.
void TGrid::LoadEditor() {
    TGEdit* e = GetEditor();
    if (!e) return;
    e->SetModified(false);
    if (CurrentRow() < rows_ && holder_->column <= columns_)
        e->Transfer(const_cast<void*>(GetCell(CurrentRow(), holder_->column)),
                    GridTransfer::SetData);
    e->SelectAll();
    CtlColor();
    PlaceEditor(false);
}

// Colours the editor like the cell it covers. Selection colours come first, then those from
// CellColors, then the editor's own.
void TGrid::CtlColor() {
    TGEdit* e = GetEditor();
    if (!e || !e->Widget()) return;
    const int32_t row = CurrentRow();
    uint32_t text = e->GetTextColor();
    uint32_t background = e->IsWindowEnabled() ? e->GetBackground() : 0xE8E8E8;
    if (IsRowSelected(row)) {
        text = selText_;
        background = selBackground_;
    } else {
        uint32_t t = 0, b = 0;
        if (CellColors(row, holder_->column, t, b)) {
            text = t;
            background = b;
        }
    }
    QPalette palette = e->Widget()->palette();
    palette.setColor(QPalette::Base, GridColor(background));
    palette.setColor(QPalette::Text, GridColor(text));
    e->Widget()->setPalette(palette);
}

// Keeps the offset between 0 and the part of the content that does not fit. With content 500,
// cells 300 and offset 150, a delta of 100 gives 200, and the editor moves 50 left rather than
// 100.
void TGrid::ScrollByX(int32_t delta) {
    const int32_t old = hOffset_;
    int32_t offset = old + delta;
    if (offset < 0 || contentWidth_ <= cellWidth_) offset = 0;
    offset = std::min(offset, std::max(contentWidth_ - cellWidth_, 0));
    hOffset_ = offset;
    editorLeft_ += old - offset;
    if (old != offset) {
        Invalidate();
        if (TGEdit* e = Editor(); e && e->Widget() && e->Widget()->isVisible())
            e->Widget()->move(editorLeft_, e->Widget()->y());
    }
    if (title_) title_->Invalidate();
    if (hBar_) hBar_->SetPosition(hOffset_);
}

void TGrid::ScrollToX(int32_t x) {
    ScrollByX(x - hOffset_);
}

// ---------------------------------------------------------------------------
// The editing cycle.

bool TGrid::ValidateEditor() {
    TGEdit* e = GetEditor();
    if (!e || !e->IsModified()) return true;
    // Validation may move the focus, for instance by showing a message. While this is set
    // EditorChanged does nothing, so no second commit starts inside the first.
    validating_ = true;
    const bool ok = e->Validate(true);
    validating_ = false;
    return ok;
}

// Writes the editor's text to the current cell. True also means that there was nothing to store;
// false means that the entry was refused and stays in the editor. Without validate, an unmodified
// text is stored as well and neither ValidateEditor nor AcceptCell is asked.
bool TGrid::StoreEditor(bool validate) {
    TGEdit* e = GetEditor();
    const int32_t row = CurrentRow();
    if (!e || rows_ <= 0 || row >= rows_) return true;
    const int32_t column = holder_->column;
    const int32_t state = CellState(row, column);
    if (state == kCellReadOnly || state == kCellNone) return true;
    if (validate) {
        if (!e->IsModified()) return true;
        if (!ValidateEditor()) return false;
    }
    const int32_t size = e->Transfer(nullptr, GridTransfer::SizeData);
    // One zero byte more than the editor asks for, so a text filling the whole size still ends.
    std::vector<char> buffer(static_cast<size_t>(std::max(size, 1)) + 1, '\0');
    // A text that does not read as a value stores nothing: the cell keeps its value.
    validating_ = true;
    const int32_t got = e->Transfer(buffer.data(), GridTransfer::GetData);
    validating_ = false;
    if (got == 0) return false;
    if (validate && !AcceptCell(row, column, buffer.data())) return false;
    SetCell(row, column, buffer.data());
    CellStored(row, column, buffer.data());
    // Cleared before InvalidateCell, which loads the editor again from GetCell and so shows the
    // value as it was stored.
    e->SetModified(false);
    InvalidateCell(row, column);
    return true;
}

bool TGrid::CommitCell() {
    return StoreEditor(true);
}

// An entry that cannot be stored keeps the window from closing; a stored one is shown again in its
// cell.
bool TGrid::CanClose() {
    if (IsEditorModified()) {
        if (!CommitCell()) return false;
        RestoreColumn();
    }
    return true;
}

// With kGridAutoCommit, stores a modified entry and loads the cell again. A refused entry stays in
// the editor.
void TGrid::EditorChanged(TGEdit* editor) {
    // The keys held by the grid while the editor moves are no leaving of the
    // cell.
    if (!(flags_ & kGridAutoCommit) || validating_ || g_keysHeldBy == this || editor != Editor())
        return;
    if (editor->IsModified() && CommitCell()) RestoreColumn();
}

void TGrid::EditorFocused(TGEdit* editor) {
    if (notPainted_ || editor != Editor()) return;
    PlaceEditor(false);
    // Entering a cell offers its whole text for replacement.
    if (!editor->IsModified()) editor->SetSelection(0, -1);
}

bool TGrid::StepEditorValue(int direction, bool large, int32_t count) {
    TGEdit* e = GetEditor();
    // A step of 0 only asks whether this editor can step at all; false tells the caller that
    // nothing was handled.
    if (!e || !e->StepValue(0, 0)) return false;
    // A typed entry is stored first so that the step starts from it. If it is refused, the call
    // still counts as handled, though no step is made.
    if (e->IsModified() && !CommitCell()) return true;
    // One count is 10 steps, or 100 for a large one: a count of 3 gives 30 or 300.
    e->StepValue(direction, count * (large ? 100 : 10));
    Invalidate();
    RestoreColumn();
    return true;
}

// ---------------------------------------------------------------------------
// Row selection.

bool TGrid::IsRowSelected(int32_t row) const {
    switch (selectionMode_) {
    case 1:
    case 3:
        return !selection_.empty() && selection_[0] == row && row >= 0;
    // The binary search needs selection_ in ascending order, which ChangeSelection keeps.
    case 2:
        return std::binary_search(selection_.begin(), selection_.end(), row);
    default:
        return false;
    }
}

bool TGrid::SelectRow(int32_t row) {
    if (selectionMode_ == 0) return false;
    const bool changed = ChangeSelection(row);
    // The editor lies over the current row and has colours of its own, so it has to be coloured
    // again when the selection changes.
    if (changed) CtlColor();
    return changed;
}

// Toggles a row. In the single modes, choosing 7 while 4 is selected reports 4 off and 7 on;
// choosing 7 again reports 7 off and leaves none. A negative row takes the selection off the old
// row.
bool TGrid::ChangeSelection(int32_t row) {
    if (selectionMode_ == 1 || selectionMode_ == 3) {
        if (row >= rows_ && row >= 0) return false;
        const int32_t old = selection_[0];
        if (old == row) {
            selection_[0] = -1;
            InvalidateRow(row);
            RowSelected(row, false);
            return true;
        }
        // Cleared before the report, so IsRowSelected already answers false for the old row inside
        // RowSelected.
        selection_[0] = -1;
        if (old >= 0) {
            InvalidateRow(old);
            RowSelected(old, false);
        }
        selection_[0] = row;
        InvalidateRow(row);
        if (row >= 0) RowSelected(row, true);
        return true;
    }
    auto it = std::lower_bound(selection_.begin(), selection_.end(), row);
    if (it != selection_.end() && *it == row) {
        selection_.erase(it);
        InvalidateRow(row);
        RowSelected(row, false);
        return true;
    }
    selection_.push_back(row);
    InvalidateRow(row);
    RowSelected(row, true);
    if (static_cast<int32_t>(selection_.size()) >= selectionCapacity_) selectionCapacity_ += 10;
    // Restores the order that lower_bound above and IsRowSelected depend on.
    std::sort(selection_.begin(), selection_.end());
    return true;
}

// Exchanges the values of two rows, column by column. The selection holds row numbers and does not
// move with the values. Nothing happens if a row is out of range or the present entry cannot be
// stored.
void TGrid::SwapRows(int32_t a, int32_t b) {
    if (a == b || a < 0 || b < 0) return;
    if (declaredRows_ > 0 && (a >= declaredRows_ || b >= declaredRows_)) return;
    if (a >= rows_ || b >= rows_ || !Editor() || !CommitCell()) return;
    const int32_t size = Editor()->Transfer(nullptr, GridTransfer::SizeData);
    for (int32_t c = 1; c <= columns_; ++c) {
        // Both values are copied before either is written, since GetCell returns a pointer and the
        // first SetCell could change what it points to.
        std::vector<char> va(static_cast<size_t>(size) + 1, '\0'), vb(va.size(), '\0');
        if (editorKind_ == kEditorText) {
            const auto* ta = static_cast<const char*>(GetCell(a, c));
            const auto* tb = static_cast<const char*>(GetCell(b, c));
            // A null text counts as empty. The copy stops at size characters and the extra zero
            // byte ends it.
            std::strncpy(va.data(), ta ? ta : "", static_cast<size_t>(size));
            std::strncpy(vb.data(), tb ? tb : "", static_cast<size_t>(size));
        } else {
            std::memcpy(va.data(), GetCell(a, c), static_cast<size_t>(size));
            std::memcpy(vb.data(), GetCell(b, c), static_cast<size_t>(size));
        }
        SetCell(a, c, vb.data());
        SetCell(b, c, va.data());
    }
    InvalidateRow(a);
    InvalidateRow(b);
    // The current cell may be in one of the two rows, so the editor is loaded again.
    RestoreColumn();
}

// ---------------------------------------------------------------------------
// Focus, scroll bars and the window's messages.

LRESULT TGrid::EvSetFocus(WPARAM, LPARAM) {
    // Holding the keys while the editor moves: it takes them back once it
    // shows in its new cell.
    if (g_keysHeldBy == this) {
        DefaultProcessing();
        return 0;
    }
    if (notPainted_) {
        // No cell was asked for, so none is made current; the count below still records that the
        // focus came.
        if (pending_ == 0) currentColumn_ = 0;
        ++pending_;
        return 0;
    }
    // The grid passes the keys on to its editor. If the editor is hidden, its column is activated
    // first; without a current column, the first one that accepts it is used.
    if (currentColumn_ && Editor() && Editor()->IsWindowVisible())
        Editor()->SetFocus();
    else if (currentColumn_)
        ActivateColumn(currentColumn_) && (Editor()->SetFocus(), true);
    else
        FocusFirstColumn();
    InvalidateRow(CurrentRow());
    DefaultProcessing();
    return 0;
}

LRESULT TGrid::EvKillFocus(WPARAM, LPARAM) {
    // Drops what was waiting for the first paint, so a grid that lost the focus by then does not
    // take it back.
    pending_ = 0;
    DefaultProcessing();
    return 0;
}

LRESULT TGrid::EvGridFocus(WPARAM, LPARAM) {
    SetFocus();
    return 0;
}

// Frame, titles and bars are placed beside the grid's widget, not inside it, so they do not hide
// along with it. A bar that the layout hid stays hidden when the grid shows.
LRESULT TGrid::EvShowWindow(WPARAM wParam, LPARAM) {
    DefaultProcessing();
    const bool show = wParam != 0;
    for (Window* part : std::initializer_list<Window*>{frame_, rowBar_, title_})
        if (part && part->Widget()) part->Widget()->setVisible(show);
    if (vBar_ && vBar_->Widget()) vBar_->Widget()->setVisible(show && !vAutoHidden_);
    if (hBar_ && hBar_->Widget()) hBar_->Widget()->setVisible(show && !hAutoHidden_);
    return 0;
}

LRESULT TGrid::EvNextControl(WPARAM wParam, LPARAM) {
    // The control may have gone while the message waited: only a present child
    // of the dialog takes the focus.
    auto* window = reinterpret_cast<Window*>(wParam);
    if (!Parent()) return 0;
    // The pointer from the message is only compared with the present children and not followed
    // until it matches one.
    for (Window* w : Parent()->Children())
        if (w == window) {
            w->SetFocus();
            break;
        }
    return 0;
}

LRESULT TGrid::EvScroll(WPARAM wParam, LPARAM lParam) {
    // The handle in lParam names the bar that sent the message; if it is not a GScroll the message
    // is ignored. The low word of wParam is the action, the high word the position, which
    // therefore has 16 bits.
    auto* bar = dynamic_cast<GScroll*>(Window::FromHandle(LParamToHandle(lParam)));
    if (bar) bar->Action(LOWORD(wParam), static_cast<int32_t>(HIWORD(wParam)));
    return 0;
}
