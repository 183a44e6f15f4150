// NewStr, the growable string with its packed string lists.
#include "core/strings/new_str.h"

#include "core/strings/c_locale.h"
#include "core/strings/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Keeps each string in one heap block, a four-byte link followed by the characters, with data
// pointing behind the link. Text writers first copy a source text or format that lies in their own
// buffer, then replace a block that is too small, then give up a list the longer first text would
// overrun, and only then write. Assigning discards the old text when it reallocates, while
// appending carries it over. List operations follow the links to the last element and join new
// ones there. Because links are relative distances, whole lists can be copied bytewise.
int32_t ReadLink(const char* field) {
    int32_t link;
    std::memcpy(&link, field, sizeof link);
    return link;
}

void WriteLink(char* field, int32_t link) {
    std::memcpy(field, &link, sizeof link);
}

int64_t TextLength(const char* text) {
    return text ? static_cast<int64_t>(std::strlen(text)) : 0;
}

// A new buffer of the capacity with link 0 and an empty text; returns its data
// pointer (behind the link field).
char* NewBlock(int64_t capacity) {
    // Leaves room for the terminator written below even when a capacity of 0 is asked for.
    if (capacity < 1) capacity = 1;
    // Capacities are stored in 32 bits, so a larger request has to fail here before it is
    // narrowed.
    if (capacity > int64_t{0xFFFFFFF0}) throw std::bad_alloc();
    char* block = new char[static_cast<size_t>(capacity) + 4];
    WriteLink(block, 0);
    block[4] = '\0';
    return block + 4;
}

void FreeBlock(char* data) {
    // The allocation starts at the link field, four bytes before data, and delete needs that
    // address.
    if (data) delete[](data - 4);
}

// The link field of the last element of a list and the list's element count. A
// link of 0 ends the list; a negative one (only in damaged data) ends it too.
const char* LastLinkField(const char* list, int32_t* count) {
    // The walk has no bound of its own, so the links must already be known to stay inside the
    // block; StrListCheckedSize tests that.
    const char* field = list - 4;
    int32_t n = 1;
    for (int32_t link = ReadLink(field); link > 0; link = ReadLink(field)) {
        field += static_cast<int64_t>(link) * 4;
        ++n;
    }
    if (count) *count = n;
    return field;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, copying, freeing

NewStr::NewStr(uint32_t n) {
    // Adding in 64 bits keeps the largest n from wrapping to capacity 0; NewBlock throws instead.
    data = NewBlock(int64_t{n} + 1);
    capacity = n + 1;
}

NewStr::~NewStr() {
    Free();
}

NewStr::NewStr(const NewStr& other) {
    CopyFrom(other);
}

NewStr::NewStr(NewStr&& other) noexcept : data(other.data), capacity(other.capacity) {
    other.data = nullptr;
    other.capacity = 0;
}

NewStr& NewStr::operator=(const NewStr& other) {
    CopyFrom(other);
    return *this;
}

NewStr& NewStr::operator=(NewStr&& other) noexcept {
    MoveFrom(other);
    return *this;
}

NewStr NewStr::NewStrCopy(const char* text) {
    NewStr result(static_cast<uint32_t>(TextLength(text)));
    // The capacity is the text length plus 1, so this copy brings the terminator along.
    if (text) std::memcpy(result.data, text, result.capacity);
    return result;
}

NewStr NewStr::NewStrFmtU(const char* format, uint32_t value) {
    // For "%u" the capacity becomes 2 + 13 + 1 = 16, enough for the ten digits of 4294967295.
    NewStr result(static_cast<uint32_t>(TextLength(format) + 13));
    result.FormatAt(0, format, value);
    return result;
}

NewStr NewStr::NewStrPlural(const char* format, uint32_t count, char delimiter) {
    NewStr result = NewStrFmtU(format, count);
    PluralSelect(result.data, count, delimiter);
    return result;
}

int32_t NewStr::Length() const {
    // The search stops at the capacity, so the result stays inside the buffer even if no
    // terminator is found.
    return data ? static_cast<int32_t>(strnlen(data, capacity)) : 0;
}

int32_t NewStr::Link() const {
    return data ? ReadLink(data - 4) : 0;
}

void NewStr::Allocate(uint32_t newCapacity) {
    // The new block is obtained before the old one is freed, so the object keeps its text if the
    // allocation throws.
    char* fresh = NewBlock(newCapacity);
    Free();
    data = fresh;
    capacity = std::max<uint32_t>(newCapacity, 1);
}

bool NewStr::Holds(const char* text) const {
    return data && text >= data - 4 && text < data + capacity;
}

void NewStr::ClaimFirst(int64_t length) {
    // The first text is about to reach `length` characters. When the buffer holds
    // a list and the text would run into the second element, the list is given up
    // (as growing the buffer does) instead of leaving a damaged one behind.
    const int32_t link = Link();
    // The second element's link field starts link * 4 - 4 bytes behind data. With link 3 that is 8
    // bytes: 7 characters and a terminator still fit, while 8 characters reset the link to 0 and
    // make the later elements unreachable.
    if (link > 0 && length + 1 > static_cast<int64_t>(link) * 4 - 4) WriteLink(data - 4, 0);
}

int32_t NewStr::FormatAt(int32_t at, const char* format, va_list args) {
    if (!data || at < 0 || static_cast<uint32_t>(at) >= capacity) return 0;
    const int64_t room = static_cast<int64_t>(capacity) - at;
    // Only a list needs this extra measuring pass, because ClaimFirst must know the final length
    // before the text is written. The arguments are copied since a va_list cannot be read twice.
    if (Link() > 0) {
        va_list measure;
        va_copy(measure, args);
        const int32_t full = CFormatV(nullptr, 0, format, measure);
        va_end(measure);
        // The clamp counts a failed measurement as 0 and a result that will be cut as ending at
        // the last usable character.
        ClaimFirst(at + std::clamp<int64_t>(full, 0, room - 1));
    }
    const int32_t full = CFormatV(data + at, static_cast<size_t>(room), format, args);
    // On failure the text before the write position survives and nothing is appended.
    if (full < 0) {
        data[at] = '\0';
        return 0;
    }
    // Reports the characters actually stored: with capacity 10 and at 4 the room is 6, so a result
    // of 9 characters returns 5.
    return static_cast<int32_t>(std::min<int64_t>(full, room - 1));
}

int32_t NewStr::FormatAt(int32_t at, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t written = FormatAt(at, format, args);
    va_end(args);
    return written;
}

// ---------------------------------------------------------------------------
// Assignment

void NewStr::Assign(const char* text) {
    if (!text) {
        // Only the text is emptied; the buffer and its link stay, so further list elements remain
        // reachable.
        if (data) data[0] = '\0';
        return;
    }
    AssignN(text, static_cast<int32_t>(std::strlen(text)));
    // AssignN reallocates to n + 1 when n is not below the capacity: the same rule.
}

void NewStr::AssignN(const char* text, int32_t n) {
    if (!text) return;
    if (n < 0) n = 0;
    std::string alias;
    // Allocate would free a text lying in this buffer, and memcpy must not overlap. The string is
    // declared outside the condition so that the copy lives until the end.
    if (Holds(text)) text = (alias = text).c_str();
    const int64_t count = static_cast<int64_t>(strnlen(text, static_cast<size_t>(n)));
    // The size follows n, not the characters found: "abc" with n = 10 and capacity 4 gets capacity
    // 11. Without a buffer the capacity is 0, so even n = 0 allocates and data is valid below.
    if (static_cast<int64_t>(n) >= capacity) Allocate(static_cast<uint32_t>(n + int64_t{1}));
    ClaimFirst(count);
    std::memcpy(data, text, static_cast<size_t>(count));
    data[count] = '\0';
}

void NewStr::AssignReserve(const char* text, int32_t extra) {
    if (!text) {
        if (data) data[0] = '\0';
        return;
    }
    std::string alias;
    if (Holds(text)) text = (alias = text).c_str();
    const int64_t length = TextLength(text);
    const int64_t needed = length + std::max(extra, 0);
    if (needed >= capacity) Allocate(static_cast<uint32_t>(needed + 1));
    ClaimFirst(length);
    std::memcpy(data, text, static_cast<size_t>(length) + 1);
}

void NewStr::AssignFmtU(const char* format, uint32_t value) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int64_t lengthOfFormat = TextLength(format);
    if (lengthOfFormat + 13 >= capacity) Allocate(static_cast<uint32_t>(lengthOfFormat + 14));
    FormatAt(0, format, value);
}

void NewStr::AssignFmtD(const char* format, double value) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int64_t lengthOfFormat = TextLength(format);
    // Long output is cut rather than grown for: 1e300 by "%f" needs over 300 characters, but a
    // buffer allocated here for it holds 62.
    if (lengthOfFormat + 60 >= capacity) Allocate(static_cast<uint32_t>(lengthOfFormat + 61));
    FormatAt(0, format, value);
}

void NewStr::AssignFmtV(int32_t extra, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AssignFmtVA(extra, format, args);
    va_end(args);
}

void NewStr::AssignFmtVA(int32_t extra, const char* format, va_list args) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int64_t needed = TextLength(format) + std::max(extra, 0);
    if (needed >= capacity) Allocate(static_cast<uint32_t>(needed + 1));
    FormatAt(0, format, args);
}

void NewStr::ReserveDiscard(int32_t n) {
    // When n already fits, nothing happens and the old text stays, so callers cannot rely on an
    // empty text afterwards.
    if (n >= 0 && static_cast<int64_t>(n) >= capacity)
        Allocate(static_cast<uint32_t>(n + int64_t{1}));
}

void NewStr::MoveFrom(NewStr& other) {
    // Moving onto itself would otherwise free the very buffer it is about to take.
    if (&other == this) return;
    Free();
    data = other.data;
    capacity = other.capacity;
    other.data = nullptr;
    other.capacity = 0;
}

void NewStr::CopyFrom(const NewStr& other) {
    if (&other == this) return;
    // Freeing comes first, so a source without a buffer, or a failing allocation, leaves this
    // object without one.
    Free();
    if (!other.data) return;
    char* fresh = NewBlock(other.capacity);
    std::memcpy(fresh - 4, other.data - 4, static_cast<size_t>(other.capacity) + 4);
    data = fresh;
    capacity = other.capacity;
}

void NewStr::Free() {
    FreeBlock(data);
    data = nullptr;
    capacity = 0;
}

char* NewStr::Detach() {
    char* detached = data;
    data = nullptr;
    capacity = 0;
    // Ownership passes to the caller here; the destructor no longer frees the block.
    return detached;
}

void NewStr::FreeDetached(char* detached) {
    FreeBlock(detached);
}

// ---------------------------------------------------------------------------
// Appending

void NewStr::ReserveAtLeast(int64_t n) {
    if (n < 0 || n < static_cast<int64_t>(capacity)) return;
    const int64_t length = Length();
    const int64_t newCapacity = std::max(n, length) + 1;
    char* fresh = NewBlock(newCapacity);
    // NewBlock has set the link to 0 and only the first text is copied, which turns a list into a
    // plain string.
    if (data) std::memcpy(fresh, data, static_cast<size_t>(length));
    fresh[length] = '\0';
    FreeBlock(data);
    data = fresh;
    capacity = static_cast<uint32_t>(newCapacity);
}

void NewStr::AppendN(const char* text, int32_t n) {
    if (!text) return;
    if (n < 0) n = 0;
    std::string alias;
    if (Holds(text)) text = (alias = text).c_str();
    const int64_t count = static_cast<int64_t>(strnlen(text, static_cast<size_t>(n)));
    const int64_t pos = Length();
    // Growth reserves for n although the test uses the real count: "ab" in capacity 3 plus "cd"
    // with n = 10 gives capacity 10 + 2 + 1 = 13.
    if (count + pos >= capacity) ReserveAtLeast(int64_t{n} + pos);
    ClaimFirst(pos + count);
    std::memcpy(data + pos, text, static_cast<size_t>(count));
    data[pos + count] = '\0';
}

void NewStr::Append(const char* text) {
    if (text) AppendN(text, static_cast<int32_t>(std::strlen(text)));
}

void NewStr::AppendFmtS(const char* format, const char* text) {
    if (!text) text = "";
    // Format and text may both lie in this buffer, so each needs its own copy before the block is
    // replaced.
    std::string aliasFormat, aliasText;
    if (Holds(format)) format = (aliasFormat = format).c_str();
    if (Holds(text)) text = (aliasText = text).c_str();
    const int32_t pos = Length();
    ReserveAtLeast(TextLength(format) + TextLength(text) + pos);
    FormatAt(pos, format, text);
}

void NewStr::AppendFmtU(const char* format, uint32_t value) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int32_t pos = Length();
    ReserveAtLeast(TextLength(format) + pos + 13);
    FormatAt(pos, format, value);
}

void NewStr::AppendFmtD(const char* format, double value) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int32_t pos = Length();
    ReserveAtLeast(TextLength(format) + pos + 60);
    FormatAt(pos, format, value);
}

void NewStr::AppendFmtV(int32_t extra, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFmtVA(extra, format, args);
    va_end(args);
}

void NewStr::AppendFmtVA(int32_t extra, const char* format, va_list args) {
    std::string alias;
    if (Holds(format)) format = (alias = format).c_str();
    const int32_t pos = Length();
    // Unlike AssignFmtVA this does not add the format's length, so extra has to cover the whole
    // appended output, literal characters included.
    ReserveAtLeast(int64_t{std::max(extra, 0)} + pos);
    FormatAt(pos, format, args);
}

void NewStr::AppendPlural(const char* format, uint32_t count, char delimiter) {
    const int32_t pos = Length();
    AppendFmtU(format, count);
    // The address is formed after AppendFmtU, which may have replaced the buffer; the offset stays
    // valid. Delimiters in the earlier text are left alone.
    PluralSelect(data + pos, count, delimiter);
}

// ---------------------------------------------------------------------------
// String lists

void NewStr::AppendItem(const char* text, int32_t extra) {
    if (!text) text = "";
    if (!data) {
        AssignReserve(text, extra);
        return;
    }
    std::string alias;
    if (Holds(text)) text = (alias = text).c_str();
    const int64_t added = TextLength(text);
    const char* last = LastLinkField(data, nullptr);
    // Positions are kept as offsets from the link field of the first element because the block may
    // be replaced below.
    const int64_t lastOffset = last - (data - 4);
    const int64_t lastLength = static_cast<int64_t>(std::strlen(last + 4));
    // A last text "ab" gives link (2 + 4) / 4 + 1 = 2, so the new element starts at byte 8. Adding
    // "xyz" makes a list of 8 + 4 + 3 + 1 = 16 bytes.
    const int32_t link = StrListLink(static_cast<int32_t>(lastLength));
    const int64_t newOffset = lastOffset + int64_t{link} * 4;
    const int64_t newSize = newOffset + 4 + added + 1;
    // The list size includes the first link field and the capacity does not, hence the 4
    // subtracted.
    if (newSize - 4 > capacity) {
        const int64_t newCapacity = newSize + 1 + std::max(extra, 0);
        char* fresh = NewBlock(newCapacity);
        std::memcpy(fresh - 4, data - 4, static_cast<size_t>(lastOffset + 4 + lastLength + 1));
        FreeBlock(data);
        data = fresh;
        capacity = static_cast<uint32_t>(newCapacity);
    }
    char* base = data - 4;
    const int64_t padFrom = lastOffset + 4 + lastLength + 1;
    // Clears the up to three bytes between the terminator and the next link field, which would
    // otherwise be left undefined.
    std::memset(base + padFrom, 0, static_cast<size_t>(newOffset - padFrom));
    WriteLink(base + lastOffset, link);
    WriteLink(base + newOffset, 0);
    std::memcpy(base + newOffset + 4, text, static_cast<size_t>(added) + 1);
}

void NewStr::AppendList(const char* list) {
    if (!list) return;
    // An empty plain string is replaced by the list, whereas AppendItem keeps it as an empty first
    // element.
    if (!data || (data[0] == '\0' && Link() == 0)) {
        AssignList(list);
        return;
    }
    NewStr alias;
    if (Holds(list)) {
        // A plain string copy would stop at the first terminator; this one takes the elements and
        // links too.
        alias.AssignList(list);
        list = alias.data;
    }
    const int64_t otherSize = StrListSize(list);
    const char* last = LastLinkField(data, nullptr);
    const int64_t lastOffset = last - (data - 4);
    const int64_t lastLength = static_cast<int64_t>(std::strlen(last + 4));
    const int32_t link = StrListLink(static_cast<int32_t>(lastLength));
    const int64_t newOffset = lastOffset + int64_t{link} * 4;
    const int64_t newSize = newOffset + otherSize;
    if (newSize - 4 > capacity) {
        char* fresh = NewBlock(newSize + 1);
        std::memcpy(fresh - 4, data - 4, static_cast<size_t>(lastOffset + 4 + lastLength + 1));
        FreeBlock(data);
        data = fresh;
        capacity = static_cast<uint32_t>(newSize + 1);
    }
    char* base = data - 4;
    const int64_t padFrom = lastOffset + 4 + lastLength + 1;
    std::memset(base + padFrom, 0, static_cast<size_t>(newOffset - padFrom));
    WriteLink(base + lastOffset, link);
    std::memcpy(base + newOffset, list - 4, static_cast<size_t>(otherSize));
}

void NewStr::AssignList(const char* list) {
    if (!list) {
        Free();
        return;
    }
    const int64_t size = StrListSize(list);
    // Copying before freeing allows the list to lie in this object's own buffer.
    char* fresh = NewBlock(size);
    std::memcpy(fresh - 4, list - 4, static_cast<size_t>(size));
    FreeBlock(data);
    data = fresh;
    capacity = static_cast<uint32_t>(size);
}

char* NewStr::ItemAt(int32_t n) {
    return const_cast<char*>(static_cast<const NewStr*>(this)->ItemAt(n));
}

const char* NewStr::ItemAt(int32_t n) const {
    if (!data || n < 0) return nullptr;
    const char* field = data - 4;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t link = ReadLink(field);
        // The chain ended before element n. For n = 0 no link is read, so the first text is
        // returned even when it is empty.
        if (link <= 0) return nullptr;
        field += static_cast<int64_t>(link) * 4;
    }
    return field + 4;
}

int32_t StrListCount(const char* list, const char** lastLink) {
    if (!list) {
        if (lastLink) *lastLink = nullptr;
        return 0;
    }
    int32_t count = 0;
    // Counting starts at 1, so a list holding just an empty text has one element.
    const char* last = LastLinkField(list, &count);
    if (lastLink) *lastLink = last;
    return count;
}

int32_t StrListSize(const char* list) {
    if (!list) return 0;
    const char* last = LastLinkField(list, nullptr);
    return static_cast<int32_t>((last - (list - 4)) + 4 +
                                static_cast<int64_t>(std::strlen(last + 4)) + 1);
}

int64_t StrListCheckedSize(const char* block, int64_t available) {
    // The smallest list takes 5 bytes, a link and the terminator of an empty text.
    if (!block || available < 5) return -1;
    int64_t offset = 0;
    for (;;) {
        if (offset + 4 > available) return -1;
        const int32_t link = ReadLink(block + offset);
        if (link < 0) return -1;
        if (link == 0) {
            const int64_t room = available - offset - 4;
            const void* end = std::memchr(block + offset + 4, '\0', static_cast<size_t>(room));
            if (!end) return -1;
            return static_cast<const char*>(end) - block + 1;
        }
        // The product is formed in 64 bits so that a huge link cannot overflow and pass the test.
        // Links are positive here, so each round advances by at least 4 bytes and the loop ends.
        const int64_t next = offset + int64_t{link} * 4;
        // The element's text must end before the next link field.
        if (next > available ||
            !std::memchr(block + offset + 4, '\0', static_cast<size_t>(next - offset - 4))) {
            return -1;
        }
        offset = next;
    }
}
