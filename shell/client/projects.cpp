// Projects: saving the whole workspace into a *.dpr container (also as template
// and as crash save) and opening it again, the close query, the default project
// and the project menu's commands.
//
// Opening reads everything into a fresh workspace first (data sets, window
// records, layer names, variables) and replaces the open one only when all of it
// was read, so a damaged file leaves the open work as it was.
#include "shell/client/projects.h"

#include "shell/client/client_projects.h"

#include "cmdlang/cmd_symbols.h"
#include "cmdlang/command_variables.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/containers/block_chain.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/new_str.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/file_errors.h"
#include "datafiles/xdf_container.h"
#include "platform/files/native_path.h"
#include "platform/qt/message_box.h"
#include "shell/app/app_services.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_p.h"
#include "shell/client/client_windows.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_notify.h"
#include "shell/client/dset_files.h"
#include "shell/docwin/dmdi_child.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/crash_saves.h"
#include "uikit/settings/profile_key.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

using namespace win;
using namespace shell;

namespace {

// F1 in the question what becomes of unsaved work: the part on projects.
constexpr int32_t kProjectCloseHelp = 7110;

ProjectDescriptionHooks& DescriptionHooks() {
    static ProjectDescriptionHooks hooks;
    return hooks;
}

constexpr const char* kNotAProject = "Die Datei enthält kein Velquo-Projekt!";
constexpr const char* kWriteCaption = "Fehler beim Schreiben der Projekt-Datei";
constexpr const char* kLoadingText = "Projekt wird geladen ";
constexpr const char* kSavingText = "Projekt wird gespeichert";

// The container calls the tick while other cores deflate or inflate its arrays,
// for as long as the scope lives.
class ProgressTickScope {
public:
    ProgressTickScope(xdfile& file, std::function<void()> tick) : file_(file) {
        file_.SetProgressTick(std::move(tick));
    }
    ~ProgressTickScope() { file_.SetProgressTick({}); }
    ProgressTickScope(const ProgressTickScope&) = delete;
    ProgressTickScope& operator=(const ProgressTickScope&) = delete;

private:
    xdfile& file_;
};
constexpr int32_t kInitialCounters[kCntCount] = {100, 15302, 5102, 5202, 5302, 10302, 20302};
// The project kind of each counter.
constexpr int32_t kCounterKind[kCntCount] = {0, 1, 2, 3, 4, 5, 8};
constexpr int32_t kKindFirstId[kProjectKindCount] = {100,   15302, 5102, 5202, 5302,
                                                     10302, 5099,  5101, 20302};
constexpr uint32_t kSetGridEdited = 0x10000;
constexpr uint32_t kSetHasName = 0x20000;
constexpr uint32_t kSetHasSource = 0x40000;
constexpr uint32_t kSetHasLabels = 0x80000;
constexpr uint32_t kWinMinimize = 0x20000000;

ProjectWindowMaker g_makers[kProjectKindCount] = {};
ProjectWindowCheck g_checks[kProjectKindCount] = {};
// How a window of each kind is named in the messages about its record.
constexpr const char* kKindNames[kProjectKindCount] = {
    "Datenansicht", "Grafik",         "Dateneingabe",        "Editor",     "Optik-Auswertung",
    "Fit",          "Befehlseingabe", "Projektbeschreibung", "Bildfenster"};

// The bytes of the current entry's record up to the next record (or the end of
// data): a stored record shorter than the structure is a damaged file.
const char* ReadCurrentRecord(xdfile& file, void* data, uint32_t size) {
    const XdfEntry* entry = file.Entry(file.Current());
    if (!entry) return FileErrorText(kFileUnexpectedEnd);
    uint32_t end = file.DataEnd();
    for (uint32_t i = file.Current() + 1; i <= file.LastIndex(); ++i) {
        const XdfEntry* next = file.Entry(i);
        if (next && next->type != 0 && next->offset > entry->offset) {
            end = std::min(end, next->offset);
            break;
        }
    }
    if (end < entry->offset || end - entry->offset < size) return FileErrorText(kFileUnexpectedEnd);
    if (file.Seek(entry->offset) < 0) return FileErrorText(kFileUnexpectedEnd);
    if (const int32_t code = file.ReadRawCode(data, size)) return FileErrorText(code);
    return nullptr;
}

const char* ReadRecordAt(xdfile& file, int32_t ordinal, uint16_t type, void* data, uint32_t size) {
    if (const char* error = file.SeekEntry(ordinal, type)) return error;
    return ReadCurrentRecord(file, data, size);
}

// A layer name other than "", "k" or "&k" for its layer k.
bool CustomLayerName(const char* name, int k) {
    if (!name[0]) return false;
    const char digit[2] = {char('0' + k), 0};
    const char* plain = name[0] == '&' ? name + 1 : name;
    return std::strcmp(plain, digit) != 0;
}

std::string FileNamePart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ShowFileError(Window* owner, const std::string& file, const char* error, const char* caption) {
    std::string text = file + " :\n\n" + (error ? error : "");
    if (caption)
        AppErrorTitled(owner, text.c_str(), caption);
    else
        AppError(owner, text.c_str());
}

bool FileExists(const std::string& name) {
    const int fd = win::OpenFile(name, O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int32_t ShapeBits(const VelquoData& set) {
    return ClassifyXYZ(&set.X, &set.Y, set.noZ ? nullptr : &set.Z);
}

} // namespace

namespace {

// A window record of a project: of the kind its place in the file gives, with
// an id inside that kind's range (else the window would be of no kind, and
// nothing would close it), and a place and size that the screen's coordinates
// can hold.
bool SaneWindowRecord(const ProjectWindowRecord& record, int32_t kind) {
    constexpr int32_t kMaxPlace = 1 << 20;
    if (record.kind != kind) return false;
    if (ProjectWindowKind(ProjectKindFirstId(kind) + record.index) != kind) return false;
    auto within = [](int32_t v, int32_t lo) { return v >= lo && v <= kMaxPlace; };
    return within(record.x, -kMaxPlace) && within(record.y, -kMaxPlace) && within(record.w, 0) &&
           within(record.h, 0);
}

} // namespace

namespace {

// The record a window gets in a project: its kind, place and layers, and what
// the window adds itself.
ProjectWindowRecord WindowRecordOf(DMDIChild& w, int32_t kind) {
    ProjectWindowRecord record{};
    record.magic = kProjectWindowMagic;
    record.kind = uint16_t(kind);
    record.index = uint16_t(w.WindowId() - ProjectKindFirstId(kind));
    if (QWidget* frame = w.Widget()) {
        const QRect g = frame->geometry();
        record.x = g.x();
        record.y = g.y();
        record.w = g.width();
        record.h = g.height();
        record.style = WS_VISIBLE | (frame->isMinimized() ? kWinMinimize : 0);
    }
    w.ProjectInfo(record);
    record.layerWord = w.LayerWord();
    return record;
}

} // namespace

int32_t ProjectKindFirstId(int32_t kind) {
    return kind >= 0 && kind < kProjectKindCount ? kKindFirstId[kind] : 0;
}

void SetProjectWindowMaker(int32_t kind, ProjectWindowMaker maker) {
    if (kind >= 0 && kind < kProjectKindCount) g_makers[kind] = maker;
}

ProjectWindowMaker GetProjectWindowMaker(int32_t kind) {
    return kind >= 0 && kind < kProjectKindCount ? g_makers[kind] : nullptr;
}

void SetProjectWindowCheck(int32_t kind, ProjectWindowCheck check) {
    if (kind >= 0 && kind < kProjectKindCount) g_checks[kind] = check;
}

ProjectWindowCheck GetProjectWindowCheck(int32_t kind) {
    return kind >= 0 && kind < kProjectKindCount ? g_checks[kind] : nullptr;
}

namespace {

// "Dateneingabe (Fenster 5103)": a window of a project named by its kind and id.
std::string ProjectWindowName(int32_t kind, int32_t id) {
    const char* name = kind >= 0 && kind < kProjectKindCount ? kKindNames[kind] : "Fenster";
    return std::string(name) + " (Fenster " + std::to_string(id) + ")";
}

// The id a window of a project record gets: the command window (kind 6) and
// the project description (kind 7) have one each, the others count from their
// kind's first.
int32_t RecordWindowId(int32_t kind, int32_t index) {
    return kind == 6 || kind == 7 ? ProjectKindFirstId(kind) : index + ProjectKindFirstId(kind);
}

} // namespace

void UpgradeStoredLayout(CurveLayoutRecord& layout) {
    switch (layout.layoutVersion) {
    case 47761:
        layout.options = DefaultCurveOptions;
        layout.layoutVersion = kCurveLayoutVersion;
        if (layout.maxSlope == 0) layout.maxSlope = 9000;
        break;
    case 47762:
        if (layout.maxSlope == 0) layout.maxSlope = 9000;
        layout.layoutVersion = kCurveLayoutVersion;
        break;
    case kCurveLayoutVersion:
        break;
    default: {
        // Layouts older than the tagged ones keep their leading symbol and line
        // fields; the rest takes the defaults.
        const CurveLayout defaults;
        CurveLayoutRecord upgraded = defaults.record;
        upgraded.symbolType = layout.symbolType;
        upgraded.symbolSize = layout.symbolSize;
        upgraded.line = layout.line;
        layout = upgraded;
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// The recent lists and the user tools in projects.

namespace {

// The recent lists of the window kinds 0 to 6 (client, command window, editors,
// optics, fits, plots, images) live in these settings sections.
constexpr int kRecentKinds = 7;
constexpr const char* kRecentSections[kRecentKinds] = {"Client", "Cmd",     "Edit",   "Trn",
                                                       "Fit",    "PlotWin", "BmpView"};
constexpr uint16_t kRecentFileId = 17700; // file list i: 17700 + 2i, its folders 17701 + 2i
constexpr uint32_t kRecentFlag = 0x100;   // header flag of list i: 0x100 << i

// The texts of the lists as a project keeps them.
struct ProjectLists {
    std::string files[kRecentKinds];
    std::string dirs[kRecentKinds];
    uint32_t flags = 0; // kRecentFlag << i for the lists present
    UserTools tools;
    int32_t toolCount = 0;
};

// Binds the list of a kind to its settings; false without settings.
bool BindRecentList(win::Window* owner, RecentProfile& list, int kind, bool dirs) {
    std::unique_ptr<ProfileKey> key(GetProfileKey(owner, kRecentSections[kind], nullptr));
    if (!key) return false;
    list.Load(std::move(key), dirs ? "MRU%dDir" : "MRU%dFile", dirs ? 20 : 10, 1024);
    return true;
}

// The lists to store: a kind's lists go in when its file list has entries.
void CollectRecentLists(win::Window* owner, ProjectLists& lists) {
    for (int i = 0; i < kRecentKinds; ++i) {
        RecentProfile files, dirs;
        if (!BindRecentList(owner, files, i, false)) continue;
        lists.files[i] = files.ToText();
        if (lists.files[i].empty()) continue;
        if (BindRecentList(owner, dirs, i, true)) lists.dirs[i] = dirs.ToText();
        lists.flags |= kRecentFlag << i;
    }
}

const char* WriteRecentLists(xdfile& file, const ProjectLists& lists) {
    for (int i = 0; i < kRecentKinds; ++i) {
        if (!(lists.flags & (kRecentFlag << i))) continue;
        const auto id = uint16_t(kRecentFileId + 2 * i);
        if (const char* error = file.WriteText(lists.files[i].c_str(), id, kXdfStringList))
            return error;
        if (const char* error =
                file.WriteText(lists.dirs[i].c_str(), uint16_t(id + 1), kXdfStringList))
            return error;
    }
    return nullptr;
}

const char* WriteUserTools(xdfile& file, const UserTools& tools) {
    for (const std::vector<uint8_t>& object : tools.Write())
        if (const char* error = file.WriteBlob(kXdfUserButton, object.data(), object.size(), 0))
            return error;
    return nullptr;
}

// The list record of the id: the last one of the file, since the lists follow
// the data sets, whose name records share the type.
const char* ReadRecentText(xdfile& file, uint16_t id, std::string& text) {
    for (int64_t i = file.LastIndex(); i >= 0; --i) {
        const XdfEntry* entry = file.Entry(uint32_t(i));
        if (!entry || entry->type != kXdfStringList || entry->id != id) continue;
        NewStr read;
        if (const char* error = file.ReadStringRecord(
                file.GetTypeOrdinal(int32_t(i), kXdfStringList), read, kXdfStringList))
            return error;
        text = read.Text() ? read.Text() : "";
        return nullptr;
    }
    return FileErrorText(kFileUnknownObject);
}

const char* ReadProjectLists(xdfile& file, const ProjectHeader& header, ProjectLists& lists) {
    lists.flags = header.flags & (((1u << kRecentKinds) - 1) * kRecentFlag);
    for (int i = 0; i < kRecentKinds; ++i) {
        if (!(lists.flags & (kRecentFlag << i))) continue;
        const auto id = uint16_t(kRecentFileId + 2 * i);
        if (const char* error = ReadRecentText(file, id, lists.files[i])) return error;
        if (const char* error = ReadRecentText(file, uint16_t(id + 1), lists.dirs[i])) return error;
    }
    // Tools of older projects were stored in a form of their own, which is not
    // read; their count only tells the tool bars.
    lists.toolCount = header.userTools;
    if (header.version < 2) return nullptr;
    for (int32_t k = 0; k < header.userTools; ++k) {
        BlockChain object;
        if (const char* error = file.ReadBlob(k, kXdfUserButton, object, nullptr)) return error;
        std::vector<uint8_t> bytes(object.TotalSize());
        BlockChainReader(&object).Read(bytes.data(), bytes.size());
        // An object of another form defines no tool.
        lists.tools.Read(bytes.data(), bytes.size());
    }
    return nullptr;
}

void ApplyProjectLists(win::Window* owner, const ProjectLists& lists) {
    for (int i = 0; i < kRecentKinds; ++i) {
        if (!(lists.flags & (kRecentFlag << i))) continue;
        RecentProfile files, dirs;
        if (BindRecentList(owner, files, i, false)) files.FromText(lists.files[i]);
        if (BindRecentList(owner, dirs, i, true)) dirs.FromText(lists.dirs[i]);
    }
}

} // namespace

void SetProjectDescriptionHooks(const ProjectDescriptionHooks& hooks) {
    DescriptionHooks() = hooks;
}

// ---------------------------------------------------------------------------
// The state of the project.

ClientProjects::ClientProjects(Velquo& client) : client_(client) {}

ClientProjects::~ClientProjects() = default;

bool ClientProjects::ProjectModified() {
    if (client_.DataChanged() || descriptionChanged_) return true;
    if (DescriptionHooks().modified && DescriptionHooks().modified(client_)) return true;
    if (client_.Windows().WindowsQuery(1, int32_t(projectKinds_))) return true;
    for (VelquoData* s = client_.Chain().First(); s; s = s->Next())
        if (s->flags & kSetUnsaved) return true;
    return false;
}

TimedFileData& ClientProjects::ProjectSelector() {
    if (!projectSelector_) {
        projectSelector_ = std::make_unique<TimedFileData>();
        projectSelector_->SetParent(&client_);
        projectSelector_->SetFilter("Velquo-Projekte (*.dpr)|*.dpr|Alle Dateien (*.*)|*.*|");
        projectSelector_->SetDefaultExtension("dpr");
        projectSelector_->SetBackupExtension("dp~");
        projectSelector_->SetFileType(kFileTypeXdf);
        if (!client_.D().projectFile_.empty())
            projectSelector_->SetName(client_.D().projectFile_.c_str(), 0);
    }
    return *projectSelector_;
}

void ClientProjects::SetProjectName(const std::string& name) {
    projectName_ = name;
    // The file is bound again once it was read or written under the new name.
    ProjectSelector().SetBound(false);
    if (!name.empty()) {
        client_.D().projectFile_ = name;
        ProjectSelector().SetName(name.c_str(), 0);
    }
    client_.UpdateCaption();
    if (DescriptionHooks().retitle) DescriptionHooks().retitle(client_);
}

void ClientProjects::SetStatus(const char* text) {
    if (client_.Parent()) client_.Parent()->Send(WM_STATUSTEXT, 2, reinterpret_cast<LPARAM>(text));
}

void ClientProjects::ProjectProgress(const char* text, bool force) {
    // The status bar's row grows and the windows' pending paints are done at most
    // ten times a second. Only paints: commands posted meanwhile and the user's
    // input wait until the project is read or written.
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (!force && now - lastProgress_ < 100) return;
    lastProgress_ = now;
    SetStatus(text);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

// ---------------------------------------------------------------------------
// Data-set records.

namespace {

// The records of set n: its object record, name, source and labels, then its
// arrays.
const char* WriteSetRecords(xdfile& file, const VelquoData& set, int32_t n) {
    const int32_t shape = ShapeBits(set);
    ProjectSetRecord record{};
    record.magic = kProjectSetMagic;
    record.number = n;
    record.flags = uint32_t(shape) & 0xFF;
    if (set.Name()[0]) record.flags |= kSetHasName;
    if (!set.Source().empty()) record.flags |= kSetHasSource;
    if (set.layout.HasDataLabels()) record.flags |= kSetHasLabels;
    // A set open in a data-entry grid is marked, as is one read so from a project.
    if ((set.flags & kSetGridEdited) || set.gridWindow) record.flags |= kSetGridEdited;
    record.layout = set.layout.record;
    const uint16_t id = uint16_t(n);
    if (const char* error = file.WriteFixedRecord(kXdfDataSetObject, &record, sizeof record, id))
        return error;
    if (record.flags & kSetHasName)
        if (const char* error = file.WriteText(set.Name(), id, kXdfStringList)) return error;
    if (record.flags & kSetHasSource)
        if (const char* error = file.WriteText(set.Source().c_str(), id, kXdfStringList))
            return error;
    if (record.flags & kSetHasLabels)
        if (const char* error = file.WriteFixedRecord(kXdfDataLabelParams, set.layout.dataLabels,
                                                      sizeof(DataLabelParams), id))
            return error;
    const Arry* arrays[3] = {};
    int32_t count = 0;
    const Arry* members[3] = {&set.X, &set.Y, &set.Z};
    for (int i = 0; i < 3; ++i)
        if (shape & (1 << i)) arrays[count++] = members[i];
    if (count == 0) return nullptr;
    const int32_t kind = count == 3 && (shape & (kXyzGrid | kXyzPointList)) ? kXdfGridKind : count;
    return file.WriteDataSetArrays(arrays, kind, 0, set.Name(), id);
}

} // namespace

const char* ClientProjects::WriteProjectDataSet(xdfile& file, int32_t n) {
    const VelquoData* set = client_.At(n);
    return set ? WriteSetRecords(file, *set, n) : nullptr;
}

const char* ClientProjects::ReadProjectDataSet(xdfile& file, int32_t ordinal, DataChain& into,
                                               bool noStyle, int32_t* number, int32_t target) {
    ProjectSetRecord record{};
    if (const char* error = ReadRecordAt(file, ordinal, kXdfDataSetObject, &record, sizeof record))
        return error;
    if (record.magic != kProjectSetMagic) return FileErrorText(kFileUnknownDataType);
    const int32_t n = target >= 0 ? target : record.number;
    if (n < 0 || n >= kMaxDataSets) return FileErrorText(kFileUnknownDataType);
    // Sets are stored in ascending order, so each one usually extends the chain:
    // the new nodes are reached from the first of them, not by walking the chain.
    VelquoData* set = nullptr;
    if (n >= int32_t(into.Count())) {
        const int32_t first = int32_t(into.Count());
        set = into.InsertNew(first, n - first + 1);
        if (!set) return FileErrorText(kFileUnexpectedEnd);
        for (int32_t i = first;; ++i, set = set->Next()) {
            set->SetDefaultStyle(i, client_.Palette());
            if (i == n) break;
        }
    } else {
        set = into.At(n);
    }
    if (!noStyle) {
        set->layout.record = record.layout;
        UpgradeStoredLayout(set->layout.record);
    }
    set->SetFlag(false, kSetUnsaved);
    set->SetFlag((record.flags & kSetGridEdited) != 0, kSetGridEdited);
    NewStr text;
    if (record.flags & kSetHasName) {
        file.NextEntry();
        if (const char* error = file.ReadStringRecord(-1, text, kXdfStringList)) return error;
        set->SetName(text.Text());
    } else {
        set->SetName(nullptr);
    }
    if (record.flags & kSetHasSource) {
        file.NextEntry();
        if (const char* error = file.ReadStringRecord(-1, text, kXdfStringList)) return error;
        set->SetSource(text.Text());
    } else {
        set->SetSource(nullptr);
    }
    if (record.flags & kSetHasLabels) {
        file.NextEntry();
        DataLabelParams labels{};
        if (file.GetEntryType(file.Current()) != kXdfDataLabelParams)
            return FileErrorText(kFileUnknownDataType);
        if (const char* error = ReadCurrentRecord(file, &labels, sizeof labels)) return error;
        if (!labels.FormatTerminated()) return FileErrorText(kFileStringTooLong);
        if (!noStyle) {
            set->layout.EnableDataLabels(true);
            *set->layout.dataLabels = labels;
        }
    } else if (!noStyle) {
        set->layout.EnableDataLabels(false);
    }
    const uint32_t stored = record.flags & 7;
    if (stored) {
        Arry* arrays[3] = {};
        if (const char* error =
                file.ReadDataSetObjectArrays(record.flags & (kXdfObjectArrayBits), arrays))
            return error;
        Arry* members[3] = {&set->X, &set->Y, &set->Z};
        for (int i = 0; i < 3; ++i) {
            if (arrays[i]) {
                members[i]->Swap(*arrays[i]);
                delete arrays[i];
            } else {
                members[i]->Reset();
            }
        }
        set->noZ = (stored & 4) ? 0 : set->noZ;
    } else {
        set->X.Reset();
        set->Y.Reset();
        set->Z.Reset();
    }
    if (number) *number = n;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Saving.

bool ClientProjects::SaveProject(const char* name, int32_t mode) {
    // An end that nobody can be asked about (the desktop's SIGTERM) saves as a
    // crash does, without any box.
    const bool crash = mode == kSaveAfterCrash || mode == kSaveAtEnd;
    if (crash) {
        if (projectBusy_ || !ProjectModified()) {
            if (mode == kSaveAtEnd) return false;
            ShowMessageBox(nullptr,
                           projectBusy_ ? "Unbehandelte Exception!\nMöglicherweise steht nicht "
                                          "ausreichend Speicher zur Verfügung.\n\nDie "
                                          "Programmausführung wird beendet!"
                                        : "Unbehandelte Exception!\n\nEs sind keine "
                                          "ungesicherten Daten vorhanden.\nDie "
                                          "Programmausführung wird beendet!",
                           "Unbehandelte Exception!", MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // The windows of the project kinds, and those hidden by the layer filter.
    std::vector<DMDIChild*> windows;
    bool hidden = false;
    for (DMDIChild* w : client_.Windows().DocumentWindows()) {
        const int32_t kind = ProjectWindowKind(w->WindowId());
        if (kind < 0 || kind >= kProjectKindCount || !(projectKinds_ & (1u << kind))) continue;
        windows.push_back(w);
        if (w->State() & kWinLayerHidden) hidden = true;
    }
    if (mode == kSaveNormal && hidden &&
        ShowMessageBox(&client_,
                       "Achtung: Unsichtbare Fenster, die im Hintergrund Berechnungen "
                       "durchführen, werden nicht vollständig gespeichert!\n\nSoll das Projekt "
                       "trotzdem gesichert werden?",
                       "Projekt öffnen", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;

    if (crash) return SaveCrashCopy(name, mode, windows);

    // The file: the saves go through the project selector, which asks for a
    // name when there is none, keeps the file it replaces as its backup, and
    // asks before overwriting a project file that someone changed since it was
    // read or written here.
    std::string file;
    std::unique_ptr<DataFile> created;
    {
        TimedFileData& selector = ProjectSelector();
        // A named project that was not read from or written to its file here
        // (a new one under a chosen name) is saved under that name.
        const char* target = name;
        if (!name && !projectName_.empty() && !selector.Bound()) target = projectName_.c_str();
        if (!name && projectName_.empty()) target = "";
        if (!selector.OpenForWrite(created, target, "Projekt speichern (*.dpr)", nullptr))
            return false;
        file = selector.GetName();
    }
    auto* container = dynamic_cast<XtdDataFile*>(created.get());
    if (!container) return false;
    bool withRecent = true;
    if (mode == kSaveTemplate) {
        const int answer = ShowMessageBox(
            &client_,
            "Soll die Projektvorlage auch die Namen der zuletzt verwendeten Dateien enthalten?",
            "Projektvorlage speichern", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            container->AbandonReplacement();
            return false;
        }
        withRecent = answer == IDYES;
    }
    // The open description window's text goes into the storage the file gets.
    if (DescriptionHooks().store) DescriptionHooks().store(client_);
    const char* error = WriteProjectFile(*container, windows, withRecent);
    // A save that failed leaves the old file as it was.
    if (error) container->AbandonReplacement();
    created.reset();
    SetStatus("");
    if (error) {
        // An empty text: the person kept the file another program saved meanwhile.
        if (*error) ShowFileError(&client_, file, error, kWriteCaption);
        // The selector names the project's file again, not the one that failed.
        if (!projectName_.empty()) ProjectSelector().SetName(projectName_.c_str(), 0);
        return false;
    }
    client_.Files().AddRecentProject(file);
    for (DMDIChild* w : windows)
        w->ModifiedState(-4);
    for (VelquoData* s = client_.Chain().First(); s; s = s->Next())
        s->SetFlag(false, kSetUnsaved);
    client_.NotifyWindows(kNotifyMarks, false);
    client_.SetDataChanged(false);
    descriptionChanged_ = false;
    if (mode == kSaveNormal) {
        SetProjectName(file);
        ProjectSelector().RememberFile();
        ProjectSelector().SetBound(true);
    }
    return true;
}

bool ClientProjects::SaveCrashCopy(const char* name, int32_t mode,
                                   const std::vector<DMDIChild*>& windows) {
    std::string tag;
    std::vector<std::string> places;
    if (name && *name) {
        places.push_back(name);
    } else {
        tag = CrashSaveTag();
        std::unique_ptr<ProfileKey> settings(GetProfileKey(&client_, "Client", nullptr));
        CrashSaveFolders folders = UserCrashSaveFolders(settings.get());
        folders.document = projectName_;
        if (projectName_.empty()) folders.chosen = FolderPart(ProjectSelector().GetName());
        places = CrashSavePlaces(folders, tag, "dpr");
    }
    // The open description window's text goes into the storage the file gets.
    if (DescriptionHooks().store) DescriptionHooks().store(client_);
    const char* error = nullptr;
    const std::string file = WriteCrashSave(
        places,
        [&](const std::string& place) -> const char* {
            XtdDataFile container;
            if (const char* failed = container.CreateFile(place.c_str(), kProjectFileKind, "", 1))
                return failed;
            const char* failed = WriteProjectFile(container, windows, true);
            // What a failed write made goes again with the container.
            if (failed) container.AbandonReplacement();
            return failed;
        },
        &error);
    SetStatus("");
    if (file.empty()) {
        if (mode == kSaveAfterCrash && !places.empty())
            ShowFileError(&client_, places.back(), error, kWriteCaption);
        return false;
    }
    client_.Files().AddRecentProject(file);
    // The next start names the file once more: the program may end before
    // this box is seen, and an end at SIGTERM shows none.
    if (std::unique_ptr<ProfileKey> key{GetProfileKey(&client_, kCrashSaveSection, nullptr)})
        NoteCrashSave(*key, tag.empty() ? CrashSaveTag() : tag, file);
    if (mode == kSaveAfterCrash)
        ShowMessageBox(
            nullptr, file.c_str(),
            "Unbehandelte Exception! Das Projekt wurde gesichert in:", MB_OK | MB_ICONWARNING);
    return true;
}

const char* ClientProjects::WriteProjectFile(XtdDataFile& file,
                                             const std::vector<DMDIChild*>& windows,
                                             bool withRecent) {
    file.SetFileKind(kProjectFileKind);
    // The row shows at once and grows while the arrays are deflated, also when
    // one large set takes most of the time.
    ProjectProgress(kSavingText, true);
    const ProgressTickScope ticking(file, [this] { ProjectProgress(kSavingText, false); });
    // The chain is walked once: looking each set up by its number would walk it
    // again for every set.
    std::vector<std::pair<const VelquoData*, int32_t>> sets;
    int32_t number = 0;
    for (const VelquoData* s = client_.Chain().First(); s; s = s->Next(), ++number)
        if (ShapeBits(*s) != 0) sets.emplace_back(s, number);
    client_.Layers().RecordZOrder();

    ProjectHeader header{};
    header.magic = kProjectMagic;
    header.version = 2;
    header.setRecords = int32_t(sets.size());
    header.lastSet = sets.empty() ? 0 : sets.back().second;
    ProjectLists lists;
    if (withRecent) CollectRecentLists(&client_, lists);
    header.flags = 2 | (description_.empty() ? 0 : 1) | lists.flags;
    header.kinds = projectKinds_;
    for (int i = 0; i < kCntCount; ++i)
        header.counters[i] = client_.Windows().Counters()[i] - kInitialCounters[i];
    // Each window's record is checked as the reader will check it: a window
    // whose record would be refused on opening is left out of the file, with
    // a word to the user, instead of making the whole project unreadable.
    struct Placed {
        DMDIChild* window;
        ProjectWindowRecord record;
    };
    std::vector<Placed> ordered;
    std::string leftOut;
    for (int g = 0; g < kProjectKindCount; ++g) {
        const int32_t kind = kProjectWriteOrder[g];
        uint16_t count = 0;
        for (DMDIChild* w : windows) {
            if (ProjectWindowKind(w->WindowId()) != kind) continue;
            const ProjectWindowRecord record = WindowRecordOf(*w, kind);
            const ProjectWindowCheck check = GetProjectWindowCheck(kind);
            const char* refusal = !SaneWindowRecord(record, kind)
                                      ? FileErrorText(kFileUnknownObject)
                                  : check ? check(client_, record)
                                          : nullptr;
            if (refusal) {
                leftOut += "\n" + ProjectWindowName(kind, w->WindowId()) + ": " + refusal;
                continue;
            }
            ordered.push_back({w, record});
            ++count;
        }
        if (projectKinds_ & (1u << kind)) header.windowCounts[g] = count;
    }
    header.activeSet = client_.ActiveDataSet();
    const int32_t plot = client_.Windows().CurrentPlot();
    header.currentPlot = (plot ? plot : kPlotCounterBase) - kPlotCounterBase;
    header.managerPosition = client_.ManagerDialogs() ? client_.ManagerDialogs()->ProjectPosition()
                                                      : int32_t(0x80008000u);
    std::memcpy(header.palette, client_.Palette().entries, sizeof header.palette);
    header.readTarget = client_.ReadTarget();
    bool custom = false;
    for (int k = 1; k <= ClientLayers::kLayerCount; ++k)
        custom = custom || CustomLayerName(client_.Layers().Names()[k - 1], k);
    header.userTools = uint16_t(client_.Tools().Tools().size());
    header.layerWord = custom ? kCustomLayerNames : 0;
    header.currentLayer = client_.Layers().Current();

    if (const char* error = file.WriteFixedRecord(kXdfProject, &header, sizeof header, 0))
        return error;
    if (!description_.empty())
        if (const char* error =
                file.WriteBlob(kXdfRtfDocument, description_.data(), description_.size(), 0))
            return error;
    // The arrays of the sets are deflated on all cores in batches of about
    // 256 MB ahead of their records, which are then written in order.
    constexpr uint64_t kBatchBytes = uint64_t(256) << 20;
    for (size_t first = 0; first < sets.size();) {
        std::vector<const Arry*> batch;
        uint64_t bytes = 0;
        size_t end = first;
        for (; end < sets.size() && (end == first || bytes < kBatchBytes); ++end) {
            const VelquoData& s = *sets[end].first;
            for (const Arry* a : {&s.X, &s.Y, &s.Z}) {
                batch.push_back(a);
                bytes += uint64_t(a->Count()) * uint64_t(std::max<int32_t>(a->ElemSize(), 0));
            }
        }
        file.PrecompressArrays(batch);
        for (; first < end; ++first) {
            ProjectProgress(kSavingText, false);
            if (const char* error = WriteSetRecords(file, *sets[first].first, sets[first].second)) {
                file.AbortWrite();
                return error;
            }
        }
        file.DropPrecompressed();
    }
    for (const Placed& placed : ordered) {
        ProjectProgress(kSavingText, true);
        const ProjectWindowRecord& record = placed.record;
        if (const char* error =
                file.WriteFixedRecord(kXdfView, &record, sizeof record, uint16_t(record.kind)))
            return error;
        if (record.recordType != 0)
            if (const char* error = placed.window->WriteProjectRecord(file)) {
                file.AbortWrite();
                return error;
            }
    }
    const char* message = nullptr;
    if (const char* error = SaveCommandVariables(file, 0, &message)) return error;
    if (message)
        AppMessage(&client_, message, "Projekt speichern - Achtung:", MB_OK | MB_ICONWARNING);
    if (const char* error = WriteRecentLists(file, lists)) return error;
    if (const char* error = WriteUserTools(file, client_.Tools())) return error;
    if (custom)
        if (const char* error = file.WriteFixedRecord(kXdfLayerNames, client_.Layers().Names(),
                                                      sizeof client_.Layers().Names(), 0))
            return error;
    if (const char* error = file.Close(true)) return error;
    if (!leftOut.empty()) {
        const std::string text = "Nicht in das Projekt gespeichert:" + leftOut;
        AppMessage(&client_, text.c_str(), "Projekt speichern - Achtung:", MB_OK | MB_ICONWARNING);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Opening.

// The workspace read from a project file before it replaces the open one.
struct ClientProjects::LoadedProject {
    ProjectHeader header{};
    DataChain chain;
    std::string description;
    struct Window {
        ProjectWindowRecord record;
        uint32_t ownRecord; // directory index of the window's own record
    };
    std::vector<Window> windows;
    char layerNames[ClientLayers::kLayerCount][ClientLayers::kLayerNameSize] = {};
    bool layerNamesRead = false;
    ProjectLists lists;
    // The windows that could not be made, each on a line of its own with why.
    std::string badWindows;
};

const char* ClientProjects::ReadProjectFile(XtdDataFile& file, LoadedProject& p,
                                            bool& notAProject) {
    notAProject = false;
    // A file cut short anywhere is damaged, even where no record would be read.
    if (file.Length() < int64_t(file.DataEnd())) return FileErrorText(kFileUnexpectedEnd);
    if (file.FindEntryIndex(0, kXdfProject) < 0 ||
        file.GetEntryType(file.FindEntryIndex(0, 0)) != kXdfProject) {
        notAProject = true;
        return kNotAProject;
    }
    if (const char* error = ReadRecordAt(file, 0, kXdfProject, &p.header, sizeof p.header))
        return error;
    if ((p.header.magic | 1) != (kProjectMagic | 1)) return FileErrorText(kFileUnknownDataType);
    if (p.header.flags & 1) {
        // A text record: binary header, then the text; kept byte for byte.
        BlockChain text;
        if (const char* error = file.ReadBlob(0, kXdfRtfDocument, text, nullptr)) return error;
        p.description.resize(text.TotalSize());
        BlockChainReader(&text).Read(p.description.data(), p.description.size());
    }
    int32_t highest = -1;
    // The data sets' deflated arrays are inflated on all cores while their records
    // are read; nothing looks at their values before the end below, while which
    // the row grows on.
    const ProgressTickScope ticking(file, [this] { ProjectProgress(kLoadingText, false); });
    file.BeginParallelInflate();
    for (int32_t i = 0; i < p.header.setRecords; ++i) {
        ProjectProgress(kLoadingText, false);
        int32_t number = -1;
        if (const char* error = ReadProjectDataSet(file, i, p.chain, false, &number)) {
            // A damaged stream of an earlier set is the first fault in the file.
            const int32_t code = file.EndParallelInflate();
            return code ? FileErrorText(code) : error;
        }
        highest = std::max(highest, number);
    }
    if (const int32_t code = file.EndParallelInflate()) return FileErrorText(code);
    if (highest < 0) p.chain.InsertNew(0, 1);
    if (p.chain.Count() == 0) return FileErrorText(kFileUnexpectedEnd);
    int32_t ordinal = 0;
    for (int g = 0; g < kProjectKindCount; ++g) {
        for (int32_t k = 0; k < p.header.windowCounts[g]; ++k) {
            LoadedProject::Window w{};
            if (const char* error =
                    ReadRecordAt(file, ordinal++, kXdfView, &w.record, sizeof w.record))
                return error;
            // A bad window record costs that window, not the project.
            const int32_t kind = kProjectWriteOrder[g];
            const char* refusal =
                w.record.magic != kProjectWindowMagic ? FileErrorText(kFileUnknownDataType)
                : !SaneWindowRecord(w.record, kind)   ? FileErrorText(kFileUnknownObject)
                                                      : nullptr;
            if (refusal) {
                p.badWindows += "\n" +
                                ProjectWindowName(kind, RecordWindowId(kind, w.record.index)) +
                                ": " + refusal;
                continue;
            }
            w.ownRecord = file.Current() + 1;
            w.record.style &= ~WS_VISIBLE;
            p.windows.push_back(w);
        }
    }
    if (p.header.version >= 2 && p.header.layerWord == kCustomLayerNames) {
        if (const char* error =
                ReadRecordAt(file, 0, kXdfLayerNames, p.layerNames, sizeof p.layerNames))
            return error;
        for (auto& n : p.layerNames)
            n[ClientLayers::kLayerNameSize - 1] = '\0';
        p.layerNamesRead = true;
    }
    if (const char* error = ReadProjectLists(file, p.header, p.lists)) return error;
    return nullptr;
}

struct ClientProjects::KeptWorkspace {
    DataChain chain;
    int32_t counters[kCntCount] = {};
    std::string description;
    bool descriptionChanged = false;
    int32_t active = 0;
    int32_t readTarget = -1;
    int32_t currentPlot = 0;
    int32_t currentLayer = 0;
    ColorTable palette;
    char layerNames[ClientLayers::kLayerCount][ClientLayers::kLayerNameSize] = {};
    bool dataChanged = false;
    // The parked windows and where they were, in stacking order from the
    // bottom, with the one that was active.
    struct Place {
        win::Window* window;
        QPoint position;
    };
    std::vector<Place> windows;
    win::Window* activeWindow = nullptr;
};

void ClientProjects::ExchangeWorkspace(KeptWorkspace& kept) {
    client_.Chain().Swap(kept.chain);
    std::swap(client_.Windows().Counters(), kept.counters);
    std::swap(description_, kept.description);
    std::swap(descriptionChanged_, kept.descriptionChanged);
    std::swap(client_.D().active_, kept.active);
    std::swap(client_.D().readTarget_, kept.readTarget);
    const int32_t plot = client_.Windows().CurrentPlot();
    client_.Windows().SetCurrentPlot(kept.currentPlot);
    kept.currentPlot = plot;
    std::swap(client_.Layers().Current(), kept.currentLayer);
    std::swap(client_.D().palette_, kept.palette);
    std::swap(client_.Layers().Names(), kept.layerNames);
    std::swap(client_.D().dataChanged_, kept.dataChanged);
    client_.ScriptChain();

    // The shown project windows, bottom first, go aside: out of sight and out of
    // every walk over the document windows.
    std::vector<KeptWorkspace::Place> shown;
    win::Window* active = client_.Windows().ActiveChild();
    if (QMdiArea* area = client_.Area())
        for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
            if (auto* d = dynamic_cast<DMDIChild*>(Window::FromExactWidget(sub))) {
                const int32_t kind = ProjectWindowKind(d->WindowId());
                if (!d->IsCreated() || kind < 0 || !(projectKinds_ & (1u << kind))) continue;
                if (std::find(client_.Windows().Parked().begin(), client_.Windows().Parked().end(),
                              d) != client_.Windows().Parked().end())
                    continue;
                shown.push_back({d, sub->pos()});
            }
    std::vector<win::Window*> nowParked;
    for (const KeptWorkspace::Place& p : shown) {
        nowParked.push_back(p.window);
        p.window->Widget()->move(22222, 22222);
    }
    // The parked ones come back where they were, in their order; a window that
    // went meanwhile is left out.
    client_.Windows().Parked() = nowParked;
    const std::vector<Window*>& living = client_.Children();
    for (const KeptWorkspace::Place& p : kept.windows) {
        if (std::find(living.begin(), living.end(), p.window) == living.end()) continue;
        if (QWidget* widget = p.window->Widget()) {
            widget->move(p.position);
            widget->raise();
        }
    }
    if (kept.activeWindow &&
        std::find(living.begin(), living.end(), kept.activeWindow) != living.end())
        client_.Windows().ActivateWindow(dynamic_cast<DMDIChild*>(kept.activeWindow));
    kept.windows = std::move(shown);
    kept.activeWindow = active;
}

bool ClientProjects::OpenProject(const char* name, bool asTemplate) {
    const bool newProject = name && !*name;
    if (!CloseProjectQuery(name, newProject && asTemplate)) return false;
    if (newProject && asTemplate) {
        // Split: the work stays, the project loses its name.
        client_.SetDataChanged(true);
        SetProjectName("");
        return true;
    }
    std::string file = name ? name : "";
    if (!newProject && !name) {
        TimedFileData& selector = ProjectSelector();
        if (!selector.Select(kSelectOpenDialog, asTemplate ? "Projektvorlage öffnen (*.dpr)"
                                                           : "Projekt öffnen (*.dpr)"))
            return false;
        file = selector.GetName();
        if (!FileExists(file)) {
            ClearProject();
            NewProjectState();
            SetProjectName(file);
            client_.Files().AddRecentProject(file);
            return true;
        }
    }
    if (newProject) {
        ClearProject();
        NewProjectState();
        SetProjectName("");
        return true;
    }

    // A template named by the caller is read as it is; a project file is read
    // through the project selector, which remembers its last-write time for the
    // change check of the next save.
    std::unique_ptr<DataFile> opened;
    if (asTemplate && name) {
        auto direct = std::make_unique<XtdDataFile>();
        if (const char* error = direct->OpenFile(file.c_str(), false)) {
            ShowFileError(&client_, file, error, "Fehler beim Öffnen der Projektvorlage!");
            return false;
        }
        opened = std::move(direct);
    } else {
        TimedFileData& selector = ProjectSelector();
        if (!selector.OpenForRead(opened, file.c_str(), true,
                                  asTemplate ? "Projektvorlage öffnen (*.dpr)"
                                             : "Projekt öffnen (*.dpr)"))
            return false;
        file = selector.GetName();
        if (!opened) {
            // An empty file is a new project under its name.
            ClearProject();
            NewProjectState();
            SetProjectName(asTemplate ? std::string() : file);
            if (!asTemplate) {
                selector.SetBound(true);
                client_.Files().AddRecentProject(file);
            }
            return true;
        }
    }
    auto* openedContainer = dynamic_cast<XtdDataFile*>(opened.get());
    if (!openedContainer) return false;
    XtdDataFile& container = *openedContainer;
    // What a killed save of this project left beside it goes now, not only at
    // its next save.
    win::RemoveStaleTemps(file);
    // A project is many small records: they are read through a buffer.
    container.EnableReadAhead();
    if ((container.GetFileKind() & 0xFFFFFF00u) == (kProjectFileKind & 0xFFFFFF00u) &&
        (container.GetFileKind() & 0xFF) >= 2 &&
        ShowMessageBox(&client_,
                       "Achtung: Das Projekt in der angegebenen Datei wurde mit einer neueren "
                       "Programmversion\ngespeichert - möglicherweise können nicht alle "
                       "Einstellungen oder Daten korrekt gelesen werden!\n\nSoll das Projekt "
                       "trotz möglicher Datenverluste oder Inkompatibilitäten geöffnet werden?",
                       "Projekt öffnen", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;

    projectBusy_ = true;
    ClientProjects::LoadedProject loaded;
    bool notAProject = false;
    variablesMessage_.clear();
    const char* error = ReadProjectFile(container, loaded, notAProject);
    if (error) {
        projectBusy_ = false;
        if (!notAProject) client_.Files().AddRecentProject(file);
        ShowFileError(&client_, file, error, nullptr);
        return false;
    }
    // Windows of kinds the project brings but this workspace does not keep must
    // agree to close first.
    const uint32_t foreign = loaded.header.kinds & ~projectKinds_;
    if (foreign && !client_.Windows().WindowsQuery(0, int32_t(foreign))) {
        projectBusy_ = false;
        return false;
    }

    // The new project is made beside the open work, which is set aside whole
    // (its data sets, windows and state) and comes back unchanged when a window
    // or the variables of the new project fail.
    ClientProjects::KeptWorkspace kept;
    kept.chain.Swap(loaded.chain);
    std::copy(std::begin(kInitialCounters), std::end(kInitialCounters), kept.counters);
    for (int i = 0; i < kCntCount; ++i)
        if (loaded.header.kinds & (1u << kCounterKind[i]))
            kept.counters[i] = loaded.header.counters[i] + kInitialCounters[i];
    if (kept.counters[kCntPlot] < kPlotCounterBase ||
        kept.counters[kCntPlot] > kPlotCounterBase + 4998)
        kept.counters[kCntPlot] = 15312;
    kept.description = loaded.description;
    kept.readTarget = loaded.header.readTarget;
    kept.currentPlot = loaded.header.currentPlot + kPlotCounterBase;
    kept.currentLayer =
        std::clamp(loaded.header.currentLayer, 0, int32_t(ClientLayers::kLayerCount));
    kept.palette = client_.Palette();
    if (loaded.header.version >= 1)
        std::memcpy(kept.palette.entries, loaded.header.palette, sizeof kept.palette.entries);
    if (loaded.layerNamesRead)
        std::memcpy(kept.layerNames, loaded.layerNames, sizeof kept.layerNames);
    projectLoading_ = true;
    ExchangeWorkspace(kept);
    for (VelquoData* s = client_.Chain().First(); s; s = s->Next())
        s->SetFlag(true, kSetModified);
    const int32_t active = loaded.header.activeSet;
    client_.D().active_ = active >= 0 && active < client_.Count() ? active : 0;
    client_.D().ShowActiveSet();
    if (loaded.header.version >= 1) {
        WindowQuery q;
        q.code = kWqPalette;
        q.ptr = &client_.D().palette_;
        client_.Windows().QueryWindows(q);
    }
    client_.NotifyWindows(kNotifyContents | kNotifyNames, true);

    const char* windowError = nullptr;
    for (const ClientProjects::LoadedProject::Window& w : loaded.windows) {
        ProjectWindowMaker maker = GetProjectWindowMaker(w.record.kind);
        if (!maker) continue;
        container.SetCurrent(w.ownRecord);
        const int32_t id = RecordWindowId(w.record.kind, w.record.index);
        // A window that cannot be made is named afterwards, and what its maker
        // left of it goes; the data sets and the other windows open all the same.
        const std::vector<DMDIChild*> before = client_.Windows().DocumentWindows();
        if (const char* error = maker(client_, w.record, container, id)) {
            loaded.badWindows += "\n" + ProjectWindowName(w.record.kind, id) + ": " + error;
            for (DMDIChild* made : client_.Windows().DocumentWindows())
                if (std::find(before.begin(), before.end(), made) == before.end()) made->Destroy(0);
        }
        ProjectProgress(kLoadingText, true);
    }
    // The variables last: they change only when their records were read whole.
    if (!windowError && (loaded.header.flags & 2)) {
        DSetChain cursor(client_.Chain().First());
        DataSetAccess access;
        access.SetDataSets(&cursor);
        const char* message = nullptr;
        windowError = RestoreCommandVariables(0, container, &message, &access);
        if (!windowError) variablesMessage_ = message ? message : "";
    }
    if (windowError) {
        // The new windows go with the new data; the open work comes back.
        WindowQuery q;
        q.code = kWqDestroy;
        q.arg = int32_t(projectKinds_);
        client_.Windows().QueryWindows(q);
        ExchangeWorkspace(kept);
        client_.D().ShowActiveSet();
        client_.NotifyWindows(kNotifyContents | kNotifyNames, true);
        client_.Layers().UpdateLayerMenu(nullptr, false);
        projectLoading_ = false;
        projectBusy_ = false;
        SetStatus("");
        client_.Files().AddRecentProject(file);
        ShowFileError(&client_, file, windowError, nullptr);
        return false;
    }
    // The open work is closed as a new project closes it, with its own data in
    // place, while the new windows wait aside.
    ExchangeWorkspace(kept);
    ClearProject();
    ExchangeWorkspace(kept);
    client_.D().ShowActiveSet();
    client_.Layers().UpdateLayerMenu(nullptr, false);
    client_.Layers().ShowLayer(nullptr);
    projectLoading_ = false;
    if (!variablesMessage_.empty())
        projectMessages_ += "\n---------------------------------\n" + variablesMessage_ +
                            "\n---------------------------------\n";
    client_.SetDataChanged(false);
    projectBusy_ = false;
    SetStatus("");
    for (DMDIChild* w : client_.Windows().DocumentWindows()) {
        const int32_t kind = ProjectWindowKind(w->WindowId());
        if (kind < 0 || !(projectKinds_ & (1u << kind))) continue;
        w->ModifiedState(-4);
        w->ModifiedState(0);
    }
    ApplyProjectLists(&client_, loaded.lists);
    client_.Tools() = std::move(loaded.lists.tools);
    if (loaded.lists.toolCount != 0) client_.D().PostToolBarState();
    SetProjectName(asTemplate ? "" : file);
    if (!asTemplate) {
        ProjectSelector().SetBound(true);
        client_.Files().AddRecentProject(file);
    }
    if (!loaded.badWindows.empty()) {
        const std::string text = file + " :\n\nNicht geöffnete Fenster:" + loaded.badWindows;
        AppMessage(&client_, text.c_str(), "Projekt öffnen - Achtung:", MB_OK | MB_ICONWARNING);
    }
    if (loaded.header.managerPosition != int32_t(0x80008000u)) {
        if (!client_.ManagerDialogs() && client_.D().openManager_)
            client_.D().openManager_(client_);
        if (client_.D().managerDialogs_)
            client_.ManagerDialogs()->OpenAtPosition(loaded.header.managerPosition);
    }
    return true;
}

void ClientProjects::ClearProject() {
    if (client_.D().managerDialogs_) client_.ManagerDialogs()->CloseForProject();
    if (client_.D().sectionDialog_) client_.SectionDialog()->CloseForProject();
    WindowQuery query;
    query.code = kWqDestroy;
    query.arg = int32_t(projectKinds_);
    for (DMDIChild* w : client_.Windows().DocumentWindows()) {
        const int32_t kind = ProjectWindowKind(w->WindowId());
        if (kind >= 0 && (projectKinds_ & (1u << kind)) && w->Widget())
            w->Widget()->move(22222, 22222);
    }
    client_.Windows().QueryWindows(query);
    description_.clear();
    descriptionChanged_ = false;
    if (!client_.Tools().Tools().empty()) {
        client_.Tools().Clear();
        client_.D().PostToolBarState();
    }
    std::memset(client_.Layers().Names(), 0, sizeof client_.Layers().Names());
}

void ClientProjects::NewProjectState() {
    std::copy(std::begin(kInitialCounters), std::end(kInitialCounters),
              client_.Windows().Counters());
    // The variables of the former project go with it.
    ResetCommandVariables();
    client_.Chain().RemoveFrom(0, client_.Count());
    InitialDataSets(client_);
    client_.Layers().Current() = 0;
    client_.Layers().UpdateLayerMenu(nullptr, false);
    client_.SetDataChanged(false);
    client_.NotifyWindows(kNotifyContents | kNotifyNames, true);
    client_.ScriptChain();
}

// ---------------------------------------------------------------------------
// The close query.

bool ClientProjects::CloseProjectQuery(const char* name, bool split) {
    if (!ProjectModified()) return true;
    const bool named = !projectName_.empty();
    std::string title =
        named ? "Projekt " + FileNamePart(projectName_) : std::string("Velquo Projektverwaltung");
    if (name && *name && named && strcasecmp(name, projectName_.c_str()) == 0)
        return ShowMessageBox(&client_,
                              "Soll das aktuelle Projekt unter Verlust aller Änderungen erneut "
                              "geöffnet werden?",
                              title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    const char* question =
        named ? (split ? "Sollen die aktuell ungesicherten Daten noch im laufenden Projekt "
                         "gespeichert werden?"
                       : "Das aktuelle Projekt enthält ungesicherte Daten!\n\nProjekt vor dem "
                         "Schließen speichern?")
              : "\nSollen die ungesicherten Daten vor dem Schließen\nin einem Projekt "
                "gespeichert werden?";
    // Plots, editors, optics and fits changed since the project was saved may
    // instead be saved one by one, each window asking for itself.
    constexpr int32_t kEvaluationKinds = 58;
    int answer = 0;
    bool singly = false;
    if (client_.Windows().WindowsQuery(1, kEvaluationKinds)) {
        ButtonDlgSpec spec{title.c_str(),
                           question,
                           {"&Ja", "&Nein", "Abbrechen"},
                           "Wenn nein: Stattdessen Auswertungen und Plots nach Rückfrage "
                           "&einzeln speichern",
                           0,
                           0,
                           0,
                           kProjectCloseHelp};
        ButtonDialog(&client_, &spec).RunModal();
        answer = spec.result == 1 ? IDYES : spec.result == 2 ? IDNO : IDCANCEL;
        singly = spec.checkState != 0;
    } else {
        answer =
            ShowMessageBox(&client_, question, title.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    }
    if (answer == IDYES) {
        if (!SaveProject(nullptr, kSaveNormal)) return false;
    } else if (answer != IDNO) {
        return false;
    } else if (singly) {
        return client_.Windows().WindowsQuery(0, -1);
    }
    client_.Windows().BroadcastSettingsWrite();
    return true;
}

// ---------------------------------------------------------------------------
// The default project and the project menu.

std::string ClientProjects::DefaultProjectName(bool* available) {
    std::unique_ptr<ProfileKey> key(GetProfileKey(&client_, "Client", nullptr));
    if (available) *available = key != nullptr;
    if (!key) return {};
    std::string name = "vorlage.dpr";
    key->ReadString("DefProject", name);
    return name;
}

void ClientProjects::NameLastCrashSave() {
    NameCrashSaves(
        [this] {
            return std::unique_ptr<ProfileKey>(GetProfileKey(&client_, kCrashSaveSection, nullptr));
        },
        client_.Parent(), "Projekt gesichert");
}

void ClientProjects::CmOpenProject() {
    OpenProject(nullptr, false);
}
void ClientProjects::CmNewProject() {
    OpenProject("", false);
}
void ClientProjects::CmSplitProject() {
    OpenProject("", true);
}
void ClientProjects::CmChooseTemplate() {
    OpenProject(nullptr, true);
}
void ClientProjects::CmSaveProject() {
    SaveProject(nullptr, kSaveNormal);
}
void ClientProjects::CmSaveProjectAs() {
    SaveProject("", kSaveNormal);
}

void ClientProjects::CmNewFromDefault() {
    bool available = false;
    const std::string name = DefaultProjectName(&available);
    if (!available) {
        AppError(&client_, "Es ist keine Projektvorlage definiert!");
        return;
    }
    OpenProject(name.c_str(), true);
}

void ClientProjects::CmSaveAsDefault() {
    bool available = false;
    const std::string name = DefaultProjectName(&available);
    if (!available) {
        AppError(&client_, "Es kann keine Projektvorlage definiert werden!");
        return;
    }
    TimedFileData& selector = ProjectSelector();
    const std::string kept = selector.GetName();
    selector.SetName(name.c_str(), kSetNameEmptyToo);
    std::string chosen;
    const std::string keptProject = projectName_;
    if (SaveProject("", kSaveTemplate)) {
        chosen = selector.GetName();
        if (std::unique_ptr<ProfileKey> key(GetProfileKey(&client_, "Client", nullptr)); key)
            key->WriteString("DefProject", chosen.c_str());
    }
    selector.SetName(kept.c_str(), kSetNameEmptyToo);
    (void)keptProject;
    SetProjectName("");
}

int32_t ClientProjects::StartupProjectSetting(int32_t fallback, bool* available) {
    std::unique_ptr<ProfileKey> key(GetProfileKey(&client_, "Client", nullptr));
    if (available) *available = key != nullptr;
    return key ? key->ReadInt("StartupProject", fallback) : fallback;
}

void ClientProjects::CmToggleStartupProject() {
    std::unique_ptr<ProfileKey> key(GetProfileKey(&client_, "Client", nullptr));
    if (!key) {
        AppError(&client_, "Es ist keine Projektvorlage definiert!");
        return;
    }
    key->WriteInt("StartupProject", key->ReadInt("StartupProject", kStartupProjectDefault) == 0);
}

void ClientProjects::CeStartupProject(CommandEnabler& ce) {
    ce.SetCheck(StartupProjectSetting(kStartupProjectDefault, nullptr) != 0 ? 1 : 0);
}

void ClientProjects::CeProjectNamed(CommandEnabler& ce) {
    ce.Enable(!projectName_.empty());
}
