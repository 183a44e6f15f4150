// The edit protocol of the diagram settings dialogs and the curve dialog's
// launcher in the plot window.
#include "plotdlg/diagram_dialog.h"

#include "plotdlg/axis_install.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/diagram_lists.h"
#include "plotdlg/diagram_styles.h"
#include "plotdlg/labels_install.h"
#include "plotdlg/plotdlg_install.h"
#include "plotdlg/settings_install.h"

#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"
#include "plotwin/diag_prn_win.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/message_boxes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

void FinishDiagramEdit(Diagram& diagram) {
    diagram.DropBackup();
    diagram.CommitBackup(DiagramUndoDepth() > 0);
}

int32_t ReportDiagramChange(Diagram& diagram, int32_t code) {
    // The diagram windows read the code from the record's pointer value.
    return diagram.NotifyOwner(DiagramChangeRecord(code));
}

DiagramDialog::DiagramDialog(win::Window* parent, const HDialogDef& def, Diagram* diagram)
    : HDialog(parent, def), diagram_(diagram) {}

PageDiagramDialog::PageDiagramDialog(win::Window* parent, const HDialogDef& def, PlotPage* page,
                                     int32_t current, int boxId)
    : DiagramDialog(parent, def, page ? page->DiagramAt(current) : nullptr), page_(page),
      box_(new DiagBox(this, boxId, page)), index_(current) {}

void PageDiagramDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    box_->Refill(index_);
    index_ = box_->GetCurValue();
    diagram_ = box_->SelectedDiagram();
    LoadValues();
}

void PageDiagramDialog::DiagramChosen() {
    const int32_t chosen = box_->GetCurValue();
    if (chosen == index_) return;
    box_->SelectValue(index_);
    if (!StoreValues()) return;
    box_->SelectValue(chosen);
    index_ = chosen;
    diagram_ = box_->SelectedDiagram();
    LoadValues();
}

bool PageDiagramDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    if (int(id) == box_->GetId() && notifyCode == win::CBN_SELCHANGE) {
        DiagramChosen();
        return true;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

// Launchers ------------------------------------------------------------------------

namespace {

// Makes the window the diagram's owner when the diagram has not been drawn yet,
// so that the dialog's change notices reach it.
void AttachOwner(PlotWindow& window, Diagram& diagram) {
    if (!diagram.output) diagram.output = &window;
}

constexpr int32_t kElementDialogKinds = static_cast<int32_t>(ElementDialog::PlotLayout) + 1;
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

// Lets the dialog back the diagram up before its first change even where no
// undo steps are kept, so that a cancel can put it back.
void ArmBackup(Diagram& diagram) {
    if (diagram.BackupSentinel()) diagram.backup = 0;
}

// Puts the diagram back as the dialog found it: the backup taken before the
// first change gives back its settings, axes, curves and curve template. False
// when nothing had changed.
bool RestoreBackup(Diagram& diagram) {
    std::unique_ptr<Diagram> copy(diagram.TakeBackup());
    if (!copy) return false;
    copy->MoveContents(diagram, kMoveAxes | kMoveCurves | kMoveTemplate | kMoveSettings);
    diagram.layoutDirty = 1;
    return true;
}

// Escape and "Abbrechen" leave the window as the dialog found it, whatever the
// dialog changed live or through "&Übernehmen", and add no undo step.
void CancelEdits(PlotWindow& window, const std::vector<Diagram*>& diagrams) {
    bool restored = false;
    for (Diagram* d : diagrams)
        restored = RestoreBackup(*d) || restored;
    if (!restored) return;
    window.OnDiagramChanged(nullptr);
    window.SetDiagram(window.Current());
    window.Redraw(true);
}

} // namespace

int32_t RunDiagramDialog(PlotWindow& window, const char* prefix,
                         const std::function<int32_t(Diagram&, const char*)>& run) {
    Diagram* diagram = window.Current();
    if (!diagram) return 0;
    FinishDiagramEdit(*diagram);
    AttachOwner(window, *diagram);
    // The caption buffer is the window's: the dialog gets its own copy.
    const std::string caption = window.MakeCaption(prefix, true);
    ArmBackup(*diagram);
    const int32_t result = run(*diagram, caption.c_str());
    if (result == win::IDCANCEL) CancelEdits(window, {diagram});
    window.undoList.PushBackup(window.page, diagram);
    FinishDiagramEdit(*diagram);
    if (window.redrawPending) window.Redraw(true);
    return result;
}

int32_t RunPageDialog(PlotWindow& window, const char* prefix,
                      const std::function<int32_t(PlotPage&, int32_t, const char*)>& run) {
    if (!window.Current()) return 0;
    window.page.EndEditAll();
    std::vector<Diagram*> diagrams;
    for (int32_t i = 0; i < window.page.Count(); ++i)
        if (Diagram* d = window.page.DiagramAt(i)) {
            AttachOwner(window, *d);
            ArmBackup(*d);
            diagrams.push_back(d);
        }
    const std::string caption = window.MakeCaption(prefix, false);
    const int32_t result = run(window.page, window.page.CurrentIndex(), caption.c_str());
    if (result == win::IDCANCEL) CancelEdits(window, diagrams);
    window.undoList.PushAllBackups(window.page);
    window.page.EndEditAll();
    if (window.redrawPending) window.Redraw(true);
    return result;
}

int32_t EditCurves(PlotWindow& window, int32_t curve, int32_t pageCode) {
    return RunDiagramDialog(window, "Kurvendarstellung - ", [&](Diagram& d, const char* title) {
        KurvenDialog dialog(&window, &d, curve, pageCode, title);
        return dialog.RunModal();
    });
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

void InstallPlotDialogs() {
    InstallCurveDialogs();
    InstallLabelDialogs();
    InstallAxisDialogs();
    InstallSettingsDialogs();
    InstallDiagramStyles();
}
