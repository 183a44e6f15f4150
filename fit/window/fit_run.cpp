// Running a fit in the fit window: the weights prepared, the data checked for
// non-finite values, the model run on the engines with a progress dialog, and the
// parameter dialog opened, closed and kept with its window.
#include "fit/window/fit_frame.h"

#include "core/arrays/arry_elem_test.h"
#include "core/datasets/dset_drop.h"
#include "core/errors/any_error.h"
#include "fit/models/fit_model.h"
#include "fit/window/fit_param_dialog.h"
#include "fit/window/fit_window.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/progress_dialog.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kWeightsMismatch =
    "Die Fit-Gewichte passen nicht zu den Daten! Die Gewichtung wurde abgeschaltet!";
constexpr const char* kInvalidDataQuestion = "Achtung: Die Daten (oder Gewichte) enthalten "
                                             "ungültige oder unendliche Werte, die ausgeblendet "
                                             "werden!";
constexpr const char* kFitErrorCaption = "Fehler bei der Kurvenanpassung!";
constexpr const char* kNoDialog = "Kann Fit-Dialog nicht erzeugen!";

// Bits that combine in dataCheck: bad x values together with bad weights give 9. RunFit treats 8
// alone differently, since no point has to be dropped then.
enum : int32_t { kBadX = 1, kBadY = 2, kBadWeights = 8 };

// An array without dimensions counts as finite, so weights that were never set raise no question.
bool AllFinite(const Arry& a) {
    for (int32_t i = 0, n = a.NumDims() > 0 ? a.Count() : 0; i < n; ++i)
        if (!std::isfinite(a.Value1D(i))) return false;
    return true;
}

// Copies of x, y (and w, when given) without the points whose x or y is not
// finite; non-finite weights become 0. A weight array of another length than
// the data raises an ArryError.
void FilterFinite(const Arry& x, const Arry& y, const Arry* w, Arry& fx, Arry& fy, Arry& fw) {
    fx.CopyConstruct(x, kArryDouble, 0);
    fy.CopyConstruct(y, kArryDouble, 0);
    Arry* arrays[3] = {&fx, &fy, &fw};
    if (w) {
        fw.CopyConstruct(*w, kArryDouble, 0);
        // Done before points are dropped: a bad weight then takes the influence from its point but
        // does not remove the point.
        for (int32_t i = 0; i < fw.Count(); ++i)
            if (!std::isfinite(fw.Value1D(i))) fw.At1D<double>(i) = 0.0;
    }
    DropPointsN(kArryElemNotFinite, arrays, w ? 3 : 2, 3, 0, nullptr);
}

} // namespace

// The sign of weightMode records progress: positive modes still have to be prepared, negative ones
// are ready for use and 0 means unweighted. Modes 1 and 2 compute weights from y, mode 3 uses the
// weights already set. Returns null on success, otherwise the text of the error.
const char* FitFrame::PrepareWeights() {
    try {
        if (weightMode <= 0) return nullptr;
        if (weightMode == 1 || weightMode == 2) {
            const int32_t n = dataY.NumDims() > 0 ? dataY.Count() : 0;
            Arry w;
            w.Construct1D(kArryDouble, n);
            for (int32_t i = 0; i < n; ++i) {
                const double a = std::fabs(dataY.Value1D(i));
                // Mode 1 gives y = -4 the weight 0.25 and y = 0 the fixed weight 100, which avoids
                // the division by zero. Mode 2 gives y = 0 the weight 1 and y = 2 about 0.135.
                w.At1D<double>(i) = weightMode == 1 ? (a == 0 ? 100.0 : 1.0 / a) : std::exp(-a);
            }
            weights.Swap(w);
            weightMode = int16_t(-weightMode);
            return nullptr;
        }
        if (weightMode == 3) {
            // Weights that were set from outside cannot be computed anew, so a mismatch with the
            // data turns weighting off and drops them.
            if (WeightsFollowData()) {
                weightMode = -3;
                return nullptr;
            }
            weightMode = 0;
            weights.Destroy();
            return kWeightsMismatch;
        }
        weightMode = 0;
    } catch (const AnyError& e) {
        // Static, because the caller gets a pointer into the text after this function has
        // returned. The next error overwrites it.
        static std::string text;
        text = e.Message();
        return text.c_str();
    }
    return nullptr;
}

// Prepares the weights, checks the data once, runs the model on copies and then renews curve,
// dialog and label. Answers 0 without a model, when the user declines, after an error, or when a
// fit is already running, which can happen because the progress dialog lets messages through.
int32_t FitFrame::RunFit(int32_t iterations, bool showErrors, double tolerance) {
    if (!model || fitting_) return 0;
    // Read before PrepareWeights turns the sign: m0 > 0 then means that the weights were prepared
    // in this very run and have not been checked yet.
    const int16_t m0 = weightMode;
    std::string error;
    if (const char* text = PrepareWeights()) error = text;
    // The result is kept for later runs, so the user is asked once per data set and known bad
    // points are filtered each time without a question.
    if (dataCheck == -1) {
        dataCheck = 0;
        if (!AllFinite(dataX)) dataCheck |= kBadX;
        if (!AllFinite(dataY)) dataCheck |= kBadY;
        if (error.empty() && m0 > 0 && !AllFinite(weights)) dataCheck |= kBadWeights;
        if (dataCheck != 0 &&
            TitledMessageBox(this, kInvalidDataQuestion, "Fit durchführen:",
                             win::MB_OKCANCEL | win::MB_ICONEXCLAMATION) != win::IDOK) {
            // Asked again at the next run: nothing was filtered.
            dataCheck = -1;
            return 0;
        }
    }
    const bool weighted = weightMode != 0;
    Arry fx, fy, fw;
    const Arry *x = &dataX, *y = &dataY, *w = weighted ? &weights : nullptr;
    // With only the weights at fault, zeros are written into the window's own weights. Nothing is
    // left to filter after that, so the check is set to 0 and later runs take the plain copy.
    if (dataCheck == kBadWeights) {
        if (error.empty() && m0 > 0)
            for (int32_t i = 0; i < weights.Count(); ++i)
                if (!std::isfinite(weights.Value1D(i))) weights.At1D<double>(i) = 0.0;
        dataCheck = 0;
    }
    // The fit runs on copies: the progress dialog lets messages through, and the
    // window's data may change meanwhile.
    if (dataCheck > 0) {
        try {
            FilterFinite(dataX, dataY, w, fx, fy, fw);
        } catch (const AnyError& e) {
            error = e.Message();
        }
    } else {
        fx.CopyConstruct(dataX, kArryDouble, 0);
        fy.CopyConstruct(dataY, kArryDouble, 0);
        if (w) fw.CopyConstruct(*w, kArryDouble, 0);
    }
    x = &fx;
    y = &fy;
    if (w) w = &fw;
    int32_t result = 0;
    if (error.empty()) {
        try {
            const bool nonLinear = model->NonLinearEngine() != nullptr;
            std::unique_ptr<SimpleProgressDialog> progress;
            if (nonLinear) progress = std::make_unique<SimpleProgressDialog>(this, 0, "Fit läuft");
            fitting_ = true;
            // Clears the flag on every way out of the block, also when Run throws. Otherwise each
            // later fit would be refused.
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{fitting_};
            result = model->Run(iterations, x, y, w, tolerance, progress.get());
            if (progress && progress->IsCreated()) progress->Destroy(win::IDOK);
            ModifiedState(1);
        } catch (const AnyError& e) {
            error = e.Message();
        } catch (...) {
            error = "Ursache unklar";
        }
    }
    if (!error.empty() && showErrors) ErrorBoxTitled(this, error.c_str(), kFitErrorCaption);
    // From here on the steps also follow a failed fit, since the run may have changed parameters
    // before it stopped.
    curvesValid = 0;
    pending |= kFitPendingCurves;
    // A fit run without the parameter dialog (a script's ITERATE) shows its
    // curve as one run from the dialog does.
    if (error.empty()) ShowFitCurveIfHidden();
    if (IsFitDialogOpen()) {
        fitDialog->ShowParameters(-2);
        // A label left beside the open dialog shows the values just fitted,
        // not the ones the run started from.
        if (plotWindow && plotWindow->HasCurveLabel(kFitSlotModel)) ShowParamLabel();
    } else {
        ShowParamLabel();
    }
    RequestRecompute(false);
    return result;
}

// The dialog object outlives its window, so both the pointer and the created window are tested.
bool FitFrame::IsFitDialogOpen() const {
    return fitDialog && fitDialog->IsCreated();
}

// Called with the dialog open, this closes it; callers that want it open test first. restore is
// for a saved state: the dialog is created but not docked here, because RestoreDialogState sets
// flags and offset before it docks.
void FitFrame::OpenFitDialog(bool show, bool restore) {
    if (IsFitDialogOpen()) {
        CloseFitDialog();
        return;
    }
    if (!model) ChooseModel(false);
    if (!model) return;
    if (!fitDialog) fitDialog = new FitDialog(this, GetWindowText().c_str());
    // Connected once per frame. The guard object is the connection's context, so the connection
    // ends when the guard is destroyed and the lambda cannot outlive it.
    if (!activationGuard_ && Client() && Client()->Area() && Widget()) {
        activationGuard_ = std::make_unique<QObject>();
        QObject::connect(Client()->Area(), &QMdiArea::subWindowActivated, activationGuard_.get(),
                         [this](QMdiSubWindow* sub) {
                             // Qt reports a null window when none is active; that is no change to
                             // another window, so the dialog stays as it is.
                             if (sub) FollowActivation(sub == Widget());
                         });
    }
    // The dialog object exists by now, so a minimized window can still take its saved flags and
    // offset.
    if (restore && IsIconic()) return;
    if (show) {
        plotWindow->SetCurveLabel(kFitSlotModel, "");
        ShowFitCurveIfHidden();
    }
    if (!fitDialog->IsCreated()) {
        if (!fitDialog->CreateWithIcon(kFitIcon)) {
            ShowError(kNoDialog);
            return;
        }
        fitDialog->ShowWindow(win::SW_SHOW);
    }
    if (restore) return;
    FitDialog& d = *fitDialog;
    if (d.dockFlags & kFitDockReopen) {
        d.dockFlags &= ~kFitDockReopen;
        d.DockToParent(true);
        return;
    }
    // The old offset is saved before it is reset to the docked position; MarkForReopen falls back
    // to it.
    if (!(d.dockFlags & kFitDockOffsetKept)) {
        d.Dock().prevOffset = d.Dock().offset;
        d.Dock().offset = win::POINT{0, 0};
    }
    d.dockFlags |= kFitDockFixed;
    d.DockToParent(true);
}

void FitFrame::CloseFitDialog() {
    if (!IsFitDialogOpen()) return;
    // A negative answer refuses to close, so the dialog stays open with its edits.
    if (fitDialog->TakeEdits() < 0) return;
    fitDialog->CloseWindow(win::IDOK);
    ShowParamLabel();
}

void FitFrame::RefreshModel() {
    if (IsFitDialogOpen()) fitDialog->ShowParameters(-1);
    curvesValid = 0;
    pending |= kFitPendingCurves;
    RequestRecompute(true);
}

void FitFrame::NoteModelChange() {
    if (model) model->ValuesChanged();
}

void FitFrame::SetDataStyle(int32_t style) {
    dataStyle = style;
    plotWindow->SetSlotStyle(style, kFitSlotData);
    plotWindow->Redraw(true);
}

void FitFrame::ShowParamLabel() {
    if (!plotWindow) return;
    std::string label = ModelLabel();
    if (label.size() > kFitLabelLimit) label.resize(kFitLabelLimit);
    plotWindow->SetCurveLabel(kFitSlotModel, label.c_str());
}

// The dialog is destroyed directly, since CloseFitDialog could refuse because of an edit and leave
// a dialog open without its model.
void FitFrame::DropModel() {
    if (IsFitDialogOpen()) fitDialog->Destroy(win::IDCANCEL);
    SetModel(nullptr);
}

// Answers the former count, or 0 without a model. The new one is held between 1 and 9999.
int32_t FitFrame::SetIterations(int32_t n) {
    if (!model) return 0;
    const int32_t old = model->iterations;
    model->iterations = std::clamp(n, 1, 9999);
    if (IsFitDialogOpen()) fitDialog->ShowParameters(-1);
    return old;
}

// Packs the state into two words: the dock flags in bits 0 to 15, the data style in bits 16 and
// 17, and bit 31 when the dialog is open or due to reopen. Style 2 with an open dialog and no
// flags gives 0x80020000. The second word holds the offset: x = -5, y = 20 gives 0xFFFB0014.
void FitFrame::GetDialogState(int32_t state[2]) const {
    const int32_t style = (dataStyle & 3) << 16;
    state[0] = style;
    state[1] = 0;
    if (!fitDialog) return;
    uint32_t word = uint32_t(fitDialog->dockFlags & 0xFFFF) | uint32_t(style);
    if (IsFitDialogOpen() || (fitDialog->dockFlags & kFitDockReopen)) word |= 0x80000000u;
    state[0] = int32_t(word);
    const win::POINT& offset = fitDialog->Dock().offset;
    state[1] = int32_t((uint32_t(offset.x) << 16) | (uint32_t(offset.y) & 0xFFFF));
}

void FitFrame::RestoreDialogState(const int32_t state[2]) {
    if (uint32_t(state[0]) & 0x80000000u) {
        if (!IsFitDialogOpen()) OpenFitDialog(false, true);
        if (fitDialog) {
            fitDialog->dockFlags = state[0] & 0xFFFF;
            // The 16-bit casts bring the sign back: 0xFFFB becomes -5 again.
            fitDialog->Dock().offset =
                win::POINT{int16_t(uint32_t(state[1]) >> 16), int16_t(state[1] & 0xFFFF)};
            if (!IsIconic() && IsFitDialogOpen()) fitDialog->DockToParent(true);
        }
    }
    SetDataStyle((state[0] >> 16) & 3);
}

// Following the fit window ------------------------------------------------------------------

namespace {

// The dialog closes while it is to be reopened later; its offset falls back to
// the one before the last docking unless the position is fixed.
void MarkForReopen(FitDialog& d) {
    d.dockFlags |= kFitDockReopen;
    if (!(d.dockFlags & kFitDockFixed)) d.Dock().offset = d.Dock().prevOffset;
}

} // namespace

// With auto-hide, the dialog closes when another window becomes active and reopens when this one
// does. Without it, an open dialog is only raised above the others.
void FitFrame::FollowActivation(bool thisWindow) {
    if (!fitDialog) return;
    FitDialog& d = *fitDialog;
    if (thisWindow) {
        if ((d.dockFlags & kFitDockAutoHide) && (d.dockFlags & kFitDockReopen)) {
            if (!IsFitDialogOpen()) OpenFitDialog(false, false);
        } else if (IsFitDialogOpen() && d.Widget()) {
            d.Widget()->raise();
        }
        return;
    }
    if (!(d.dockFlags & kFitDockAutoHide) || !IsFitDialogOpen()) return;
    // Marked before closing, while the offset still belongs to the open dialog; the mark is what
    // brings it back on the next activation.
    MarkForReopen(d);
    CloseFitDialog();
}

win::LRESULT FitFrame::EvFrameSize(win::WPARAM type, win::LPARAM size) {
    DMDIChild::EvSizeOrMove(type, size);
    if (!fitDialog) return 0;
    FitDialog& d = *fitDialog;
    if (type == win::SIZE_MINIMIZED) {
        MarkForReopen(d);
        if (IsFitDialogOpen()) CloseFitDialog();
        return 0;
    }
    // An open dialog follows the new size. A marked one reopens when the window is maximized, or
    // restored with the focus, so restoring a background window does not bring it up.
    if (IsFitDialogOpen()) {
        d.DockToParent(true);
    } else if ((d.dockFlags & kFitDockReopen) &&
               (type == win::SIZE_MAXIMIZED || (type == win::SIZE_RESTORED && HasFocus()))) {
        OpenFitDialog(false, false);
    }
    return 0;
}

win::LRESULT FitFrame::EvFrameMove(win::WPARAM w, win::LPARAM l) {
    DMDIChild::EvSizeOrMove(w, l);
    return EvRedock(w, l);
}

win::LRESULT FitFrame::EvRedock(win::WPARAM, win::LPARAM) {
    if (IsFitDialogOpen()) fitDialog->DockToParent(true);
    return 0;
}

// The dialog gets the same command as its window, so the two are hidden and shown together.
bool FitFrame::Show(int cmd) {
    if (IsFitDialogOpen()) fitDialog->ShowWindow(cmd);
    return DMDIChild::Show(cmd);
}
