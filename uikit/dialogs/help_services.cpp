// Help calls through the installed help launcher.
#include "uikit/dialogs/help_services.h"

#include "platform/qt/help.h"
#include "platform/qt/window.h"
#include "platform/base/win_constants.h"

#include <QWidget>

#include <cctype>
#include <cstring>
#include <string>

namespace {
// Turns help requests of dialogs into calls on the installed help launcher. The calls that open
// help all end in ShowHelp, which drops the request when no launcher is installed; requests by id
// first pass ShowHelpOnId, which drops id 0. The current context is one static value shared by the
// whole program, so the last SetHelpContext wins.
int32_t& CurrentContext() {
    static int32_t id = 0;
    return id;
}
} // namespace

void ShowHelp(win::Window* window, uint32_t command, uintptr_t data) {
    if (win::HelpLauncher* launcher = win::GetHelpLauncher())
        launcher->ShowHelp(window, command, data);
}

void ShowHelpTopic(win::Window* window, uint32_t mode, uintptr_t contextId) {
    ShowHelp(window, mode, contextId);
}

void ShowHelpOnId(win::Window* window, int32_t id) {
    if (id != 0) ShowHelp(window, win::HELP_CONTEXT, static_cast<uintptr_t>(id));
}

void ShowContextHelp(win::Window* window) {
    if (CurrentContext() != 0) ShowHelpOnId(window, CurrentContext());
}

void SetHelpContext(int32_t id) {
    CurrentContext() = id;
}

namespace {
bool WordChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
} // namespace

void ShowHelpForWordAt(win::Window* window, int32_t contextId, const char* text, int32_t caret) {
    const int32_t length = text ? int32_t(std::strlen(text)) : 0;
    if (!text || caret < 0 || length < caret) {
        ShowHelpOnId(window, contextId);
        return;
    }
    // With "sin(x)", caret 3 walks back from the n and gives "sin"; caret 4 has "(" before it and
    // takes "x".
    int32_t start = -1;
    if (caret > 0 && WordChar(text[caret - 1])) {
        start = caret - 1;
        while (start > 0 && WordChar(text[start - 1]))
            --start;
    } else if (caret < length && WordChar(text[caret])) {
        start = caret;
    }
    if (start < 0) {
        ShowHelpOnId(window, contextId);
        return;
    }
    int32_t end = start;
    while (end < length && WordChar(text[end]))
        ++end;
    const std::string word(text + start, std::size_t(end - start));
    // The launcher gets a pointer into a local string, valid only until this call returns.
    ShowHelp(window, kHelpKeyword, reinterpret_cast<uintptr_t>(word.c_str()));
}

void MarkHelpTopic(win::Window& dialog, int32_t topic) {
    if (QWidget* w = dialog.Widget()) w->setProperty(win::kHelpTopicProperty, topic);
}

bool HelpKeyOpensTopic(win::Window& dialog, const win::MSG& msg, int32_t topic) {
    // F1 counts as taken even with topic 0, when nothing opens.
    if (msg.message != win::WM_KEYDOWN || msg.wParam != win::VK_F1) return false;
    ShowHelpOnId(&dialog, topic);
    return true;
}
