// The hooks through which the plot windows and the curve dialog open the
// contour, size and layout, plot layout, font, polynomial and free-text dialogs.
#include "plotdlg/settings_install.h"

#include "plotdlg/contour_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/free_texts_dialog.h"
#include "plotdlg/plot_layout_dialog.h"
#include "plotdlg/plotdlg_install.h"
#include "plotdlg/polynomial_dialog.h"
#include "plotdlg/size_layout_dialog.h"

#include "plotwin/plot_elements.h"

namespace {

// The request is ignored because the dialog works on the window's whole page. The result is true
// however the dialog ended, so cancelling it does not count as a failure.
bool OpenSizeLayout(PlotWindow& window, const ElementDialogRequest&) {
    EditSizeLayout(window);
    return true;
}

// Field a of the request is the curve to preselect; the value EditPolynomials returns is dropped.
bool OpenPolynomials(PlotWindow& window, const ElementDialogRequest& request) {
    EditPolynomials(window, request.a);
    return true;
}

bool OpenTexts(PlotWindow& window, const ElementDialogRequest& request) {
    EditTexts(window, request.a, request.b);
    return true;
}

bool OpenPlotLayout(PlotWindow& window, const ElementDialogRequest&) {
    EditPlotLayout(window);
    return true;
}

bool OpenFont(PlotWindow& window, const ElementDialogRequest&) {
    ChoosePlotFont(window);
    return true;
}

} // namespace

// Ties five ElementDialog kinds to the wrappers above. The final call fills a separate set of
// hooks: until it has run, DiagPrnWin::OpenDialog finds no make hook and returns null, so
// printable windows open no settings dialogs.
void InstallSettingsDialogs() {
    RegisterPlotdlgResources();
    SetContourDialogRunner(&RunContourDialog);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::SizeLayout), &OpenSizeLayout);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Polynomials), &OpenPolynomials);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Texts), &OpenTexts);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::PlotLayout), &OpenPlotLayout);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Font), &OpenFont);
    InstallPrnDialogs();
}
