// Helpers that the sources of the client's data-set files share.
#pragma once

#include "datafiles/dialogs/save_query_dialogs.h"

#include <algorithm>
#include <cstring>

// A name into a comment line, cut to the line's width.
inline void CopyLine(char (&line)[kCommentLineWidth], const char* text) {
    const size_t n = std::min(std::strlen(text), sizeof line - 1);
    std::memcpy(line, text, n);
    line[n] = 0;
}
