// The optics window's commands that compute reference optical data (n and k over
// the measurement's wavenumbers) from the evaluation and write them as a
// reference file, and the export of the substrate's reference.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "core/errors/any_error.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "optics/display_quantities.h"
#include "optics/evaluation_transfer.h"
#include "optics/measurement_files.h"
#include "optics/optics_model.h"
#include "optics/optics_types.h"
#include "optics/optics_values.h"
#include "optics/reference_data.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <string>

namespace {

constexpr int32_t kReferenceExportHelp = 8326;
constexpr const char* kReferenceSaveFilter =
    "Referenzdatei  (*.ord)|*.ord|Alle Dateien  (*.*)|*.*|";
constexpr const char* kNoTransparentData = "Keine absorptionsfreien Daten vorhanden!";
constexpr const char* kSingleFaceQuestion =
    "Handelt es sich um die Reflexion an einer einzelnen Grenzfläche\n(z.B. durch eine "
    "aufgeraute Rückseite oder eine undurchsichtige Schicht)?";
constexpr const char* kSingleFaceCaption = "Referenzdaten aus Reflexionsspektrum berechnen:";
constexpr const char* kWhichLayerQuestion =
    "Welche Schicht des Modells (von der Lichteintrittseite her) soll verwendet werden?";
constexpr const char* kWhichLayerCaption = "Referenzdaten aus Schichtmodell erzeugen:";

// Transmission- and reflection-like series (categories 0 and 1).
constexpr int16_t kTransmissionCategory = 0;
constexpr int16_t kReflectionCategory = 1;

// An absent series gives -1, which matches neither category constant, so callers can ask for both
// series without checking the count.
int16_t SeriesCategory(const OpticsEvaluation& eval, int32_t series) {
    if (series >= eval.SeriesCount()) return -1;
    return OpticsDataTypeAt(series == 0 ? eval.dataType : eval.data.dataType2).category;
}

} // namespace

// Shared last step of the reference commands. Null exports the evaluation's own reference;
// otherwise arrays must point to two value sets, n and then k, which are paired with the
// evaluation's wavenumbers. Returns true only once the file is written; cancelling either dialog
// returns false before that.
bool TrnFrame::ExportReference(const Values* arrays) {
    // Declared outside the branch because xyz points to them until the file has been written.
    Arry x, n, k;
    const Arry* xyz[3] = {&eval.reference.X, &eval.reference.Y, &eval.reference.Z};
    if (arrays) {
        x = ToArry(Wavenumbers(eval));
        n = ToArry(arrays[0]);
        k = ToArry(arrays[1]);
        xyz[0] = &x;
        xyz[1] = &n;
        xyz[2] = &k;
    }
    CmntDialog comment(this, eval.reference.description, OptikRef::kDescriptionSize, nullptr,
                       "Beschreibung des Referenzdatensatzes");
    if (comment.Execute() != win::IDOK) return false;
    FileDialogData files;
    files.SetParent(this);
    files.SetFilter(kReferenceSaveFilter);
    files.SetDefaultExtension("ord");
    files.SetDialogFlags(kOfnOverwritePrompt | kOfnHideReadOnly);
    if (!files.RunSaveDialog("Referenzdatensatz speichern (*.ord)")) return false;
    std::string path = files.GetName();
    // Only the part after the last slash is searched, so "a.b/ref" becomes "a.b/ref.ord" while
    // "ref.txt" stays. Without a slash, npos + 1 is 0 and the whole name is searched.
    if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".ord";
    if (const char* error = ExportReferenceFile(path.c_str(), xyz, eval.reference.description)) {
        FileErrorBox(this, path.c_str(), error, "Fehler:", kReferenceExportHelp);
        return false;
    }
    return true;
}

bool TrnFrame::ReferenceFromData() {
    Values nk[2];
    // The leading :: picks the free function of the same name; without it the lookup would find
    // this member. The other commands here do the same.
    if (!::ReferenceFromData(eval, *this, display->selector, nk[0], nk[1])) return false;
    return ExportReference(nk);
}

// With a single layer or none, the index from ModelLayerIndex is used without asking. With
// several, the user chooses, starting from the current layer or from the first if none is current;
// a negative answer ends the command.
bool TrnFrame::ReferenceFromModel() {
    int32_t layer = ModelLayerIndex(eval);
    if (eval.layers.Count() > 1) {
        layer = InputIndex(this, eval.layers.Current() < 0 ? 0 : eval.layers.Current(),
                           eval.layers.Count(), kWhichLayerCaption, kWhichLayerQuestion,
                           kReferenceExportHelp);
        if (layer < 0) return false;
    }
    Values nk[2];
    ::ReferenceFromModel(eval, layer, nk[0], nk[1]);
    return ExportReference(nk);
}

bool TrnFrame::ReferenceFromMeasurements() {
    // The same test on the pair as in CeReferenceFromMeasurements, repeated here so that the
    // calculation does not depend on the menu state.
    if (PairAnalysis(eval) != 128) return false;
    Values nk[2];
    ::ReferenceFromMeasurements(eval, nk[0], nk[1]);
    return ExportReference(nk);
}

bool TrnFrame::ReferenceFromTransparentSpectrum() {
    int32_t series = -1;
    // The category is the outer loop, so transmission wins over reflection whatever the order of
    // the series. If the first series is a reflection and the second a transmission, series
    // becomes 1.
    for (int16_t wanted : {kTransmissionCategory, kReflectionCategory}) {
        for (int32_t s = 0; s < 2 && series < 0; ++s)
            if (SeriesCategory(eval, s) == wanted) series = s;
        if (series >= 0) break;
    }
    if (series < 0) {
        ErrorBox("Fehler:", kNoTransparentData);
        return false;
    }
    const bool reflection = SeriesCategory(eval, series) == kReflectionCategory;
    bool singleFace = false;
    // Only a reflection needs the question about the single face. No continues with singleFace
    // false; Cancel ends the command.
    if (reflection) {
        const int answer = TitledMessageBox(this, kSingleFaceQuestion, kSingleFaceCaption,
                                            win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        singleFace = answer == win::IDYES;
    }
    Values nk[2];
    // An AnyError from reading the values or from the calculation is shown as a message, and no
    // file dialog follows.
    try {
        ::ReferenceFromTransparentSpectrum(ReadValues(series == 0 ? eval.data.Y : eval.data.Z),
                                           reflection, singleFace, nk[0], nk[1]);
    } catch (const AnyError& e) {
        ErrorBox("Fehler:", e.What());
        return false;
    }
    return ExportReference(nk);
}

void TrnFrame::CeReferenceFromMeasurements(win::CommandEnabler& ce) {
    ce.Enable(eval.kind == kMeasureSpectral && PairAnalysis(eval) == 128);
}

// Applies the same category test as the search in ReferenceFromTransparentSpectrum, so the command
// is enabled exactly when that search finds a series.
void TrnFrame::CeTransparentSpectrum(win::CommandEnabler& ce) {
    bool found = false;
    for (int32_t s = 0; s < 2; ++s) {
        const int16_t c = SeriesCategory(eval, s);
        found = found || c == kTransmissionCategory || c == kReflectionCategory;
    }
    ce.Enable(found);
}

void TrnFrame::CeSubstrateReference(win::CommandEnabler& ce) {
    // The flag is also restored from project records, so the command's state survives saving and
    // reopening.
    ce.Enable(eval.substrateFromData != 0);
}
