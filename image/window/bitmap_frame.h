// BitmapFrame, the document window of an image window: the MDI child that holds
// the view (BitmapView), its menu type and its close query; and the client's operations
// that make image windows.
#pragma once

#include "shell/docwin/dmdi_child.h"
#include "uikit/dialogs/window_messages.h"

#include <cstdint>
#include <memory>

class BitmapView;
class ImageWindow;
class LiveCapture;
class Velquo;

inline constexpr int CM_BF_MENUTYPE = 17921;
inline constexpr int CM_IMAGEWINDOW = 7493;
inline constexpr int32_t kImageWindowFirstId = 20302;
inline constexpr int32_t kImageWindowLastId = 25301;
inline constexpr uint32_t WM_BF_PATHSCHANGED = 0x400 + 219;

class BitmapFrame : public DMDIChild {
public:
    // The window with its view for the linked data set (-1 none) and the image
    // file (null none), with the next id of the client's counter of image
    // windows; a window re-made from a project keeps its stored id.
    BitmapFrame(Velquo* client, int32_t dataSet, const char* imagePath);
    BitmapFrame(Velquo* client, int32_t windowId, int32_t dataSet, const char* imagePath);
    ~BitmapFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(BitmapFrame);

    // The view as its rooms and the client's windows see it.
    ImageWindow* View() const;
    int32_t MenuType() const { return menuType_; }
    void SetMenuType(int32_t type) { menuType_ = type; }
    // The full or the reduced menu and the window's keys.
    void ApplyMenuType();
    bool ModifiedState(int32_t code) override;
    // Projects: the window's values carry the linked data set (plus one, 0 for
    // none), the menu type and the zoom mode; the document's image-processing
    // record follows (the image of a linked data set stays with the set).
    void ProjectInfo(ProjectWindowRecord& record) override;
    // The window's video capture and long exposure, made on first use.
    LiveCapture& Capture();
    // The capture when one was made (null otherwise); nothing is made here.
    const LiveCapture* CaptureIfMade() const { return capture_.get(); }
    // Whether live video runs: the display then shows the device's frames.
    bool LiveVideoRuns() const;
    const char* WriteProjectRecord(xdfile& file) override;

protected:
    void SetupWindow() override;
    void CmMenuType();
    // Strg+F1 reaches the active child frame: the view shows its help.
    void CmHelpActive();
    void CeMenuType(win::CommandEnabler& ce);
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvPathsChanged(win::WPARAM, win::LPARAM);
    // The client's data-set notices concern the view's linked set.
    win::LRESULT EvDataSetNotice(win::WPARAM notice, win::LPARAM arg);
    void CmCapture(win::UINT id);
    void CeCapture(win::CommandEnabler& ce);

private:
    BitmapView* view_;
    std::unique_ptr<LiveCapture> capture_;
    int32_t menuType_ = 0;
};

// A new image window showing data set n (-1 none) or the image file (null none),
// hidden when asked, at the place of `placement` when given; null when the
// window could not be made.
BitmapFrame* NewBitmapFrame(Velquo& client, int32_t dataSet, const char* imagePath, bool hidden,
                            win::Window* placement);
// The owner of the dialogs and boxes the image window's rooms open: the
// window's frame, or the view itself while it has none.
win::Window* DialogOwner(ImageWindow& view);
// The client's command "B&ildbearbeitungsfenster": a new empty image window on
// the current layer, active.
void CmImageWindow(Velquo& client);
// The image window re-made from its project record; an error text or null.
const char* BitmapFrameFromProject(Velquo& client, const ProjectWindowRecord& record, xdfile& file,
                                   int32_t id);
// Installs the image windows in the client (its command, the project maker and
// the openers of image files) at start-up.
void RegisterImageWindows();
// The image window's menus and keys (made at build time from resources/imagewin).
void RegisterImagewinResources();
