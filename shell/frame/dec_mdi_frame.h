// DecMDIFrame, the main window: menu bar, status bar and the MDI client, its
// placement in the section "Frame", the first-run copy of the old settings file,
// and the switchboard of private messages (settings sections, status texts,
// command-line files, the window list of the menus).
#pragma once

#include "platform/qt/menu.h"
#include "platform/qt/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AppPrinter;
class DMDIChild;
class GroupHarbor;
class QFont;
class QLabel;
class QMainWindow;
class QMenu;
class Velquo;

class DecMDIFrame : public win::Window {
public:
    DecMDIFrame(const char* title, const char* appName, int argc, const char* const* argv);
    ~DecMDIFrame() override;
    VQ_DECLARE_RESPONSE_TABLE(DecMDIFrame);

    void SetClient(Velquo* client) { client_ = client; }
    Velquo* Client() const { return client_; }
    win::Window* GetClientWindow() override;
    bool IsFrameWindow() const override { return true; }
    QMainWindow* MainWindow() const;

    // The main menu; rebuilt on the menu bar at once.
    void SetMenu(const win::Menu& menu);
    const win::Menu& CurrentMenu() const { return menu_; }
    // Replaces the menu's items while one of its pop-ups opens: each top-level
    // pop-up refills itself from them the next time it opens.
    void ReplaceMenuItems(const win::Menu& menu);
    // The menu and the layer entries behind it at once (one rebuild of the bar);
    // nothing happens when both are as they were.
    void SetMenuAndLayers(const win::Menu& menu,
                          const std::vector<std::pair<int, std::string>>& entries);
    // Where a command of the menu bar, the tool bars or the main window's keys
    // starts: inside the active document window (its focused window, else its
    // view), else at the client.
    win::Window* CommandStart();
    // Whether a command starting at `start` reaches a handler on its way (the
    // window and its parents, the client, the frame, the application). Menu
    // items of commands that nobody answers and that have no enabler are greyed.
    bool CommandAnswered(win::Window* start, int id);
    // The start-up show command the placement chose.
    int ShowCommand() const { return showCmd_; }
    std::string StatusTextForTesting() const;
    std::string StatusFieldForTesting() const;

    // The window list as the "Fenster" popup shows it, rebuilt from the client.
    struct ListEntry {
        int id;
        std::string text;
        bool checked;
        DMDIChild* window;
    };
    std::vector<ListEntry> BuildWindowList();
    // The window-list commands (true when the id was one of them).
    bool WindowListCommand(int id);

    // Copies the sections of an old settings file into the settings; public for
    // the first run and its tests.
    // The docking harbor with the tool bars; null before the frame is created.
    GroupHarbor* Harbor() const { return harbor_.get(); }
    // The shared printer; null when it could not be made.
    AppPrinter* Printer() const { return printer_.get(); }
    // Dropped names: they become the file list, and the client opens them.
    void FilesDropped(std::vector<std::string> names, const win::POINT* clientPoint);
    // The "&Weitere Fenster" chooser over the last collected list.
    void ChooseWindow();

    static void CopyIniSection(const std::string& iniPath, const char* section,
                               const char* const* stringKeys);

    // Files handed over later (dropped on the window, passed by another start):
    // the next arguments the client asks for.
    void SetArguments(std::vector<std::string> names);

protected:
    QWidget* MakeWidget(QWidget* parentWidget) override;
    void SetupWindow() override;
    void CleanupWindow() override;
    bool NativeEvent(QWidget* target, QEvent* event) override;
    void ReadPlacement();
    // The shipped (or an old) settings file's sections into the settings; only
    // the one named `only` when it is given.
    void FirstRunCopy(const char* only);
    win::LRESULT EvStatusText(win::WPARAM kind, win::LPARAM text);
    win::LRESULT EvNextArgument(win::WPARAM, win::LPARAM record);
    win::LRESULT EvProfileKey(win::WPARAM machine, win::LPARAM section);
    win::LRESULT EvSaveSettings(win::WPARAM, win::LPARAM);
    win::LRESULT EvAppPrinter(win::WPARAM, win::LPARAM);
    win::LRESULT EvActiveId(win::WPARAM, win::LPARAM);
    win::LRESULT EvToClient(win::WPARAM, win::LPARAM);
    win::LRESULT EvOfferToClient(win::WPARAM, win::LPARAM);
    win::LRESULT EvSwitchToolBar(win::WPARAM windowId, win::LPARAM mode);
    win::LRESULT EvSetUserTools(win::WPARAM, win::LPARAM tools);
    win::LRESULT EvAbout(win::WPARAM, win::LPARAM);
    win::LRESULT EvMove(win::WPARAM, win::LPARAM);
    win::LRESULT EvHelp(win::WPARAM, win::LPARAM info);
    win::LRESULT EvStatusFont(win::WPARAM, win::LPARAM);
    win::LRESULT EvClipboardNames(win::WPARAM count, win::LPARAM length);
    win::LRESULT EvKeyStrokes(win::WPARAM key, win::LPARAM);
    win::LRESULT EvAppendWindowList(win::WPARAM, win::LPARAM menu);
    void CmPrinterSetup();
    void CmSupportMail();
    void CmKeyNoop() {}
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;
    bool EvCommandEnable(win::CommandEnabler& ce) override;
    // The main window's accelerators.
    bool PreProcessMsg(win::MSG& msg) override;

private:
    void RebuildMenuBar();
    void FillMenu(QMenu* target, const std::vector<win::MenuItem>& items);
    void RunEnablers(QMenu* menu);
    void RefillPopup(QMenu* popup, std::size_t index);

    Velquo* client_ = nullptr;
    win::Menu menu_;
    uint32_t menuGeneration_ = 0; // counts the replacements of the items
    std::vector<std::pair<int, std::string>> layerEntries_;
    QLabel* statusField_ = nullptr;
    std::vector<std::string> args_;
    std::size_t nextArg_ = 0;
    int32_t argCount_ = 0;
    int32_t progressCounter_ = 0;
    int showCmd_ = 1;
    std::vector<ListEntry> lastList_;
    std::unique_ptr<AppPrinter> printer_;
    std::unique_ptr<GroupHarbor> harbor_;
    std::unique_ptr<QFont> statusFont_;
    win::POINT dropPoint_{-1, -1};
    win::POINT lastPosition_{kNoPosition, 0};
    static constexpr int32_t kNoPosition = 2147483647;
};
