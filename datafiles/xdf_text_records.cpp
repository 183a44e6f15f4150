// Text records of the XDF container: a length word (uint16 for type 1, uint32 for
// other types), the bytes, and a padding byte 0 after an odd length.
#include "datafiles/xdf_container.h"

#include "datafiles/file_errors.h"

#include <algorithm>
#include <cstring>

namespace {

// The type under which a string list is handed to WriteSizedRecord: it is stored
// as type 31 with its leading link word moved behind the texts.
constexpr uint16_t kStringListWriteType = 30001;

} // namespace

const char* xdfile::WriteSizedRecord(const void* data, uint64_t length, uint16_t id, uint16_t type) {
    const bool shortLength = type == kXdfText;
    if (length > (shortLength ? 0xFFFFull : 0xFFFFFFFFull)) return FileErrorText(kFileStringTooLong);
    const bool list = type == kStringListWriteType;
    if (list && length < 4) return FileErrorText(kFileStringTooLong);
    const auto count = static_cast<uint32_t>(length);
    const uint32_t wordSize = shortLength ? 2 : 4;

    uint32_t entry = 0;
    if (const char* error = NewEntry(&entry, id)) return error;
    int32_t code = 0;
    if (shortLength) {
        const auto word = static_cast<uint16_t>(count);
        WriteUnchecked(&word, sizeof word);
    } else {
        WriteUnchecked(&count, sizeof count);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (list) {
        code = WriteChecked(bytes + 4, count - 4);
        if (code == 0) code = WriteChecked(bytes, 4);
    } else if (count > 0) {
        code = WriteChecked(bytes, count);
    }
    if (code == 0 && (count & 1)) {
        const uint8_t pad = 0;
        code = WriteChecked(&pad, 1);
    }
    if (code != 0) {
        AbortWrite();
        return FileErrorText(code);
    }
    if (const char* error = CompleteEntry(entry, list ? uint16_t{kXdfStringList} : type, wordSize + count + (count & 1))) {
        AbortWrite();
        return error;
    }
    return nullptr;
}

const char* xdfile::WriteText(const char* text, uint16_t id, uint16_t type) {
    if (!text) text = "";
    return WriteSizedRecord(text, std::strlen(text) + 1, id, type);
}

const char* xdfile::ReadStringInto(int32_t n, char* buffer, uint32_t size, uint16_t type) {
    if (!buffer || size == 0) return FileErrorText(kFileStringTooLong);
    buffer[0] = '\0';
    if (const char* error = SeekEntry(n, type)) return error;
    uint32_t length = 0;
    if (type == kXdfText) {
        uint16_t word = 0;
        if (const char* error = ReadRaw(&word, sizeof word)) return error;
        length = word;
    } else if (const char* error = ReadRaw(&length, sizeof length)) {
        return error;
    }
    const uint32_t take = std::min(length, size - 1);
    if (const char* error = ReadRaw(buffer, take)) {
        buffer[0] = '\0';
        return error;
    }
    buffer[take] = '\0';
    // Past the rest of the record and its padding byte.
    const uint64_t rest = uint64_t{length} - take + (length & 1);
    if (rest > 0 && SeekRel(static_cast<int64_t>(rest)) < 0) return FileErrorText(kFileUnexpectedEnd);
    return nullptr;
}
