// A text made fit to stand as a name on one line.
#pragma once

#include <string>
#include <string_view>

// A text as a name on one line (a data set's name, a window's title): every
// control character becomes a blank, a run of them one blank, so that a tab or
// a line end of a file's header neither shows as a box nor splits the name.
std::string OneLineName(std::string_view text);
