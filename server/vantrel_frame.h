// VantrelFrame, the plot server's main window: a top-level window with the plot
// menu and the server's object menu over exactly one view, which it hands every
// menu command; closing it asks the view and ends the program.
#pragma once

#include "platform/qt/window.h"

#include <memory>
#include <vector>

class QMenu;
class VantrelWindow;

namespace win {
class Menu;
class Printer;
struct MenuItem;
} // namespace win

// The stand-alone plot menu; the object view gets the server's commands beside it.
inline constexpr int kStandAloneMenu = 6800;

class VantrelFrame : public win::Window {
public:
    VantrelFrame();
    VQ_DECLARE_RESPONSE_TABLE(VantrelFrame);

    // The view becomes the frame's client (made and shown in the frame).
    void SetClient(VantrelWindow* view);
    VantrelWindow* Client() const { return client_; }

    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    win::LRESULT EvGetProfileKey(win::WPARAM which, win::LPARAM section);
    // The window goes and the program's event loop ends.
    void Destroy(int retValue = 0) override;
    bool IsFrameWindow() const override { return true; }

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;

private:
    void BuildMenuBar();
    void FillMenu(QMenu* target, const std::vector<win::MenuItem>& items);
    void AddItems(QMenu* target, const std::vector<win::MenuItem>& items);
    // Before the file menu shows: the plot window's recent files and folders
    // into the menu model, and the menu made anew from it.
    void RefreshRecentEntries(QMenu* target, size_t popup);
    void RunEnablers(QMenu* menu);
    // A menu entry or its key: the command goes to the view unless its enabler
    // greys it now.
    void RunCommand(int id);

    VantrelWindow* client_ = nullptr;
    // The menu bar's pop-ups as built, with the recent entries last inserted.
    std::shared_ptr<win::Menu> menuModel_;
};

// The server's one printer, on which its views print: the plot windows find it
// through the plot code's printer lookup, as Velquo's windows find the frame's.
win::Printer* InstallServerPrinter();
