// Start-up files and file links: the files of the command line and those dropped
// on the main window are opened one by one by their link codes; the default
// project comes first when no project is among them; the start-up stages order
// these steps against the splash screen.
#include "shell/client/startup_files.h"

#include "core/datasets/dset_classify.h"
#include "datafiles/dropped_files.h"
#include "datafiles/file_errors.h"
#include "datafiles/import_target.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "shell/app/app_services.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/dset_files.h"
#include "shell/client/velquo.h"
#include "shell/client/client_projects.h"
#include "shell/client/velquo_p.h"
#include "shell/shell_messages.h"
#include "uikit/settings/profile_key.h"

#include <QCoreApplication>
#include <QDir>

#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <unistd.h>

using namespace win;
using namespace shell;

namespace {

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

bool Readable(const std::string& name) {
    const int fd = win::OpenFile(name, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string FullPath(const char* argument) {
    return win::FullPath(argument);
}

// Why a name given for a file to run names none (missing, too long, a folder, a
// pipe); null when it names a file.
const char* NotAFileText(const std::string& path) {
    errno = 0;
    const win::FileStat st = win::StatFile(path);
    if (!st.exists) return FileErrorText(FileErrorFromErrno(errno, kFileNotFound));
    if (st.isDirectory) return "Der Name gehört zu einem Ordner, nicht zu einer Datei";
    if (win::CheckFileKind(path) != 0) return FileErrorText(kFileNotRegular);
    return nullptr;
}

} // namespace

StartupFileHandlers& FileLinkHandlers() {
    static StartupFileHandlers handlers;
    return handlers;
}

bool ImportXdfFile(Velquo& client, const char* path, int32_t, ImportTarget& target) {
    XtdDataFile file;
    if (const char* error = file.OpenFile(path, false)) {
        target.error.Assign(error);
        AppError(&client, (std::string(path) + " :\n\n" + error).c_str());
        return true;
    }
    if ((file.GetFileKind() & 0xFFFFFF00u) == (kProjectFileKind & 0xFFFFFF00u) ||
        strcasecmp(ExtensionOf(path).c_str(), "dpr") == 0) {
        file.Close(false);
        client.Projects().OpenProject(path, false);
        return true;
    }
    const int32_t sets = file.CountEntries(kXdfDataSet);
    for (int32_t i = 0; i < sets; ++i) {
        int32_t n = target.index < 0 ? client.Count() : target.index;
        if (target.index >= 0 && client.At(n) && client.At(n)->HoldsArrays() &&
            !(target.options & kImportOverwrite))
            client.InsertDataSets(n, 1);
        if (!client.EnsureDataSet(n)) break;
        VelquoData* set = client.At(n);
        char name[81] = {};
        if (file.SeekEntry(i, kXdfDataSet) ||
            file.ReadDataSet(-1, *set, -1, name, nullptr) != nullptr) {
            AppError(&client, (std::string(path) + " :\n\nDatensatz nicht lesbar").c_str());
            break;
        }
        set->SetName(name);
        set->SetSource(path);
        set->SetFlag(true, kSetNew | kSetModified | kSetUnsaved);
        ++target.count;
        if (target.index >= 0) target.index = n + 1;
    }
    return true;
}

namespace {

// Reads one file into the target: through the installed import, XDF data and
// project files directly, any other file (text, instrument, image) by the import
// by file kind. False when the reading of further files should stop.
bool ImportByKind(Velquo& client, const char* path, int32_t mode, ImportTarget& target) {
    StartupFileHandlers& handlers = FileLinkHandlers();
    if (handlers.import) return handlers.import(client, path, mode, target);
    const std::string extension = ExtensionOf(path);
    if (strcasecmp(extension.c_str(), "xdf") == 0 || strcasecmp(extension.c_str(), "dpr") == 0)
        return ImportXdfFile(client, path, mode, target);
    const int32_t index = target.index;
    client.Files().ImportFile(mode, target);
    if (target.index == -2) return false; // the user cancelled
    target.index = index;
    return true;
}

} // namespace

// WM_USER+124: wParam -2 start-up, -1 new sets, n >= 0 from set n on; lParam a
// drop position or null.
LRESULT VelquoPrivate::EvOpenArguments(WPARAM index, LPARAM dropParam) {
    const auto* drop = reinterpret_cast<const POINT*>(dropParam);
    if (q.Parent()) q.Parent()->SetFocus();
    const bool startup = int32_t(index) == -2;
    ImportTarget target;
    target.index = startup ? 0 : int32_t(index);
    target.options = target.index >= 0 ? 2 : 0;
    StartupFileHandlers& handlers = FileLinkHandlers();
    bool firstIsProject = false;
    bool handled = false;
    void* imageWindow = nullptr;
    bool cancelled = false;
    for (bool first = true;; first = false) {
        ArgumentRecord arg;
        if (q.Parent()) q.Parent()->Send(WM_NEXTARGUMENT, 0, reinterpret_cast<LPARAM>(&arg));
        if (startup && first) {
            if (arg.remaining > 0 && arg.fileName &&
                strcasecmp(ExtensionOf(arg.fileName).c_str(), "dpr") == 0) {
                firstIsProject = true;
            } else {
                q.LoadDefaultProject();
            }
        }
        if (arg.remaining <= 0 || !arg.fileName) break;
        const std::string path = FullPath(arg.fileName);
        handled = true;
        // A file opened at the start takes the place of the data-set manager,
        // which the end of the splash screen would open otherwise.
        if (startup && startupStage_ == 1) startupStage_ = 3;
        const int32_t code = arg.linkCode;
        switch (code) {
        case kLinkSkip:
            break;
        case kLinkPlot:
            if (handlers.plot) handlers.plot(q, path.c_str(), drop);
            break;
        case kLinkFit:
            if (handlers.fit) handlers.fit(q, path.c_str());
            break;
        case kLinkCommand:
        case kLinkCommandToo:
            // A command file that is not there is said so, as a project that is
            // not there: no file dialog that asks for another one.
            if (const char* fault = NotAFileText(path)) {
                AppError(&q, (path + " :\n\n" + fault).c_str());
                break;
            }
            if (handlers.commandFile) handlers.commandFile(q, path.c_str());
            break;
        case kLinkImage:
            if (handlers.image) handlers.image(q, path.c_str(), drop);
            break;
        case kLinkImageList:
            if (handlers.imageList) handlers.imageList(q, path.c_str(), imageWindow, drop);
            break;
        default:
            if (code >= 1 && code <= 9) {
                if (handlers.optics) handlers.optics(q, path.c_str(), code);
                break;
            }
            target.fileName.Assign(path.c_str());
            target.error.Free();
            ImportByKind(q, path.c_str(), code, target);
            // An error text that is there but empty is the user's cancel.
            cancelled = target.error.Data() && !*target.error.Data();
            break;
        }
        if (target.index == -2 || cancelled) break;
    }
    int32_t result = handled ? 0 : -1;
    if (target.count > 0) {
        q.NotifyDataSetsChanged(false);
        chain_.SetAllFlags(kSetRenamed, false);
        result = target.count;
    }
    if (firstIsProject) {
        startupStage_ = 5;
        q.Post(WM_COMMAND, CM_STARTUP, 0);
    }
    return result;
}

// WM_USER+125: files dropped on a document window (wParam: the drop's names) are
// read into new sets until the import refuses one.
LRESULT VelquoPrivate::EvFilesDropped(WPARAM dropParam, LPARAM) {
    const auto* drop = reinterpret_cast<const DropHandle*>(dropParam);
    if (!drop) return 0;
    if (q.Parent()) q.Parent()->SetFocus();
    chain_.SetAllFlags(kSetNew, false);
    ImportTarget target;
    target.index = -1;
    for (const std::string& name : drop->names) {
        const std::string path = FullPath(name.c_str());
        target.fileName.Assign(path.c_str());
        if (!ImportByKind(q, path.c_str(), kImportModeLoad, target)) break;
    }
    if (target.count > 0) q.NotifyDataSetsChanged(false);
    return target.count;
}

void Velquo::LoadDefaultProject() {
    bool available = false;
    const int32_t mode = Projects().StartupProjectSetting(kStartupProjectDefault, &available);
    if (!available || mode == 0) return;
    const std::string name = Projects().DefaultProjectName(nullptr);
    if (mode < 0 && !Readable(name)) {
        if (std::unique_ptr<ProfileKey> key(GetProfileKey(this, "Client", nullptr)); key)
            key->WriteInt("StartupProject", 0);
        return;
    }
    Projects().OpenProject(name.c_str(), true);
    if (d_->startupStage_ == 1 || d_->startupStage_ == 9) d_->startupStage_ = 3;
}

void VelquoPrivate::CmStartup() {
    // The crash save of the last run is named once the start has opened its
    // windows (after what was posted for them), whichever way the start ended.
    const auto nameCrashSave = [this] {
        QMetaObject::invokeMethod(
            qApp, [&client = q] { client.Projects().NameLastCrashSave(); }, Qt::QueuedConnection);
    };
    const int32_t before = startupStage_++;
    switch (before) {
    case 0:
    case 8: {
        // Temporary files of saves that were killed go before anything is opened.
        q.Files().RemoveStaleProjectTemps();
        if (q.Parent()) q.Parent()->SetFocus();
        const LRESULT opened = q.Send(WM_OPENARGUMENTS, WPARAM(-2), 0);
        if (startupStage_ != 9) return;
        startupStage_ = 2;
        if (opened < 0) {
            q.Post(WM_COMMAND, CM_STARTUPMANAGER, 0);
            if (q.Parent()) q.Parent()->Post(WM_SWITCHTOOLBAR, 100, 1);
        }
        nameCrashSave();
        return;
    }
    case 1:
        q.Post(WM_COMMAND, CM_STARTUPMANAGER, 0);
        if (q.Parent()) q.Parent()->Post(WM_SWITCHTOOLBAR, 100, 1);
        nameCrashSave();
        return;
    case 3:
        if (q.Parent()) q.Parent()->Post(WM_SWITCHTOOLBAR, 100, 1);
        nameCrashSave();
        return;
    case 5:
        return;
    default:
        startupStage_ = before;
        return;
    }
}

void VelquoPrivate::CmStartupManager() {
    // The data-set manager dialog belongs to the data-set management windows,
    // which install it here.
    if (openManager_) openManager_(q);
}

void VelquoPrivate::CmMenuOpened() {
    if (startupStage_ == 1) startupStage_ = 3;
    q.Files().RefreshFrameMenu();
}
