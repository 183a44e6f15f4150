// Helpers on plain terminated texts.
#include "core/strings/text_helpers.h"

#include <cstring>

int32_t StrCopyN(char* destination, const char* text, int32_t size) {
    const auto length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (!destination || size <= 0) return length;
    if (!text) {
        destination[0] = '\0';
        return 0;
    }
    if (length < size) {
        std::memcpy(destination, text, static_cast<size_t>(length) + 1);
        return 0;
    }
    std::memcpy(destination, text, static_cast<size_t>(size) - 1);
    destination[size - 1] = '\0';
    return length - (size - 1);
}

int32_t StrCatN(char* destination, const char* text, int32_t size) {
    if (!text || !destination || size <= 0) return 0;
    const auto used = static_cast<int32_t>(strnlen(destination, static_cast<size_t>(size)));
    if (used >= size) return static_cast<int32_t>(std::strlen(text));
    return StrCopyN(destination + used, text, size - used);
}
