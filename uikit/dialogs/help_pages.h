// The program's HTML help pages, which the help launchers of Velquo and
// Vantrel open: a context id or a keyword names a topic, the topic its page.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace win {
class Window;
}

// Opens the page of a help request: command 1 the page of a context id in
// data, 10 and 12 that of a control's id in a (control id, help id) table,
// kHelpKeyword that of a keyword, 3 (and a topic without a page) the contents;
// 2 (closing) and the switch to an older help system do nothing. The
// program's own viewer stands over `owner`. False when nothing was opened
// (after a box when the page is missing).
bool ShowHelpPage(win::Window* window, uint32_t command, uintptr_t data, QWidget* owner);
// The folder of the HTML help pages.
QString HelpFolder();
// The page of a topic in the help folder: "<topic>.html" when it exists, else
// the page that the folder's topics.txt names for the topic (a line "topic
// page[#anchor]"); empty when the topic has none. A topic is a context id
// ("7684") or a keyword ("kw-sin").
QString HelpTopicPage(const QString& topic);
// Puts another folder in place of the program's (empty restores it).
void SetHelpFolderForTesting(const QString& folder);
// Opens a page (a file, "#anchor" behind it when the topic is a part of it); tests
// put their own opener in place (null restores the desktop's). A page the opener
// cannot open is shown in the program's own help viewer.
void SetHelpOpenerForTesting(std::function<bool(const QString& file)> opener);
