// The substrate dialog of the optics window.
#include "optics/window/substrate_dialog.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "optics/display_quantities.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_types.h"
#include "optics/reference_data.h"
#include "optics/reference_loading.h"
#include "optics/spectrum_import.h"
#include "optics/substrate_model.h"
#include "optics/window/ref_file_dialog.h"
#include "optics/window/reference_host.h"
#include "optics/window/trn_frame.h"
#include "shell/app/app_services.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// Edits the substrate and measuring conditions of an evaluation, the source of the substrate's
// index and the corrections of its series. The constructor copies the evaluation's values into
// members bound to the edits, SetupWindow sets the boxes from the evaluation's flags, and
// UpdateEnabling follows each choice. The evaluation itself is changed only on closing: CanClose
// validates the edits, takes the applied corrections back, changes the substrate data and applies
// the chosen corrections again. That order matters, since a correction has to be undone with the
// same substrate data it was applied with.
constexpr int32_t kSubstrateHelp = 7520;
constexpr int32_t kExportReferenceHelp = 8326;
// The two factors are reciprocal up to rounding, so an energy left unedited returns to the
// wavenumber it came from: about 8065.75 per cm is shown as 1 eV and stored as 8065.75 again.
constexpr double kEvPerWavenumber = 1.23981e-4;
constexpr double kWavenumberPerEv = 8065.752010388688;
// The constructor picks rows by number and hands their addresses to the edits, so the row order
// must stay and the table must outlive the dialog.
constexpr double kLimits[][2] = {
    {1.0, 100.0},     // n
    {1e-12, 1.0},     // T
    {0.0, 100000.0},  // thickness (mm)
    {0.001, 100.0},   // ambient index
    {0.0, 90.0},      // angle
    {1e-6, 1000000.0} // photon energy (eV)
};
constexpr const char* kLoadErrorFormat =
    "%s\n(Um die aktuellen Referenzdaten in eine Datei zu exportieren s. [Hilfe].)      ";

// Series 0 takes its type from the evaluation, the second series from the data's own field. A
// series that does not exist gives -1, which fails the tests for category 0 and so leaves its
// correction boxes disabled.
int32_t CategoryOf(const OpticsEvaluation& eval, int32_t series) {
    if (series >= eval.SeriesCount()) return -1;
    return OpticsDataTypeAt(series == 0 ? eval.dataType : eval.data.dataType2).category;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(SubstratDialog, HDialog,
                         win::OnNotify<&SubstratDialog::CmSource>(IDC_SUB_SOURCE, 8831),
                         win::OnNotify<&SubstratDialog::CmSource>(IDC_SUB_SOURCE, 8832),
                         win::OnNotify<&SubstratDialog::CmSource>(IDC_SUB_SOURCE, 8833),
                         win::OnNotify<&SubstratDialog::CmSource>(IDC_SUB_SOURCE, 8834),
                         win::OnCommand<&SubstratDialog::CmBoxes>(IDC_SUB_REFLECTION1),
                         win::OnCommand<&SubstratDialog::CmBoxes>(IDC_SUB_REFLECTION2),
                         win::OnCommand<&SubstratDialog::CmBoxes>(IDC_SUB_MULTILAYER),
                         win::OnCommand<&SubstratDialog::CmBrowse>(IDC_SUB_BROWSE),
                         win::OnCommand<&SubstratDialog::CmChangeStandard>(IDC_SUB_CHANGESTANDARD));

SubstratDialog::SubstratDialog(TrnFrame* frame)
    : HDialog(frame, {kSubstrateHelp, kSubstrateTemplate, nullptr, nullptr}), frame_(frame),
      key_(new ProfileKey(SettingsRoot(), kTrnSection, true)),
      host_(new DialogReferenceHost(*this)) {
    const OpticsEvaluation& eval = frame->Evaluation();
    n_ = eval.substrateIndex;
    // Transmission of a transparent plate with multiple reflections between its two faces: n = 1.5
    // gives 3 / 3.25, about 0.923. CanClose holds the inverse, so the two formulas must be changed
    // together.
    t_ = 2 * n_ / (n_ * n_ + 1);
    thickness_ = eval.substrateThickness;
    ambient_[0] = eval.ambient[0];
    ambient_[1] = eval.ambient[1];
    angle_ = eval.angle;
    energy_ = eval.fixedWavenumber * kEvPerWavenumber;
    modelling_ = eval.substrateMode;
    sources_ = new RadioGroup(this, IDC_SUB_SOURCE, 4, 1);
    // The group is bound to modelling_, which receives the selection only when CanClose calls
    // StoreValue.
    modes_ = new RadioGroup(this, IDC_SUB_MODELLING, 3, 0, &modelling_);
    nEdit_ = new DblEdit(this, IDC_SUB_N, &n_, &kLimits[0][0], &kLimits[0][1]);
    tEdit_ = new DblEdit(this, IDC_SUB_T, &t_, &kLimits[1][0], &kLimits[1][1]);
    thicknessEdit_ =
        new DblEdit(this, IDC_SUB_THICKNESS, &thickness_, &kLimits[2][0], &kLimits[2][1]);
    for (int s = 0; s < 2; ++s)
        ambientEdit_[s] =
            new DblEdit(this, IDC_SUB_AMBIENT1 + s, &ambient_[s], &kLimits[3][0], &kLimits[3][1]);
    angleEdit_ = new DblEdit(this, IDC_SUB_ANGLE, &angle_, &kLimits[4][0], &kLimits[4][1]);
    energyEdit_ = new DblEdit(this, IDC_SUB_ENERGY, &energy_, &kLimits[5][0], &kLimits[5][1]);
    files_ = new FileComboBox(this, IDC_SUB_FILE, 0);
    key_->SetNameFormat("SubRef%dName");
    files_->LoadRecent(key_.get());
    char standard[260];
    key_->ReadString(kStandardReferenceValue, standard, sizeof standard, kStandardReferenceDefault);
    standardFile_ = standard[0] ? standard : kStandardReferenceDefault;
}

SubstratDialog::~SubstratDialog() = default;

bool SubstratDialog::Checked(int id) const {
    return IsDlgButtonChecked(id) == win::BST_CHECKED;
}

// No selection reads as 0, the source given by n, so the result is a valid index in
// UpdateEnabling.
int SubstratDialog::Source() const {
    const int s = sources_->GetSelection();
    return s < 0 ? 0 : s;
}

// Run at start and after each change of the standard file, so that the list, standardOk_ and the
// button of source 2 stay in agreement.
bool SubstratDialog::FillStandardList() {
    auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_SUB_STANDARDLIST));
    if (!list) return false;
    standardOk_ = FillStandardReferenceList(*list, standardFile_);
    sources_->EnableButton(2, standardOk_);
    return standardOk_;
}

void SubstratDialog::SetupWindow() {
    HDialog::SetupWindow();
    OpticsEvaluation& eval = frame_->Evaluation();
    const MeasurementState& m = frame_->Measurement();
    const std::string info = frame_->GetWindowText() + "\nDatei: " + frame_->EvaluationPath();
    SetDlgItemText(IDC_SUB_INFO, info);
    if (m.abscissaKind == 1)
        SetDlgItemText(IDC_SUB_RESAMPLE, "Messung auf ein gleichmäßiges Zeitraster umrechnen");
    else if (m.abscissaKind == 2)
        SetDlgItemText(IDC_SUB_RESAMPLE, "Messung auf ein gleichmäßiges Winkelraster umrechnen");
    // A current layer index of 0 or more means the evaluation is in the multilayer model; CanClose
    // uses the same test to see whether the mode has to change.
    CheckDlgButton(IDC_SUB_MULTILAYER, eval.layers.Current() >= 0 ? 1 : 0);
    FillStandardList();
    // substrateFromData is 0 for a typed index, 1 for a file of the user's and 2 plus the list
    // position for the standard file. A value of 5 thus selects source 2 and entry 3; if the
    // standard file cannot be listed, source 3 is preselected instead.
    const int16_t from = eval.substrateFromData;
    const char* file = eval.reference.Source();
    if (file && *file) files_->AddRecent(file);
    int choice = 0;
    if (from == 1) choice = 3;
    if (from >= 2) {
        choice = standardOk_ ? 2 : 3;
        if (auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_SUB_STANDARDLIST)))
            list->SetSelIndex(from - 2);
    }
    sources_->Select(choice, false);
    for (int s = 0; s < 2; ++s) {
        const uint8_t flags = eval.referenceState[s];
        CheckDlgButton(IDC_SUB_REFLECTION1 + s, (flags & kReflectionCorrectionApplied) ? 1 : 0);
        CheckDlgButton(IDC_SUB_ABSORPTION1 + s, (flags & kAbsorptionRemovalApplied) ? 1 : 0);
        const bool usable = CategoryOf(eval, s) == 0;
        GetDlgItem(IDC_SUB_REFLECTION1 + s)->EnableWindow(usable);
        GetDlgItem(IDC_SUB_ABSORPTION1 + s)->EnableWindow(usable);
    }
    ambientEdit_[1]->EnableWindow(eval.SeriesCount() >= 2);
    energyEdit_->EnableWindow(m.abscissaKind == 1 || m.abscissaKind == 2);
    angleEdit_->EnableWindow(m.abscissaKind != 2);
    // Comes last because it sets the absorption boxes and the angle edit again, under stricter
    // conditions than the lines above.
    UpdateEnabling(false);
}

void SubstratDialog::UpdateEnabling(bool focusChoice) {
    const OpticsEvaluation& eval = frame_->Evaluation();
    const int source = Source();
    // Indexed by the source number, so the order must match the radio buttons.
    const int controls[4] = {IDC_SUB_N, IDC_SUB_T, IDC_SUB_STANDARDLIST, IDC_SUB_FILE};
    for (int i = 0; i < 4; ++i)
        if (win::Window* c = GetDlgItem(controls[i])) c->EnableWindow(i == source);
    if (win::Window* b = GetDlgItem(IDC_SUB_BROWSE)) b->EnableWindow(source == 3);
    if (win::Window* b = GetDlgItem(IDC_SUB_CHANGESTANDARD)) b->EnableWindow(source == 2);
    if (focusChoice)
        if (win::Window* c = GetDlgItem(controls[source])) c->SetFocus();
    const bool multilayer = Checked(IDC_SUB_MULTILAYER);
    // Absorption removal is offered only with a loaded reference as source, for a series of
    // category 0, outside the multilayer model and while the reflection correction of the same
    // series is unchecked. CanClose likewise applies at most one of the two to a series.
    for (int s = 0; s < 2; ++s)
        if (win::Window* box = GetDlgItem(IDC_SUB_ABSORPTION1 + s))
            box->EnableWindow(!Checked(IDC_SUB_REFLECTION1 + s) && source >= 2 &&
                              CategoryOf(eval, s) == 0 && !multilayer);
    const bool modelling = multilayer || PairAnalysis(eval) == 128;
    modes_->EnableWindow(modelling);
    angleEdit_->EnableWindow(modelling && frame_->Measurement().abscissaKind != 2);
}

void SubstratDialog::CmBrowse() {
    FileDialogData data;
    data.SetParent(this);
    data.SetFilter("Referenzdatei  (*.ord)|*.ord|Alle Dateien  (*.*)|*.*|");
    data.SetName(files_->GetWindowText().c_str(), 0);
    if (data.RunOpenDialog("Substratreferenzdatei auswählen") <= 0) return;
    files_->AddRecent(data.GetName());
    files_->SetWindowText(data.GetName());
}

void SubstratDialog::CmChangeStandard() {
    FileDialogData data;
    data.SetParent(this);
    data.SetFilter("Referenzdatei  (*.ord)|*.ord|Alle Dateien  (*.*)|*.*|");
    data.SetName(standardFile_.c_str(), 0);
    if (data.RunOpenDialog("Standard-Datei für Substratreferenzen auswählen") <= 0) return;
    standardFile_ = data.GetName();
    // Takes effect in the settings immediately; cancelling the dialog does not bring the former
    // file back.
    key_->WriteString(kStandardReferenceValue, standardFile_.c_str());
    FillStandardList();
}

// Loads the reference for source 2 (standard list) or 3 (another file). False means nothing was
// chosen, the load failed or the user cancelled, and the caller then restores the corrections it
// had taken back. Declining to read the same reference again counts as success and keeps the data
// already loaded.
bool SubstratDialog::LoadChosenReference(int source) {
    OpticsEvaluation& eval = frame_->Evaluation();
    std::string name;
    int32_t selector = -2;
    std::string description;
    if (source == 2) {
        auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_SUB_STANDARDLIST));
        const int k = list ? list->GetSelIndex() : -1;
        if (k < 0) return false;
        name = standardFile_;
        selector = k;
        description = list->GetString(k);
    } else {
        name = files_->GetWindowText();
        if (name.empty()) return false;
    }
    // Entry 3 of the standard list becomes 5, and a file of the user's is always 1. SetupWindow
    // decodes the same numbering.
    const int16_t wanted = int16_t(source == 2 ? 2 + selector : 1);
    // The same reference again: ask before reading it anew.
    if (eval.substrateFromData == wanted && eval.reference.HasData() &&
        eval.reference.SourceIs(name.c_str()) &&
        TitledMessageBox(this, kReloadReferenceQuestion, "Substratreferenz verwenden",
                         win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
        return true;
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    const char* error = LoadReference(eval, nullptr, name.c_str(), selector, settings, *host_);
    // An empty text stands for a cancelled question and needs no error box.
    if (error && !*error) return false;
    if (error) {
        char text[600];
        std::snprintf(text, sizeof text, kLoadErrorFormat, error);
        FileErrorBox(this, name.c_str(), text, "Fehler:", kExportReferenceHelp);
        return false;
    }
    SetSubstrateSource(eval, 1);
    // Set after SetSubstrateSource, which is only given 1, so that the list position is what
    // remains recorded.
    eval.substrateFromData = wanted;
    if (source == 2)
        std::snprintf(eval.reference.description, sizeof eval.reference.description, "%s",
                      description.c_str());
    return true;
}

bool SubstratDialog::CanClose() {
    OpticsEvaluation& eval = frame_->Evaluation();
    const MeasurementState& m = frame_->Measurement();
    const int source = Source();
    // All checks that can refuse a typed value come before the first change to the evaluation, so
    // an invalid edit leaves it as it was. Only the edit of the chosen source is checked, and
    // energy, angle and second ambient index only where they apply.
    if (source == 0 && !nEdit_->Commit()) return false;
    if (source == 1) {
        if (!tEdit_->Commit()) return false;
        // Solves T = 2n / (n² + 1) for the root with n of at least 1: T = 0.923077 gives 1.083333
        // + 0.416667 = 1.5. The limits of the T edit keep the divisor above zero and the root
        // real.
        n_ = 1 / t_ + std::sqrt(1 / (t_ * t_) - 1);
        nEdit_->SetValue(n_);
    }
    if (m.abscissaKind != 0 && !energyEdit_->Commit()) return false;
    if (m.abscissaKind != 2 && !angleEdit_->Commit()) return false;
    if (!ambientEdit_[0]->Commit()) return false;
    if (eval.SeriesCount() >= 2 && !ambientEdit_[1]->Commit()) return false;
    if (!thicknessEdit_->Commit()) return false;

    // Every applied correction is taken back and applied anew below.
    bool reflection[2] = {}, absorption[2] = {};
    // Must run before the index or the reference changes, as it works with the old substrate data.
    // Both arrays remember what was applied, in case loading fails.
    for (int s = 0; s < eval.SeriesCount() && s < 2; ++s) {
        reflection[s] = eval.referenceState[s] & kReflectionCorrectionApplied;
        absorption[s] = eval.referenceState[s] & kAbsorptionRemovalApplied;
        if (reflection[s]) CorrectSubstrateReflection(eval, *frame_, s, false);
        if (absorption[s]) RemoveSubstrateAbsorption(eval, *frame_, s, false);
    }
    if (source <= 1) {
        eval.substrateIndex = n_;
        SetSubstrateSource(eval, 0);
    } else if (!LoadChosenReference(source)) {
        // The substrate source has not been switched on this path, so the corrections taken back
        // above are put on again before the dialog stays open.
        for (int s = 0; s < 2; ++s) {
            if (reflection[s]) CorrectSubstrateReflection(eval, *frame_, s, true);
            if (absorption[s]) RemoveSubstrateAbsorption(eval, *frame_, s, true);
        }
        return false;
    }
    eval.substrateThickness = thickness_;
    eval.ambient[0] = ambient_[0];
    eval.ambient[1] = ambient_[1];
    // Comes after the new source, thickness and ambient indices are stored and before any
    // correction is applied anew.
    UpdateSubstrateData(eval);

    // The mode is switched only when the box differs from the present state, and before the
    // corrections, because the absorption branch below tests the current layer.
    const bool multilayer = Checked(IDC_SUB_MULTILAYER);
    if (multilayer != (eval.layers.Current() >= 0))
        SetLayerModelMode(eval, frame_->Display(), *frame_, multilayer, false);
    modes_->StoreValue();
    eval.substrateMode = modelling_;
    for (int s = 0; s < eval.SeriesCount() && s < 2; ++s) {
        // Series of another category get no correction here, matching their disabled boxes.
        if (CategoryOf(eval, s) != 0) continue;
        const bool reflect = Checked(IDC_SUB_REFLECTION1 + s);
        SetCorrectionFlag(eval, s, kReflectionCorrectionChosen, reflect);
        if (reflect) {
            CorrectSubstrateReflection(eval, *frame_, s, true);
        } else if (Checked(IDC_SUB_ABSORPTION1 + s) && eval.layers.Current() < 0) {
            SetCorrectionFlag(eval, s, kAbsorptionRemovalChosen, true);
            RemoveSubstrateAbsorption(eval, *frame_, s, true);
        }
    }
    // Energy and angle are stored under the same conditions under which they were validated above;
    // otherwise the evaluation keeps its former value.
    if (m.abscissaKind != 0) eval.fixedWavenumber = energy_ * kWavenumberPerEv;
    if (m.abscissaKind != 2) eval.angle = angle_;
    CheckSubstrateData(eval, *frame_);
    // Reached only on success, so unlike in RefFileDialog the recent list is not saved after a
    // cancel.
    files_->SaveRecent();
    // The window is told last, when source, mode, corrections, energy and angle are all in place;
    // the resampling choice is passed along rather than carried out here.
    frame_->SubstrateChanged(Checked(IDC_SUB_RESAMPLE));
    return true;
}
