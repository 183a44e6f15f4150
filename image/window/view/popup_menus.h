// The image window's pop-up menus by command: Alt+X bad pixels and crop, Alt+K
// copies, Alt+Shift+D the dark (with the recent files); the flat, section and
// list menus and the entries that open a pop-up of the main menu ("Datei-Menü",
// "Fenster-Menü", "Ansicht-Menü") have no key, since Alt+D, Alt+F, Alt+A and
// Alt+L belong to the menu bar.
#pragma once

#include <cstdint>

namespace win {
struct CommandEnabler;
class Window;
} // namespace win

enum : int {
    CM_BV_WINDOWMENU = 17825,
    CM_BV_FILEMENU = 17826,
    CM_BV_VIEWMENU = 17827,
    CM_BV_DARKPOPUP = 17830,
    CM_BV_FLATPOPUP = 17831,
    CM_BV_BADPIXELPOPUP = 17833,
    CM_BV_SECTIONPOPUP = 17834,
    CM_BV_COPYPOPUP = 17835,
    CM_BV_LISTPOPUP = 17836,
};

// The command; false for another id.
bool PopupMenuCommand(win::Window& window, int32_t id);
bool PopupMenuEnabler(win::CommandEnabler& ce);
