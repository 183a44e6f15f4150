// The command window in the program: its place in projects and the client's
// commands that open it, run command files and start the user tool buttons.
#include "docwin/cmd_frame.h"

#include "core/containers/block_chain.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "docwin/docwin_resources.h"
#include "shell/client/client_commands.h"
#include "shell/client/client_request.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/client/user_tools.h"
#include "shell/client/velquo.h"

#include <vector>

void CmdFrame::ProjectInfo(ProjectWindowRecord& record) {
    record.recordType = 1;
}

const char* CmdFrame::WriteProjectRecord(xdfile& file) {
    const std::vector<uint8_t> blob = ProjectRecord();
    return file.WriteBlob(kXdfRtfDocument, blob.data(), blob.size(), 0);
}

const char* CmdFrame::FromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file) {
    // The record is read first: a project whose text cannot be read makes no
    // window.
    BlockChain blob;
    if (const char* error = file.ReadBlob(-1, kXdfRtfDocument, blob, nullptr)) return error;
    std::vector<uint8_t> bytes(blob.TotalSize());
    BlockChainReader(&blob).Read(bytes.data(), bytes.size());

    CmdFrame* frame = FindCommandWindow(&client);
    if (!frame) {
        auto* made = new CmdFrame(&client, "Befehlseingabe");
        if (!made->CreateRestored(PlacementFromRecord(record, 500, 200), record.layerWord)) {
            delete made;
            return "Fehler beim Erzeugen der Befehlseingabe";
        }
        frame = made;
    }
    frame->TakeOpener(&client);
    frame->Activate();
    frame->RestoreProjectRecord(bytes.data(), bytes.size());
    return nullptr;
}

namespace {

// Main-menu command "Befehlszeile": switches between the command window and
// the window used before it.
void OpenCommandLine(Velquo& client, int) {
    ToggleCommandLine(&client);
}

// Its menu entry is ticked while the command window exists.
int CommandLineExists(Velquo& client, int) {
    return FindCommandWindow(&client) != nullptr ? 1 : 0;
}

// Main-menu command "Befehlsdatei ausführen...": asks for a file and runs it.
void RunCommandFileCommand(Velquo& client, int) {
    RunCommandFile(&client, true, nullptr);
}

// A user tool (a button or a script): its command text runs quietly as
// statements (flag bit 0) or names a command file; a file the user picks in place
// of a missing one becomes the tool's text.
void RunUserToolButton(Velquo& client, int id) {
    const UserTool* tool = client.Tools().Find(id);
    if (!tool || tool->command.empty()) return;
    const std::string command = tool->command;
    const bool asFile = !(tool->flags & kToolStatements);
    std::string chosen;
    if (!RunUserCommand(&client, command.c_str(), asFile, &chosen)) return;
    // The run pumps messages: the button may be gone or redefined by now.
    if (chosen.empty()) return;
    if (UserTool* still = client.Tools().Find(id)) still->command = chosen;
}

void RunUserScript(Velquo& client, const UserTool& tool) {
    RunUserToolButton(client, tool.id);
}

} // namespace

void RegisterCommandWindow() {
    RegisterDocwinResources();
    SetProjectWindowMaker(kCmdProjectKind,
                          [](Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                             int32_t) { return CmdFrame::FromProject(client, record, file); });
    SetClientCommand(CM_CMD_RUNFILE, CM_CMD_RUNFILE, &RunCommandFileCommand);
    // Command files given on the command line or dropped on the frame run in the
    // command window.
    FileLinkHandlers().commandFile = [](Velquo& client, const char* path) {
        RunCommandFile(&client, true, path);
    };
    FileLinkHandlers().commandText = [](Velquo& client, const char* path) {
        return RunCommandText(&client, path) != 0;
    };
    SetClientCommand(CM_COMMANDLINE, CM_COMMANDLINE, &OpenCommandLine);
    SetClientCommandCheck(CM_COMMANDLINE, &CommandLineExists);
    SetClientCommand(kUserToolBase, kUserToolBase + kUserButtonCount - 1, &RunUserToolButton);
    SetCommandTextHandler([](Velquo& client, ClientRequest& record) {
        const auto* caller = record.PtrA<const CommandLineCaller>();
        CmdFrame* window =
            CommandLineText(&client, record.Text, caller ? *caller : CommandLineCaller{});
        record.Value = window ? 1 : 0;
    });
    SetToolRunner(&RunUserScript);
}
