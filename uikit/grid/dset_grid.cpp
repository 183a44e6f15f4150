// DSetGrid: layouts, cell access, value-range colours, resizing the arrays, the
// popup menu and its commands, and the view state record.
#include "uikit/grid/dset_grid.h"

#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/non_finite.h"
#include "platform/qt/dialog.h"
#include "platform/qt/menu.h"
#include "uikit/controls/hedit.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/grid_edit.h"
#include "core/arrays/arry_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace win;

namespace {

// Shows up to three numeric arrays as an editable table and writes edits back into the arrays' own
// elements. Cell access goes through one mapping from row and column to array and index, which
// depends on the layout: a two-dimensional Z framed by its X and Y axes, or a list of
// one-dimensional arrays. When arrays are set or resized, Relayout has to follow, because it
// recomputes the counts the mapping checks against. Inserting and deleting build new arrays that
// take the place of the old ones. Menu choices come back to the grid as commands, and the display
// settings travel in a packed record.
DataSetCellEvaluator g_cellEvaluator = nullptr;

// Limits the total number of elements, not the length of one axis: in the grid layout ResizeArrays
// divides it by the length of the other axis.
constexpr int32_t kMaxElements = 536870911;
// The colours follow the Win32 COLORREF order with red in the lowest byte, so 0xFF0000 is blue and
// 0x0000FF is red.
constexpr uint32_t kAxisBlue = 0xFF0000;   // RGB(0, 0, 255)
constexpr uint32_t kNaNMagenta = 0xFF00FF; // RGB(255, 0, 255)
constexpr uint32_t kUpperGreen = 0x00C000; // RGB(0, 192, 0)
constexpr uint32_t kLowerRed = 0x0000FF;   // RGB(255, 0, 0)
// F1 in the grid's questions: the parts on its format and on the table.
constexpr int32_t kGridFormatHelp = 7715;
constexpr int32_t kGridTableHelp = 7740;

// True for an array with collapsed dimensions or sub-ranges; null counts as no view. Resizing
// drops whatever such an array does not show, so SetArrays remembers the result in section_ and
// ResizeArrays asks the user first.
bool IsView(const Arry* a) {
    return a && (a->CollapsedCount() != 0 || a->SubRangeCount() != 0);
}

// The old index an element of the resized axis comes from; -1 for a fill value.
int32_t SourceIndex(int32_t i, int32_t len, int32_t p, int32_t k, bool fill) {
    // A deletion skips -k old elements from p on: with p 2 and k -3, new index 2 comes from old
    // index 5.
    if (k < 0) return i < p ? i : i - k;
    // A position at or past the end appends. Without fill the last element is repeated; an empty
    // array then yields -1 and so takes the fill value.
    if (p >= len) return i < len ? i : (fill ? -1 : len - 1);
    if (fill) return i < p ? i : (i < p + k ? -1 : i - k);
    // Without fill the old elements from p on appear twice, first as the inserted block and then
    // in their shifted place. With len 4, p 1 and k 2 the sources are 0, 1, 2, 1, 2, 3. The
    // minimum repeats the last element when the block would run past the old end.
    return i < p + k ? std::min(i, len - 1) : i - k;
}

// The array resized along dimension d; false when it stays as it is.
bool Resized(const Arry& a, int32_t d, int32_t p, int32_t k, bool fill, double value, Arry& out) {
    const int32_t len = a.DimSize(d);
    // A deletion must lie wholly inside this array, and a single element is kept. With len 4, p 6
    // and k -1 the test 4 < 7 leaves the array alone, while a longer one in the same list is still
    // shortened.
    if (k < 0 && (len < p - k || len == 1)) return false;
    const int32_t newLen = len + k;
    if (newLen < 1) return false;
    if (a.NumDims() == 1) {
        const int32_t size = newLen;
        // The result holds doubles whatever the source held, so a resized array of another element
        // type changes its type.
        out.ConstructN(kArryDouble, 1, &size);
        for (int32_t i = 0; i < newLen; ++i) {
            const int32_t s = SourceIndex(i, len, p, k, fill);
            out.At1D<double>(i) = s < 0 ? value : a.Value1D(s);
        }
        return true;
    }
    // Only dimension d gets a new length; the index along the other dimension is carried over
    // unchanged.
    int32_t sizes[2] = {a.DimSize(0), a.DimSize(1)};
    sizes[d] = newLen;
    out.ConstructN(kArryDouble, 2, sizes);
    for (int32_t x = 0; x < sizes[0]; ++x)
        for (int32_t y = 0; y < sizes[1]; ++y) {
            const int32_t along = d == 0 ? x : y;
            const int32_t s = SourceIndex(along, len, p, k, fill);
            double v = value;
            if (s >= 0) v = d == 0 ? a.Array2DElement(s, y) : a.Array2DElement(x, s);
            *static_cast<double*>(out.Array2DElementPtr(x, y)) = v;
        }
    return true;
}

} // namespace

// The evaluator is shared by all grids of the process. Passing null makes ParseCell fall back to
// EvaluateScalar.
void SetDataSetCellEvaluator(DataSetCellEvaluator evaluator) {
    g_cellEvaluator = evaluator;
}

const char* const DSetGrid::LayoutErrorText = "In Dateneingaben können entweder (eines oder "
                                              "mehrere) 1D-Felder, oder Datensätze mit 3D-Layout "
                                              "bearbeitet werden!";

// Receives the commands that ShowContextMenu sends to the grid itself. The row-wise command goes
// directly to ToggleRowWise, which SetViewState uses as well.
VQ_DEFINE_RESPONSE_TABLE(DSetGrid, TGrid, win::OnCommand<&DSetGrid::CmHelp>(CM_GRIDHELP),
                         win::OnCommand<&DSetGrid::CmScroller>(CM_GRIDSCROLLER),
                         win::OnCommandEnable<&DSetGrid::CeScroller>(CM_GRIDSCROLLER),
                         win::OnCommand<&DSetGrid::CmInsertRow>(CM_GRIDINSERTROW),
                         win::OnCommand<&DSetGrid::CmInsertColumn>(CM_GRIDINSERTCOLUMN),
                         win::OnCommand<&DSetGrid::CmDeleteRow>(CM_GRIDDELETEROW),
                         win::OnCommand<&DSetGrid::CmDeleteColumn>(CM_GRIDDELETECOLUMN),
                         win::OnCommand<&DSetGrid::CmDigits>(CM_GRIDDIGITS),
                         win::OnCommand<&DSetGrid::ToggleRowWise>(CM_GRIDROWWISE),
                         win::OnCommand<&DSetGrid::CmLowerLimit>(CM_GRIDLOWERLIMIT),
                         win::OnCommand<&DSetGrid::CmUpperLimit>(CM_GRIDUPPERLIMIT))

DSetGrid::DSetGrid(Window* parent, int id, uint32_t flags)
    : TGrid(parent, std::abs(id), 1, 1, 0, -1, flags) {
    // Init has to run before the arrays are set, because SetArrays ends in Relayout, which already
    // works with the grid's editor.
    Init(id, 1, 0);
    SetArrays(nullptr, nullptr, nullptr, true, true);
}

DSetGrid::DSetGrid(Window* parent, int id, Arry* x, Arry* y, Arry* z, bool copy)
    : TGrid(parent, std::abs(id), 1, 1, 0, -1, 0x53F) {
    Init(id, 1, 0);
    SetArrays(x, y, z, copy, true);
}

DSetGrid::DSetGrid(Window* parent, int id, d2DSet* dataSet, bool copy)
    : TGrid(parent, std::abs(id), 0, 1, 0, -1, 0x53F) {
    Init(id, 0, 0);
    SetDataSet(dataSet, copy, true);
}

DSetGrid::~DSetGrid() = default;

void DSetGrid::Init(int id, int32_t, int32_t) {
    // The sign of id selects the kind of editor, while the constructors hand its absolute value to
    // the base class. In both cases the editor gets the next id: -20 gives grid 20 and editor 21.
    if (id > 0) {
        editor_ = new TGDoubleEdit(Parent(), id + 1, 200, -5);
    } else {
        editor_ = new TGDoubleEdit(Parent(), -id + 1, 0, 200, -6, -kGridDoubleMax, kGridDoubleMax);
        auto* dialog = dynamic_cast<Dialog*>(Parent());
        editor_->Attr().w = 70;
        // Inside a dialog the height is converted from dialog units and so follows the dialog's
        // font; elsewhere a fixed 16 is used.
        editor_->Attr().h = dialog ? dialog->DialogUnitsY(8) : 16;
        editor_->Attr().style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL;
        scroller_ = true;
    }
    editor_->Attr().style |= WS_TABSTOP;
    TGDoubleEdit::SetZeroBlank(false);
    SetEditor(editor_, 1, 2);
    SetFlag(kGridMoveRows, false);
}

// ---------------------------------------------------------------------------
// Arrays and layout.

bool DSetGrid::CanEdit(int32_t classification) {
    // These are the same classes SetArrays accepts; with any other classification it leaves the
    // grid empty.
    return (classification & (kXyzGrid | kXyzPointList | kXyzX1D | kXyzY1D | kXyzZ1D)) != 0;
}

// Decides between the two layouts from the current arrays alone, so there is no layout flag to
// keep in step. A two-dimensional Z without both axes does not count as a grid.
bool DSetGrid::IsGridLayout() const {
    return HasZ() && Z->NumDims() == 2 && X && Y;
}

// The position in this list is the array's column, or its row when shown row-wise. Missing arrays
// leave no gap: with only Y and Z present, Y comes first.
std::vector<Arry*> DSetGrid::ListArrays() const {
    std::vector<Arry*> arrays;
    for (Arry* a : {X, Y, Z})
        if (a && a->NumDims() == 1) arrays.push_back(a);
    return arrays;
}

void DSetGrid::SetDataSet(d2DSet* dataSet, bool copy, bool relayout) {
    if (!dataSet) {
        SetArrays(nullptr, nullptr, nullptr, copy, relayout);
        return;
    }
    // The slots receive pointers to the data set's own members, so without copy the data set must
    // outlive its use by the grid, and edits go straight into it.
    SetArrays(&dataSet->X, &dataSet->Y, dataSet->HasZ() ? &dataSet->Z : nullptr, copy, relayout);
}

void DSetGrid::SetArrays(Arry* x, Arry* y, Arry* z, bool copy, bool relayout) {
    modified_ = false;
    // Has to be read before Clear empties the slots, since the layout is derived from X, Y and Z.
    const bool wasGrid = IsGridLayout();
    const int32_t classes = ClassifyXYZ(x, y, z);
    bool reset = NotYetPainted();
    Clear();
    section_ = false;
    if ((classes & (kXyzGrid | kXyzPointList)) || (classes & (kXyzX1D | kXyzY1D | kXyzZ1D))) {
        Arry* given[3] = {x, y, z};
        // The list layout has a single index per array, so anything that is not one-dimensional is
        // left out here.
        if (!(classes & kXyzGrid))
            for (Arry*& a : given)
                if (!a || a->NumDims() != 1) a = nullptr;
        // Views are looked for in the caller's arrays, before they are copied or borrowed into the
        // slots.
        for (Arry* a : given)
            section_ = section_ || IsView(a);
        for (int32_t i = 0; i < 3; ++i)
            if (given[i]) SetArray(i, given[i], copy ? kPtrSetCopy : kPtrSetBorrow);
    }
    if (wasGrid != IsGridLayout()) reset = true;
    // Without relayout the counts still describe the previous arrays, so the caller must run
    // Relayout before cells are used.
    if (!relayout) return;
    Relayout(true);
    if (reset) MakeFirstCellCurrent();
}

// SetCurrentCell counts columns from 0, whereas CurrentColumn and the cell methods count them from
// 1. In the grid layout (1, 1) is therefore the first Z value, not the blank corner or an axis.
void DSetGrid::MakeFirstCellCurrent() {
    if (IsGridLayout())
        SetCurrentCell(1, 1);
    else
        SetCurrentCell(0, 0);
}

void DSetGrid::Relayout(bool redraw) {
    if (IsGridLayout()) {
        // The extra column holds the Y values and the extra row below holds the X values. Where an
        // axis and Z differ in length the shorter one counts, so each displayed Z value has both
        // coordinates: X of 5, Y of 3 and Z of 5 × 4 give 6 columns and 4 rows.
        colCount_ = std::min(X->DimSize(0), Z->DimSize(0)) + 1;
        rowCount_ = std::min(Y->DimSize(0), Z->DimSize(1)) + 1;
    } else {
        const std::vector<Arry*> arrays = ListArrays();
        int32_t m = 0;
        for (Arry* a : arrays)
            m = std::max(m, a->DimSize(0));
        colCount_ = static_cast<int32_t>(arrays.size());
        // The longest array sets the number of rows; CellArray returns null for the cells below
        // the end of a shorter one.
        rowCount_ = arrays.empty() ? 0 : m;
        if (rowWise_) std::swap(colCount_, rowCount_);
    }
    SetUsedRows(rowCount_);
    SetEditor(nullptr, colCount_, 2);
    const bool grid = IsGridLayout();
    // Leaves room for the longest index in the row titles. From 100 rows on the width grows with
    // each further digit: 100 rows give 2 + 6 = 8 in the grid layout and 2 + 3 = 5 in the list,
    // 1000 rows give 9 and 6.
    int32_t width = grid ? 7 : 4;
    if (rowCount_ >= 100)
        width = static_cast<int32_t>(std::floor(std::log10(double(rowCount_)))) + (grid ? 6 : 3);
    SetRowTitleWidth(width);
    // The counts above are updated even while the window does not exist or has not been painted;
    // only the refresh of the display is skipped then.
    if (!redraw || !IsCreated() || NotYetPainted()) return;
    TGrid::Relayout();
    InvalidateAll();
    LoadEditor();
    ReactivateColumn();
}

void DSetGrid::CompleteSetup() {
    const int32_t before = GetColumnWidth();
    TGrid::CompleteSetup();
    const int32_t w = GetColumnWidth();
    // Widens the columns by half, for example from 60 to 90, but only if the base class has just
    // changed the width; a width it left alone is kept.
    if (w != before && !IsGridLayout() && !rowWise_) {
        SetColumnWidth(w + w / 2);
        MakeFirstCellCurrent();
    }
}

// The parent is notified on every call, also when the state stays the same; wParam tells the two
// cases apart. SetArrays clears the flag directly and so sends nothing.
void DSetGrid::SetModified(bool state) {
    const bool changed = modified_ != state;
    modified_ = state;
    if (Parent()) Parent()->Send(WM_DSETGRIDMODIFIED, changed ? 1 : 0, state ? 1 : 0);
}

// Includes text still being typed in the editor, which modified_ does not yet cover.
bool DSetGrid::HasChanges() const {
    return IsEditorModified() || modified_;
}

void DSetGrid::SetEditorFlag(bool on) {
    editor_->SetAcceptBeyond(on);
}
void DSetGrid::SetArrowStep(bool on) {
    editor_->SetArrowStep(on);
}

// ---------------------------------------------------------------------------
// Cells.

Arry* DSetGrid::CellArray(int32_t row, int32_t column, int32_t& i, int32_t& j) const {
    // Rows count from 0 and columns from 1. In the grid layout row 0 is the X axis, column 1 the Y
    // axis, and their crossing has no element; row 3, column 5 is Z(3, 2). Null covers positions
    // outside the table as well as cells past the end of a shorter array, so callers must test the
    // result.
    i = j = 0;
    if (row < 0 || row >= rowCount_ || column < 1 || column > colCount_) return nullptr;
    if (IsGridLayout()) {
        if (row == 0 && column == 1) return nullptr;
        if (row == 0) {
            i = column - 2;
            return X;
        }
        if (column == 1) {
            i = row - 1;
            return Y;
        }
        i = column - 2;
        j = row - 1;
        return Z;
    }
    const std::vector<Arry*> arrays = ListArrays();
    const int32_t which = rowWise_ ? row : column - 1;
    i = rowWise_ ? column - 1 : row;
    if (which >= static_cast<int32_t>(arrays.size())) return nullptr;
    Arry* a = arrays[static_cast<size_t>(which)];
    return i < a->DimSize(0) ? a : nullptr;
}

// The result points to a member that the next call overwrites, so the value must be read before
// another cell is fetched. Cells without an element read as NaN.
const void* DSetGrid::GetCell(int32_t row, int32_t column) {
    int32_t i = 0, j = 0;
    Arry* a = CellArray(row, column, i, j);
    if (!a) {
        cellValue_ = NaNValue;
        return &cellValue_;
    }
    cellValue_ = a->NumDims() == 2 ? a->Array2DElement(i, j) : a->Value1D(i);
    return &cellValue_;
}

void DSetGrid::SetCell(int32_t row, int32_t column, const void* value) {
    int32_t i = 0, j = 0;
    Arry* a = CellArray(row, column, i, j);
    if (!a || !value) return;
    double v;
    std::memcpy(&v, value, sizeof v);
    // The value is converted to the array's own element type, so what GetCell returns afterwards
    // may differ from what was entered, for instance in an integer array.
    ArryElementFromTypedDouble(a->Type(),
                               a->NumDims() == 2 ? a->Array2DElementPtr(i, j) : a->Ptr1D(i), v);
    SetModified(true);
}

int32_t DSetGrid::CellState(int32_t row, int32_t column) {
    int32_t i = 0, j = 0;
    // Marks positions inside the table that have no element, such as the corner of the grid
    // layout; everything else is left to the base class.
    if (row >= 0 && row < rowCount_ && column >= 1 && column <= colCount_ &&
        !CellArray(row, column, i, j))
        return kCellNone;
    return TGrid::CellState(row, column);
}

// Refuses new rows here, so the table grows only when ResizeArrays lengthens the arrays.
bool DSetGrid::MayAddRow(int32_t&) {
    return false;
}

void DSetGrid::HighlightCell(int32_t row, int32_t column, uint32_t&, uint32_t& text) {
    // Axis cells are blue regardless of the limits, so this test comes before the check that the
    // limits are active.
    if (IsGridLayout() && (row == 0 || column == 1)) {
        text = kAxisBlue;
        return;
    }
    // Written as a negation so that a NaN limit also turns the colouring off. The upper limit
    // belongs to the green range, while a value equal to the lower one stays uncoloured: with
    // limits 0 and 10, 10 is green, 0 plain and -1 red.
    if (!(upper_ > lower_)) return;
    const double v = *static_cast<const double*>(GetCell(row, column));
    if (std::isnan(v))
        text = kNaNMagenta;
    else if (v >= upper_)
        text = kUpperGreen;
    else if (v < lower_)
        text = kLowerRed;
}

std::string DSetGrid::ColumnTitle(int32_t column) {
    char buffer[32];
    if (IsGridLayout()) {
        if (column == 1) return "Y-Werte";
        std::snprintf(buffer, sizeof buffer, "Z[%d,y]", column - 2);
        return buffer;
    }
    if (rowWise_) {
        std::snprintf(buffer, sizeof buffer, "[%d]", column - 1);
        return buffer;
    }
    const std::vector<Arry*> arrays = ListArrays();
    if (column < 1 || column > static_cast<int32_t>(arrays.size())) return {};
    Arry* a = arrays[static_cast<size_t>(column - 1)];
    // The letter comes from comparing pointers, not from the column number, because a missing
    // array moves the later ones to the left.
    return std::string(1, a == X ? 'X' : a == Y ? 'Y' : 'Z');
}

// The text lives in title_, so the returned pointer is good only until the next call.
const char* DSetGrid::RowTitle(int32_t row) {
    char buffer[32] = "";
    if (row < 0 || row >= rowCount_) {
        title_.clear();
    } else if (IsGridLayout()) {
        if (row == 0)
            std::snprintf(buffer, sizeof buffer, "X: ");
        else
            std::snprintf(buffer, sizeof buffer, "Z[x,%d]", row - 1);
        title_ = buffer;
    } else if (rowWise_) {
        const std::vector<Arry*> arrays = ListArrays();
        Arry* a =
            row < static_cast<int32_t>(arrays.size()) ? arrays[static_cast<size_t>(row)] : nullptr;
        title_ = a ? std::string(1, a == X ? 'X' : a == Y ? 'Y' : 'Z') + ": " : std::string();
    } else {
        std::snprintf(buffer, sizeof buffer, "[%d]", row);
        title_ = buffer;
    }
    return title_.c_str();
}

const char* DSetGrid::ParseCell(const char* text, double* value) {
    if (!g_cellEvaluator) return EvaluateScalar(text, value);
    // The arrays are visible to the expression under their own names, sharing
    // the grid's data.
    d2DSet view;
    if (X) view.X.AssignFrom(*X, kArryShare);
    if (Y) view.Y.AssignFrom(*Y, kArryShare);
    if (Z) view.Z.AssignFrom(*Z, kArryShare);
    // The view is local to this call, so neither the evaluator nor the error text it returns may
    // keep a pointer into it.
    view.noZ = Z ? 0 : 1;
    return g_cellEvaluator(text, &view, value);
}

void DSetGrid::OnMouse(UINT keys, POINT point, UINT msg, bool fromGrid) {
    // The grid does not open the menu itself but leaves that to its parent. The point lies on the
    // stack, so the parent must use it while handling the message and not keep its address.
    if (msg == WM_RBUTTONDOWN && fromGrid) {
        POINT screen = ClientToScreen(point);
        if (Parent()) Parent()->Send(WM_DSETGRIDMENU, keys, reinterpret_cast<LPARAM>(&screen));
        return;
    }
    TGrid::OnMouse(keys, point, msg, fromGrid);
}

// ---------------------------------------------------------------------------
// Resizing.

std::string DSetGrid::MessageCaption() const {
    // Each text is cut to 118 characters; the grandparent is asked only when the parent's text is
    // empty.
    if (!Parent()) return {};
    std::string caption = Parent()->GetWindowText().substr(0, 118);
    if (caption.empty() && Parent()->Parent())
        caption = Parent()->Parent()->GetWindowText().substr(0, 118);
    return caption;
}

int DSetGrid::Ask(const char* text, uint32_t type) const {
    const std::string caption = MessageCaption();
    return TitledMessageBox(const_cast<DSetGrid*>(this), text, caption.c_str(), type);
}

void DSetGrid::ReplaceArray(int32_t i, Arry&& array) {
    // An owned slot adopts a new heap object. Swapping in the other case keeps the caller's Arry
    // object at its address, so the caller's pointers to it still reach the resized data.
    if (IsOwned(i)) {
        SetArray(i, new Arry(std::move(array)), kPtrSetAdopt);
        return;
    }
    // A borrowed array is the caller's: it takes the new contents itself.
    if (Arry* slot = Slot(i)) slot->Swap(array);
}

bool DSetGrid::ResizeArrays(bool columns, int32_t p, int32_t k, bool fill, double value) {
    const bool grid = IsGridLayout();
    int32_t n = 0, other = 1;
    std::vector<std::pair<int32_t, int32_t>> targets; // (slot, dimension)
    if (grid) {
        if (columns) {
            // Turns the cell position into an element index by leaving out the axis: column 2 is
            // element 0. X and the first dimension of Z change together, as do Y and the second
            // dimension below, so that the axes keep matching Z.
            p -= 2;
            n = colCount_ - 1;
            other = rowCount_ - 1;
            targets = {{0, 0}, {2, 0}};
        } else {
            p -= 1;
            n = rowCount_ - 1;
            other = colCount_ - 1;
            targets = {{1, 0}, {2, 1}};
        }
    } else {
        // The list layout can only be resized along its elements, which are rows normally and
        // columns when row-wise; whole arrays are neither added nor removed.
        if (columns != rowWise_) return false;
        if (columns) p -= 1;
        for (Arry* a : ListArrays()) {
            n = std::max(n, a->DimSize(0));
            targets.emplace_back(a == X ? 0 : a == Y ? 1 : 2, 0);
        }
    }
    if (n + k < 1) {
        Ask("Mindestens ein Element muss erhalten bleiben!", MB_OK | MB_ICONERROR);
        return false;
    }
    const int32_t limit = grid ? kMaxElements / std::max(other, 1) : kMaxElements;
    // The sum is formed in 64 bits because n + k could exceed the 32-bit range before it is
    // compared.
    if (int64_t(n) + k > limit) {
        Ask("Maximale Größe des Datenfeldes wird überschritten!", MB_OK | MB_ICONERROR);
        return false;
    }
    // Pulls a deletion near the end back so that it fits: with n 10, k -3 and p 9 the position
    // becomes 7 and the last three elements go.
    p = std::min(p, n + k);
    if (section_) {
        if (Ask("Die bearbeiteten Daten bilden nur einen Ausschnitt eines Datensatzes.\nBei der "
                "Ausführung "
                "dieses Befehls werden alle unsichtbaren Teile des\n   Datensatzes gelöscht! "
                "Trotzdem "
                "fortfahren?",
                MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        section_ = false;
    }
    // An insertion at p equal to n is allowed and appends. A negative p arises when the current
    // cell lies on the Y column or the X row, which cannot be inserted before or deleted.
    if (k == 0 || p < 0 || p > n || (k < 0 && p == n)) return false;
    for (const auto& [slot, dim] : targets) {
        Arry* a = Slot(slot);
        if (!a) continue;
        Arry resized;
        if (Resized(*a, dim, p, k, fill, value, resized)) ReplaceArray(slot, std::move(resized));
    }
    if (grid) {
        // The axis that was not resized may still be a view of a larger array. It is replaced by a
        // copy of just its visible part, in keeping with the question answered above.
        const int32_t otherSlot = columns ? 1 : 0;
        if (IsView(Slot(otherSlot))) {
            Arry compact(kArryDouble);
            compact.AssignFrom(*Slot(otherSlot), 0);
            ReplaceArray(otherSlot, std::move(compact));
        }
    }
    SetModified(true);
    return true;
}

// Deleting is a resize with a negative count. ResizeArrays changes only the arrays, so the counts
// and the display are brought up to date here; the three methods below work the same way.
bool DSetGrid::DeleteColumns(int32_t column, int32_t count) {
    if (!ResizeArrays(true, column, -count, false, 0)) return false;
    Relayout(true);
    return true;
}

bool DSetGrid::InsertColumns(int32_t column, int32_t count, bool fill, double value) {
    if (!ResizeArrays(true, column, count, fill, value)) return false;
    Relayout(true);
    return true;
}

bool DSetGrid::DeleteRows(int32_t row, int32_t count) {
    if (!ResizeArrays(false, row, -count, false, 0)) return false;
    Relayout(true);
    return true;
}

bool DSetGrid::InsertRows(int32_t row, int32_t count, bool fill, double value) {
    if (!ResizeArrays(false, row, count, fill, value)) return false;
    Relayout(true);
    return true;
}

// ---------------------------------------------------------------------------
// The popup menu and its commands.

void DSetGrid::ShowContextMenu(POINT screenPoint, Window* window) {
    std::vector<MenuItem> items;
    if (IsGridLayout()) {
        items = {{CM_GRIDINSERTROW, "&Zeile einfügen\tStrg+Ins", MF_STRING, {}},
                 {CM_GRIDDELETEROW, "Zeile &löschen\tStrg+Del", MF_STRING, {}},
                 {CM_GRIDINSERTCOLUMN, "&Spalte einfügen", MF_STRING, {}},
                 {CM_GRIDDELETECOLUMN, "Spalte lös&chen", MF_STRING, {}}};
    } else {
        // With row-wise display a single value is a column, so the same menu text is tied to the
        // column commands.
        items = {{rowWise_ ? CM_GRIDINSERTCOLUMN : CM_GRIDINSERTROW,
                  "&Wert einfügen\tStrg+Ins",
                  MF_STRING,
                  {}},
                 {rowWise_ ? CM_GRIDDELETECOLUMN : CM_GRIDDELETEROW,
                  "Wert &löschen\tStrg+Del",
                  MF_STRING,
                  {}}};
    }
    MenuItem options{0, "&Anzeigeoptionen", MF_POPUP, {}};
    if (!IsGridLayout())
        options.items.push_back(
            {CM_GRIDROWWISE, "&Zeilenförmige Anzeige", rowWise_ ? MF_CHECKED : MF_STRING, {}});
    options.items.push_back({CM_GRIDDIGITS, "&Format, Stellenzahl...", MF_STRING, {}});
    options.items.push_back({CM_GRIDFONT, "Sch&riftart...", MF_GRAYED, {}});
    options.items.push_back({CM_GRIDUPPERLIMIT, "&Oberer Grenzwert...", MF_STRING, {}});
    options.items.push_back({CM_GRIDLOWERLIMIT, "&Unterer Grenzwert...", MF_STRING, {}});
    options.items.push_back({CM_GRIDSCROLLER, "&Scroller anzeigen", MF_STRING, {}});
    items.push_back(std::move(options));
    items.push_back({CM_GRIDHELP, "&Hilfe zu Eingabefeldern", MF_STRING, {}});
    const Menu menu(std::move(items));
    // With TPM_RETURNCMD the choice is returned instead of being sent, and 0 means the menu was
    // dismissed. The command then goes to the grid, even if another window was given as the menu's
    // owner.
    const int command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, screenPoint.x,
                                       screenPoint.y, window ? window : this);
    if (command) Send(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(command), 0), 0);
}

void DSetGrid::CmHelp() {
    ShowHelpOnId(this, kGridTableHelp);
}

void DSetGrid::CmScroller() {
    scroller_ = !scroller_;
    if (scroller_)
        editor_->Attr().style |= WS_VSCROLL;
    else
        editor_->Attr().style &= ~WS_VSCROLL;
    if (CurrentColumn()) LoadEditor();
}

void DSetGrid::CeScroller(CommandEnabler& ce) {
    ce.SetCheck(scroller_ ? 1 : 0);
}

void DSetGrid::CmInsertRow() {
    // Without arrays there are no columns, and the command does nothing.
    if (colCount_ > 0) KeyInsert(true, false, 1);
}

void DSetGrid::CmInsertColumn() {
    // Without fill the new column starts as a duplicate of the current one.
    if (InsertColumns(CurrentColumn(), 1, false, 0)) ActivateColumn(CurrentColumn());
}

void DSetGrid::CmDeleteRow() {
    KeyDelete(true, false, 1);
}

void DSetGrid::CmDeleteColumn() {
    // When the last column was deleted, the current number may lie past the new end, hence the
    // minimum with the count Relayout has just updated.
    if (DeleteColumns(CurrentColumn(), 1)) ActivateColumn(std::min(CurrentColumn(), colCount_));
}

void DSetGrid::CmDigits() {
    // The editor keeps the digits with the opposite sign to the one shown: 3 significant digits
    // are stored as -3, two fixed decimals, entered as -2, as 2.
    int32_t digits = -editor_->Digits();
    IntScrollDialog dialog(Parent() ? Parent() : this, "Genauigkeit der Anzeige einstellen",
                           "Gewünschte Stellenzahl:\n(Negativ für Festkommadarstellung)", &digits,
                           -13, 13, kGridFormatHelp);
    if (dialog.RunModal() == IDOK) editor_->SetDigits(-digits);
}

void DSetGrid::CmLowerLimit() {
    static const double lowest = -kGridDoubleMax;
    // The other limit is handed over as the bound of the input. Making both equal switches the
    // colouring off, since HighlightCell requires upper_ to be greater than lower_.
    DblInputDialog dialog(
        Parent() ? Parent() : this, "Farbliche Hervorhebung einstellen",
        "Grenze für den unteren Wertebereich:\n(inaktiv, wenn gleich der Obergrenze)", &lower_,
        &lowest, &upper_, kGridTableHelp);
    if (dialog.RunModal() == IDOK) Invalidate();
}

void DSetGrid::CmUpperLimit() {
    static const double highest = kGridDoubleMax;
    DblInputDialog dialog(
        Parent() ? Parent() : this, "Farbliche Hervorhebung einstellen",
        "Grenze für den oberen Wertebereich:\n(inaktiv, wenn gleich der Untergrenze)", &upper_,
        &lower_, &highest, kGridTableHelp);
    if (dialog.RunModal() == IDOK) Invalidate();
}

void DSetGrid::ToggleRowWise() {
    if (IsGridLayout()) return;
    const int32_t row = CurrentRow(), column = CurrentColumn();
    // A pending edit must be stored before the flag flips, because CellArray would then map the
    // same position to another element. If the commit fails, the display stays as it is.
    if (!CommitCell()) return;
    rowWise_ = !rowWise_;
    Relayout(true);
    // Keeps the same element current by exchanging the coordinates: row 4, column 2 becomes row 1,
    // column 5, passed as 4 because SetCurrentCell counts columns from 0.
    SetCurrentCell(std::max(column - 1, 0), row);
}

// ---------------------------------------------------------------------------
// The view state.

void DSetGrid::GetViewState(GridViewState& state) {
    // Runs before anything is read, so that changes it makes are already reflected in the flags
    // and the position.
    if (IsCreated()) TGrid::CanClose();
    uint32_t flags = 0;
    if (rowWise_) flags |= 1;
    if (HasChanges()) flags |= 2;
    flags |= (static_cast<uint32_t>(RowHeight()) & 0x3FF) << 2;
    // The narrowing to eight bits keeps the sign of a negative height out of the higher fields:
    // -13 is stored as 0xF3.
    flags |= (static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(LogFont().lfHeight))))
             << 12;
    // Weights are kept in steps of 16: 400 survives as 25, while 700 becomes 43 and returns as
    // 688.
    flags |= (static_cast<uint32_t>(LogFont().lfWeight / 16) & 0xFF) << 20;
    // Replaces the whole word and leaves bits 28-31 zero, so an owner has to add its own bits
    // after this call.
    state.flags = flags;
    state.row = CurrentRow();
    state.column = CurrentColumn() - 1;
    state.upper = upper_;
    state.lower = lower_;
    state.digits = -editor_->Digits();
    state.columnWidth = GetColumnWidth();
}

void DSetGrid::SetViewState(const GridViewState& state) {
    // Comes first because toggling commits the editor and moves the current cell; the stored row
    // and column refer to the layout after the change.
    if (((state.flags & 1) != 0) != rowWise_) ToggleRowWise();
    // A clear bit does not reset the modified state; it can only be set here.
    if (state.flags & 2) SetModified(true);
    const int32_t rowHeight = static_cast<int32_t>((state.flags >> 2) & 0x3FF);
    // Zero means not recorded for the row height, the font height and the column width, and the
    // present setting is kept.
    if (rowHeight) SetRowHeight(rowHeight, IsCreated() && !NotYetPainted());
    const auto fontHeight = static_cast<int8_t>((state.flags >> 12) & 0xFF);
    if (fontHeight) {
        SetFontParams(nullptr, fontHeight, static_cast<int32_t>((state.flags >> 20) & 0xFF) * 16,
                      0);
        CreateFont();
    }
    upper_ = state.upper;
    lower_ = state.lower;
    editor_->SetDigits(-state.digits);
    SetCurrentCell(state.row, state.column);
    if (state.columnWidth) SetColumnWidth(state.columnWidth);
}
