// The text record of document windows in projects (blob record type 32): an
// optional 36-byte header with the selection and a page setup, then the text.
// The command window writes its plain text with a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct TextRecordHeader {
    static constexpr uint16_t kTag = 14511;
    static constexpr uint16_t kLength = 36;

    uint16_t tag = kTag;
    uint16_t length = kLength;
    uint32_t richText = 0;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    // Top, left, bottom and right margin, then the unit flags.
    int32_t pageSetup[5] = {};
};
#pragma pack(pop)
static_assert(sizeof(TextRecordHeader) == 36);
static_assert(offsetof(TextRecordHeader, richText) == 4);
static_assert(offsetof(TextRecordHeader, selStart) == 8);
static_assert(offsetof(TextRecordHeader, selEnd) == 12);
static_assert(offsetof(TextRecordHeader, pageSetup) == 16);

// What a text record gives back to a window.
struct WindowText {
    std::string text;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    bool hasPageSetup = false;
    int32_t pageSetup[5] = {};
};

namespace TextRecord {

// The record of a plain window text with its selection and a page setup of zeros.
std::vector<uint8_t> FromWindowText(const std::string& text, int32_t selStart, int32_t selEnd);
// The window text of a record. Without a header the whole blob is the text and
// the caret goes to its last character.
WindowText ToWindowText(const uint8_t* blob, size_t size);

} // namespace TextRecord
