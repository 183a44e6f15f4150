// Helpers on description fields and small little-endian values.
#include "datafiles/description_fields.h"

#include "core/strings/text_helpers.h"

#include <cstring>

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
    if (size < 2) {
        std::memcpy(buffer, text, static_cast<size_t>(size));
        buffer[size] = '\0';
        return;
    }
    std::memcpy(buffer, text, static_cast<size_t>(size) - 2);
    std::memcpy(buffer + size - 2, "..", 3);
}

uint32_t GetUIntOfWidth(const uint8_t* bytes, int32_t width) {
    if (!bytes || width < 1 || width > 4) return 0;
    uint32_t value = 0;
    for (int32_t i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}
