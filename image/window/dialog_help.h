// F1 in the image window's dialogs that do not take their help topic from an
// HDialogDef (plain dialogs and progress dialogs): they open their topic the
// same way and say which one it is, as every dialog of the program does.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>

namespace win {
class Window;
}

// Records on the created dialog the topic its F1 opens.
void MarkDialogHelpTopic(win::Window& dialog, int32_t topic);

// F1 (with or without Ctrl) opens the topic; true when `msg` was that key.
bool OpenDialogHelpOnF1(win::Window& dialog, const win::MSG& msg, int32_t topic);
