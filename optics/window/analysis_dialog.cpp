// The automatic analyses dialog of the optics window.
#include "optics/window/analysis_dialog.h"

#include "optics/film_analyses.h"
#include "optics/window/layer_dialogs.h"
#include "optics/window/trn_frame.h"
#include "uikit/controls/number_edit.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <string>

// Runs the interference and band-edge analyses on the evaluation's current layer and lets the user
// take each back separately. Before its first run an analysis copies the layer parameters it may
// change into a snapshot; a failed run or an undo writes that snapshot back. Later runs keep the
// first snapshot, so an undo skips all intermediate results. Applying a preset drops both
// snapshots. Successful runs, undos and presets end by telling the frame that the model changed.
VQ_DEFINE_RESPONSE_TABLE(
    AnalyseDialog, HDialog,
    win::OnCommand<&AnalyseDialog::CmInterference>(IDC_ANALYSIS_INTERFERENCE),
    win::OnCommand<&AnalyseDialog::CmUndoInterference>(IDC_ANALYSIS_UNDOINTERFERENCE),
    win::OnCommand<&AnalyseDialog::CmBandEdge>(IDC_ANALYSIS_BANDEDGE),
    win::OnCommand<&AnalyseDialog::CmUndoBandEdge>(IDC_ANALYSIS_UNDOBANDEDGE),
    win::OnCommand<&AnalyseDialog::CmPresets>(IDC_ANALYSIS_PRESETS));

namespace {

// Looked up afresh on each call; the list must have a valid current layer, as the result is
// dereferenced directly.
OpticLayer& CurrentLayer(TrnFrame* frame) {
    LayerList& layers = frame->Evaluation().layers;
    return *layers.At(layers.Current());
}

} // namespace

AnalyseDialog::AnalyseDialog(TrnFrame* frame)
    : HDialog(frame, HDialogDef{kAnalysisHelp, kAnalysisTemplate, nullptr, nullptr}),
      frame_(frame) {
    const MeasurementState& m = frame->Measurement();
    // At least 3 keeps the clamp's upper bound from falling below its lower one. With 200 points a
    // stored width of 500 becomes 200; with 2 points the width is 3.
    const uint32_t points = std::max<uint32_t>(m.section.count, 3);
    filterWidth_ = uint32_t(std::clamp<int32_t>(m.filterWidth, 3, int32_t(points)));
    filter_ = new ASTEdit(this, IDC_ANALYSIS_FILTER, &filterWidth_, 3, points);
}

void AnalyseDialog::SetupWindow() {
    HDialog::SetupWindow();
    // No snapshot exists yet, so an undo now would write values into the layer that were never
    // taken from it.
    EnableDlgItem(this, IDC_ANALYSIS_UNDOINTERFERENCE, false);
    EnableDlgItem(this, IDC_ANALYSIS_UNDOBANDEDGE, false);
}

bool AnalyseDialog::CanClose() {
    // A rejected filter width keeps the dialog open; an accepted one is stored in the measurement,
    // where the constructor picks it up next time.
    if (!filter_->Commit()) return false;
    frame_->Measurement().filterWidth = int32_t(filterWidth_);
    return HDialog::CanClose();
}

void AnalyseDialog::SaveInterference() {
    // A repeated run must not overwrite the snapshot with the results of the previous run.
    if (interferenceSaved_) return;
    const OpticLayerParams& p = CurrentLayer(frame_).p;
    // Filled by position, so this order must match the member order of the snapshot's type.
    interference_ = {p.thickness, p.resonanceEnergy, p.resonanceDamping,
                     p.indexE0,   p.coherence,       p.thicknessRange};
    interferenceSaved_ = true;
}

void AnalyseDialog::RestoreInterference() {
    OpticLayerParams& p = CurrentLayer(frame_).p;
    p.thickness = interference_.thickness;
    p.resonanceEnergy = interference_.resonanceEnergy;
    p.resonanceDamping = interference_.resonanceDamping;
    p.indexE0 = interference_.indexE0;
    p.coherence = interference_.coherence;
    p.thicknessRange = interference_.thicknessRange;
}

void AnalyseDialog::SaveBandEdge() {
    if (bandEdgeSaved_) return;
    const OpticLayerParams& p = CurrentLayer(frame_).p;
    // The on/off switch is saved too, because a successful run turns it on.
    bandEdge_ = {p.absorptionStrength, p.bandGap, p.nAlphaEForm, p.bandEdgeOn};
    bandEdgeSaved_ = true;
}

void AnalyseDialog::RestoreBandEdge() {
    OpticLayerParams& p = CurrentLayer(frame_).p;
    p.absorptionStrength = bandEdge_.absorptionStrength;
    p.bandGap = bandEdge_.bandGap;
    p.nAlphaEForm = bandEdge_.nAlphaEForm;
    p.bandEdgeOn = bandEdge_.bandEdgeOn;
}

void AnalyseDialog::CmInterference() {
    SaveInterference();
    // Commit comes before filterWidth_ is read, since the edit control works on that variable; a
    // rejected entry ends the command before the analysis starts.
    if (!filter_->Commit()) return;
    frame_->Measurement().filterWidth = int32_t(filterWidth_);
    const std::string error = InterferenceAnalysis(frame_->Evaluation(), int32_t(filterWidth_));
    if (!error.empty()) {
        // Puts back whatever the analysis had changed before failing. This is the state before the
        // first run, so nothing remains to undo.
        RestoreInterference();
        EnableDlgItem(this, IDC_ANALYSIS_UNDOINTERFERENCE, false);
        ErrorBoxTitled(this, error.c_str(), kInterferenceTitle);
        return;
    }
    EnableDlgItem(this, IDC_ANALYSIS_UNDOINTERFERENCE, true);
    frame_->ModelChanged();
}

void AnalyseDialog::CmUndoInterference() {
    RestoreInterference();
    EnableDlgItem(this, IDC_ANALYSIS_UNDOINTERFERENCE, false);
    frame_->ModelChanged();
}

void AnalyseDialog::CmBandEdge() {
    SaveBandEdge();
    const std::string error = BandEdgeAnalysis(frame_->Evaluation());
    if (!error.empty()) {
        RestoreBandEdge();
        EnableDlgItem(this, IDC_ANALYSIS_UNDOBANDEDGE, false);
        ErrorBoxTitled(this, error.c_str(), kBandEdgeTitle);
        return;
    }
    EnableDlgItem(this, IDC_ANALYSIS_UNDOBANDEDGE, true);
    // Switched on only after success; an undo returns it to its saved value.
    CurrentLayer(frame_).p.bandEdgeOn = 1;
    frame_->ModelChanged();
}

void AnalyseDialog::CmUndoBandEdge() {
    RestoreBandEdge();
    EnableDlgItem(this, IDC_ANALYSIS_UNDOBANDEDGE, false);
    frame_->ModelChanged();
}

void AnalyseDialog::CmPresets() {
    LayerInit target;
    FilmInitDialog dialog(frame_, target, false, kPresetCaption);
    // Cancelling or choosing no option leaves the layer, the snapshots and the undo buttons as
    // they were.
    if (dialog.RunModal() != win::IDOK || target.option < 0) return;
    target.ApplyTo(CurrentLayer(frame_));
    EnableDlgItem(this, IDC_ANALYSIS_UNDOINTERFERENCE, false);
    EnableDlgItem(this, IDC_ANALYSIS_UNDOBANDEDGE, false);
    // The next run of either analysis then saves the preset's values. With the old flags its undo
    // would bring back parameters from before the preset.
    interferenceSaved_ = bandEdgeSaved_ = false;
    frame_->ModelChanged();
}
