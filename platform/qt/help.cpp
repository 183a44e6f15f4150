// The installed help launcher.
#include "platform/qt/help.h"

namespace win {
namespace {
HelpLauncher*& Installed() {
    static HelpLauncher* launcher = nullptr;
    return launcher;
}
} // namespace

void SetHelpLauncher(HelpLauncher* launcher) {
    Installed() = launcher;
}
HelpLauncher* GetHelpLauncher() {
    return Installed();
}

} // namespace win
