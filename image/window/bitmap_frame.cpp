#include "image/window/bitmap_frame.h"
#include "datafiles/dialogs/file_dialog_data.h"

#include <algorithm>
#include <memory>

#include "core/strings/new_str.h"
#include "datafiles/dialogs/recent_files.h"
#include "datafiles/xdf_container.h"
#include "datafiles/xdf_layout.h"
#include "image/window/bitmap_view.h"
#include "image/window/window_settings.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/view/image_commands.h"
#include "image/window/files/image_file_open.h"
#include "image/window/list/image_list_frames.h"
#include "image/window/view/live_capture.h"
#include "image/window/masters/document_master.h"
#include "shell/docwin/window_icons.h"
#include "image/window/script/image_requests.h"
#include "shell/client/client_request.h"
#include "shell/client/client_commands.h"
#include "shell/client/projects.h"
#include "shell/client/startup_files.h"
#include "shell/client/velquo.h"
#include "shell/client/client_layers.h"
#include "shell/client/client_windows.h"
#include "image/window/file_operations.h"
#include "image/window/section_operations.h"
#include "image/window/image_window_codes.h"

VQ_DEFINE_RESPONSE_TABLE(
    BitmapFrame, DMDIChild, win::OnMessage<&BitmapFrame::EvSaveSettings>(WM_SAVESETTINGS),
    win::OnMessage<&BitmapFrame::EvPathsChanged>(WM_BF_PATHSCHANGED),
    win::OnMessage<&BitmapFrame::EvDataSetNotice>(WM_BV_LISTCHANGED),
    win::OnCommand<&BitmapFrame::CmMenuType>(CM_BF_MENUTYPE),
    win::OnCommand<&BitmapFrame::CmHelpActive>(CM_BV_HELPACTIVE),
    win::OnCommandEnable<&BitmapFrame::CeMenuType>(CM_BF_MENUTYPE),
    win::OnCommandRange<&BitmapFrame::CmCapture>(CM_BV_LIVEVIDEO, CM_BV_GRABCONTINUOUS),
    win::OnCommandEnableRange<&BitmapFrame::CeCapture>(CM_BV_LIVEVIDEO, CM_BV_GRABCONTINUOUS))

// The view is the frame's child window, made with the frame (the frame deletes
// it); it records the frame as its own.
BitmapFrame::BitmapFrame(Velquo* client, int32_t dataSet, const char* imagePath)
    : DMDIChild(client, "", client->Windows().Counter(kCntImage)),
      view_(new BitmapView(this, client, dataSet, imagePath)) {
    view_->SetFrame(this);
    SetView(view_);
}

BitmapFrame::BitmapFrame(Velquo* client, int32_t windowId, int32_t dataSet, const char* imagePath)
    : DMDIChild(client, "", windowId), view_(new BitmapView(this, client, dataSet, imagePath)) {
    view_->SetFrame(this);
    SetView(view_);
}

ImageWindow* BitmapFrame::View() const {
    return view_;
}

BitmapFrame::~BitmapFrame() {
    // The capture works on the view: it ends first (preview, port, device).
    capture_.reset();
    // The view is a child window and goes with the frame; it must not reach the
    // frame any more while it is taken down.
    if (view_) view_->SetFrame(nullptr);
}

namespace {

// The capture shows its frames in the view.
class ViewCaptureTarget final : public CaptureTarget {
public:
    explicit ViewCaptureTarget(ImageWindow& view) : view_(view) {}
    win::Window* DialogOwner() override { return ::DialogOwner(view_); }
    void UpdateTitle() override { view_.UpdateTitle(); }
    void TakeLocalImage(Arry& image) override { view_.TakeLocalImage(image); }
    NewStr& Description() override { return view_.Description(); }
    void Repaint() override { view_.Invalidate(false); }
    void ShowImageError() override { view_.ShowImageError(nullptr); }

private:
    ImageWindow& view_;
};

} // namespace

LiveCapture& BitmapFrame::Capture() {
    if (!capture_)
        capture_ = std::make_unique<LiveCapture>(std::make_unique<ViewCaptureTarget>(*view_));
    return *capture_;
}

bool BitmapFrame::LiveVideoRuns() const {
    return capture_ && capture_->PreviewOn();
}

void BitmapFrame::CmCapture(win::UINT id) {
    Capture().Command(int(id));
}

void BitmapFrame::CmHelpActive() {
    if (view_) view_->Send(win::WM_COMMAND, win::WPARAM(CM_BV_HELPACTIVE), 0);
}

void BitmapFrame::CeCapture(win::CommandEnabler& ce) {
    Capture().Enable(ce);
}

void BitmapFrame::SetupWindow() {
    // The base creates and sets up the view, which opens its image or links its
    // data set.
    SetIcon(kImageWindowIcon);
    // The recent lists of image windows belong to the section "BmpView".
    BindKindRecentLists(this, KindIndex());
    if (view_) ReadImageWindowSettings(*view_);
    DMDIChild::SetupWindow();
    // The menu type came with the "BmpView" settings: the one chosen last.
    ApplyMenuType();
}

bool BitmapFrame::ModifiedState(int32_t code) {
    if (code == -4 && view_) view_->ReleaseOwnFile();
    return DMDIChild::ModifiedState(code);
}

void BitmapFrame::ProjectInfo(ProjectWindowRecord& record) {
    // The document's image-processing record follows the window's record.
    record.recordType = view_ ? 1 : 0;
    record.values[0] = view_ ? view_->LinkedDataSet() + 1 : 0;
    record.values[1] = menuType_;
    record.values[2] = view_ ? view_->SectionOps().ZoomMode() : 0;
}

const char* BitmapFrame::WriteProjectRecord(xdfile& file) {
    if (!view_) return nullptr;
    if (const char* error = view_->FileOps().WriteDim(file, true)) return error;
    // The document's *.dim name follows, flagged while the caption names it, so
    // that the window comes back with the same caption.
    return view_->DimFiles().SaveNameEntry(file, view_->NamesDimFile());
}

// The other menu; every image window made later starts with it.
void BitmapFrame::CmMenuType() {
    menuType_ = menuType_ == 1 ? 0 : 1;
    if (view_) SaveImageMenuType(*view_, menuType_);
    ApplyMenuType();
}

void BitmapFrame::ApplyMenuType() {
    // The file and edit pop-ups take the file and edit groups; every pop-up after
    // them (list, processing, capture, script, view) the container group.
    const int id = menuType_ == 1 ? kImageMenuReduced : kImageMenuFull;
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(id);
    const int popups = menu ? int(menu->Items().size()) : 0;
    SetMenuDescr(
        win::MenuDescr::Load(id, std::array<int, 6>{1, 1, std::max(popups - 2, 0), 0, 0, 0}));
    SetAccelTable(kImageAccelerators);
}

void BitmapFrame::CeMenuType(win::CommandEnabler& ce) {
    ce.SetCheck(menuType_ == 1 ? 1 : 0);
}

win::LRESULT BitmapFrame::EvSaveSettings(win::WPARAM, win::LPARAM) {
    if (view_) SaveImageWindowSettings(*view_, -1);
    return 0;
}

win::LRESULT BitmapFrame::EvPathsChanged(win::WPARAM, win::LPARAM) {
    ModifiedState(1);
    return 0;
}

win::LRESULT BitmapFrame::EvDataSetNotice(win::WPARAM notice, win::LPARAM arg) {
    return view_ ? view_->Send(WM_BV_LISTCHANGED, notice, arg) : 0;
}

BitmapFrame* NewBitmapFrame(Velquo& client, int32_t dataSet, const char* imagePath, bool hidden,
                            win::Window* placement) {
    auto* frame = new BitmapFrame(&client, dataSet, imagePath);
    win::POINT at{};
    if (placement) {
        const win::RECT r = placement->GetWindowRect();
        at = client.ScreenToClient(win::POINT{r.left, r.top});
    }
    if (!frame->CreateWithSize(640, 480, client.Layers().CurrentLayer() - 1,
                               placement ? &at : nullptr)) {
        delete frame;
        return nullptr;
    }
    if (hidden) frame->ShowWindow(win::SW_HIDE);
    return frame;
}

win::Window* DialogOwner(ImageWindow& view) {
    return view.Frame() ? static_cast<win::Window*>(view.Frame()) : &view.AsWindow();
}

void CmImageWindow(Velquo& client) {
    if (BitmapFrame* frame = NewBitmapFrame(client, -1, nullptr, false, nullptr))
        client.Layers().ShowWindowLayer(frame);
}

namespace {

constexpr int32_t kImageProjectKind = 8;

// The place of a new window at a drop point of the client.
BitmapFrame* NewBitmapFrameAt(Velquo& client, const char* path, const win::POINT* drop) {
    auto* frame = new BitmapFrame(&client, -1, path);
    if (!frame->CreateWithSize(640, 480, client.Layers().CurrentLayer() - 1, drop)) {
        delete frame;
        return nullptr;
    }
    client.Windows().ActivateWindow(frame);
    return frame;
}

} // namespace

const char* BitmapFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                   int32_t id) {
    const int32_t linked = record.values[0] > 0 ? record.values[0] - 1 : -1;
    auto* frame = new BitmapFrame(&client, id, linked, nullptr);
    if (!frame->CreateRestored(PlacementFromRecord(record, 640, 480), record.layerWord)) {
        delete frame;
        return "Fehler beim Erzeugen des Bildbearbeitungsfensters";
    }
    frame->SetMenuType(record.values[1] == 1 ? 1 : 0);
    frame->ApplyMenuType();
    ImageWindow* view = frame->View();
    if (!view) return nullptr;
    view->SectionOps().SetZoomMode(record.values[2]);
    if (record.recordType == 0) return nullptr;
    const char* error = view->FileOps().ReadDim(file, -1, 1);
    if (!error) FinishDocumentRead(*view, "", true);
    // The *.dim name behind the record (projects of earlier versions have none);
    // the window's state is the project's, not that file's.
    if (!error && file.Current() <= file.LastIndex() &&
        file.GetEntryType(file.Current()) == kXdfText) {
        NewStr name;
        bool own = false;
        if (!file.ReadFileName(-1, name, &own) && name.Text() && *name.Text()) {
            view->DimFiles().SetName(name.Text(), 0);
            // The window was that file's: its caption names it again, while
            // the project keeps the window's state (the own file is released
            // below).
            view->SetOwnFile(own);
            view->UpdateTitle();
        }
    }
    // A window of the project is recorded as it was saved.
    if (!error) frame->ModifiedState(-4);
    return error;
}

void RegisterImageWindows() {
    RegisterImagewinResources();
    InstallImageListFrameCounter();
    SetObjectKindHandler(kCoImage, &RouteImageRequest);
    SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW,
                     [](Velquo& client, int) { CmImageWindow(client); });
    SetProjectWindowMaker(kImageProjectKind, &BitmapFrameFromProject);
    StartupFileHandlers& links = FileLinkHandlers();
    links.image = [](Velquo& client, const char* path, const win::POINT* drop) {
        NewBitmapFrameAt(client, path, drop);
    };
    // The first file of one call makes the window; the others join its image list.
    links.imageList = [](Velquo& client, const char* path, void*& window, const win::POINT* drop) {
        if (!window) {
            window = NewBitmapFrameAt(client, path, drop);
            return;
        }
        auto* frame = static_cast<BitmapFrame*>(window);
        if (frame->View()) frame->View()->List().AddFromBuffer(path, 1);
    };
}
