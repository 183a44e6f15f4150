// The fit window's data files and recent lists: data read from an XDF, text or
// workbook file ("Aus Datei laden"), the file-information dialog and its requests, files
// opened from the recent-file and recent-directory lists.
#include "fit/window/fit_frame.h"

#include "core/arrays/arry.h"
#include "core/arrays/arry_dispatch.h"
#include "core/datasets/dset.h"
#include "datafiles/clip_formats.h"
#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "datafiles/dialogs/import_files.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/dialogs/text_import.h"
#include "plotwin/marked_curve.h"
#include "datafiles/dropped_files.h"
#include "datafiles/unknown_file.h"
#include "datafiles/xdf_clipboard.h"
#include "datafiles/xdf_container.h"
#include "fit/files/fit_sequence.h"
#include "platform/base/drop_handle.h"
#include "shell/app/app_services.h"
#include "shell/client/velquo.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// F1 in the question which data set of a file is read: the part on choosing
// among a file's sets.
constexpr int32_t kFileSetChoiceHelp = 7710;

// The first entry, which the dialog opens with, shows every kind the window
// reads, so that a text file or a workbook is seen without a change of filter.
constexpr const char* kDataFileFilter =
    "Alle lesbaren Dateien (*.xdf, *.txt, *.dat, *.csv, *.xls, *.xlsx, *.ods)|"
    "*.xdf;*.txt;*.dat;*.csv;*.xls;*.xlsx;*.ods|"
    "Daten (*.xdf)|*.xdf|Textdateien (*.txt, *.dat, *.csv)|*.txt;*.dat;*.csv|"
    "Excel Arbeitsmappen (*.xls, *.xlsx, *.ods)|*.xls;*.xlsx;*.ods|Alle Dateien  (*.*)|*.*|";
// The filter of text files in kDataFileFilter (1-based).
constexpr int32_t kTextFilterIndex = 3;
// The dialog reads data files, text files and workbooks alike.
constexpr const char* kDataFileTitle = "Fitdaten aus Datei laden";
constexpr const char* kTextFileTitle = "Daten aus Textdatei lesen (*.txt)";
constexpr const char* kUnknownKind = "Kann Dateiformat nicht erkennen!";
constexpr const char* kFormatNotHere =
    "Das gewählte Dateiformat kann hier nicht verarbeitet werden!";
// The text layouts a fit cannot take (bit i: layout i): the matrices and the
// triples; rows, columns and the free series stay.
constexpr uint32_t kFitTextLayoutsOff = 0x3C;
constexpr const char* kNoDataSets = "Die Datei enthält keine geeigneten Datensätze!";
constexpr const char* kComplexData = "Komplexe Daten können nicht gelesen werden!";
constexpr const char* kOpenQuestion =
    "Soll das aktuelle Fit-Modell vor dem Öffnen einer Datei gespeichert werden?";
constexpr const char* kBadObjectIndex = "Ungültiger Objektindex!";
constexpr const char* kWrongObjectType =
    "Objekte dieses Typs können nicht in Fits verwendet werden!";
// The XDF record types a fit can use.
constexpr uint16_t kDataSetType = 14;
constexpr uint16_t kFitType = 22;
constexpr uint16_t kDataSetObjectType = 29;
// The container kind of data files.
constexpr int32_t kDataFileKind = 2;
// Marks the position of a data-set object by making the index negative: position 3 becomes
// 0x80000003, and ReadDataFromContainer masks the bit off to get 3 back.
constexpr int32_t kObjectFlag = int32_t(0x80000000u);

bool HasComplex(const Arry* a) {
    // A missing or empty array counts as not complex; its type is asked only when it has
    // dimensions.
    return a && a->NumDims() > 0 && a->Type() == kArryComplex;
}

} // namespace

// Reads one x-y pair from an open container into the window. An index of 0 or more is a data-set
// record, -1 asks for one, and anything below -1 is a data-set object whose position is in the
// lower 31 bits. Errors come back as text for the caller to show.
const char* FitFrame::ReadDataFromContainer(xdfile& file, int32_t kind, int32_t index) {
    Arry* arrays[3] = {};
    char name[kFitDescriptionSize] = {};
    const char* error = nullptr;
    if (index < -1) {
        error = file.ReadDataSetObject(index & 0x7FFFFFFF, arrays, name, nullptr);
    } else {
        // Every data-set record counts: the program's own data files write
        // them without an entry id.
        const int32_t count = file.CountDataSets(0);
        if (count == 0) return kNoDataSets;
        // An index past the last record leads to the question as well, not only -1. The dialog
        // counts from 1, so its answer 2 reads record 1.
        if (index < 0 || index >= count) {
            int32_t choice = 1;
            IntInputDialog dialog(this, "Datensatzauswahl",
                                  "Welcher Datensatz soll gelesen werden?", &choice, 1, count,
                                  kFileSetChoiceHelp);
            if (dialog.RunModal() != win::IDOK) return nullptr;
            index = choice - 1;
        }
        error = file.ReadDataSetArrays(index, arrays, -2, -1, name, nullptr);
    }
    // The arrays belong to this function from here on. Taking them over before the error is looked
    // at also frees those that a failed read left behind.
    std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                      std::unique_ptr<Arry>(arrays[1]),
                                      std::unique_ptr<Arry>(arrays[2])};
    if (error) return error;
    // The third array matters only for kind 3; for other kinds a complex one does not stop the
    // reading.
    if (HasComplex(arrays[0]) || HasComplex(arrays[1]) || (kind == 3 && HasComplex(arrays[2])))
        return kComplexData;
    if (!arrays[0] || !arrays[1]) return kFitUnsuitableFile;
    Arry x, y;
    // The fit works with doubles, so other number types are converted before SetFitData sees them.
    x.CopyConstruct(*arrays[0], kArryDouble, 0);
    y.CopyConstruct(*arrays[1], kArryDouble, 0);
    if ((error = SetFitData(x, y, kFitSourceDataFile))) return error;
    // Comes after SetFitData, so that the set's own name is the description that remains.
    SetComment(name);
    return nullptr;
}

// Selects and opens a file, detects its kind from the contents and passes it to the matching
// reader. index has the meaning it has in ReadDataFromContainer and is used for XDF files only.
bool FitFrame::LoadDataFile(const char* name, int32_t index) {
    RegisterDatafilesResources();
    FileDialogData selector;
    selector.SetParent(this);
    selector.SetFileType(kFileTypeXdf);
    selector.SetFilter(kDataFileFilter);
    selector.SetDefaultExtension("xdf");
    if (name && *name) selector.SetOverrideName(name);
    ImportFileError openError;
    const int32_t handle = OpenImportFile(selector, kDataFileTitle, openError);
    const std::string chosen = selector.GetName();
    if (handle <= 0) {
        // An opening that failed without a text ends silently; with a text the message names the
        // chosen file.
        if (openError.text)
            FileErrorBox(this, chosen.c_str(), openError.text, openError.caption, 0);
        return false;
    }
    UnknownFile probe;
    const int16_t kind = probe.Detect(handle, chosen.c_str()).kind;
    const char* error = nullptr;
    bool loaded = false;
    if (kind == kKindXdf) {
        XtdDataFile file;
        error = file.OpenHandle(handle, false);
        if (!error) {
            error = ReadDataFromContainer(file, kDataFileKind, index);
            loaded = !error;
        }
        // The handle is closed right below, so the container has to let go of it first; otherwise
        // both would hold it.
        file.Detach();
        ::close(handle);
    } else {
        ::close(handle);
        // Sheet and text readers take the file by its name, which is why the handle used for the
        // detection is already closed.
        if (kind == kKindSpreadsheet)
            loaded = ImportSheet(chosen.c_str(), error);
        else if (FileKindGroup(kind) == kKindText)
            loaded = ImportText(chosen.c_str(), nullptr, error);
        else
            error = kUnknownKind;
    }
    // An error text that is empty shows no message; the test of loaded below then decides.
    if (error && *error) {
        ErrorBoxTitled(this, (chosen + ":\n" + error).c_str(), "Fehler:");
        return false;
    }
    if (!loaded) return false;
    NoteModelChange();
    dataFileName = chosen;
    UpdateCaption();
    AddKindRecentFile(KindIndex(), chosen.c_str());
    return true;
}

// Reads a text file by way of a temporary data set and hands x and y to the window. On false,
// error is the text still to be shown, or null when the caller has nothing to report.
bool FitFrame::ImportText(const char* fileName, const TextFormat* preset, const char*& error) {
    error = nullptr;
    // A script's format replaces the window's own; only layouts that give one
    // pair are offered.
    if (preset) textFormat = *preset;
    // The low byte of the flags says which layouts are off; 0x3C switches off 2 to 5. The higher
    // flags stay as they were.
    textFormat.flags = (textFormat.flags & ~uint32_t(0xFF)) | kFitTextLayoutsOff;
    // The preset's flags are added afterwards, so a preset can switch off further layouts but
    // cannot bring back a matrix: 0x101 ends up as 0x13D.
    if (preset) textFormat.flags |= preset->flags;
    d2DSet set;
    if (!ImportTextIntoDataSet(this, fileName, set, textFormat)) return false;
    Arry x, y;
    switch (textFormat.layout) {
    case kTextRows:
    case kTextColumns:
        // An array the file did not supply stays empty, and SetFitData decides whether the pair
        // will do.
        if (set.X.NumDims()) x.CopyConstruct(set.X, kArryDouble, 0);
        if (set.Y.NumDims()) y.CopyConstruct(set.Y, kArryDouble, 0);
        break;
    case kTextFreeSeries:
        // A series holds y alone, so x becomes the running index: five values get 0, 1, 2, 3, 4.
        if (set.Y.NumDims() != 1) break;
        y.CopyConstruct(set.Y, kArryDouble, 0);
        x.Construct1D(kArryDouble, y.Length());
        if (y.Length() > 0) x.Ramp(0, y.Length() - 1);
        break;
    default:
        error = kFormatNotHere;
        return false;
    }
    if ((error = SetFitData(x, y, kFitSourceDataFile))) return false;
    // No name comes with the text, so the description of the former data is emptied.
    SetComment("");
    ModifiedState(1);
    UpdateCaption();
    return true;
}

// The way to ImportText with a file selection in front. A format given here is passed on as the
// preset; null keeps the window's own format.
bool FitFrame::ImportTextFile(const char* name, const TextFormat* format) {
    RegisterDatafilesResources();
    FileDialogData selector;
    selector.SetParent(this);
    selector.SetFileType(kFileTypeText);
    selector.SetFilter(kDataFileFilter);
    selector.SetFilterIndex(kTextFilterIndex);
    selector.SetDefaultExtension("txt");
    if (name && *name) selector.SetOverrideName(name);
    if (!AskImportFileName(selector, kTextFileTitle)) return false;
    const std::string chosen = selector.GetName();
    const char* error = nullptr;
    const bool loaded = ImportText(chosen.c_str(), format, error);
    // The message comes before the test of loaded, because a false without a text has nothing to
    // show.
    if (error && *error) ErrorBoxTitled(this, (chosen + ":\n" + error).c_str(), "Fehler:");
    if (!loaded) return false;
    NoteModelChange();
    dataFileName = chosen;
    UpdateCaption();
    return true;
}

// Takes the pair marked in the workbook. As in ImportText, an error goes back through the
// reference and the caller shows it.
bool FitFrame::ImportSheet(const char* fileName, const char*& error) {
    // The person marks the pair in the office's window; a fit takes single
    // rows or columns, or pairs of them.
    MarkedCurve curve;
    error = ImportMarkedCurve(this, fileName, kMarkedPairsMode, curve);
    if (error) return false;
    if ((error = SetFitData(curve.x, curve.y, kFitSourceDataFile))) return false;
    // An unnamed curve is described by its sheet, and either name is cut to 80 bytes.
    SetComment((curve.name.empty() ? curve.sheet : curve.name).substr(0, 80).c_str());
    ModifiedState(1);
    UpdateCaption();
    return true;
}

// Decides by content, not by extension: a container with at least one fit record is loaded as a
// fit, everything else goes to LoadDataFile.
bool FitFrame::OpenFile(const char* name) {
    bool hasFit = false;
    {
        XtdDataFile probe;
        // OpenFile returns null on success. A text file or workbook fails here, leaves hasFit
        // false and has its kind detected in LoadDataFile.
        if (!probe.OpenFile(name, false)) {
            hasFit = probe.CountEntries(kFitType) > 0;
            probe.Close(false);
        }
    }
    if (hasFit) {
        // Loading a fit replaces the model, so the person can save it first; a cancel here keeps
        // the window as it is.
        if (!AskSaveModel(kFitLoadQuestion)) return false;
        return LoadModelFile(name, -1, 0) != 0;
    }
    return LoadDataFile(name, -1);
}

win::LRESULT FitFrame::EvDropFiles(win::WPARAM wParam, win::LPARAM) {
    const win::DropHandle* drop = win::DropHandleFromWParam(wParam);
    if (!drop || drop->names.empty()) return 0;
    // No further drop is accepted while questions and loading run. Each way out from here has to
    // switch it on again, or the window would stay closed to drops.
    DragAcceptFiles(false);
    if (drop->names.size() > 1) {
        const int answer = TitledMessageBox(
            this,
            "In einem Fit-Fenster kann immer nur eine Datei geöffnet werden!\nSollen die Dateien "
            "stattdessen in neue Fenster oder Datensätze geladen werden?",
            "Dateien öffnen", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        // Yes passes the whole drop to the client, cancel does nothing, and no goes on with the
        // first file only.
        if (answer != win::IDNO) {
            if (answer == win::IDYES && Client()) Client()->Send(shell::WM_FILESDROPPED, wParam, 0);
            DragAcceptFiles(true);
            return 1;
        }
    }
    // A shortcut opens its target.
    std::string name;
    GetDroppedFileName(*drop, 0, name, true);
    if (Client() && Client()->Parent()) Client()->Parent()->BringWindowToTop();
    OpenFile(name.c_str());
    DragAcceptFiles(true);
    return 1;
}

void FitFrame::CmFileInfo() {
    ProfileKey key(SettingsRoot(), "Fit", true);
    key.SetNameFormat("InfoFName%d");
    // The record types the dialog may offer for loading, ended by 0; EvFileInfoRequest has a
    // branch for each of them.
    static const int32_t kLoadable[] = {kDataSetType, kDataSetObjectType, kFitType, 0};
    ShowFileInfoDialog(this, &key, 0, kLoadable);
}

// Carries out what was chosen in the file-information dialog: copying a fit, opening a whole file
// or loading one object. A result of 1 means it was done.
win::LRESULT FitFrame::EvFileInfoRequest(win::WPARAM code, win::LPARAM lp) {
    const auto* request = reinterpret_cast<const FileInfoRequest*>(lp);
    if (!request) return 0;
    const char* name = request->fileName.c_str();
    // The dialog copies the common objects itself and asks for a fit; on 0 it
    // says that the object cannot be copied.
    if (code & kFileInfoCopy) return CopyFitObject(name, request->objectIndex) ? 1 : 0;
    if (code != kFileInfoObject || request->what != kInfoKindXdf) return OpenFile(name) ? 1 : 0;
    XtdDataFile file;
    if (file.OpenFile(name, false)) return OpenFile(name) ? 1 : 0;
    // The loaders count within one record type, while the dialog gives the place among all
    // entries. If entry 5 is the file's second fit record, its position becomes 1.
    const uint16_t type = file.GetEntryType(request->objectIndex);
    const int32_t position = file.GetTypeOrdinal(request->objectIndex, type);
    // Closed before one of the loaders below opens the same file again.
    file.Close(false);
    const char* error = nullptr;
    if (request->objectIndex < 0 || position < 0)
        error = kBadObjectIndex;
    else if (type == kDataSetType)
        return LoadDataFile(name, position) ? 1 : 0;
    else if (type == kDataSetObjectType)
        return LoadDataFile(name, position | kObjectFlag) ? 1 : 0;
    else if (type == kFitType)
        return AskSaveModel(kFitLoadQuestion) && LoadModelFile(name, position, 0) != 0 ? 1 : 0;
    else
        error = kWrongObjectType;
    ErrorBoxTitled(this, (request->fileName + ":\n" + error).c_str(), "Fehler:");
    return 0;
}

bool FitFrame::CopyFitObject(const char* name, int32_t entry) const {
    XtdDataFile file;
    if (file.OpenFile(name, false)) return false;
    // Not null from the start, so an entry that is no fit returns false; a copy that worked
    // replaces it by null.
    const char* error = "";
    if (entry >= 0 && file.GetEntryType(entry) == kFitType) {
        XtdClipbdFile clip;
        error = CopyFitSequence(file, file.GetTypeOrdinal(entry, kFitType), clip);
        if (!error) error = clip.CopyToClipboard(GetHandle(), nullptr, kClipCurveFit);
    }
    file.Close(false);
    return error == nullptr;
}

bool FitFrame::OpenRecent(win::UINT id) {
    const int32_t command = int32_t(id);
    // Commands outside the two recent lists belong to the base class. From here on the result is
    // true even after a cancel, since the command has been dealt with.
    if (command < shell::CM_WINRECENT_FIRST || command > shell::CM_WINRECENT2_LAST)
        return DMDIChild::OpenRecent(id);
    std::string name;
    const int32_t kind = KindIndex();
    if (PickRecentFile(this, KindFileMenu(kind), command, name)) {
        OpenFile(name.c_str());
        return true;
    }
    if (!PickRecentDirectory(this, KindDirMenu(kind), command, name)) return true;
    if (!AskSaveModel(kOpenQuestion)) return true;
    RegisterDatafilesResources();
    FileDialogData selector;
    selector.SetParent(this);
    selector.SetFileType(kFileTypeXdf);
    selector.SetFilter("Fit-Modell (*.fmo)|*.fmo|Daten (*.xdf)|*.xdf|Alle Dateien  (*.*)|*.*|");
    selector.SetDefaultExtension("fmo");
    // The slash at the end makes the entry a folder without a file name, so the selection starts
    // inside it.
    selector.SetName((name + "/").c_str(), 0);
    if (selector.Select(kSelectOpenDialog, "Fitmodell und -daten laden (*.fmo)")) {
        const std::string chosen = selector.GetName();
        OpenFile(chosen.c_str());
        return true;
    }
    // Reached when the file selection was left without a choice: the folder itself may still be
    // wanted.
    if (TitledMessageBox(this,
                         "Soll das aus der Liste gewählte Verzeichnis als aktuelles "
                         "Arbeitsverzeichnis verwendet werden?",
                         "Verzeichnisauswahl",
                         win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES) {
        // Later fit dialogs start from fitFileName and so open in this folder. DetachFromFile
        // clears hasFitFile, which keeps SaveFit from taking the folder for a file to write.
        fitFileName = name + "/";
        DetachFromFile(true);
    }
    return true;
}
