// DMDIChild, the base of every document window inside the MDI client: its window
// id (whose range gives its kind), its layer word, its change state, Ctrl+wheel
// zoom and the private messages through which the client steers it.
#pragma once

#include "platform/qt/menu_descr.h"
#include "platform/qt/window.h"

#include <cstdint>
#include <string>

class Velquo;
class xdfile;
struct ProjectWindowRecord;
struct WindowQuery;

// State bits of a document window.
inline constexpr uint32_t kWinChanged = 1;      // changed since the project was saved
inline constexpr uint32_t kWinRecorded = 2;     // present state recorded in the saved project
inline constexpr uint32_t kWinModified = 4;     // unsaved document changes
inline constexpr uint32_t kWinEverRecorded = 8; // recorded in the saved project once
inline constexpr uint32_t kWinLayerHidden = 16; // hidden by the layer filter

// The placement a window is re-made with from a project.
struct WindowPlacement {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t style = 0;
};

// The placement of a window from its project record; a record without a size
// (a window never shown) gets the default one.
WindowPlacement PlacementFromRecord(const ProjectWindowRecord& record, int32_t width,
                                    int32_t height);

// Window-id ranges and what they tell.
struct WindowKindInfo {
    int32_t first;       // first id of the range
    int32_t last;        // last id of the range
    int32_t kindIndex;   // recent lists
    int32_t projectKind; // kind code in project records
};
// The kind index of an id (recent lists); negative kinds count as 0.
int32_t KindIndexOfId(int32_t id);
int32_t ProjectWindowKind(int32_t id);
int32_t WindowIdBase(int32_t id);
uint32_t WindowKindBit(int32_t id);
// The next id from a kind's counter: a counter at the last id of its range starts
// again at the first; ids that living windows hold are passed over (`inUse`).
int32_t NextWindowId(int32_t& counter, bool (*inUse)(int32_t id, void* data), void* data);

class DMDIChild : public win::Window {
public:
    // A fixed id (the command line, the project description, windows of projects).
    DMDIChild(Velquo* client, const char* caption, int32_t windowId);
    // An id drawn from a counter of the client (null: the counter of other windows).
    DMDIChild(Velquo* client, const char* caption, int32_t* counter);
    ~DMDIChild() override;
    VQ_DECLARE_RESPONSE_TABLE(DMDIChild);

    int32_t WindowId() const { return windowId_; }
    uint32_t State() const { return state_; }
    uint32_t LayerWord() const { return layerWord_; }
    void SetLayerWord(uint32_t word) { layerWord_ = word; }
    uint16_t LayerMask() const { return uint16_t(layerWord_ & 0xFFFF); }
    int32_t KindIndex() const { return KindIndexOfId(windowId_); }
    Velquo* Client() const { return client_; }
    // The widget inside the frame that views put their content in.
    QWidget* ViewArea() const;
    // Creates the view and lets it fill the view area; false when there is no
    // area or the view could not be made.
    bool FillViewArea(win::Window& view);

    // Creation with a default size; the layer as bit number (negative: none).
    bool CreateWithSize(int32_t width, int32_t height, int32_t layer,
                        const win::POINT* position = nullptr);
    // Creation from a project: placement, style and the saved layer word.
    bool CreateRestored(const WindowPlacement& placement, uint32_t layerWord);
    void SetStatusText(const char* text);
    // The window's large and small icon from an icon resource; given before the
    // window exists, it is applied when the window is made. An id without a
    // registered icon leaves the window's icon as it is.
    void SetIcon(int32_t resourceId);
    int32_t IconId() const { return iconId_; }
    // A tooltip over the view; an empty text switches it off (false). A width above
    // 0 wraps the text at that many pixels. An unforced text is dropped for 500 ms
    // after a forced one.
    bool ShowStatusText(const char* text, int32_t width, bool force);
    // The view inside the frame that the window hands its messages on to.
    void SetView(win::Window* view) { view_ = view; }
    win::Window* View() const { return view_; }
    // Recent-list commands of the window's kind: the view first, then the client.
    virtual bool OpenRecent(win::UINT id);
    // The second recent range (command-line and editor windows have their own).
    virtual bool OpenRecentSecond(win::UINT id) { return OpenRecent(id); }

    bool IsOnCurrentLayer();
    bool ShowForLayer(int32_t layer);
    // Change state: the codes -5 .. 1 of the project machinery.
    virtual bool ModifiedState(int32_t code);
    // Called before the window is shown or hidden; false when there is no view.
    virtual bool Show(int cmd);
    // The kind-specific answers to the client's notification codes 0 .. 9.
    virtual void Query(WindowQuery& query) { (void)query; }
    // Projects: the window's own values and the type of its own record (0: none)
    // in the record the client writes, and then that record itself.
    virtual void ProjectInfo(ProjectWindowRecord& record) { (void)record; }
    virtual const char* WriteProjectRecord(xdfile& file) {
        (void)file;
        return nullptr;
    }

    bool CanClose() override;
    void Destroy(int retValue = 0) override;
    // Activation by the MDI area.
    void Activated();
    // The window's menu descriptor, merged into the main menu while the window is
    // active. The client first adds its project menu to the descriptor's first
    // pop-up (unless the window keeps the main menu's file pop-up); when the
    // window is active the main menu follows at once.
    void SetMenuDescr(const win::MenuDescr& descr, bool withProjectMenu = true);
    const win::MenuDescr& GetMenuDescr() const { return menuDescr_; }
    // The window's accelerator table (0: none), tried before the main window's.
    void SetAccelTable(int id) { accelTable_ = id; }
    int AccelTableId() const { return accelTable_; }
    // The keys of the window's accelerator table: the command goes to the focused
    // window when it lies inside this one, else to the view, else to the window
    // itself, and on through the parents. True when the key was a command.
    bool PreProcessMsg(win::MSG& msg) override;
    // Where a command of the window's menu or keys starts: the focused window
    // inside this one, else the view (or the window filling the view area), else
    // the window itself.
    win::Window* CommandStart();
    // The id that picks the window-specific tool bar when the window is active.
    virtual int32_t ToolBarId() const { return windowId_; }
    bool ShowWindowForLayer(int cmd);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;
    // The close query of the view's document (base: may close).
    virtual bool DocumentCanClose() { return true; }

    win::LRESULT EvWindowId(win::WPARAM, win::LPARAM);
    win::LRESULT EvChangeState(win::WPARAM type, win::LPARAM value);
    win::LRESULT EvLayer(win::WPARAM query, win::LPARAM layer);
    win::LRESULT EvLayerFilter(win::WPARAM hide, win::LPARAM layer);
    win::LRESULT EvZRank(win::WPARAM rank, win::LPARAM out);
    bool EvMouseWheel(win::UINT keys, int delta, const win::POINT& at);
    win::LRESULT EvSizeOrMove(win::WPARAM, win::LPARAM);
    win::LRESULT EvDataSetDrag(win::WPARAM, win::LPARAM);
    bool EvHorizontalWheel(win::UINT, int, const win::POINT&) { return true; }
    void CmTargetWindow();
    void CmRecent(win::UINT id) { OpenRecent(id); }
    void CmRecentSecond(win::UINT id) { OpenRecentSecond(id); }

private:
    Velquo* client_;
    int32_t windowId_;
    uint32_t state_ = kWinChanged;
    uint32_t layerWord_ = 0;
    int32_t iconId_ = 0;
    std::string tip_;
    bool destroying_ = false;
    win::Window* view_ = nullptr;
    int64_t forcedTipAt_ = -1;
    win::MenuDescr menuDescr_;
    int accelTable_ = 0;
};
