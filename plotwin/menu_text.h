// Menu lines made from a text: a name or comment shown in a context menu, with
// an entry that edits it.
#pragma once

#include "platform/qt/menu.h"

#include <cstdint>
#include <vector>

// Appends the text as menu items with the command `id`: a separator, then one
// item a line, then "... bearbeiten". The text is cut into lines at CR, LF and
// at the two characters "\n"; "\\" stands for one backslash and every other
// formatting code of the diagram texts is left out. A line longer than 40
// characters is wrapped at its last white space or, failing that, behind its
// last punctuation within the last 7 of the 40 characters, else after exactly
// 40. White space starting a line is skipped and empty lines are left out; at
// most 10 lines are shown. Answers the number of lines plus 1 for the edit
// entry; 0, with nothing appended, for a null or blank text.
int32_t AppendMenuFromText(std::vector<win::MenuItem>& items, const char* text, int id);
