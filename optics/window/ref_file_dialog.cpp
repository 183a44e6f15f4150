// The layer reference dialog of the optics window.
#include "optics/window/ref_file_dialog.h"

#include "optics/window/import_dialog.h"
#include "optics/window/reference_host.h"

#include "datafiles/dialogs/file_dialog_data.h"
#include "optics/measurement_files.h"
#include "optics/optic_data.h"
#include "optics/reference_data.h"
#include "optics/spectrum_import.h"
#include "optics/window/substrate_dialog.h"
#include "optics/window/trn_frame.h"
#include "shell/app/app_services.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

// Lets the user choose a reference for one layer, loads it into the OptikRef given to the
// constructor, and answers the loader's questions with boxes over the owning dialog. The
// constructor restores the recent files and the standard file from the settings, SetupWindow
// preselects the choice that fits the reference's present source, and CanClose does the loading,
// so a failed or cancelled load keeps the dialog open. Filling the standard list sets standardOk_,
// which decides whether the first choice can be taken. List filling and loading from a user's file
// are free functions that need no RefFileDialog.
constexpr int32_t kRefFileHelp = 7575;
// The name of another reference file is taken up to this length.
constexpr size_t kMaxFileText = 260;
// A record index from which the record prompt presets the reference's own record.
constexpr int16_t kPresetFromIndex = 6;
// F1 in the questions of a reference file's import: the reference file's part.
constexpr int32_t kReferenceFileHelp = 7575;

} // namespace

bool DialogReferenceHost::RunReferenceImport(SpectrumImportSettings& settings, const char* name) {
    ImportDialog dialog(&owner_, settings, name, kReferenceImportTemplate);
    return dialog.Execute() == win::IDOK;
}

// Converts between the caller's record number, counted from 1, and InputIndex, which counts from
// 0: number 3 goes in as 2, and a chosen index of 4 comes back as 5. A negative index means
// nothing was chosen, and number then keeps its value.
bool DialogReferenceHost::AskRecord(const char* title, const char* text, int32_t count,
                                    int32_t& number) {
    const int32_t chosen = InputIndex(&owner_, number - 1, count, title, text, kReferenceFileHelp);
    if (chosen < 0) return false;
    number = chosen + 1;
    return true;
}

bool DialogReferenceHost::AskAngle(const char* title, const char* text, double& angle) {
    // The dialog receives the limits by address, so these locals must live until Execute returns.
    const double low = 0.1, high = 89.9;
    DblInputDialog dialog(&owner_, title, text, &angle, &low, &high, kReferenceFileHelp);
    return dialog.Execute() == win::IDOK;
}

void DialogReferenceHost::Message(const char* title, const char* text) {
    TitledMessageBox(&owner_, text, title, win::MB_OK | win::MB_ICONINFORMATION);
}

VQ_DEFINE_RESPONSE_TABLE(RefFileDialog, HDialog,
                         win::OnNotify<&RefFileDialog::CmSource>(IDC_REF_SOURCE, 8831),
                         win::OnNotify<&RefFileDialog::CmSource>(IDC_REF_SOURCE, 8832),
                         win::OnCommand<&RefFileDialog::CmBrowse>(IDC_REF_BROWSE),
                         win::OnCommand<&RefFileDialog::CmChangeStandard>(IDC_REF_CHANGESTANDARD));

RefFileDialog::RefFileDialog(win::Window* parent, TrnFrame* frame, OptikRef* reference)
    : HDialog(parent, {kRefFileHelp, kRefFileTemplate, nullptr, nullptr}), frame_(frame),
      reference_(reference), key_(new ProfileKey(SettingsRoot(), kTrnSection, true)),
      host_(new DialogReferenceHost(*this)) {
    sources_ = new RadioGroup(this, IDC_REF_SOURCE, 2, 1);
    files_ = new FileComboBox(this, IDC_REF_FILE, 0);
    // Section and name format are the same as in SubstratDialog, so both dialogs share one recent
    // list and one standard file.
    key_->SetNameFormat("SubRef%dName");
    files_->LoadRecent(key_.get());
    char standard[kMaxFileText];
    key_->ReadString(kStandardReferenceValue, standard, sizeof standard, kStandardReferenceDefault);
    // An empty stored value counts as missing and falls back to the default.
    standardFile_ = standard[0] ? standard : kStandardReferenceDefault;
}

// Saves the recent list however the dialog ends, so a file picked by browsing is remembered even
// after a cancel. The destructor is defined here because the types behind the header's unique_ptr
// members must be complete for their deletion.
RefFileDialog::~RefFileDialog() {
    files_->SaveRecent();
}

// No selection reads as 0, so the result can index the control arrays in UpdateEnabling.
int RefFileDialog::Source() const {
    const int s = sources_->GetSelection();
    return s < 0 ? 0 : s;
}

bool FillStandardReferenceList(win::ComboBox& list, const std::string& standardFile) {
    list.ClearList();
    std::vector<std::string> names;
    // The error entry is selected like a real one, so callers must go by the result and not by the
    // selection.
    if (const char* error = ListReferences(standardFile.c_str(), names)) {
        char text[400];
        std::snprintf(text, sizeof text, "%s: %s", standardFile.c_str(), error);
        list.AddString(text);
        list.SetSelIndex(0);
        return false;
    }
    for (const std::string& name : names)
        list.AddString(name);
    // A readable file without references leaves nothing selected; CanClose then refuses to close
    // for the standard source.
    list.SetSelIndex(names.empty() ? -1 : 0);
    return true;
}

bool RefFileDialog::FillStandardList() {
    auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_REF_STANDARDLIST));
    if (!list) return false;
    standardOk_ = FillStandardReferenceList(*list, standardFile_);
    sources_->EnableButton(0, standardOk_);
    return standardOk_;
}

void RefFileDialog::SetupWindow() {
    HDialog::SetupWindow();
    // The list must be filled first: the choice below depends on standardOk_, and SourceId can
    // only be selected among existing entries.
    FillStandardList();
    const char* file = reference_->Source();
    int choice = 0;
    // Choice 1 covers a reference without a source, one from another file, and a standard file
    // that could not be listed. Only a source equal to the standard file, ignoring case, selects
    // its entry in the list.
    if (!file || !*file) {
        choice = 1;
    } else if (!standardOk_ || strcasecmp(file, standardFile_.c_str()) != 0) {
        files_->AddRecent(file);
        files_->SetWindowText(file);
        choice = 1;
    } else if (auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_REF_STANDARDLIST))) {
        list->SetSelIndex(reference_->SourceId());
    }
    sources_->Select(choice, false);
    UpdateEnabling(false);
}

void RefFileDialog::UpdateEnabling(bool focusChoice) {
    const int source = Source();
    // The position in this array is the source number, so its order must follow the radio buttons.
    const int controls[2] = {IDC_REF_STANDARDLIST, IDC_REF_FILE};
    for (int i = 0; i < 2; ++i)
        if (win::Window* c = GetDlgItem(controls[i])) c->EnableWindow(i == source);
    if (win::Window* b = GetDlgItem(IDC_REF_BROWSE)) b->EnableWindow(source == 1);
    if (win::Window* b = GetDlgItem(IDC_REF_CHANGESTANDARD)) b->EnableWindow(source == 0);
    if (focusChoice)
        if (win::Window* c = GetDlgItem(controls[source])) c->SetFocus();
}

void RefFileDialog::CmBrowse() {
    FileDialogData data;
    data.SetParent(this);
    data.SetFilter(kReferenceFilter);
    data.SetName(files_->GetWindowText().c_str(), 0);
    if (data.RunOpenDialog("Optikreferenzdatei auswählen") <= 0) return;
    files_->AddRecent(data.GetName());
    files_->SetWindowText(data.GetName());
}

void RefFileDialog::CmChangeStandard() {
    FileDialogData data;
    data.SetParent(this);
    data.SetFilter("Referenzdatei  (*.ord)|*.ord|Alle Dateien  (*.*)|*.*|");
    data.SetName(standardFile_.c_str(), 0);
    if (data.RunOpenDialog("Standard-Datei für Optikreferenzen auswählen") <= 0) return;
    standardFile_ = data.GetName();
    // Written to the settings at once, so the new standard file stays even when the dialog is
    // cancelled afterwards.
    key_->WriteString(kStandardReferenceValue, standardFile_.c_str());
    FillStandardList();
}

const char* LoadLayerReferenceFile(OpticsEvaluation& eval, OptikRef& reference,
                                   const std::string& name, ReferenceLoadHost& host) {
    // A preset is passed as 3 minus the reference's own index: 6 gives -3 and 8 gives -5. Each
    // preset is therefore below the plain -2 and cannot be confused with a list position, which is
    // 0 or more.
    int32_t selector = -2;
    if (reference.SourceIs(name.c_str()) && reference.SourceId() >= kPresetFromIndex)
        selector = 3 - reference.SourceId();
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    return LoadReference(eval, &reference, name.c_str(), selector, settings, host);
}

bool RefFileDialog::CanClose() {
    const int source = Source();
    std::string name;
    int32_t selector = -1;
    std::string description;
    if (source == 0) {
        auto* list = dynamic_cast<win::ComboBox*>(GetDlgItem(IDC_REF_STANDARDLIST));
        selector = list ? list->GetSelIndex() : -1;
        if (selector < 0) return false;
        name = standardFile_;
        description = list->GetString(selector);
    } else if (source == 1) {
        name = files_->GetWindowText().substr(0, kMaxFileText);
    } else {
        return true;
    }
    const char* error = nullptr;
    if (source == 0) {
        SpectrumImportSettings settings = SpectrumImportSettings::Reference();
        error = LoadReference(frame_->Evaluation(), reference_, name.c_str(), selector, settings,
                              *host_);
    } else {
        error = LoadLayerReferenceFile(frame_->Evaluation(), *reference_, name, *host_);
    }
    // An empty error text means the user backed out of a question, so the dialog stays open
    // without an error box.
    if (error && !*error) return false;
    if (error) {
        FileErrorBox(this, name.c_str(), error, "Fehler:", kRefFileHelp);
        return false;
    }
    if (source == 0) {
        // Stores the list position along with the file, which lets SetupWindow select the same
        // entry the next time.
        reference_->SetSource(standardFile_.c_str(), int16_t(selector));
        std::snprintf(reference_->description, OptikRef::kDescriptionSize, "%s",
                      description.c_str());
    }
    return true;
}
