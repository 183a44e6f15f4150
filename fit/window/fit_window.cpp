// The fit plot: its slots, its mouse zoom and section selection, its context
// menu and which of its curves may be removed.
#include "fit/window/fit_window.h"

#include "fit/window/fit_frame.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_axes.h"
#include "plot/model/diagram_scaling.h"
#include "plotwin/plot_print.h"

namespace {

// The logarithm commands form an unbroken range. CmLog and CeLog subtract the first id, so 9366
// becomes axis number 0 and 9369 becomes 3; a new id must not break this row.
constexpr int CM_FIT_LOGX = 9366;
constexpr int CM_FIT_LOGLAST = 9369;
constexpr int CM_FIT_FIXLIMITS = 9371;
constexpr int CM_FIT_AUTOLAYOUT = 9372;
constexpr int CM_FIT_EXACTLIMITS = 9385;

} // namespace

// Both the right mouse button and WM_CONTEXTMENU end in ContextMenu. The layout, limit and
// logarithm commands each have an enabler beside their handler; printing has none.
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

// The frame may be null: the methods that use it test it first.
FitWindow::FitWindow(FitFrame* frame, const char* titleText)
    : DiagFitWin(titleText, frame), frame_(frame) {}

// A null text clears the labels. The diagram is told of the change afterwards.
bool FitWindow::SetCurveLabel(int32_t slot, const char* text) {
    Curve* curve = CurveOfSlot(slot);
    if (!curve) return false;
    curve->SetAllTexts(text ? text : "");
    OnDiagramChanged(nullptr);
    return true;
}

// Looks at text 0 only, which is enough for labels set through SetCurveLabel, as that sets all
// texts alike.
bool FitWindow::HasCurveLabel(int32_t slot) {
    Curve* curve = CurveOfSlot(slot);
    if (!curve) return false;
    NewStr text;
    curve->TextOf(0, text);
    return text.Length() > 0;
}

void FitWindow::ShowDataOnly() {
    SetCurveSlot(kFitSlotModel, false);
    SetCurveSlot(kFitSlotDiff, false);
    // Data without points (a set the window cannot fit, a grid say) are no
    // curve: drawn, they would stop the plot.
    const Curve* data = CurveOfSlot(kFitSlotData);
    SetCurveSlot(kFitSlotData, data && data->HasValidData());
    // Comes last, when the three slots have their final state; fixed limits stay as the user left
    // them.
    if (!LimitsFixed()) FitLimits();
}

// The argument is the negated option: with kPrnExactLimits set, AutoScaleAll receives false.
void FitWindow::FitLimits() {
    ScalingOf(Dgm()).AutoScaleAll(!(Flags() & kPrnExactLimits));
    InvalidateData();
}

// A false result from the base class means that drawing failed, and the frame then resets the
// plot.
void FitWindow::Paint(win::DC& dc, bool erase) {
    // A model that cannot be drawn leaves the data alone on the screen.
    if (!DiagFitWin::Paint(dc, erase, GetClientRect(), true) && frame_) frame_->ResetPlot();
}

// Answers whether the base class may change a slot itself. The three fit slots are refused even
// when the request is met, because the frame then makes the change and keeps its flags in step.
bool FitWindow::AllowSlotChange(int32_t kind, int32_t slot) {
    if (kind != 1 || !frame_) return true;
    switch (slot) {
    case kFitSlotData:
        return false;
    case kFitSlotModel:
        if (frame_->frameFlags & kFitCurveShown) frame_->ShowFitCurve(true);
        return false;
    case kFitSlotDiff:
        // Tested first because the call is a toggle: without the test, a request for a hidden
        // difference curve would switch it on.
        if (frame_->frameFlags & kFitDiffShown) frame_->ToggleDifference();
        return false;
    default:
        return true;
    }
}

// Only a dragged range is handled here; other gestures go to the base class. Without Control the
// range zooms both axes; with Control its x part opens the section dialog and the axes stay as
// they are.
void FitWindow::FinishGesture(uint32_t keys) {
    const int32_t gesture = selection.Classify(2, 2);
    if (gesture != kGestureRange) {
        DiagFitWin::FinishGesture(keys);
        return;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    SelectionFractions(ax, ay, bx, by);
    Diagram& d = Dgm();
    bool changed = false;
    for (const int32_t kind : {int32_t(kAxisY), int32_t(kAxisX)}) {
        Axis* axis = AxesOf(d).AxisAt(kind, 0);
        if (!axis) continue;
        double low = 0, high = 0;
        // Turns the fractions of the dragged box into values of this axis, taking the x pair for
        // the x axis and the y pair for the y axis.
        FractionRange(*axis, kind == kAxisX ? ax : ay, kind == kAxisX ? bx : by, low, high);
        if (keys & win::MK_CONTROL) {
            // The y values are the fitted quantity: only x restricts the data.
            if (kind != kAxisX || !frame_) continue;
            const double bounds[2] = {low, high};
            frame_->OpenSectionDialog(bounds);
            continue;
        }
        ZoomAxis(*axis, low, high, keys);
        changed = true;
    }
    statusFlag = 2;
    // Left out after a Control drag, which zooms nothing, and when the diagram has neither axis.
    if (changed) AxesZoomed();
}

// The fuller menu needs a frame that holds a model; in all other cases the short one appears.
void FitWindow::ContextMenu(win::POINT at) {
    const bool full = frame_ && frame_->Model();
    TrackContextMenu(full ? kFitContextWithModel : kFitContextNoModel, at);
}

void FitWindow::EvRButtonDown(win::UINT, const win::POINT& at) {
    ContextMenu(at);
}

// This message carries a screen position, so it goes through ContextMenuPoint first; the button
// handler already has a client point.
win::LRESULT FitWindow::EvContextMenu(win::WPARAM, win::LPARAM at) {
    ContextMenu(ContextMenuPoint(at));
    return 0;
}

void FitWindow::CmLog(win::UINT id) {
    ToggleLogAxis(int32_t(id) - CM_FIT_LOGX);
    Redraw(true);
}

void FitWindow::CmPrint() {
    // Answer 1 prints this window, 2 lets the frame make a plot from the diagram, and any other
    // answer, such as a cancelled question, does nothing.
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

// Must subtract the same base as CmLog, or the menu mark would belong to another axis than the
// command.
void FitWindow::CeLog(win::CommandEnabler& ce) {
    UpdateLogAxisCmd(ce, int32_t(ce.id) - CM_FIT_LOGX);
}
