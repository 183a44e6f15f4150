// Helpers on description fields and small little-endian values.
#include "datafiles/description_fields.h"

#include "core/strings/text_helpers.h"

#include <cstring>

// StrCopyN gets the whole field size, the terminator included.
void CopyDescription(char* field, const char* text) {
    StrCopyN(field, text, kDescriptionSize);
}

void CopyWithDots(char* buffer, const char* text, int32_t size) {
    if (!buffer || size < 0) return;
    if (!text) text = "";
    const auto length = static_cast<int32_t>(std::strlen(text));
    if (length <= size) {
        std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
        return;
    }
    // Below 2 the dots do not fit, so the text is cut bare.
    if (size < 2) {
        std::memcpy(buffer, text, static_cast<size_t>(size));
        buffer[size] = '\0';
        return;
    }
    // With size 5, "abcdefgh" becomes "abc..", and the terminator lands on buffer[5].
    std::memcpy(buffer, text, static_cast<size_t>(size) - 2);
    std::memcpy(buffer + size - 2, "..", 3);
}
