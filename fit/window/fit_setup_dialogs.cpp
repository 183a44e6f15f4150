// The model choice and the model-curve range dialogs of the fit window.
#include "fit/window/fit_setup_dialogs.h"

#include "fit/models/fit_function_desc.h"
#include "fit/window/fit_frame.h"
#include "fit/window/fit_window_register.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"

#include <climits>

// The model choice --------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(FitModlDialog, HDialog,
                         win::OnNotify<&FitModlDialog::ShowSelection>(IDC_FITMODEL_LIST,
                                                                      win::LBN_SELCHANGE),
                         win::OnNotify<&FitModlDialog::ChooseByDoubleClick>(IDC_FITMODEL_LIST,
                                                                            win::LBN_DBLCLK));

// Keeps the caller's pointer and writes through it while the dialog runs, so the variable must
// outlive the dialog.
FitModlDialog::FitModlDialog(win::Window* parent, int32_t* selection)
    : HDialog(parent, FitwinDialog({kFitModelHelp, kFitModelTemplate, nullptr, nullptr})),
      list_(FitFunctionList()), selection_(selection), box_(new HListBox(this, IDC_FITMODEL_LIST)) {
}

// Turns a list position into a catalogue index. With the catalogue A, B, user-defined, the box
// shows user-defined, A, B: position 0 is looked up by key and gives 2, position 2 gives 1. The
// shift by one relies on the other models standing before the user-defined one in the catalogue.
int32_t FitModlDialog::CatalogueIndex(int position) const {
    if (userPosition_ < 0) return position;
    if (position == userPosition_) {
        for (int32_t i = 0; list_[i]; ++i)
            if (list_[i]->key == kFitUser) return i;
    }
    return position - 1;
}

// Fills the box and marks the entry whose key came in through selection_. CatalogueIndex reckons
// with this order of insertion, so the box must not sort its entries.
void FitModlDialog::SetupWindow() {
    HDialog::SetupWindow();
    // The user-defined model heads the list; the others follow in catalogue order.
    for (int32_t i = 0; list_[i]; ++i)
        if (list_[i]->key == kFitUser) {
            box_->AddString(list_[i]->name);
            userPosition_ = 0;
        }
    // Stays 0, the head of the list, when no entry has the key that was passed in.
    int select = 0;
    for (int32_t i = 0; list_[i]; ++i) {
        // Already added at the head, so it is passed over here and does not appear twice.
        if (list_[i]->key == kFitUser && userPosition_ == 0) {
            if (*selection_ == kFitUser) select = 0;
            continue;
        }
        const int at = box_->AddString(list_[i]->name);
        if (list_[i]->key == *selection_) select = at;
    }
    box_->SetSelIndex(select);
    // Shows the first formula and replaces the key in *selection_ by an index; the comparisons
    // with the key must therefore be finished by now.
    ShowSelection();
}

// Shows the formula of the marked entry and records its index for the caller. With nothing marked,
// both the formula field and the recorded value stay as they are.
void FitModlDialog::ShowSelection() {
    const int position = box_->GetSelIndex();
    if (position < 0) return;
    const int32_t index = CatalogueIndex(position);
    const FitFunctionDesc* desc = list_[index];
    std::string formula;
    // Turns "a\nb" into "a\r\nb" and leaves an existing "\r\n" alone. The test for the first
    // character keeps p[-1] from reading before the start of the text.
    for (const char* p = desc->formulaText ? desc->formulaText : ""; *p; ++p) {
        // The equation edit has several lines: lone line feeds become CR LF.
        if (*p == '\n' && (p == desc->formulaText || p[-1] != '\r')) formula += '\r';
        formula += *p;
    }
    SetDlgItemText(IDC_FITMODEL_FORMULA, formula);
    *selection_ = index;
}

// Records the entry under the double click before closing, so that the caller finds its index
// after IDOK.
void FitModlDialog::ChooseByDoubleClick() {
    ShowSelection();
    CloseWindow(win::IDOK);
}

// The model-curve range ----------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(FitRangeDialog, HDialog);

FitRangeDialog::FitRangeDialog(FitFrame* frame)
    : HDialog(frame, FitwinDialog({kFitRangeHelp, kFitRangeTemplate, nullptr, nullptr})),
      frame_(frame), group_(new RadioGroup(this, IDC_FITRANGE_GROUP, 3, 1)),
      count_(new ASTEdit(this, IDC_FITRANGE_COUNT)), low_(new DblEdit(this, IDC_FITRANGE_LOW)),
      high_(new DblEdit(this, IDC_FITRANGE_HIGH)) {
    // The three edits are tied to choice 2, the only one for which Store reads them.
    for (int id : {IDC_FITRANGE_COUNT, IDC_FITRANGE_LOW, IDC_FITRANGE_HIGH})
        group_->AddDependentId(id, 2, kDepById);
}

void FitRangeDialog::SetupWindow() {
    HDialog::SetupWindow();
    ShowSettings();
}

// Loads the controls from the frame. The count shown is that of the curve points present, not the
// stored setting, and is 0 while there is no curve.
void FitRangeDialog::ShowSettings() {
    low_->SetValue(frame_->curveXMin);
    high_->SetValue(frame_->curveXMax);
    const int32_t points = frame_->curveX.NumDims() > 0 ? frame_->curveX.Count() : 0;
    count_->SetValueRange(uint32_t(points), 1, 536870911);
    const int32_t setting = frame_->curvePoints;
    // Both automatic settings show as choice 1, any other nonzero value as choice 2 and zero as
    // choice 0. A stored count of 500 thus selects the user's own range.
    const int choice = setting == kGridAuto || setting == kGridAutoDataX ? 1 : setting != 0 ? 2 : 0;
    group_->Select(choice, false);
}

// All three edits are checked before the first value is written, so a rejected entry leaves the
// frame unchanged. For choices 0 and 1 the edits are neither checked nor stored, and the frame
// keeps its x limits.
bool FitRangeDialog::Store() {
    const int choice = group_->GetSelection();
    int32_t setting = choice == 0 ? kGridDataX : kGridAuto;
    if (choice == 2) {
        if (!count_->IsValid(false) || !low_->IsValid(false) || !high_->IsValid(false))
            return false;
        setting = int32_t(count_->Current());
        frame_->curveXMin = low_->Current();
        frame_->curveXMax = high_->Current();
    }
    // Called after the limits are stored, so that the frame already holds the new range when the
    // grid is set.
    frame_->SetCurveGrid(setting);
    frame_->ModifiedState(1);
    return true;
}

bool FitRangeDialog::CanClose() {
    return Store();
}

// Reads the settings back after storing, as the curve may now have another number of points.
void FitRangeDialog::Apply() {
    if (Store()) ShowSettings();
}
