// Evaluations and references through files and the clipboard.
#include "optics/evaluation_transfer.h"

#include "datafiles/file_errors.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "optics/dat_ldr.h"
#include "optics/evaluation_file.h"
#include "optics/optics_records.h"
#include "optics/optics_types.h"

#include <climits>
#include <functional>

namespace {

// Writes a new container through `write`; the file at `path` is replaced only
// when everything was written and the container was finished.
template <class Write>
const char* WriteNewFile(const char* path, const char* description, Write write,
                         const std::function<bool(DataFile&)>& confirm = {}) {
    XtdDataFile file;
    if (const char* error = file.CreateFile(path, 0, description, true)) return error;
    // An empty `confirm` is skipped. It is asked after the replacement is opened and before
    // `write` runs, so a refusal discards a container that holds no records yet. The returned ""
    // is not null: callers must treat it as not saved, with no error text to show.
    if (confirm && !confirm(file)) {
        file.AbandonReplacement();
        file.Close(false);
        return "";
    }
    if (const char* error = write(file)) {
        // Writers close on their own errors; the others leave the file open.
        file.AbortWrite();
        return error;
    }
    // The finish step can fail too, so its error text is the result of the whole write, and null
    // here is the only success.
    return file.Close(true);
}

// The number of records of a type in a file; -1 and *error when it cannot be
// opened.
int32_t CountRecords(const char* path, uint16_t type, const char** error) {
    XtdDataFile file;
    if (const char* e = file.OpenFile(path, false)) {
        if (error) *error = e;
        return -1;
    }
    const int32_t count = file.CountEntries(type);
    file.Close(false);
    return count;
}

// Copies the text into the loader and yields 0, which callers return directly as "no bits read";
// the bool functions compare it with 0 to get false.
int32_t Fail(DatLdr& loader, const char* error) {
    loader.message = NewStr::NewStrCopy(error);
    return 0;
}

} // namespace

// The evaluation name in `parts` also becomes the container's description. `parts` is not const
// because WriteEvaluation refreshes its settings during the save.
const char* SaveEvaluationFile(const char* path, OpticsEvaluation& eval, EvaluationParts& parts,
                               const std::function<bool(DataFile&)>& confirm) {
    return WriteNewFile(
        path, parts.name, [&](xdfile& file) { return WriteEvaluation(file, eval, parts); },
        confirm);
}

const char* ExportReferenceFile(const char* path, const Arry* const arrays[3],
                                const char* description) {
    return WriteNewFile(path, description, [&](xdfile& file) {
        return WriteOpticsReference(file, arrays, description);
    });
}

int32_t CountEvaluationRecords(const char* path, const char** error) {
    return CountRecords(path, kXdfOptics, error);
}

int32_t LoadEvaluationFile(const char* path, DatLdr& loader, int32_t mode, int32_t index,
                           EvaluationParts& parts) {
    XtdDataFile file;
    if (const char* error = file.OpenFile(path, false)) return Fail(loader, error);
    if (file.CountEntries(kXdfOptics) == 0) {
        file.Close(false);
        return Fail(loader, FileErrorText(kFileUnknownObject));
    }
    // ReadEvaluation takes -1 as the container's current entry, so a negative index is turned into
    // 0 here to mean the first evaluation.
    const int32_t result = ReadEvaluation(file, loader, index < 0 ? 0 : index, mode, parts);
    file.Close(false);
    // Runs after the read because only then is it known whether a file name was stored with the
    // reference; a stored name is kept.
    if ((result & kLoadedSubstrate) && parts.substrateFile.IsEmpty())
        parts.substrateFile = NewStr::NewStrCopy(path);
    return result;
}

// With quantity names A and B and the caption C, model curves give "A, B Modell zu C" and measured
// ones "A, B C". A null caption leaves the separator at the end.
std::string DisplayedDataName(const int32_t* quantities, int32_t count, bool model,
                              const char* caption) {
    std::string name;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) name += ", ";
        name += OpticsQuantityName(quantities[i]);
    }
    name += model ? " Modell zu " : " ";
    name += caption ? caption : "";
    // One place of the description field stays free for the terminating null.
    if (name.size() > kXdfDescriptionSize - 1) name.resize(kXdfDescriptionSize - 1);
    return name;
}

const char* CopyDisplayedDataToClipboard(win::HWND window, const Arry& x, const Arry* const* series,
                                         const int32_t* quantities, int32_t count, bool model,
                                         const char* caption) {
    if (count < 1 || count > 2) return kClipNoDataText;
    // The abscissa takes the first slot, which leaves room for two series. With one series the
    // third slot is null and count + 1 passes 2 arrays, with two it passes 3.
    const Arry* const arrays[3] = {&x, series[0], count > 1 ? series[1] : nullptr};
    const std::string name = DisplayedDataName(quantities, count, model, caption);
    XtdClipbdFile clip;
    if (const char* error = clip.WriteDataSetArrays(arrays, count + 1, 0, name.c_str(), 0))
        return error;
    return clip.CopyToClipboard(window, nullptr, kClipDataSet);
}

int32_t CountDataSetRecords(const char* path, const char** error) {
    return CountRecords(path, kXdfDataSet, error);
}

bool LoadDataSetFile(const char* path, DatLdr& loader, int32_t index) {
    XtdDataFile file;
    if (const char* error = file.OpenFile(path, false)) return Fail(loader, error) != 0;
    // Only -1 is mapped to the first record, unlike the test for any negative index in
    // LoadEvaluationFile. Other negative values carry kDataSetObjectIndex and must pass unchanged:
    // 0x80000002 reads data-set object 2.
    const bool read = ReadMeasurementDataSet(file, loader, index == -1 ? 0 : index, true);
    file.Close(false);
    return read;
}

const char* IdentifyDroppedObject(const char* path, int32_t entry, uint16_t* type,
                                  int32_t* ordinal) {
    XtdDataFile file;
    if (const char* error = file.OpenFile(path, false)) return error;
    *type = file.GetEntryType(entry);
    *ordinal = entry < 0 ? -1 : file.GetTypeOrdinal(entry, *type);
    file.Close(false);
    // After a successful open, `type` and `ordinal` are set even when this returns the index
    // error; after a failed open they are untouched.
    return *ordinal < 0 || *type == kXdfEmpty ? kBadObjectIndexText : nullptr;
}

const char* CopyEvaluationToClipboard(win::HWND window, OpticsEvaluation& eval,
                                      EvaluationParts& parts) {
    XtdClipbdFile clip;
    if (const char* error = WriteEvaluation(clip, eval, parts)) return error;
    return clip.CopyToClipboard(window, nullptr, kClipOptics);
}

// Uses the same clipboard format as a whole evaluation, so CountClipboardEvaluations and
// PasteEvaluation find the layer as an ordinary evaluation record.
const char* CopyLayerToClipboard(win::HWND window, const OpticsEvaluation& eval,
                                 const OpticLayer& layer, EvaluationParts& parts) {
    XtdClipbdFile clip;
    if (const char* error = WriteLayerDefinition(clip, eval, layer, parts)) return error;
    return clip.CopyToClipboard(window, nullptr, kClipOptics);
}

int32_t CountClipboardEvaluations(win::HWND window) {
    XtdClipbdFile clip(window, kClipOptics);
    if (!clip.IsOpen()) return 0;
    return clip.CountEntries(kXdfOptics);
}

int32_t PasteEvaluation(win::HWND window, DatLdr& loader, int32_t mode, int32_t index,
                        EvaluationParts& parts) {
    XtdClipbdFile clip(window, kClipOptics);
    // The entries are counted only in an open container; an unreadable clipboard and one without
    // evaluations give the same message.
    if (!clip.IsOpen() || clip.CountEntries(kXdfOptics) == 0)
        return Fail(loader, kNoSuitableFormatText);
    return ReadEvaluation(clip, loader, index < 0 ? 0 : index, mode, parts);
}

bool ClipboardHasDataSet(win::HWND window) {
    const int32_t format = FindClipboardFormat();
    // This test must match the one in PasteMeasurementDataSet, otherwise a paste could be offered
    // that then fails, or the reverse.
    if (format < 0 || !(format == kClipDataSetObject || ClipFormatProvides(format, kClipDataSet)))
        return false;
    XtdClipbdFile clip(window, format);
    return clip.IsOpen();
}

bool PasteMeasurementDataSet(win::HWND window, DatLdr& loader) {
    const int32_t format = FindClipboardFormat();
    const bool object = format == kClipDataSetObject;
    if (format < 0 || !(object || ClipFormatProvides(format, kClipDataSet)))
        return Fail(loader, kNoSuitableFormatText) != 0;
    XtdClipbdFile clip(window, format);
    if (!clip.IsOpen()) return Fail(loader, kNoSuitableFormatText) != 0;
    // INT32_MIN is the object bit with ordinal 0, so it selects the first data-set object; plain 0
    // selects the first data-set record.
    return ReadMeasurementDataSet(clip, loader, object ? INT32_MIN : 0, true);
}
