// The optics window's series-display commands and its file information.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/xdf_layout.h"
#include "optics/dat_ldr.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_types.h"
#include "optics/display_quantities.h"
#include "datafiles/dialogs/recent_files.h"
#include "optics/substrate_model.h"
#include "shell/shell_messages.h"
#include "optics/window/import_dialog.h"
#include "optics/window/substrate_dialog.h"
#include "shell/app/app_services.h"
#include "uikit/settings/profile_key.h"

#include <strings.h>

#include <string>

// The window's menu commands change the evaluation and display state, then bring the plot slots,
// axis titles and model up to date. The choice of displayed quantity is driven by one table that
// ties a command id to a selector and a rule: CmSelect uses the selector, CeSelect evaluates the
// rule against the series loaded. Substrate changes, recent files and the redefinition of loaded
// data end in the frame's own recomputing and loading methods, so they follow the same steps as
// the direct commands.
void TrnFrame::CmFileInfo() {
    ProfileKey key(SettingsRoot(), kTrnSection, true);
    key.SetNameFormat("InfoFName%d");
    // The objects the window takes: data sets, peaks and peak sets,
    // evaluations, references and data-set objects.
    static const int32_t kLoadable[] = {kXdfDataSet,
                                        kXdfGaussPeak,
                                        kXdfGaussSet,
                                        kXdfOptics,
                                        kXdfOpticsReference,
                                        kXdfDataSetObject,
                                        0};
    ShowFileInfoDialog(this, &key, 0, kLoadable);
}

namespace {

// An id other than the first two counts as the abscissa mode, so only the three series-mode
// commands may be routed here.
int32_t SeriesModeOf(win::UINT id) {
    return id == CM_TRN_SERIES_FIRST    ? kSeriesFirst
           : id == CM_TRN_SERIES_SECOND ? kSeriesSecond
                                        : kSeriesAsAbscissa;
}

} // namespace

void TrnFrame::CmSeriesMode(win::UINT id) {
    if (eval.SeriesCount() < 2) return;
    // Choosing the mode in force again shows both series.
    SetSeriesMode(eval, *display, *this, SeriesModeOf(id));
    // The slots follow at once: a series no longer computed leaves its arrays
    // empty, and the plot may paint before the recomputation comes.
    ShowDataSlots(display->dataCurvesShown);
    UpdateAxisTitles(3);
    RequestModel(true);
}

void TrnFrame::CeSeriesMode(win::UINT id, win::CommandEnabler& ce) {
    const int32_t mode = SeriesModeOf(id);
    const bool two = eval.SeriesCount() >= 2;
    bool enable = two;
    // The abscissa mode needs more than two series: ShownSeries must give 3 for it. While it is in
    // force it stays enabled regardless, because choosing it again is the way back to both series.
    if (two && mode == kSeriesAsAbscissa)
        enable = display->seriesMode == kSeriesAsAbscissa ||
                 ShownSeries(eval, display->selector, kSeriesAsAbscissa) == 3;
    ce.Enable(enable);
    ce.SetCheck(display->seriesMode == mode ? 1 : 0);
}

bool TrnFrame::EditSubstrate() {
    SubstratDialog dialog(this);
    return dialog.Execute() == win::IDOK;
}

void TrnFrame::SubstrateChanged(bool resample) {
    // The order matters: the resampling request and the substrate data come first, so that the
    // unit and the shown series are worked out with the new substrate. Without series only the
    // state bits, the modified mark and the model request remain.
    if (resample) ResampleAsked();
    UpdateSubstrateData(eval);
    if (eval.SeriesCount() > 0) {
        ReapplyUnit(eval, *display, *this);
        ComputeShownSeries(eval, *display, *this);
    }
    display->stateBits |= 0x8000;
    ModifiedState(1);
    RequestModel(true);
}

bool TrnFrame::OpenRecent(win::UINT id) {
    const int32_t command = int32_t(id);
    // The range spans both recent lists, files and directories; an id outside it belongs to the
    // base class. Inside it the result is true even when neither list yields a name, so the
    // command counts as handled.
    if (command < shell::CM_WINRECENT_FIRST || command > shell::CM_WINRECENT2_LAST)
        return DMDIChild::OpenRecent(id);
    std::string name;
    const int32_t kind = KindIndex();
    if (PickRecentFile(this, KindFileMenu(kind), command, name)) {
        // Evaluation files by their extension, everything else as measurement.
        const size_t dot = name.find_last_of('.');
        // Only the part after the last dot counts, in either case: "probe.2.TRD" gives "TRD" and
        // loads with mode 2, while a name without a dot gives an empty extension and mode 0.
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        const bool evaluation = strcasecmp(ext.c_str(), "trd") == 0 ||
                                strcasecmp(ext.c_str(), "ird") == 0 ||
                                strcasecmp(ext.c_str(), "pdd") == 0;
        LoadFile(name.c_str(), evaluation ? 2 : 0);
        return true;
    }
    if (PickRecentDirectory(this, KindDirMenu(kind), command, name)) {
        // The closing slash makes the name a directory without a file part. The measurement dialog
        // is then run with it, and the person still picks the file there.
        measurementFiles.SetName((name + "/").c_str(), 0);
        CmLoadMeasurement();
    }
    return true;
}

bool TrnFrame::Redefine() {
    if (eval.SeriesCount() == 0) {
        ErrorBox("", "Keine Daten verfügbar!");
        return false;
    }
    // The dialog works on this separate record. The evaluation changes only when TakeMeasurement
    // accepts the record, so a cancelled dialog leaves the loaded data as they are.
    DatLdr record(GetWindowText().c_str());
    record.loadMode = -1;
    record.X.CopyConstruct(eval.data.X, kArryDouble, 0);
    record.Y.CopyConstruct(eval.data.Y, kArryDouble, 0);
    if (eval.SeriesCount() >= 2) record.Z.CopyConstruct(eval.data.Z, kArryDouble, 0);
    record.dataType[0] = eval.dataType;
    record.dataType[1] = eval.SeriesCount() >= 2 ? eval.data.dataType2 : DatLdr::kNoDataType;
    record.ambient[0] = eval.ambient[0];
    record.ambient[1] = eval.ambient[1];
    // The measured abscissa is held in wavenumbers, or as time or angle.
    record.unitCode = eval.kind == kMeasureSpectral  ? int32_t(kUnitWavenumber)
                      : eval.kind == kMeasureKinetic ? int32_t(kUnitKinetic)
                                                     : int32_t(kUnitGoniometric);
    // Time and angle series are measured at one fixed wavenumber, which is divided back into
    // electron volts here: a value of 3 * kEvToWavenumber gives 3.0. A spectrum has no fixed
    // energy and gets 2.0 as a starting value.
    record.photonEnergy =
        eval.kind != kMeasureSpectral ? eval.fixedWavenumber / kEvToWavenumber : 2.0;
    record.angle = eval.angle;
    record.takeOverMode = 2;
    for (int s = 0; s < 2; ++s)
        record.caption[s].Assign(measurement.caption[s].c_str());
    DefineDialog dialog(this, record);
    // OK with an empty Y counts like a cancelled dialog: nothing is taken and no box appears.
    if (dialog.Execute() != win::IDOK || record.Y.NumDims() == 0) return false;
    if (TakeMeasurement(record)) return true;
    if (!record.message.IsEmpty()) ErrorBox("", record.message.Text());
    return false;
}

namespace {

// When a display choice can be made.
enum class ChoiceRule {
    Always,
    FullMenu,
    Transmission, // a transmission-like series, or a transmission/reflection pair
    Absorption,   // an absorption-like series, or a transmission/reflection pair
    Reflection,   // a reflection-like series, or any pair
    SpectralTRPair,
    CompletePair, // a measured n/k, epsilon or psi/delta pair alone
    AnyPair,
};

// One row per menu command. The selector goes to SelectDisplay unchanged, whether it is a quantity
// code, a negative code or one of the values from 1000 on.
struct DisplayChoice {
    win::UINT id;
    int16_t selector;
    ChoiceRule rule;
};

// Lookup stops at the first row with the id, so an id should appear once. A new display command
// needs a row here: without one CmSelect ignores it and CeSelect keeps it disabled.
constexpr DisplayChoice kDisplayChoices[] = {
    {CM_TRN_SELECT_FUNDAMENTAL, -1, ChoiceRule::Always},
    {CM_TRN_SELECT_MEASURED, 0, ChoiceRule::FullMenu},
    {CM_TRN_SELECT_TRANSMISSION, kQtyTrn, ChoiceRule::Transmission},
    {CM_TRN_SELECT_EXTINCTION, kQtyExt, ChoiceRule::Transmission},
    {CM_TRN_SELECT_ABSORPTION, kQtyAbs, ChoiceRule::Absorption},
    {CM_TRN_SELECT_REFLECTION, kQtyRfl, ChoiceRule::Reflection},
    {CM_TRN_SELECT_R2, kQtyR2, ChoiceRule::Reflection},
    {CM_TRN_SELECT_LNRT, kQtyLnRT, ChoiceRule::SpectralTRPair},
    {CM_TRN_SELECT_PSEUDO_NK, -7, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_PSEUDO_NALPHA, -5, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_PSEUDO_EPS, -8, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_DELTA_PSI, -10, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_DELTA180_PSI, -11, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_COSDELTA_TANPSI, -9, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_RS_RP, -6, ChoiceRule::CompletePair},
    {CM_TRN_SELECT_ALPHA, kQtyAlpha, ChoiceRule::FullMenu},
    {CM_TRN_SELECT_K, kQtyK, ChoiceRule::Always},
    {CM_TRN_SELECT_ALPHAE, kQtyAlphaE, ChoiceRule::Always},
    {CM_TRN_SELECT_ALPHAE2, kQtyAlphaE2, ChoiceRule::Always},
    {CM_TRN_SELECT_SQRTALPHAE, kQtySqrtAlphaE, ChoiceRule::Always},
    {CM_TRN_SELECT_INVALPHANE, kQtyInvAlphaNE, ChoiceRule::Always},
    {CM_TRN_SELECT_EPS1, kQtyEps1, ChoiceRule::Always},
    {CM_TRN_SELECT_EPS2, kQtyEps2, ChoiceRule::Always},
    {CM_TRN_SELECT_INDEX, kQtyMeasuredIndex, ChoiceRule::Always},
    {CM_TRN_SELECT_N_ALPHA, 1000, ChoiceRule::AnyPair},
    {CM_TRN_SELECT_N_K, 1001, ChoiceRule::AnyPair},
    {CM_TRN_SELECT_EPS1_EPS2, 1002, ChoiceRule::AnyPair},
};

const DisplayChoice* FindDisplayChoice(win::UINT id) {
    for (const DisplayChoice& c : kDisplayChoices)
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

void TrnFrame::CmSelect(win::UINT id) {
    const DisplayChoice* choice = FindDisplayChoice(id);
    if (!choice) return;
    if (SelectDisplay(eval, *display, *this, choice->selector)) UpdateAxisTitles(2);
}

void TrnFrame::CeSelect(win::CommandEnabler& ce) {
    const DisplayChoice* choice = FindDisplayChoice(ce.id);
    if (!choice) {
        ce.Enable(false);
        return;
    }
    // The result is a set of bits. kSeriesPaired alone is a complete pair such as n/k;
    // kSeriesPaired with a further bit is a transmission/reflection pair; without kSeriesPaired
    // there is no pair. The equality test under CompletePair and trPair therefore exclude each
    // other.
    const int32_t pair = PairAnalysis(eval);
    // A transmission-type and a reflection-type series at the same ambient index.
    const bool trPair = (pair & kSeriesPaired) && pair != kSeriesPaired;
    bool enable = true;
    switch (choice->rule) {
    case ChoiceRule::Always:
        break;
    case ChoiceRule::FullMenu:
        enable = HasFullMenu();
        break;
    case ChoiceRule::Transmission:
        // A negative index means that no series of the category is loaded. A
        // transmission/reflection pair enables the choice as well.
        enable = FindSeriesOfCategory(eval, 0) >= 0 || trPair;
        break;
    case ChoiceRule::Absorption:
        enable = FindSeriesOfCategory(eval, 3) >= 0 || trPair;
        break;
    case ChoiceRule::Reflection:
        enable = FindSeriesOfCategory(eval, 1) >= 0 || (pair & kSeriesPaired);
        break;
    case ChoiceRule::SpectralTRPair:
        enable = eval.kind == kMeasureSpectral && trPair;
        break;
    case ChoiceRule::CompletePair:
        enable = pair == kSeriesPaired;
        break;
    case ChoiceRule::AnyPair:
        enable = (pair & kSeriesPaired) != 0;
        break;
    }
    ce.Enable(enable);
}
