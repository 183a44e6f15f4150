// Help calls through the installed help launcher.
#include "uikit/dialogs/help_services.h"

#include "platform/qt/help.h"
#include "platform/base/win_constants.h"

namespace {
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
int32_t GetHelpContext() {
    return CurrentContext();
}
