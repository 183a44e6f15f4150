// The text record of document windows.
#include "docwin/text_record.h"

#include <algorithm>
#include <cstring>

namespace TextRecord {

// Converts between a window's text with its selection and the stored bytes of a text record.
// FromWindowText puts the header before the text and a zero after it; ToWindowText reads such a
// blob, or one of bare text, telling them apart by the leading tag.
std::vector<uint8_t> FromWindowText(const std::string& text, int32_t selStart, int32_t selEnd) {
    TextRecordHeader header;
    header.selStart = selStart;
    header.selEnd = selEnd;
    std::vector<uint8_t> blob(sizeof header + text.size() + 1, 0);
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, text.data(), text.size());
    return blob;
}

WindowText ToWindowText(const uint8_t* blob, size_t size) {
    WindowText out;
    if (!blob) return out;
    uint16_t tag = 0;
    // Below four bytes there is no room for tag and length, so the blob counts as bare text.
    if (size >= 4) std::memcpy(&tag, blob, sizeof tag);
    size_t start = 0;
    if (tag == TextRecordHeader::kTag) {
        uint16_t length = 0;
        std::memcpy(&length, blob + 2, sizeof length);
        // A header longer than the blob leaves no text rather than reading past it.
        start = std::min<size_t>(length, size);
        if (start >= 16) {
            std::memcpy(&out.selStart, blob + 8, sizeof out.selStart);
            std::memcpy(&out.selEnd, blob + 12, sizeof out.selEnd);
        }
        if (start > 35) {
            out.hasPageSetup = true;
            std::memcpy(out.pageSetup, blob + 16, sizeof out.pageSetup);
        }
    }
    const auto* first = reinterpret_cast<const char*>(blob) + start;
    const size_t available = size - start;
    // Stops at the first zero or at the blob's end, so unterminated text is read whole.
    out.text.assign(first, strnlen(first, available));
    if (tag != TextRecordHeader::kTag) {
        out.selStart = out.selEnd = int32_t(out.text.size());
    }
    return out;
}

} // namespace TextRecord
