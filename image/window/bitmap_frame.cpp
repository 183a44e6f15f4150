#include "image/window/bitmap_frame.h"

#include "image/window/bitmap_view.h"
#include "image/window/image_file_open.h"
#include "shell/client/client_commands.h"
#include "shell/client/velquo.h"

VQ_DEFINE_RESPONSE_TABLE(BitmapFrame, DMDIChild,
                         win::OnMessage<&BitmapFrame::EvSaveSettings>(WM_BF_SAVESETTINGS),
                         win::OnMessage<&BitmapFrame::EvPathsChanged>(WM_BF_PATHSCHANGED),
                         win::OnCommand<&BitmapFrame::CmMenuType>(CM_BF_MENUTYPE),
                         win::OnCommandEnable<&BitmapFrame::CeMenuType>(CM_BF_MENUTYPE))

// The view is the frame's child window, made with the frame (the frame deletes
// it); it records the frame as its own.
BitmapFrame::BitmapFrame(Velquo* client, int32_t dataSet, const char* imagePath)
    : DMDIChild(client, "", client->Counter(kCntImage)),
      view_(new BitmapView(this, client, dataSet, imagePath)) {
    view_->SetFrame(this);
    SetView(view_);
}

BitmapFrame::BitmapFrame(Velquo* client, int32_t windowId, int32_t dataSet, const char* imagePath)
    : DMDIChild(client, "", windowId), view_(new BitmapView(this, client, dataSet, imagePath)) {
    view_->SetFrame(this);
    SetView(view_);
}

BitmapFrame::~BitmapFrame() {
    // The view is a child window and goes with the frame; it must not reach the
    // frame any more while it is taken down.
    if (view_) view_->SetFrame(nullptr);
}

void BitmapFrame::SetupWindow() {
    // The base creates and sets up the view, which opens its image or links its
    // data set.
    DMDIChild::SetupWindow();
    // The "BmpView" settings and the menus are read by the window's settings
    // handling; the menu type starts as the full menu.
}

bool BitmapFrame::ModifiedState(int32_t code) {
    if (code == -4 && view_) view_->SetOwnFile(false);
    return DMDIChild::ModifiedState(code);
}

void BitmapFrame::CmMenuType() {
    menuType_ = menuType_ == 1 ? 0 : 1;
}

void BitmapFrame::CeMenuType(win::CommandEnabler& ce) {
    ce.SetCheck(menuType_ == 1 ? 1 : 0);
}

win::LRESULT BitmapFrame::EvSaveSettings(win::WPARAM, win::LPARAM) {
    // The settings of the section "BmpView" are written by the window's settings
    // handling.
    return 0;
}

win::LRESULT BitmapFrame::EvPathsChanged(win::WPARAM, win::LPARAM) {
    ModifiedState(1);
    return 0;
}

BitmapFrame* NewBitmapFrame(Velquo& client, int32_t dataSet, const char* imagePath, bool hidden,
                            win::Window* placement) {
    auto* frame = new BitmapFrame(&client, dataSet, imagePath);
    win::POINT at{};
    if (placement) {
        const win::RECT r = placement->GetWindowRect();
        at = client.ScreenToClient(win::POINT{r.left, r.top});
    }
    if (!frame->CreateWithSize(640, 480, client.CurrentLayer() - 1, placement ? &at : nullptr)) {
        delete frame;
        return nullptr;
    }
    if (hidden) frame->ShowWindow(win::SW_HIDE);
    return frame;
}

void CmImageWindow(Velquo& client) {
    if (BitmapFrame* frame = NewBitmapFrame(client, -1, nullptr, false, nullptr))
        client.ActivateWindow(frame);
}

void RegisterImageWindows() {
    InstallImageFileOpen();
    SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW,
                     [](Velquo& client, int) { CmImageWindow(client); });
}
