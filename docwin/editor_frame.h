// The editor window: a document window whose client is a text control for plain
// text, rich text and command files. It opens and saves files in either mode,
// formats rich text, prints and previews with its own page margins, and keeps
// its text, selection, margins and title in projects. The project-description
// window is an editor in a mode of its own (project_description.h).
#pragma once

#include "shell/docwin/dmdi_child.h"
#include "uikit/controls/small_helpers.h"

#include <QTextEdit>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppPrinter;
class EditFrame;
class PreviewFrame;
class Velquo;
class xdfile;
namespace win {
class Printer;
}

// The client's command that opens a new editor.
inline constexpr int CM_EDITOR = 7497;
// The control's commands.
inline constexpr int CM_EDIT_NEW = 24331;
inline constexpr int CM_EDIT_OPEN = 24332;
inline constexpr int CM_EDIT_SAVE = 24333;
inline constexpr int CM_EDIT_SAVEAS = 24334;
inline constexpr int CM_EDIT_OPENFORMAT = 16210;
inline constexpr int CM_EDIT_SAVEFORMAT = 16211;
inline constexpr int CM_EDIT_SELECTALL = 16218;
inline constexpr int CM_EDIT_TITLE = 16219;
inline constexpr int CM_EDIT_BOLD = 16220;
inline constexpr int CM_EDIT_ITALIC = 16221;
inline constexpr int CM_EDIT_UNDERLINE = 16222;
inline constexpr int CM_EDIT_STRIKEOUT = 16223;
inline constexpr int CM_EDIT_HIGHLIGHT = 16231;
inline constexpr int CM_EDIT_COLOR = 16232;
inline constexpr int CM_EDIT_FONT = 16233;
inline constexpr int CM_EDIT_FONTLARGER = 16234;
inline constexpr int CM_EDIT_FONTSMALLER = 16235;
inline constexpr int CM_EDIT_LEFT = 16236;
inline constexpr int CM_EDIT_CENTER = 16237;
inline constexpr int CM_EDIT_RIGHT = 16238;
inline constexpr int CM_EDIT_BULLET = 16239;
inline constexpr int CM_EDIT_PLAINTEXT = 16241;
inline constexpr int CM_EDIT_RICHTEXT = 16242;
// The class library's edit commands.
inline constexpr int CM_EDIT_UNDO = 24321;
inline constexpr int CM_EDIT_CUT = 24322;
inline constexpr int CM_EDIT_COPY = 24323;
inline constexpr int CM_EDIT_PASTE = 24324;
inline constexpr int CM_EDIT_DELETE = 24325;
inline constexpr int CM_EDIT_CLEAR = 24326;
inline constexpr int CM_EDIT_REDO = 24329;
inline constexpr int CM_EDIT_FIND = 24351;
inline constexpr int CM_EDIT_REPLACE = 24352;
inline constexpr int CM_EDIT_FINDNEXT = 24353;
// The search dialog and its controls.
inline constexpr int kSearchDialog = 16250;
inline constexpr int IDC_SEARCH_TEXT = 16251;
inline constexpr int IDC_SEARCH_REPLACEMENT = 16252;
inline constexpr int IDC_SEARCH_CASE = 16253;
inline constexpr int IDC_SEARCH_REPLACE = 16254;
inline constexpr int IDC_SEARCH_REPLACEALL = 16255;
// The frame's commands.
inline constexpr int CM_EDIT_PAGESETUP = 16214;
inline constexpr int CM_EDIT_PREVIEW = 16215;
inline constexpr int CM_EDIT_PRINT = 16216;
inline constexpr int CM_EDIT_PRINTALT = 7180;
// Resources.
inline constexpr int kEditorMenu = 16201;
inline constexpr int kEditorAccelerators = 16201;
inline constexpr int kEditorPlainContext = 16203;
inline constexpr int kEditorRichContext = 16204;
// The editors' kind in project records.
inline constexpr int32_t kEditorProjectKind = 3;

// Stream formats of the control.
inline constexpr uint32_t kStreamText = 1;
inline constexpr uint32_t kStreamRtf = 2;
inline constexpr uint32_t kStreamSelection = 0x8000;

inline constexpr const char* kEditorFilter =
    "Text- und Befehlsdateien (*.txt;*.rtf;*.dcm)|*.txt;*.rtf;*.dcm|Rich Text Dokumente "
    "(*.rtf)|*.rtf|Unformatierter Text (*.txt)|*.txt|Befehlsdateien (*.dcm)|*.dcm|Alle Dateien  "
    "(*.*)|*.*|";
inline constexpr const char* kReadFailedText = "Die Datei konnte nicht gelesen werden";
inline constexpr const char* kWriteFailedText = "Kann Datei nicht schreiben!";

// The rich-text control of an editor with the state of its file.
class FileEdit : public QTextEdit {
public:
    explicit FileEdit(EditFrame* frame);

    EditFrame* Frame() const { return frame_; }
    bool RichText() const { return (streamFormat_ & kStreamRtf) != 0; }
    bool DescriptionMode() const { return descriptionMode_; }
    void SetDescriptionMode(bool on) { descriptionMode_ = on; }
    bool TakenOver() const { return takenOver_; }
    void SetTakenOver(bool on) { takenOver_ = on; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // The linked file ("" when unlinked) and the dialogs' file name.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& DialogFileName() const { return dialogFileName_; }
    void SetDialogFileName(const std::string& name) { dialogFileName_ = name; }
    // Margins left, top, right, bottom and the unit flags (8: hundredths of a
    // millimetre, else thousandths of an inch).
    int32_t* PageSetup() { return pageSetup_; }
    const int32_t* PageSetup() const { return pageSetup_; }
    bool IsModified() const;
    void SetModified(bool modified);

    // The characters before the selection and in it, counted as the control does.
    int32_t SelStart() const;
    int32_t SelEnd() const;
    void SetSelection(int32_t start, int32_t end);

    // Switches the stream format without touching the text (the control's mode).
    void SetRichMode(bool rich);
    // Streams the bytes in with the stream format (with kStreamSelection they
    // replace the selection); false for bytes the format cannot read.
    bool StreamIn(const std::string& bytes, uint32_t format);
    // The content in the stream format (plain text: Windows-1252 with "\r\n").
    std::string StreamOut(uint32_t format) const;

    // Operations of the edit-file base and the editor's own.
    void SetupWindow();
    bool CanClose();
    bool CanClear();
    void NewFile();
    bool Open() { return OpenWithFormat(true, true); }
    bool Read(const char* name = nullptr);
    bool OpenFile(const char* name);
    bool OpenWithFormat(bool ask, bool automatic);
    bool InsertOrOpen();
    bool Save();
    bool SaveAsWithFormat(bool automatic);
    // Writes the file in the present stream format through a temporary file; false
    // when it could not be written (the old file stays as it was).
    bool Write(const char* name) const;
    void ToPlainText();
    void ToRichText();
    void ChangeFont(double step);
    void SetDocTitle();
    // The filter index and default extension of the dialogs in the present mode.
    void DialogFilter(int32_t& index, std::string& extension) const;
    // The dialogs' folder: the settings' work folder, else the folder used last.
    void StartDialogsInWorkFolder();

    // The rich-text formatting of the selection.
    void ToggleCharacter(int id);
    void SetAlignment(Qt::Alignment alignment);
    void ToggleBullet();
    void ChooseColor(bool highlight);
    // The state of a formatting command for the menu: 0 unchecked, 1 checked, 2
    // indeterminate; -1 when the command is disabled.
    int32_t CommandState(int id) const;
    void TitleDialog();
    // Search (editor_search.cpp): the dialog finds the next place of the text
    // after the selection, going round once at the end, or replaces it.
    void Search();
    // The last search again; without one the dialog opens. False when the text
    // was not found.
    bool FindNext();
    // Replaces every place of the search text; the number replaced.
    int32_t ReplaceAll();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Records a file in the editors' recent lists (not in the description mode).
    void RecordFile(const std::string& name) const;
    void ReplaceText(const QString& plain);
    // The plain-text font: Courier New unless the user chose another.
    void EnsurePlainFont();

    EditFrame* frame_;
    uint32_t streamFormat_ = kStreamRtf;
    bool descriptionMode_ = false;
    int32_t pageSetup_[5] = {2500, 2000, 2000, 2000, 8};
    bool takenOver_ = false;
    std::string title_;
    FontHolder fontHolder_;
    std::string fileName_;
    std::string dialogFileName_;
    std::string searchText_;
    std::string replacement_;
    bool matchCase_ = false;
};

class EditFrame : public DMDIChild {
public:
    EditFrame(Velquo* client, const char* caption, int32_t windowId);
    EditFrame(Velquo* client, const char* caption, int32_t* counter);
    ~EditFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(EditFrame);

    FileEdit* Edit() const { return edit_; }
    // The frame's own caption ("Editor %d"), which the automatic caption uses.
    const std::string& OwnCaption() const { return ownCaption_; }
    // The window's keys as commands, before the main window's keys.
    bool PreProcessMsg(win::MSG& msg) override;
    void ContextMenu(int x, int y);
    virtual int32_t AcceleratorId() const { return kEditorAccelerators; }

    bool OpenRecent(win::UINT id) override;
    bool OpenRecentSecond(win::UINT id) override;
    bool ModifiedState(int32_t code) override;
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    // The text record and the file-name entry from the container's current entry.
    const char* ReadFromProject(xdfile& file);
    // The text record of the window: header and RTF, no header for an empty text.
    std::vector<uint8_t> TextRecordBytes() const;
    // Loads a text record into the control; false when the RTF cannot be read.
    bool LoadTextRecord(const uint8_t* data, size_t size);

    // The application's printer; null, after the error box, when there is none.
    AppPrinter* Printer();
    void CmPrint();
    // Opens the print preview over the client area; null when there is none.
    PreviewFrame* CmPreview();
    void CmPageSetup();

protected:
    void SetupWindow() override;
    bool DocumentCanClose() override;
    void CeEdit(win::CommandEnabler& enabler);
    virtual void CmHelp();
    void CmEdit(win::UINT id);
    void DropFiles(const std::vector<std::string>& names);
    virtual bool AcceptsDrops() const { return true; }
    friend class FileEdit;

private:
    void MakeEdit();

    FileEdit* edit_ = nullptr;
    std::string ownCaption_;
};

// Builds a new editor (id 0 takes the next id of the client's editor counter)
// without creating it.
EditFrame* NewEditor(Velquo* client, int32_t id);
// The client's command: a new editor, 500 x 300 on the current layer, active.
EditFrame* OpenNewEditor(Velquo* client);
// Installs the editor and the project-description windows in the client.
void RegisterEditorWindows();
