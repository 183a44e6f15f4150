// "Beschreibung bearbeiten": the image's description in the comment dialog,
// starting from the default description when it is empty.
#pragma once

#include <cstdint>

class FileOperations;
class NewStr;
namespace win {
class Window;
struct CommandEnabler;
} // namespace win

enum : int { CM_BV_EDITDESCRIPTION = 18244 };

// The command on the document's description, in a dialog over `frame` (null:
// none) whose caption names the frame's window; `files` gives the default
// description. True when the description was changed: the caller marks the
// document modified and updates the caption. False for another id.
bool DescriptionCommand(NewStr& description, FileOperations& files, win::Window* frame, int32_t id);
bool DescriptionEnabler(win::CommandEnabler& ce);
