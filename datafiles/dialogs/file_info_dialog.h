// FileInfoDialog ("Datei-Info") shows what a file is and what it holds: the
// objects of an XDF container as a tree, the comments and arrays of an ASYST file,
// the first lines of a text file, a hex dump of any other file, or a graph of one
// object or of raw binary values. It copies single objects to the clipboard and
// asks its owner to load the file or one object (message 1185).
#pragma once

#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/random_file.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <string>
#include <vector>

class FileComboBox;
class InfoGraph;
class ProfileKey;
struct FileListing;

inline constexpr int kFileInfoTemplate = 15770;
inline constexpr int32_t kFileInfoHelpId = 7705;
inline constexpr int IDC_INFO_LIST = 15771;
inline constexpr int IDC_INFO_DETAILS = 15772;
inline constexpr int IDC_INFO_GRAPH = 15773;
inline constexpr int IDC_INFO_NAME = 15774;
inline constexpr int IDC_INFO_KIND = 15775;
inline constexpr int IDC_INFO_LOAD = 15776;
inline constexpr int IDC_INFO_CHOOSE = 15777;
inline constexpr int IDC_INFO_COPY = 15778;
inline constexpr int IDC_INFO_DISPLAY_GROUP = 15780;
inline constexpr int IDC_INFO_AUTO = 15781; // 15782 Text, 15783 binär, 15784 Grafik
inline constexpr int IDC_INFO_FILES = 15785;
inline constexpr int IDC_INFO_BROWSE = 15786;

// The request to the owner: load (or copy) the file or one of its objects.
struct FileInfoRequest {
    // 2 with the directory index of an XDF object; otherwise the shown kind of
    // the file (2 XDF, 3 ASYST, 128 text, 1 binary, -2 graphics).
    int32_t what = 0;
    // The object's directory index; -1 for the whole file, or for a text file the
    // selected line - 1 when that is 0 or more.
    int32_t objectIndex = -1;
    std::string fileName;
};
// The message's word parameter: an object, or the whole file.
inline constexpr win::WPARAM kFileInfoObject = 0;
inline constexpr win::WPARAM kFileInfoWholeFile = 1;
// Copy requests carry this flag in the word parameter; the owner answers 1 when it
// copied the object.
inline constexpr win::WPARAM kFileInfoCopy = 0x100;

// The filter index of the text formats in the dialog's file filter.
inline constexpr int32_t kInfoFilterText = 6;

// Detected and shown kinds.
inline constexpr int32_t kInfoKindNone = -1;
inline constexpr int32_t kInfoKindGraph = -2;
inline constexpr int32_t kInfoKindBinary = 1;
inline constexpr int32_t kInfoKindXdf = 2;
inline constexpr int32_t kInfoKindAsyst = 3;
inline constexpr int32_t kInfoKindText = 128;

// The description of an image file (size, format, the file's metadata such as
// EXIF or a FITS header) for the dialog's listing; installed by the program, whose
// image readers lie above this kit. False when the file gives none; `text` then
// holds the reader's message where it has one, which the dialog shows instead
// of the file's bytes.
using ImageFileDescriber = bool (*)(const char* fileName, std::string& text);
void SetImageFileDescriber(ImageFileDescriber describer);

inline constexpr const char* kInfoNoGraphText =
    "Objekte dieses Typs können nicht grafisch dargestellt werden!";
inline constexpr const char* kInfoNoCopyText =
    "Objekte dieses Typs können in diesem Umfeld nicht in die Zwischenablage kopiert werden!";

class FileInfoDialog : public HDialog {
public:
    // fileName null: the dialog asks for a file (the combo's or the last file
    // shown first). key: the settings of the recent-file combo (may be null).
    // loadable: record types the owner loads, ended by a value below 1 (may be
    // null: "Datei laden" disabled).
    FileInfoDialog(win::Window* owner, const char* fileName, ProfileKey* key, int32_t filterIndex,
                   const int32_t* loadable);
    ~FileInfoDialog() override;

    VQ_DECLARE_RESPONSE_TABLE(FileInfoDialog);

    // Lists (or draws) the chosen file; with detect its kind is found anew.
    // Whether the file could be opened.
    bool ShowFile(bool detect);
    // Shows a file as if the user had chosen it; false when it cannot be opened.
    bool Choose(const std::string& name);

    const std::string& FileName() const { return fileName_; }
    const BinImportFormat& Format() const { return format_; }

protected:
    void SetupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;

private:
    void ChooseClicked();
    void ChooseFile(bool testCombo);
    void BrowseClicked();
    void ComboDoubleClicked();
    void ComboSelected();
    void DisplayClicked(win::UINT id);
    void ListSelected();
    void ListDoubleClicked();
    void DetailsClicked();
    void LoadClicked();
    void CopyClicked();

    int32_t Display() const;
    void SetDisplay(int32_t display);
    void ShowGraph(bool graph);
    bool DrawSelection(bool quiet);
    void UpdateButtons();
    void ShowError(const char* message);
    bool CopyXdfObject(int32_t entry);
    int32_t SelectedEntry() const;
    win::LRESULT AskOwner(int32_t what, int32_t index, win::WPARAM word);

    std::string fileName_;
    FileDialogData ownData_;
    int32_t nameState_ = 1; // 0 given, 1 ask, 2 shown
    int32_t detected_ = kInfoKindNone;
    bool imageFile_ = false;
    int32_t shown_ = kInfoKindNone;
    int32_t headerLines_ = 0;
    std::vector<int32_t> loadable_;
    bool hasLoadable_ = false;
    bool objectLoading_ = false;
    BinImportFormat format_;
    std::vector<double> raw_;
    bool graphShown_ = false;
    FileComboBox* files_;
    InfoGraph* graph_;
};

// Runs the dialog modally, asking for a file first.
void ShowFileInfoDialog(win::Window* owner, ProfileKey* key, int32_t filterIndex,
                        const int32_t* loadable);
// Runs the dialog modally on the file.
void ShowFileInfoDialogFor(win::Window* owner, const char* fileName, ProfileKey* key,
                           int32_t filterIndex, const int32_t* loadable);
