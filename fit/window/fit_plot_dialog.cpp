// The plot dialog of the fit window.
#include "fit/window/fit_plot_dialog.h"

#include "fit/window/fit_frame.h"
#include "fit/window/fit_window_register.h"
#include "shell/client/velquo.h"
#include "shell/plotframe/plot_frame.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/idx_sel.h"
#include "uikit/dialogs/client_services.h"

#include <string>

VQ_DEFINE_RESPONSE_TABLE(FitPSelDialog, PlotSelDialog);

// The base gets the address of target_ before the array is filled, because bases are constructed
// ahead of members. bits_ is declared before boxes_, so it already holds the choice's bits when
// the boxes receive its address.
FitPSelDialog::FitPSelDialog(win::Window* parent, Velquo* client, FitPlotChoice& choice)
    : PlotSelDialog(parent, FitwinDialog({kFitPlotHelp, kFitPlotTemplate, nullptr, nullptr}),
                    target_, nullptr),
      client_(client), choice_(choice), target_{choice.plotNumber, choice.diagramNumber},
      bits_(int16_t(choice.curveBits)), mask_(choice.choiceMask),
      boxes_(new BitCheck(this, IDC_FITPLOT_FIT, 7, &bits_)) {}

void FitPSelDialog::SetupWindow() {
    PlotSelDialog::SetupWindow();
    if (!GetClientServices() && client_) {
        // The client's plots by their numbers, which the plot making takes.
        ListClientPlots(*client_, *this, target_);
    }
    boxes_->EnableBits(mask_);
}

void FitPSelDialog::FillDiagrams() {
    PlotSelDialog::FillDiagrams();
    if (GetClientServices() || !client_) return;
    const PlotWindow* plot = FindPlotWindow(client_, Plots()->GetCurValue());
    // The selected number may belong to no open plot window; the list then keeps what the base
    // class put there.
    if (!plot) return;
    // Diagram values count from 1: a page with 3 diagrams adds the values 1, 2 and 3.
    for (int32_t i = 0; i < plot->page.Count(); ++i)
        Diagrams()->AddItem(("Diagramm " + std::to_string(i + 1)).c_str(), i + 1);
}

// Once the base class refuses to close, the caller's choice stays untouched. Store must run before
// bits_ is read, and the mask 7 keeps the three curve bits.
bool FitPSelDialog::CanClose() {
    if (!PlotSelDialog::CanClose()) return false;
    boxes_->Store();
    choice_.plotNumber = target_[0];
    choice_.diagramNumber = target_[1];
    choice_.curveBits = uint16_t(bits_ & 7);
    return true;
}

int RunFitPlotDialog(win::Window* parent, FitPlotChoice& choice) {
    auto* frame = dynamic_cast<FitFrame*>(parent);
    // A parent that is no FitFrame gives a null client, and the dialog then adds no plots or
    // diagrams of its own.
    FitPSelDialog dialog(parent, frame ? frame->Client() : nullptr, choice);
    return dialog.RunModal();
}
