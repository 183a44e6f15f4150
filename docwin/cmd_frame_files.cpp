// The command window's requests that reach outside the program: command files
// and texts run by scripts, programs and documents, the file and pipe dialogs,
// text files read in parts and written, and messages through named pipes.
#include "docwin/cmd_frame.h"

#include "cmdlang/cmd_dialog_requests.h"
#include "core/strings/new_str.h"
#include "datafiles/data_file.h"
#include "datafiles/file_errors.h"
#include "docwin/cmd_pipes.h"
#include "docwin/cmd_programs.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "uikit/controls/index_list.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kRunTitle = "Befehldatei ausführen (*.dcm)";
constexpr const char* kNotFound = "Datei nicht gefunden!";
constexpr const char* kReadFailed = "Fehler beim Lesen der Datei!";
constexpr const char* kPipeQueryFailed = "Abfrage der Pipe fehlgeschlagen!";
constexpr const char* kPipeReadFailed = "Lesen der Pipe fehlgeschlagen!";
constexpr const char* kPipeWriteFailed = "Schreiben der Pipe fehlgeschlagen!";
// How long a pipe that is busy is waited for.
constexpr int32_t kPipeWait = 2000;
// How often a script waiting for a pipe's answer lets input through.
constexpr int32_t kPipePoll = 50;

// A name with one of these characters is a pattern: the search for command files refuses it and
// text reading takes it to the file dialog. The name must not be null.
bool HasWildcard(const char* name) {
    return std::strpbrk(name, "*?") != nullptr;
}

// A folder does not count, so a name that happens to match one goes on to the next place of the
// search instead of being opened.
bool IsFile(const std::string& name) {
    const win::FileStat stat = win::StatFile(name);
    return stat.exists && !stat.isDirectory;
}

// The folder part of a program path, empty when it has none.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string AbsolutePath(const std::string& path) {
    return win::FullPath(path);
}

// The part of a text between line `first` (from 0) and `count` lines further
// (all when count is negative); a line ends after its line feed. Empty when the
// text has fewer than `first` lines.
std::string LinesOf(const std::string& text, int32_t first, int32_t count) {
    // Moves a position behind the next `lines` line feeds and stops at the end of the text, so
    // asking for more lines than there are is harmless. A negative number of lines moves nothing.
    auto skip = [&](size_t position, int32_t lines) {
        for (int32_t k = 0; k < lines && position < text.size(); ++k) {
            const size_t lf = text.find('\n', position);
            position = lf == std::string::npos ? text.size() : lf + 1;
        }
        return position;
    };
    // For "a\nb\nc" with first 1 and count 1 the start is 2 and the end 4, which gives "b\n": the
    // line feed stays with its line.
    size_t start = 0;
    if (first > 0) {
        start = skip(0, first);
        // Fewer lines than skipped: nothing to read.
        if (start >= text.size()) return {};
    }
    const size_t end = count < 0 ? text.size() : skip(start, count);
    return text.substr(start, end - start);
}

// The pipe text "name", "name:message", "name*" or "name*:message".
struct PipeText {
    std::string name;
    std::string message;
    // Set by the star. ReadPipe then waits in short slices and pumps between them.
    bool wait = false;
};

// The name ends at the first star or colon, whichever comes first. "p*:hi" gives the name "p",
// waiting and the message "hi"; "p:a*b" gives the name "p", no waiting and the message "a*b",
// because a star behind the colon belongs to the message.
PipeText ParsePipeText(const std::string& text) {
    PipeText parsed;
    const size_t colon = text.find(':');
    const size_t star = text.find('*');
    if (star != std::string::npos && (colon == std::string::npos || star < colon)) {
        parsed.name = text.substr(0, star);
        parsed.wait = true;
        if (colon != std::string::npos) parsed.message = text.substr(colon + 1);
        return parsed;
    }
    if (colon != std::string::npos) {
        parsed.name = text.substr(0, colon);
        parsed.message = text.substr(colon + 1);
        return parsed;
    }
    parsed.name = text;
    return parsed;
}

// Owns a pipe's descriptor so that each early return of ReadPipe and WritePipe closes it. Copying
// is barred because two owners would close the same descriptor twice. The opener fills `fd`
// directly; -1 means that nothing is open.
class PipeHandle {
public:
    PipeHandle() = default;
    ~PipeHandle() {
        if (fd >= 0) ::close(fd);
    }
    PipeHandle(const PipeHandle&) = delete;
    PipeHandle& operator=(const PipeHandle&) = delete;
    int fd = -1;
};

} // namespace

// The ".." is resolved in the text of the path, so a program in /opt/v/bin gives
// /opt/v/share/velquo/scripts. Whether the folder exists is not checked here, and Qt's application
// object must exist before the call.
std::string ProgramScriptFolder() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/velquo/scripts")).toStdString();
}

// Writes `path` only when it returns true. The places are tried in order and the first hit wins,
// so a file beside the last command file hides a shipped script of the same name.
bool CmdFrame::FindCommandFile(const std::string& given, std::string& path) const {
    if (given.empty() || HasWildcard(given.c_str())) return false;
    if (IsFile(given)) {
        path = given;
        return true;
    }
    // A name that starts with a separator is already a full path, so joining it to a folder would
    // be pointless. A relative name with folders in it, such as "sub/a.dcm", is still looked for
    // below both folders.
    if (given.find_first_of("\\/") == 0) return false;
    // Beside the command file run last, then among the scripts shipped with the
    // program.
    for (const std::string& folder :
         {FolderOf(commandFiles_.NameBuffer()), ProgramScriptFolder()}) {
        // Without a last command file there is no folder, and joining would make a path at the
        // root.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + given;
        if (IsFile(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// Falls back on the open dialog when the search finds nothing, with the given name or pattern
// preset. `nameOut` is written only after a choice in the dialog, which is how RunFile tells a
// picked file from a found one. False means that the user cancelled.
bool CmdFrame::ResolveCommandFile(const char* name, std::string& path, std::string* nameOut) {
    const std::string given = name ? name : "";
    if (FindCommandFile(given, path)) return true;
    commandFiles_.SetParent(this);
    commandFiles_.SetName(given.c_str(), kSetNameEmptyToo);
    if (!commandFiles_.RunOpenDialog(kRunTitle)) return false;
    path = commandFiles_.GetName();
    if (nameOut) *nameOut = path;
    return true;
}

void CmdFrame::RunFile(const char* name, bool asFile, bool quiet, std::string* nameOut) {
    if (!asFile) {
        if (name && *name) runner_.RunText(name, quiet);
        return;
    }
    // Asked before the name is resolved, so that no file dialog opens for a run that may not
    // start.
    if (!CheckWaitState(true)) return;
    std::string path;
    std::string chosen;
    if (!ResolveCommandFile(name, path, &chosen)) return;
    if (nameOut && !chosen.empty()) *nameOut = chosen;
    // Only a file the user picked by hand is worth offering again; tool buttons
    // and scripts name theirs.
    if (!quiet && !chosen.empty()) {
        // RunChosenFile asks the busy check again, now after the dialog, and opens the file
        // itself, so nothing may have been opened here before.
        RunChosenFile(path);
        return;
    }
    // The source is opened before the name is stored: a file that cannot be opened leaves the
    // folder for the next search as it was.
    if (!runner_.OpenSource(path.c_str())) return;
    // The next file name without folder is looked for beside this one.
    commandFiles_.SetName(AbsolutePath(path).c_str(), kSetNameEmptyToo);
    runner_.RunSources(true, quiet);
}

// True means that the id belongs to this list, not that a file was run: a cancelled pick returns
// true as well, so the caller does not pass the id on.
bool CmdFrame::OpenRecentCommandFile(int32_t id) {
    const int32_t i = recentFiles_.ItemIndex(id);
    if (i < 0 || i > recentFiles_.Count()) return false;
    std::string name;
    if (PickRecentFile(this, recentFiles_, id, name)) RunChosenFile(name);
    return true;
}

bool CmdFrame::OpenRecentCommandFolder(int32_t id) {
    const int32_t i = recentFolders_.ItemIndex(id);
    if (i < 0 || i > recentFolders_.Count() + 2) return false;
    std::string folder;
    if (!PickRecentDirectory(this, recentFolders_, id, folder)) return true;
    // Kept because the chosen folder takes the place of the last command file as the dialog's
    // name. FindCommandFile searches beside that name, so a cancel has to put it back.
    const std::string previous = commandFiles_.NameBuffer();
    // The separator at the end marks the whole text as a folder; without it the last part would
    // read as a file name.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    commandFiles_.SetParent(this);
    commandFiles_.SetName(folder.c_str(), kSetNameEmptyToo);
    if (!commandFiles_.RunOpenDialog("Befehlsdatei ausführen (*.dcm)")) {
        commandFiles_.SetName(previous.c_str(), kSetNameEmptyToo);
        return true;
    }
    RunChosenFile(commandFiles_.GetName());
    return true;
}

// The order matters: the busy check comes before the file is opened, and only a file that opened
// gets into the recent lists. RunSources then starts what OpenSource prepared.
void CmdFrame::RunChosenFile(const std::string& path) {
    if (!CheckWaitState(true) || !runner_.OpenSource(path.c_str())) return;
    RememberCommandFile(path);
    runner_.RunSources(true, false);
}

// The full path is stored so that the entries, and the folder searched for the next command file,
// do not depend on the current directory at a later time.
void CmdFrame::RememberCommandFile(const std::string& path) {
    const std::string full = AbsolutePath(path);
    recentFiles_.AddEntry(full.c_str());
    recentFolders_.AddDirectoryOf(full.c_str(), true);
    commandFiles_.SetName(full.c_str(), kSetNameEmptyToo);
}

// Fetches the text of a command file without running it, through the same search and dialog as
// RunFile. Returns 1 when the file was read, even if `text` is null, and 0 after a cancel or a
// read error; `text` is then left alone.
int32_t CmdFrame::ReadCommandFileText(const char* name, NewStr* text) {
    std::string path;
    if (!ResolveCommandFile(name, path, nullptr)) return 0;
    std::string content;
    if (const FileRead read = ReadCommandFile(path, content); read != FileRead::kDone) {
        FileErrorBox(path.c_str(), WholeFileReadText(read, kReadFailed));
        return 0;
    }
    if (text) text->AssignN(content.data(), int32_t(content.size()));
    return 1;
}

void CmdFrame::ExecRequest(CmdRequest& request) {
    const char* name = reinterpret_cast<const char*>(request.param1);
    // Has to come before the masks: a negative value would otherwise be split into a kind and
    // flags as well.
    if (request.param2 < 0) {
        request.result = ReadCommandFileText(name, reinterpret_cast<NewStr*>(request.param3));
        return;
    }
    // The low byte is the kind and the next byte the flags, so 0x0104 is kind 4 with flags 1. Kind
    // 0 runs a command file, 1 and 2 a command text, 4 opens a document and the others start a
    // program.
    const uint32_t kind = uint32_t(request.param2) & 0xFF;
    const uint32_t flags = (uint32_t(request.param2) >> 8) & 0xFF;
    if (kind <= 2) {
        RunFile(name, kind == 0, (flags & kStartHidden) == 0);
        request.result = 1;
        return;
    }
    const char* arguments = reinterpret_cast<const char*>(request.param3);
    const std::string program = name ? name : "";
    request.result = kind == 4 ? OpenDocument(program, arguments, flags)
                               : StartProgram(program, arguments, flags);
}

void CmdFrame::FileDialogRequest(CmdRequest& request) {
    // The result field carries the options in and the answer out, so it is read before anything is
    // stored there. Bit 0 leaves a cancel to the script, the bits from 1 on are SelectFile's flags
    // and bits 8 to 10 the file type. With 0x205 a cancel does not stop the run, several files may
    // be chosen and the type is 2.
    const int32_t options = request.result;
    // A run may have hidden its output and held back data changes; both are brought up to date
    // before the modal dialog stops the script.
    ShowOutput();
    FlushDataChanges();
    auto* name = reinterpret_cast<NewStr*>(request.param1);
    const char* title = reinterpret_cast<const char*>(request.param2);
    // Takes the choice when the request brings no text for it, so the dialog and the answer work
    // the same.
    NewStr scratch;
    NewStr& target = name ? *name : scratch;
    const bool chosen = request.type == kReqPipeDialog
                            ? SelectPipe(target, title)
                            : SelectFile(target, title, request.type == kReqSaveDialog,
                                         uint32_t(options) >> 1, (options >> 8) & 7);
    request.result = chosen ? 1 : 0;
    if (!chosen && !(options & 1)) runner_.Stop();
}

// Flag 4 takes the window's private selection instead of the client's. When opening, flag 1 admits
// a file that does not exist and flag 2 several files. When saving, flag 1 alone makes the dialog
// ask before overwriting, while flag 2 moves that question into the loop below. A cancel empties
// `name`.
bool CmdFrame::SelectFile(NewStr& name, const char* title, bool save, uint32_t flags,
                          int32_t fileType) {
    FileDialogData& data = (flags & 4) ? ownFiles_ : ClientFileDialog(fileType);
    data.SetParent(this);
    // An empty name leaves the selection at what it held before.
    if (!name.IsEmpty()) data.SetName(name.Text(), kSetNameEmptyToo);
    if (!save) {
        data.SetDialogFlags(kOfnHideReadOnly | ((flags & 1) ? 0 : kOfnFileMustExist) |
                            ((flags & 2) ? kOfnAllowMultiSelect : 0));
        if (!data.RunOpenDialog(title)) {
            name.Assign("");
            return false;
        }
        if (flags & 2) {
            // The list is replaced only by a confirmed choice with flag 2; a single choice or a
            // cancel leaves the earlier files in it.
            selectedFiles_.clear();
            selectedFiles_.push_back(data.NameBuffer());
            for (const std::string& further : data.FurtherNames())
                selectedFiles_.push_back(further);
        }
        name.Assign(data.GetName());
        return true;
    }
    data.SetDialogFlags((flags & 3) == 1 ? kOfnHideReadOnly | kOfnOverwritePrompt
                                         : kOfnHideReadOnly);
    const char* question = (flags & 1) ? "Die Datei ist bereits vorhanden!\nSoll die Datei "
                                         "überschrieben oder erweitert werden?"
                                       : "Die Datei ist bereits vorhanden!\nSoll die Datei "
                                         "erweitert werden?";
    // Yes accepts the existing file, No shows the save dialog again for another name, and anything
    // else counts as a cancel. A file that does not exist yet, or a call without flag 2, leaves at
    // once. Nothing is written here.
    for (;;) {
        if (!data.RunSaveDialog(title)) {
            name.Assign("");
            return false;
        }
        if (!(flags & 2) || !IsFile(data.GetName())) break;
        const int answer = win::ShowMessageBox(
            this, question, "Dateiauswahl:", win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDYES) break;
        if (answer != win::IDNO) {
            name.Assign("");
            return false;
        }
    }
    name.Assign(data.GetName());
    return true;
}

bool CmdFrame::SelectPipe(NewStr& name, const char* title) {
    std::string list = EnumeratePipes();
    // Drops the separator behind the last name, which would otherwise add an empty entry to the
    // list.
    if (!list.empty()) list.pop_back();
    IndexList chosen;
    StringListGenerator generator(list.c_str(), '\n', 0);
    ListSelDialog dialog(this, &chosen, &generator, title, "Pipe auswählen:", 0, kSelSingle);
    // The empty list is tested first, so no dialog appears when there is nothing to choose.
    if (list.empty() || dialog.RunModal() != win::IDOK || chosen.Count() < 1) {
        name.Assign("");
        return false;
    }
    // The bare name of the chosen entry.
    size_t start = 0;
    // Each step moves the start behind one more line feed: in "a\nb\nc" the index 2 takes it from
    // 0 to 2 to 4, which is "c". The last name has no line feed after it and runs to the end of
    // the list.
    for (int32_t k = chosen.At(0); k > 0 && start != std::string::npos; --k) {
        start = list.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) {
        name.Assign("");
        return false;
    }
    const size_t end = list.find('\n', start);
    name.Assign(list.substr(start, end == std::string::npos ? end : end - start).c_str());
    return true;
}

// The result field holds the operation on entry. The parameters change their meaning with it: the
// first is the text to fill or the text to write, and the third is a pointer to a range for
// reading but plain save flags for a file write, so `range` must not be followed in the write
// cases.
int32_t CmdFrame::TextFileRequest(CmdRequest& request) {
    const auto* range = reinterpret_cast<const int32_t*>(request.param3);
    const char* name = reinterpret_cast<const char*>(request.param2);
    switch (request.result) {
    case kTextReadLines:
    case kTextReadBytes:
        return ReadTextFile(reinterpret_cast<NewStr*>(request.param1), name, range,
                            request.result == kTextReadLines);
    case kTextReadPipe:
        return ReadPipe(reinterpret_cast<NewStr*>(request.param1), name, range);
    case kTextWriteFile:
        return WriteTextFile(reinterpret_cast<const char*>(request.param1), name, request.param3);
    case kTextWritePipe:
        return WritePipe(reinterpret_cast<const char*>(request.param1), name);
    default:
        return 0;
    }
}

// Returns the number of bytes handed over, -1 after an error and 0 after a cancel; an empty file
// or a range behind the end also gives 0. The range is a start and a count, in lines or bytes, and
// null or a negative count reads to the end.
int32_t CmdFrame::ReadTextFile(NewStr* text, const char* name, const int32_t* range, bool lines) {
    const int32_t first = range ? range[0] : 0;
    const int32_t count = range ? range[1] : -1;
    NewStr chosen;
    std::string path = name ? name : "";
    if (path.empty() || HasWildcard(path.c_str())) {
        chosen.Assign(path.c_str());
        if (!SelectFile(chosen, "Text-Datei einlesen (*.txt)", false, 0, 0)) return 0;
        path = chosen.Text();
    }
    std::string content;
    const FileRead read = ReadWholeFile(path, content);
    switch (read) {
    // errno still has to come from the failed open, so no call that could change it belongs
    // between the read and this test.
    case FileRead::kCannotOpen:
        // What is no file (a named pipe) and a name too long say so.
        FileErrorBox(path.c_str(), errno == ENXIO || errno == ENAMETOOLONG
                                       ? FileErrorText(FileErrorFromErrno(errno, kFileNotFound))
                                       : kNotFound);
        return -1;
    case FileRead::kReadFailed:
    case FileRead::kTooLarge:
        FileErrorBox(path.c_str(), WholeFileReadText(read, kReadFailed));
        return -1;
    case FileRead::kDone:
        break;
    }
    std::string part;
    if (lines) {
        part = LinesOf(content, first, count);
    } else if (first >= 0 && size_t(first) < content.size()) {
        // The count is cut to what is left: 10 bytes with first 8 and count 5 give 2 bytes. A
        // negative count is sorted out before the cast, which would turn it into a huge size.
        const size_t left = content.size() - size_t(first);
        part = content.substr(size_t(first), count < 0 ? left : std::min(left, size_t(count)));
    }
    if (text) text->AssignN(part.data(), int32_t(part.size()));
    return int32_t(part.size());
}

int32_t CmdFrame::WriteTextFile(const char* text, const char* name, intptr_t saveFlags) {
    FileDialogData& data = ClientFileDialog(0);
    data.SetParent(this);
    const std::string given = name ? name : "";
    if (!given.empty()) {
        data.SetName(given.c_str(), kSetNameEmptyToo);
        if (!HasWildcard(given.c_str())) data.SetOverrideName(given.c_str());
    }
    // The selection may be the client's shared one, so the file type is saved here and put back at
    // the end, together with the override name. A return added in between would leave both changed
    // for its other users.
    const int32_t savedType = data.GetFileType();
    data.SetFileType(kFileTypeRaw);
    const uint32_t mode = uint32_t(saveFlags & 0xFF);
    // Modes 0, 1 and 2 become 3, 1 and 4; an unknown mode is treated like 0.
    const uint32_t saveMode = mode == 0 ? 3 : mode == 1 ? 1 : mode == 2 ? 4 : 3;
    std::unique_ptr<DataFile> file;
    int32_t result = 0;
    if (data.ReplaceDataFile(file, saveMode | kSelectOpenNow, "Text-Datei speichern (*.txt)",
                             nullptr)) {
        // A null text writes nothing but still counts as success if the file closes without error.
        // The length ends at the first zero byte.
        const char* error = text ? file->WriteRaw(text, uint32_t(std::strlen(text))) : nullptr;
        // The file is closed even after a failed write. An error that shows only on closing makes
        // the call fail too, but the write error is the one reported when there are both.
        const char* closing = file->Close(true);
        if (!error) error = closing;
        if (error) {
            data.ShowErrorCaption(error, "Fehler beim Schreiben der Datei");
        } else {
            result = 1;
        }
    }
    data.SetOverrideName(nullptr);
    data.SetFileType(savedType);
    return result;
}

// Opens the pipe, sends the message if there is one and then collects answers, joined by line
// feeds. Returns the number of messages read, including those skipped at the start; 0 also stands
// for a pipe that could not be opened or queried.
int32_t CmdFrame::ReadPipe(NewStr* text, const char* pipeText, const int32_t* range) {
    const int32_t first = range ? range[0] : 0;
    const int32_t count = range ? range[1] : -1;
    const PipeText parsed = ParsePipeText(pipeText ? pipeText : "");
    PipeHandle pipe;
    if (const char* error = OpenNamedPipe(pipe.fd, parsed.name, kPipeWait)) {
        FileErrorBox(parsed.name.c_str(), error);
        return 0;
    }
    if (!parsed.message.empty() &&
        !WritePipeMessage(pipe.fd, parsed.message.data(), parsed.message.size())) {
        FileErrorBox(parsed.name.c_str(), kPipeQueryFailed);
        return 0;
    }
    // A negative count is a single look for one message that is already there.
    const int32_t wanted = count < 0 ? 1 : count;
    std::string answer;
    std::string message;
    int32_t messages = 0;
    bool failed = false;
    while (messages < wanted) {
        // Without waiting only what is there already counts; a waiting script
        // lets input through between the reads, so that Escape can stop it.
        const int32_t wait = count < 0 ? 0 : parsed.wait ? kPipePoll : -1;
        const PipeRead read = ReadPipeMessage(pipe.fd, message, wait);
        if (read == PipeRead::kNoData && parsed.wait && count >= 0) {
            // Pump is where Escape can arrive, so the stop is tested right after it; otherwise a
            // script could wait on for an answer that never comes.
            Pump();
            if (runner_.Stopped()) {
                failed = true;
                break;
            }
            continue;
        }
        if (read != PipeRead::kMessage) {
            failed = true;
            break;
        }
        ++messages;
        if (messages <= first) continue;
        // The second test keeps the line feed after an empty first message: with first 0, the
        // messages "" and "x" give "\nx".
        if (!answer.empty() || messages > first + 1) answer += "\n";
        answer += message;
    }
    // Handed over after a failure as well, so the script gets the messages that came before it.
    if (text) text->AssignN(answer.data(), int32_t(answer.size()));
    // Without a range, or with count -1, finding no message is an ordinary outcome and shows no
    // box.
    if (failed && count != -1) FileErrorBox(parsed.name.c_str(), kPipeReadFailed);
    return messages;
}

// The name is used whole: a star or colon has no special meaning here, unlike in ReadPipe. Returns
// 1 once the message is written and 0 after an error, which has then been shown.
int32_t CmdFrame::WritePipe(const char* text, const char* name) {
    const std::string pipeName = name ? name : "";
    PipeHandle pipe;
    if (const char* error = OpenNamedPipe(pipe.fd, pipeName, kPipeWait)) {
        FileErrorBox(pipeName.c_str(), error);
        return 0;
    }
    // A null text is sent as an empty message.
    const char* body = text ? text : "";
    if (!WritePipeMessage(pipe.fd, body, std::strlen(body))) {
        FileErrorBox(pipeName.c_str(), kPipeWriteFailed);
        return 0;
    }
    return 1;
}
