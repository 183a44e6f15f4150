// The edit protocol of the diagram settings dialogs and the curve dialog's
// launcher in the plot window.
#include "plotdlg/diagram_dialog.h"

#include "plotdlg/curve_dialog.h"
#include "plotdlg/plotdlg_install.h"

#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/message_boxes.h"

#include <array>

void FinishDiagramEdit(Diagram& diagram) {
    diagram.DropBackup();
    diagram.CommitBackup(DiagramUndoDepth() > 0);
}

int32_t ReportDiagramChange(Diagram& diagram, int32_t code) {
    return diagram.NotifyOwner(&code);
}

DiagramDialog::DiagramDialog(win::Window* parent, const HDialogDef& def, Diagram* diagram)
    : HDialog(parent, def), diagram_(diagram) {}

// Launchers ------------------------------------------------------------------------

namespace {

// Makes the window the diagram's owner when the diagram has not been drawn yet,
// so that the dialog's change notices reach it.
void AttachOwner(PlotWindow& window, Diagram& diagram) {
    if (!diagram.output) diagram.output = &window;
}

// After a single-diagram dialog: its backup becomes one undo step, the edit
// ends, and a change not yet painted is drawn.
void CloseSingleEdit(PlotWindow& window, Diagram& diagram) {
    window.undoList.PushBackup(window.page, &diagram);
    FinishDiagramEdit(diagram);
    if (window.redrawPending) window.Redraw(true);
}

constexpr int32_t kElementDialogKinds = 8;
std::array<PlotElementDialog, kElementDialogKinds> g_dialogs{};

bool OpenElementDialogOf(PlotWindow& window, const ElementDialogRequest& request) {
    const auto kind = static_cast<int32_t>(request.dialog);
    if (kind >= 0 && kind < kElementDialogKinds && g_dialogs[size_t(kind)])
        return g_dialogs[size_t(kind)](window, request);
    TitledMessageBox(&window, "Der Einstellungsdialog für dieses Element ist nicht verfügbar.",
                     "Bearbeiten", win::MB_OK | win::MB_ICONINFORMATION);
    return true;
}

bool OpenCurveDialog(PlotWindow& window, const ElementDialogRequest& request) {
    EditCurves(window, request.a, request.b);
    return true;
}

} // namespace

int32_t EditCurves(PlotWindow& window, int32_t curve, int32_t pageCode) {
    Diagram* diagram = window.Current();
    if (!diagram) return 0;
    FinishDiagramEdit(*diagram);
    AttachOwner(window, *diagram);
    const char* title = window.MakeCaption("Kurvendarstellung - ", true);
    KurvenDialog dialog(&window, diagram, curve, pageCode, title);
    const int result = dialog.RunModal();
    CloseSingleEdit(window, *diagram);
    return result;
}

void RegisterPlotElementDialog(int32_t dialogKind, PlotElementDialog open) {
    if (dialogKind < 0 || dialogKind >= kElementDialogKinds) return;
    g_dialogs[size_t(dialogKind)] = open;
    SetElementDialogHandler(&OpenElementDialogOf);
}

void InstallCurveDialogs() {
    RegisterPlotdlgResources();
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Curves), &OpenCurveDialog);
}
