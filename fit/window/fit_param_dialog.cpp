// The parameter dialog of the fit window.
#include "fit/window/fit_param_dialog.h"

#include "fit/models/fit_model.h"
#include "fit/window/fit_frame.h"
#include "fit/window/fit_window.h"
#include "fit/window/fit_window_register.h"
#include "platform/qt/controls.h"
#include "uikit/controls/edit_variants.h"
#include "platform/qt/accel.h"
#include "platform/qt/keys.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/menu_button.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Shows a window of seven rows onto the model's parameter list and passes what is typed there to
// the fit frame. ShowParameters binds the edits to the model's variables from firstRow_ on, and
// TakeEdits commits them back, so both must see the same firstRow_. Commands that need the typed
// values call TakeEdits first and stop when it returns -1. Changes to the curves are only noted in
// the frame's pending bits, after which RequestRecompute asks for the drawing.
constexpr double kFactorMin = 1.00001;
constexpr double kFactorMax = 100;
constexpr uint16_t kValueEditFlags = kEditNotifyStep | kEditAcceptNotify | kEditAccept;

} // namespace

// Each value row needs its own change entry, whereas the check boxes are covered by a range built
// from kFitDialogRows. A larger row count therefore needs more entries here.
VQ_DEFINE_RESPONSE_TABLE(
    FitDialog, HDialog, win::OnCommand<&FitDialog::CmFit>(IDC_FITDLG_FIT),
    win::OnCommand<&FitDialog::CmUndo>(IDC_FITDLG_UNDO),
    win::OnCommand<&FitDialog::CmRecompute>(IDC_FITDLG_RECOMPUTE),
    win::OnCommandRange<&FitDialog::CmStyle>(IDC_FITDLG_STYLELINE, IDC_FITDLG_STYLECROSS),
    win::OnCommandRange<&FitDialog::CmFreeClicked>(IDC_FITDLG_FREE,
                                                   IDC_FITDLG_FREE + kFitDialogRows - 1),
    win::OnCommand<&FitDialog::CmOk>(win::IDOK),
    win::OnCommand<&FitDialog::CmCancel>(win::IDCANCEL),
    win::OnCommandRange<&FitDialog::CmFrameCommand>(CM_FITDLG_MODEL, CM_FITDLG_PLOT),
    win::OnCommandEnable<&FitDialog::CeDiff>(CM_FITDLG_DIFF),
    win::OnCommand<&FitDialog::CmAutoHide>(CM_FITDLG_AUTOHIDE),
    win::OnCommandEnable<&FitDialog::CeAutoHide>(CM_FITDLG_AUTOHIDE),
    win::OnCommand<&FitDialog::CmFixPosition>(CM_FITDLG_FIXPOS),
    win::OnCommandEnable<&FitDialog::CeFixPosition>(CM_FITDLG_FIXPOS),
    win::OnCommand<&FitDialog::CmDock>(CM_FITDLG_DOCK),
    win::OnMessage<&FitDialog::EvRowScroll>(win::WM_VSCROLL),
    win::OnMessage<&FitDialog::EvMoved>(win::WM_MOVE),
    win::OnNotify<&FitDialog::CmDigits>(IDC_FITDLG_DIGITS, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 1, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 2, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 3, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 4, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 5, kEditChangeCode),
    win::OnNotify<&FitDialog::CmValueChanged>(IDC_FITDLG_VALUE + 6, kEditChangeCode));

FitDialog::FitDialog(FitFrame* frame, const char* caption)
    : HDialog(frame, FitwinDialog({kFitDialogHelp, kFitDialogTemplate, nullptr, nullptr})),
      frame_(frame) {
    Attr().text = caption ? caption : "";
    // The factor edit must exist before the loop, since each value edit is given a pointer to it.
    factor_ = new DblEditSPwr(this, IDC_FITDLG_FACTOR, IDC_FITDLG_FACTORBAR);
    factor_->SetDigits(5);
    for (int r = 0; r < kFitDialogRows; ++r) {
        values_[r] = new DblEditSFac(this, IDC_FITDLG_VALUE + r, 0, factor_);
        values_[r]->SetDigits(4);
        values_[r]->SetFlags(uint16_t(values_[r]->Flags() | kValueEditFlags));
    }
    iterations_ = new IntEdit(this, IDC_FITDLG_ITERATIONS);
    digits_ = new IntEdit(this, IDC_FITDLG_DIGITS);
    digits_->SetFlags(uint16_t(digits_->Flags() | kValueEditFlags));
    new MenuButton(this, IDC_FITDLG_MENU);
}

bool FitDialog::PreProcessMsg(win::MSG& msg) {
    // A negative key state means the key is held. Ctrl+Tab is left alone, and a Tab that MoveFocus
    // declines goes on to the normal handling below.
    if (msg.message == win::WM_KEYDOWN && msg.wParam == win::VK_TAB &&
        win::GetKeyState(win::VK_CONTROL) >= 0 && MoveFocus(win::GetKeyState(win::VK_SHIFT) < 0))
        return true;
    if (msg.message == win::WM_KEYDOWN || msg.message == win::WM_SYSKEYDOWN) {
        // The dialog's own keys come first, so a key found in both tables acts on the dialog.
        if (const win::AccelTable* own = win::FindAccelTable(kFitDialogAccel);
            own && own->Translate(*this, msg))
            return true;
        // The fit window's own keys (Ctrl+M, Ctrl+O, Ctrl+S, ...) act on the window.
        const int command = win::GetKeyState(win::VK_CONTROL) < 0 ? win::UINT(msg.wParam) : 0;
        // Virtual key codes of digits and letters equal their ASCII capitals, so wParam can be
        // compared with characters. Without Ctrl the command is 0 and fails each test.
        if ((command >= '0' && command <= '9') || command == 'M' || command == 'O' ||
            command == 'S') {
            if (const win::AccelTable* keys =
                    win::FindAccelTable(frame_->Model() ? kFitAccelWithModel : kFitAccelNoModel)) {
                if (const int id = keys->Lookup(msg)) {
                    // Posted rather than sent, so the frame's command runs only after this key
                    // message has been dealt with.
                    frame_->Post(win::WM_COMMAND, win::UINT(id), 0);
                    return true;
                }
            }
        }
    }
    return HDialog::PreProcessMsg(msg);
}

void FitDialog::SetupWindow() {
    HDialog::SetupWindow();
    ShowParameters(-1);
}

// Every code rebinds the rows and refreshes the undo button. Only -1 also binds the digits, factor
// and iterations, returns to the top row and rebuilds the formula, so it is the code to use after
// a change of model. Chi-square changes only with -2 and -3; a scroll keeps the text as it was.
void FitDialog::ShowParameters(int32_t code) {
    FitModel* model = frame_->Model();
    if (!model || !IsCreated()) return;
    const int32_t n = model->ParamCount();
    if (code == -1) {
        digits_->BindVarRange(&model->digits, 1, 13);
        factor_->BindVarRange(&model->variationFactor, kFactorMin, kFactorMax);
        iterations_->BindVarRange(&model->iterations, 1, 9999);
        firstRow_ = 0;
    } else if (code >= 0) {
        // The edits must be taken before firstRow_ moves, or a typed value would be stored under
        // another parameter. Invalid input leaves the rows where they are.
        if (TakeEdits() < 0) return;
        // With 10 parameters and 7 rows the top row can be 0 to 3; with 7 or fewer it stays 0.
        firstRow_ = std::clamp(code, 0, std::max(0, n - kFitDialogRows));
    }
    if (code == -2) {
        char text[64];
        std::snprintf(text, sizeof text, "%.4g", model->ChiSquare());
        chiText_ = text;
    } else if (code == -3) {
        chiText_.clear();
    }
    SetDlgItemText(IDC_FITDLG_CHI, chiText_);
    EnableDlgItem(this, IDC_FITDLG_UNDO, model->History().count > 0);
    for (int r = 0; r < kFitDialogRows; ++r) {
        const int32_t i = firstRow_ + r;
        auto* box = dynamic_cast<win::CheckBox*>(GetDlgItem(IDC_FITDLG_FREE + r));
        if (i < n) {
            values_[r]->EnableWindow(true);
            values_[r]->SetDigits(int16_t(model->digits));
            values_[r]->BindVar(&model->Values()[i]);
            if (box) {
                box->SetWindowText(model->ParamName(i));
                box->SetCheck((model->Flags()[i] & 1) ? 1 : 0);
                box->EnableWindow(model->IsFittable(i));
                box->ShowWindow(win::SW_SHOW);
            }
        } else {
            // Unbinding comes first, so that a row without a parameter does not stay tied to the
            // value it showed before.
            values_[r]->BindVar(nullptr);
            values_[r]->SetWindowText("");
            values_[r]->EnableWindow(false);
            if (box) box->ShowWindow(win::SW_HIDE);
        }
    }
    // What follows depends on the model alone, not on its values or the top row, so scrolling and
    // fit results skip it.
    if (code != -1) {
        SetRowScroll();
        return;
    }
    SetRowScroll();
    // A model without a description counts as non-linear and so gets the iteration count.
    const bool nonLinear = model->Desc() ? model->Desc()->nonLinear != 0 : true;
    SetDlgItemText(IDC_FITDLG_FIT, nonLinear ? "x  &Iterieren" : "F&it");
    ShowDlgItem(this, IDC_FITDLG_ITERATIONS, nonLinear);
    if (auto* box = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_FITDLG_FORMULA))) {
        box->ClearList();
        box->AddString(std::string(model->Title()) + ":");
        const std::string formula = ModelFormulaText(*model);
        size_t start = 0;
        // Splits at CR and at LF, so a CR LF leaves an empty piece between them, which is skipped.
        // For "y=a", CR LF, "b" the pieces end at 3, 4 and 6; the first and last are added, then
        // start is 7, past the size of 6, and the loop ends.
        while (start <= formula.size()) {
            size_t end = formula.find_first_of("\r\n", start);
            if (end == std::string::npos) end = formula.size();
            if (end > start) box->AddString(formula.substr(start, end - start));
            start = end + 1;
        }
        box->SetSelIndex(0);
    }
}

void FitDialog::SetRowScroll() {
    FitModel* model = frame_->Model();
    const int32_t n = model ? model->ParamCount() : 0;
    auto* bar = dynamic_cast<win::ScrollBar*>(GetDlgItem(IDC_FITDLG_ROWBAR));
    if (!bar) return;
    if (n <= kFitDialogRows) {
        bar->ShowWindow(win::SW_HIDE);
        return;
    }
    bar->SetPageSize(1);
    // The position is the index of the top parameter: 9 parameters give the range 0 to 2.
    bar->SetRange(0, n - kFitDialogRows);
    bar->SetPosition(firstRow_);
    bar->ShowWindow(win::SW_SHOW);
}

// Goes through the visible rows only, which is enough because ShowParameters takes the edits
// before each scroll. The result 1 stands for changed values alone: a changed free flag is
// reported to the frame but still returns 0.
int32_t FitDialog::TakeEdits() {
    FitModel* model = frame_->Model();
    if (!model || !IsCreated()) return 0;
    const int32_t n = model->ParamCount();
    bool stored = false, flagChanged = false;
    for (int r = 0; r < kFitDialogRows; ++r) {
        const int32_t i = firstRow_ + r;
        if (i >= n) break;
        if (values_[r]->IsModified()) {
            // The old value is kept because a modified edit may hold the same number typed anew,
            // which must not count as a change.
            const double before = model->Values()[i];
            if (!values_[r]->Commit()) return -1;
            stored = stored || model->Values()[i] != before;
        }
        if (auto* box = dynamic_cast<win::CheckBox*>(GetDlgItem(IDC_FITDLG_FREE + r)))
            if (model->IsFittable(i))
                flagChanged = model->SetFree(i, box->GetCheck() == 1) || flagChanged;
    }
    if (!digits_->Commit() || !factor_->Commit()) return -1;
    // The iteration edit is hidden for linear models, and a hidden edit must not hold up the
    // commands with its content.
    if (iterations_->IsWindowVisible() && !iterations_->Commit()) return -1;
    if (stored || flagChanged) {
        frame_->NoteModelChange();
        // Typed start values are work of the person's: a later model choice or
        // close asks before they go.
        frame_->ModifiedState(1);
    }
    // Only values alter the computed curves. A free flag matters to the next fit and leaves them
    // valid.
    if (stored) {
        frame_->curvesValid = 0;
        frame_->pending |= kFitPendingCurves;
    }
    return stored ? 1 : 0;
}

void FitDialog::CmFit() {
    if (TakeEdits() < 0) return;
    frame_->RunFit(-1, true, 1e-8);
}

void FitDialog::CmUndo() {
    FitModel* model = frame_->Model();
    if (!model) return;
    model->Undo();
    frame_->NoteModelChange();
    // Chi-square is cleared because it belonged to the values just undone. The rows are rebound
    // without TakeEdits, so text still being typed is not stored over the restored values.
    ShowParameters(-3);
    frame_->pending |= kFitPendingCurves;
    frame_->RequestRecompute(false);
}

void FitDialog::CmRecompute() {
    if (TakeEdits() < 0) return;
    frame_->pending |= kFitPendingCurves;
    frame_->RequestRecompute(false);
}

void FitDialog::CmStyle(win::UINT id) {
    frame_->SetDataStyle(int32_t(id) - IDC_FITDLG_STYLELINE);
}

// Asks for new curves even when TakeEdits finds no difference and returns 0; only invalid input
// stops it.
void FitDialog::CmValueChanged() {
    frame_->NoteModelChange();
    if (TakeEdits() < 0) return;
    frame_->pending |= kFitPendingCurves;
    frame_->RequestRecompute(false);
}

// Digits affect the display alone, so the rows are redrawn but no curves are requested. The commit
// comes first, as the loop reads the new count from the model.
void FitDialog::CmDigits() {
    FitModel* model = frame_->Model();
    if (!model || !digits_->Commit()) return;
    for (int r = 0; r < kFitDialogRows; ++r)
        if (firstRow_ + r < model->ParamCount()) {
            values_[r]->SetDigits(int16_t(model->digits));
            values_[r]->Refresh();
        }
}

void FitDialog::CmFreeClicked(win::UINT) {
    // The flag is taken over with the other edits when the fit starts.
}

bool FitDialog::CanClose() {
    // Invalid input keeps the dialog open.
    return TakeEdits() >= 0;
}

void FitDialog::Finish(int result) {
    // Cancel leaves without taking over the edits, which CloseWindow would do.
    if (result == win::IDOK)
        CloseWindow(result);
    else
        Destroy(result);
    // A fit window of another layer came forward only for its dialog.
    if (!frame_->IsOnCurrentLayer()) frame_->ShowWindowForLayer(win::SW_HIDE);
    frame_->ShowParamLabel();
}

void FitDialog::CmOk() {
    // Checked here as well as in CanClose, because Finish goes on to hide the frame's window and
    // set the label without looking at whether the close was refused.
    if (TakeEdits() < 0) return;
    Finish(win::IDOK);
}

void FitDialog::CmCancel() {
    Finish(win::IDCANCEL);
}

void FitDialog::CmFrameCommand(win::UINT id) {
    switch (int(id)) {
    case CM_FITDLG_MODEL:
        frame_->CmChooseModel();
        break;
    case CM_FITDLG_WEIGHTS:
        frame_->CmWeights();
        break;
    case CM_FITDLG_SECTION:
        frame_->OpenSectionDialog(nullptr);
        break;
    case CM_FITDLG_DIFF:
        frame_->ToggleDifference();
        // Switching the difference view needs new curves, and CmRecompute also takes over typed
        // values on the way.
        CmRecompute();
        break;
    case CM_FITDLG_RESCALE:
        frame_->Rescale();
        break;
    case CM_FITDLG_DENSITY:
        frame_->CmPointDensity();
        break;
    case CM_FITDLG_PLOT:
        frame_->CmPlot();
        break;
    default:
        break;
    }
}

void FitDialog::CeDiff(win::CommandEnabler& ce) {
    const bool shown = (frame_->frameFlags & kFitDiffShown) != 0;
    // Stays enabled without a model while differences are shown, so that they can still be
    // switched off.
    ce.Enable(shown || frame_->Model());
    ce.SetCheck(shown ? 1 : 0);
}

void FitDialog::CmFixPosition() {
    dockFlags ^= kFitDockFixed;
    // The offset is recorded only when the position becomes fixed, not when it is released.
    if (dockFlags & kFitDockFixed) RecordDockOffset();
}

void FitDialog::CmDock() {
    // Unless the offset is to be kept, the old one is saved and replaced by zero before
    // DockToParent runs, so the dialog goes back to its plain docking place.
    if (!(dockFlags & kFitDockOffsetKept)) {
        Dock().prevOffset = Dock().offset;
        Dock().offset = win::POINT{0, 0};
    }
    dockFlags |= kFitDockFixed;
    DockToParent(true);
}

win::LRESULT FitDialog::EvRowScroll(win::WPARAM code, win::LPARAM) {
    FitModel* model = frame_->Model();
    auto* bar = dynamic_cast<win::ScrollBar*>(GetDlgItem(IDC_FITDLG_ROWBAR));
    if (!model || !bar) return 0;
    int32_t top = firstRow_;
    const int32_t last = std::max(0, model->ParamCount() - kFitDialogRows);
    switch (win::UINT(code & 0xFFFF)) {
    case win::SB_LINEUP:
    // A page step moves one row like a line step, matching the page size of 1 set in SetRowScroll.
    case win::SB_PAGEUP:
        --top;
        break;
    case win::SB_LINEDOWN:
    case win::SB_PAGEDOWN:
        ++top;
        break;
    case win::SB_TOP:
        top = 0;
        break;
    case win::SB_BOTTOM:
        top = last;
        break;
    case win::SB_THUMBTRACK:
    case win::SB_THUMBPOSITION:
        top = bar->GetPosition();
        break;
    default:
        return 0;
    }
    top = std::clamp(top, 0, last);
    // An unchanged top row, as at either end of the list, skips the refresh and with it the taking
    // of the edits.
    if (top != firstRow_) ShowParameters(top);
    return 0;
}

bool FitDialog::MoveFocus(bool backwards) {
    FitModel* model = frame_->Model();
    win::Window* focus = win::Window::GetFocusWindow();
    if (!model || !focus || focus->Parent() != this) return false;
    const int id = focus->GetId();
    const int32_t n = model->ParamCount();
    // Counts the rows in use, so with 3 parameters the third row is the last one and Tab leaves
    // the column there.
    const int32_t k = std::min(n, int32_t(kFitDialogRows));
    if (k <= 0) return false;
    const bool valueColumn = id >= IDC_FITDLG_VALUE && id < IDC_FITDLG_VALUE + k;
    const bool boxColumn = id >= IDC_FITDLG_FREE && id < IDC_FITDLG_FREE + k;
    if (!valueColumn && !boxColumn) return false;
    const int base = valueColumn ? IDC_FITDLG_VALUE : IDC_FITDLG_FREE;
    const int row = id - base;
    const bool rowsAbove = firstRow_ > 0;
    const bool rowsBelow = firstRow_ + k < n;
    win::Window* next = nullptr;
    if (backwards && row == 0) {
        // Before the first row: scroll up, else leave the column.
        if (rowsAbove) {
            ShowParameters(firstRow_ - 1);
            next = GetDlgItem(base);
        } else {
            // The value column follows the formula, the free column the values.
            next =
                valueColumn ? GetDlgItem(IDC_FITDLG_FORMULA) : GetDlgItem(IDC_FITDLG_VALUE + k - 1);
        }
    } else if (!backwards && row == k - 1) {
        // After the last row: scroll down, else on to the next group.
        if (rowsBelow) {
            // With 10 parameters and top row 2, Tab in the last row makes the top row 3. The focus
            // stays in the same control, which now shows parameter index 9 instead of 8.
            ShowParameters(firstRow_ + 1);
            next = GetDlgItem(base + k - 1);
        } else {
            next = valueColumn ? GetDlgItem(IDC_FITDLG_FREE) : static_cast<win::Window*>(factor_);
        }
    } else {
        // Between the first and last row the normal Tab order already moves to the neighbouring
        // row.
        return false;
    }
    if (next) next->SetFocus();
    return next != nullptr;
}

win::LRESULT FitDialog::EvMoved(win::WPARAM, win::LPARAM) {
    RecordDockOffset();
    return 0;
}
