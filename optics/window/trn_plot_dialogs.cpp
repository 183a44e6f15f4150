// The plot-options and plot-selection dialogs of the optics window.
#include "optics/window/trn_plot_dialogs.h"

#include "plot/model/curve.h"
#include "plotdlg/curve_dialog.h"
#include "plotwin/plot_window.h"
#include "shell/client/velquo.h"
#include "shell/plotframe/plot_frame.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/client_services.h"
#include "uikit/dialogs/message_boxes.h"

#include <string>

namespace {

constexpr int32_t kPlotOptHelp = 7940;
constexpr int32_t kPlotSelHelp = 7970;
// CmStyle indexes these captions and styles_ with the same number, so both must keep the order
// data, model.
constexpr const char* kStyleCaptions[2] = {"Vorgaben für Datenkurven in Plots",
                                           "Vorgaben für Modellkurven in Plots"};

} // namespace

// PlotOptDialog -------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(PlotOptDialog, HDialog,
                         win::OnCommandRange<&PlotOptDialog::CmStyle>(IDC_PLOTOPT_DATASTYLE,
                                                                      IDC_PLOTOPT_MODELSTYLE));

// The options word is split here and put together again in CanClose: bits 0 and 1 give the mode,
// bits 8 to 11 the text flags. 0x502, for example, gives mode_ 2 and texts_ 5. The controls get
// the addresses of mode_ and texts_, and the word itself is held by reference, so it must outlive
// the dialog.
PlotOptDialog::PlotOptDialog(win::Window* parent, uint32_t& options, Curve* dataStyle,
                             Curve* modelStyle)
    : HDialog(parent, {kPlotOptHelp, kPlotOptTemplate, nullptr, nullptr}),
      options_(options), styles_{dataStyle, modelStyle},
      mode_(int16_t(options & kPlotParamModeMask)), texts_(int16_t((options >> 8) & 0xF)),
      modes_(new RadioGroup(this, IDC_PLOTOPT_MODE, 3, 0, &mode_)),
      checks_(new BitCheck(this, IDC_PLOTOPT_CHECKS, 0xF, &texts_)) {}

void PlotOptDialog::SetupWindow() {
    HDialog::SetupWindow();
    // Mode 3 has no button: show it as the nearest one.
    if (mode_ > 2) modes_->Select(2, false);
}

void PlotOptDialog::CmStyle(win::UINT id) {
    const int32_t i = int32_t(id) - IDC_PLOTOPT_DATASTYLE;
    // The id offset is 0 for the data button (7941) and 1 for the model button (7942). A caller
    // that passed no curve for one of them gets a button that does nothing.
    if (!styles_[i]) return;
    CurveDialog dialog(this, styles_[i], kStyleCaptions[i], kCurveDialogTemplate, kCurveDialogHelp,
                       nullptr, 0);
    dialog.RunModalEx(int(NestedModeWord(*this)));
}

// Rebuilds the whole word from the controls, so bits outside the mode and the four text flags come
// out as zero. No selected button counts as mode 0. Mode 1 with text flags 3 gives 0x301.
bool PlotOptDialog::CanClose() {
    const int mode = modes_->GetSelection();
    checks_->Store();
    options_ = uint32_t(mode < 0 ? 0 : mode) | (uint32_t(texts_ & 0xF) << 8);
    return true;
}

// TrnPSelDialog -------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(TrnPSelDialog, PlotSelDialog);

// The request is held by reference and written back in CanClose, except for its allowed bits,
// which are set here and so stay changed even if the dialog is cancelled.
TrnPSelDialog::TrnPSelDialog(win::Window* parent, Velquo* client, TrnPlotRequest& request)
    : PlotSelDialog(parent, {kPlotSelHelp, kPlotSelTemplate, nullptr, nullptr}, target_, nullptr),
      client_(client), request_(request), target_{0, request.diagram}, bits_(0),
      boxes_(new BitCheck(this, IDC_PLOTSEL_BITS, kPlotAllContent, &bits_)) {
    // Every kind may be chosen; no bit left means the measured values.
    request_.allowed = kPlotAllContent;
    bits_ = int16_t(request_.content & request_.allowed);
    if (bits_ == 0) bits_ = kPlotMeasured;
    // Without a client or a positive window id, target_[0] stays 0, which stands for a new window.
    if (client_ && request_.windowId > 0) target_[0] = PlotNumberOf(request_.windowId);
}

void TrnPSelDialog::SetupWindow() {
    PlotSelDialog::SetupWindow();
    // The dialog lists the client's plots itself only when there are no client services;
    // FillDiagrams makes the same distinction.
    if (!GetClientServices() && client_) ListClientPlots(*client_, *this, target_);
    boxes_->EnableBits(request_.allowed);
}

void TrnPSelDialog::FillDiagrams() {
    PlotSelDialog::FillDiagrams();
    if (GetClientServices() || !client_) return;
    const PlotWindow* plot = FindPlotWindow(client_, Plots()->GetCurValue());
    if (!plot) return;
    // The item values count from 1, as target_[1] and request_.diagram do, because 0 means a new
    // diagram.
    for (int32_t i = 0; i < plot->page.Count(); ++i)
        Diagrams()->AddItem(("Diagramm " + std::to_string(i + 1)).c_str(), i + 1);
}

// The question and the base class check both come before the first write to the request, so a
// refusal at either leaves its content, diagram and window as they were.
bool TrnPSelDialog::CanClose() {
    const int32_t bits = boxes_->GetBits();
    if ((bits & (kPlotCurrentData | kPlotMeasured)) == (kPlotCurrentData | kPlotMeasured) &&
        TitledMessageBox(this, kPlotConflictQuestion, kPlotConflictCaption,
                         win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return false;
    if (!PlotSelDialog::CanClose()) return false;
    boxes_->Store();
    request_.content = int16_t(bits_ & request_.allowed);
    request_.diagram = target_[1];
    // Plot numbers count from the first plot window's id.
    request_.windowId = target_[0] > 0 ? target_[0] - PlotNumberOf(0) : 0;
    return true;
}
