// The data view's diagram commands: the settings dialogs it keeps open beside
// itself, the marked curve's own entries (copy as a curve, its data set in the
// manager, the point coordinates), printing and help.
#include "docwin/data_view.h"

#include "docwin/dset_manager.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plotwin/plot_clipboard.h"
#include "plotwin/plot_print.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/message_boxes.h"

namespace {

constexpr int32_t kViewHelp = 7685;
constexpr int32_t kViewSelectingHelp = 7686;
// The manager's first page and its page of the set's values.
constexpr int32_t kManagerFirstPage = 0;
constexpr int32_t kManagerValuesPage = 3;

} // namespace

void DataWindow::CmSettingsDialog(win::UINT id) {
    // A marked curve is the one the curve and polynomial dialogs start on.
    const DiagElement* marked = MarkedObject();
    const int32_t curve = marked && marked->type == kElemCurve ? marked->index : -1;
    switch (int32_t(id)) {
    case CM_VIEWLAYOUTDLG:
        LayoutDialog(true);
        break;
    case CM_VIEWAXISDLG:
        AxisDivisionDialog(true, -1, 0);
        break;
    case CM_VIEWCURVEDLG:
        CurveStyleDialog(true, curve, 0);
        break;
    case CM_VIEWLEGENDDLG:
        LegendDialog(true, -2);
        break;
    case CM_VIEWPOLYDLG:
        PolynomialDialog(true, curve);
        break;
    default:
        break;
    }
}

void DataWindow::CmCopyAsCurve() {
    const DiagElement* marked = MarkedObject();
    if (!marked || marked->type != kElemCurve) return;
    if (const char* error = CopyDiagramElement(GetHandle(), &Dgm(), marked)) ErrorBox(this, error);
}

void DataWindow::CmEditCurveSet() {
    const int32_t n = MarkedCurveSet();
    if (n >= 0 && client_) DataSetManager::Of(*client_).Open(kManagerFirstPage + 8 * n);
}

void DataWindow::CmPointCoordinates() {
    const int32_t n = MarkedCurveSet();
    if (n >= 0 && client_) DataSetManager::Of(*client_).Open(kManagerValuesPage + 8 * n);
}

void DataWindow::CmPrint() {
    switch (AskPrintDataDiagram(this)) {
    case 1:
        PrintDiagramWindow(*this);
        break;
    case 2:
        ConvertToPlot();
        break;
    default:
        break;
    }
}

void DataWindow::CePrint(win::CommandEnabler& ce) {
    ce.Enable(!stopped_ && CurvesOf(Dgm()).firstCurve != nullptr);
}

void DataWindow::CmHelp() {
    const bool selecting = selection.HasContext() && (selection.state & kSelButtonDown);
    ShowHelpOnId(this, selecting ? kViewSelectingHelp : kViewHelp);
}
