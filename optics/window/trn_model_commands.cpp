// The optics window's commands on its layer model: the automatic analyses,
// the section dialog and layer models read from the clipboard or a file.
#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "optics/dat_ldr.h"
#include "optics/display_quantities.h"
#include "optics/evaluation_file.h"
#include "optics/evaluation_transfer.h"
#include "optics/measurement_files.h"
#include "optics/optic_layer.h"
#include "optics/window/analysis_dialog.h"
#include "optics/window/model_dialog.h"
#include "optics/window/trn_frame.h"
#include "optics/window/trn_section_dialog.h"
#include "shell/client/velquo.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <algorithm>

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Works on the evaluation's layers and looks after the model dialog that shows them. Layers read
// from the clipboard or a file first land in a local loader and are then copied into a given layer
// or inserted into the evaluation. The model dialog object is made once and kept, while its window
// is created and destroyed as needed, so a set modelDialog does not mean that a window is open;
// ModelDialog() answers that. Bits in the dock flags remember whether the window was hidden by a
// change of the active window, and both the activation handling and the saved state rely on them.
constexpr const char* kLayerModelTitle = "Schichtmodell laden";
constexpr const char* kLayerFileCaption = "Schichtdefinition laden";
constexpr const char* kLayerFileQuestion =
    "Aus welcher Optikauswertung soll die Schichtdefinition geladen werden?";
constexpr const char* kLayerPasteCaption = "Schicht einfügen";
constexpr const char* kLayerPasteQuestion =
    "Aus welcher Optikauswertung soll die Schichtdefinition entnommen werden?";
constexpr const char* kLayerChoiceCaption = "Schicht laden/einfügen";
// F1 in the choice of a file's layer: the part on layers.
constexpr int32_t kLayerChoiceHelp = 7570;
constexpr const char* kLayerChoiceQuestion =
    "Welche Schichtdefinition der Auswertung soll verwendet werden?";
constexpr const char* kInsertAll = "&Alle einfügen";
// F1 in the question which evaluation a layer comes from: the layers' part.
constexpr int32_t kLayerLoadHelp = 7570;

} // namespace

// The analyses need a spectral measurement and no layer selected; a negative Current() means none
// is.
void TrnFrame::CeAnalyses(win::CommandEnabler& ce) {
    ce.Enable(eval.kind == kMeasureSpectral && eval.layers.Current() < 0);
}

// The dialog reloads its layer first, so it no longer shows old values when the new parameters are
// worked through.
void TrnFrame::ModelChanged() {
    if (MLSimDialog* d = ModelDialog()) d->LoadLayer();
    ParametersChanged();
}

void TrnFrame::AnalysisDialog() {
    AnalyseDialog dialog(this);
    if (dialog.RunModal() == win::IDOK) ShowModelDialog();
}

bool TrnFrame::SectionDialog(double bound1, double bound2) {
    if (eval.SeriesCount() == 0) return false;
    try {
        // The whole measured abscissa in the unit shown, seen through the section:
        // every element of the block, since the section's start counts from the
        // first measured element, not from the first one now seen.
        Arry all;
        all.CopyConstruct(eval.data.X, kArryDouble, kArryFullView | kArryWholeBlock);
        const int32_t unit = display->unit;
        // The conversion runs in the dialog's own copy of doubles, so the measured abscissa keeps
        // its wavenumbers. It has to come before the section is set, while the loop still covers
        // the whole block.
        for (int32_t i = 0; i < all.Count(); ++i)
            all.At1D<double>(i) = ConvertWavenumber(all.Value1D(i), unit);
        const MeasurementSection& s = measurement.section;
        if (s.count > 0) all.SetRangeN(s.start, s.count, s.step, 0);
        TrnSubDialog dialog(this, &all, bound1, bound2);
        return dialog.RunModal() == win::IDOK;
    } catch (const AnyError& e) {
        ErrorBox(kSectionUnitError, e.What());
        return false;
    }
}

// With a target, one layer is assigned to it and telling the window of the change is left to the
// caller. Without one, layers are inserted from position on and ModelChanged is called here. False
// means cancelled or failed; a message appears just for the failure.
bool TrnFrame::LoadLayerModel(OpticLayer* target, bool fromClipboard, int32_t position) {
    DatLdr loader("");
    EvaluationParts parts;
    int32_t bits = 0;
    if (fromClipboard) {
        // A count of 0 or 1 skips the question and takes index 0; whether anything usable arrived
        // is decided by the kLoadLayers test further down.
        const int32_t count = CountClipboardEvaluations(GetHandle());
        const int32_t index = count > 1 ? InputIndex(this, 0, count, kLayerPasteCaption,
                                                     kLayerPasteQuestion, kLayerLoadHelp)
                                        : 0;
        if (index < 0) return false; // cancelled: nothing to say
        bits = PasteEvaluation(GetHandle(), loader, kLoadLayers, index, parts);
    } else {
        evaluationFiles.SetParent(this);
        evaluationFiles.SetFilter(kEvaluationFilter);
        evaluationFiles.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
        if (!evaluationFiles.RunOpenDialog(kLayerModelTitle)) return false;
        const std::string name = evaluationFiles.GetName();
        const char* countError = nullptr;
        const int32_t count = CountEvaluationRecords(name.c_str(), &countError);
        const int32_t index = count > 1 ? InputIndex(this, 0, count, kLayerFileCaption,
                                                     kLayerFileQuestion, kLayerLoadHelp)
                                        : 0;
        if (index < 0) return false; // cancelled: nothing to say
        bits = LoadEvaluationFile(name.c_str(), loader, kLoadLayers, index, parts);
    }
    const int32_t count = loader.layers.Count();
    // Both conditions are needed: the limits of the clamp below are valid only with at least one
    // layer.
    if (!(bits & kLoadLayers) || count == 0) {
        ErrorBox(kLayerModelTitle, loader.message.Text() ? loader.message.Text() : "");
        return false;
    }
    // Which layer of the evaluation; inserting may take all of them.
    int32_t chosen = std::clamp(loader.layers.Current(), 0, count - 1) + 1;
    if (count > 1) {
        InputDlgSpec spec{};
        spec.InitText(kLayerChoiceCaption, kLayerChoiceQuestion, target ? nullptr : kInsertAll,
                      nullptr, 0);
        spec.topic = kLayerChoiceHelp;
        IntInputDialog dialog(this, &spec, &chosen, 1, count);
        // The extra button answers with the minimum - 2.
        if (dialog.RunModal() != win::IDOK && (target || chosen != -1)) return false;
    }
    if (target) {
        target->Assign(*loader.layers.At(chosen - 1));
        return true;
    }
    const int32_t first = chosen == -1 ? 0 : chosen - 1;
    const int32_t last = chosen == -1 ? count - 1 : chosen - 1;
    // The layers keep their order: with position 2 and all of three layers they go to 2, 3 and 4.
    // A single choice of 2 gives first and last 1 and lands at position itself.
    for (int32_t i = first; i <= last; ++i)
        eval.layers.InsertCopy(position + i - first, *loader.layers.At(i));
    ModelChanged();
    return true;
}

// ---------------------------------------------------------------------------
// The model-parameter dialog.

MLSimDialog* TrnFrame::ModelDialog() const {
    // Null also when the dialog object exists but its window does not, for example after it was
    // hidden automatically.
    return modelDialog && modelDialog->IsCreated() ? modelDialog : nullptr;
}

// An open window just gets the focus. Otherwise the object is reused if there is one, and its
// window is created anew.
bool TrnFrame::ShowModelDialog() {
    if (ModelDialog()) {
        modelDialog->SetFocus();
        return true;
    }
    const bool first = !modelDialog;
    if (!modelDialog) modelDialog = new MLSimDialog(this);
    // Connected once for the life of the frame, guarded by followsActivation. Widget() is the
    // context object, so Qt drops the connection when the widget is destroyed. A null sub-window,
    // meaning none is active, is ignored.
    if (!followsActivation && Client() && Client()->Area() && Widget()) {
        followsActivation = true;
        activationLink = QObject::connect(Client()->Area(), &QMdiArea::subWindowActivated, Widget(),
                                          [this](QMdiSubWindow* sub) {
                                              if (sub) ModelDialogFollows(sub == Widget());
                                          });
    }
    // Bit 2 marks a dialog hidden automatically. It is cleared because the window is now being
    // shown.
    modelDialog->SetDockFlags(modelDialog->DockFlags() & ~2u);
    if (!modelDialog->CreateWithIcon(kTrnIcon)) {
        ErrorBox("", kNoModelDialog);
        return false;
    }
    modelDialog->ShowWindow(win::SW_SHOW);
    modelDialog->DockToParent(true);
    // The model is requested just when the object was made in this call, not when a hidden window
    // comes back.
    if (first) RequestModel(true);
    return true;
}

// Hides the dialog when another window is activated and brings it back with this one. Without bit
// 8 it stays as it is.
void TrnFrame::ModelDialogFollows(bool thisWindow) {
    if (!modelDialog) return;
    const uint32_t flags = modelDialog->DockFlags();
    if (!(flags & 8)) return;
    if (thisWindow) {
        if (flags & 2) ShowModelDialog();
        return;
    }
    if (!ModelDialog()) return;
    if (!(flags & 1)) modelDialog->Dock().offset.x = modelDialog->Dock().prevOffset.x;
    // Set before the window is destroyed: this bit tells a dialog hidden here from one closed by
    // CloseModelDialog, so it returns on activation and is still saved as open.
    modelDialog->SetDockFlags(flags | 2);
    modelDialog->Destroy(win::IDCANCEL);
}

// The top bit of flags says that the dialog is open or hidden automatically. The offset is packed
// as x in the upper and y in the lower 16 bits: x 10 and y -3 give 0x000AFFFD. Without a dialog
// both values are 0, which the restoring side ignores.
void TrnFrame::SaveModelDialogState(int32_t& flags, int32_t& offset) const {
    flags = offset = 0;
    if (!modelDialog) return;
    uint32_t f = modelDialog->DockFlags();
    if (ModelDialog() || (f & 2)) f |= 0x80000000u;
    flags = int32_t(f);
    const win::POINT& at = modelDialog->Dock().offset;
    offset = int32_t((uint32_t(at.x) << 16) | (uint32_t(at.y) & 0xFFFF));
}

void TrnFrame::RestoreModelDialogState(int32_t flags, int32_t offset) {
    if (!(uint32_t(flags) & 0x80000000u)) return;
    if (!modelDialog) modelDialog = new MLSimDialog(this);
    modelDialog->SetDockFlags(uint32_t(flags));
    // The casts to int16_t bring back the sign: 0xFFFD becomes -3 again.
    modelDialog->Dock().offset =
        win::POINT{int16_t(uint32_t(offset) >> 16), int16_t(uint32_t(offset) & 0xFFFF)};
    // Hidden automatically, or the window is an icon: the dialog comes with
    // the window's next activation.
    if ((uint32_t(flags) & 8) || IsIconic()) {
        modelDialog->SetDockFlags(uint32_t(flags) | 2);
        return;
    }
    ShowModelDialog();
}

// The object is detached even when its window is not open, because it outlives the window and
// could still refer to layers.
void TrnFrame::CloseModelDialog() {
    if (ModelDialog()) modelDialog->Destroy(win::IDCANCEL);
    // The layers it showed may go away with the measurement.
    if (modelDialog) modelDialog->Detach();
}

void TrnFrame::ToggleModelDialog() {
    if (ModelDialog())
        CloseModelDialog();
    else
        ShowModelDialog();
}

void TrnFrame::CeModelDialog(win::CommandEnabler& ce) {
    ce.Enable(HasFullMenu());
    // The check mark follows the window, so a dialog hidden automatically shows as off.
    ce.SetCheck(ModelDialog() ? 1 : 0);
}

// A value of 0 means no change. Just kinds 0 and 1 with a positive value go through
// ParametersChanged; the rest merely mark the evaluation as modified.
void TrnFrame::PeaksChanged(int32_t kind, int32_t layer, int32_t value) {
    if (value == 0) return;
    if (MLSimDialog* d = ModelDialog()) d->PeaksChanged(kind, layer, value);
    if ((kind == 0 || kind == 1) && value > 0)
        ParametersChanged();
    else
        ModifiedState(1);
}
