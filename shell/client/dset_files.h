// The client's files of data sets: what it keeps for them (the file-selection
// data of its dialogs, the lists of the data files and folders used last, the
// remembered export choices), its side of the importers' ImportHost, and the
// reading and writing behind the load, import, save and export commands.
#pragma once

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/import_target.h"

#include <cstdint>
#include <string>
#include <vector>

class AsciiFile;
struct BinImportFormat;
struct SheetRangeOptions;
class DataFile;
class TextFormat;
class Velquo;
class VelquoData;
class xdfile;

// The main menu's file-information command.
inline constexpr int CM_LOADDATASETS = 7161;
inline constexpr int CM_FILEINFO = 7162;
inline constexpr int CM_SAVEDATASETS = 7163;
// The import and export submenus.
inline constexpr int CM_IMPORTAUTO = 7165;
inline constexpr int CM_IMPORTASYST = 7166;
inline constexpr int CM_IMPORTTEXT = 7167;
inline constexpr int CM_IMPORTCURVES = 7168;
inline constexpr int CM_IMPORTBITMAP = 7169;
inline constexpr int CM_IMPORTEXCEL = 7170;
inline constexpr int CM_IMPORTBINARY = 7171;
inline constexpr int CM_EXPORTTEXT = 7172;
inline constexpr int CM_EXPORTBITMAPS = 7173;
inline constexpr int CM_EXPORTEXCEL = 7177;
inline constexpr int CM_EXPORTASYST = 7178;
inline constexpr int CM_EXPORTPLOTOBJECT = 7179;

// Modes of DsetFiles::ImportFile: 10 loads data sets (XDF only, the data-file
// dialog); any other mode imports through the import dialog.
inline constexpr int32_t kImportModeLoad = 10;
inline constexpr int32_t kImportModeAuto = 12;
// The group of the image kinds of the file-kind detection.
inline constexpr int32_t kKindImageGroup = 64;

// Layouts of the text export.
enum : int32_t {
    kExportColumns = 0,
    kExportRows = 1,
    kExportMatrix = 2,
    kExportMatrixXY = 3,
    kExportCoordinates = 4,
};
// Option bits of the text export.
enum : int32_t {
    kExportName = 0x1,
    kExportSource = 0x2,
    kExportComments = 0x4,
    kExportNoSourceComment = 0x8,
    kExportDecimalComma = 0x10,
};

// The separator between values (null: the dialog offers a choice), and texts at
// the start and the end of every data line (null: none).
struct TextExportFormat {
    const char* separator = nullptr;
    const char* prefix = nullptr;
    const char* suffix = nullptr;
};

// The filters of the client's file dialogs: 0 data files, 1 XDF only, 2 imports,
// 3 projects, anything else all files.
void SetFileDialogFilter(FileDialogData& data, int32_t kind);

// Lets every "Datei-Info" dialog of the program (the main window's, the image
// window's) describe image files through the image reader; called once at start.
void InstallImageFileDescriber();

namespace win {
struct CommandEnabler;
}

class DsetFiles : public ImportHost {
public:
    // The recent lists' command ids.
    static constexpr int32_t kRecentFileBase = kRecentFileFirst;
    static constexpr int32_t kRecentDirBase = kRecentFolderFirst;
    static constexpr int32_t kRecentProjectBase = kRecentProjectFirst;

    explicit DsetFiles(Velquo& client);

    // --- Import by file kind.
    // Asks for the file (none when the target names one), detects its kind and
    // reads it; the error is shown under the file name. The number of data sets
    // created.
    int32_t ImportFile(int32_t mode, ImportTarget& target);
    // Several files in one go into consecutive data sets from `index` on (-1: the
    // user chooses): the text-format dialog offers "Ok für alle", which reads the
    // remaining text files without it. A cancelled dialog ends the series. The
    // number of data sets filled.
    int32_t ImportFiles(const std::vector<std::string>& names, int32_t index);
    // The data sets of an XDF container (the user picks them unless pick option
    // bit 1 is set); one data-set record; null or the error text.
    const char* ReadXdfDataSets(xdfile& file, ImportTarget& target);
    const char* ReadXdfDataSet(xdfile& file, ImportTarget& target, int32_t record);
    const char* ImportAsystFile(int32_t handle, ImportTarget& target);
    const char* ImportTextData(int32_t handle, ImportTarget& target, TextFormat* format);
    const char* ImportSpreadsheet(ImportTarget& target);
    // `given` null: the remembered layout, edited in the dialog; a negative
    // element type (complemented) is read without the dialog.
    const char* ImportBinaryData(int32_t handle, ImportTarget& target,
                                 BinImportFormat* given = nullptr);
    // The command language's OPEN into data set n: record r of an XDF file (r > 0;
    // r < 0 the last one, 0 the user picks), or a file of another kind; the file
    // is the given one, else the set's source, else the data-file dialog's name.
    // The number of data sets filled.
    int32_t ReqOpenDataSet(int32_t n, const char* name, int32_t record);
    // The command language's OPENTXT, OPENBIN and OPENXLS into data set n, which
    // they overwrite; without a name the set's source is read again. OPENTXT
    // answers the number of data sets filled, the others whether no error arose;
    // all answer 0 when data set n does not exist.
    int32_t ReqImportText(int32_t n, const char* name, TextFormat* format);
    bool ReqImportBinary(int32_t n, const char* name, BinImportFormat* format);
    bool ReqImportSpreadsheet(int32_t n, const char* name, SheetRangeOptions* options);
    // The name " (file, extra)" and the source of the target's data set; the
    // target then points behind it.
    void NameImportedDataSet(ImportTarget& target, const char* name, const char* extra,
                             bool withFile);

    // --- Saving and export. `list` holds data-set numbers counted from 0.
    // The data sets into an XDF container object not yet opened; with comments a
    // dialog per set. True when all were written.
    bool SaveDataSets(DataFile& file, const std::vector<int32_t>& list, FileDialogData& data,
                      bool comments);
    bool ExportDataSetText(uint32_t selectFlags, const std::vector<int32_t>& list, int32_t layout,
                           int32_t options, const TextExportFormat& format);
    bool ExportDataSetsExcel(uint32_t selectFlags, const std::vector<int32_t>& list);
    bool ExportAsyst(const std::vector<int32_t>& list);
    // The command language's SAVE (without a name: the set's source) and SAVEAS
    // (`named`): `param` holds the save index in its low byte (3 only clears the
    // change flag) and, above it, whether to show the comment dialog.
    bool ReqSaveDataSet(int32_t n, const char* name, int32_t param, bool named);
    // SAVETXT and SAVEXLS of data set n; a given name is used without a dialog.
    bool ReqExportText(int32_t n, const char* name, int32_t saveIndex, int32_t layout,
                       int32_t options, const TextExportFormat& format);
    bool ReqExportSpreadsheet(int32_t n, const char* name, int32_t saveIndex);
    // The file just written becomes the source of every set that has none or holds
    // changes, and their change flags are cleared.
    void RecordExportSources(const std::vector<int32_t>& list, const char* file);
    // The target dialog: the user picks a data set (1-based in the dialog; the
    // preset `start` counted from 0, -1 the active set). Flag 1 allows new sets
    // up to 3000 behind the last; flag 2 (or given options) shows the overwrite
    // box, preset from and written back to options bit 8 and, without flag 4,
    // remembered. Without overwrite a new empty set is inserted at the choice, and
    // missing sets are made. The chosen set, or -1 (cancelled or not made).
    int32_t SelectImportTarget(const char* prompt, int32_t start, int32_t flags, int32_t* options);
    // Lets the user pick data sets in the set chooser of the kind (0 the
    // spreadsheet and ASYST export, 2 saving and the text export, 4 the image
    // export); false when none were chosen.
    bool ChooseDataSets(std::vector<int32_t>& list, const char* caption, int32_t kind = 2);

    // --- Data sets as objects and as images (dset_objects.cpp).
    // Data set n on the clipboard as a data-set object; true when it is there.
    bool CopyDataSetsToClipboard(int32_t n);
    // The clipboard into data set n: a data-set object, a data set, an array (the
    // user names the field) or a bitmap (as Z). A data set or data-set object
    // brings its name along, also from another running program. Flags: 1 the
    // object's curve style is not taken (the set keeps its own), 2 no error
    // box, 4 no array stays shared. True on success.
    bool PasteIntoDataSet(int32_t n, uint32_t flags);
    // The file-information dialog's load request: form 0 the object at the
    // directory index of an XDF file (any other file is imported by its kind),
    // form 1 the whole file loaded as data sets. The number of data sets filled.
    int32_t ImportXdfObject(int32_t form, const char* name, int32_t index);
    // An array record into the target's data set (a grid to Z); null or the error.
    const char* ReadXdfArray(xdfile& file, ImportTarget& target, int32_t ordinal);
    // The image file the target names into its data set: Z the pixels converted
    // by flags & 3 (the image modes), or as chosen in a dialog with flag 8; X and
    // Y count the columns and rows. Null or the error text ("" cancelled).
    const char* ImportImageFile(ImportTarget& target, int32_t flags);
    // The menu's image and binary imports into data set `index` (-1 new sets).
    int32_t ImportBitmapFile(int32_t index, int32_t flags);
    bool ImportBinaryFile(int32_t index);
    // OPENIMG into data set n with the image mode; the number of sets filled.
    int32_t ReqImportImage(int32_t n, const char* name, int32_t mode);
    // The two-dimensional arrays of the listed sets as image files, numbered when
    // the save mode says so; true when no message arose.
    bool ExportDataSetsBitmap(const char* preset, uint32_t dialogFlags,
                              const std::vector<int32_t>& list);
    // SAVEIMG: save index 0 asks whether to number or overwrite, 1 overwrites, 2
    // numbers when the file exists, 3 and above always number.
    bool ReqExportImage(int32_t n, const char* name, int32_t saveIndex);

    // --- Recent files and folders of data sets.
    // Adds the file to the file list and its folder to the folder list.
    void AddRecentFile(const char* name);
    // Puts the lists' current runs into the menu.
    void UpdateMenus(win::Menu& menu);
    // The same in the main window's menu as it opens, so that it shows the lists
    // as they are now.
    void RefreshFrameMenu();

    // The client's file commands: loading and import by file kind, saving and
    // export, and the lists of the data files and projects used last.
    int32_t ImportFileInto(int32_t mode, const char* name, int32_t index);
    void LoadDataSetFile();
    void CmImportAuto();
    void CmImportAsyst();
    void CmImportText();
    void CmImportCurves();
    void CmImportExcel();
    void CmFileInfo();
    win::LRESULT EvFileInfoRequest(win::WPARAM word, win::LPARAM record);
    void SaveDataSetFile();
    void CmExportText();
    void CmExportExcel();
    void CmExportAsyst();
    void CmImportBitmap();
    void CmImportBinary();
    void CmExportBitmaps();
    void CmExportPlotObject();
    void CeExportDataSets(win::CommandEnabler& ce);
    // The projects used last (command ids 15950 to 15962 and their clean-up).
    void AddRecentProject(const std::string& name);
    void OpenRecentProject(win::UINT id);
    // Removes what killed saves and exports left in the folders of the projects
    // and data files used last, in the folders used last and beside the project.
    void RemoveStaleProjectTemps();
    void CmRecentDataFile(win::UINT id);
    void CmRecentDataDir(win::UINT id);
    // Every input grid that edits one of the listed sets is asked to store its
    // pending input first; false when one of them refused (the save stops).
    bool CommitGridEdits(const std::vector<int32_t>& list);

    // --- ImportHost.
    int32_t DataSetCount() override;
    DSetList* DataSetAt(int32_t index) override;
    bool EnsureDataSet(int32_t index) override;
    bool FreeDataSetAt(int32_t index) override;
    int32_t CurrentTarget() override;
    bool AskTargetIndex(int32_t& number, int32_t max, bool& overwrite) override;
    int32_t AskYesNoCancel(const char* heading, const char* text) override;
    void ShowError(const char* text) override;
    void DataSetCreationError(const char* text) override;
    void RefreshDataSetViews(int32_t index) override;
    void MarkDataSet(int32_t index, bool changed) override;
    void PropagateDataSet(int32_t index, int32_t mode) override;
    void SetDataSetTexts(int32_t index, const char* name, const char* source) override;

    FileDialogData importData;   // import and export
    FileDialogData dataFileData; // loading and saving data sets
    RecentMenu recentFiles;
    RecentMenu recentDirs;
    // The projects used last, behind the project menu's anchor (CM_RECENTPROJECTS).
    RecentMenu recentProjects;
    // The overwrite box of the target dialog, remembered between imports.
    bool overwriteTarget = false;
    // The last confirmed state of "&Nur den aktuellen Ausschnitt speichern".
    bool sectionOnly = false;
    // The text-export dialog's choices: the layout button and the check boxes.
    int32_t exportLayout = kExportColumns;
    int32_t exportChecks = 0;

private:
    // The common start of the command language's imports: the file to read
    // (given, else the set's source when `useSource`) becomes the import data's
    // name, without a dialog; `held` keeps it alive meanwhile.
    void PrepareRequestName(const VelquoData& set, const char* name, bool useSource,
                            std::string& held);
    const char* PasteBitmap(int32_t n);
    const char* PasteText(int32_t n, bool silent);
    const char* PasteObject(int32_t n, int32_t format, uint32_t flags);
    const char* WriteTextNumbers(AsciiFile& file, int32_t n, int32_t layout,
                                 const TextExportFormat& format);

    Velquo& client_;
};
