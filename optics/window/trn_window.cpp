// The plot of an optics evaluation: its second Y axis, its painting with the
// model curves, which curves may be removed and the axis commands.
#include "optics/window/trn_window.h"

#include "optics/window/trn_frame.h"
#include "plot/model/axis.h"
#include "plot/model/diagram.h"
#include "plotwin/diagram_mouse.h"
#include "plotwin/plot_print.h"
#include "uikit/dialogs/hdialog.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int CM_TRN_PRINT = 8350;
constexpr int CM_TRN_LOGX = 8416;
constexpr int CM_TRN_LOGY2 = 8418;
constexpr int CM_TRN_FIXLIMITS = 8420;
constexpr int CM_TRN_AUTOLAYOUT = 8421;
constexpr int CM_TRN_EXACTLIMITS = 8422;
constexpr int CM_TRN_CURVEDIALOG = 8423;
constexpr int CM_TRN_POLYNOMIALDIALOG = 8424;
constexpr int CM_TRN_AXISDIALOG = 8425;
// The plot width changes when an axis gains or loses its scale.
constexpr double kNarrowed = 0.95;
constexpr double kWidened = 1.0526315789473684;

} // namespace

void ApplyScaleFlag(Axis& axis, char flag) {
    if (flag == ' ')
        axis.SetScaleType(2, -1);
    else
        axis.SetScaleType(3, flag == 'l' ? -1 : 0);
}

VQ_DEFINE_RESPONSE_TABLE(TrnWindow, DiagFitWin,
                         win::OnMouse<&TrnWindow::EvRButtonDown>(win::WM_RBUTTONDOWN),
                         win::OnMessage<&TrnWindow::EvContextMenu>(win::WM_CONTEXTMENU),
                         win::OnCommand<&TrnWindow::CmPrint>(CM_TRN_PRINT),
                         win::OnCommand<&TrnWindow::CmLayout>(CM_TRN_AUTOLAYOUT),
                         win::OnCommand<&TrnWindow::CmFixLimits>(CM_TRN_FIXLIMITS),
                         win::OnCommand<&TrnWindow::CmExactLimits>(CM_TRN_EXACTLIMITS),
                         win::OnCommandRange<&TrnWindow::CmLog>(CM_TRN_LOGX, CM_TRN_LOGY2),
                         win::OnCommandRange<&TrnWindow::CmSettingsDialog>(CM_TRN_CURVEDIALOG,
                                                                           CM_TRN_AXISDIALOG),
                         win::OnCommandEnable<&TrnWindow::CeLayout>(CM_TRN_AUTOLAYOUT),
                         win::OnCommandEnable<&TrnWindow::CeFixLimits>(CM_TRN_FIXLIMITS),
                         win::OnCommandEnable<&TrnWindow::CeExactLimits>(CM_TRN_EXACTLIMITS),
                         win::OnCommandEnableRange<&TrnWindow::CeLog>(CM_TRN_LOGX, CM_TRN_LOGY2));

TrnWindow::TrnWindow(TrnFrame* frame, const char* titleText)
    : DiagFitWin(titleText, frame), frame_(frame) {
    Dgm().AddAxisNamed(kAxisY, 1, kSecondSeriesAxisName, 1.0);
}

void TrnWindow::FitLimits() {
    Dgm().AutoScaleAll(!(Flags() & kPrnExactLimits));
    InvalidateData();
}

void TrnWindow::SetYAxisTitle(int32_t index, const char* text) {
    Axis* axis = index == 0 ? Dgm().AxisAt(kAxisY, 0) : Dgm().FindAxis(kAxisY, 1, 0);
    if (!axis) return;
    const int32_t before = axis->scaleType;
    if (!text || !*text) {
        axis->SetTitle("");
        axis->SetScaleType(0, -1);
    } else {
        ApplyScaleFlag(*axis, text[0]);
        if (index == 0) {
            axis->SetTitle(text + 1);
        } else {
            axis->SetTitle((std::string("\\c(4)") + (text + 1)).c_str());
            axis->SetLabelFormat("\\c(4)%!");
        }
    }
    const int32_t after = axis->scaleType;
    if (before < 2 && after >= 2) Dgm().relWidth *= kNarrowed;
    if (before >= 2 && after < 2) Dgm().relWidth *= kWidened;
    InvalidateData();
}

bool TrnWindow::CreateSettingsDialog(HDialog& dialog) {
    if (!DiagFitWin::CreateSettingsDialog(dialog)) return false;
    SetWindowIcon(&dialog, kTrnIcon);
    return true;
}

void TrnWindow::Paint(win::DC& dc, bool erase) {
    // A model that cannot be drawn leaves the data alone on the screen.
    if (!DiagFitWin::Paint(dc, erase, GetClientRect(), true) && frame_) frame_->ModelFailed();
}

bool TrnWindow::AllowSlotChange(int32_t kind, int32_t slot) {
    if (kind != 1 || !frame_) return true;
    // Data and model curves stay; removing a difference curve switches the
    // difference display off.
    if ((slot == kTrnSlotDiff1 || slot == kTrnSlotDiff2) && frame_->DifferenceShown())
        frame_->ToggleDifferenceCurves();
    return false;
}

void TrnWindow::CmLog(win::UINT id) {
    ToggleLogAxis(int32_t(id) - CM_TRN_LOGX);
    Redraw(true);
}

void TrnWindow::CmPrint() {
    switch (AskPrintDataDiagram(this)) {
    case 1:
        PrintDiagramWindow(*this);
        break;
    case 2:
        if (frame_) frame_->PlotFromDiagram();
        break;
    default:
        break;
    }
}

void TrnWindow::CeLog(win::CommandEnabler& ce) {
    if (int32_t(ce.id) != CM_TRN_LOGY2) {
        UpdateLogAxisCmd(ce, int32_t(ce.id) - CM_TRN_LOGX);
        return;
    }
    // The second series' Y axis is the Y axis of axis group 1, which the
    // general enabler does not look at.
    const Axis* axis = frame_ && frame_->HasFullMenu() ? Dgm().FindAxis(kAxisY, 1, 0) : nullptr;
    ce.Enable(axis != nullptr);
    if (axis) ce.SetCheck(axis->scaleType > 2 ? 1 : 0);
}

void TrnWindow::FinishGesture(uint32_t keys) {
    if (selection.Classify(2, 2) != kGestureRange) {
        DiagFitWin::FinishGesture(keys);
        return;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    SelectionFractions(ax, ay, bx, by);
    Diagram& d = Dgm();
    // The second series' axis first (only in a diagram of three axes), then Y
    // and X. With Ctrl only X matters: its range chooses the measurement's
    // section, which the section dialog of the evaluation takes over.
    Axis* axes[3] = {d.CountAxes(true) >= 3 ? d.FindAxis(kAxisY, 1, 0) : nullptr,
                     d.AxisAt(kAxisY, 0), d.AxisAt(kAxisX, 0)};
    if ((keys & win::MK_CONTROL) && axes[2] && frame_) {
        double low = 0, high = 0;
        FractionRange(*axes[2], ax, bx, low, high);
        statusFlag = 2;
        frame_->SectionDialog(low, high);
        return;
    }
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (!axes[i]) continue;
        double low = 0, high = 0;
        FractionRange(*axes[i], i == 2 ? ax : ay, i == 2 ? bx : by, low, high);
        ZoomAxis(*axes[i], low, high, keys);
        changed = true;
    }
    statusFlag = 2;
    if (changed) AxesZoomed();
}

void TrnWindow::CmSettingsDialog(win::UINT id) {
    // A marked curve is the one the curve and polynomial dialogs start on.
    const DiagElement* marked = MarkedObject();
    const int32_t curve = marked && marked->type == kElemCurve ? marked->index : -1;
    if (int32_t(id) == CM_TRN_CURVEDIALOG)
        CurveStyleDialog(true, curve, 0);
    else if (int32_t(id) == CM_TRN_POLYNOMIALDIALOG)
        PolynomialDialog(true, curve);
    else
        AxisDivisionDialog(true, -1, 0);
}

void TrnWindow::ContextMenu(win::POINT at) {
    const bool full = frame_ && frame_->HasFullMenu();
    const std::unique_ptr<win::Menu> menu =
        win::Menu::Load(full ? kTrnContextFull : kTrnContextShort);
    if (!menu || menu->Items().empty()) return;
    std::vector<win::MenuItem> items = menu->Items().front().items;
    // The marked element's own entries come first, under its name.
    if (full) AddItemMenu(items, 0, 0x80);
    const win::Menu popup(std::move(items));
    const win::POINT screen = ClientToScreen(at);
    const int command = win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screen.x, screen.y, this);
    if (command > 0) win::Window::RouteCommand(this, win::UINT(command));
}

void TrnWindow::EvRButtonDown(win::UINT, const win::POINT& at) {
    ContextMenu(at);
}

win::LRESULT TrnWindow::EvContextMenu(win::WPARAM, win::LPARAM at) {
    ContextMenu(ContextMenuPoint(at));
    return 0;
}
