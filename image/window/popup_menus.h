// The pop-up menus the image window opens by key (Alt+D dark, Alt+F flat, Alt+X
// bad pixels and crop, Alt+A sections and view, Alt+K copies, Alt+L image list)
// and the entries in them that open a pop-up of the main menu ("Datei-Menü",
// "Fenster-Menü", "Ansicht-Menü").
#pragma once

#include <cstdint>

class BitmapView;
namespace win {
struct CommandEnabler;
}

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
bool PopupMenuCommand(BitmapView& view, int32_t id);
bool PopupMenuEnabler(win::CommandEnabler& ce);
