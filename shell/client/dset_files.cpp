// The client's files of data sets: import by file kind, the load and import
// commands, saving into XDF containers, the text, ASYST and workbook exports, and
// the lists of the data files and folders used last.
#include "shell/client/dset_files.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "platform/qt/menu_descr.h"

#include "platform/files/native_path.h"
#include "shell/docwin/dmdi_child.h"

#include "core/strings/one_line_name.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/asyst_file.h"
#include "datafiles/dialogs/bin_format_dialog.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/import_files.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "datafiles/dialogs/sheet_split.h"
#include "datafiles/dialogs/text_import.h"
#include "datafiles/dialogs/text_import_dialog.h"
#include "datafiles/excelio/calc_app.h"
#include "datafiles/excelio/cell_questions_dialogs.h"
#include "datafiles/excelio/office_start_dialog.h"
#include "datafiles/excelio/sheet_exchange.h"
#include "datafiles/excelio/sheet_import.h"
#include "datafiles/file_errors.h"
#include "datafiles/file_handles.h"
#include "datafiles/iv_file.h"
#include "datafiles/path_names.h"
#include "datafiles/random_file.h"
#include "datafiles/sheet_range_options.h"
#include "datafiles/text_format.h"
#include "datafiles/unknown_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/image_formats.h"
#include "image/io/raw_file.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "platform/qt/win_types.h"
#include "shell/client/dset_commands.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_windows.h"
#include "shell/client/dset_edits.h"
#include "shell/client/dset_files_p.h"
#include "shell/shell_messages.h"
#include "shell/frame/dec_mdi_frame.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/auto_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/settings/profile_key.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace win;

namespace {

// F1 in the question which set a read fills: the part on the target set.
constexpr int32_t kReadTargetHelp = 7702;

// The pairs of shown text and patterns are split by '|'. This is the load dialog's list, which
// SaveDataSetFile swaps for kXdfFilter while it asks for the file to write.
constexpr const char* kDataFileFilter =
    "Daten-Files (*.xdf)|*.xdf|Diagrammdateien (*.dgm)|*.dgm|Textdateien (*.txt, *.asc, "
    "*.csv)|*.txt;*.asc;*.csv|Excel Arbeitsmappen (*.xls, *.xlsx)|*.xls;*.xlsx|Import-Formate "
    "(*.dat)|*.dat|Alle Dateien (*.*)|*.*|";
constexpr const char* kXdfFilter = "Daten-Files (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";
// The image entry's patterns are those of the image formats a data set imports,
// packed FITS files included.
const std::string kImportFilter =
    "Textdateien (*.txt, *.asc, *.csv)|*.txt;*.asc;*.csv|Import-Formate (*.dat)|*.dat|"
    "Transmission (*.trn)|*.trn|Excel Arbeitsmappe (*.xls, *.xlsx)|*.xls;*.xlsx|Bilddateien "
    "(*.bmp, *.png, *.jpg, *.tif, *.avi, *.dim)|" +
    ImageFilterPatterns({ImageFormatId::kBmp, ImageFormatId::kPng, ImageFormatId::kJpeg,
                         ImageFormatId::kTiff, ImageFormatId::kFits, ImageFormatId::kAvi},
                        PatternOrder::kListed, true) +
    ";*.dim|Daten-Files (*.xdf)|*.xdf|Alle Dateien (*.*)|*.*|";
constexpr const char* kProjectFilter = "Projektdateien (*.dpr)|*.dpr|Alle Dateien (*.*)|*.*|";

constexpr const char* kUnknownKind = "Kann Dateiformat nicht erkennen!";
constexpr const char* kNoDataSets = "Die Datei enthält keine geeigneten Datensätze!";
constexpr const char* kComplexData = "Komplexe Daten können hier nicht gelesen werden!";
// The caption of the spreadsheet import's messages, from the menu and from a drop.
constexpr const char* kExcelImportCaption = "Excel-Import";
constexpr const char* kLoadTitle = "Datensatz laden (*.xdf)";
// The project kind word of XDF containers, masked with 0xFFFFFF00.
constexpr uint32_t kProjectKindWord = 0x50726A00;

// The save mode of a save index of the command language: ask whether to append
// or overwrite, overwrite, append to an existing file (else create).
uint32_t SaveModeOf(int32_t index) {
    // Index 0 gives mode 3 (ask), 1 gives 1 (overwrite) and 2 gives 4 (append). ReqSaveDataSet
    // handles index 3 itself before it gets here; the exports take it as asking.
    static const uint32_t modes[4] = {3, 1, 4, 3};
    // The clamp keeps the table access in range for numbers that come from a command: -1 acts like
    // 0 and 7 like 3.
    return modes[std::clamp(index, 0, 3)];
}

// Pick option: the records to read are chosen already, no list dialog.
constexpr int32_t kPickChosen = 2;

// The result points into the given path and lives only as long as that text. Both separators
// count, so "C:\data/run.xdf" gives "run.xdf", and a path that ends in a separator gives an empty
// text. The path must not be null.
const char* FilePart(const char* path) {
    const char* part = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    return part;
}

} // namespace

// Kind 0 is the list for loading, 1 XDF files alone, 2 the imports and 3 projects; any other
// number falls back to all files. Only the list is replaced here, so a caller that swaps it for
// one dialog has to put the former one back.
void SetFileDialogFilter(FileDialogData& data, int32_t kind) {
    switch (kind) {
    case 0:
        data.SetFilter(kDataFileFilter);
        break;
    case 1:
        data.SetFilter(kXdfFilter);
        break;
    case 2:
        // SetFilterIndex counts the pairs of this filter from 1: 1 is text, 2 the *.dat formats, 4
        // workbooks and 7 all files. A pair added or moved in the constant shifts the numbers used
        // throughout the import commands.
        data.SetFilter(kImportFilter.c_str());
        break;
    case 3:
        data.SetFilter(kProjectFilter);
        break;
    default:
        data.SetFilter("Alle Dateien (*.*)|*.*|");
        break;
    }
}

// Two dialog records are set up because they are used side by side: importData for foreign formats
// and dataFileData for XDF files. Each has its own filter and name, so choosing a text file does
// not change where the next XDF dialog starts.
DsetFiles::DsetFiles(Velquo& client)
    : recentFiles(kExitCommand, kRecentFileBase), recentDirs(0, kRecentDirBase),
      recentProjects(-shell::CM_RECENTPROJECTS, kRecentProjectBase), client_(client) {
    importData.SetParent(&client);
    SetFileDialogFilter(importData, 2);
    dataFileData.SetParent(&client);
    SetFileDialogFilter(dataFileData, 0);
    dataFileData.SetDefaultExtension("xdf");
    recentFiles.AddExtraItem("Bereinigen");
    recentDirs.SetPopup("Ver&zeichnisse", "&Suchen", 0);
    recentDirs.AddExtraItem("S&ortieren");
    recentDirs.AddExtraItem("Be&reinigen");
    // The client's lists sit in its own section, the folders behind the item that
    // runs command files.
    recentFiles.Load(std::unique_ptr<ProfileKey>(GetProfileKey(&client, "Client", nullptr)),
                     "MRU%dFile", 10, 1024);
    recentDirs.Load(std::unique_ptr<ProfileKey>(GetProfileKey(&client, "Client", nullptr)),
                    "MRU%dDir", 20, 1024);
    recentDirs.SetAnchor(-7181, 0);
    recentProjects.AddExtraItem("Be&reinigen");
    recentProjects.SetAnchor(-shell::CM_RECENTPROJECTS, -1);
    recentProjects.Load(std::unique_ptr<ProfileKey>(GetProfileKey(&client, "Client", nullptr)),
                        "MRU%dPrj", 10, 1024);
}

// --- ImportHost --------------------------------------------------------------------

int32_t DsetFiles::DataSetCount() {
    return client_.Count();
}
DSetList* DsetFiles::DataSetAt(int32_t index) {
    return client_.At(index);
}
bool DsetFiles::EnsureDataSet(int32_t index) {
    return client_.EnsureDataSet(index);
}
bool DsetFiles::FreeDataSetAt(int32_t index) {
    return client_.MakeEmptyDataSet(index);
}
// A negative read target, meaning that none is set, becomes set 0.
int32_t DsetFiles::CurrentTarget() {
    return std::max(client_.ReadTarget(), 0);
}

// The number counts from 1, as the dialog shows it. The overwrite choice goes in as the state of
// the check box and comes back from it; on a cancel both arguments keep their values and the
// answer is false.
bool DsetFiles::AskTargetIndex(int32_t& number, int32_t max, bool& overwrite) {
    InputDlgSpec spec;
    spec.Init("Datensatzauswahl", "Zieldatensatz für die Leseoperation:", kReadTargetHelp,
              "&Vorhandene Daten überschreiben (statt Datensatz einzufügen)\n  Achtung: Ersetzt "
              "auch referenzierte Daten!",
              overwrite);
    // The upper limit is raised to at least 1, because std::clamp needs a range whose ends are in
    // order; with max 0 the dialog offers just the number 1.
    int32_t value = std::clamp(number, 1, std::max(max, 1));
    IntInputDialog dialog(&client_, &spec, &value, 1, std::max(max, 1));
    if (dialog.RunModal() != IDOK) return false;
    number = value;
    overwrite = (spec.flags & kInputOptionChecked) != 0;
    return true;
}

// Returns the number, counted from 0, of a set that is ready to be filled, or -1 after a cancel or
// when the set could not be made. Flag 1 allows numbers past the last set, flag 2 shows the check
// box even without options, and flag 4 chooses the start of a sequence.
int32_t DsetFiles::SelectImportTarget(const char* prompt, int32_t start, int32_t flags,
                                      int32_t* options) {
    constexpr int32_t kOptionBit = 8;
    const int32_t count = client_.Count();
    // Flag 4: the choice of the first of several sets to read. Its box asks
    // whether the further sets keep their former spacing (options bit 8, not
    // remembered here); there is nothing to overwrite or insert then.
    const bool sequence = (flags & 4) != 0;
    const bool withBox = options || (flags & 2);
    // The caller's options come first for the state of the box. Without them the choice remembered
    // in overwriteTarget is used, except for a sequence, where the box has another meaning and
    // starts empty.
    bool checked = options ? (*options & kOptionBit) != 0 : !sequence && overwriteTarget;
    // With 5 sets, flag 1 allows the numbers 1 to 3005; without it the choice ends at 5.
    const int32_t max = (flags & 1) ? count + 3000 : count;
    // start counts from 0 and the shown number from 1, so start 2 proposes 3. A negative start
    // proposes the active set.
    int32_t value = start < 0 ? client_.ActiveDataSet() + 1 : start + 1;
    // A proposal past the last set goes back to 1, even where flag 1 would accept the higher
    // number; new sets are made only when the user types such a number.
    if (value > count) value = 1;
    InputDlgSpec spec;
    const char* option =
        !withBox   ? nullptr
        : sequence ? "Weitere Datensätze in der bisherigen Abfolge (statt aufeinanderfolgend)"
                   : "&Vorhandene Daten überschreiben (statt Datensatz einzufügen)\n  "
                     "Achtung: Ersetzt auch referenzierte Daten!";
    spec.Init("Datensatzauswahl", prompt, kReadTargetHelp, option, checked);
    value = std::clamp(value, 1, std::max(max, 1));
    IntInputDialog dialog(&client_, &spec, &value, 1, std::max(max, 1));
    if (dialog.RunModal() != IDOK) return -1;
    if (withBox) {
        checked = (spec.flags & kInputOptionChecked) != 0;
        // Only bit 8 is rewritten; the other option bits belong to the caller and pass through
        // unchanged.
        if (options) *options = checked ? (*options | kOptionBit) : (*options & ~kOptionBit);
        // The remembered choice is left alone for a sequence, as its box asks about spacing and
        // not about overwriting.
        if (!sequence) overwriteTarget = checked;
    }
    // Without a box nobody was asked about inserting, so an existing set is taken as it stands.
    const bool overwrite = !withBox || sequence || checked;
    const int32_t n = value - 1;
    // With 5 sets, the number 8 gives n = 7, which does not exist yet and is made by
    // EnsureDataSet. Number 3 gives n = 2: it is used directly when overwriting, otherwise one set
    // is inserted at 2 and takes the data.
    const bool made = n >= client_.Count() ? client_.EnsureDataSet(n)
                      : !overwrite         ? client_.InsertDataSets(n, 1)
                                           : true;
    if (!made) {
        ErrorBox(&client_, "Kann Datensatz nicht erzeugen!");
        return -1;
    }
    return n;
}

int32_t DsetFiles::AskYesNoCancel(const char* heading, const char* text) {
    return TitledMessageBox(&client_, text, heading, MB_YESNOCANCEL | MB_ICONQUESTION);
}

void DsetFiles::ShowError(const char* text) {
    ErrorBox(&client_, text);
}
void DsetFiles::DataSetCreationError(const char* text) {
    dsets::CreationError(client_, text);
}
void DsetFiles::RefreshDataSetViews(int32_t index) {
    dsets::RefreshViews(client_, index);
}
void DsetFiles::MarkDataSet(int32_t index, bool changed) {
    client_.MarkDataSet(index, changed);
}

void DsetFiles::PropagateDataSet(int32_t index, int32_t) {
    client_.SetDataChanged(true);
    client_.DataSetChangedKeepMark(index, true);
}

// A number without a set is passed over. An empty name leaves the set's present name and its
// kSetRenamed flag alone, while the source and the flags for new and modified are set in either
// case.
void DsetFiles::SetDataSetTexts(int32_t index, const char* name, const char* source) {
    VelquoData* set = client_.At(index);
    if (!set) return;
    set->SetFlag(true, kSetNew | kSetModified);
    if (name && *name) {
        client_.RenameDataSet(index, name);
        // The flag lasts for one change report: the import commands clear it on the whole chain
        // after NotifyDataSetsChanged.
        set->SetFlag(true, kSetRenamed);
    }
    set->SetSource(source);
}

// --- Import by file kind ----------------------------------------------------------

void DsetFiles::NameImportedDataSet(ImportTarget& target, const char* name, const char* extra,
                                    bool withFile) {
    // A header line's tabs and line ends would show as boxes in the set's name,
    // window titles and menus: they become blanks.
    std::string text = OneLineName(name ? name : "");
    const char* file = target.fileName.Text();
    // The file part is left out when the caller does not want it or the target has no name; the
    // test on file also keeps a null pointer from FilePart.
    const std::string part = withFile && file && *file ? FilePart(file) : "";
    const bool haveExtra = extra && *extra;
    // The name "Probe" from "/d/run.dat" with the extra "Kanal 2" becomes "Probe (run.dat, Kanal
    // 2)". With only one of the two the comma goes, and with neither the brackets go as well.
    if (!part.empty() || haveExtra) {
        text += " (" + part;
        if (!part.empty() && haveExtra) text += ", ";
        if (haveExtra) text += extra;
        text += ")";
    }
    // The source is the full file name, not the short part shown in the brackets, because it
    // serves to find the file again.
    SetDataSetTexts(target.index, text.c_str(), file);
    // The target moves on to the next set, so a reader that finds several sets in a file calls
    // this once after filling each of them and they land one behind the other.
    target.index += 1;
    target.count += 1;
}

// Opens the file, lets UnknownFile find its kind from the handle and name, and hands it to the
// reader for that kind. A reader answers null for success, an empty text for an end without a
// message, or an error text. The result is target.count, which runs on when one target serves
// several files; target.index is -2 after a cancel.
int32_t DsetFiles::ImportFile(int32_t mode, ImportTarget& target) {
    FileDialogData& dialog = mode == kImportModeLoad ? dataFileData : importData;
    const char* named = target.fileName.Text();
    const bool callerNamed = named && *named;
    // The copy lives until the method returns, so the text given to SetOverrideName does not
    // depend on what later happens to target.fileName.
    const std::string given = callerNamed ? named : "";
    const char* title = mode == kImportModeLoad ? kLoadTitle : "Datei-Import";
    if (callerNamed) {
        dialog.SetOverrideName(given.c_str());
    } else if (mode == kImportModeLoad) {
        // The dialog starts at the source of the target set, or of the active set when none is
        // given. The minimum keeps the number among the existing sets: with 3 sets and index 5 it
        // looks at set 2, and with no sets it is -1.
        const int32_t origin = std::min(target.index >= 0 ? target.index : client_.ActiveDataSet(),
                                        DataSetCount() - 1);
        if (VelquoData* set = client_.At(origin); set && !set->Source().empty())
            dialog.SetName(set->Source().c_str(), 0);
    } else {
        // All files are offered, since the kind is detected after opening and not taken from the
        // chosen filter.
        dialog.SetFilterIndex(7);
    }
    ImportFileError openError;
    const int32_t handle = OpenImportFile(dialog, title, openError);
    // A failure without a text is a cancel and sets the index to -2, which ends the loop in
    // ImportFiles. A failure with a text is shown here and leaves the index, so that loop goes on
    // with the next file.
    if (handle <= 0) {
        if (!openError.text) {
            target.index = -2;
            return target.count;
        }
        FileErrorBox(&client_, dialog.GetName(), openError.text,
                     openError.caption ? openError.caption : "Fehler beim Öffnen der Datei", 0);
        return target.count;
    }
    const std::string fileName = dialog.GetName();
    // The chosen name has to reach the target before any reader runs: the workbook and image
    // readers get no handle and take the file from there, and the set names and sources are built
    // from it.
    if (!callerNamed) target.fileName = NewStr::NewStrCopy(fileName.c_str());

    UnknownFile probe;
    const FileKindInfo info = probe.Detect(handle, fileName.c_str());
    // The lowest byte does not count, so a container whose word is 0x50726A01 is a project just as
    // one with 0x50726A00 is.
    const bool project =
        info.kind == kKindXdf && (uint32_t(info.value) & 0xFFFFFF00u) == kProjectKindWord;
    // A file named by the caller did not come through the matching dialog, so its name is stored
    // in the record that fits its kind. A project container changes neither of them.
    if (callerNamed && info.kind == kKindXdf && !project)
        dataFileData.SetName(fileName.c_str(), 0);
    else if (callerNamed && info.kind != kKindXdf)
        importData.SetName(fileName.c_str(), 0);

    const char* error = nullptr;
    // Holds error texts past the life of the reader or file object they may belong to; error then
    // points at this copy until the box below is shown.
    std::string errorCopy;
    const char* caption = "Fehler";
    {
        // The hourglass lasts to the end of this block, so it is gone before the error box opens.
        dsets::BusyCursor busy;
        switch (FileKindGroup(info.kind)) {
        case kKindUnknown:
        case kKindDataHeader: {
            DataFile file;
            file.Attach(handle);
            // The file object only borrows the handle: Detach takes it back, and the handle is
            // closed once at the end of the method. A non-empty answer here is not shown but leads
            // to the next attempts; null or an empty text ends the import.
            const char* instrument = ImportInstrumentFile(file, target, *this);
            file.Detach();
            // Not an instrument file: a camera RAW file (which carries no signature
            // the probe knows) is read as an image, anything else shows in the
            // binary-format dialog.
            if (instrument && *instrument) {
                // The image attempt is made only for a wholly unknown kind. A file with a data
                // header that the instrument reader refuses goes straight to the binary import.
                if (info.kind == kKindUnknown && CountRawImages(fileName.c_str()) > 0) {
                    error = ImportImageFile(target, 8);
                    if (error) errorCopy = error;
                    error = error ? errorCopy.c_str() : nullptr;
                } else {
                    error = ImportBinaryData(handle, target);
                }
            }
            break;
        }
        case kKindXdf:
            // Only the load command reads the data sets out of a project container; the other
            // modes refuse it before the container is opened.
            if (mode != kImportModeLoad && project) {
                // Projects are opened by the project commands; reading one here
                // would lose its windows.
                error = "Objekte dieses Typs können nicht in Datensätze geladen werden!";
                break;
            }
            {
                xdfile file;
                error = file.OpenHandle(handle, false);
                if (!error) error = ReadXdfDataSets(file, target);
                // The text is copied while the container still exists, since the pointer may refer
                // to its memory; after the block error points at the copy.
                if (error) errorCopy = error;
                file.Detach();
                if (error) error = errorCopy.c_str();
            }
            break;
        case kKindAsyst:
            error = ImportAsystFile(handle, target);
            break;
        case kKindSpreadsheet:
            ::close(handle);
            // The handle is closed first, because this import works from the file name in the
            // target and not from an open descriptor.
            error = ImportSpreadsheet(target);
            if (error) errorCopy = error;
            error = error ? errorCopy.c_str() : nullptr;
            break;
        case kKindText:
            error = ImportTextData(handle, target, nullptr);
            break;
        case kKindImageGroup:
            error = ImportImageFile(target, 8);
            if (error) errorCopy = error;
            error = error ? errorCopy.c_str() : nullptr;
            break;
        default:
            error = kUnknownKind;
            break;
        }
    }
    // The workbook case has closed its handle already. Closing the same number again could hit a
    // descriptor that was opened in the meantime.
    if (FileKindGroup(info.kind) != kKindSpreadsheet) ::close(handle);
    // An empty text means that the reading ended without anything to report, such as a cancelled
    // choice of records, so no box appears.
    if (error && *error) FileErrorBox(&client_, fileName.c_str(), error, caption, 0);
    if (target.count > 0) AddRecentFile(fileName.c_str());
    return target.count;
}

// One target goes through all the files, so its index and count run on: two files with 2 and 3
// sets, read from index 4, fill the sets 4 to 8 and give 5. Views are told once at the end rather
// than after each file.
int32_t DsetFiles::ImportFiles(const std::vector<std::string>& names, int32_t index) {
    ImportTarget target;
    target.Init(nullptr);
    target.index = index;
    // Overwriting is fixed only when the caller names the first set; with a negative index the
    // question about the target stays open.
    if (index >= 0) target.options = kImportOverwrite;
    if (names.size() > 1) target.flags |= 1;
    for (const std::string& name : names) {
        target.fileName.Assign(name.c_str());
        ImportFile(kImportModeAuto, target);
        // A cancel ends the whole series. The sets read from earlier files stay and are still
        // reported below.
        if (target.index == -2) break;
    }
    if (target.count > 0) {
        client_.NotifyDataSetsChanged(false);
        // The rename flags are cleared after the notification, so they still stand while the
        // windows are being told of the change.
        client_.Chain().SetAllFlags(kSetRenamed, false);
    }
    return target.count;
}

// Gives null on success, an empty text after a cancel and otherwise the error. Records are read
// one at a time, so those before a failing record remain in their sets.
const char* DsetFiles::ReadXdfDataSets(xdfile& file, ImportTarget& target) {
    const int32_t count = file.CountEntries(kXdfDataSet);
    if (count <= 0) return kNoDataSets;
    std::vector<int32_t> records;
    // With this option the list dialog is left out and all records of the container are read in
    // their order.
    if (target.options & kPickChosen) {
        for (int32_t i = 0; i < count; ++i)
            records.push_back(i);
    } else {
        IndexList chosen;
        EnumListGenerator generator(count, 0, "Datensatz %d");
        ListSelDialog dialog(&client_, &chosen, &generator, FilePart(target.fileName.Text()),
                             "Datensätze, die aus der Datei gelesen werden sollen, aus&wählen:", 0,
                             0);
        if (dialog.RunModal() != IDOK) {
            // Two signals leave here: the index -2 stops a series of files, and the empty text
            // keeps ImportFile from showing an error box.
            target.index = -2;
            return "";
        }
        for (int32_t i = 0; i < chosen.Count(); ++i)
            records.push_back(chosen.At(i));
    }
    for (int32_t record : records) {
        // An index of -1 still means that no target has been chosen, so the loop goes on with it;
        // lower values mean a cancel, and the remaining records are left out without an error.
        if (target.index < -1) break;
        if (const char* error = ReadXdfDataSet(file, target, record)) return error;
    }
    return nullptr;
}

const char* DsetFiles::ReadXdfDataSet(xdfile& file, ImportTarget& target, int32_t record) {
    Arry* arrays[3] = {};
    char name[81] = {};
    const char* error = file.ReadDataSetArrays(record, arrays, -3, -1, name, nullptr);
    // The arrays are taken into ownership before the error is looked at, so that arrays already
    // made are freed when the reading fails halfway.
    std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                      std::unique_ptr<Arry>(arrays[1]),
                                      std::unique_ptr<Arry>(arrays[2])};
    if (error) return error;
    // Complex values are refused before a target is touched; one complex array among the three is
    // enough to refuse the record.
    for (const auto& a : owned)
        if (a && a->Type() == kArryComplex) return kComplexData;
    if (!AssignImportedDataSet(*this, target, owned[0].get(), owned[1].get(), owned[2].get(), 0,
                               false, true, &target.options))
        return target.index < 0 ? "" : nullptr;
    // A negative index from the caller has been replaced by the number of the filled set at this
    // point, so the texts go to the right set and the step after it moves on from there.
    SetDataSetTexts(target.index, name, target.fileName.Text());
    target.index += 1;
    target.count += 1;
    return nullptr;
}

// Record 0 lets the user choose from the list, a positive number picks one record counted from 1,
// and a negative number takes the last. The result is the number of sets read, which is 0 after a
// cancel, an error or for a set that does not exist.
int32_t DsetFiles::ReqOpenDataSet(int32_t n, const char* name, int32_t record) {
    VelquoData* set = client_.At(n);
    if (!set) return 0;
    // The name is looked for in a fixed order: the one given, then the set's source, then the last
    // name of the data-file dialog.
    std::string chosen = name && *name ? name : set->Source();
    if (chosen.empty()) chosen = dataFileData.GetName();
    if (!chosen.empty()) dataFileData.SetOverrideName(chosen.c_str());
    ImportFileError openError;
    const int32_t handle =
        OpenImportFile(dataFileData, "Datensatz aus Datei lesen (*.xdf)", openError);
    const std::string fileName = dataFileData.GetName();
    if (handle <= 0) {
        if (openError.text)
            FileErrorBox(&client_, fileName.c_str(), openError.text, openError.caption, 0);
        return 0;
    }
    ImportTarget target;
    target.Init(fileName.c_str());
    target.index = n;
    // Set n is named by the command, so its data are replaced and no question about inserting
    // comes up.
    target.options = kImportOverwrite;
    UnknownFile probe;
    const FileKindInfo info = probe.Detect(handle, fileName.c_str());
    std::string error;
    // The readers' texts are copied at once, since the file objects that may own them end with
    // their case. A null answer leaves the error empty.
    const auto keep = [&error](const char* text) {
        if (text) error = text;
    };
    switch (info.kind) {
    case kKindDataHeader: {
        DataFile file;
        file.Attach(handle);
        keep(ImportInstrumentFile(file, target, *this));
        file.Detach();
        break;
    }
    case kKindXdf: {
        xdfile file;
        if (const char* e = file.OpenHandle(handle, false)) {
            keep(e);
        } else if (record == 0) {
            keep(ReadXdfDataSets(file, target));
        } else {
            const int32_t count = file.CountEntries(kXdfDataSet);
            // In a file with 5 records, record 2 reads index 1 and record -1 reads index 4. Record
            // 6 gives index 5 and an empty file gives -1; both end in the message that there are
            // no suitable sets.
            const int32_t at = record > 0 ? record - 1 : count - 1;
            keep(at < 0 || at >= count ? kNoDataSets : ReadXdfDataSet(file, target, at));
        }
        file.Detach();
        client_.NotifyDataSetsChanged(false);
        client_.Chain().SetAllFlags(kSetRenamed, false);
        break;
    }
    case kKindAsyst:
        keep(ImportAsystFile(handle, target));
        break;
    default:
        // Image formats have several kinds of their own, so they are recognised by their group
        // here instead of by one case label.
        if (FileKindGroup(info.kind) == kKindImageGroup)
            keep(ImportImageFile(target, 8));
        else
            error = kUnknownKind;
        break;
    }
    ::close(handle);
    // A cancelled choice leaves the text empty and ends without a box.
    if (!error.empty()) FileErrorBox(&client_, fileName.c_str(), error.c_str(), "Fehler", 0);
    return target.count;
}

// Fills held with the file a request works on and passes it to the import dialog. The string
// belongs to the caller, who must keep it until the override name is taken back, as RequestImport
// does at its end. With useSource false only a given name counts.
void DsetFiles::PrepareRequestName(const VelquoData& set, const char* name, bool useSource,
                                   std::string& held) {
    held = name && *name ? name : "";
    if (held.empty() && useSource) held = set.Source();
    if (held.empty()) return;
    // The name is stored as the dialog's start in any case; a text such as "*.dat" ends there,
    // while "run.dat" also becomes the override name.
    importData.SetName(held.c_str(), 1);
    // A pattern leaves the choice to the dialog.
    if (held.find_first_of("*?") == std::string::npos) importData.SetOverrideName(held.c_str());
}

namespace {

// A set's source may be read again unless it is a data file of the program's own,
// which OPEN reads.
bool SourceImportable(const char* source) {
    // A set without a source gives false too, so the request then has no name to start from and is
    // left to the dialog.
    return *source && !HasExtension(source, "xdf");
}

// The import of the command language into data set n: the file opened through
// the import data, then `read` on its handle; the windows are told, the error
// shown. The error text, or null.
template <class Read>
bool RequestImport(DsetFiles& files, Velquo& client, ImportTarget& target, const char* title,
                   Read read) {
    FileDialogData& data = files.importData;
    ImportFileError openError;
    const int32_t handle = OpenImportFile(data, title, openError);
    std::string error = openError.text ? openError.text : "";
    if (handle > 0) {
        // Init runs before read, which is why the callers put the index and the options into the
        // target inside their lambda and not before the call.
        target.Init(data.GetName());
        // The text is copied before the handle is closed and the reader's objects are gone.
        if (const char* e = read(handle, target)) error = e;
        ::close(handle);
        // The windows are told even after an error, as a reader may have filled some sets before
        // it failed.
        client.NotifyDataSetsChanged(false);
        client.Chain().SetAllFlags(kSetRenamed, false);
        if (target.count > 0) files.AddRecentFile(data.GetName());
    } else if (!openError.text) {
        error = ""; // cancelled
    }
    if (!error.empty()) data.ShowErrorCaption(error.c_str(), openError.caption);
    // The override name is for this request alone; left in place it would also decide the next
    // import, and the string behind it ends with the caller.
    data.SetOverrideName(nullptr);
    // An empty text from read counts as success here, because nothing was reported.
    // ReqImportBinary needs the difference and notes it in its quiet flag.
    return handle > 0 && error.empty();
}

} // namespace

// The result is the number of sets filled, from n on; it is 0 when set n does not exist, the file
// was not opened or nothing was read.
int32_t DsetFiles::ReqImportText(int32_t n, const char* name, TextFormat* format) {
    VelquoData* set = client_.At(n);
    if (!set) return 0;
    std::string held;
    PrepareRequestName(*set, name, SourceImportable(set->Source().c_str()), held);
    importData.SetFilterIndex(1);
    ImportTarget target;
    RequestImport(*this, client_, target, "Text-Datei importieren (*.txt)",
                  [&](int32_t handle, ImportTarget& t) {
                      t.index = n;
                      t.options = kImportOverwrite;
                      return ImportTextData(handle, t, format);
                  });
    return target.count;
}

bool DsetFiles::ReqImportBinary(int32_t n, const char* name, BinImportFormat* format) {
    VelquoData* set = client_.At(n);
    if (!set) return false;
    std::string held;
    // The set's own source serves as the file only when it is not an XDF file; otherwise, without
    // a given name, the dialog asks.
    PrepareRequestName(*set, name, SourceImportable(set->Source().c_str()), held);
    importData.SetFilterIndex(7);
    ImportTarget target;
    // An empty answer: the person cancelled (dialog or reading), or the set
    // could not take the values; either way nothing was imported.
    bool quiet = false;
    const bool read = RequestImport(*this, client_, target, "Datei im Binärformat importieren",
                                    [&](int32_t handle, ImportTarget& t) {
                                        t.index = n;
                                        // Into the first set the user's last target choice holds.
                                        if (n != 0) t.options = kImportOverwrite;
                                        const char* error = ImportBinaryData(handle, t, format);
                                        quiet = error && !*error;
                                        return error;
                                    });
    // Success needs both an opened file without an error text and a reader that did not stop with
    // an empty answer.
    return read && !quiet;
}

// options->dataSet is used as a switch: when it is set, the values go into data set n, whatever
// set it points to. textOut works independently of it, so a call may ask for values, text or both.
bool DsetFiles::ReqImportSpreadsheet(int32_t n, const char* name, SheetRangeOptions* options) {
    VelquoData* set = client_.At(n);
    if (!set || !options) return false;
    const bool intoSet = options->dataSet != nullptr;
    std::string held;
    // The set's source is reused only for reading values and only if it is a workbook; a request
    // for text alone needs a name or the dialog.
    PrepareRequestName(*set, name, intoSet && IsSpreadsheetFileName(set->Source().c_str()), held);
    importData.SetFilterIndex(4);
    // Only the name is asked for and no handle is opened, since the workbook is read through the
    // office program.
    if (!AskImportFileName(importData, "Excel-Datei importieren")) {
        importData.SetOverrideName(nullptr);
        return false;
    }
    const std::string fileName = importData.GetName();
    // Without a sheet the person marks the ranges in the office's window.
    const bool marked = !(options->sheetName && *options->sheetName) && options->sheetNumber == 0;
    // The office must be running before the ranges are read. Both early ends take back the
    // override name, because held goes out of scope on return.
    if (!StartCalcOfficeWithProgress(&client_, marked)) {
        importData.SetOverrideName(nullptr);
        return false;
    }
    // The range is read into a set of its own, so that a failed read leaves data
    // set n as it was.
    d2DSet read;
    // The options are copied so that the target can be exchanged for the local set without
    // changing the caller's record.
    SheetRangeOptions local = *options;
    if (intoSet) local.dataSet = &read;
    SheetImport record;
    // The labels are collected for the set's name even when no text is asked for.
    record.textState = 0;
    std::string error;
    DialogCellQuestions questions(&client_);
    // A negative result is a failure; 0 and above count as success.
    const bool ok = ImportSpreadsheetFile(&questions, fileName.c_str(), record, &error, local) >= 0;
    if (ok && intoSet) {
        ImportTarget target;
        target.Init(fileName.c_str());
        target.index = n;
        target.options = kImportOverwrite;
        uint32_t fields = options->flags & (kSheetReadX | kSheetReadY | kSheetReadZ);
        // With ranges marked by hand the caller's axis flags do not apply: X and Y are taken, and
        // Z only if the marking produced one. Otherwise the flags decide, so X and Y alone leave Z
        // out.
        if (marked) fields = kSheetReadX | kSheetReadY | (read.noZ ? 0u : uint32_t(kSheetReadZ));
        // An axis that was not asked for, or that came back without dimensions, is passed on as
        // null, so the assignment sees only the axes that hold data.
        const auto given = [&](uint32_t bit, const Arry& a) {
            return (fields & bit) && a.NumDims() > 0 ? &a : nullptr;
        };
        const Arry* x = given(kSheetReadX, read.X);
        const Arry* y = given(kSheetReadY, read.Y);
        const Arry* z = given(kSheetReadZ, read.Z);
        if (fields &&
            AssignImportedDataSet(*this, target, x, y, z, 0, true, false, &target.options)) {
            // The sheet's name and the file give the set's name, as in "Tabelle1 (messung.xls)".
            NameImportedDataSet(target, record.sheetName.c_str(), nullptr, true);
        } else {
            // When no axis was asked for there are no arrays to assign, and the set only records
            // the workbook as its source.
            set->SetSource(fileName.c_str());
        }
        AddRecentFile(fileName.c_str());
    }
    // The collected labels go to the caller separated by tabs, also when no values were wanted.
    if (ok && options->textOut) record.JoinTexts(*options->textOut, "\t", false);
    client_.NotifyDataSetsChanged(false);
    client_.Chain().SetAllFlags(kSetRenamed, false);
    if (!ok && !error.empty())
        FileErrorBox(&client_, fileName.c_str(), error.c_str(), kExcelImportCaption, 0);
    importData.SetOverrideName(nullptr);
    return ok;
}

// --- Saving and export ------------------------------------------------------------

bool DsetFiles::ChooseDataSets(std::vector<int32_t>& list, const char* caption, int32_t kind) {
    // On success the list holds set numbers counted from 0 and is not empty. The answer is false
    // after a cancel, for an empty choice and when an open grid window refuses to hand over its
    // edits, so callers can stop without a test of their own.
    list.clear();
    IndexList chosen;
    // An installed chooser takes the place of the list dialog. The caption is shown only by the
    // list dialog, while the kind goes only to the installed chooser.
    if (DataSetsChooser chooser = InstalledDataSetsChooser()) {
        if (!chooser(client_, kind, chosen)) return false;
    } else {
        EnumListGenerator generator(client_.Count(), client_.ActiveDataSet(), "Datensatz %d");
        ListSelDialog dialog(&client_, &chosen, &generator, caption, "Datensätze aus&wählen:", 0,
                             0);
        if (dialog.RunModal() != IDOK) return false;
    }
    for (int32_t i = 0; i < chosen.Count(); ++i)
        list.push_back(chosen.At(i));
    // The grids are asked after the choice and before the caller writes, so that values still
    // being edited get into the file.
    return !list.empty() && client_.Files().CommitGridEdits(list);
}

// Writes the listed sets into one container and answers true only when the file has also been
// closed without an error. Until then no set loses its change mark or gets a new source, so a
// failed save leaves all of them counted as unsaved.
bool DsetFiles::SaveDataSets(DataFile& object, const std::vector<int32_t>& list,
                             FileDialogData& data, bool comments) {
    auto* file = dynamic_cast<xdfile*>(&object);
    if (!file) return false;
    // The box starts with the choice of the last save and is shared by the comment dialogs of this
    // run, so a change at one set holds for the following ones.
    CmntCheck check{sectionOnly ? 1 : 0, "&Nur den aktuellen Ausschnitt speichern"};
    std::vector<int32_t> saved;
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        if (!set) continue;
        if (comments) {
            char line[kCommentLineWidth] = {};
            CopyLine(line, set->Name());
            char caption[64];
            std::snprintf(caption, sizeof caption, "Kommentar zu Datensatz %d", n + 1);
            CmntDialog dialog(&client_, line, &check, caption);
            // The button for accepting the rest makes sense only with more than one set.
            dialog.SetSkipButton(list.size() > 1, "&Alle Ok");
            const int answer = dialog.RunModal();
            if (answer == IDCANCEL || answer == 0) {
                // The file keeps what it held before: records written so far are
                // dropped with the replacement (or left out of the directory of an
                // appended file), and the sets count as unsaved.
                if (file->IsOpen()) file->AbortWrite();
                return false;
            }
            if (answer == 4) {
                // Answer 4 accepts this set and the remaining ones with their present names; no
                // further comment dialog opens in this run.
                comments = false;
            } else {
                // The comment is the set's name, so the edited line is stored in the set first and
                // then written below through Name().
                client_.RenameDataSet(n, line);
                sectionOnly = check.state > 0;
            }
        }
        // The file is opened only when the first record is about to be written. A cancel in the
        // first comment dialog therefore comes before this opening.
        if (!file->IsOpen() && !data.OpenDataFile(*file)) return false;
        if (const char* error = file->WriteDataSet(*set, 0, sectionOnly ? 1 : 0, set->Name(), 0)) {
            data.ShowErrorCaption(error, "Fehler beim Schreiben des Datensatzes");
            // AbortWrite comes before the close, so the records of this run are given up in the
            // same way as after a cancelled comment.
            file->AbortWrite();
            file->Close(false);
            return false;
        }
        saved.push_back(n);
    }
    // The file is still closed here when none of the numbers in the list had a set, and then
    // nothing was saved.
    if (!file->IsOpen()) return false;
    const std::string name = data.GetName();
    // Closing can fail as well, so the sets are treated as saved only after it has succeeded.
    if (const char* error = file->Close(true)) {
        data.ShowErrorCaption(error, "Fehler beim Schließen der Datei");
        return false;
    }
    // The saved sets lose their change mark together: the windows are told once.
    // The file becomes their source, and they are the ones a data view shows.
    IndexList marks;
    for (int32_t n : saved)
        marks.Append(n);
    client_.Edits().SetSourceForSelection(saved, name.c_str());
    client_.MarkDataSets(marks, false);
    AddRecentFile(name.c_str());
    return true;
}

// The low byte of param is the save index and the bits above it ask for the comment dialog: 0x102
// appends and asks for a comment, 2 appends without asking. The flag named tells whether the
// command had a place for a name, even an empty one.
bool DsetFiles::ReqSaveDataSet(int32_t n, const char* name, int32_t param, bool named) {
    VelquoData* set = client_.At(n);
    if (!set || !client_.Files().CommitGridEdits({n})) return false;
    const int32_t index = param & 0xFF;
    const bool comments = (param >> 8) != 0;
    // Index 3 writes nothing: the set only loses its change mark, and this counts as success.
    if (index == 3) {
        client_.MarkDataSet(n, false);
        return true;
    }
    // This stays empty when the command left its name open or when the set has no source; then no
    // override name is set and the save dialog decides.
    std::string chosen;
    if (named && name && *name) {
        chosen = name;
    } else if (!named) {
        chosen = set->Source();
    } else {
        // The save dialog starts at the set's file, or the last name.
        dataFileData.SetName(set->Source().empty() ? dataFileData.GetName() : set->Source().c_str(),
                             0);
    }
    if (!chosen.empty()) dataFileData.SetOverrideName(chosen.c_str());
    std::unique_ptr<DataFile> file =
        dataFileData.CreateDataFile(SaveModeOf(index), "Datensatz speichern (*.xdf)", nullptr);
    // No file object means that the choice was cancelled or failed, and the command answers false.
    return file && SaveDataSets(*file, {n}, dataFileData, comments);
}

bool DsetFiles::ReqExportText(int32_t n, const char* name, int32_t saveIndex, int32_t layout,
                              int32_t options, const TextExportFormat& format) {
    // The grid of the set hands over its edits before the export; a refusal stops the command
    // before any file is chosen.
    if (!client_.At(n) || !client_.Files().CommitGridEdits({n})) return false;
    const std::string chosen = name ? name : "";
    if (!chosen.empty()) importData.SetOverrideName(chosen.c_str());
    return ExportDataSetText(SaveModeOf(saveIndex), {n}, layout, options, format);
}

bool DsetFiles::ReqExportSpreadsheet(int32_t n, const char* name, int32_t saveIndex) {
    if (!client_.At(n) || !client_.Files().CommitGridEdits({n})) return false;
    const std::string chosen = name ? name : "";
    if (!chosen.empty()) importData.SetOverrideName(chosen.c_str());
    return ExportDataSetsExcel(SaveModeOf(saveIndex), {n});
}

// Called with the sets an export wrote and the file that holds them, to settle their sources and
// marks.
void DsetFiles::RecordExportSources(const std::vector<int32_t>& list, const char* file) {
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        if (!set) continue;
        // A set that has a file and no unsaved changes keeps that file as its source, since an
        // export does not replace it. The flags are read before MarkDataSet changes the mark on
        // the next line.
        if (set->Source().empty() || (set->flags & kSetUnsaved)) set->SetSource(file);
        client_.MarkDataSet(n, false);
    }
}

// --- Recent files -----------------------------------------------------------------

void DsetFiles::AddRecentFile(const char* name) {
    if (!name || !*name) return;
    std::string full;
    // The lists hold full paths, so an entry still leads to its file when the working directory is
    // another one.
    importData.MakeFullPath(full, name, 0);
    recentFiles.AddEntry(full.c_str());
    recentDirs.AddDirectoryOf(full.c_str(), true);
}

// Takes away the lists that do not belong to the active window and then puts in the right ones.
// The removal has to come first, because the lists use the same command ids and two of them in the
// menu could not be told apart.
void DsetFiles::UpdateMenus(win::Menu& menu) {
    // The menu shows the lists of the active document window's kind, or the
    // client's own when none or a data view is active (the same command ids);
    // the projects always.
    const DMDIChild* active = client_.Windows().ActiveChild();
    const int32_t kind = active ? active->KindIndex() : 0;
    // Kind 0 stands for the client's own lists and is handled below. With kind 2 active, the lists
    // of the other kinds from 1 on are removed here and the client's lists after them.
    for (int32_t k = 1; k < kRecentKindCount; ++k)
        if (k != kind) {
            KindDirMenu(k).RemoveItems(menu);
            KindFileMenu(k).RemoveItems(menu);
        }
    if (kind > 0 && kind < kRecentKindCount) {
        recentFiles.RemoveItems(menu);
        recentDirs.RemoveItems(menu);
        KindDirMenu(kind).UpdateMenu(menu);
        KindFileMenu(kind).UpdateMenu(menu);
    } else {
        recentFiles.UpdateMenu(menu);
        recentDirs.UpdateMenu(menu);
    }
    recentProjects.UpdateMenu(menu);
}

// The lists are updated in a copy of the frame's menu, and the frame gets it only if the items
// differ, so an unchanged menu is not replaced. Without a frame of the expected class nothing
// happens.
void DsetFiles::RefreshFrameMenu() {
    auto* frame = dynamic_cast<DecMDIFrame*>(client_.Parent());
    if (!frame) return;
    win::Menu menu = frame->CurrentMenu();
    UpdateMenus(menu);
    if (!win::SameMenuItems(menu.Items(), frame->CurrentMenu().Items()))
        frame->ReplaceMenuItems(menu);
}

// --- The client's commands --------------------------------------------------------

DsetFiles& Velquo::Files() {
    // Made on the first call. The pointer is stored only after the constructor has returned, so
    // the constructor of DsetFiles must not call Files(), or it would start another one.
    if (!d_->files_) d_->files_ = std::make_shared<DsetFiles>(*this);
    return *d_->files_;
}

// A null name opens the dialog, and an index of 0 or more fixes the set to overwrite. The windows
// are told only if at least one set was filled.
int32_t DsetFiles::ImportFileInto(int32_t mode, const char* name, int32_t index) {
    ImportTarget target;
    target.Init(name);
    target.index = index;
    if (index >= 0) target.options = kImportOverwrite;
    const int32_t count = client_.Files().ImportFile(mode, target);
    if (count > 0) {
        client_.NotifyDataSetsChanged(false);
        client_.Chain().SetAllFlags(kSetRenamed, false);
    }
    return count;
}

void DsetFiles::LoadDataSetFile() {
    ImportFileInto(kImportModeLoad, nullptr, -1);
}
void DsetFiles::CmImportAuto() {
    // Several files may be chosen at once; they fill consecutive data sets, and
    // the text-format dialog offers to take its format for all of them.
    FileDialogData& data = client_.Files().importData;
    data.SetFilterIndex(7);
    if (!data.Select(kSelectOpenDialog | kSelectMulti, "Datei-Import")) return;
    // The dialog gives the first file through GetName and the others separately; joined in this
    // order they fill the sets one after another.
    std::vector<std::string> names{data.GetName()};
    for (const std::string& further : data.FurtherNames())
        names.push_back(further);
    // A single file does not need the target flag that ImportFiles sets for several.
    if (names.size() == 1)
        ImportFileInto(kImportModeAuto, names[0].c_str(), -1);
    else
        client_.Files().ImportFiles(names, -1);
}

namespace {

// The pattern of the ASYST, curve and text imports of the menu.
void ImportByMenu(Velquo& client, const char* ext, int32_t filterIndex, const char* title,
                  int which) {
    DsetFiles& files = client.Files();
    FileDialogData& data = files.importData;
    data.SetDefaultExtension(ext);
    data.SetFilterIndex(filterIndex);
    data.StripForeignExtension();
    ImportFileError openError;
    // A name of 0 or less as handle skips the reading; after a cancel the error text is null too,
    // so nothing is shown at the end.
    const int32_t handle = OpenImportFile(data, title, openError);
    const char* error = openError.text;
    std::string copy;
    if (handle > 0) {
        ImportTarget target;
        target.Init(data.GetName());
        target.index = -1;
        // which selects the reader: 0 for ASYST, 1 for instrument curves and otherwise text. The
        // kind is not detected here, as the menu command has already settled it.
        if (which == 0) {
            error = files.ImportAsystFile(handle, target);
        } else if (which == 1) {
            DataFile file;
            file.Attach(handle);
            error = ImportInstrumentFile(file, target, files);
            file.Detach();
        } else {
            error = files.ImportTextData(handle, target, nullptr);
        }
        // The text is copied before the handle is closed, and error then points at the copy, which
        // lives until the box is shown.
        if (error) error = (copy = error).c_str();
        ::close(handle);
        client.NotifyDataSetsChanged(false);
        client.Chain().SetAllFlags(kSetRenamed, false);
        if (target.count > 0) files.AddRecentFile(data.GetName());
    }
    if (error && *error) data.ShowErrorCaption(error, openError.caption);
}

} // namespace

void DsetFiles::CmImportAsyst() {
    ImportByMenu(client_, "dat", 2, "Asyst-Datei importieren (*.dat)", 0);
}
void DsetFiles::CmImportCurves() {
    ImportByMenu(client_, "dat", 2, "Kennlinien-Datei importieren (*.dat)", 1);
}
void DsetFiles::CmImportText() {
    ImportByMenu(client_, "txt", 1, "Text-Datei importieren (*.txt)", 2);
}

void DsetFiles::CmImportExcel() {
    DsetFiles& files = client_.Files();
    FileDialogData& data = files.importData;
    data.SetDefaultExtension("xls");
    data.SetFilterIndex(4);
    data.StripForeignExtension();
    // The office takes seconds to start: it starts while the person chooses.
    const bool officeStarted = StartCalcOfficeEarly(true);
    if (!AskImportFileName(data, "Excel Arbeitsmappe importieren (*.xls)")) {
        // Only a start made by this command is given up on a cancel; if the early start answered
        // false there is nothing to undo.
        if (officeStarted) AbandonCalcOfficeStart(true);
        return;
    }
    ImportTarget target;
    target.Init(data.GetName());
    target.index = -1;
    // The name is copied before the import, so that the error box shows the file that was read
    // even if the dialog record changes meanwhile.
    const std::string name = data.GetName();
    const char* error = files.ImportSpreadsheet(target);
    client_.NotifyDataSetsChanged(false);
    if (error && *error) FileErrorBox(&client_, name.c_str(), error, kExcelImportCaption, 0);
    data.SetOverrideName(nullptr);
}

namespace {

// An image file's description for the file-information dialog: its size and
// the metadata the image reader collects (EXIF of JPEG files, a FITS header, a
// camera RAW's data); for a file the reader refuses, its message.
bool DescribeImageFile(const char* name, std::string& text) {
    ImageFileIter reader(nullptr, nullptr);
    NewStr info;
    // The text has to be connected before OpenInfo, which collects the metadata while it opens the
    // file.
    reader.infoText = &info;
    if (!reader.OpenInfo(name, 0, 1)) {
        // The text is replaced only if the reader has a message; otherwise it stays as the caller
        // passed it, and the answer is false.
        if (reader.HasError()) text = reader.ErrorText();
        return false;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Image size:  %d x %d\r\n", int(reader.width),
                  int(reader.height));
    text = line;
    if (!info.IsEmpty()) text += info.Text();
    return true;
}

} // namespace

void InstallImageFileDescriber() {
    SetImageFileDescriber(DescribeImageFile);
}

void DsetFiles::CmFileInfo() {
    // The records the client can load one by one; other objects the dialog shows.
    static const int32_t kLoadable[] = {kXdfArray,   kXdfDataSet,    kXdfDataSetObject,
                                        kXdfProject, kXdfLayerNames, 0};
    std::unique_ptr<ProfileKey> key(GetProfileKey(&client_, "Client", "InfoFName%d"));
    // The 0 at the end of kLoadable closes the list, so a new kind has to be added before it.
    ShowFileInfoDialog(&client_, key.get(), 1, kLoadable);
}

win::LRESULT DsetFiles::EvFileInfoRequest(win::WPARAM word, win::LPARAM record) {
    const auto* request = reinterpret_cast<const FileInfoRequest*>(record);
    // Objects the clipboard code does not copy are not copied by the client either.
    if (!request || (word & kFileInfoCopy)) return 0;
    // Only XDF objects are loaded one by one; any other request reads the file.
    const bool object = word == kFileInfoObject && request->what == kInfoKindXdf;
    // A first argument of 0 loads the single object given by objectIndex, and 1 reads the file.
    // The reply to the message is 1 when at least one set was loaded and 0 otherwise.
    return client_.Files().ImportXdfObject(object ? 0 : 1, request->fileName.c_str(),
                                           request->objectIndex) > 0
               ? 1
               : 0;
}

void DsetFiles::SaveDataSetFile() {
    DsetFiles& files = client_.Files();
    std::vector<int32_t> list;
    if (!files.ChooseDataSets(list, "Datensätze speichern")) return;
    FileDialogData& data = files.dataFileData;
    // The dialog starts at the file of the first chosen set; if that set has no source, it keeps
    // its former name.
    if (VelquoData* first = client_.At(list[0]); first && !first->Source().empty())
        data.SetName(first->Source().c_str(), kSetNameEmptyToo);
    // The record is shared with the load command, so the list is narrowed to XDF for this one
    // dialog and put back right after it, also when the user cancels.
    SetFileDialogFilter(data, 1);
    std::unique_ptr<DataFile> file = data.CreateDataFile(3, "Datensatz speichern (*.xdf)", nullptr);
    SetFileDialogFilter(data, 0);
    if (file) files.SaveDataSets(*file, list, data, true);
}

void DsetFiles::CmExportText() {
    DsetFiles& files = client_.Files();
    // The radio buttons in their order, and the layouts they choose.
    static const int32_t kLayouts[5] = {kExportRows, kExportColumns, kExportMatrixXY, kExportMatrix,
                                        kExportCoordinates};
    // Columns stay selected when the remembered layout is not one of the five.
    int16_t radio = 1;
    for (int16_t r = 0; r < 5; ++r)
        if (kLayouts[r] == files.exportLayout) radio = r;
    AutoDlgSpec spec{0, 15850, 15841, 0, 0xF, uint32_t(files.exportChecks), 0xF, 5, radio, 0x1F};
    AutoDialog dialog(&client_, HDialogDef{5220, 15840, nullptr, nullptr}, &spec, nullptr);
    dialog.RunModal();
    // Only a result of 1 confirms the dialog; otherwise the remembered checks and layout stay as
    // they were.
    if (spec.result != 1) return;
    // The choices are remembered here, before the sets are chosen, so they are kept even if that
    // second dialog is cancelled.
    files.exportChecks = int32_t(spec.flagWord & 0xF);
    files.exportLayout = kLayouts[std::clamp<int16_t>(spec.radioValue, 0, 4)];
    std::vector<int32_t> list;
    if (!files.ChooseDataSets(list, "Datensätze als Text exportieren:", 2)) return;
    const int32_t checks = files.exportChecks;
    std::string separator;
    // Bit 1 asks for the decimal comma, bit 2 for a separator sign and bit 4 for a tab instead of
    // a blank. Checks 3 give "; ", because the comma is then part of the numbers, 2 gives ", ",
    // and 6 gives a comma and a tab.
    if (checks & 2) separator += (checks & 1) ? ';' : ',';
    separator += (checks & 4) ? "\t" : " ";
    int32_t options = kExportComments | kExportNoSourceComment;
    if (checks & 8) options |= kExportSource;
    if (checks & 1) options |= kExportDecimalComma;
    TextExportFormat format;
    // The format only points at the local string, which must therefore outlive the export call.
    format.separator = separator.c_str();
    files.ExportDataSetText(3, list, files.exportLayout, options, format);
}

void DsetFiles::CmExportExcel() {
    std::vector<int32_t> list;
    if (client_.Files().ChooseDataSets(list, "Datensätze als Excel Arbeitsmappe exportieren", 0))
        client_.Files().ExportDataSetsExcel(3, list);
}

void DsetFiles::CmExportAsyst() {
    std::vector<int32_t> list;
    if (client_.Files().ChooseDataSets(list, "Datensätze nach Asyst exportieren", 0))
        client_.Files().ExportAsyst(list);
}

bool DsetFiles::CommitGridEdits(const std::vector<int32_t>& list) {
    // Each chosen set with an open grid window is asked in turn. The first refusal ends the loop
    // with false, and the command that called must not write; sets without a grid need no answer.
    for (int32_t n : list) {
        VelquoData* set = client_.At(n);
        if (!set || !set->gridWindow) continue;
        const LRESULT answer = set->gridWindow->Send(shell::WM_GRIDREQUEST, shell::kGridBeforeSave,
                                                     reinterpret_cast<LPARAM>(set->gridWindow));
        if (answer == shell::kRequestRefused) return false;
    }
    return true;
}

void DsetFiles::AddRecentProject(const std::string& name) {
    if (name.empty()) return;
    std::string full;
    // The full path is stored, as for the data files, so that the entry does not depend on the
    // working directory.
    client_.Files().importData.MakeFullPath(full, name.c_str(), 0);
    client_.Files().recentProjects.AddEntry(full.c_str());
}

void DsetFiles::OpenRecentProject(win::UINT id) {
    std::string name;
    if (PickRecentFile(&client_, client_.Files().recentProjects, int32_t(id), name))
        client_.Projects().OpenProject(name.c_str(), false);
}

void DsetFiles::RemoveStaleProjectTemps() {
    // The folders of the recent projects and data files and the recent folders:
    // where saves and exports of this person go.
    std::string entry;
    // Entries of these two lists are files and go to RemoveStaleTemps; the entries of recentDirs
    // are folders themselves and need RemoveStaleTempsIn.
    for (RecentMenu* list : {&recentProjects, &recentFiles}) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->GetEntry(i, entry)) win::RemoveStaleTemps(entry);
    }
    for (int32_t i = 0; i < recentDirs.Count(); ++i)
        if (recentDirs.GetEntry(i, entry)) win::RemoveStaleTempsIn(entry);
    // The open project is handled separately, since it need not be among the recent ones.
    if (!client_.D().projectFile_.empty()) win::RemoveStaleTemps(client_.D().projectFile_);
}

void DsetFiles::CmRecentDataFile(win::UINT id) {
    std::string name;
    // The list mixes files of all kinds, so the entry is read with detection, and the index of -1
    // names no target set.
    if (PickRecentFile(&client_, client_.Files().recentFiles, int32_t(id), name))
        ImportFileInto(kImportModeAuto, name.c_str(), -1);
}

void DsetFiles::CmRecentDataDir(win::UINT id) {
    std::string dir;
    if (!PickRecentDirectory(&client_, client_.Files().recentDirs, int32_t(id), dir)) return;
    // The folder becomes where the next data-file dialogs start.
    client_.Files().dataFileData.SetDirectory(dir.c_str());
    // Both dialog records get the folder, so the next load and the next import start at the same
    // place.
    client_.Files().importData.SetDirectory(dir.c_str());
}
