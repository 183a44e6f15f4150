// The element-dialog entries of the axis and curve-field dialogs.
#include "plotdlg/axis_install.h"

#include "plotdlg/axis_dialog.h"
#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/plotdlg_install.h"

#include "plotwin/plot_elements.h"

namespace {

bool OpenAxisLayout(PlotWindow& window, const ElementDialogRequest& request) {
    EditAxisLayout(window, request.a);
    return true;
}

bool OpenAxisTitle(PlotWindow& window, const ElementDialogRequest& request) {
    EditAxisTitle(window, request.a);
    return true;
}

bool OpenManageAxes(PlotWindow& window, const ElementDialogRequest&) {
    ManageAxes(window);
    return true;
}

bool OpenAssign(PlotWindow& window, const ElementDialogRequest&) {
    AssignCurvesToAxes(window);
    return true;
}

void Register(ElementDialog kind, PlotElementDialog open) {
    RegisterPlotElementDialog(static_cast<int32_t>(kind), open);
}

} // namespace

void InstallAxisDialogs() {
    RegisterPlotdlgResources();
    Register(ElementDialog::AxisLayout, &OpenAxisLayout);
    Register(ElementDialog::Axis, &OpenAxisTitle);
    Register(ElementDialog::ManageAxes, &OpenManageAxes);
    Register(ElementDialog::AxisAssign, &OpenAssign);
}
