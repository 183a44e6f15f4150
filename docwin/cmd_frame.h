// The command window: one document window whose client area is a multi-line
// edit. Typed lines and selected blocks run through the statement runner; output
// of the interpreter is appended at the end and the oldest text is trimmed so
// that the window never holds much more than 50000 characters.
#pragma once

#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/recent_files.h"
#include "docwin/cmd_pending_output.h"
#include "docwin/cmd_runner.h"
#include "shell/docwin/dmdi_child.h"
#include "uikit/controls/small_helpers.h"
#include "uikit/dialogs/window_messages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DataSetAccess;
class d2DSet;
class NewStr;
class CmdTextView;
class Velquo;
namespace win {
class HeldKeys;
}

// Commands of the command window and its edit.
inline constexpr int CM_CMD_RUNFILE = 7181;
inline constexpr int CM_CMD_RUNBLOCK = 7182;
inline constexpr int CM_CMD_LINEBREAK = 7183;
inline constexpr int CM_CMD_REDRAWVIEWS = 7266;
inline constexpr int CM_CMD_CLEAR = 7267;
inline constexpr int CM_CMD_FONT = 1140;
inline constexpr int CM_CMD_FONTLARGER = 1141;
inline constexpr int CM_CMD_FONTSMALLER = 1142;
inline constexpr int CM_CMD_SELECTALL = 16218;
// The edit commands of the edit group.
inline constexpr int CM_CMD_UNDO = 24321;
inline constexpr int CM_CMD_CUT = 24322;
inline constexpr int CM_CMD_COPY = 24323;
inline constexpr int CM_CMD_PASTE = 24324;
inline constexpr int CM_CMD_DELETE = 24325;
inline constexpr int CM_CMD_CLEARALL = 24326;
inline constexpr int CM_CMD_REDO = 24327;
// Resources: the edit group, the context menu and the keys.
inline constexpr int kCmdEditMenu = 7261;
inline constexpr int kCmdContextMenu = 7262;
inline constexpr int kCmdAccelerators = 7261;
// The main-menu commands of the client that reach the command window.
inline constexpr int CM_COMMANDLINE = 7494;
// The command window's kind in project records.
inline constexpr int32_t kCmdProjectKind = 6;
// Messages to the command window.

class CmdFrame : public DMDIChild, public CmdRunnerHost {
public:
    static constexpr int32_t kWindowId = 5099;
    static constexpr int32_t kEditId = 1971;
    // The general tool bar, which the openers give the window.
    static constexpr int32_t kOpenedToolBar = 100;
    static constexpr int32_t kTextLimit = 50000;
    static constexpr int32_t kStartBudget = 45000;
    static constexpr int32_t kStartCheckPoint = 43000;
    static constexpr int32_t kTrimSize = 5000;
    // How far below the budget the next check point lies.
    static constexpr int32_t kCheckPointGap = kStartBudget - kStartCheckPoint;
    // How often a long run shows its output, in milliseconds.
    static constexpr int32_t kRepaintInterval = 200;
    // How often a run lets waiting input through, in milliseconds.
    static constexpr int32_t kPumpInterval = 10;

    CmdFrame(Velquo* client, const char* caption);
    ~CmdFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(CmdFrame);

    // A key press in the edit that the window's keys turn into a command; true
    // when it did.
    bool TranslateKey(int qtKey, Qt::KeyboardModifiers modifiers);
    // The context menu of the edit at a screen position.
    void ContextMenu(int x, int y);

    CmdRunner& Runner() { return runner_; }
    DataSetAccess& Access() { return *access_; }
    // The text view, with any output a run held back already in it.
    CmdTextView* Edit() const {
        FlushOutput();
        return edit_;
    }
    // The window text as program text with "\r\n" line ends.
    std::string Text() const;
    // The text length counting each line end as two characters.
    int32_t TextLength() const;
    const std::vector<std::string>& SelectedFiles() const { return selectedFiles_; }

    void ExecuteInput(std::string text);
    void OnEnter();
    void OnEscape();
    // Files dropped on the window; `ctrl` adds them to the selected files.
    void DropFiles(const std::vector<std::string>& names, bool ctrl);
    void ClearWindow();
    // Output of the program's print callback: -1 without appending while a run
    // is being stopped, else 0.
    int32_t PrintText(const char* text);
    // The project record (text record with the selection) and its restoring.
    std::vector<uint8_t> ProjectRecord() const;
    void RestoreProjectRecord(const uint8_t* blob, size_t size);
    void InsertLineBreak();

    // Runs a command file (asFile) or a command text. A file name is looked for
    // as given, then in the folder of the last command file; otherwise, or for a
    // name with wildcards or none, the user picks the file (nameOut gets the
    // chosen name). Nothing happens while the busy check refuses a start.
    void RunFile(const char* name, bool asFile, bool quiet, std::string* nameOut = nullptr);
    // Where RunFile finds a command file named without a choice: as given, beside
    // the command file run last, or among the program's scripts; false when it
    // is in none of these places.
    bool FindCommandFile(const std::string& given, std::string& path) const;
    // The selection of command files (the last one run, the dialog's folder).
    FileDialogData& CommandFiles() { return commandFiles_; }
    // The command files run last and their folders (settings section "Cmd"),
    // shown behind the run command of the context menu.
    RecentMenu& RecentFiles() { return recentFiles_; }
    RecentMenu& RecentFolders() { return recentFolders_; }
    // A recent-file command of the context menu runs that file; a
    // recent-folder command lets the user pick a command file in that folder
    // and runs it. False for an id outside the lists. (The same ids of the main
    // menu stand for the client's data files and are left to it.)
    bool OpenRecentCommandFile(int32_t id);
    bool OpenRecentCommandFolder(int32_t id);
    // Help on the word at the caret of the input.
    void CmHelp();

    // The window that gets the forwarded requests and notices (the client).
    win::Window* Target() const { return target_; }
    void SetTarget(win::Window* target) { target_ = target; }
    // The window-specific tool bar shown while the window is active: its own
    // kind's until an opener gives it the general one (100) or a calling window
    // its own; a change shows at once while the window is active.
    int32_t ToolBarId() const override { return toolBarId_; }
    void SetToolBarId(int32_t id);
    // What every opener does to the window it found or made: the client gets
    // the requests, the statements reach its data sets, the general tool bar.
    void TakeOpener(Velquo* client);
    // A document window whose arrays the statements reach; null for none.
    win::Window* Caller() const { return caller_; }
    void SetCaller(win::Window* caller) { caller_ = caller; }

    // CmdRunnerHost.
    void AppendOutput(const char* text) override;
    void AppendRepeated(const std::string& text, int64_t count) override;
    void NewLine() override;
    void ShowPrompt() override;
    void ErrorBox(const char* text) override;
    void FileErrorBox(const char* name, const char* text) override;
    bool AskLongLine(const char* question, const char* caption) override;
    void Pump() override;
    void Restore() override;
    void Activate() override;
    void BeginStatement() override;
    void RunFinished() override;
    bool MayStart() override { return CheckWaitState(true); }
    void HandleRequest(CmdRequest& request) override;
    void CloseAfterExit() override;
    void FlushDataChanges() override;

    // The busy check before a source starts (forStart) or the window closes.
    bool CheckWaitState(bool forStart);
    bool CanClose() override;

    // Projects: the window announces its own record (the text record with the
    // selection) and writes it.
    void ProjectInfo(ProjectWindowRecord& record) override;
    const char* WriteProjectRecord(xdfile& file) override;
    // Makes the window again from its project record and the text record the
    // container stands on; an existing command window takes the text. Returns
    // the container's error text (and makes no window) or null.
    static const char* FromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;

private:
    void CmRunCommandFile();
    void CmRunBlock();
    void CmLineBreak();
    void CmRedrawViews();
    void CmClear();
    void CmFont(win::UINT id);
    void CmSelectAll();
    void CmEdit(win::UINT id);
    win::LRESULT EvPrint(win::WPARAM, win::LPARAM text);
    win::LRESULT EvRunCommandFile(win::WPARAM code, win::LPARAM name);
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    void WriteRecentDir();
    // Runs an existing command file the user chose and puts it into the recent
    // lists.
    void RunChosenFile(const std::string& path);
    // Puts a command file the user opened into the recent lists and makes it
    // the dialog's name.
    void RememberCommandFile(const std::string& path);

    // Appends `size` bytes counting `length` characters of the window text.
    void AppendText(const char* piece, size_t size, int32_t length);
    // Takes the first kTrimSize characters off the window text.
    void TrimHead();
    // The output has brought the budget under the check point: trims the head
    // when the text nears its limit and lets waiting input through.
    void ReachCheckPoint();
    // Output while a run hides the text, every line end "\r\n": held back as
    // the view would have held it, piece by piece as AppendOutput cuts it.
    void AppendHidden(const char* text, size_t size);
    // AppendHidden of many copies of a text, worked out from the budget alone:
    // only what the trims leave is written. False (nothing done) where the
    // copies would not all be trimmed away.
    bool AppendRepeatedHidden(const std::string& text, int64_t count);
    // Gives the view the output held back.
    void FlushOutput() const;
    // Shows the output hidden during a run and puts the caret at its end.
    void ShowOutput();
    void MessageBoxRequest(CmdRequest& request);
    void InputNumbers(CmdRequest& request);
    // The input dialogs of strings, arrays and data sets.
    void InputDialog(CmdRequest& request);
    // The answer of an input dialog; a cancel stops the run unless the script
    // handles it.
    void InputAnswered(CmdRequest& request, int32_t options, bool confirmed);
    // Requests to the client (cmd_frame_requests.cpp). A request of a type that
    // the client answers goes to the target by the client's own table; a refusal
    // shows "Dieser Befehl ist im aktuellen Kontext nicht verfügbar!" here and
    // answers 0. False for the other types.
    bool ForwardObjectRequest(CmdRequest& request);
    // The client's shared file selection with the file type set (-1: type 7,
    // 0: kept); the window's own one when the client refuses.
    FileDialogData& ClientFileDialog(int32_t fileType);
    // Programs, files and pipes (cmd_frame_files.cpp).
    bool ResolveCommandFile(const char* name, std::string& path, std::string* nameOut);
    int32_t ReadCommandFileText(const char* name, NewStr* text);
    void ExecRequest(CmdRequest& request);
    void FileDialogRequest(CmdRequest& request);
    bool SelectFile(NewStr& name, const char* title, bool save, uint32_t flags, int32_t fileType);
    bool SelectPipe(NewStr& name, const char* title);
    int32_t TextFileRequest(CmdRequest& request);
    int32_t ReadTextFile(NewStr* text, const char* name, const int32_t* range, bool lines);
    int32_t WriteTextFile(const char* text, const char* name, intptr_t saveFlags);
    int32_t ReadPipe(NewStr* text, const char* pipeText, const int32_t* range);
    int32_t WritePipe(const char* text, const char* name);

    // The client's data-set list is not reachable through it yet: the shell's and
    // the interpreter's data-set chains are still two types.
    std::unique_ptr<DataSetAccess, void (*)(DataSetAccess*)> access_;
    CmdRunner runner_;
    CmdTextView* edit_ = nullptr;
    // Keys typed while a run goes on, kept for the input line that follows it.
    std::unique_ptr<win::HeldKeys> heldKeys_;
    // Output of a run held back while the text is hidden (see AppendHidden).
    mutable CmdPendingOutput pending_;
    std::vector<std::string> selectedFiles_;
    FileDialogData commandFiles_;
    // The window's own file selection for scripts that ask for a private one.
    FileDialogData ownFiles_;
    win::Window* target_ = nullptr;
    win::Window* caller_ = nullptr;
    int32_t toolBarId_ = kWindowId;
    int32_t budget_ = kStartBudget;
    int32_t checkPoint_ = kStartCheckPoint;
    // The times of the last repaint and of the last look at waiting input (-1:
    // none yet), in milliseconds of the coarse monotonic clock.
    int64_t lastRepaint_ = 0;
    int64_t lastPump_ = -1;
    // Until this time (ms) neither a repaint nor a look at the input is due: most
    // calls of Pump end at this one compare. -1 while nothing was pumped yet.
    int64_t quietUntil_ = -1;
    // Between its ticks Pump does not read the clock.
    PumpClock pumpTicks_;
    void NoteQuietTime() {
        quietUntil_ = lastPump_ < 0
                          ? -1
                          : std::min(lastPump_ + kPumpInterval, lastRepaint_ + kRepaintInterval);
    }
    FontHolder font_;
    RecentMenu recentFiles_;
    RecentMenu recentFolders_;
    // The client the window was made in (its parent), asked before every statement.
    Velquo* client_ = nullptr;
};

// Main-menu command "Befehlszeile": while the command window has the focus (and
// is not minimized) it leaves the current layer and the window below it becomes
// active (false then); otherwise the window is opened and activated (true).
bool ToggleCommandLine(Velquo* client);
// A document window that lends the command window its arrays: the statements
// reach the arrays under the names given (row-major by set and column; null
// names give the default ones) while the window is attached.
struct CommandLineCaller {
    win::Window* window = nullptr;
    d2DSet* const* sets = nullptr;
    int32_t count = 0;
    int32_t columns = 0;
    const char* const* names = nullptr;
    // A command file to run once attached; null runs nothing.
    const char* fileName = nullptr;
    // The tool bar shown while the command window serves the caller; 0 keeps
    // the present one.
    int32_t toolBarId = 0;
};
// With a caption: finds or makes the command window, gives it the caption,
// activates it, runs the caller's command file and attaches the caller's arrays.
// Without one: the caller's arrays are taken away again, when it is the window
// attached, and the caption goes back to "Befehlszeile". The command window, or
// null when there is none.
CmdFrame* CommandLineText(Velquo* client, const char* caption, const CommandLineCaller& caller);

// The command window of the client, null when there is none.
CmdFrame* FindCommandWindow(Velquo* client);
// The folder of the command files shipped with the program (share/velquo/scripts
// beside the program's folder).
std::string ProgramScriptFolder();
// Finds or creates the command window ("Befehlseingabe") with its prompt.
CmdFrame* EnsureCommandWindow(Velquo* client);

// Finds or creates the command window, activates it and appends the text; -1
// when the window refused it (a run is being stopped) or there is none.
int32_t OpenCommandWindow(Velquo* client, const char* text);
// Finds the command window (caption "Befehlseingabe") or creates it with its
// prompt, activates it and runs a command file (asFile; no name asks for one) or
// a command text; null when there is no window.
CmdFrame* RunCommandFile(Velquo* client, bool asFile, const char* name);
// Runs the text of a user tool button: a command file when asFile, else a
// command text, quietly; a new command window is shown minimized and not
// activated. A call while one is still running is ignored (false). nameOut gets
// the name of a file the user picked.
bool RunUserCommand(Velquo* client, const char* text, bool asFile, std::string* nameOut);
// Installs the command window in the client at start-up: the menu commands
// that open it and run command files, the user tool buttons and scripts, its project
// re-maker and its resources.
void RegisterCommandWindow();
// Runs a command file sent by another window (as the image window's script
// menu does), quietly; 1 when the window took it, 0 without window.
int32_t RunCommandText(Velquo* client, const char* name);
