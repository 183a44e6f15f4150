// The recent-file and recent-folder lists of the image windows ("MRU%dFile" and
// "MRU%dDir" of the section "BmpView", one pair for all image windows): what the
// windows open and save goes to their front; a chosen entry opens its file, a
// chosen folder offers its *.dim files.
#pragma once

#include <cstdint>

namespace win {
class Menu;
}

// The window kind of image windows in the program's recent lists.
inline constexpr int32_t kImageRecentKind = 6;

// A file the window opened or saved: it and its folder go to the front of the
// lists.
void AddRecentImageFile(const char* path);

// The recent files behind a separator at the end of a pop-up menu (the dark's);
// their commands are those of the menu bar's entries.
void AppendRecentImageFiles(win::Menu& popup);
