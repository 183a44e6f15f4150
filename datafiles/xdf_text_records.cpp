// Text records of the XDF container: a length word (uint16 for type 1, uint32 for
// other types), the bytes, and a padding byte 0 after an odd length; string lists
// and file names are stored in the same form.
#include "datafiles/xdf_container.h"

#include "core/strings/new_str.h"
#include "datafiles/file_errors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The type under which a string list is handed to WriteSizedRecord: it is stored
// as type 31 with its leading link word moved behind the texts.
constexpr uint16_t kStringListWriteType = 30001;

// Entry ids of file-name text records; the low bit is the caller's flag.
constexpr uint16_t kFileNameId = 33056;
constexpr uint16_t kFileNameFlagId = 33057;

const char* const kNoFileNameText = "Dateinamenseintrag nicht gefunden!";

// The stored form of the empty string list: link word 0 and an empty text.
constexpr char kEmptyList[5] = {0, 0, 0, 0, 0};

} // namespace

const char* xdfile::WriteSizedRecord(const void* data, uint64_t length, uint16_t id,
                                     uint16_t type) {
    const bool shortLength = type == kXdfText;
    if (length > (shortLength ? 0xFFFFull : 0xFFFFFFFFull))
        return FileErrorText(kFileStringTooLong);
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
    if (const char* error = CompleteEntry(entry, list ? uint16_t{kXdfStringList} : type,
                                          wordSize + count + (count & 1))) {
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
    if (rest > 0 && SeekRel(static_cast<int64_t>(rest)) < 0)
        return FileErrorText(kFileUnexpectedEnd);
    return nullptr;
}

const char* xdfile::WriteFileName(const char* name, bool flag) {
    return WriteText(name, flag ? kFileNameFlagId : kFileNameId, kXdfText);
}

const char* xdfile::WriteStringList(const char* list, uint16_t id) {
    if (!list) return WriteSizedRecord(kEmptyList, sizeof kEmptyList, id, kStringListWriteType);
    // The list's buffer starts with the first element's link field.
    return WriteSizedRecord(list - 4, static_cast<uint64_t>(StrListSize(list)), id,
                            kStringListWriteType);
}

const char* xdfile::WriteStringList(const NewStr& list, uint16_t id) {
    return WriteStringList(list.Data(), id);
}

const char* xdfile::ReadString(int32_t n, NewStr& text) {
    return ReadStringRecord(n, text, kXdfText);
}

const char* xdfile::ReadStringList(int32_t n, NewStr& list) {
    return ReadStringRecord(n, list, kXdfStringList);
}

const char* xdfile::ReadStringRecord(int32_t n, NewStr& text, uint16_t type) {
    auto fail = [&text](int32_t code) {
        text.Assign("");
        return FileErrorText(code);
    };
    if (const char* error = SeekEntry(n, type)) {
        text.Assign("");
        return error;
    }
    uint32_t length = 0;
    if (const int32_t code = ReadLengthWord(type == kXdfText ? 2 : 4, &length)) return fail(code);
    // Room for the link word in front and a terminator behind, so that a record
    // without one still ends as a text.
    std::vector<char> buffer;
    try {
        buffer.assign(size_t{length} + 5, '\0');
    } catch (const std::bad_alloc&) {
        return fail(kFileArrayTooLarge);
    }
    char* body = buffer.data() + 4;
    if (const int32_t code = ReadRawCode(body, length)) return fail(code);
    if ((length & 1) && SeekRel(1) < 0) return fail(kFileUnexpectedEnd);

    if (type == kXdfStringList && length > 8 && strnlen(body, length - 4) < length - 4) {
        // The first element's link word was stored behind the texts.
        std::memcpy(buffer.data(), body + length - 4, 4);
        std::memset(body + length - 4, 0, 4);
        if (StrListCheckedSize(buffer.data(), int64_t{length}) >= 0) {
            text.AssignList(body);
            return nullptr;
        }
        // Links that lead outside the record: only the first text is trusted.
    }
    // A plain text in a fresh buffer: nothing of an earlier list may survive.
    const size_t textLength = std::min<size_t>(strnlen(body, length), INT32_MAX - 1);
    text.Free();
    text.AssignN(body, static_cast<int32_t>(textLength));
    return nullptr;
}

const char* xdfile::ReadFileName(int32_t n, NewStr& name, bool* flag) {
    if (const char* error = SeekEntry(n, kXdfText)) {
        name.Assign("");
        return error;
    }
    const uint16_t id = GetCurrentId();
    if (id != kFileNameId && id != kFileNameFlagId) {
        name.Assign("");
        return kNoFileNameText;
    }
    if (flag) *flag = id == kFileNameFlagId;
    return ReadStringRecord(-1, name, kXdfText);
}
