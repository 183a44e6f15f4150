// Menu resources and popup menus, accelerator tables, icon resources.
#include "platform/qt/accel.h"
#include "platform/qt/app.h"
#include "platform/qt/icon.h"
#include "platform/qt/keys.h"
#include "platform/qt/menu.h"
#include "platform/qt/menu_descr.h"
#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"

#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using namespace win;

// Takes menus, accelerators and icons from registration to use. Menu text becomes a stored
// template, from which Menu::Load makes a menu that can be changed separately; popup menus and
// keys then ask the owner's enablers before a command runs. TrackPopupMenu posts its command, so
// those tests pump messages before looking at the owner, and the driver's choices must be queued
// beforehand. Registered resources and simulated modifier keys outlive a test, so the tests use
// different ids and reset the modifiers. The last part merges a child's menu groups into a frame's
// and looks up command texts.
TEST(MenuResource, TextFormatReadsItemsSeparatorsAndPopups) {
    std::string error;
    // The result counts the MENU blocks, not the pop-up nested in the first. Ids may be decimal or
    // hexadecimal.
    ASSERT_EQ(RegisterMenuTemplates(R"(
# the context menu of a list
MENU 9301
  ITEM 201 "&Öffnen"
  SEPARATOR
  POPUP 205 "&Weitere"
    ITEM 202 "Nur &Daten" GRAYED
    ITEM 203 "Mit \"Einstellungen\"" CHECKED
  END
END
MENU 0x2456
  ITEM 1 "x"
END
)",
                                    &error),
              2)
        << error;
    const MenuTemplate* t = FindMenuTemplate(9301);
    ASSERT_NE(t, nullptr);
    // Only the top level is counted: item, separator and pop-up. The pop-up's two entries are in
    // its own list.
    ASSERT_EQ(t->items.size(), 3u);
    EXPECT_EQ(t->items[0].text, "&Öffnen");
    EXPECT_TRUE(t->items[1].IsSeparator());
    ASSERT_TRUE(t->items[2].IsPopup());
    // A pop-up's id is for its enabler only: it is not found as a command.
    EXPECT_EQ(t->items[2].id, 205);
    EXPECT_EQ(t->items[2].text, "&Weitere");
    ASSERT_EQ(t->items[2].items.size(), 2u);
    EXPECT_FALSE(t->items[2].items[0].IsEnabled());
    EXPECT_TRUE(t->items[2].items[1].IsChecked());
    EXPECT_EQ(t->items[2].items[1].text, "Mit \"Einstellungen\"");
    EXPECT_NE(FindMenuTemplate(0x2456), nullptr);

    std::unique_ptr<Menu> menu = Menu::Load(9301);
    ASSERT_NE(menu, nullptr);
    // Item 202 lies inside the pop-up, so the search by id goes down into nested menus.
    EXPECT_TRUE(menu->EnableItem(202, true));
    EXPECT_TRUE(menu->FindItem(202)->IsEnabled());
    EXPECT_FALSE(
        FindMenuTemplate(9301)->items[2].items[0].IsEnabled()); // the resource is unchanged
    EXPECT_FALSE(menu->CheckItem(999, true));
    EXPECT_EQ(menu->FindItem(205), nullptr);
    EXPECT_EQ(Menu::Load(9399), nullptr);
}

TEST(MenuResource, MalformedTextRegistersNothing) {
    // In the last case the single END closes the pop-up and leaves the menu open, so an END always
    // belongs to the innermost open block.
    const char* const cases[] = {
        "MENU 9310\n ITEM 1 \"a\"\n",                    // no END
        "END\n",                                         // END without MENU
        "ITEM 1 \"a\"\n",                                // item outside a menu
        "MENU 9311\n ITEM x \"a\"\nEND\n",               // bad id
        "MENU 9312\n ITEM 1 \"a\" BOLD\nEND\n",          // unknown flag
        "MENU 9313\n ITEM 1 \"a\nEND\n",                 // unclosed quote
        "MENU 9314\n POPUP \"p\"\n ITEM 1 \"a\"\nEND\n", // popup not closed
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_EQ(RegisterMenuTemplates(text, &error), -1) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Headers such as that of 9311 were read correctly before the bad line, so this shows that a
    // menu begun is not kept when a later line fails.
    for (int id = 9310; id <= 9314; ++id)
        EXPECT_EQ(FindMenuTemplate(id), nullptr) << id;
}

// The owner of a popup menu: enablers for two commands, a record of commands.
class MenuOwner : public Window {
public:
    MenuOwner() { Attr().style = 0; }
    VQ_DECLARE_RESPONSE_TABLE(MenuOwner);
    std::vector<UINT> commands;
    bool checked = true;
    // Takes the id as an argument because one handler serves a whole range; the record then tells
    // which command ran.
    void CmAny(UINT id) { commands.push_back(id); }
    void CeFirst(CommandEnabler& ce) { ce.Enable(false); }
    void CeSecond(CommandEnabler& ce) { ce.SetCheck(checked ? 1 : 0); }
};
// The range covers 301 to 303, so an empty record means that a command was held back, not that it
// had no handler. 303 has no enabler on purpose.
VQ_DEFINE_RESPONSE_TABLE(MenuOwner, Window, OnCommandEnable<&MenuOwner::CeFirst>(301),
                         OnCommandEnable<&MenuOwner::CeSecond>(302),
                         OnCommandRange<&MenuOwner::CmAny>(300, 399))

class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.Create());
        // Each entry tests another source of its state: 301 and 302 get theirs from enablers, the
        // separator has none, and 303 is grayed in the menu itself.
        menu = Menu({MenuItem{301, "&Eins", MF_STRING, {}}, MenuItem{302, "&Zwei", MF_STRING, {}},
                     MenuItem{0, {}, MF_SEPARATOR, {}}, MenuItem{303, "&Drei", MF_GRAYED, {}}});
    }
    MenuOwner owner;
    Menu menu;
    TestDriver driver;
};

TEST_F(PopupMenuTest, EnablersRunFirstAndTheChoiceIsPostedToTheOwner) {
    driver.ChooseNextMenuItem(302);
    // Without TPM_RETURNCMD the result only says that something was chosen; the id travels in the
    // posted command.
    EXPECT_NE(TrackPopupMenu(menu, TPM_RIGHTALIGN, 50, 60, &owner), 0);
    ASSERT_EQ(driver.Menus().size(), 1u);
    // The record holds the items as shown, after the enablers ran on them, which is why it can
    // differ from the fixture's menu.
    const RecordedMenu& shown = driver.Menus()[0];
    EXPECT_EQ(shown.owner, &owner);
    EXPECT_EQ(shown.anchor.x, 50);
    EXPECT_EQ(shown.flags, TPM_RIGHTALIGN);
    ASSERT_EQ(shown.items.size(), 4u);
    EXPECT_FALSE(shown.items[0].IsEnabled());     // its enabler disabled it
    EXPECT_TRUE(shown.items[1].IsChecked());      // its enabler checked it
    EXPECT_FALSE(shown.items[3].IsEnabled());     // grayed in the menu, no enabler
    EXPECT_TRUE(menu.FindItem(301)->IsEnabled()); // the menu object itself is unchanged
    EXPECT_TRUE(owner.commands.empty());          // posted, not sent
    // Delivers the posted command; before this the owner's record must still be empty.
    App::Instance().PumpWaitingMessages();
    EXPECT_EQ(owner.commands, std::vector<UINT>{302});
}

TEST_F(PopupMenuTest, DisabledChoicesAndDismissalSendNothing) {
    // The choices are used up in order, one for each menu shown, so the loop below needs exactly
    // these four.
    driver.ChooseNextMenuItem(301); // disabled by its enabler
    driver.ChooseNextMenuItem(303); // grayed
    driver.ChooseNextMenuItem(777); // not in the menu
    driver.ChooseNextMenuItem(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TrackPopupMenu(menu, 0, 0, 0, &owner), 0);
    // An empty menu returns 0 without reaching the driver, so the number of recorded menus stays
    // at 4.
    EXPECT_EQ(TrackPopupMenu(Menu(), 0, 0, 0, &owner), 0); // empty: not shown
    EXPECT_EQ(driver.Menus().size(), 4u);
    App::Instance().PumpWaitingMessages();
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(PopupMenuTest, ReturnCommandGivesTheIdInsteadOfPosting) {
    driver.ChooseNextMenuItem(302);
    // The caller gets the id itself and has to act on it; pumping afterwards must bring the owner
    // nothing, or the command would run twice.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, &owner), 302);
    App::Instance().PumpWaitingMessages();
    EXPECT_TRUE(owner.commands.empty());
}

TEST(AccelTable, LookupMatchesKeysModifiersAndCharacters) {
    // Entries with FVIRTKEY match key-down messages by key code, those without it match character
    // messages by character. VK_F1 + 1 is F2, and 0xE4 is ä in code page 1252.
    const AccelTable table({{FVIRTKEY | FALT, 'A', 1160},
                            {FVIRTKEY | FCONTROL, VK_F1 + 1, 500},
                            {FALT, 0xE4 /* ä */, 1161},
                            {0, '+', 600}});
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        Qt::KeyboardModifiers held;
        int cmd;
    };
    // Modifiers must match exactly, not just include the ones asked for: Alt+Shift+A misses the
    // Alt+A entry because of the extra Shift, and '+' with Alt held misses the entry that has no
    // FALT. A miss gives 0, so 0 cannot serve as a command id here.
    const Case cases[] = {
        {"Alt+A", WM_SYSKEYDOWN, 'A', Qt::AltModifier, 1160},
        {"A without Alt", WM_KEYDOWN, 'A', Qt::NoModifier, 0},
        {"Alt+Shift+A", WM_SYSKEYDOWN, 'A', Qt::AltModifier | Qt::ShiftModifier, 0},
        {"Ctrl+F2", WM_KEYDOWN, VK_F1 + 1, Qt::ControlModifier, 500},
        {"F2 alone", WM_KEYDOWN, VK_F1 + 1, Qt::NoModifier, 0},
        {"Alt+ä", WM_SYSCHAR, 0xE4, Qt::AltModifier, 1161},
        {"ä without Alt", WM_CHAR, 0xE4, Qt::NoModifier, 0},
        {"+ typed", WM_CHAR, '+', Qt::NoModifier, 600},
        {"Alt and +", WM_SYSCHAR, '+', Qt::AltModifier, 0},
        {"a key-up", WM_KEYUP, 'A', Qt::AltModifier, 0},
    };
    for (const Case& c : cases) {
        // A message does not carry the modifier state, so it has to be set before each lookup.
        SetSimulatedModifiersForTesting(c.held);
        EXPECT_EQ(table.Lookup(MSG{HWND::Null, c.message, c.key, 0}), c.cmd) << c.name;
    }
    // Ends the simulation; the state is shared by the process and would otherwise reach later
    // tests.
    SetSimulatedModifiersForTesting(std::nullopt);
}

// A key or a routed command of an item its enabler greys runs nothing, as the
// greyed menu item cannot be chosen; the key is still taken.
TEST_F(PopupMenuTest, AGreyedCommandRunsNeitherByKeyNorByRoute) {
    // A plain child without a response table of its own, so a command routed from it can only be
    // handled further up, by the owner.
    Window inner(&owner, 7);
    inner.Attr().style = WS_CHILD;
    ASSERT_TRUE(inner.Create());
    const AccelTable keys({{FVIRTKEY | FCONTROL, '1', 301}, {FVIRTKEY | FCONTROL, '2', 302}});
    SetSimulatedModifiersForTesting(Qt::ControlModifier);
    struct Case {
        const char* name;
        WPARAM key;
        std::vector<UINT> run;
    };
    const Case cases[] = {{"greyed by its enabler", '1', {}}, {"ticked, not greyed", '2', {302}}};
    for (const Case& c : cases) {
        owner.commands.clear();
        // True in both cases: the greyed key is consumed as well, so it does not go on as ordinary
        // input. Unlike a popup choice, the command has run when the call returns, and no pumping
        // is needed.
        EXPECT_TRUE(keys.Translate(owner, MSG{owner.GetHandle(), WM_KEYDOWN, c.key, 0})) << c.name;
        EXPECT_EQ(owner.commands, c.run) << c.name;
        // Cleared again so that a command run by Translate is not taken for one run by
        // RouteCommand.
        owner.commands.clear();
        // From a window inside: the enabler on the way decides.
        const int id = keys.Lookup(MSG{inner.GetHandle(), WM_KEYDOWN, c.key, 0});
        // Here the result differs from Translate's: it is true only if the command ran, so it is
        // false for 301 and true for 302.
        EXPECT_EQ(Window::RouteCommand(&inner, UINT(id)), !c.run.empty()) << c.name;
        EXPECT_EQ(owner.commands, c.run) << c.name;
    }
    SetSimulatedModifiersForTesting(std::nullopt);
    // A command without an enabler runs.
    owner.commands.clear();
    // 303 is grayed in the fixture's menu, but routing is given no menu and goes by enablers
    // alone.
    EXPECT_TRUE(Window::RouteCommand(&inner, 303));
    EXPECT_EQ(owner.commands, std::vector<UINT>{303});
}

TEST(AccelTable, ReRegisteringKeepsLookedUpTablesValid) {
    RegisterAccelTable(9320, {{FVIRTKEY, 'X', 1}});
    const AccelTable* t = FindAccelTable(9320);
    ASSERT_NE(t, nullptr);
    RegisterAccelTable(9320, {{FVIRTKEY, 'Y', 2}});
    // Registering again replaces the contents in place. Code that keeps the pointer stays valid
    // and sees the new keys, as the lookup of 'Y' through the old pointer shows.
    EXPECT_EQ(FindAccelTable(9320), t);
    EXPECT_EQ(t->Lookup(MSG{HWND::Null, WM_KEYDOWN, 'Y', 0}), 2);
    EXPECT_EQ(FindAccelTable(9321), nullptr);
}

TEST(IconResource, LoadsAtTheAskedSizeAndSetsTheWindowIcon) {
    QPixmap big(32, 32);
    big.fill(Qt::red);
    RegisterIconResource(9330, QIcon(big));
    // The source has only a 32 by 32 pixmap, so the asked size of 16 has to be produced from it.
    std::unique_ptr<Icon> small = LoadIconResource(9330, 16, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetQIcon().availableSizes().value(0), QSize(16, 16));
    std::unique_ptr<Icon> normal = LoadIconResource(9330);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->Width(), 32);
    EXPECT_EQ(LoadIconResource(9331, 16, 16), nullptr);

    Window w;
    w.Attr().style = 0;
    ASSERT_TRUE(w.Create());
    // The message carries the address of an Icon object, not a handle, so the object has to live
    // until Send returns.
    w.Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    small.reset(); // the window keeps its own copy
    EXPECT_FALSE(w.Widget()->windowIcon().isNull());
    const QImage shown = w.Widget()->windowIcon().pixmap(16, 16).toImage();
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
    // Registering a null icon under the same id withdraws the resource: loading it gives null
    // again, as for an id never registered.
    RegisterIconResource(9330, QIcon());
    EXPECT_EQ(LoadIconResource(9330), nullptr);
}

TEST(IconResource, TheLargeAndTheSmallIconAreKeptSideBySide) {
    QPixmap big(32, 32), small(16, 16);
    big.fill(Qt::blue);
    small.fill(Qt::green);
    Window w;
    w.Attr().style = 0;
    ASSERT_TRUE(w.Create());
    // Different colours show which of the two pixmaps answers a request; with one colour a scaled
    // large icon would pass for the small one.
    const Icon large(QIcon(big), 32, 32), little(QIcon(small), 16, 16);
    w.Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(&large));
    w.Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(&little));
    const QIcon shown = w.Widget()->windowIcon();
    EXPECT_EQ(shown.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));
    EXPECT_EQ(shown.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
    // A new large icon replaces only the large one.
    big.fill(Qt::red);
    // Refilling the pixmap leaves the earlier icon blue, because Qt pixmaps are copied on write;
    // only this new icon is red.
    const Icon other(QIcon(big), 32, 32);
    w.Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(w.Widget()->windowIcon().pixmap(32, 32).toImage().pixelColor(16, 16),
              QColor(Qt::red));
    EXPECT_EQ(w.Widget()->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8),
              QColor(Qt::green));
    // Taking away the large icon empties the whole window icon, although the small one was not
    // cleared by a message of its own.
    w.Send(WM_SETICON, ICON_BIG, 0);
    EXPECT_TRUE(w.Widget()->windowIcon().isNull());
}

} // namespace

namespace {

// Gives each title a pop-up with one entry, so "F" holds "F item". The ids repeat from pop-up to
// pop-up, so tests must tell them apart by title.
std::vector<MenuItem> Popups(const std::vector<std::string>& titles) {
    std::vector<MenuItem> items;
    for (const std::string& t : titles)
        items.push_back(MenuItem{0, t, MF_POPUP, {MenuItem{1, t + " item", MF_STRING, {}}}});
    return items;
}

// Reads the top level only, which is the level at which groups are merged.
std::vector<std::string> Titles(const Menu& menu) {
    std::vector<std::string> titles;
    for (const MenuItem& item : menu.Items())
        titles.push_back(item.text);
    return titles;
}

} // namespace

// The six counts divide the top-level pop-ups into groups from left to right. For each group a
// positive count takes that many of the child's next pop-ups in place of the frame's, 0 keeps the
// frame's, and -1 leaves the group out.
TEST(MenuDescr, MergeTakesTheChildsGroupsKeepsZeroAndDropsMinusOne) {
    // A frame with file, edit, window (2) and help groups and an entry appended
    // after its groups.
    std::vector<MenuItem> frameItems = Popups({"F", "E", "W1", "W2", "H"});
    frameItems.push_back(MenuItem{77, "L", MF_STRING, {}});
    // The counts add up to the five pop-ups: F, E, two empty groups, W1 with W2, then H. "L" lies
    // beyond them, belongs to no group and stays last in each merge.
    const MenuDescr frame(1, Menu(frameItems), {1, 1, 0, 0, 2, 1});
    struct Case {
        const char* name;
        std::vector<std::string> childPopups;
        std::array<int, 6> counts;
        std::vector<std::string> merged;
    };
    // In the first case 1, 5 and 1 use up cF, c1 to c5 and cV. The -1 meets an empty frame group
    // and removes nothing, the zeros keep W1, W2 and H, and cH is never taken since the counts end
    // at seven. In the fourth case the edit count finds no pop-up left, yet the frame's E is still
    // replaced, by nothing.
    const Case cases[] = {
        {"plot-like: file, five edit, container, object removed",
         {"cF", "c1", "c2", "c3", "c4", "c5", "cV", "cH"},
         {1, 5, 1, -1, 0, 0},
         {"cF", "c1", "c2", "c3", "c4", "c5", "cV", "W1", "W2", "H", "L"}},
        {"edit group only: the frame's file stays",
         {"cE"},
         {0, 1, 0, 0, 0, 0},
         {"F", "cE", "W1", "W2", "H", "L"}},
        {"edit group removed", {"cF"}, {1, -1, 0, 0, 0, 0}, {"cF", "W1", "W2", "H", "L"}},
        {"fewer pop-ups than the counts say",
         {"cF"},
         {1, 1, 0, 0, 0, 0},
         {"cF", "W1", "W2", "H", "L"}},
        {"child's own help replaces the frame's",
         {"cF", "cH"},
         {1, 0, 0, 0, 0, 1},
         {"cF", "E", "W1", "W2", "cH", "L"}},
    };
    for (const Case& c : cases) {
        const MenuDescr child(2, Menu(Popups(c.childPopups)), c.counts);
        EXPECT_EQ(Titles(MergeMenuDescr(frame, child)), c.merged) << c.name;
    }
    // A child without any group gives the frame's menu unchanged.
    const MenuDescr none(3, Menu(Popups({"X"})), {0, 0, 0, 0, 0, 0});
    // Compares the items themselves and not only their titles. The child's X is ignored because no
    // count claims it.
    EXPECT_TRUE(SameMenuItems(MergeMenuDescr(frame, none).Items(), frame.menu.Items()));
}

TEST(MenuDescr, CommandTextComesFromTheMenusWithoutMarksAndKeys) {
    // The first text has everything that must go: leading blanks, the mnemonic mark, the dots, and
    // the key after the tab. In the second a doubled mark stands for one real ampersand.
    ASSERT_EQ(RegisterMenuTemplates("MENU 9701\n POPUP \"&P\"\n  ITEM 9702 \"  Sk&alierung, "
                                    "Layout...\\tStrg+A\"\n  ITEM 9703 \"A && B\"\n END\nEND\n"),
              1);
    // The lookup names no menu, only the command, so it has to search the registered templates,
    // including their pop-ups.
    EXPECT_EQ(CommandMenuText(9702), "Skalierung, Layout");
    EXPECT_EQ(CommandMenuText(9703), "A & B");
    EXPECT_EQ(CommandMenuText(9799), "");
    const std::vector<MenuItem> preferred = {MenuItem{9702, "&Eigener Text", MF_STRING, {}}};
    // The caller's list comes before the registered menus, and its text is stripped of marks in
    // the same way.
    EXPECT_EQ(CommandMenuText(9702, &preferred), "Eigener Text");
    // An id that is not registered gives an empty description and no error, so callers have to ask
    // IsEmpty.
    EXPECT_TRUE(MenuDescr::Load(9798, {1, 0, 0, 0, 0, 0}).IsEmpty());
    EXPECT_EQ(MenuDescr::Load(9701, {1, 0, 0, 0, 0, 0}).menu.Items().size(), 1u);
}
