// Opens a dialog as a person does, through the menu bar's pop-ups, and looks at
// it as the person sees it: the layout and dialog checks on every page, and
// Escape closing it. Linked into tests only.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class QAction;
class QMenuBar;

namespace win {

class TestDriver;

// One dialog reached through the menu bar: the item texts of the path as they
// are shown (without the mnemonic marks and the key after the tab, blanks at
// the ends left out), and how many tabs of its tab bar show pages (all when
// negative; tabs after them may act rather than show a page).
struct MenuDialogPath {
    std::vector<std::string> items;
    int pages = -1;
    // A part of the text of a question the item asks before its window shows
    // (the box gets its default answer); other boxes are problems.
    std::string question = {};
    // The file a file dialog of the item is answered with (a path in program
    // text); without one a file dialog is a problem.
    std::string file = {};
};

// The letters and digits of the path's items, joined by '_': a name for a test.
std::string MenuPathName(const MenuDialogPath& path);

// The path as failure messages show it.
void PrintTo(const MenuDialogPath& path, std::ostream* out);

// The item at the end of the path, each pop-up's enablers run as when it opens;
// null when a text is missing.
QAction* FindMenuItem(QMenuBar& bar, const std::vector<std::string>& items);

// Chooses the item of the path and looks at the window it opens (a modal run of
// the program's, a modal window of Qt's or a window that stays beside the
// others): LayoutProblems and ForeignWordProblems, for a dialog of the
// program's DialogProblems and PageProblems for each tab bar it holds (English
// words on each page too), for a window of Qt's SharedLetterProblems and TabProblems; then Escape
// is pressed and must close the window. A missing or greyed item, a message box or file dialog
// instead of the window, no window within ten seconds, and a window Escape leaves open are problems
// too (the window is then closed with Cancel). A letter that two of the program's own texts share
// on purpose is none. The driver answers the boxes; the modal hook of the test is taken away during
// the run and put back. F1 is pressed in a dialog of the program's, which
// must ask for a help topic; the topics asked for go into `topics` when given,
// for the caller to look up their pages.
std::vector<std::string> MenuDialogProblems(TestDriver& driver, QMenuBar& bar,
                                            const MenuDialogPath& path,
                                            std::vector<uintptr_t>* topics = nullptr);

} // namespace win
