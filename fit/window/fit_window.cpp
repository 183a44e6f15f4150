// The fit plot: its slots, its mouse zoom and section selection, its context
// menu and which of its curves may be removed.
#include "fit/window/fit_window.h"

#include "fit/window/fit_frame.h"
#include "platform/qt/menu.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plotwin/plot_print.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int CM_FIT_LOGX = 9366;
constexpr int CM_FIT_LOGLAST = 9369;
constexpr int CM_FIT_FIXLIMITS = 9371;
constexpr int CM_FIT_AUTOLAYOUT = 9372;
constexpr int CM_FIT_EXACTLIMITS = 9385;
// The change code of an axis range set with the mouse.
constexpr intptr_t kAxisRangeChanged = 265;

} // namespace

VQ_DEFINE_RESPONSE_TABLE(FitWindow, DiagFitWin,
                         win::OnMouse<&FitWindow::EvRButtonDown>(win::WM_RBUTTONDOWN),
                         win::OnMessage<&FitWindow::EvContextMenu>(win::WM_CONTEXTMENU),
                         win::OnCommand<&FitWindow::CmPrint>(CM_FIT_PRINT),
                         win::OnCommand<&FitWindow::CmLayout>(CM_FIT_AUTOLAYOUT),
                         win::OnCommand<&FitWindow::CmFixLimits>(CM_FIT_FIXLIMITS),
                         win::OnCommand<&FitWindow::CmExactLimits>(CM_FIT_EXACTLIMITS),
                         win::OnCommandRange<&FitWindow::CmLog>(CM_FIT_LOGX, CM_FIT_LOGLAST),
                         win::OnCommandEnable<&FitWindow::CeLayout>(CM_FIT_AUTOLAYOUT),
                         win::OnCommandEnable<&FitWindow::CeFixLimits>(CM_FIT_FIXLIMITS),
                         win::OnCommandEnable<&FitWindow::CeExactLimits>(CM_FIT_EXACTLIMITS),
                         win::OnCommandEnableRange<&FitWindow::CeLog>(CM_FIT_LOGX, CM_FIT_LOGLAST));

FitWindow::FitWindow(FitFrame* frame, const char* titleText)
    : DiagFitWin(titleText, frame), frame_(frame) {}

bool FitWindow::SetCurveLabel(int32_t slot, const char* text) {
    Curve* curve = CurveOfSlot(slot);
    if (!curve) return false;
    curve->SetAllTexts(text ? text : "");
    OnDiagramChanged(nullptr);
    return true;
}

void FitWindow::ShowDataOnly() {
    SetCurveSlot(kFitSlotModel, false);
    SetCurveSlot(kFitSlotDiff, false);
    SetCurveSlot(kFitSlotData, true);
    if (!LimitsFixed()) FitLimits();
}

void FitWindow::FitLimits() {
    Dgm().AutoScaleAll(!(Flags() & kPrnExactLimits));
    InvalidateData();
}

void FitWindow::Paint(win::DC& dc, bool erase) {
    // A model that cannot be drawn leaves the data alone on the screen.
    if (!DiagFitWin::Paint(dc, erase, GetClientRect(), true) && frame_) frame_->ResetPlot();
}

bool FitWindow::AllowSlotChange(int32_t kind, int32_t slot) {
    if (kind != 1 || !frame_) return true;
    switch (slot) {
    case kFitSlotData:
        return false;
    case kFitSlotModel:
        if (frame_->frameFlags & kFitCurveShown) frame_->ShowFitCurve(true);
        return false;
    case kFitSlotDiff:
        if (frame_->frameFlags & kFitDiffShown) frame_->ToggleDifference();
        return false;
    default:
        return true;
    }
}

void FitWindow::FinishGesture(uint32_t keys) {
    const int32_t gesture = selection.Classify(2, 2);
    if (gesture != kGestureRange) {
        DiagFitWin::FinishGesture(keys);
        return;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    PixelToDiagram(selection.x0, selection.y0, ax, ay);
    PixelToDiagram(selection.x1, selection.y1, bx, by);
    Diagram& d = Dgm();
    d.PageToNorm(ax, ay);
    d.PageToNorm(bx, by);
    bool changed = false;
    for (const int32_t kind : {int32_t(kAxisY), int32_t(kAxisX)}) {
        Axis* axis = d.AxisAt(kind, 0);
        if (!axis) continue;
        const double a = kind == kAxisX ? ax : ay, b = kind == kAxisX ? bx : by;
        const double low = std::min(axis->FractionToValue(a), axis->FractionToValue(b));
        const double high = std::max(axis->FractionToValue(a), axis->FractionToValue(b));
        if (keys & win::MK_CONTROL) {
            // The y values are the fitted quantity: only x restricts the data.
            if (kind != kAxisX || !frame_) continue;
            const double bounds[2] = {low, high};
            frame_->OpenSectionDialog(bounds);
            continue;
        }
        if (keys & win::MK_SHIFT)
            axis->SetRange(low, high, 10);
        else
            axis->FitRange(low, high, true);
        changed = true;
    }
    statusFlag = 2;
    if (!changed) return;
    d.ResolveAxisLinks();
    SetFlag(kPrnAxesFixed, true);
    OnDiagramChanged(reinterpret_cast<const void*>(kAxisRangeChanged));
}

void FitWindow::ContextMenu(win::POINT at) {
    const bool full = frame_ && frame_->Model();
    const std::unique_ptr<win::Menu> menu =
        win::Menu::Load(full ? kFitContextWithModel : kFitContextNoModel);
    if (!menu || menu->Items().empty()) return;
    const win::Menu popup(menu->Items().front().items);
    const win::POINT screen = ClientToScreen(at);
    // The commands go where the menu bar's would: the plot, then its frame.
    const int command = win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screen.x, screen.y, this);
    if (command > 0) win::Window::RouteCommand(this, win::UINT(command));
}

void FitWindow::EvRButtonDown(win::UINT, const win::POINT& at) {
    ContextMenu(at);
}

win::LRESULT FitWindow::EvContextMenu(win::WPARAM, win::LPARAM at) {
    const auto x = int16_t(at & 0xFFFF), y = int16_t((at >> 16) & 0xFFFF);
    // A keyboard request (no position) opens the menu at the top-left corner.
    if (x < 0 && y < 0) {
        ContextMenu({0, 0});
        return 0;
    }
    ContextMenu(ScreenToClient({x, y}));
    return 0;
}

void FitWindow::CmLog(win::UINT id) {
    ToggleLogAxis(int32_t(id) - CM_FIT_LOGX);
    Redraw(true);
}

void FitWindow::CmPrint() {
    switch (AskPrintDataDiagram(this)) {
    case 1:
        PrintDiagramWindow(*this);
        break;
    case 2:
        if (frame_) frame_->PlotFromFitDiagram();
        break;
    default:
        break;
    }
}

void FitWindow::CeLog(win::CommandEnabler& ce) {
    UpdateLogAxisCmd(ce, int32_t(ce.id) - CM_FIT_LOGX);
}
