// The edit protocol shared by the diagram settings dialogs: a dialog loads its
// controls from the live diagram, and storing validates every control first,
// then backs the diagram up once (before its first change while the dialog is
// open), writes the fields and tells the window that shows the diagram. The
// launchers end any earlier edit before the dialog and turn the backup into one
// undo step afterwards.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <functional>

class DiagBox;
class Diagram;
class PlotPage;
class PlotWindow;
struct ElementDialogRequest;

// Change codes reported to the window that shows the edited diagram.
enum : int32_t {
    kChangeCurveStyle = 6,
    kChangeLegend = 12,
    kChangeLabels = 13,
    kChangeSizeLayout = 14,
    kChangePlotLayout = 15,
};

// Ends an edit: an existing backup copy is deleted; the slot is then empty while
// the plot keeps undo steps, else it holds the no-backup value.
void FinishDiagramEdit(Diagram& diagram);
// Flags the owner window modified with a pending redraw and hands it the change
// code (carried in the record's pointer value, as the diagram windows read it);
// 0 when no window listens.
int32_t ReportDiagramChange(Diagram& diagram, int32_t code);

class DiagramDialog : public HDialog {
public:
    DiagramDialog(win::Window* parent, const HDialogDef& def, Diagram* diagram);

    // Fills every control from the model (the restore command runs it as well).
    virtual void LoadValues() {}
    // Validates the controls (the first invalid one shows its message and keeps
    // the focus; nothing changes), then backs the diagram up and stores. False
    // when a control was invalid.
    virtual bool StoreValues() = 0;
    bool CanClose() override { return StoreValues(); }

protected:
    void Restore() override { LoadValues(); }
    Diagram* diagram_;
};

// A dialog that edits one diagram of a plot page at a time, chosen in its
// diagram box: a change of the box first stores into the diagram edited so far
// and, when that succeeds, loads the newly chosen one; when it fails, the box
// returns to the previous diagram.
class PageDiagramDialog : public DiagramDialog {
public:
    PageDiagramDialog(win::Window* parent, const HDialogDef& def, PlotPage* page, int32_t current,
                      int boxId);
    DiagBox* Box() const { return box_; }
    int32_t DiagramIndex() const { return index_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    // The box changed to another diagram.
    void DiagramChosen();

    PlotPage* page_;
    DiagBox* box_;
    int32_t index_;
};

// Runs a dialog on the window's current diagram: an earlier edit is ended
// first; afterwards the diagram's backup becomes one undo step named after its
// page entry, and a change not yet painted is drawn. `run` gets the diagram and
// the caption (the prefix, the window's title and, with several diagrams, the
// diagram's number). 0 without a current diagram, else the result of `run`.
int32_t RunDiagramDialog(PlotWindow& window, const char* prefix,
                         const std::function<int32_t(Diagram&, const char*)>& run);
// The same for a dialog over the whole page: every diagram's edit is ended
// first, and every diagram that got a backup becomes its own undo step. `run`
// gets the page, the index of the current diagram and the caption (the prefix
// and the window's title).
int32_t RunPageDialog(PlotWindow& window, const char* prefix,
                      const std::function<int32_t(PlotPage&, int32_t, const char*)>& run);

// The curve style dialog on the window's current diagram, preselecting the curve
// and the page of the page code; the change afterwards becomes one undo step. 0
// without a current diagram, else the dialog's result.
int32_t EditCurves(PlotWindow& window, int32_t curve, int32_t pageCode);

// The one element-dialog handler of the plot windows dispatches to the dialogs
// registered here; a request without a dialog gets a notice that it is not
// available.
using PlotElementDialog = bool (*)(PlotWindow& window, const ElementDialogRequest& request);
void RegisterPlotElementDialog(int32_t dialogKind, PlotElementDialog open);
