// Menus of the window layer: menu resources by numeric id (registered at start-up
// from C++ tables or a small text format), menu objects loaded from them, and
// popup menus on Qt that send the chosen command id to their owner window. Tests
// answer popup menus through a hook instead of a user.
#pragma once

#include "platform/base/win_constants.h"
#include "platform/qt/win_types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win {

class Window;

// One item: a command (id and text), a separator (MF_SEPARATOR) or a popup
// (MF_POPUP, with its own items). Flags are the MF_* values.
struct MenuItem {
    int id = 0;
    std::string text; // program text; "&" marks the mnemonic, "\t" precedes a key name
    uint32_t flags = MF_STRING;
    std::vector<MenuItem> items;

    bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    bool IsPopup() const { return (flags & MF_POPUP) != 0; }
    bool IsEnabled() const { return (flags & (MF_GRAYED | MF_DISABLED)) == 0; }
    bool IsChecked() const { return (flags & MF_CHECKED) != 0; }
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItem> items;
};

// Registers a menu resource under its id, replacing one registered before.
void RegisterMenuTemplate(MenuTemplate menuTemplate);
// The menu resource of an id, or null when none is registered.
const MenuTemplate* FindMenuTemplate(int id);
// Reads menus from the small text format and registers them; returns the number
// registered, or -1 with the line in `error` when the text is malformed (then
// nothing is registered). One item a line:
//   MENU <id>
//     ITEM <id> "<text>" [GRAYED] [CHECKED]
//     SEPARATOR
//     POPUP "<text>"
//       ...
//     END
//   END
// Lines starting with "#" are comments; texts are program text (Windows-1252).
int RegisterMenuTemplates(const std::string& text, std::string* error = nullptr);

// A menu object, the layer's form of a menu handle: a tree of items owned by
// whoever made it.
class Menu {
public:
    Menu() = default;
    explicit Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}
    // A copy of the menu resource of an id; null when none is registered.
    static std::unique_ptr<Menu> Load(int id);

    const std::vector<MenuItem>& Items() const { return items_; }
    std::vector<MenuItem>& Items() { return items_; }
    // The command item of an id anywhere in the tree; null when there is none.
    MenuItem* FindItem(int id);
    const MenuItem* FindItem(int id) const;
    // Set or clear MF_CHECKED / MF_GRAYED; false when the id is not in the menu.
    bool CheckItem(int id, bool checked);
    bool EnableItem(int id, bool enabled);

private:
    std::vector<MenuItem> items_;
};

// What a popup menu shows: its items after the owner's command enablers ran.
struct PopupMenuRequest {
    Window* owner = nullptr;
    POINT anchor;       // screen point the menu is aligned to
    uint32_t flags = 0; // TPM_*
    std::vector<MenuItem> items;
};

// Shows the menu as a popup at the screen point (x, y), aligned by the TPM_*
// flags, and waits for the user's choice. The owner's command enablers (routed as
// commands are) run first and set each item's enabled and check state. A chosen
// command goes to the owner as a posted WM_COMMAND (id, 0, 0); with TPM_RETURNCMD
// it is returned instead. Returns the command id with TPM_RETURNCMD, else
// non-zero when a command was chosen; 0 when the menu was dismissed or is empty.
int TrackPopupMenu(const Menu& menu, uint32_t flags, int x, int y, Window* owner);

// With a hook installed the hook chooses instead of a user: it returns the command
// id to choose, 0 to dismiss. A disabled or unknown id counts as dismissed.
using PopupMenuHook = std::function<int(const PopupMenuRequest&)>;
void SetPopupMenuHookForTesting(PopupMenuHook hook);

} // namespace win
