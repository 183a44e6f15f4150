// FitDialog, the non-modal parameter dialog of a fit window: seven rows of
// parameter values with their free flags, scrolled for longer parameter lists,
// the model's name and formula, the variation factor, digits and iteration count,
// chi-square, and the commands that run the fit and set it up. It docks to the
// right edge of its fit window.
#pragma once

#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <string>

class DblEditSFac;
class DblEditSPwr;
class FitFrame;
class IntEdit;

inline constexpr int kFitDialogTemplate = 9620;
inline constexpr int32_t kFitDialogHelp = 8205;
inline constexpr int IDC_FITDLG_RECOMPUTE = 9621;
inline constexpr int IDC_FITDLG_FACTORBAR = 9622;
inline constexpr int IDC_FITDLG_FACTOR = 9623;
inline constexpr int IDC_FITDLG_ROWBAR = 9624;
inline constexpr int IDC_FITDLG_FORMULA = 9625;
inline constexpr int IDC_FITDLG_FIT = 9626;
inline constexpr int IDC_FITDLG_ITERATIONS = 9627;
inline constexpr int IDC_FITDLG_CHI = 9628;
inline constexpr int IDC_FITDLG_STYLELINE = 9629;
inline constexpr int IDC_FITDLG_STYLEDOTS = 9630;
inline constexpr int IDC_FITDLG_STYLECROSS = 9631;
inline constexpr int IDC_FITDLG_UNDO = 9632;
inline constexpr int IDC_FITDLG_DIGITS = 9633;
inline constexpr int IDC_FITDLG_VALUE = 9640; // 9640 .. 9646
inline constexpr int IDC_FITDLG_FREE = 9660;  // 9660 .. 9666
inline constexpr int kFitDialogRows = 7;
// The button that opens the settings menu (the menu resource of the same id).
inline constexpr int IDC_FITDLG_MENU = 9600;
inline constexpr int kFitDialogAccel = 9600;

// The commands of the dialog's settings menu and keys.
enum : int {
    CM_FITDLG_MODEL = 9610,
    CM_FITDLG_WEIGHTS = 9611,
    CM_FITDLG_SECTION = 9612,
    CM_FITDLG_DIFF = 9613,
    CM_FITDLG_RESCALE = 9614,
    CM_FITDLG_DENSITY = 9615,
    CM_FITDLG_PLOT = 9616,
    CM_FITDLG_AUTOHIDE = 9617,
    CM_FITDLG_FIXPOS = 9618,
    CM_FITDLG_DOCK = 9619,
};

// Asks the fit window to dock its open parameter dialog again.

// The docking flags of the dialog.
enum : int32_t {
    kFitDockFixed = 1,
    kFitDockReopen = 2,
    kFitDockOffsetKept = 4,
    kFitDockAutoHide = 8,
};

class FitDialog : public HDialog {
public:
    FitDialog(FitFrame* frame, const char* caption);
    VQ_DECLARE_RESPONSE_TABLE(FitDialog);

    // -1 full refresh, -2 with chi-square, -3 without; >= 0 the new top row.
    void ShowParameters(int32_t code);
    // -1 invalid input (the edit showed its message), 0 nothing changed, 1 values
    // were stored.
    int32_t TakeEdits();
    // Tab past the last row or Shift+Tab past the first one of the value or
    // check-box column: the rows scroll by one while there are more, else the
    // focus leaves the column. False when the focus is elsewhere.
    bool MoveFocus(bool backwards);
    int32_t FirstRow() const { return firstRow_; }
    const std::string& ChiText() const { return chiText_; }
    int32_t dockFlags = 0;
    bool PreProcessMsg(win::MSG& msg) override;

protected:
    void SetupWindow() override;
    bool CanClose() override;

    void CmFit();
    void CmUndo();
    void CmRecompute();
    void CmStyle(win::UINT id);
    void CmValueChanged();
    void CmDigits();
    void CmFreeClicked(win::UINT id);
    void CmOk() override;
    void CmCancel() override;
    void CmFrameCommand(win::UINT id);
    void CmAutoHide() { dockFlags ^= kFitDockAutoHide; }
    void CmFixPosition();
    void CmDock();
    void CeDiff(win::CommandEnabler& ce);
    void CeAutoHide(win::CommandEnabler& ce) {
        ce.SetCheck((dockFlags & kFitDockAutoHide) ? 1 : 0);
    }
    void CeFixPosition(win::CommandEnabler& ce) {
        ce.SetCheck((dockFlags & kFitDockFixed) ? 1 : 0);
    }
    win::LRESULT EvRowScroll(win::WPARAM code, win::LPARAM bar);
    // A move by the user is recorded as the docking offset.
    win::LRESULT EvMoved(win::WPARAM, win::LPARAM);

private:
    // Closes with the result, hides the fit window when it is not on the
    // current layer and gives the fit curve the parameter text.
    void Finish(int result);
    void SetRowScroll();

    FitFrame* frame_;
    DblEditSFac* values_[kFitDialogRows];
    DblEditSPwr* factor_;
    IntEdit* iterations_;
    IntEdit* digits_;
    int32_t firstRow_ = 0;
    std::string chiText_;
};
