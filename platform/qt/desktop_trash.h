// The desktop's trash: files "deleted with undo" go there, never anywhere else.
#pragma once

#include <string_view>

namespace win {

// Moves the file of the program path into the desktop's trash under the user's
// data home ($XDG_DATA_HOME, else ~/.local/share), whose trash folders are made
// first when they are missing. False when the file could not be moved; the file
// then stays where it was.
bool MoveToTrash(std::string_view programPath);

} // namespace win
