// GridInputDialog: the choice of grid, the working copy and storing it back.
#include "uikit/grid/grid_input_dialog.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "uikit/grid/dbl_grid.h"
#include "uikit/grid/dset_grid.h"
#include "uikit/grid/grid_edit.h"
#include "core/arrays/arry_element.h"
#include "uikit/dialogs/uikit_resources.h"

#include <algorithm>

using namespace win;

namespace {

// The templates are the kit's own: a grid opened before any other dialog of the
// kit still finds them.
HDialogDef DefForHint(const char* hint) {
    RegisterUikitResources();
    // A null hint counts as an empty one.
    return HDialogDef{0, hint && *hint ? 1291 : 1290, hint, nullptr};
}

HDialogDef DefForHelp(int32_t helpId) {
    RegisterUikitResources();
    return HDialogDef{helpId, helpId != 0 ? 1291 : 1290, nullptr, nullptr};
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(GridInputDialog, HDialog,
                         win::OnMessage<&GridInputDialog::EvGridMenu>(WM_DSETGRIDMENU))

GridInputDialog::GridInputDialog(Window* parent, const char* caption, const char* prompt,
                                 Arry* array, const char* hint)
    : HDialog(parent, DefForHint(hint)), caption_(caption ? caption : ""),
      prompt_(prompt ? prompt : ""), hint_(hint ? hint : "") {
    SetArray(array);
}

GridInputDialog::GridInputDialog(Window* parent, const char* caption, const char* prompt,
                                 Arry* array, int32_t helpId)
    : HDialog(parent, DefForHelp(helpId)), caption_(caption ? caption : ""),
      prompt_(prompt ? prompt : "") {
    SetArray(array);
}

// A hint that is not empty takes precedence: the help id is then passed on as 0.
GridInputDialog::GridInputDialog(Window* parent, const char* caption, const char* prompt,
                                 d2DSet* dataSet, const char* hint, int32_t helpId)
    : HDialog(parent, HDialogDef{hint && *hint ? 0 : helpId, 1291, hint, nullptr}),
      caption_(caption ? caption : ""), prompt_(prompt ? prompt : ""), hint_(hint ? hint : "") {
    SetDataSet(dataSet);
}

GridInputDialog::~GridInputDialog() = default;

// Also used by SetDataSet for a matrix. A null array gives a table of one column without rows.
void GridInputDialog::SetArray(Arry* array) {
    target_ = array;
    dims_ = array ? array->NumDims() : 0;
    table_.clear();
    rows_ = columns_ = 0;
    if (dims_ >= 2) {
        // Dimension 0 runs down the rows and dimension 1 across the columns:
        // the table is the array transposed into row-major order. Further
        // dimensions stay at index 0.
        rows_ = array->DimSize(0);
        columns_ = array->DimSize(1);
        std::vector<int32_t> at(static_cast<size_t>(dims_), 0);
        table_.resize(size_t(rows_) * size_t(columns_));
        for (int32_t r = 0; r < rows_; ++r)
            for (int32_t c = 0; c < columns_; ++c) {
                at[0] = r;
                at[1] = c;
                // The table holds one row after the other: in a 3 by 4 array, element (2, 1) lands
                // at index 2 * 4 + 1 = 9.
                table_[size_t(r) * columns_ + c] =
                    ArryElementAsDouble(array->Type(), array->ElementPtr(at.data(), dims_ - 1));
            }
    } else {
        columns_ = 1;
        rows_ = dims_ == 1 ? array->DimSize(0) : 0;
        for (int32_t i = 0; i < rows_; ++i)
            table_.push_back(array->Value1D(i));
    }
    // The grid edits table_ through this pointer, and the target changes only in CanClose. table_
    // must therefore not be resized while the grid exists.
    arrayGrid_ = new DblGrid(this, IDC_GRIDINPUT_GRID, table_.data(), columns_, rows_, false,
                             dims_ >= 2 ? "%1d" : nullptr, " %1d ");
    arrayGrid_->SetDigits(6);
}

void GridInputDialog::SetDataSet(d2DSet* dataSet) {
    dataSet_ = dataSet;
    // Z is null when the set has none, and the loop below skips it.
    Arry* z = dataSet && dataSet->HasZ() ? &dataSet->Z : nullptr;
    const int32_t classes = dataSet ? ClassifyXYZ(&dataSet->X, &dataSet->Y, z) : 0;
    // A set the set grid cannot edit is shown as a table of its first two-dimensional array, tried
    // in the order Z, Y, X. That array inside the set becomes the target. If there is none, the
    // set grid is used after all.
    if (dataSet && !DSetGrid::CanEdit(classes)) {
        for (Arry* a : {z, &dataSet->Y, &dataSet->X})
            if (a && a->NumDims() == 2) {
                dataSet_ = nullptr;
                SetArray(a);
                return;
            }
    }
    setGrid_ = new DSetGrid(this, IDC_GRIDINPUT_GRID, dataSet, true);
    // A negative number means significant digits: 1234.5678 shows as 1234.57.
    setGrid_->NumberEditor()->SetDigits(-6);
}

// Just one of the two grids is created, so the flag reaches whichever exists.
void GridInputDialog::SetEditorFlag(bool on) {
    if (setGrid_) setGrid_->SetEditorFlag(on);
    if (arrayGrid_) arrayGrid_->SetAcceptBeyond(on);
}

void GridInputDialog::SetupWindow() {
    HDialog::SetupWindow();
    // An empty caption leaves the window's title as it is.
    if (!caption_.empty()) SetWindowText(caption_);
    SetDlgItemText(IDC_GRIDINPUT_PROMPT, prompt_);
}

// Stores the edits when the dialog is about to close. A false from the grid's own check comes
// before any storing, so the dialog stays open with its target unchanged.
bool GridInputDialog::CanClose() {
    if (setGrid_) {
        // The qualified name calls the base class's check directly, even if DSetGrid overrides it.
        if (setGrid_->IsCreated() && !setGrid_->TGrid::CanClose()) return false;
        if (!dataSet_) return true;
        // The data set takes over the arrays the grid edited; an array the grid
        // did not show stays as it is.
        Arry* members[3] = {&dataSet_->X, &dataSet_->Y, &dataSet_->Z};
        // Swapping avoids copying the data; the grid's slots hold the set's former arrays
        // afterwards.
        for (int32_t i = 0; i < 3; ++i)
            if (Arry* edited = setGrid_->Slot(i)) members[i]->Swap(*edited);
        return true;
    }
    if (!arrayGrid_ || !arrayGrid_->CanCloseTable()) return false;
    if (!target_ || rows_ == 0) return true;
    if (dims_ >= 3) {
        // Only the first plane was shown: it is stored in place, the rest stays.
        std::vector<int32_t> at(static_cast<size_t>(dims_), 0);
        for (int32_t r = 0; r < rows_; ++r)
            for (int32_t c = 0; c < columns_; ++c) {
                at[0] = r;
                at[1] = c;
                // The value is converted to the target's own element type, so the array keeps its
                // type here.
                ArryElementFromTypedDouble(target_->Type(),
                                           target_->ElementPtr(at.data(), dims_ - 1),
                                           table_[size_t(r) * columns_ + c]);
            }
        return true;
    }
    // With one or two dimensions the target is replaced as a whole by an array of doubles: an
    // integer array comes back as doubles.
    Arry result(kArryDouble);
    if (dims_ == 2) {
        const int32_t sizes[2] = {rows_, columns_};
        result.ConstructN(kArryDouble, 2, sizes);
        for (int32_t r = 0; r < rows_; ++r)
            for (int32_t c = 0; c < columns_; ++c)
                *static_cast<double*>(result.Array2DElementPtr(r, c)) =
                    table_[size_t(r) * columns_ + c];
    } else {
        result.ConstructN(kArryDouble, 1, &rows_);
        for (int32_t i = 0; i < rows_; ++i)
            result.At1D<double>(i) = table_[size_t(i)];
    }
    *target_ = std::move(result);
    return true;
}

// lParam carries the address of a point, which must stay valid until this handler returns. Without
// a set grid or a point the message has no effect.
LRESULT GridInputDialog::EvGridMenu(WPARAM, LPARAM lParam) {
    if (setGrid_ && lParam)
        setGrid_->ShowContextMenu(*reinterpret_cast<const POINT*>(lParam), this);
    return 0;
}
