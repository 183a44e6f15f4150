// The optics window's files and clipboard: measurement files read by the
// loader of their kind, evaluation files (*.trd) loaded and saved, and the
// whole evaluation copied to and pasted from the clipboard.
#include "optics/window/trn_frame.h"

#include "datafiles/dialogs/recent_files.h"
#include "optics/substrate_model.h"

#include "core/arrays/arry.h"
#include "optics/dat_ldr.h"
#include "optics/display_quantities.h"
#include "optics/evaluation_file.h"
#include "optics/evaluation_transfer.h"
#include "optics/measurement_files.h"
#include "optics/measurement_loader.h"
#include "optics/window/import_dialog.h"
#include "optics/window/trn_window.h"
#include "optics/window/reference_host.h"
#include "optics/gauss_set.h"
#include "optics/optic_layer.h"
#include "optics/optics_model.h"
#include "optics/optics_records.h"
#include "optics/optics_types.h"
#include "optics/reference_loading.h"
#include "core/strings/c_locale.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "plotwin/marked_curve.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Measurements and evaluations come from a file, from a single object in a container or from the
// clipboard, and are handed to TakeMeasurement, TakeDataSet or TakeEvaluation. LoadFile leaves the
// reading to LoadMeasurement, which calls back through TrnLoadHost for dialogs, notes and
// container records. Saving and copying gather their content in FillEvaluationParts. The routes
// share evaluationPath, the file a save goes to: loading or saving an evaluation sets it, and a
// pasted evaluation, for example, clears it. Error texts follow one convention: null means
// success, an empty text means cancelled.
constexpr const char* kPasteErrorCaption = "Fehler beim Einfügen";

// The Greek letters of the axis titles by the letter after their code "\g".
constexpr struct {
    // The codes are case-sensitive, so 'Y' is Psi while 'y' has no entry.
    char code;
    const char* name;
} kGreekLetters[] = {{'a', "alpha"}, {'e', "epsilon"}, {'Y', "Psi"}, {'D', "Delta"}};

// An axis title without the plot's text codes, for plain text: "\^" and "\_"
// (super- and subscript) become "^" and "_", "\." (back to the line) goes, "\g"
// and a letter become the Greek letter's name; the leading blanks go.
std::string PlainAxisTitle(const char* title) {
    // For example "  \ge\_1" becomes "epsilon_1": the code and its letter give the name, "\_"
    // leaves "_", and the leading blanks are cut at the end. A null title gives an empty string.
    std::string plain;
    for (const char* p = title; p && *p; ++p) {
        // A backslash as the very last character has no code behind it and is copied as it is;
        // stepping over it would put the pointer on the terminator and the loop's increment beyond
        // it.
        if (*p != '\\' || !p[1]) {
            plain += *p;
            continue;
        }
        ++p;
        // A "\g" at the end of the title has no letter to translate and leaves a plain "g". A
        // letter missing from the table stands for itself, so "\gb" gives "b".
        if (*p == 'g' && p[1]) {
            ++p;
            const char* name = nullptr;
            for (const auto& g : kGreekLetters)
                if (g.code == *p) name = g.name;
            if (name)
                plain += name;
            else
                plain += *p;
        } else if (*p != '.') {
            plain += *p;
        }
    }
    const size_t start = plain.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : plain.substr(start);
}

// The copied data as plain text beside the data set, for an editor or a
// spreadsheet: a head line naming the abscissa and the quantities, then one
// tab-separated line per point, numbers with a decimal point whatever the
// desktop's locale.
std::string DisplayedDataText(const std::string& abscissa, const Arry& x, const Arry* const* series,
                              const int32_t* quantities, int32_t count) {
    std::string text = abscissa;
    for (int32_t k = 0; k < count; ++k)
        text += std::string("\t") + OpticsQuantityName(quantities[k]);
    text += "\r\n";
    const auto number = [&](double v) {
        char buffer[32];
        // Ten significant digits need at most 17 characters, as in "-1.234567891e-300", so the
        // buffer has room to spare.
        CFormat(buffer, sizeof buffer, "%.10g", v == 0 ? 0.0 : v); // no "-0"
        text += buffer;
    };
    // The abscissa sets the number of lines; values of a series beyond its length are not written.
    for (int32_t i = 0; i < x.Count(); ++i) {
        number(x.Value1D(i));
        for (int32_t k = 0; k < count; ++k) {
            text += '\t';
            // The tab is written even when the series has ended, so a short first series leaves an
            // empty cell and the second one stays in its column.
            if (i < series[k]->Count()) number(series[k]->Value1D(i));
        }
        text += "\r\n";
    }
    return text;
}

// The window's side of the measurement loaders: what they read is taken into
// the window, their notes are shown in its boxes.
// Asks which of the file's `count` records is loaded: its index, -1 when
// cancelled.
int32_t AskRecord(win::Window* owner, const char* caption, const char* question, int32_t count) {
    // F1: the part on loading measurements.
    constexpr int32_t kMeasurementLoadHelp = 7505;
    // The person counts from 1 to count, the callers from 0: an entry of 3 returns 2. The dialog
    // starts with the first record.
    int32_t choice = 1;
    IntInputDialog dialog(owner, caption, question, &choice, 1, count, kMeasurementLoadHelp);
    return dialog.RunModal() == win::IDOK ? choice - 1 : -1;
}

// The host only refers to the frame and holds no data of its own except the last error text.
// LoadFile creates it for one load, so texts it returns must be used before that call ends.
class TrnLoadHost : public MeasurementLoadHost {
public:
    explicit TrnLoadHost(TrnFrame& frame) : frame_(frame) {}

    bool TakeMeasurement(DatLdr& loader) override { return frame_.TakeMeasurement(loader); }
    bool RunTextImport(SpectrumImportSettings& settings, const char* name) override {
        ImportDialog dialog(&frame_, settings, name);
        return dialog.Execute() == win::IDOK;
    }
    bool RunPdsImport(PdsImportSettings& settings, const char* name) override {
        PdsImportDialog dialog(&frame_, settings, name);
        return dialog.Execute() == win::IDOK;
    }
    void Message(const char* title, const char* text) override {
        // Either text may be null and is then shown as empty.
        frame_.Note(title ? title : "", text ? text : "");
    }
    // The person marks the spectrum's ranges in the office's window; their
    // header texts, or the file's name, become the caption.
    const char* ImportSpreadsheet(DatLdr& loader) override {
        // The arrays are moved into the loader only after the import succeeded; on an error the
        // loader keeps what it had and the caller gets the text.
        MarkedCurve curve;
        if (const char* error =
                ImportMarkedCurve(&frame_, loader.fileName, kMarkedPairsMode, curve))
            return error;
        loader.X = std::move(curve.x);
        loader.Y = std::move(curve.y);
        loader.Z = std::move(curve.z);
        loader.caption[0].Assign(curve.name.empty() ? FileNameWithoutPath(loader.fileName).c_str()
                                                    : curve.name.c_str());
        return nullptr;
    }
    bool TakeDataSet(DatLdr& loader) override {
        // A loadMode of 2 marks the data as the second series. Z is passed on only when it is
        // one-dimensional, otherwise TakeDataSet sees null and takes Y alone.
        const std::string error =
            frame_.TakeDataSet(loader.X, loader.Y, loader.Z.NumDims() == 1 ? &loader.Z : nullptr,
                               loader.caption[0].Text(), loader.loadMode == 2);
        if (!error.empty()) loader.message.Assign(error.c_str());
        return error.empty();
    }
    const char* LoadEvaluationFromContainer(DatLdr& loader) override {
        return frame_.LoadEvaluationContainer(loader);
    }
    const char* LoadDataSetFromContainer(DatLdr& loader) override {
        int32_t index = 0;
        const char* countError = nullptr;
        const int32_t count = CountDataSetRecords(loader.fileName, &countError);
        // The question comes only with more than one record. With a count of 1 or less the index
        // stays 0, and LoadDataSetRecord reports a file that cannot be read.
        if (count > 1 && (index = AskRecord(&frame_, "Datensatz laden",
                                            "Welcher Datensatz soll geladen werden?", count)) < 0) {
            // Cancelled: nothing to show.
            kept_.clear();
            // The empty text must not become null here: null would tell the loader that a data set
            // was taken.
            return kept_.c_str();
        }
        const std::string error =
            frame_.LoadDataSetRecord(loader.fileName, index, loader.loadMode == 2);
        return error.empty() ? nullptr : Keep(error.c_str());
    }

private:
    // The loaders copy an error text at once; it must outlive this call only.
    const char* Keep(const char* text) {
        // An empty error text would look like a cancelled question, so the general read error
        // replaces it.
        kept_ = text && *text ? text : kReadErrorText;
        return kept_.c_str();
    }

    TrnFrame& frame_;
    std::string kept_;
};

// The dot must come after the last separator: "probe.trd" has an extension, "/data.v2/probe" has
// none. Both kinds of slash count as separators.
bool HasExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

} // namespace

// The modes are 0 for a measurement, 1 for a second series and 2 for an evaluation. A caller that
// has already put the question about unsaved changes passes asked as true, so that it does not
// appear twice.
bool TrnFrame::LoadFile(const char* fileName, int32_t mode, bool asked) {
    if (!fileName || !*fileName) return false;
    if (!asked && !AskSaveBeforeLoad(mode)) return false;
    // An installed loader takes the place of the whole standard route below. It gets loadMode 2
    // for a second series and -1 otherwise, and TakeMeasurement has the last word on its record.
    if (MeasurementFileLoader loader = InstalledMeasurementFileLoader()) {
        DatLdr record(fileName);
        record.loadMode = mode == 1 ? 2 : -1;
        if (!loader(fileName, mode, record) || !TakeMeasurement(record)) {
            if (!record.message.IsEmpty()) ErrorBox("", record.message.Text());
            return false;
        }
        return true;
    }
    TrnLoadHost host(*this);
    int32_t result = kLoadNotIdentified;
    // The plot must not paint while its arrays are being replaced. Drawing is released again
    // before an error box opens, and the full redraw follows afterwards.
    plotWindow->SetDrawingStopped(true);
    const char* text =
        LoadMeasurement(eval, fileName, mode, host, *textImport, *pdsImport, &result, nullptr);
    plotWindow->SetDrawingStopped(false);
    // The loader's text names the file it could not read.
    if (text && *text) {
        // The text can point into the frame's loadError or the host's kept_; the copy stays valid
        // whatever happens to them while the box is open.
        const std::string shown = text;
        ErrorBoxTitled(this, shown.c_str(), FileNameWithoutPath(fileName).c_str());
    }
    plotWindow->Redraw(true);
    // A negative result without a text ends here without a box, and a failed load leaves
    // evaluationPath and the recent files unchanged.
    if (result < 0 || (text && *text)) return false;
    // An evaluation container is the file the evaluation is saved to; any
    // other file (an older evaluation format too) is never written over.
    if (result != kOptXdf) evaluationPath.clear();
    AddKindRecentFile(KindIndex(), fileName);
    return true;
}

const char* TrnFrame::LoadEvaluationContainer(DatLdr& loader) {
    // The index -1 makes LoadEvaluationRecord count the records and ask when there are several.
    return LoadEvaluationRecord(loader, -1);
}

const char* TrnFrame::LoadEvaluationRecord(DatLdr& loader, int32_t index) {
    EvaluationParts parts;
    // The curves stay owned by the window; parts only borrows the pointers, so it must not outlive
    // them.
    for (int i = 0; i < 2; ++i)
        parts.styles[i] = seriesCurves[i].get();
    const char* countError = nullptr;
    // A given index comes from an object already chosen, so counting and asking are skipped.
    // Otherwise index becomes 0, the right record when the file holds just one.
    const int32_t count = index < 0 ? CountEvaluationRecords(loader.fileName, &countError) : 0;
    if (index < 0) index = 0;
    if (count > 1 &&
        (index = AskRecord(this, "Optikauswertung laden",
                           "Welche Optikauswertung soll geladen werden?", count)) < 0) {
        // Cancelled: nothing to show.
        loadError.clear();
        return loadError.c_str();
    }
    const int32_t bits = LoadEvaluationFile(loader.fileName, loader, kLoadAll, index, parts);
    const char* error = TakeEvaluation(loader, parts, bits);
    if (!error) {
        // The path and the guard change only after the evaluation was taken, so a failed load
        // cannot redirect the next save to the file that failed.
        evaluationPath = loader.fileName;
        evaluationGuard.Remember(loader.fileName);
    }
    return error;
}

std::string TrnFrame::LoadDataSetRecord(const char* fileName, int32_t index, bool second) {
    DatLdr loader(fileName);
    // The loader's own message is preferred; the general text steps in because an empty string
    // would tell the caller that all went well.
    if (!LoadDataSetFile(fileName, loader, index))
        return loader.message.IsEmpty() ? kReadErrorText : loader.message.Text();
    const std::string caption = loader.caption[0].IsEmpty() ? FileNameWithoutPath(fileName)
                                                            : std::string(loader.caption[0].Text());
    return TakeDataSet(loader.X, loader.Y, loader.Z.NumDims() == 1 ? &loader.Z : nullptr,
                       caption.c_str(), second);
}

win::LRESULT TrnFrame::EvFileInfoRequest(win::WPARAM code, win::LPARAM lp) {
    const auto* request = reinterpret_cast<const FileInfoRequest*>(lp);
    // Objects are not copied from here: the dialog says so.
    if (!request || (code & kFileInfoCopy)) return 0;
    const char* name = request->fileName.c_str();
    // Only a request for a single object with what equal to 2 goes on to the object route.
    if (code != kFileInfoObject || request->what != 2) {
        // The whole file: as a dropped file, the measurement.
        return LoadFile(name, 0) ? 1 : 0;
    }
    uint16_t type = 0;
    int32_t ordinal = -1;
    std::string error;
    // The index in the file's object list is turned into a type and an ordinal, which LoadObject
    // needs to choose the reader.
    if (const char* e = IdentifyDroppedObject(name, request->objectIndex, &type, &ordinal)) {
        error = e;
    } else {
        plotWindow->SetDrawingStopped(true);
        error = LoadObject(name, type, ordinal);
        plotWindow->SetDrawingStopped(false);
        plotWindow->Redraw(true);
    }
    // An empty text also covers a question the person cancelled in LoadObject, so 1 means that
    // there is nothing to report, not that data were loaded.
    if (error.empty()) return 1;
    ErrorBoxTitled(this, error.c_str(), FileNameWithoutPath(name).c_str());
    return 0;
}

std::string TrnFrame::LoadObject(const char* name, uint16_t type, int32_t ordinal) {
    switch (type) {
    case kXdfDataSet:
    case kXdfDataSetObject: {
        if (!AskSaveBeforeLoad(0)) return {};
        CloseModelDialog();
        // Both kinds share one index parameter: the flag kDataSetObjectIndex is added to the
        // ordinal to tell a data-set object from a plain data set.
        const int32_t index = type == kXdfDataSet ? ordinal : ordinal | kDataSetObjectIndex;
        std::string error = LoadDataSetRecord(name, index, false);
        if (error.empty()) evaluationPath.clear();
        return error;
    }
    case kXdfOptics: {
        if (!AskSaveBeforeLoad(2)) return {};
        CloseModelDialog();
        DatLdr loader(name);
        // LoadEvaluationRecord sets evaluationPath itself on success, so unlike the data-set case
        // nothing is cleared here.
        const char* error = LoadEvaluationRecord(loader, ordinal);
        return error ? std::string(error) : std::string();
    }
    case kXdfGaussPeak:
    case kXdfGaussSet: {
        xdfile file;
        if (const char* error = file.OpenFile(name, false)) return error;
        OpticLayer& layer = *eval.layers.At(ModelLayerIndex(eval));
        const char* error = nullptr;
        // A single peak is added to the layer's peaks, while a set replaces all of them. Each is
        // read into a local object first, so a read error leaves the layer's peaks untouched.
        if (type == kXdfGaussPeak) {
            GaussPeak peak{};
            error = ReadGaussPeak(file, ordinal, peak);
            if (!error) layer.peaks.Insert(1, &peak);
        } else {
            GaussSet set;
            error = ReadGaussSet(file, ordinal, set, nullptr);
            if (!error) layer.peaks = std::move(set);
        }
        file.Close(false);
        // The error is returned only after the file has been closed, and before the evaluation is
        // marked as modified.
        if (error) return error;
        ModifiedState(1);
        ModelChanged();
        return {};
    }
    case kXdfOpticsReference:
        return LoadSubstrateReferenceRecord(name, ordinal);
    default:
        return kObjectTypeNotUsableText;
    }
}

std::string TrnFrame::LoadSubstrateReferenceRecord(const char* name, int32_t ordinal) {
    // The corrections were computed with the old reference: they are taken
    // back, and made again with the new one.
    bool reflection[2] = {}, absorption[2] = {};
    // Which corrections were in force is noted before they are taken back, because the state bits
    // are what the later loop could no longer rely on.
    for (int32_t s = 0; s < eval.SeriesCount() && s < 2; ++s) {
        reflection[s] = (eval.referenceState[s] & kReflectionCorrectionApplied) != 0;
        if (reflection[s]) CorrectSubstrateReflection(eval, *this, s, false);
        absorption[s] = (eval.referenceState[s] & kAbsorptionRemovalApplied) != 0;
        if (absorption[s]) RemoveSubstrateAbsorption(eval, *this, s, false);
    }
    DialogReferenceHost host(*this);
    SpectrumImportSettings settings = SpectrumImportSettings::Reference();
    const char* error = LoadReference(eval, nullptr, name, ordinal, settings, host);
    if (!error) {
        // The source and substrateFromData are set together; FillEvaluationParts stores the
        // reference data only when substrateFromData is not 0.
        SetSubstrateSource(eval, 1);
        eval.substrateFromData = 1;
        UpdateSubstrateData(eval);
    }
    // This runs after a failed load too, so the series get back the corrections they had before.
    // The error is returned only afterwards.
    for (int32_t s = 0; s < 2; ++s) {
        if (reflection[s]) CorrectSubstrateReflection(eval, *this, s, true);
        if (absorption[s]) RemoveSubstrateAbsorption(eval, *this, s, true);
    }
    if (error) return error;
    SubstrateChanged(false);
    return {};
}

const char* TrnFrame::TakeEvaluation(DatLdr& loader, EvaluationParts& parts, int32_t bits) {
    // No bits at all means that nothing could be read; bits without kLoadMeasurement mean a
    // readable record without measured data. The texts are kept in loadError because the caller
    // gets only a pointer.
    if (bits == 0) {
        loadError = loader.message.IsEmpty() ? kReadErrorText : loader.message.Text();
        return loadError.c_str();
    }
    if (!(bits & kLoadMeasurement)) {
        loadError = kNoDataText;
        return loadError.c_str();
    }
    // Series names are the captions; the evaluation's own name is no caption.
    if (loader.Z.NumDims() == 0) loader.caption[1] = NewStr();
    // The measurement goes first: the substrate and the view settings below are applied to the
    // evaluation that it fills. If it is refused, none of them is touched.
    if (!TakeMeasurement(loader)) {
        loadError = loader.message.IsEmpty() ? kUnsuitableDataText : loader.message.Text();
        return loadError.c_str();
    }
    // The stored reference is used only if it was read, was in use as a source and holds data.
    // Otherwise the substrate is left as TakeMeasurement set it up.
    if ((bits & kLoadedSubstrate) && parts.substrateSource != 0 && parts.substrate.HasData()) {
        // The substrate reference stored with the evaluation.
        eval.reference.Assign(parts.substrate);
        std::snprintf(eval.reference.description, sizeof eval.reference.description, "%s",
                      parts.view.substrateDescription);
        SetSubstrateSource(eval, parts.substrateSource);
        eval.substrateFromData = parts.substrateSource;
        SubstrateChanged(false);
        ModifiedState(0);
    }
    // A negative version means that the record has no such extension, and the window keeps its
    // language, plot options and difference curves.
    if (parts.extensionVersion >= 0) {
        SetLanguage(parts.view.language != 0 ? 1 : 0);
        plotOptions = parts.view.plotOptions;
        if ((parts.view.differenceShown != 0) != differenceShown) ToggleDifferenceCurves();
    }
    if (parts.notice) Note(parts.noticeCaption ? parts.noticeCaption : "", parts.notice);
    RestoreModelDialogState(parts.dialogFlags, parts.dialogOffset);
    // Restoring the substrate marks the evaluation as modified through SubstrateChanged, so the
    // mark is cleared last. Paste sets it again afterwards.
    ModifiedState(0);
    return nullptr;
}

void TrnFrame::FillEvaluationParts(EvaluationParts& parts) {
    // The settings are copied as raw bytes, so both structs must have the same layout. The
    // assertion notices a changed size but not two swapped fields of equal size.
    static_assert(sizeof(TrnSettings) == sizeof(OpticsEvaluationSettings));
    // The block is brought up to date before it is copied; the other way round, parts would
    // receive the values of the previous call.
    FillSettings();
    std::memcpy(static_cast<void*>(&parts.settings), &settings, sizeof settings);
    const std::string caption = GetWindowText();
    std::snprintf(parts.name, sizeof parts.name, "%s", caption.c_str());
    for (int i = 0; i < 2; ++i)
        std::snprintf(parts.seriesName[i], sizeof parts.seriesName[i], "%s",
                      measurement.caption[i].c_str());
    parts.seriesUse = display->seriesMode;
    parts.view.differenceShown = differenceShown ? 1 : 0;
    // The stored flag has the opposite sense: curves shown are written as 0, hidden ones as 1.
    parts.view.dataSuppressed = display->dataCurvesShown ? 0 : 1;
    parts.view.language = uint8_t(language);
    SaveModelDialogState(parts.dialogFlags, parts.dialogOffset);
    parts.view.plotOptions = plotOptions;
    // Both conditions are needed: a reference in memory that is not in use is not stored. In the
    // other branch only the copy in parts gets source 0; SaveEvaluation brings it back into the
    // window after writing, CopyAll does not.
    if (eval.substrateFromData != 0 && eval.reference.HasData()) {
        parts.substrate.Assign(eval.reference);
        std::snprintf(parts.view.substrateDescription, sizeof parts.view.substrateDescription, "%s",
                      eval.reference.description);
        if (const char* file = eval.reference.Source())
            parts.substrateFile = NewStr::NewStrCopy(file);
    } else {
        // Without reference data the substrate is the constant index.
        parts.settings.substrateSource = 0;
    }
    for (int i = 0; i < 2; ++i)
        parts.styles[i] = seriesCurves[i].get();
}

bool TrnFrame::SaveEvaluation(const char* path) {
    if (!path || !*path) return false;
    EvaluationParts parts;
    FillEvaluationParts(parts);
    // Another program may have saved the same evaluation since it was read or
    // written here, or does while this one writes: the person is asked.
    const auto confirm = [&](DataFile& file) {
        return evaluationGuard.ConfirmSave(file, path, this, "Auswertung speichern (*.trd)");
    };
    // Null means written, an empty text means that the person declined, and any other text is a
    // failure. In the last two cases the path, the guard and the modified mark stay as they were.
    if (const char* error = SaveEvaluationFile(path, eval, parts, confirm)) {
        // An empty text: the person kept the file another program saved.
        if (!*error) return false;
        const std::string text = std::string(kSaveEvaluationErrorText) + "\n" + error;
        ErrorBox("", text.c_str());
        return false;
    }
    // The window keeps the block as it was written.
    std::memcpy(static_cast<void*>(&settings), &parts.settings, sizeof settings);
    evaluationPath = path;
    // The guard must learn the state of the file after this write, or the next save could take the
    // window's own change for that of another program.
    evaluationGuard.Remember(path);
    AddKindRecentFile(KindIndex(), path);
    ModifiedState(0);
    return true;
}

bool TrnFrame::SaveEvaluationQuery(bool askName) {
    std::string path = evaluationPath;
    // Without a known file the name is asked for even on a plain save, as after pasting an
    // evaluation.
    if (askName || path.empty()) {
        evaluationFiles.SetParent(this);
        evaluationFiles.SetFilter(kEvaluationSaveFilter);
        evaluationFiles.SetDefaultExtension("trd");
        evaluationFiles.SetDialogFlags(kOfnOverwritePrompt | kOfnHideReadOnly);
        if (!path.empty()) evaluationFiles.SetName(path.c_str(), kSetNameEmptyToo);
        if (!evaluationFiles.RunSaveDialog("Auswertung speichern (*.trd)")) return false;
        path = evaluationFiles.GetName();
        // A typed "probe" becomes "probe.trd", while "probe.v2" already has an extension and stays
        // as it is.
        if (!HasExtension(path)) path += ".trd";
    }
    return SaveEvaluation(path.c_str());
}

void TrnFrame::CmLoadMeasurement() {
    // Unsaved changes are settled before the file dialog opens, which is why LoadFile is called
    // with asked set to true.
    if (!AskSaveBeforeLoad(0)) return;
    measurementFiles.SetParent(this);
    measurementFiles.SetFilter(kMeasurementFilter);
    measurementFiles.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
    if (!measurementFiles.RunOpenDialog(kTrnLoadMeasurementTitle)) return;
    const std::string name = measurementFiles.GetName();
    LoadFile(name.c_str(), 0, true);
}

void TrnFrame::CmLoadSecond() {
    if (!AskSaveBeforeLoad(1)) return;
    measurementFiles.SetParent(this);
    measurementFiles.SetFilter(kMeasurementFilter);
    measurementFiles.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
    if (!measurementFiles.RunOpenDialog(kTrnLoadSecondTitle)) return;
    const std::string name = measurementFiles.GetName();
    // Mode 1 adds the file as the second series; the mode must match the one given to
    // AskSaveBeforeLoad above.
    LoadFile(name.c_str(), 1, true);
}

void TrnFrame::CmLoadEvaluation() {
    if (!AskSaveBeforeLoad(2)) return;
    evaluationFiles.SetParent(this);
    evaluationFiles.SetFilter(kEvaluationFilter);
    evaluationFiles.SetDialogFlags(kOfnFileMustExist | kOfnHideReadOnly);
    if (!evaluationFiles.RunOpenDialog(kTrnLoadEvaluationTitle)) return;
    const std::string name = evaluationFiles.GetName();
    LoadFile(name.c_str(), 2, true);
}

bool TrnFrame::CopyAll() {
    // The clipboard gets the same parts as a saved file, but evaluationPath and the modified mark
    // stay unchanged, since a copy does not count as a save.
    EvaluationParts parts;
    FillEvaluationParts(parts);
    if (const char* error = CopyEvaluationToClipboard(GetHandle(), eval, parts)) {
        ErrorBox("", error);
        return false;
    }
    return true;
}

bool TrnFrame::Paste(bool interactive) {
    DatLdr loader("");
    // An evaluation on the clipboard takes precedence over a plain data set, and if pasting it
    // fails the data set is not tried instead.
    if (CountClipboardEvaluations(GetHandle()) > 0) {
        EvaluationParts parts;
        // Record 0 is taken without a question, even when the clipboard holds several evaluations.
        const int32_t bits = PasteEvaluation(GetHandle(), loader, kLoadAll, 0, parts);
        const char* error = TakeEvaluation(loader, parts, bits);
        if (error) {
            if (interactive) ErrorBox(kPasteErrorCaption, error);
            return false;
        }
        // A pasted evaluation belongs to no file.
        evaluationPath.clear();
        // This must follow TakeEvaluation, which clears the mark at its end.
        ModifiedState(1);
        return true;
    }
    if (!PasteMeasurementDataSet(GetHandle(), loader)) {
        // Without interactive the failure is told by the return value alone.
        if (interactive) ErrorBox(kPasteErrorCaption, loader.message.Text());
        return false;
    }
    const std::string error = TakeDataSet(
        loader.X, loader.Y, loader.Z.NumDims() == 1 ? &loader.Z : nullptr,
        loader.caption[0].IsEmpty() ? "Zwischenablage" : loader.caption[0].Text(), false);
    if (!error.empty()) {
        if (interactive) ErrorBox(kPasteErrorCaption, error.c_str());
        return false;
    }
    // The new measurement does not belong to the file loaded before, so the next save asks for a
    // name instead of writing over it.
    evaluationPath.clear();
    return true;
}

void TrnFrame::CePasteSecond(win::CommandEnabler& ce) {
    ce.Enable(ClipboardHasDataSet(GetHandle()));
}

bool TrnFrame::PasteSecondSeries() {
    DatLdr loader("");
    if (!PasteMeasurementDataSet(GetHandle(), loader)) {
        ErrorBox(kPasteErrorCaption, loader.message.Text());
        return false;
    }
    // Null is passed for Z because only one series can be added here, even if the pasted data set
    // has two.
    const std::string error = TakeDataSet(
        loader.X, loader.Y, nullptr,
        loader.caption[0].IsEmpty() ? "Zwischenablage" : loader.caption[0].Text(), true);
    if (!error.empty()) {
        ErrorBox(kPasteErrorCaption, error.c_str());
        return false;
    }
    return true;
}

bool TrnFrame::CopyDisplayedData(bool simulation) {
    if (eval.SeriesCount() == 0) return false;
    // Missing model values are computed on demand, whereas the derived data must already be there.
    if (simulation ? !EnsureModelValues() : eval.derived.Y.NumDims() == 0) return false;
    const bool two = eval.SeriesCount() >= 2 && display->seriesMode == kSeriesBoth;
    const bool secondOnly = eval.SeriesCount() >= 2 && display->seriesMode == kSeriesSecond;
    const Arry* series[2] = {};
    int32_t quantities[2] = {};
    int32_t count = 0;
    // With both series shown i runs over 0 and 1, with the second only it is just 1, and in any
    // other mode just 0.
    for (int32_t i = secondOnly ? 1 : 0; i < (two || secondOnly ? 2 : 1); ++i) {
        const Arry& a = simulation ? eval.model[i] : (i == 0 ? eval.derived.Y : eval.derived.Z);
        if (a.NumDims() == 0) continue;
        series[count] = &a;
        // The quantity is looked up by the series number i, not by count: the second series alone
        // lands in slot 0 but keeps its own quantity.
        quantities[count] = QuantityOf(eval, display->selector, i);
        ++count;
    }
    if (count == 0) return false;
    if (const char* error =
            CopyDisplayedDataToClipboard(GetHandle(), eval.derived.X, series, quantities, count,
                                         simulation, GetWindowText().c_str())) {
        ErrorBox("", error);
        return false;
    }
    // Added to the data set without emptying the clipboard, so the own format
    // stays as it was put.
    const std::string text = DisplayedDataText(PlainAxisTitle(AbscissaLabel()), eval.derived.X,
                                               series, quantities, count);
    // If this step fails the result is false, although the data set put there before is already on
    // the clipboard.
    if (const char* error = CopyTextToClipboard(GetHandle(), text.c_str(), false)) {
        ErrorBox("", error);
        return false;
    }
    return true;
}
