// The help calls of the dialog kit: they reach the application shell's help
// launcher through the window layer, and keep the application's current help
// context id.
#pragma once

#include <cstdint>

namespace win {
class Window;
struct MSG;
} // namespace win

// Opens help for a command: 1 = the topic of the context or command id in data;
// 10 (context menu) and 12 (WM_HELP) with data = a table of (control id, help id)
// pairs ended by a 0 id. Nothing happens when no launcher is installed.
void ShowHelp(win::Window* window, uint32_t command, uintptr_t data);
void ShowHelpTopic(win::Window* window, uint32_t mode, uintptr_t contextId);
// The topic of a context or command id; nothing for 0.
void ShowHelpOnId(win::Window* window, int32_t id);
// The topic of the current help context, when one is set.
void ShowContextHelp(win::Window* window);
// Sets the current help context id; 0 clears it.
void SetHelpContext(int32_t id);
// F1 in a text: keyword help for the word of letters and digits at the caret (the
// one that ends before it, else the one that starts at it); without a word the
// topic of the context id (nothing for 0).
void ShowHelpForWordAt(win::Window* window, int32_t contextId, const char* text, int32_t caret);
// For a dialog that is no HDialog: F1 in it opens `topic`. MarkHelpTopic, from
// its SetupWindow, tells what F1 opens there; HelpKeyOpensTopic, from its
// PreProcessMsg, opens the topic for F1 and says whether it took the key.
void MarkHelpTopic(win::Window& dialog, int32_t topic);
bool HelpKeyOpensTopic(win::Window& dialog, const win::MSG& msg, int32_t topic);
// The keyword help command.
inline constexpr uint32_t kHelpKeyword = 257;
