// The plot server's view: the object's storage stream, its size and resolution,
// painting at the object's size, the caption, the close query and the server's
// commands.
#include "server/vantrel_window.h"

#include "core/strings/text_helpers.h"
#include "datafiles/xdf_layout.h"
#include "platform/base/win_gdi.h"
#include "platform/qt/dc.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/plot_records.h"
#include "plotdlg/plot_layout_dialog.h"
#include "plotdlg/plotdlg_install.h"
#include "server/server_layout_dialog.h"
#include "server/storage/xdf_stream_file.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/help_services.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/crash_saves.h"
#include "uikit/settings/profile_key.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Used for both axes together when neither the device context nor the widget gives a usable
// resolution; GetScreenDpi then returns false.
constexpr int32_t kFallbackDpi = 120;
constexpr win::COLORREF kDocumentBackground = 0xC0C0C0;
constexpr win::COLORREF kWhite = 0xFFFFFF;

const char* const kNoDiagramStreamText = "Die Objektdatei enthält keinen Datenstrom \"Diagramm\".";
const char* const kResolutionChangedText =
    "Zur Einstellung der neuen Auflösung wird die Objektgröße entsprechend geändert, sobald "
    "die laufende\nBearbeitung abgeschlossen wird.\nDanach muss das (inaktive) Bild des "
    "Objekts von Hand wieder auf die gewünschte Größe gebracht werden!\n\nZur Feinjustierung "
    "der Darstellung für korrekte Schriftgrößen kann die Funktion 'Absolutskalierung' "
    "verwendet werden.";
const char* const kObjectCloseQuestion =
    "Diagramm-Objekt schließen: sollen die Änderungen in der Objektdatei gesichert werden?";

// A pixel size as the object keeps it: at least 1, at most what 16 bits hold.
int32_t ExtentValue(int64_t value) {
    // The argument is 64 bits wide so that callers can pass a product or a scaled size unchecked:
    // 40000 becomes 32767 and 0 becomes 1. OpenObjectFile accepts the same range when it reads a
    // size back.
    return int32_t(std::clamp<int64_t>(value, 1, 32767));
}

// The container zoom the user typed last; offered again the next time.
int32_t containerZoom = 100;

// The brush lives only for this one fill and is deleted here, so repeated painting does not pile
// up GDI objects.
void FillRectWith(win::DC& dc, const win::RECT& rect, win::COLORREF colour) {
    const win::HGDIOBJ brush = dc.CreateSolidBrush(colour);
    dc.FillRect(rect, brush);
    dc.DeleteObject(brush);
}

// Writes the lowest byte first, whatever the byte order of the machine: 480 is 0x1E0 and goes out
// as E0 01 00 00. ReadInt32 must keep the same order.
void WriteInt32(StorageStream& stream, int32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t((uint32_t(value) >> (8 * i)) & 0xFF);
    stream.Write(bytes, 4);
}

// Returns false on a short read and then leaves `value` as it was. The bytes are joined as
// unsigned numbers, so a set top bit is not shifted into a sign.
bool ReadInt32(StorageStream& stream, int32_t& value) {
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4) return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                    uint32_t(bytes[3]) << 24);
    return true;
}

} // namespace

// Makes a new key that the caller owns; the callers in this view hold it in a unique_ptr. A null
// section counts as the empty one, and only `which` 3 passes false as the last argument.
ProfileKey* OpenServerKey(win::WPARAM which, const char* section) {
    return new ProfileKey(kServerProfileRoot, section ? section : "", which != 3);
}

// Commands of the server's own menus land here, handed on by the frame, which asks its client
// first. CM_SERVER_CLOSE and CM_SERVER_EXIT share one handler, so both end in the same close
// query.
VQ_DEFINE_RESPONSE_TABLE(
    VantrelWindow, PlotWindow, win::OnMessage<&VantrelWindow::EvGetProfileKey>(WM_PROFILEKEY),
    win::OnTimer<&VantrelWindow::EvTimer>(),
    win::OnCommand<&VantrelWindow::CmUpdate>(CM_SERVER_UPDATE),
    win::OnCommand<&VantrelWindow::CmAsInDocument>(CM_SERVER_ASINDOCUMENT),
    win::OnCommand<&VantrelWindow::CmClose>(CM_SERVER_CLOSE),
    win::OnCommand<&VantrelWindow::CmClose>(CM_SERVER_EXIT),
    win::OnCommand<&VantrelWindow::CmLoadPlot>(CM_LOAD_PLOT),
    win::OnCommand<&VantrelWindow::CmLayout>(CM_SERVER_LAYOUT),
    win::OnCommand<&VantrelWindow::CmAbsoluteScaleCommand>(CM_SERVER_ABSOLUTESCALE),
    win::OnCommand<&VantrelWindow::CmHelp>(CM_SERVER_HELP),
    win::OnCommand<&VantrelWindow::CmHelpUse>(CM_SERVER_HELP_USE),
    win::OnCommand<&VantrelWindow::CmOldHelp>(CM_SERVER_OLD_HELP),
    win::OnCommand<&VantrelWindow::CmAbout>(CM_SERVER_ABOUT))

VantrelWindow::VantrelWindow(win::Window* parent, bool remote,
                             std::vector<std::string> fileArguments)
    : PlotWindow(parent, "Vantrel"), remote_(remote), fileArguments_(std::move(fileArguments)) {
    // Both copies of the resolution must hold a usable value before the first load or paint, since
    // Paint divides by it and LoadPart falls back on the copy.
    SetResolution(100);
}

VantrelWindow::~VantrelWindow() = default;

// The one place that sets both copies together. LoadPart takes `resolutionCopy` for an object
// without usable plot information, so a resolution written to `info` alone would be missed there.
void VantrelWindow::SetResolution(int16_t resolution) {
    info.resolution = resolution;
    resolutionCopy = resolution;
}

// The result of the message is the raw pointer of a newly made key, so ownership passes to whoever
// sent the message.
win::LRESULT VantrelWindow::EvGetProfileKey(win::WPARAM which, win::LPARAM section) {
    return reinterpret_cast<win::LRESULT>(
        OpenServerKey(which, reinterpret_cast<const char*>(section)));
}

void VantrelWindow::SetupWindow() {
    PlotWindow::SetupWindow();
    // Restores the name that CanClose stored under "ServerDir". This comes before the file
    // arguments are loaded, so that a file named on the command line can replace it.
    if (std::unique_ptr<ProfileKey> key{OpenServerKey(0, "PlotWin")}) {
        std::string dir;
        key->ReadString("ServerDir", dir);
        if (!dir.empty()) plotFileName = dir;
    }
    UpdateCaption(nullptr);
    LoadFileArguments();
}

// With an object view only the first file is opened, as the object. Otherwise the first file is
// loaded as a plot and the diagrams of the further files are added to it, after one question.
void VantrelWindow::LoadFileArguments() {
    // Options begin with "-"; a "/" begins an absolute path here, not an option.
    std::vector<std::string> files;
    for (const std::string& a : fileArguments_)
        if (!a.empty() && a[0] != '-') files.push_back(a);
    // Emptied before anything is loaded, so a second call finds no files and loads nothing twice.
    fileArguments_.clear();
    if (files.empty()) return;
    if (remote_) {
        OpenObjectFile(files.front().c_str());
        return;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const char* name = files[i].c_str();
        if (i == 0) {
            LoadPlotFile(name, -2);
            continue;
        }
        // Asked once, before the second file; any answer but Yes leaves just the first file
        // loaded. From the third file on the answer holds without asking.
        if (i == 1 && TitledMessageBox(this, "Diagramme aus allen Dateien laden?", title,
                                       win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
            return;
        XtdDataFile file;
        const char* error = file.OpenFile(name, false);
        if (!error) {
            const int32_t plots = file.CountEntries(kXdfPlot);
            PlotRecord record{};
            int32_t colors[kPlotPaletteSize] = {};
            int32_t first = 0, count = file.CountEntries(kXdfDiagram);
            // The last plot of the file decides which diagrams are read: `firstDiagram` and
            // `diagramCount` of its record give the range. A file without a plot keeps the
            // defaults, which are all its diagrams from 0 on.
            if (plots > 0) {
                error = ReadPlotRecord(file, plots - 1, record, colors);
                first = record.firstDiagram;
                count = record.diagramCount;
            }
            if (!error) error = ReadDiagrams(file, first, count, false);
            file.Close(false);
        }
        // A file that fails is reported by name and skipped; the loop goes on with the next one.
        if (error) {
            const std::string text = std::string(name) + ":\n" + error;
            ErrorBoxTitled(this, text.c_str(), kServerErrorCaption);
            continue;
        }
        if (i == 1) {
            plotFileName = name;
            boundToFile = 1;
        }
        OnDiagramChanged(nullptr);
        UpdateCaption(nullptr);
    }
}

// Screen, size and resolution --------------------------------------------------------------

bool VantrelWindow::GetScreenDpi(const win::DC* dc, int32_t& dpiX, int32_t& dpiY) const {
    // Asks the device first, then the widget, then takes the fallback. The outputs are positive in
    // each case; the result tells whether they were measured, and Paint rescales the object only
    // if they were.
    dpiX = dc ? dc->GetDeviceCaps(win::LOGPIXELSX) : 0;
    dpiY = dc ? dc->GetDeviceCaps(win::LOGPIXELSY) : 0;
    if (dpiX <= 0 && Widget()) {
        dpiX = Widget()->logicalDpiX();
        dpiY = Widget()->logicalDpiY();
    }
    // If just one axis is unusable both are replaced, so a measured value is never paired with the
    // fallback.
    if (dpiX <= 0 || dpiY <= 0) {
        dpiX = dpiY = kFallbackDpi;
        return false;
    }
    return true;
}

// Gives the default size of 4 by 3 inches, which is 480 x 360 pixels at 120 dpi. It also puts the
// resolution back to 100, so a caller that wants to keep a loaded resolution must save it and set
// it again, as OpenObjectFile does.
win::SIZE VantrelWindow::GetPartSize() {
    int32_t dx = 0, dy = 0;
    GetScreenDpi(nullptr, dx, dy);
    extent_ = win::SIZE{4 * dx, 3 * dy};
    SetResolution(100);
    return extent_;
}

// Besides the plot's own handling this marks the object as changed, which enables the update
// command and brings up the question in CanClose.
int32_t VantrelWindow::OnDiagramChanged(const void* change) {
    const int32_t result = PlotWindow::OnDiagramChanged(change);
    objectModified = 1;
    return result;
}

// The object in its storage -----------------------------------------------------------------

bool VantrelWindow::ReadLeadingRecords(xdfile& file, int32_t plotIndex) {
    bool found = false;
    for (int32_t i = plotIndex - 1; i >= 0; --i) {
        const uint16_t type = file.GetEntryType(i);
        if (type == kXdfText) {
            char name[261] = {};
            const int32_t ordinal = file.GetTypeOrdinal(i, kXdfText);
            if (!file.ReadStringInto(ordinal, name, sizeof name, kXdfText) && name[0])
                plotFileName = name;
        } else if (type == kXdfOlePlotInfo) {
            const int32_t ordinal = file.GetTypeOrdinal(i, kXdfOlePlotInfo);
            uint32_t length = 0;
            // Starts from the present values, so a shorter record replaces only the fields it
            // covers; a longer one is cut to the size of the structure.
            OlePlotInfo read = info;
            // Cleared for each information record: if the one nearest the start is unusable, the
            // result is false even though a later one was good, and LoadPart then sets resolution
            // and dpi itself.
            found = false;
            if (file.ReadBlobLength(ordinal, kXdfOlePlotInfo, &length) || length == 0) continue;
            if (file.ReadRawCode(&read, std::min<uint32_t>(length, sizeof read)) != 0) continue;
            // A resolution outside its range would divide the page by zero or turn it.
            if (read.resolution < 1 || read.resolution > 30000) continue;
            info = read;
            found = true;
        }
    }
    return found;
}

// Replaces the view's plot by the one in the storage and shows any error itself, so callers need
// no second message. It reads the last plot with its leading records, or all diagrams if the
// stream has no plot.
bool VantrelWindow::LoadPart(ObjectStorage& storage) {
    const char* error = nullptr;
    StorageStream* stream = storage.OpenStream(kDiagramStreamName, false);
    if (!stream) {
        error = kNoDiagramStreamText;
    } else {
        XtdEmbFile file;
        error = file.OpenRead(stream);
        bool infoFound = false;
        if (!error) {
            const int32_t plots = file.CountEntries(kXdfPlot);
            if (plots > 0) {
                // The leading records are found by their place among all entries, so the plot's
                // number within its type is first turned into an entry index.
                const int32_t index = file.FindEntryIndex(plots - 1, kXdfPlot);
                error = RestorePlot(plots - 1, file, false);
                if (!error) infoFound = ReadLeadingRecords(file, index);
            } else {
                RemoveAllDiagrams();
                undoList.Clear();
                error = ReadDiagrams(file, 0, file.CountEntries(kXdfDiagram), false);
                UpdateCaption(nullptr);
            }
            file.Close(false);
        }
        if (!error && !infoFound) {
            // An object without plot information counts as made on this screen.
            info.resolution = resolutionCopy > 0 ? resolutionCopy : 100;
            GetScreenDpi(nullptr, info.dpiX, info.dpiY);
        }
        if (!error) SetResolution(info.resolution);
    }
    // Cleared after the load, so that change notices raised while the plot is restored do not
    // count as the user's edits.
    objectModified = 0;
    SetModified(false);
    if (error) ErrorBoxTitled(this, error, kServerErrorCaption);
    Redraw(true);
    return error == nullptr;
}

// Writes only into the storage in memory; SaveObjectFile brings it to disk. A selection-only call
// succeeds without writing anything.
bool VantrelWindow::SavePart(ObjectStorage& storage, bool selectionOnly) {
    if (selectionOnly) return true;
    // The stream is written aside and takes the place of the old one only when
    // complete, so a failed save leaves the object as it was.
    StorageStream fresh;
    XtdEmbFile file;
    file.OpenWrite(&fresh, 0, "");
    const char* error = file.WriteBlob(kXdfOlePlotInfo, &info, sizeof info, 0);
    if (!error && !plotFileName.empty()) error = file.WriteText(plotFileName.c_str(), 0, kXdfText);
    if (!error) error = WritePlot(file);
    // The file is closed in either case, but completed only if all records were written. An
    // earlier error takes precedence over one from closing.
    const char* closeError = file.Close(!error);
    if (!error) error = closeError;
    // The target streams are asked for only once the new content is complete, and both must be
    // there before the old one is replaced.
    StorageStream* stream = error ? nullptr : storage.OpenStream(kDiagramStreamName, true);
    StorageStream* extent = error ? nullptr : storage.OpenStream(kExtentStreamName, true);
    if (!error && (!stream || !extent)) error = kDamagedStorageText;
    if (error) {
        ErrorBoxTitled(this, error, kServerErrorCaption);
        return false;
    }
    *stream = std::move(fresh);
    stream->Seek(0);
    // The old size is dropped first, so the stream holds just the two numbers, width before
    // height, in the order OpenObjectFile reads them.
    extent->Truncate();
    WriteInt32(*extent, extent_.cx);
    WriteInt32(*extent, extent_.cy);
    objectModified = 0;
    SetModified(false);
    return true;
}

bool VantrelWindow::OpenObjectFile(const char* path) {
    ObjectStorage read;
    const char* error = read.Load(path);
    if (!error) {
        // A damaged stream is refused before the view changes.
        XtdEmbFile probe;
        StorageStream* stream = read.OpenStream(kDiagramStreamName, false);
        error = stream ? probe.OpenRead(stream) : kNoDiagramStreamText;
    }
    if (error) {
        const std::string text = std::string(path) + ":\n" + error;
        ErrorBoxTitled(this, text.c_str(), kServerErrorCaption);
        return false;
    }
    // LoadPart has already shown its error. The storage, the path and the object mode are taken
    // over only after it succeeds, so a later save cannot pair the old path with the new storage.
    if (!LoadPart(read)) return false;
    storage_ = std::move(read);
    objectPath_ = path;
    remote_ = true;
    win::SIZE size{0, 0};
    StorageStream* extent = storage_.OpenStream(kExtentStreamName, false);
    // The size counts only if both numbers can be read and lie in 1 to 32767. An object without
    // such a stream gets the default size instead.
    if (extent && extent->Seek(0) == 0 && ReadInt32(*extent, size.cx) &&
        ReadInt32(*extent, size.cy) && size.cx > 0 && size.cx <= 32767 && size.cy > 0 &&
        size.cy <= 32767) {
        extent_ = size;
    } else {
        // GetPartSize would reset the resolution LoadPart has just read from the object, so it is
        // kept across the call.
        const int16_t kept = info.resolution;
        GetPartSize();
        SetResolution(kept);
    }
    UpdateCaption(nullptr);
    return true;
}

bool VantrelWindow::SaveObjectFile() {
    if (objectPath_.empty()) return false;
    if (!SavePart(storage_)) return false;
    if (const char* error = storage_.Save(objectPath_.c_str())) {
        const std::string text = objectPath_ + ":\n" + error;
        ErrorBoxTitled(this, text.c_str(), kServerErrorCaption);
        // SavePart has cleared the flag for the copy in memory. The disk file is still the old
        // one, so the object counts as changed again and closing asks once more.
        objectModified = 1;
        return false;
    }
    return true;
}

// Painting ----------------------------------------------------------------------------------

void VantrelWindow::Paint(win::DC& dc, bool erase) {
    if (!remote_) {
        PlotWindow::Paint(dc, erase);
        return;
    }
    const bool metafile = dc.GetDeviceCaps(win::TECHNOLOGY) == win::DT_METAFILE;
    if (extent_.cx <= 0 || extent_.cy <= 0) GetPartSize();
    int32_t cx = extent_.cx, cy = extent_.cy;
    bool resized = false;
    int32_t dx = 0, dy = 0;
    if (info.dpiX > 0 && info.dpiY > 0 && GetScreenDpi(&dc, dx, dy) &&
        (dx != info.dpiX || dy != info.dpiY)) {
        // The object keeps its physical size on a screen of other dots per inch.
        cx = ExtentValue(int64_t(dx) * cx / info.dpiX);
        cy = ExtentValue(int64_t(dy) * cy / info.dpiY);
        extent_ = win::SIZE{cx, cy};
        scale_ = 100;
        // The new dpi must be stored with the new size; otherwise the next paint would scale the
        // object again.
        info.dpiX = dx;
        info.dpiY = dy;
        resized = true;
    }
    win::RECT target{0, 0, cx, cy};
    // A metafile gets the page alone, without the desk, the view mode or the paper size of the
    // window.
    if (metafile) {
        DrawPage(dc, erase, target, target);
        return;
    }
    int32_t lx = dc.GetDeviceCaps(win::LOGPIXELSX), ly = dc.GetDeviceCaps(win::LOGPIXELSY);
    if (lx <= 0 || ly <= 0) GetScreenDpi(nullptr, lx, ly);
    const double factor = std::max<int16_t>(info.resolution, 1) / 100.0;
    // At 120 dpi a millimetre has about 4.72 pixels, so 480 pixels at resolution 100 are 101.6 mm
    // of paper. At resolution 200 the same pixels stand for 50.8 mm, and the content appears twice
    // as large.
    const double width = (cx / factor) / (lx / 25.4);
    const double height = (cy / factor) / (ly / 25.4);
    // The layouts are marked for renewal only when the paper really changes, not on each paint.
    if (!SameSize(width, paperWidth) || !SameSize(height, paperHeight)) {
        paperWidth = width;
        paperHeight = height;
        for (int32_t i = 0; i < page.Count(); ++i)
            if (Diagram* d = page.DiagramAt(i)) MarkLayoutDirty(*d);
    }
    // The object is edited in the server's own window: mode 1 fills it, the other
    // modes show the object's page at its size on a grey desk.
    win::RECT client = IsCreated() ? GetClientRect() : target;
    // A window without any area would give an empty target, so the object's own size is used
    // instead.
    if (client.right <= client.left || client.bottom <= client.top) client = target;
    if (viewMode == 1) {
        target = client;
    } else {
        FillRectWith(dc, client, kDocumentBackground);
        FillRectWith(dc, target, kWhite);
        // Desk and page are already filled, so DrawPage must not erase them again. Setting the
        // mode to 0 also ends the -1 that CmAsInDocument leaves.
        erase = false;
        viewMode = 0;
    }
    // After the object changed its size, the timer has EvTimer redraw the whole view once this
    // paint is over.
    if (resized) SetTimer(1, 300);
    DrawPage(dc, erase, target, target);
    windowExtent = win::SIZE{target.right - target.left, target.bottom - target.top};
    viewportExtent = windowExtent;
}

// Caption and closing -----------------------------------------------------------------------

void VantrelWindow::UpdateCaption(const char* text) {
    if (!remote_ || !Parent() || objectPath_.empty()) {
        PlotWindow::UpdateCaption(text);
        return;
    }
    const size_t slash = objectPath_.find_last_of("/\\");
    const std::string document =
        slash == std::string::npos ? objectPath_ : objectPath_.substr(slash + 1);
    // For the object "data/kurve.obj" the caption starts with "kurve.obj - ", followed by the
    // plot's own caption. Both kinds of slash end the folder part.
    const std::string caption = document + " - " + MakeCaption(text, true);
    Parent()->SetWindowText(caption);
}

// False keeps the window open: on Cancel, or on Yes when saving fails, so changes are not lost to
// a failed write. No goes on without saving.
bool VantrelWindow::CanClose() {
    if (remote_) {
        // The object file stands in for the embedding document: unsaved changes
        // are offered to it before the view goes.
        if (objectModified && !objectPath_.empty()) {
            const int answer = TitledMessageBox(this, kObjectCloseQuestion, title,
                                                win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
            if (answer == win::IDCANCEL) return false;
            if (answer == win::IDYES && !SaveObjectFile()) return false;
        }
        WriteSettings();
    } else if (!PlotWindow::CanClose()) {
        return false;
    }
    // Reached only when the view may close. SetupWindow reads this name back at the next start.
    if (std::unique_ptr<ProfileKey> key{OpenServerKey(0, "PlotWin")})
        key->WriteString("ServerDir", plotFileName.c_str());
    objectModified = 0;
    return true;
}

// Saves unsaved work under a crash-save name. True means that there was nothing to keep or that it
// was written; false means that no file could be written.
bool VantrelWindow::KeepAtEnd() {
    if (!modified && !objectModified) return true;
    if (page.Count() == 0) return true;
    std::unique_ptr<ProfileKey> settings{OpenServerKey(0, "PlotWin")};
    CrashSaveFolders folders = UserCrashSaveFolders(settings.get());
    // Beside the plot file or the object's file, else beside the settings.
    folders.document = remote_ ? objectPath_ : (boundToFile ? plotFileName : std::string());
    const std::string tag = CrashSaveTag();
    const char* error = nullptr;
    // The callback writes the plot to one given place and returns null on success. A failed write
    // is aborted, so that a half-written container is not completed.
    const std::string file = WriteCrashSave(
        CrashSavePlaces(folders, tag, "dgm"),
        [this](const std::string& place) -> const char* {
            XtdDataFile container;
            if (const char* failed = container.CreateFile(place.c_str(), 0, "", 1)) return failed;
            if (const char* failed = WritePlot(container)) {
                container.AbortWrite();
                return failed;
            }
            return container.Close(true);
        },
        &error);
    if (file.empty()) return false;
    // The file is noted in the section from which NameLastCrashSave later reports it.
    if (std::unique_ptr<ProfileKey> key{OpenServerKey(0, kCrashSaveSection)})
        NoteCrashSave(*key, tag, file);
    return true;
}

void VantrelWindow::NameLastCrashSave() {
    NameCrashSaves([] { return std::unique_ptr<ProfileKey>(OpenServerKey(0, kCrashSaveSection)); },
                   this, "Diagramm gesichert");
}

// Commands ----------------------------------------------------------------------------------

void VantrelWindow::CmUpdate() {
    if (objectModified) SaveObjectFile();
}

void VantrelWindow::CmAsInDocument() {
    // Switches between filling the window (1) and showing the object's size. Paint turns the -1
    // into 0, and both count as "as in the document" for the menu's check mark.
    viewMode = viewMode < 1 ? 1 : -1;
    Redraw(true);
    if (IsCreated()) Invalidate(true);
}

void VantrelWindow::CmClose() {
    // Posted, not called, so this command handler has returned before the close begins and the
    // view may go.
    if (Parent()) Parent()->Post(win::WM_CLOSE);
}

void VantrelWindow::CmLoadPlot() {
    // The resolution belongs to the object, not to the plot loaded into it, so it is put back
    // after loading.
    const int16_t kept = info.resolution;
    LoadPlotFile(nullptr, -1);
    if (!remote_) return;
    SetResolution(kept);
    if (std::unique_ptr<ProfileKey> key{OpenServerKey(0, "PlotWin")})
        key->WriteString("ServerDir", plotFileName.c_str());
    OnDiagramChanged(nullptr);
}

void VantrelWindow::EvTimer(win::UINT id) {
    // Each timer fires once: it is stopped before its work, whichever id it has.
    KillTimer(id);
    if (id == 1) {
        Redraw(true);
        if (IsCreated()) Invalidate(true);
    } else if (id == 2) {
        SetFocus();
    } else if (id == 3 && Parent()) {
        Parent()->BringWindowToTop();
    }
}

namespace {

// The entries of the recent files and folders with the extra items behind them.
bool IsRecentCommand(win::UINT id) {
    const auto i = int(id);
    return (i >= kRecentFileFirst && i <= kRecentFileLast) ||
           (i >= kRecentFolderFirst && i <= kRecentFolderLast);
}

} // namespace

bool VantrelWindow::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    // Handled before the base class. Files and folders both go out as their distance from the
    // first file's id, so LoadRecent tells them apart by that number.
    if (control == win::HWND::Null && IsRecentCommand(id)) {
        LoadRecent(win::WPARAM(int(id) - kRecentFileFirst), 0);
        return true;
    }
    return PlotWindow::EvCommand(id, control, notifyCode);
}

bool VantrelWindow::EvCommandEnable(win::CommandEnabler& ce) {
    if (IsRecentCommand(ce.id)) {
        ce.Enable(true);
        return true;
    }
    switch (ce.id) {
    case CM_SERVER_ASINDOCUMENT:
        ce.Enable(remote_);
        // Checked while the object is shown at its own size, that is for modes 0 and -1.
        ce.SetCheck(remote_ && viewMode < 1 ? 1 : 0);
        return true;
    case CM_SERVER_UPDATE:
        ce.Enable(remote_ && objectModified);
        return true;
    case CM_SERVER_LAYOUT:
        ce.Enable(true);
        return true;
    case CM_SERVER_ABSOLUTESCALE:
        ce.Enable(remote_);
        return true;
    case 6715:
    case 6716:
    case 6718:
    case 6719:
        // Curves and data sets of the application: the server has no data sets.
        ce.Enable(false);
        return true;
    case CM_NEW_PLOT:
    case CM_LOAD_PLOT:
    case CM_SAVE_PLOT:
        if (!PlotWindow::EvCommandEnable(ce)) ce.Enable(true);
        // The part behind the tab is the key's name; the frame's RunEnablers cuts it off before
        // setting the text, since the action carries the shortcut itself.
        if (remote_)
            ce.SetText(ce.id == CM_NEW_PLOT    ? "&Neu"
                       : ce.id == CM_LOAD_PLOT ? "&Plot laden...\tStrg+O"
                                               : "Plot speichern &unter...\tStrg+S");
        return true;
    default:
        return PlotWindow::EvCommandEnable(ce);
    }
}

void VantrelWindow::CmLayout() {
    if (!remote_) {
        EditPlotLayout(*this);
        return;
    }
    RegisterPlotdlgResources();
    // Holds the resolution from before the dialog, against which the change is measured
    // afterwards.
    double baseline = info.resolution;
    PlotLayoutDialog dialog(this, &baseline);
    dialog.RunModal();
    const int16_t now = info.resolution;
    if (now != int16_t(baseline) && baseline >= 1 && now >= 1) {
        // Size and resolution grow together, so the paper in millimetres stays the same: from 100
        // to 150, a width of 480 becomes 720, and 720 / 1.5 is 480 again. `scale_` becomes 100 /
        // 150 * 100, cut to 66.
        extent_.cx = ExtentValue(int64_t(std::trunc(extent_.cx * now / baseline)));
        extent_.cy = ExtentValue(int64_t(std::trunc(extent_.cy * now / baseline)));
        scale_ = uint16_t(std::trunc(baseline / now * 100));
        TitledMessageBox(this, kResolutionChangedText,
                         "Auflösung ändern:", win::MB_OK | win::MB_ICONINFORMATION);
    }
    OnDiagramChanged(nullptr);
}

bool VantrelWindow::CmAbsoluteScale() {
    if (!remote_) return false;
    RegisterUikitResources();
    int32_t zoom = containerZoom;
    IntScrollDialog dialog(this, "Absolute Größenskalierung:",
                           "Welcher Zoomfaktor (in %) ist momentan in der Applikation "
                           "eingestellt?",
                           &zoom, 1, 10000, 4310);
    if (dialog.RunModal() != win::IDOK) return false;
    // Remembered only after OK, so a cancelled dialog does not change the next proposal.
    containerZoom = zoom;
    // No container here zooms the object on its own (site size = part size), so
    // the resolution is the container's zoom.
    const int16_t old = info.resolution;
    const auto fresh = int16_t(std::clamp(zoom, 1, 30000));
    // Here the pixel size stays and the paper shrinks as the resolution grows: 101.6 mm at 100
    // become 50.8 mm at 200. Paint derives the same value from the extent. The old resolution is
    // needed for this, so SetResolution comes after.
    paperWidth = paperWidth * old / fresh;
    paperHeight = paperHeight * old / fresh;
    SetResolution(fresh);
    OnDiagramChanged(nullptr);
    return true;
}

// Help and the about box ----------------------------------------------------------------------

void VantrelWindow::CmHelp() {
    ShowHelpTopic(this, 1, 4310);
}

void VantrelWindow::CmHelpUse() {
    ShowHelpOnId(this, 7692);
}

void VantrelWindow::CmOldHelp() {
    ShowHelpTopic(this, 34567, 1);
}

void VantrelWindow::CmAbout() {
    // The resources are registered before the dialog is made, because it is built from the
    // server's own template.
    RegisterServerResources();
    HDialog about(this, HDialogDef{4310, kServerAboutTemplate, nullptr, nullptr});
    about.RunModal();
}
