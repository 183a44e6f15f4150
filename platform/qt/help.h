// The help launcher as an interface: the application shell installs the one that
// opens its HTML help pages; without one, help requests do nothing.
#pragma once

#include <cstdint>

namespace win {

class Window;

class HelpLauncher {
public:
    virtual ~HelpLauncher() = default;
    // command: HELP_CONTEXT with a context or command id in data; HELP_CONTEXTMENU
    // and HELP_WM_HELP with data = a table of (control id, help id) pairs ended by
    // a 0 id, for the control `window`.
    virtual void ShowHelp(Window* window, uint32_t command, uintptr_t data) = 0;
};

// Installs the launcher (not owned); null removes it.
void SetHelpLauncher(HelpLauncher* launcher);
HelpLauncher* GetHelpLauncher();

// The Qt property of a dialog's widget that says what F1 opens in it: the help
// topic, -1 for the hint its caller wrote, 0 for nothing. Every dialog of the
// program sets it when its window is made, so that a test driving any dialog
// finds one without a topic as it shows.
inline constexpr char kHelpTopicProperty[] = "velquoHelpTopic";

} // namespace win
