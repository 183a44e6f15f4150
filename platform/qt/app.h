// win::App, the application's side of the window layer: the main window, modal
// loops over it, deferred deletion of windows, the keyboard pre-filter and the
// hooks through which tests act as the user.
#pragma once

#include "platform/qt/win_types.h"

#include <functional>
#include <vector>

class QEventLoop;
class QKeyEvent;
class QObject;

namespace win {

class Window;

class App {
public:
    static App& Instance();

    // The main window (the frame); null when none is set or it is gone.
    Window* GetMainWindow() const;
    void SetMainWindow(Window* window);

    // The modal loop over the main window: disables the main window, runs a nested
    // event loop until EndModal for `dialog` and enables the main window again.
    // Returns the value given to EndModal.
    int RunModalLoop(Window& dialog);
    // Ends the modal loop that runs for `dialog` with `result`; nothing when none runs.
    void EndModal(Window& dialog, int result);

    // Deletes a heap window from the event loop, so a handler may end its own
    // window object. A window deleted otherwise before then is taken off the list
    // (and off the kept ones below).
    void Condemn(Window* window);
    void Uncondemn(Window* window);
    // Runs the deletions that are due now (also done by the event loop).
    void DeleteCondemned();
    // Keeps a window (with its children) from being deleted until it is let go:
    // a job that runs a loop of its own under the window (a stack under its
    // progress window) still refers to it when the window is ended meanwhile
    // (a new project closes every window). Kept as often as asked, let go as
    // often; a window condemned meanwhile is deleted once the last keeper has
    // let go.
    void KeepAlive(Window* window);
    void LetGo(Window* window);

    // Lets waiting messages through (the event loop once).
    void PumpWaitingMessages();

    // Called once a modal run (own loop or the class library's modal execution)
    // has started its loop, with the dialog; tests act as the user here.
    using ModalHook = std::function<void(Window& dialog)>;
    void SetModalHook(ModalHook hook) { modalHook_ = std::move(hook); }
    const ModalHook& GetModalHook() const { return modalHook_; }
    // Schedules the hook for a modal run that is about to start.
    void ScheduleModalHook(Window& dialog);

    // True when a window's key pre-filter (an accelerator, a dialog's own key)
    // already took the key of this press at its shortcut stage: the press is
    // dropped, and no other handler should act on it a second time.
    bool KeyTakenByWindow(const QKeyEvent& key) const;

private:
    App();
    void InstallKeyFilter();

    struct Loop {
        Window* dialog;
        QEventLoop* loop;
        int result;
        bool ended;
    };
    HWND mainWindow_ = HWND::Null;
    std::vector<Loop*> loops_;
    std::vector<Window*> condemned_;
    std::vector<Window*> kept_;
    bool deletionPosted_ = false;
    ModalHook modalHook_;
    QObject* keyFilter_ = nullptr;
};

} // namespace win
