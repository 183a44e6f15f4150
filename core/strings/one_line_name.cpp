/*
 * Filters a text in one pass, remembering only whether the byte before was a control character.
 */
#include "core/strings/one_line_name.h"

std::string OneLineName(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    bool afterControl = false;
    for (char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // control characters.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (!control)
            name += c;
        else if (!afterControl)
            name += ' ';
        afterControl = control;
    }
    return name;
}
