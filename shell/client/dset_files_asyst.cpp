// The client's ASYST files of data sets: their import and export.
#include "shell/client/dset_files.h"

#include "core/arrays/arry.h"
#include "datafiles/asyst_file.h"
#include "datafiles/dialogs/bin_format_dialog.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/dialogs/text_import.h"
#include "datafiles/import_target.h"
#include "datafiles/random_file.h"
#include "shell/client/dset_files_p.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace win;

namespace {

// Moves data sets between the client and two kinds of files: ASYST files in both directions, raw
// binary files inwards only. Both imports first fill local arrays from an open handle, then detach
// the file, and only then let AssignImportedDataSet put the arrays into the set that `target`
// points at. They answer null when done, an empty string when the import ends without a message,
// and otherwise the error text. The export runs the other way and writes each usable set's arrays
// as consecutive fields.
constexpr const char* kCancelled = "Import abgebrochen!";

} // namespace

// Reads up to three neighbouring fields as X, Y and Z. A file with fewer leaves the later arrays
// empty, and these are passed on as null.
const char* DsetFiles::ImportAsystFile(int32_t handle, ImportTarget& target) {
    AsystDataFile file;
    if (const char* error = file.OpenHandle(handle)) return error;
    const int32_t fields = file.FieldCount();
    int32_t first = 0;
    if (fields >= 3) {
        // The choice counts from 1 and stops at fields - 1, so at least one field follows the
        // first. With 5 fields and choice 4, `first` is 3: fields 3 and 4 become X and Y, and Z
        // stays empty.
        int32_t choice = 1;
        IntInputDialog dialog(&client_, "ASYST-Datei importieren",
                              "Ab welchem Datenfeld soll gelesen werden?", &choice, 1, fields - 1,
                              7710);
        if (dialog.RunModal() != IDOK) {
            file.Detach();
            return "";
        }
        first = choice - 1;
    }
    Arry a, b, z;
    const char* error = file.ReadField(first, a);
    if (!error && first + 1 < fields) error = file.ReadField(first + 1, b);
    if (!error && first + 2 < fields) error = file.ReadField(first + 2, z);
    char comment[kAsystCommentSize + 1] = {};
    if (!error && file.CommentCount() > 0) file.ReadComment(0, comment);
    // Detaching before the error is looked at serves the good and the failed read alike; the
    // arrays and the comment are local by now.
    file.Detach();
    if (error) return error;
    const int32_t index = SelectTargetDataSet(*this, target.index, &target.options);
    if (index < 0) {
        target.index = index;
        return "";
    }
    target.index = index;
    const bool withZ = z.NumDims() > 0;
    // Without a third field the user is asked about the Z array of the chosen set; a refusal ends
    // the import before anything is assigned.
    if (!withZ && !AskDeleteZArray(*this, index, true)) return kCancelled;
    if (!AssignImportedDataSet(*this, target, &a, b.NumDims() ? &b : nullptr, withZ ? &z : nullptr,
                               0, true, false, &target.options))
        return "";
    SetDataSetTexts(target.index, comment, target.fileName.Text());
    // Moved on only after a set was stored, so that a following import with the same target starts
    // at the next index.
    target.index += 1;
    target.count += 1;
    return nullptr;
}

// Reads one array from a raw file and stores it as X, Y or Z of a set. The format comes from
// `given` or, without one, from the last confirmed dialog.
const char* DsetFiles::ImportBinaryData(int32_t handle, ImportTarget& target,
                                        BinImportFormat* given) {
    static BinImportFormat remembered = DefaultBinImportFormat;
    BinImportFormat format = given ? *given : remembered;
    RandomImport file;
    if (const char* error = file.Attach(handle)) return error;
    const int64_t length = file.Length();
    // A negative type is the complement of the real one and means that no dialog is wanted: -3
    // becomes 2. This path leaves `remembered` as it was.
    if (format.elementType < 0) {
        format.elementType = ~format.elementType;
    } else {
        if (RunBinFmtDialog(&client_, &format, length, target.fileName.Text()) != 1) {
            file.Detach();
            return "";
        }
        remembered = format;
    }
    if (given) *given = format;
    Arry values;
    // A long read (above the size at which the text import shows its progress)
    // shows its progress and can be cancelled; one beyond the bound is refused
    // by the reader before a window comes up.
    std::unique_ptr<SimpleProgressDialog> progress;
    if (file.Seek(format.offset) >= 0) {
        const int32_t type = format.elementType < 0 ? ~format.elementType : format.elementType;
        const int64_t planned = file.PlannedValues(type, format.count, format.gap);
        // The size counts the bytes passed over, gaps included: 1000 values of 4 bytes with a gap
        // of 4 make 8000. A negative gap counts as 0.
        if (planned <= BinaryReadBound() &&
            planned * (ElementTypeSize(type) + std::max(format.gap, 0)) > kTextProgressBytes) {
            progress =
                std::make_unique<SimpleProgressDialog>(&client_, 0, "Binärdatei importieren");
            progress->CheckAlive();
        }
    }
    const char* error = file.ReadArray(values, format, progress.get());
    if (progress && !progress->IsCancelled()) progress->Destroy(IDOK);
    progress.reset();
    file.Detach();
    if (error == kBinaryReadCancelled) return "";
    if (error) return error;
    // An empty read is no error: nothing is stored, and index and count stay as they are.
    if (values.NumDims() == 0) return nullptr;
    // Just one of the three pointers is set: field 0 gives X, 2 gives Z, and any other value Y.
    const Arry* x = format.targetField == 0 ? &values : nullptr;
    const Arry* z = format.targetField == 2 ? &values : nullptr;
    const Arry* y = !x && !z ? &values : nullptr;
    if (!AssignImportedDataSet(*this, target, x, y, z, 0, true, true, &target.options)) return "";
    const int32_t type = format.elementType < 0 ? ~format.elementType : format.elementType;
    const char* typeName = ElementTypeName(type);
    char name[81];
    // The distance in the name runs from one value's start to the next: 4 bytes with a gap of 2
    // give 6.
    std::snprintf(name, sizeof name, "Binärimport @ %d, Typ %s, Abstand %d", format.offset,
                  typeName ? typeName : "?", ElementTypeSize(type) + format.gap);
    SetDataSetTexts(target.index, name, target.fileName.Text());
    target.index += 1;
    target.count += 1;
    return nullptr;
}

// Writes the listed sets into one file under a common comment, which the dialog suggests from the
// first set's name.
bool DsetFiles::ExportAsyst(const std::vector<int32_t>& list) {
    if (list.empty()) return false;
    importData.SetDefaultExtension("dat");
    importData.SetFilterIndex(2);
    importData.SetFileType(kFileTypeAsyst);
    importData.StripForeignExtension();
    char line[kCommentLineWidth] = {};
    CopyLine(line, client_.At(list[0]) ? client_.At(list[0])->Name() : "");
    CmntCheck note{-1, "Hinweis: Nur der aktuelle Datenausschnitt wird gespeichert!"};
    CmntDialog comment(&client_, line, &note, nullptr);
    std::unique_ptr<DataFile> object = importData.CreateDataFile(
        3 | kSelectOpenNow, "Datensatz nach Asyst exportieren (*.DAT)", &comment);
    auto* file = dynamic_cast<AsystDataFile*>(object.get());
    if (!file) return false;
    if (list.size() == 1) client_.RenameDataSet(list[0], line);
    // A file that already holds two comments keeps its header; only comment 0 is then replaced.
    if (file->CommentCount() < 2) {
        file->InitHeader(2);
        file->WriteComment(1, "(Exportiert aus Velquo/Win)");
    }
    file->WriteComment(0, line);
    const char* error = nullptr;
    bool skipped = false;
    // Remembers the sets that were written, since their marks may change only once the file has
    // closed without an error.
    std::vector<int32_t> written;
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        if (!set || set->X.NumDims() == 0 || set->Y.NumDims() == 0) {
            skipped = true;
            continue;
        }
        // Views on the set's arrays: the section shown is what the file gets.
        Arry arrays[3];
        arrays[0].AssignFrom(set->X, kArryShare);
        arrays[1].AssignFrom(set->Y, kArryShare);
        const bool withZ = set->HasZ();
        if (withZ) arrays[2].AssignFrom(set->Z, kArryShare);
        error = file->WriteFields(withZ ? 3 : 2, arrays);
        if (error) break;
        written.push_back(n);
    }
    std::string text = error ? error : "";
    // The file is closed after a failed write too, but the earlier error keeps precedence over one
    // from closing.
    if (const char* e = file->Close(true); e && text.empty()) text = e;
    if (text.empty()) {
        for (int32_t n : written)
            client_.MarkDataSet(n, false);
        // Skipped sets leave a message and so the answer false, although the others are in the
        // file.
        if (skipped) text = "Nicht alle Datensätze konnten geschrieben werden!";
    }
    if (!text.empty()) importData.ShowErrorCaption(text.c_str(), "Fehler beim Schreiben der Datei");
    return text.empty();
}
