// Menu resources, their text format and popup menus on QMenu.
#include "platform/qt/menu.h"

#include "platform/qt/menu_descr.h"

#include "platform/qt/command_route.h"

#include "platform/qt/qtext.h"
#include "platform/qt/resource_text_p.h"
#include "platform/qt/response_table.h"
#include "platform/qt/window.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <map>

namespace win {
namespace {

// Keeps menu templates in a registry by id, fills it from resource text, and shows menus as
// popups. RegisterMenuTemplates parses a whole text before it registers anything; Menu::Load then
// builds a menu from a registered template, and MergeMenuDescr joins the groups of two menu bars
// into one. TrackPopupMenu takes such a menu, lets the owner's enablers adjust a copy of its
// items, shows it through QMenu or the test hook, and returns the choice or posts it as a command.
std::map<int, MenuTemplate>& MenuRegistry() {
    static std::map<int, MenuTemplate> registry;
    return registry;
}

PopupMenuHook& PopupMenuHookSlot() {
    static PopupMenuHook hook;
    return hook;
}

// Searches depth first and returns the first match in menu order, so of two items with one id the
// later is never found. A popup's own id is not compared, only the items inside it.
const MenuItem* FindIn(const std::vector<MenuItem>& items, int id) {
    for (const MenuItem& item : items) {
        if (item.IsPopup()) {
            if (const MenuItem* found = FindIn(item.items, id)) return found;
        } else if (!item.IsSeparator() && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// Runs the owner's command enablers over the command items. A menu whose choice
// goes to the owner as a command (`routed`) greys the items without an enabler
// that no window on the way answers; a menu whose caller takes the chosen id
// itself keeps them.
void RunEnablers(std::vector<MenuItem>& items, Window* owner, bool routed) {
    for (MenuItem& item : items) {
        if (item.IsPopup()) RunEnablers(item.items, owner, routed);
        // A popup gets here after its own items, so one with an id can have its title and state
        // set by an enabler, while one without an id keeps what the template gave it. Without an
        // owner nothing is changed.
        if (item.IsSeparator() || item.id == 0 || !owner) continue;
        CommandEnabler ce;
        ce.id = static_cast<UINT>(item.id);
        if (!Window::RouteCommandEnable(owner, ce) || !ce.handled) {
            if (routed && !CommandAnswered(owner, static_cast<UINT>(item.id)))
                item.flags |= MF_GRAYED;
            continue;
        }
        if (ce.enabled)
            item.flags &= ~(MF_GRAYED | MF_DISABLED);
        else
            item.flags |= MF_GRAYED;
        // Any value of `checked` other than 0 and 1 leaves the check mark as the template set it.
        if (ce.checked == 1)
            item.flags |= MF_CHECKED;
        else if (ce.checked == 0)
            item.flags &= ~MF_CHECKED;
        if (ce.textSet) item.text = ce.text;
    }
}

void FillQMenu(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.IsSeparator()) {
            menu.addSeparator();
        } else if (item.IsPopup()) {
            QMenu* sub = menu.addMenu(ToQString(item.text));
            sub->setEnabled(item.IsEnabled());
            // The submenu belongs to `menu`, so destroying the top popup frees the whole tree.
            FillQMenu(*sub, item.items);
        } else {
            QAction* a = menu.addAction(ToQString(item.text));
            // TrackPopupMenu reads the id back from here once the menu has closed.
            a->setData(item.id);
            a->setEnabled(item.IsEnabled());
            if (item.IsChecked()) {
                // Qt ignores setChecked on an action that is not checkable, so this must come
                // first.
                a->setCheckable(true);
                a->setChecked(true);
            }
        }
    }
}

// A popup counts only when a command lies somewhere inside it. Greyed items count too, so a menu
// with nothing to choose but greyed commands is still shown.
bool HasCommands(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items)
        if (item.IsPopup() ? HasCommands(item.items) : !item.IsSeparator()) return true;
    return false;
}

} // namespace

// Order matters, and submenus are compared to their full depth.
bool SameMenuItems(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].text != b[i].text || a[i].flags != b[i].flags ||
            !SameMenuItems(a[i].items, b[i].items))
            return false;
    return true;
}

std::string CommandMenuText(int id, const std::vector<MenuItem>* preferred) {
    const MenuItem* item = preferred ? FindIn(*preferred, id) : nullptr;
    // The registered menus are searched by ascending id, and only when the preferred items did not
    // have the command.
    for (auto it = MenuRegistry().begin(); !item && it != MenuRegistry().end(); ++it)
        item = FindIn(it->second.items, id);
    if (!item) return {};
    std::string text;
    for (std::size_t i = 0; i < item->text.size() && item->text[i] != '\t'; ++i) {
        // A single & marks the shortcut letter and is dropped. In "Cut && Paste" the first & stays
        // because another follows, and the second goes because a space follows it, which leaves
        // "Cut & Paste".
        if (item->text[i] == '&' && i + 1 < item->text.size() && item->text[i + 1] != '&') continue;
        text += item->text[i];
    }
    while (!text.empty() && text.front() == ' ')
        text.erase(0, 1);
    // The text before the tab loses its trailing dots: "Save &As...\tF12" ends as "Save As". A
    // text of nothing but three dots is kept, so the result does not become empty here.
    while (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0)
        text.resize(text.size() - 3);
    return text;
}

void RegisterMenuTemplate(MenuTemplate menuTemplate) {
    const int id = menuTemplate.id;
    MenuRegistry()[id] = std::move(menuTemplate);
}

// The pointer stays valid while other templates are registered, as a map does not move its
// entries. Registering the same id again changes what it points to.
const MenuTemplate* FindMenuTemplate(int id) {
    auto it = MenuRegistry().find(id);
    return it == MenuRegistry().end() ? nullptr : &it->second;
}

int RegisterMenuTemplates(const std::string& text, std::string* error) {
    using namespace resource_text;
    // Templates collect here first, so a text with a mistake anywhere registers none of its menus.
    std::vector<MenuTemplate> parsed;
    // The item lists being filled: the menu's own, then each open popup's.
    std::vector<std::vector<MenuItem>*> open;
    resource_text::LineReader lines(text, error);
    std::vector<std::string> w;
    std::vector<bool> q;
    while (lines.Next(w, q)) {
        const std::string& key = w[0];
        long long id = 0;
        if (key == "MENU") {
            if (!open.empty()) return lines.Fail("MENU inside MENU");
            if (w.size() != 2 || !ParseNumber(w[1], id)) return lines.Fail("MENU needs an id");
            parsed.push_back(MenuTemplate{static_cast<int>(id), {}});
            // This pointer into `parsed` holds because a further MENU is accepted only when `open`
            // is empty; growing `parsed` earlier could move the list being filled.
            open.push_back(&parsed.back().items);
        } else if (key == "END") {
            if (open.empty()) return lines.Fail("END without MENU");
            // One END closes the innermost open list, be it a popup or the menu itself.
            open.pop_back();
        } else if (open.empty()) {
            return lines.Fail("item outside MENU");
        } else if (key == "SEPARATOR") {
            open.back()->push_back(MenuItem{0, {}, MF_SEPARATOR, {}});
        } else if (key == "POPUP") {
            // An optional id before the text lets an enabler set the pop-up's title.
            const bool withId = w.size() >= 3 && !q[1] && ParseNumber(w[1], id);
            // The index of the text: 2 in POPUP 12 "File", 1 in POPUP "File", where the id stays
            // 0. A quoted number in front is taken as the title, not as an id.
            const std::size_t t = withId ? 2 : 1;
            if (w.size() <= t || !q[t]) return lines.Fail("POPUP needs [id] \"text\"");
            open.back()->push_back(MenuItem{static_cast<int>(id), w[t], MF_POPUP, {}});
            // Items are added only to the innermost list, so the parent cannot grow and move this
            // popup until END has removed the pointer.
            open.push_back(&open.back()->back().items);
        } else if (key == "ITEM") {
            if (w.size() < 3 || !ParseNumber(w[1], id) || !q[2])
                return lines.Fail("ITEM needs id \"text\"");
            MenuItem item{static_cast<int>(id), w[2], MF_STRING, {}};
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "GRAYED")
                    item.flags |= MF_GRAYED;
                else if (w[i] == "CHECKED")
                    item.flags |= MF_CHECKED;
                else
                    return lines.Fail("unknown item flag");
            }
            open.back()->push_back(std::move(item));
        } else {
            return lines.Fail("unknown item");
        }
    }
    // The loop also stops when the reader fails, so this is asked before the check for a missing
    // END, which would otherwise hide the real error.
    if (lines.Failed()) return -1;
    if (!open.empty()) return lines.Fail("MENU without END");
    // When the text has one id twice, the later menu replaces the earlier, yet the returned count
    // includes both.
    for (MenuTemplate& t : parsed)
        RegisterMenuTemplate(std::move(t));
    return static_cast<int>(parsed.size());
}

std::unique_ptr<Menu> Menu::Load(int id) {
    const MenuTemplate* t = FindMenuTemplate(id);
    return t ? std::make_unique<Menu>(t->items) : nullptr;
}

MenuItem* Menu::FindItem(int id) {
    return const_cast<MenuItem*>(FindIn(items_, id));
}
const MenuItem* Menu::FindItem(int id) const {
    return FindIn(items_, id);
}

// Returns false when no item has the id; a popup's id counts as not found, as FindItem looks only
// inside popups.
bool Menu::CheckItem(int id, bool checked) {
    MenuItem* item = FindItem(id);
    if (!item) return false;
    if (checked)
        item->flags |= MF_CHECKED;
    else
        item->flags &= ~MF_CHECKED;
    return true;
}

bool Menu::EnableItem(int id, bool enabled) {
    MenuItem* item = FindItem(id);
    if (!item) return false;
    // Enabling clears both flags, whichever of them was set, while disabling sets only MF_GRAYED.
    if (enabled)
        item->flags &= ~(MF_GRAYED | MF_DISABLED);
    else
        item->flags |= MF_GRAYED;
    return true;
}

MenuDescr MenuDescr::Load(int id, std::array<int, kGroupCount> counts) {
    std::unique_ptr<Menu> menu = Menu::Load(id);
    if (!menu) return MenuDescr{};
    return MenuDescr(id, std::move(*menu), counts);
}

// Returns the group's first index and its length, both cut to the items there are. Negative counts
// take no room. With 4 items and counts that begin 2, 3, group 1 starts at 2 and its length is cut
// from 3 to 2. `group` must be from 0 to kGroupCount - 1, as it indexes the counts directly.
std::pair<std::size_t, std::size_t> MenuDescr::GroupRange(int group) const {
    const std::size_t size = menu.Items().size();
    std::size_t first = 0;
    for (int g = 0; g < group && g < kGroupCount; ++g)
        first += std::size_t(std::max(groupCounts[std::size_t(g)], 0));
    first = std::min(first, size);
    const auto count = std::size_t(std::max(groupCounts[std::size_t(group)], 0));
    return {first, std::min(count, size - first)};
}

Menu MergeMenuDescr(const MenuDescr& frame, const MenuDescr& child) {
    std::vector<MenuItem> merged;
    auto append = [&merged](const MenuDescr& d, std::pair<std::size_t, std::size_t> range) {
        const auto& items = d.menu.Items();
        merged.insert(merged.end(), items.begin() + std::ptrdiff_t(range.first),
                      items.begin() + std::ptrdiff_t(range.first + range.second));
    };
    for (int g = 0; g < MenuDescr::kGroupCount; ++g) {
        // The child's count decides each group: above zero the child's items are taken, at zero
        // the frame's, and below zero neither, so a child can leave out a group of the frame.
        const int childCount = child.groupCounts[std::size_t(g)];
        if (childCount > 0)
            append(child, child.GroupRange(g));
        else if (childCount == 0)
            append(frame, frame.GroupRange(g));
    }
    // What follows the frame's groups (entries appended to the bar) stays last.
    const auto [helpFirst, helpCount] = frame.GroupRange(MenuDescr::kHelpGroup);
    const auto& items = frame.menu.Items();
    merged.insert(merged.end(), items.begin() + std::ptrdiff_t(helpFirst + helpCount), items.end());
    return Menu(std::move(merged));
}

void SetPopupMenuHookForTesting(PopupMenuHook hook) {
    PopupMenuHookSlot() = std::move(hook);
}

int TrackPopupMenu(const Menu& menu, uint32_t flags, int x, int y, Window* owner) {
    if (!HasCommands(menu.Items())) return 0;
    PopupMenuRequest request{owner, POINT{x, y}, flags, menu.Items()};
    // The enablers work on the request's copy, so `menu` keeps its own flags and texts. With
    // TPM_RETURNCMD the caller handles the id itself, so commands that no window answers are not
    // greyed.
    RunEnablers(request.items, owner, !(flags & TPM_RETURNCMD));
    // The owner may be gone once the menu closes; keep its handle.
    const HWND ownerHandle = owner ? owner->GetHandle() : HWND::Null;
    int chosen = 0;
    if (PopupMenuHookSlot()) {
        chosen = PopupMenuHookSlot()(request);
        const MenuItem* item = chosen ? FindIn(request.items, chosen) : nullptr;
        // The hook is held to what a person could choose: an id that is not in the menu, or is
        // greyed, counts as no choice.
        if (!item || !item->IsEnabled()) chosen = 0;
    } else {
        QMenu popup(owner ? owner->Widget() : nullptr);
        FillQMenu(popup, request.items);
        const QSize size = popup.sizeHint();
        QPoint at(x, y);
        // `x` and `y` name the edge or centre the flags ask for, while exec wants the top left
        // corner. With x = 300 and a menu 120 wide, right alignment starts it at 180 and centring
        // at 240.
        if (flags & TPM_RIGHTALIGN)
            at.rx() -= size.width();
        else if (flags & TPM_CENTERALIGN)
            at.rx() -= size.width() / 2;
        if (flags & TPM_BOTTOMALIGN)
            at.ry() -= size.height();
        else if (flags & TPM_VCENTERALIGN)
            at.ry() -= size.height() / 2;
        // exec returns null when the menu is closed without a choice, which leaves `chosen` at 0.
        if (QAction* a = popup.exec(at)) chosen = a->data().toInt();
    }
    if (chosen == 0) return 0;
    if (flags & TPM_RETURNCMD) return chosen;
    // The command is posted, not sent, so it is handled after this function has returned and the
    // popup is gone. With TPM_NONOTIFY nothing is posted, but the result is still 1.
    if (!(flags & TPM_NONOTIFY))
        PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(chosen), 0), 0);
    return 1;
}

} // namespace win
