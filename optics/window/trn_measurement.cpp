// The optics window's measurements: loader records and data sets taken into the
// evaluation, and the hook through which measurement files are read.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "optics/dat_ldr.h"
#include "optics/measurement_loader.h"
#include "optics/optics_types.h"
#include "optics/window/trn_window.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "platform/base/drop_handle.h"
#include "platform/qt/keys.h"
#include "shell/shell_messages.h"
#include "uikit/controls/dset_drop.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>

namespace {

// Brings measured data into the window's evaluation from three sources: loader records, data sets
// dropped from the shell, and dropped files. A dropped data set is checked and wrapped in a loader
// record by TakeDataSet, then takes the same way as any other record through
// TrnFrame::TakeMeasurement; dropped files are handed to LoadFile. TakeMeasurement first settles
// which series are wanted, then lets the free function of the same name fill the evaluation, and
// afterwards applies the settings block a stored evaluation carries. The record's loadMode steers
// all this: 2 adds a second series to a measurement that is present.
MeasurementFileLoader theLoader = nullptr;

constexpr const char* kDataSetUnsuitable = "Die Daten haben keine geeignete 2D-Form!";
constexpr const char* kSecondSeriesTitle = "Zweite Messreihe laden:";
// F1 in the choice of the second series: the part on importing measurements.
constexpr int32_t kSecondSeriesHelp = 7505;
constexpr const char* kSecondSeriesQuestion =
    "Welche der beiden gefundenen Datenreihen soll als zweite Messreihe geladen werden?"
    "(Abbrechen mit 'Escape')";
constexpr const char* kResampleTitle = "Umrechnung auf äquidistante Energiewerte:";

} // namespace

void SetMeasurementFileLoaderForTesting(MeasurementFileLoader loader) {
    theLoader = loader;
}

// Null until a loader has been set, so the result has to be tested before it is called.
MeasurementFileLoader InstalledMeasurementFileLoader() {
    return theLoader;
}

// Asks just when a record meant as second series itself holds two or more series and a measurement
// is present; otherwise the record passes unchanged. False means the user cancelled, and the
// record is then still as it came.
bool TrnFrame::ChooseSecondSeries(DatLdr& record) {
    if (record.loadMode != 2 || eval.SeriesCount() == 0 || record.SeriesCount() < 2) return true;
    ButtonDlgSpec spec{kSecondSeriesTitle,
                       kSecondSeriesQuestion,
                       {"&1. Datenreihe", "&2. Datenreihe", "&Beide Reihen laden"},
                       nullptr,
                       0,
                       0,
                       0,
                       kSecondSeriesHelp};
    ButtonDialog dialog(this, &spec);
    dialog.RunModal();
    switch (spec.result) {
    case 1:
        break;
    case 2:
        // The wanted series has to end up in Y, because Z is destroyed below. Data type, ambient
        // and caption move along with the values, or the kept series would be described by the
        // dropped one.
        record.Y.Swap(record.Z);
        std::swap(record.dataType[0], record.dataType[1]);
        std::swap(record.ambient[0], record.ambient[1]);
        record.caption[0].Assign(record.caption[1].Text());
        break;
    case 3:
        // Both series replace the measurement.
        record.loadMode = -1;
        return true;
    default:
        return false;
    }
    record.Z.Destroy();
    record.dataType[1] = DatLdr::kNoDataType;
    return true;
}

bool TrnFrame::ResampleAsked() {
    if (eval.SeriesCount() == 0) return false;
    // A copy, not a reference: the measurement is passed to ResampleEquidistant below, and the
    // section as it was before is needed again afterwards.
    const MeasurementSection section = measurement.section;
    const MeasurementSection full = FullSection(eval);
    const bool partial =
        section.start != full.start || section.count != full.count || section.step != full.step;
    // The question appears just for a partial section. With the full section the answer is taken
    // as no, and nothing has to be reapplied.
    const bool keepSectionOnly =
        partial && AskYesNo(kResampleTitle, "Sollen die Daten, die nicht im aktuellen Ausschnitt "
                                            "enthalten sind, gelöscht werden?");
    ResampleEquidistant(eval, measurement, keepSectionOnly);
    // Kept data: the old section over the same number of resampled points.
    if (partial && !keepSectionOnly) ApplySection(eval, measurement, section);
    return true;
}

bool TrnFrame::TakeMeasurement(DatLdr& record) {
    if (!ChooseSecondSeries(record)) return false;
    // Drawing stays stopped while the evaluation is being replaced. The failure path switches it
    // on again and redraws; on success it is still stopped when ShowTakenMeasurement is called.
    plotWindow->SetDrawingStopped(true);
    const bool second = record.loadMode == 2 && eval.SeriesCount() > 0;
    // A new measurement may bring its own layers: the model dialog lets go of them.
    if (!second) CloseModelDialog();
    // The leading colons select the free function; without them the lookup would find this member
    // and hide it.
    if (!::TakeMeasurement(eval, measurement, record, *this)) {
        plotWindow->SetDrawingStopped(false);
        plotWindow->Redraw(true);
        return false;
    }
    // An evaluation file brings its settings block: what was displayed, the
    // series mode and the values the record does not carry.
    const bool stored = !second && record.takeOverMode == 1 && record.settings;
    if (stored) {
        // Copies the whole block byte by byte, so the record's block must have exactly the layout
        // of settings. Everything below reads the copy, not the record.
        std::memcpy(&settings, record.settings.get(), sizeof settings);
        eval.substrateMode = settings.substrateMode;
        // The block is where the evaluation keeps what the substrate dialog set;
        // values outside the dialog's ranges (a damaged file) keep the defaults.
        auto within = [](double v, double low, double high) { return v >= low && v <= high; };
        if (within(settings.substrateIndex, 1.0, 100.0))
            eval.substrateIndex = settings.substrateIndex;
        if (within(settings.substrateThickness, 0.0, 100000.0))
            eval.substrateThickness = settings.substrateThickness;
        if (within(settings.ambient1, 0.001, 100.0)) eval.ambient[0] = settings.ambient1;
        if (settings.seriesMode != 0) eval.kind = settings.kind;
        // An evaluation whose settings ask for equidistant energies.
        if (settings.resampling == -1) {
            // The value -1 is a request that is cleared once carried out, so the same settings do
            // not ask for resampling again. It comes after the substrate values and the kind,
            // which are then already in the evaluation.
            ResampleAsked();
            settings.resampling = 0;
        }
    } else if (!second) {
        settings.resampling = int16_t(measurement.abscissaKind);
    }
    // One bit for each series: 3 stands for both, 1 for the first alone.
    eval.modelMask = eval.SeriesCount() >= 2 ? 3 : 1;
    if (stored)
        ModifiedState(0);
    else
        ModifiedState(1);
    return ShowTakenMeasurement(!second, stored);
}

// Returns an empty string on success and otherwise the text to show. Abscissa and ordinate must be
// one-dimensional, equally long and at least two points.
std::string TrnFrame::TakeDataSet(const Arry& x, const Arry& y, const Arry* z, const char* name,
                                  bool second) {
    if (x.NumDims() != 1 || y.NumDims() != 1 || x.Count() < 2 || x.Count() != y.Count())
        return kDataSetUnsuitable;
    DatLdr record(name);
    PrepareDataSetLoader(record, x, y, z, name, second);
    const bool two = record.Z.NumDims() == 1;
    double low = x.Value1D(0), high = low;
    for (int32_t i = 1; i < x.Count(); ++i) {
        low = std::min(low, x.Value1D(i));
        high = std::max(high, x.Value1D(i));
    }
    // The unit is guessed from the range of the abscissa, the lower end first. Values from 1.5 to
    // 6 give eV, 400 to 4000 give wavenumbers, 250 to 850 give nm. As the lower end decides first,
    // 10 to 5000 would also count as eV.
    record.unitCode = low < 50      ? int32_t(kUnitEv)
                      : high > 3400 ? int32_t(kUnitWavenumber)
                                    : int32_t(kUnitNm);
    // Two ordinates are taken as n and k; a single one gets the data type the evaluation has at
    // present.
    record.dataType[0] = two ? int32_t(kTypeN) : int32_t(eval.dataType);
    record.dataType[1] = two ? int32_t(kTypeK) : DatLdr::kNoDataType;
    record.angle = eval.angle;
    if (eval.kind != kMeasureSpectral) record.photonEnergy = eval.fixedWavenumber / kEvToWavenumber;
    if (TakeMeasurement(record)) return {};
    return record.message.IsEmpty() ? kDataSetUnsuitable : record.message.Text();
}

win::LRESULT TrnFrame::EvDropDataSets(win::WPARAM code, win::LPARAM record) {
    const auto* drop = reinterpret_cast<const DropRecord*>(record);
    // Ctrl adds the set as second series to a measurement that is present.
    const bool present = eval.SeriesCount() > 0;
    // Ctrl counts only with a measurement present; into an empty window the set goes as the first
    // series.
    const uint32_t flags = present && drop && (drop->keys & kDropKeyCtrl) ? kDropAddFlag : 0;
    switch (code) {
    case kDropQuery:
        return DropQueryEffect(present, flags);
    case kDropTake: {
        if (!drop || drop->sets.Count() < 1 || !Client()) return 1;
        // Takes one set of the drop and reports its error at once. The name is the index plus one,
        // so index 4 becomes D5. A set the client no longer has gives false without a message.
        const auto take = [&](int32_t i, bool second) {
            const int32_t n = drop->sets.At(i);
            VelquoData* set = Client()->At(n);
            if (!set) return false;
            char name[32];
            std::snprintf(name, sizeof name, "D%d", int(n + 1));
            const std::string error =
                TakeDataSet(set->X, set->Y, set->noZ ? nullptr : &set->Z, name, second);
            if (!error.empty()) ErrorBox("", error.c_str());
            return error.empty();
        };
        if (const char* text = TakeDroppedDataSets(drop->sets.Count(), flags, take))
            ErrorBox("", text);
        return 1;
    }
    default:
        return kDropRefused;
    }
}

win::LRESULT TrnFrame::EvDropFiles(win::WPARAM wParam, win::LPARAM) {
    const win::DropHandle* drop = win::DropHandleFromWParam(wParam);
    if (!drop || drop->names.empty()) return 0;
    // With Ctrl the first file is the second series: only one file fits then.
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    const size_t allowed = ctrl ? 1 : 2;
    // No further drop is accepted while the question or the loading runs, since both can keep the
    // user waiting in dialogs. Each return below has to switch it on again.
    DragAcceptFiles(false);
    if (drop->names.size() > allowed) {
        const int answer = TitledMessageBox(this, kTrnTooManyFiles, kTrnOpenFilesTitle,
                                            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        // Yes passes the whole drop on to the client, Cancel drops it, and No goes on here with
        // the first files.
        if (answer != win::IDNO) {
            if (answer == win::IDYES && Client()) Client()->Send(shell::WM_FILESDROPPED, wParam, 0);
            DragAcceptFiles(true);
            return 1;
        }
    }
    if (Client() && Client()->Parent()) Client()->Parent()->BringWindowToTop();
    // Copied before loading starts, so that the loads do not depend on the drop handle staying
    // alive.
    const std::vector<std::string> names = drop->names;
    LoadFile(names[0].c_str(), ctrl ? 1 : 0);
    if (names.size() >= 2) LoadFile(names[1].c_str(), ctrl ? 0 : 1);
    DragAcceptFiles(true);
    return 1;
}
