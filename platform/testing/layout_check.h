// Checks of a window as a person sees it, linked into tests only: texts that
// do not fit their controls, controls that cover one another, and screenshots of
// offscreen windows.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace win {

class Dialog;

// The problems of a window's visible controls (all descendants): a label,
// button, check box or group-box title whose text needs more room than its
// rectangle gives (measured with the control's own font), a combo box whose
// widest entry does not fit the closed box beside its arrow, a control that
// reaches outside its parent, and sibling controls that overlap (a group box
// may hold others). Empty when the window is fine.
std::vector<std::string> LayoutProblems(const QWidget& window);

// The problems of a dialog made from its template, besides those of
// LayoutProblems: a control that crosses the frame of a group box it overlaps
// (or lies on its title), a mnemonic that two controls use, and a control that
// Tab does not reach from the first one (a radio group counts as reached when
// one of its buttons is). Tab is pressed as a person would, on the focused
// widget, so a control that keeps Tab for itself shows up too. Tab must also
// follow the layout: down the dialog, left to right along a row, upward only
// into a column further right. The dialog must be shown and active.
std::vector<std::string> DialogProblems(Dialog& dialog);

// The Tab problems of a window that is not a dialog of the program's (Qt's own
// dialogs): a control that takes the keys by Tab and is not reached from the
// focused one, a walk that does not come back to where it began, and steps
// against the reading order (the walk read from the control where it reads
// best, since Tab goes round). The window must be shown and active.
std::vector<std::string> TabProblems(QWidget& window);

// A mnemonic that two shown labels, buttons or group boxes of a window use (for
// windows that are not dialogs of the program's; DialogProblems has its own).
std::vector<std::string> SharedLetterProblems(const QWidget& window);

// The English words in what a window shows in its German interface: its title,
// labels, buttons, group and tab titles, the entries of combo boxes and lists as
// they are drawn, read-only fields. Words that German shares ("Name", "Plot",
// "Layout", "Standard", ...) are no problem, and neither are the names of the
// installed fonts that a list, box or field shows (a font's name is its own).
std::vector<std::string> ForeignWordProblems(const QWidget& window);

// The problems of a tabbed dialog, page by page: each tab of the tab bar with
// the id `tabsId` is clicked as the mouse would, and the page then shown is
// looked at by LayoutProblems and DialogProblems. Each problem starts with the
// tab's text. Only the first `pages` tabs are looked at when it is not negative
// (tabs after them may act rather than show a page). `more`, when given, adds
// the problems of a further check on each page. The dialog must be shown and
// active.
std::vector<std::string> PageProblems(Dialog& dialog, int tabsId, int pages = -1,
                                      const std::function<std::vector<std::string>()>& more = {});

// The text a control shows for a text with mnemonics: "&x" is x, "&&" is "&".
QString ShownText(const QString& text);

// Whether a window's centre lies within `tolerance` pixels of its owner's (both
// with their frames).
bool IsCentredOver(const QWidget& window, const QWidget& owner, int tolerance = 2);

// Pulls at a window's frame as a person would (a resize that the window's size
// limits may refuse) and tells whether the window followed; its size is put
// back afterwards.
bool FollowsAPullAtItsFrame(QWidget& window);

// The folder for screenshots: a temporary folder of the test run, or the folder
// that VELQUO_TEST_SCREENSHOTS names (to keep them for a look).
std::string ScreenshotFolder();

// Renders the window as it is shown into a PNG file in `folder` and returns the
// file's path (empty when it could not be written).
std::string SaveScreenshot(QWidget& window, const std::string& folder, const std::string& name);

} // namespace win
