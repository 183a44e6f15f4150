// The text import dialog of the optics window.
#include "optics/window/import_dialog.h"

#include "datafiles/dialogs/file_info_dialog.h"
#include "core/arrays/arry.h"
#include "optics/dat_ldr.h"
#include "optics/measurement_loader.h"
#include "optics/optics_values.h"
#include "optics/spectrum_import.h"
#include "optics/window/trn_frame.h"
#include "shell/app/app_services.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/settings/profile_key.h"

#include <algorithm>
#include <utility>

namespace {

// Lets the user set how a text or PDS file is read, or redefine the series of a measurement
// already loaded. The dialogs follow one pattern: the constructor copies the incoming values into
// members and binds the controls to them, and CanClose commits the number fields, stores the radio
// positions and only then writes to the caller's object. A number that fails to commit therefore
// leaves the settings or the record unchanged and the dialog open. ImportDialog also enables its
// fields according to the chosen form, unit and first type, and CanClose uses that state to decide
// what to check and store.
constexpr int32_t kImportHelp = 7505;
// Upper bound of the three column fields, which start at 1.
constexpr int32_t kColumnLimit = 10000;
constexpr double kEnergyLimits[2] = {1e-6, 1000000.0};
constexpr double kAngleLimits[2] = {0.0, 90.0};

} // namespace

// The form, unit and first type radios all lead to UpdateEnabling, because ImportEnabling decides
// from these three. The layout, decimal and second type radios do not affect the enabling and need
// no entry.
VQ_DEFINE_RESPONSE_TABLE(
    ImportDialog, HDialog, win::OnNotify<&ImportDialog::CmChoice>(IDC_IMP_FORM, IDC_IMP_FORM + 1),
    win::OnNotify<&ImportDialog::CmChoice>(IDC_IMP_FORM, IDC_IMP_FORM + 2),
    win::OnCommandRange<&ImportDialog::CmUnit>(IDC_IMP_UNIT + 1, IDC_IMP_UNIT + 7),
    win::OnCommandRange<&ImportDialog::CmUnit>(IDC_IMP_TYPE1 + 1, IDC_IMP_TYPE1 + 10),
    win::OnCommand<&ImportDialog::CmFileInfo>(IDC_IMP_FILEINFO));

// Values that mean "not given" are replaced by ones the fields accept: a second column below 1
// becomes 1, a photon energy of 0 or less becomes 1.0, a negative angle becomes 0 and a negative
// form becomes 0. The settings keep the originals, which SetupWindow and CanClose still consult.
ImportDialog::ImportDialog(win::Window* parent, SpectrumImportSettings& settings,
                           const char* fileName, int templateId)
    : HDialog(parent, {kImportHelp, templateId, nullptr, nullptr}), settings_(settings),
      fileName_(fileName ? fileName : ""), reference_(templateId == kReferenceImportTemplate),
      comments_(settings.CommentLines()), columns_{settings.xColumn, settings.column1,
                                                   std::max(settings.column2, 1)},
      scale_{settings.scale1, settings.scale2}, start_(settings.start),
      increment_(settings.increment),
      energy_(settings.photonEnergy > 0 ? settings.photonEnergy : 1.0),
      angle_(settings.angle >= 0 ? settings.angle : 0.0), layout_(settings.layout),
      decimal_(settings.decimal[0] == ',' ? 1 : 0), form_(std::max<int16_t>(settings.form, 0)),
      unit_(settings.unit) {
    // "nicht laden" is the last position of the measurement's radios; a
    // series-2 column without a type shows it.
    type_[0] = settings.type1 < 0 && !reference_ ? int16_t(settings.typeCount - 1) : settings.type1;
    // With a typeCount of 10 a missing type shows position 9, which CanClose turns back into -1.
    type_[1] = settings.type2 < 0 ? int16_t(settings.typeCount - 1) : settings.type2;
    commentEdit_ = new S32Edit(this, IDC_IMP_COMMENTS, &comments_, 0, INT32_MAX);
    const int columnIds[3] = {IDC_IMP_XCOLUMN, IDC_IMP_COLUMN1, IDC_IMP_COLUMN2};
    for (int i = 0; i < 3; ++i)
        columnEdit_[i] = new S32Edit(this, columnIds[i], &columns_[i], 1, kColumnLimit);
    scaleEdit_[0] = new DblEdit(this, IDC_IMP_SCALE1, &scale_[0]);
    scaleEdit_[1] = new DblEdit(this, IDC_IMP_SCALE2, &scale_[1]);
    startEdit_ = new DblEdit(this, IDC_IMP_START, &start_);
    incrementEdit_ = new DblEdit(this, IDC_IMP_INCREMENT, &increment_);
    // The reference template has neither photon energy nor a series-2 type:
    // references are spectra, their second column belongs to the type.
    energyEdit_ = reference_ ? nullptr
                             : new DblEdit(this, IDC_IMP_ENERGY, &energy_, &kEnergyLimits[0],
                                           &kEnergyLimits[1]);
    angleEdit_ = new DblEdit(this, IDC_IMP_ANGLE, &angle_, &kAngleLimits[0], &kAngleLimits[1]);
    layouts_ = new RadioGroup(this, IDC_IMP_LAYOUT, 2, 0, &layout_);
    decimals_ = new RadioGroup(this, IDC_IMP_DECIMAL, 2, 0, &decimal_);
    forms_ = new RadioGroup(this, IDC_IMP_FORM, 2, 1, &form_);
    units_ = new RadioGroup(this, IDC_IMP_UNIT, reference_ ? 5 : 7, 0, &unit_);
    types_[0] = new RadioGroup(this, IDC_IMP_TYPE1, settings.typeCount, 0, &type_[0]);
    // Stays null for references, so code that goes over both type groups must test it.
    types_[1] = reference_ ? nullptr : new RadioGroup(this, IDC_IMP_TYPE2, 10, 0, &type_[1]);
}

void ImportDialog::SetupWindow() {
    HDialog::SetupWindow();
    CheckDlgButton(IDC_IMP_IGNORE, (settings_.flags & 1) ? 1 : 0);
    if (!reference_) {
        // For a measurement the second series is decided once, from the settings as passed in.
        // UpdateEnabling leaves these three controls alone, and CanClose later reads the state of
        // the column field.
        const bool second = settings_.column2 >= 1 && settings_.HasSeries2Radio();
        columnEdit_[2]->EnableWindow(second);
        scaleEdit_[1]->EnableWindow(second);
        types_[1]->EnableWindow(second);
    }
    // A negative form locks the choice; the radio shows position 0, but CanClose leaves the
    // negative value in the settings.
    if (settings_.form < 0) forms_->EnableWindow(false);
    UpdateEnabling();
}

// Works from the live selections of the radio groups, because the bound members are brought up to
// date only when CanClose calls StoreValue.
void ImportDialog::UpdateEnabling() {
    const ImportDialogEnabling e = ImportEnabling(forms_->GetSelection(), types_[0]->GetSelection(),
                                                  units_->GetSelection(), reference_);
    columnEdit_[0]->EnableWindow(e.xColumn);
    startEdit_->EnableWindow(e.startIncrement);
    incrementEdit_->EnableWindow(e.startIncrement);
    if (energyEdit_) energyEdit_->EnableWindow(e.photonEnergy);
    angleEdit_->EnableWindow(e.angle);
    if (reference_) {
        // The second column holds k, epsilon 2 or Delta of the two-column types.
        columnEdit_[2]->EnableWindow(e.secondColumn);
        scaleEdit_[1]->EnableWindow(e.secondColumn);
    }
}

void ImportDialog::CmFileInfo() {
    ShowImportFileInfo(this, fileName_);
}

bool ImportDialog::CanClose() {
    // Form position 1 means a computed abscissa, which needs start and increment; position 0 takes
    // it from a column.
    const bool computed = forms_->GetSelection() == 1;
    const bool second = columnEdit_[2]->IsWindowEnabled();
    if (!commentEdit_->Commit()) return false;
    // Only the fields of the chosen form are committed, so a bad number in the other, disabled
    // ones cannot keep the dialog open.
    if (computed ? !startEdit_->Commit() || !incrementEdit_->Commit() : !columnEdit_[0]->Commit())
        return false;
    if (!columnEdit_[1]->Commit() || !scaleEdit_[0]->Commit()) return false;
    if (second && (!columnEdit_[2]->Commit() || !scaleEdit_[1]->Commit())) return false;
    if (energyEdit_ && energyEdit_->IsWindowEnabled() && !energyEdit_->Commit()) return false;
    if (angleEdit_->IsWindowEnabled() && !angleEdit_->Commit()) return false;

    // No number can fail after this point, so the settings are written as a whole or not at all.
    // The null test covers the second type group of a reference.
    for (RadioGroup* g : {layouts_, decimals_, forms_, units_, types_[0], types_[1]})
        if (g) g->StoreValue();
    settings_.commentLines = comments_ | SpectrumImportSettings::kConfirmed;
    settings_.xColumn = columns_[0];
    settings_.column1 = columns_[1];
    // With the field disabled the old value stays, so the 1 put in by the constructor does not
    // turn a missing second column into a real one.
    if (second) settings_.column2 = columns_[2];
    settings_.scale1 = scale_[0];
    settings_.scale2 = scale_[1];
    settings_.layout = layout_;
    settings_.decimal[0] = decimal_ == 1 ? ',' : '.';
    // A negative form is kept, since its radio was disabled and the position 0 it showed was not a
    // choice.
    if (settings_.form >= 0) settings_.form = form_;
    settings_.start = start_;
    settings_.increment = increment_;
    settings_.unit = unit_;
    // Energy and angle are stored only when their fields were enabled; otherwise the constructor's
    // substitutes would overwrite the "not given" values.
    if (energyEdit_ && energyEdit_->IsWindowEnabled()) settings_.photonEnergy = energy_;
    if (angleEdit_->IsWindowEnabled()) settings_.angle = angle_;
    // Only bit 0 follows the check box; the other flag bits are kept.
    settings_.flags = (settings_.flags & ~1) | (IsDlgButtonChecked(IDC_IMP_IGNORE) ? 1 : 0);
    if (reference_) {
        // Every position of the reference's radio is a type of its own.
        settings_.type1 = StoredTypePosition(type_[0], settings_.typeCount);
        return true;
    }
    // A position at or beyond the type count is "nicht laden".
    settings_.type1 = type_[0] < 0 || type_[0] >= settings_.typeCount - 1 ? int16_t(-1) : type_[0];
    // With a typeCount of 10, positions 0 to 8 are stored as they are and 9 becomes -1. A disabled
    // second series also gives -1, and without a series-2 radio type2 is not touched at all.
    if (settings_.HasSeries2Radio())
        settings_.type2 =
            !second || type_[1] < 0 || type_[1] >= settings_.typeCount - 1 ? int16_t(-1) : type_[1];
    return true;
}

// PdsImportDialog -----------------------------------------------------------------------

namespace {

// Serves as the number of radio buttons and as the limit of the stored type, so the two have to
// change together.
constexpr int32_t kPdsTypeCount = 4;

} // namespace

VQ_DEFINE_RESPONSE_TABLE(PdsImportDialog, HDialog,
                         win::OnCommand<&PdsImportDialog::CmFileInfo>(IDC_IMP_FILEINFO));

// A negative header line count starts as 0, and a data type outside 0 to 3 is moved to the nearest
// end, so 7 shows position 3.
PdsImportDialog::PdsImportDialog(win::Window* parent, PdsImportSettings& settings,
                                 const char* fileName)
    : HDialog(parent, {kImportHelp, kPdsImportTemplate, nullptr, nullptr}), settings_(settings),
      fileName_(fileName ? fileName : ""), comments_(std::max(settings.headerLines, 0)),
      factor_(settings.factor), decimal_(settings.decimal == ',' ? 1 : 0),
      type_(int16_t(std::clamp(settings.dataType, 0, kPdsTypeCount - 1))) {
    commentEdit_ = new S32Edit(this, IDC_IMP_COMMENTS, &comments_, 0, INT32_MAX);
    factorEdit_ = new DblEdit(this, IDC_IMP_SCALE1, &factor_);
    decimals_ = new RadioGroup(this, IDC_IMP_DECIMAL, 2, 0, &decimal_);
    types_ = new RadioGroup(this, IDC_IMP_TYPE1, kPdsTypeCount, 0, &type_);
}

void PdsImportDialog::CmFileInfo() {
    ShowImportFileInfo(this, fileName_);
}

bool PdsImportDialog::CanClose() {
    // Both numbers are committed before the first setting is written.
    if (!commentEdit_->Commit() || !factorEdit_->Commit()) return false;
    decimals_->StoreValue();
    types_->StoreValue();
    settings_.headerLines = comments_;
    settings_.factor = factor_;
    settings_.decimal = decimal_ == 1 ? ',' : '.';
    // Clamped again because the radio may report no selection: -1 is stored as type 0.
    settings_.dataType = std::clamp<int32_t>(type_, 0, kPdsTypeCount - 1);
    return true;
}

// Shared by ImportDialog and PdsImportDialog, so both use the same profile section and entry
// names. The key is a local object and is valid only during the call.
void ShowImportFileInfo(win::Window* owner, const std::string& fileName) {
    ProfileKey key(SettingsRoot(), kTrnSection, true);
    key.SetNameFormat("InfoFName%d");
    ShowFileInfoDialogFor(owner, fileName.c_str(), &key, 0, nullptr);
}

// DefineDialog --------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(DefineDialog, HDialog);

// A one-dimensional Z marks a record with a second series; otherwise only Y is offered. A photon
// energy of 0 or less is shown as 2.0, and the data type codes are turned into radio positions in
// the loop below.
DefineDialog::DefineDialog(win::Window* parent, DatLdr& record)
    : HDialog(parent, {kImportHelp, kDefineTemplate, nullptr, nullptr}), record_(record),
      series_(record.Z.NumDims() == 1 ? 2 : 1),
      energy_(record.photonEnergy > 0 ? record.photonEnergy : 2.0), angle_(record.angle),
      unit_(int16_t(UnitPositionOfCode(record.unitCode))) {
    for (int s = 0; s < 2; ++s) {
        type_[s] = int16_t(DataTypePosition(record.dataType[s], s));
        scaleEdit_[s] = new DblEdit(this, s == 0 ? IDC_IMP_SCALE1 : IDC_IMP_SCALE2, &scale_[s]);
        types_[s] = new RadioGroup(this, s == 0 ? IDC_IMP_TYPE1 : IDC_IMP_TYPE2, 10, 0, &type_[s]);
    }
    energyEdit_ = new DblEdit(this, IDC_IMP_ENERGY, &energy_, &kEnergyLimits[0], &kEnergyLimits[1]);
    angleEdit_ = new DblEdit(this, IDC_IMP_ANGLE, &angle_, &kAngleLimits[0], &kAngleLimits[1]);
    units_ = new RadioGroup(this, IDC_IMP_UNIT, 7, 0, &unit_);
}

void DefineDialog::SetupWindow() {
    HDialog::SetupWindow();
    // The abscissa stays as measured.
    units_->EnableWindow(false);
    const bool second = series_ >= 2;
    scaleEdit_[1]->EnableWindow(second);
    types_[1]->EnableWindow(second);
    // Only kinetic and goniometric records take a photon energy here. For other units CanClose
    // neither checks nor stores the field, so the 2.0 shown as a default does not reach the
    // record.
    energyEdit_->EnableWindow(record_.unitCode == kUnitKinetic ||
                              record_.unitCode == kUnitGoniometric);
}

bool DefineDialog::CanClose() {
    if (!scaleEdit_[0]->Commit()) return false;
    if (series_ >= 2 && !scaleEdit_[1]->Commit()) return false;
    if (energyEdit_->IsWindowEnabled() && !energyEdit_->Commit()) return false;
    if (!angleEdit_->Commit()) return false;
    // Both type groups exist here even with one series, so no null test is needed as in
    // ImportDialog.
    for (RadioGroup* g : types_)
        g->StoreValue();
    // The abscissa stays as measured (unit position -1).
    const int32_t positions[2] = {type_[0], series_ >= 2 ? type_[1] : kDropSeriesPosition};
    // An absent second series is passed as dropped, and its factor stays at the initial 1.0.
    const double scales[2] = {scale_[0], scale_[1]};
    ApplyMeasurementDefinition(record_, positions, scales, -1);
    // Nothing left: the caller keeps its measurement.
    if (record_.Y.NumDims() == 0) return true;
    if (energyEdit_->IsWindowEnabled()) record_.photonEnergy = energy_;
    record_.angle = angle_;
    return true;
}
