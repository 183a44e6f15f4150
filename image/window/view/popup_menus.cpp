// The image window's pop-up menus by key.
#include "image/window/view/popup_menus.h"

#include "platform/qt/window.h"
#include "image/window/recent_images.h"
#include "platform/qt/app.h"
#include "platform/qt/menu.h"
#include "platform/qt/response_table.h"
#include "shell/shell_messages.h"
#include "image/window/image_window_codes.h"
#include "image/window/view/window_display.h"

#include <memory>

namespace {

// The menu resource of a key command.
int MenuOf(int32_t id) {
    switch (id) {
    case CM_BV_DARKPOPUP:
        return 17816;
    case CM_BV_FLATPOPUP:
        return 17817;
    case CM_BV_BADPIXELPOPUP:
        return 17819;
    case CM_BV_SECTIONPOPUP:
        return 17820;
    case CM_BV_COPYPOPUP:
        return 17821;
    default:
        return 17822;
    }
}

// Opens the menu at the point (100, 100) of the image; the chosen command goes
// the way of the window's commands (view, then frame).
void ShowPopup(win::Window& window, int32_t id) {
    const std::unique_ptr<win::Menu> loaded = win::Menu::Load(MenuOf(id));
    if (!loaded || loaded->Items().empty()) return;
    win::Menu popup(loaded->Items().front().items);
    // The dark's menu ends with the image windows' recent files.
    if (id == CM_BV_DARKPOPUP) AppendRecentImageFiles(popup);
    if (id == CM_BV_FLATPOPUP) {
        // The flat's menu ends with the program's windows.
        win::MenuItem separator;
        separator.flags = win::MF_SEPARATOR;
        popup.Items().push_back(separator);
        if (win::Window* main = win::App::Instance().GetMainWindow())
            main->Send(shell::WM_APPENDWINDOWLIST, 20, reinterpret_cast<win::LPARAM>(&popup));
    }
    const win::POINT at = window.ClientToScreen(win::POINT{100, 100});
    const int command =
        win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD, at.x, at.y, &window);
    if (command > 0) win::Window::RouteCommand(&window, win::UINT(command));
}

// Alt and the key of a main-menu pop-up, pressed for the person.
void OpenMainMenu(int32_t id) {
    const win::WPARAM key = id == CM_BV_WINDOWMENU ? 'F' : id == CM_BV_FILEMENU ? 'D' : 'A';
    if (win::Window* main = win::App::Instance().GetMainWindow())
        main->Post(shell::WM_KEYSTROKES, key, 0);
}

} // namespace

bool PopupMenuCommand(win::Window& window, int32_t id) {
    switch (id) {
    case CM_BV_WINDOWMENU:
    case CM_BV_FILEMENU:
    case CM_BV_VIEWMENU:
        OpenMainMenu(id);
        return true;
    case CM_BV_DARKPOPUP:
    case CM_BV_FLATPOPUP:
    case CM_BV_BADPIXELPOPUP:
    case CM_BV_SECTIONPOPUP:
    case CM_BV_COPYPOPUP:
    case CM_BV_LISTPOPUP:
        ShowPopup(window, id);
        return true;
    default:
        return false;
    }
}

bool PopupMenuEnabler(win::CommandEnabler& ce) {
    const int id = int(ce.id);
    if (id < CM_BV_WINDOWMENU || id > CM_BV_LISTPOPUP || id == 17828 || id == 17829 || id == 17832)
        return false;
    ce.Enable(true);
    return true;
}

// The ids between the pop-ups stay enabled, as any command without an enabler
// of its own.
void WindowDisplay::CePopupMenu(win::CommandEnabler& ce) {
    if (!PopupMenuEnabler(ce)) ce.Enable(true);
}
