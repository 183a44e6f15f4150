// TGrid: the keys, the mouse (clicks, drags and the wheel), and blocks of cells
// copied to and pasted from the clipboard.
#include "uikit/grid/grid.h"

#include "core/strings/non_finite.h"
#include "core/strings/number_format.h"
#include "platform/base/clipboard.h"
#include "platform/qt/keys.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/grid_edit.h"
#include "uikit/grid/grid_p.h"
#include "uikit/dialogs/window_messages.h"

#include <QWidget>

#include <algorithm>
#include <string>

using namespace win;

namespace {

// The one-shot flag shared by all grids: it swallows the click the grid re-sends
// to its editor.
bool g_swallowClick = false;

// A null pointer is allowed and counts as no tab stop, so KeyTab can pass what it finds in the
// child list unchecked.
bool IsTabStop(Window* w) {
    return w && w->IsCreated() && w->IsWindowEnabled() && w->IsWindowVisible() &&
           (w->GetStyle() & WS_TABSTOP);
}

// Line breaks count as blank too, which lets PasteBlock treat a cell text followed by a line end
// as a single value.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// ---------------------------------------------------------------------------
// Keys.

void TGrid::EvKeyDown(UINT key, UINT repeat, UINT) {
    // Without a block, Ctrl+C falls through to OnKey, which does not know the key, and so reaches
    // the default processing.
    if (key == 'C' && (GetKeyState(VK_CONTROL) < 0) && HasBlock()) {
        CopyBlock();
        return;
    }
    // A repeat count of 0 is raised to 1, so the loops and products in the key methods see at
    // least one press.
    if (!OnKey(key, static_cast<int32_t>(std::max<UINT>(repeat, 1)))) DefaultProcessing();
}

// Returns true when the key is used up; false makes EvKeyDown pass it on to the default
// processing. A method that refuses an action, say because the cell's text is invalid, still
// returns true so that the key has no second effect.
bool TGrid::OnKey(UINT key, int32_t count) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
    case VK_TAB:
        return KeyTab(ctrl, shift, count);
    case VK_RETURN:
        return KeyReturn(ctrl, shift, count);
    case VK_ESCAPE:
        return KeyEscape(ctrl, shift, count);
    case VK_PRIOR:
        return KeyPageUp(ctrl, shift, count);
    case VK_NEXT:
        return KeyPageDown(ctrl, shift, count);
    case VK_END:
        return KeyEnd(ctrl, shift, count);
    case VK_HOME:
        return KeyHome(ctrl, shift, count);
    case VK_LEFT:
        return KeyLeft(ctrl, shift, count);
    case VK_RIGHT:
        return KeyRight(ctrl, shift, count);
    case VK_UP:
        return KeyUp(ctrl, shift, count);
    case VK_DOWN:
        return KeyDown(ctrl, shift, count);
    case VK_INSERT:
        return KeyInsert(ctrl, shift, count);
    case VK_DELETE:
        return KeyDelete(ctrl, shift, count);
    default:
        return false;
    }
}

// Plain Escape reaches the parent as a click on its Cancel button. It is posted, not sent, so this
// handler has returned before the parent acts on it.
bool TGrid::KeyEscape(bool ctrl, bool shift, int32_t) {
    if (ctrl || shift) return false;
    if (Parent())
        Parent()->Post(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(IDCANCEL), BN_CLICKED), 0);
    return true;
}

// Ctrl goes to row 0. Otherwise the repeats are folded into one move: 2 presses with 10 rows a
// page move by -20.
bool TGrid::KeyPageUp(bool ctrl, bool, int32_t count) {
    ClearBlock();
    if (ctrl)
        MoveCursor(0, true);
    else
        MoveBy(-(count * pageRows_), true);
    return true;
}

bool TGrid::KeyPageDown(bool ctrl, bool, int32_t count) {
    ClearBlock();
    if (ctrl) {
        // Two moves: with 100 rows and pages of 10 the cursor goes to row 89 first and then to the
        // last row, 99. The callers that pass false as the second argument follow up with another
        // move or choose the column themselves.
        MoveCursor(rows_ - pageRows_ - 1, false);
        MoveCursor(rows_ - 1, true);
    } else {
        MoveBy(count * pageRows_, true);
    }
    return true;
}

// End without Ctrl is left to the default processing. With Ctrl the key is used up even when the
// editor's text is invalid, and the cursor then stays in its cell.
bool TGrid::KeyEnd(bool ctrl, bool, int32_t) {
    if (!ctrl) return false;
    if (ValidateEditor()) FocusLastColumn();
    return true;
}

bool TGrid::KeyHome(bool ctrl, bool, int32_t) {
    if (!ctrl) return false;
    if (ValidateEditor()) FocusFirstColumn();
    return true;
}

// Stops at the first column change that fails, so a long repeat ends at the edge. Shift is
// ignored: the arrow keys drop a block and do not extend one.
bool TGrid::KeyLeft(bool, bool, int32_t count) {
    ClearBlock();
    for (int32_t i = 0; i < count; ++i)
        if (!FocusPrevColumn()) break;
    return true;
}

bool TGrid::KeyRight(bool, bool, int32_t count) {
    ClearBlock();
    for (int32_t i = 0; i < count; ++i)
        if (!FocusNextColumn()) break;
    return true;
}

// Three meanings: without Ctrl the cursor moves; with Ctrl the row itself moves up if
// kGridMoveRows is set, else the value in the editor is stepped up.
bool TGrid::KeyUp(bool ctrl, bool shift, int32_t count) {
    ClearBlock();
    if (!ctrl) {
        MoveBy(-count, true);
        return true;
    }
    if (flags_ & kGridMoveRows) {
        // The cursor follows the row after each swap, so the next pass carries the same row on.
        // From row 2 with a count of 3 there are two swaps, and the loop ends at row 0.
        for (int32_t i = 0; i < count && CurrentRow() >= 1; ++i) {
            SwapRows(CurrentRow() - 1, CurrentRow());
            MoveBy(-1, true);
        }
        return true;
    }
    // The result is handed on: when the value cannot be stepped, the key counts as not handled.
    return StepEditorValue(1, shift, count);
}

bool TGrid::KeyDown(bool ctrl, bool shift, int32_t count) {
    ClearBlock();
    if (!ctrl) {
        MoveBy(count, true);
        return true;
    }
    if (flags_ & kGridMoveRows) {
        // The bound is checked before each swap, so CurrentRow() + 1 is a row of the grid.
        for (int32_t i = 0; i < count && CurrentRow() < rows_ - 1; ++i) {
            SwapRows(CurrentRow(), CurrentRow() + 1);
            MoveBy(1, true);
        }
        return true;
    }
    return StepEditorValue(-1, shift, count);
}

bool TGrid::KeyInsert(bool ctrl, bool, int32_t count) {
    if (!ctrl) return false;
    // The pending text is stored before the rows shift, while the current row is still the one it
    // was typed in. If that fails, nothing is inserted.
    if (!CommitCell()) return true;
    for (int32_t i = 0; i < count; ++i)
        if (!InsertRows(CurrentRow(), 1, false, 0)) break;
    Invalidate();
    RestoreColumn();
    return true;
}

bool TGrid::KeyDelete(bool ctrl, bool, int32_t) {
    if (!ctrl) return false;
    // The row is about to go, so text typed into it must stop counting as an edit before
    // DeleteRows and RestoreColumn run.
    if (TGEdit* e = GetEditor()) e->SetModified(false);
    if (DeleteRows(CurrentRow(), 1)) Invalidate();
    RestoreColumn();
    return true;
}

// The order of the tests sets the priority: Ctrl is left to the default processing, Shift selects
// the row if a selection mode is on, sheetKeys_ comes next, and enterMode_ counts only when none
// of these applied.
bool TGrid::KeyReturn(bool ctrl, bool shift, int32_t count) {
    if (ctrl) return false;
    if (shift && selectionMode_ != 0) {
        SelectRow(CurrentRow());
        return true;
    }
    if (sheetKeys_) {
        if (ValidateEditor()) {
            ClearBlock();
            // In the last row Enter stores the cell where it stands and offers
            // the stored value whole again, so that the next typing replaces
            // it instead of going on behind it.
            const int32_t row = CurrentRow();
            if (MoveBy(count, true) == 0 && CurrentRow() == row && IsEditorModified() &&
                CommitCell())
                RestoreColumn();
        }
        return true;
    }
    switch (enterMode_) {
    // Enter walks through the cells and wraps to the next row. With 3 columns, a count of 2 from
    // column 2 goes to column 3 and then to the first column of the next row. In the last cell
    // both moves fail and the cursor stays.
    case 0:
        if (ValidateEditor())
            for (int32_t i = 0; i < count; ++i)
                if (!FocusNextColumn() && MoveBy(1, false)) FocusFirstColumn();
        return true;
    case 1:
        if (ValidateEditor()) {
            MoveBy(count, false);
            FocusFirstColumn();
        }
        return true;
    // Enter is used up without any effect, so the default processing does not see it either.
    case 3:
        return true;
    default:
        return false;
    }
}

// Ctrl or tabMode_ 2 leaves the grid, tabMode_ 1 walks through the cells row by row, and other
// modes act like the left and right arrows. The key is used up in all cases.
bool TGrid::KeyTab(bool ctrl, bool shift, int32_t count) {
    if (ctrl || tabMode_ == 2) {
        if (!CommitCell() || !Parent()) return true;
        // The next tab stop of the dialog after (or before) the grid.
        const auto& kids = Parent()->Children();
        const auto self = std::find(kids.begin(), kids.end(), this);
        Window* next = nullptr;
        if (self != kids.end()) {
            const auto n = static_cast<std::ptrdiff_t>(kids.size());
            const std::ptrdiff_t at = self - kids.begin();
            // Goes once around the children, leaving out the grid itself. With 5 children and the
            // grid at index 1, Tab tries 2, 3, 4, 0 and Shift+Tab tries 0, 4, 3, 2. Adding n - d
            // instead of subtracting d keeps the index from going negative.
            for (std::ptrdiff_t d = 1; d < n && !next; ++d) {
                Window* w = kids[static_cast<size_t>((at + (shift ? n - d : d)) % n)];
                // The grid's own editor is passed over; otherwise Tab could end up in the very
                // cell it is leaving.
                if (w != Editor() && IsTabStop(w)) next = w;
            }
        }
        if (next) {
            // The keys go on before the editor hides: a hidden editor that
            // still had them would hand them to whatever follows it in the
            // window, the dialog's first control.
            next->SetFocus();
            if (currentColumn_) HideEditor();
        }
        return true;
    }
    if (!ValidateEditor()) return true;
    if (tabMode_ != 1) return shift ? KeyLeft(false, false, count) : KeyRight(false, false, count);
    for (int32_t i = 0; i < count; ++i) {
        if (shift) {
            if (!FocusPrevColumn()) {
                // Before the first cell there is nowhere left to go. Passing true for ctrl takes
                // the branch that leaves the grid, and the remaining repeats are dropped.
                if (!MoveBy(-1, false)) return KeyTab(true, shift, 1);
                FocusLastColumn();
            }
        } else if (!FocusNextColumn()) {
            // Past the last cell Tab goes on to the dialog's next control, so
            // that the grid never keeps the keyboard for itself.
            if (!MoveBy(1, false)) return KeyTab(true, shift, 1);
            FocusFirstColumn();
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Mouse.

void TGrid::EvLButtonDown(UINT keys, const POINT& p) {
    BringWindowToTop();
    OnMouse(keys, p, WM_LBUTTONDOWN, true);
}
void TGrid::EvLButtonUp(UINT keys, const POINT& p) {
    // Cleared before OnMouse, because OnMouse may return at once for a swallowed click and the
    // drag would then go on.
    dragging_ = false;
    OnMouse(keys, p, WM_LBUTTONUP, true);
}
void TGrid::EvLButtonDblClk(UINT keys, const POINT& p) {
    OnMouse(keys, p, WM_LBUTTONDBLCLK, true);
}
void TGrid::EvRButtonDown(UINT keys, const POINT& p) {
    // A right press first acts as a left press, so that the cell under the mouse becomes the
    // current one. Passing false for fromGrid leaves the caret alone, and without MK_LBUTTON in
    // the keys an existing block is kept and no drag starts.
    OnMouse(keys, p, WM_LBUTTONDOWN, false);
    OnMouse(keys, p, WM_RBUTTONDOWN, true);
}
void TGrid::EvRButtonUp(UINT keys, const POINT& p) {
    OnMouse(keys, p, WM_RBUTTONUP, true);
}
void TGrid::EvRButtonDblClk(UINT keys, const POINT& p) {
    OnMouse(keys, p, WM_RBUTTONDBLCLK, true);
}

void TGrid::EvMouseMove(UINT keys, const POINT& p) {
    if (!SetCellCursor(p) && Widget()) Widget()->setCursor(Qt::ArrowCursor);
    OnMouse(keys, p, WM_MOUSEMOVE, true);
}

// Returns false outside the cells, and EvMouseMove then sets the arrow itself. Over the cells the
// text cursor marks the current one, where a click places the caret.
bool TGrid::SetCellCursor(POINT p) {
    const bool insideX = p.x + 1 >= 0 && p.x + 1 < contentWidth_ - hOffset_;
    const int32_t height = (flags_ & kGridWholeRows) ? pageRows_ * rowHeight_ : cellHeight_;
    // The sizes are tested here because both are divisors below.
    if (!insideX || p.y < 0 || p.y >= height || rowHeight_ <= 0 || columnWidth_ <= 0) return false;
    // Columns count from 1. At x = 130 with a scroll offset of 50 and columns 60 wide, 180 / 60 +
    // 1 gives column 4.
    const int32_t column = (p.x + hOffset_) / columnWidth_ + 1;
    const bool onCurrent =
        p.y / rowHeight_ == static_cast<int32_t>(currentOffset_) && column == currentColumn_;
    if (Widget()) Widget()->setCursor(onCurrent ? Qt::IBeamCursor : Qt::ArrowCursor);
    return true;
}

// Just the sign of delta counts: 120 and 240 both move one step. Vertically the current row moves,
// not merely the view. Without the matching scroll bar nothing happens.
void TGrid::WheelLines(bool horizontal, int delta, bool page) {
    if (horizontal) {
        if (!hBar_) return;
        const int32_t step = page ? cellWidth_ : HorizontalBaseUnit();
        ScrollByX(delta > 0 ? -step : step);
        return;
    }
    if (!vBar_) return;
    const int32_t step = page ? pageRows_ : 1;
    MoveBy(delta > 0 ? -step : step, true);
}

bool TGrid::EvMouseWheel(UINT keys, int delta, const POINT& p) {
    if (keys & MK_CONTROL) {
        // The cast to 16 bits keeps the sign of delta in the high word: -120 travels as 65416 and
        // reads as -120 again when taken as a signed word.
        if (Parent())
            Parent()->Post(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<uint16_t>(delta)),
                           MAKELPARAM(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)));
        return true;
    }
    // Alt turns the wheel sideways by posting the turn back to the grid as a horizontal one. The
    // key state is asked for directly because the message's key flags have no bit for Alt.
    if (GetAsyncKeyState(VK_MENU) < 0) {
        Post(WM_MOUSEHWHEEL, MAKEWPARAM(keys, static_cast<uint16_t>(delta)),
             MAKELPARAM(static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)));
        MainFrameMessage(this, WM_ALTKEYTIMER, 100, 0, kMfmPost | kMfmClient);
        return true;
    }
    WheelLines(false, delta, keys & MK_SHIFT);
    return true;
}

bool TGrid::EvMouseHWheel(UINT keys, int delta, const POINT&) {
    WheelLines(true, delta, keys & MK_SHIFT);
    return true;
}

// Common end of the mouse handlers. After the swallow flag it finds the cell under the point, then
// handles a drag or a left press; other messages go no further.
void TGrid::OnMouse(UINT keys, POINT point, UINT msg, bool fromGrid) {
    if (g_swallowClick) {
        g_swallowClick = false;
        return;
    }
    // The last x that still lies on a column: a content width of 300 scrolled by 50 gives 249.
    const int32_t maxX = contentWidth_ - hOffset_ - 1;
    const bool insideY = point.y >= 0 && point.y < cellHeight_;
    // Above or below the cells the current row is kept, so a drag outside the grid does not change
    // the row.
    const int32_t offset =
        insideY && rowHeight_ >= 1 ? point.y / rowHeight_ : static_cast<int32_t>(currentOffset_);
    // 0 stands for no column. Beside the cells, at the height of a row, the current column is used
    // instead, so such a click can still change the row.
    int32_t column = 0;
    if (point.x < 0 || point.x > maxX)
        column = insideY ? currentColumn_ : 0;
    else
        column = std::min((point.x + hOffset_) / std::max(columnWidth_, 1) + 1, columns_);

    // The inner std::max keeps the clamp's bounds in order when the grid has no rows;
    // ExtendBlockTo then rejects row 0.
    if (msg == WM_MOUSEMOVE) {
        // Dragging with the left button spans a block from the anchor cell.
        if (dragging_ && (keys & MK_LBUTTON) && column >= 1)
            ExtendBlockTo(std::clamp(topRow_ + offset, 0, std::max(rows_ - 1, 0)), column);
        return;
    }
    if (msg == WM_LBUTTONUP) dragging_ = false;
    if (msg != WM_LBUTTONDOWN) return;

    // Taken before the cursor moves: a Shift click needs the old cell as its anchor, and a failed
    // change of row goes back to it.
    const int32_t anchorRow = CurrentRow(), anchorColumn = currentColumn_;
    const int32_t target = topRow_ + offset;
    bool moved = false;
    if (offset != static_cast<int32_t>(currentOffset_) && target != CurrentRow()) {
        const int32_t oldRow = CurrentRow();
        // No movement and an unchanged row mean the change was refused, so the click ends here and
        // the old cell stays current.
        if (MoveCursor(target, false) == 0 && CurrentRow() == oldRow) return;
        moved = true;
    } else if (column != currentColumn_) {
        // Within the same row the text is stored before the column changes; if that fails, the
        // editor stays where it is.
        if (!CommitCell()) return;
    }
    const bool changed = moved || column != currentColumn_;
    // Shift extends a block from the cell that was current; a plain click starts one.
    if ((keys & MK_LBUTTON) && (keys & MK_SHIFT) && anchorColumn >= 1) {
        blockRow_ = anchorRow;
        blockColumn_ = anchorColumn;
        Invalidate();
    } else if (keys & MK_LBUTTON) {
        // ClearBlock also resets dragging_, so the new drag must be noted after it.
        ClearBlock();
        dragging_ = column >= 1;
    }
    if (column >= 1 && column <= columns_) {
        const int32_t state = CellState(CurrentRow(), column);
        if (state != kCellReadOnly && state != kCellNone) {
            if (changed) {
                // If the column cannot be activated, the focus and the block anchor stay
                // untouched.
                if (!ActivateColumn(column)) return;
                if (Editor()) Editor()->SetFocus();
            } else if (Editor()) {
                Editor()->SetFocus();
            }
            // With spreadsheet keys, the click that enters a cell leaves the caret alone, because
            // the text is offered whole for typing over. A second click into the same cell places
            // the caret.
            if (fromGrid && Editor() && !(sheetKeys_ && changed)) {
                POINT at = point;
                // A point beside the cells is pulled one pixel inside the current column, and one
                // above or below them to the top of the current row, so the caret lands in the
                // editor.
                if (point.x < 0 || point.x > maxX) at.x = ColumnLeft(currentColumn_) + 1;
                if (!insideY) at.y = static_cast<int32_t>(currentOffset_) * rowHeight_;
                Editor()->PlaceCaret(at);
            }
            // The anchor is set after the cell has been activated. It equals the current cell at
            // first, so HasBlock stays false until the mouse reaches another cell.
            if (dragging_) {
                blockRow_ = CurrentRow();
                blockColumn_ = currentColumn_;
            }
            BringWindowToTop();
            return;
        }
    }
    // The clicked cell takes no editor, but the row has changed already. The former column is
    // tried in the new row, with keepScroll_ set just for that call; if it fails, the cursor
    // returns to the old row.
    if (moved) {
        keepScroll_ = true;
        const bool ok = RestoreColumn();
        keepScroll_ = false;
        if (!ok) MoveCursor(anchorRow, true);
    }
}

// ---------------------------------------------------------------------------
// Blocks: selection, copy and paste.

bool TGrid::HasBlock() const {
    // A block spans from the anchor to the current cell. An anchor row of -1 means there is none,
    // and an anchor equal to the current cell is no block.
    return blockRow_ >= 0 && currentColumn_ >= 1 &&
           (blockRow_ != CurrentRow() || blockColumn_ != currentColumn_);
}

void TGrid::ClearBlock() {
    if (blockRow_ < 0) return;
    blockRow_ = -1;
    dragging_ = false;
    Invalidate();
}

void TGrid::ExtendBlockTo(int32_t row, int32_t column) {
    if (blockRow_ < 0 || column < 1 || column > columns_ || row < 0 || row >= rows_) return;
    if (row == CurrentRow() && column == currentColumn_) return;
    // The current cell is the moving corner. The anchor is saved and written back after the move,
    // so the block keeps its start whatever the move does to these fields.
    const int32_t anchorRow = blockRow_, anchorColumn = blockColumn_;
    if (row != CurrentRow()) MoveCursor(row, false);
    ActivateColumn(column);
    blockRow_ = anchorRow;
    blockColumn_ = anchorColumn;
    Invalidate();
}

bool TGrid::InBlock(int32_t row, int32_t column) const {
    if (!HasBlock()) return false;
    // The anchor may lie on either side of the current cell: anchor (5, 3) and current cell (2, 4)
    // cover rows 2 to 5 and columns 3 to 4, ends included.
    const int32_t r0 = std::min(blockRow_, CurrentRow()), r1 = std::max(blockRow_, CurrentRow());
    const int32_t c0 = std::min(blockColumn_, currentColumn_),
                  c1 = std::max(blockColumn_, currentColumn_);
    return row >= r0 && row <= r1 && column >= c0 && column <= c1;
}

// A missing cell yields an empty text, so the copied block keeps its shape. Numbers are written
// with 15 significant digits whatever the cells display; for other editors the value must be a
// zero-terminated text.
std::string TGrid::CellCopyText(int32_t row, int32_t column) {
    const void* value = GetCell(row, column);
    if (!value || CellState(row, column) == kCellNone) return {};
    if (editorKind_ == kEditorDouble) {
        char buffer[64];
        SprintfX(buffer, sizeof buffer, "%.15lg", *static_cast<const double*>(value));
        return buffer;
    }
    return static_cast<const char*>(value);
}

bool TGrid::CopyBlock() {
    // Text still in the editor is stored first, so that the copy contains it.
    if (!HasBlock() || !CommitCell()) return false;
    const int32_t r0 = std::min(blockRow_, CurrentRow()), r1 = std::max(blockRow_, CurrentRow());
    const int32_t c0 = std::min(blockColumn_, currentColumn_),
                  c1 = std::max(blockColumn_, currentColumn_);
    std::string text;
    // Tabs stand between cells and a line break ends each row, the last one too: two rows of two
    // cells give "1\t2\r\n3\t4\r\n".
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            if (c > c0) text += '\t';
            text += CellCopyText(r, c);
        }
        text += "\r\n";
    }
    // Emptied only after a successful open, so a failure leaves the former contents in place.
    if (!Clipboard::Open(GetHandle())) return false;
    Clipboard::Empty();
    // The extra byte is the terminating zero that CF_TEXT data needs.
    Clipboard::SetData(CF_TEXT, text.c_str(), text.size() + 1);
    Clipboard::Close();
    return true;
}

// Puts the field into the editor as if typed; storing it in the cell is left to the later
// validation and commit. An empty field leaves the cell's value as it is.
bool TGrid::StoreField(const std::string& field) {
    TGEdit* e = GetEditor();
    if (!e || field.empty()) return true;
    std::string trimmed = field;
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.pop_back();
    e->SetWindowText(trimmed);
    e->SetModified(true);
    return true;
}

// Returns true when the paste is dealt with, including errors and Cancel, and false when the text
// should be pasted into the one cell as plain text.
bool TGrid::PasteBlock() {
    std::string text;
    if (const char* error = GridClipboardText(GetHandle(), text)) {
        ErrorBox(this, error);
        return true;
    }
    if (text.empty()) return true;
    size_t sep = text.find('\t');
    if (sep == std::string::npos) sep = text.find('\n');
    if (sep == std::string::npos) sep = text.find('\r');
    if (sep == std::string::npos) return false;
    // Nothing but blanks after the first separator means a single value: "12\r\n" is not taken for
    // a block.
    bool onlyBlank = true;
    for (size_t i = sep + 1; i < text.size() && onlyBlank; ++i)
        onlyBlank = IsBlank(text[i]);
    if (onlyBlank) return false;
    const int answer =
        TitledMessageBox(this, "Block über mehrere Zellen einfügen?",
                         "Einfügen aus der Zwischenablage:", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL) return true;
    if (answer == IDNO) return false;

    ClearBlock();
    const int32_t startColumn = currentColumn_;
    int32_t row = CurrentRow();
    // skipping drops the rest of a line for which no column could be added and ends with that
    // line. insertFailed lasts for the whole paste, so a refused column is not asked for again.
    bool skipping = false, insertFailed = false;
    size_t pos = 0;
    while (true) {
        // Tabs are not skipped here, as they separate the fields; two in a row make an empty
        // field.
        while (pos < text.size() && (text[pos] == ' '))
            ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string field = text.substr(pos, end - pos);
        if (!skipping) StoreField(field);
        if (end >= text.size()) return true;
        const char separator = text[end];
        size_t next = end + 1;
        // "\r\n" and "\n\r" count as one break, while "\n\n" counts as two and leaves a row
        // unchanged.
        if ((separator == '\r' && next < text.size() && text[next] == '\n') ||
            (separator == '\n' && next < text.size() && text[next] == '\r'))
            ++next;
        // A separator at the very end opens no further cell or row. The last field then stays in
        // the editor as a modified text.
        if (next >= text.size()) return true;
        // A field that fails the check stops the paste; the fields before it are not taken back.
        if (!ValidateEditor()) return true;
        if (separator == '\t') {
            if (!skipping) {
                const int32_t before = currentColumn_;
                FocusNextColumn();
                // The focus did not move, so this was the last column. The field is stored before
                // a column is added behind it.
                if (currentColumn_ == before) {
                    CommitCell();
                    if (!insertFailed && InsertColumns(currentColumn_ + 1, 1, true, NaNValue)) {
                        ActivateColumn(before + 1);
                    } else {
                        insertFailed = true;
                        skipping = true;
                    }
                }
            }
        } else {
            skipping = false;
            const int32_t lastColumn = currentColumn_;
            if (!CommitCell()) return true;
            // Each line begins in the column where the paste started. lastColumn is kept so that
            // the editor can return there if no row can be added.
            currentColumn_ = startColumn;
            const int32_t wanted = row + 1;
            if (!notPainted_) MoveCursor(wanted, false);
            // If the cursor is not on the wanted row, a row is inserted there and the move is made
            // again.
            if (CurrentRow() != wanted) {
                if (!InsertRows(wanted, 1, true, NaNValue)) {
                    currentColumn_ = lastColumn;
                    ActivateColumn(lastColumn);
                    return true;
                }
                Invalidate();
                MoveCursor(wanted, false);
            }
            row = CurrentRow();
            ActivateColumn(startColumn);
        }
        pos = next;
    }
}
