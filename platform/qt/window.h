// win::Window, the base of every window, dialog and control: it owns its QWidget,
// answers sent messages at once and posted ones through the event loop, dispatches
// them through its class's response table and turns Qt's events into the
// program's messages.
#pragma once

#include "platform/qt/response_table.h"
#include "platform/base/win_constants.h"
#include "platform/qt/win_types.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QTimer;

namespace win {

class WindowBridge;

// The creation attributes of a window: position and size in pixels relative to
// the parent's client area (or the screen for a top-level window), style and text.
struct WindowAttr {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    uint32_t style = WS_CHILD | WS_VISIBLE;
    std::string text;
};

class Window {
public:
    // A window joins its parent's children; the parent deletes children that are
    // still there when it is deleted itself.
    explicit Window(Window* parent = nullptr, int id = 0);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The root of every response-table chain (empty).
    static const ResponseTable& ClassResponseTable();
    virtual const ResponseTable& GetResponseTable() const { return ClassResponseTable(); }

    // Creation in the class library's order: the widget is made, then
    // SetupWindow runs (whose base creates the children not yet created).
    // Returns false when the widget could not be made.
    bool Create();
    bool IsCreated() const { return handle_ != HWND::Null && !widget_.isNull(); }
    HWND GetHandle() const { return IsCreated() ? handle_ : HWND::Null; }
    QWidget* Widget() const { return widget_.data(); }

    // Ends the window: its widget goes (deleted by the event loop, so a handler
    // may destroy its own window) and its handle is dead from now on. The object
    // itself lives on until its owner deletes it.
    virtual void Destroy(int retValue = 0);
    virtual bool CanClose();                    // default: every child agrees
    virtual void CloseWindow(int retValue = 0); // CanClose, then Destroy

    Window* Parent() const { return parent_; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }
    const std::vector<Window*>& Children() const { return children_; }
    Window* ChildWithId(int id) const;
    // The window of the main frame's MDI client; null unless a frame says otherwise.
    virtual Window* GetClientWindow() { return nullptr; }
    virtual bool IsFrameWindow() const { return false; }

    // Messages. Send answers 0 for a window that is not created; Post to a window
    // that is gone before delivery is dropped. Posted messages arrive in order.
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Posts a message whose LPARAM is a text: the message carries a copy, so
    // that the text may go (with the window that owned it) before the message
    // is handled; the handler gets the copy, valid while it runs (null stays null).
    bool PostText(UINT msg, WPARAM wParam, const char* text);
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The window procedure: WM_COMMAND goes to EvCommand, everything else to the
    // response table, then to DefWindowProc.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // A command or notification; true when a table entry handled it.
    virtual bool EvCommand(UINT id, HWND control, UINT notifyCode);
    // Runs the enabler of the command's table entry; true when one exists.
    virtual bool EvCommandEnable(CommandEnabler& ce);
    // The keyboard pre-filter of the window's top level: true consumes the message.
    virtual bool PreProcessMsg(MSG& msg);

    // Inside a handler: the class library's default processing of the message
    // being handled (for native input: Qt's own handling after the handler).
    LRESULT DefaultProcessing();
    // Whether the window's own response table answers the command id.
    bool HandlesCommand(UINT id) const;

    // Text and state.
    virtual void SetWindowText(std::string_view text);
    virtual std::string GetWindowText() const;
    void SetCaption(std::string_view text) { SetWindowText(text); }
    bool EnableWindow(bool enable); // true when the window was disabled before
    bool IsWindowEnabled() const;
    bool ShowWindow(int cmd); // true when the window was visible before
    bool IsWindowVisible() const;
    void SetFocus();
    bool HasFocus() const;
    void Invalidate(bool erase = true);
    void BringWindowToTop();
    uint32_t GetStyle() const { return attr_.style; }
    void SetStyle(uint32_t style) { attr_.style = style; }
    WindowAttr& Attr() { return attr_; }
    const WindowAttr& Attr() const { return attr_; }

    // Geometry in pixels. The window rectangle is in screen coordinates; for a
    // minimised top-level window it lies at the parking position (-32000, -32000).
    RECT GetWindowRect() const;
    RECT GetClientRect() const;
    POINT ScreenToClient(POINT p) const;
    POINT ClientToScreen(POINT p) const;
    bool SetWindowPos(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
    bool MoveWindow(int32_t x, int32_t y, int32_t cx, int32_t cy) {
        return SetWindowPos(x, y, cx, cy, SWP_NOZORDER);
    }
    bool IsIconic() const;

    // Whether files dropped on the window arrive as WM_DROPFILES; off by default.
    // The message comes from the event loop after the drop has ended, with a
    // DropHandle (platform/base/drop_handle.h) as wParam.
    void DragAcceptFiles(bool accept);
    bool AcceptsFiles() const { return acceptFiles_; }

    // Timers with the program's own ids, delivered as WM_TIMER (wParam = id).
    bool SetTimer(UINT id, UINT milliseconds);
    bool KillTimer(UINT id);

    // The window that owns a widget (or its nearest ancestor that has one).
    static Window* FromWidget(const QWidget* widget);
    // The window whose own widget this is (no search through the ancestors).
    static Window* FromExactWidget(const QWidget* widget);
    static Window* FromHandle(HWND handle);
    static Window* GetFocusWindow();

    // Routes a command as the class library does: the window, its parents, then
    // the main window and its client. True when someone handled it.
    static bool RouteCommand(Window* start, UINT id);
    static bool RouteCommandEnable(Window* start, CommandEnabler& ce);

protected:
    // Makes the widget; the default is a plain QWidget. `parentWidget` is the
    // parent's widget or null for a top-level window.
    virtual QWidget* MakeWidget(QWidget* parentWidget);
    // The base creates the children that are not created yet.
    virtual void SetupWindow();
    // Called before the widget goes.
    virtual void CleanupWindow() {}
    // Focus arrives or leaves (controls send their notifications from here).
    virtual void FocusChanged(bool gained) { (void)gained; }
    // Notification to the parent: WM_COMMAND with the id and code.
    void NotifyParent(UINT code);
    // A child joins or leaves; overridable for windows that order their children.
    std::vector<Window*>& MutableChildren() { return children_; }
    // Handles a Qt event of the widget; true consumes it.
    virtual bool NativeEvent(QWidget* target, QEvent* event);
    // Gives the widget a size in pixels (the window size without the frame of a
    // top-level window). A window whose size the user cannot change (minimum equal
    // to maximum) keeps that lock at its new size.
    virtual void ApplySize(int width, int height);

private:
    friend class WindowBridge;
    void WidgetGone();
    void ApplyAttrGeometry();
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
    const Response* FindResponse(UINT msg, WPARAM wParam, LPARAM lParam) const;

    Window* parent_ = nullptr;
    int id_ = 0;
    std::vector<Window*> children_;
    QPointer<QWidget> widget_;
    QPointer<WindowBridge> bridge_;
    HWND handle_ = HWND::Null;
    WindowAttr attr_;
    bool acceptFiles_ = false;
    std::map<UINT, QPointer<QTimer>> timers_;

    // The message being handled, for DefaultProcessing.
    struct Current {
        UINT msg = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        bool native = false;
        bool defaultWanted = false;
    };
    Current* current_ = nullptr;
};

// Raises and activates a top-level widget each time the program shows it, as
// the system does for a shown dialog, and gives the activation back to its
// owner when it hides; without a window manager nobody else would, and keys
// would not reach the focused control.
void ActivateWhenShown(QWidget* window);

// Moves a top-level widget so that its centre (frame included) lies on its
// owner's centre, or the screen's without an owner, and keeps it within the
// screen's free area. The frame a window manager will add is taken as the
// owner's own; without a window manager it is none.
void CentreOverOwner(QWidget* window);

// Free forms on handles.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool IsWindow(HWND window);
int GetSystemMetrics(int index);

} // namespace win
