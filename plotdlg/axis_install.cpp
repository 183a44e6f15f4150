// The element-dialog entries of the axis and curve-field dialogs.
#include "plotdlg/axis_install.h"

#include "plotdlg/axis_dialog.h"
#include "plotdlg/axis_groups_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/error_bars_dialog.h"
#include "plotdlg/extra_data_dialog.h"
#include "plotdlg/plotdlg_install.h"

#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_elements.h"
#include "uikit/dialogs/message_boxes.h"

namespace {

// The axis to edit comes from request.a. What the editor did is not passed on: the return value is
// true even if nothing was changed.
bool OpenAxisLayout(PlotWindow& window, const ElementDialogRequest& request) {
    EditAxisLayout(window, request.a);
    return true;
}

// Like OpenAxisLayout, but request.a goes to the title editor.
bool OpenAxisTitle(PlotWindow& window, const ElementDialogRequest& request) {
    EditAxisTitle(window, request.a);
    return true;
}

// The request stays unnamed here and in the next three openers, because their launchers work from
// the window alone.
bool OpenManageAxes(PlotWindow& window, const ElementDialogRequest&) {
    ManageAxes(window);
    return true;
}

bool OpenAssign(PlotWindow& window, const ElementDialogRequest&) {
    AssignCurvesToAxes(window);
    return true;
}

bool OpenErrorBars(PlotWindow& window, const ElementDialogRequest&) {
    EditErrorBars(window);
    return true;
}

bool OpenExtraData(PlotWindow& window, const ElementDialogRequest&) {
    ManageExtraData(window);
    return true;
}

// The curve dialog's entry: the fields of a curve of the diagram; the field
// selected on closing is handed back.
int32_t RunForCurve(win::Window* owner, Curve& curve, Diagram* diagram, const char* title,
                    uint32_t modeWord, int32_t* chosen) {
    // IndexOfCurve is asked only when there is a diagram. Without one, or with a curve that is not
    // in it, the index is negative and the call ends in a message and IDCANCEL, leaving *chosen
    // untouched.
    const int32_t index = diagram ? CurvesOf(*diagram).IndexOfCurve(&curve) : -1;
    if (index < 0) {
        TitledMessageBox(owner, "Die Verwaltung der Zusatzdatenfelder ist nicht verfügbar.",
                         "Bearbeiten", win::MB_OK | win::MB_ICONINFORMATION);
        return win::IDCANCEL;
    }
    // The request carries data both ways: it names the curve by its index and, after IDOK, its
    // field member is read back as the choice.
    ExtraDataRequest request{-1, index, 0};
    const int32_t result = RunExtraDataDialog(owner, diagram, &request, title, modeWord);
    // The dialog speaks of displayed directions; the curve dialog of stored slots.
    if (chosen) *chosen = result == win::IDOK ? curve.SwappedSlot(request.field) : -1;
    return result;
}

// The hook is keyed by plain integers, so the enum value is cast in this one place.
void Register(ElementDialog kind, PlotElementDialog open) {
    RegisterPlotElementDialog(static_cast<int32_t>(kind), open);
}

} // namespace

// Links each element kind to its opener. The last call serves the curve dialog instead: until it
// has run, CurveDialog::RunExtraDataDialog finds no runner and only shows a message.
void InstallAxisDialogs() {
    RegisterPlotdlgResources();
    Register(ElementDialog::AxisLayout, &OpenAxisLayout);
    Register(ElementDialog::Axis, &OpenAxisTitle);
    Register(ElementDialog::ManageAxes, &OpenManageAxes);
    Register(ElementDialog::AxisAssign, &OpenAssign);
    Register(ElementDialog::ErrorBars, &OpenErrorBars);
    Register(ElementDialog::ExtraData, &OpenExtraData);
    SetExtraDataDialogRunner(&RunForCurve);
}
