// NewStr, the program's growable string, which can also hold a packed list of
// strings.
#pragma once

#include <cstdarg>
#include <cstdint>

// A character buffer with an int32 link field in front of the text. The buffer is
// one allocation of 4 + capacity bytes; `data` points behind the link field. For a
// plain string the link is 0. A string list packs several elements into the same
// buffer: each element is an int32 link followed by its terminated text, the link
// being the distance to the next element's link field in units of 4 bytes (0 for
// the last element). Every growing operation allocates exactly the capacity stated
// for it; there is no doubling.
class NewStr {
public:
    // No buffer.
    NewStr() = default;
    // An empty text in a buffer of capacity n + 1.
    explicit NewStr(uint32_t n);
    ~NewStr();

    // Copying copies the whole buffer (list included, same capacity); moving takes
    // the buffer over and leaves the source without one.
    NewStr(const NewStr& other);
    NewStr(NewStr&& other) noexcept;
    NewStr& operator=(const NewStr& other);
    NewStr& operator=(NewStr&& other) noexcept;

    // Capacity = length + 1; a null text gives an empty text of capacity 1.
    static NewStr NewStrCopy(const char* text);
    static NewStr NewStrCopy2(const char* text) { return NewStrCopy(text); }
    // The formatting constructors format with the printf conventions (numbers in
    // the "C" locale) into a buffer of the stated capacity; text that does not fit
    // is cut, never written beyond the buffer.
    // Capacity = length of format + 14.
    static NewStr NewStrFmtU(const char* format, uint32_t value);
    // NewStrFmtU with the count, then PluralSelect on the whole text.
    static NewStr NewStrPlural(const char* format, uint32_t count, char delimiter = '|');

    // The text, null when there is no buffer.
    char* Data() { return data; }
    const char* Data() const { return data; }
    // The text, "" when there is no buffer.
    const char* Text() const { return data ? data : ""; }
    uint32_t Capacity() const { return capacity; }
    // Length of the first text; 0 without a buffer.
    int32_t Length() const;
    bool IsEmpty() const { return !data || !*data; }
    // The buffer's link field (0 for a plain string or without a buffer).
    int32_t Link() const;

    // Assignment: each reuses the buffer when the new text fits, else frees it and
    // allocates the stated capacity (the old text is not kept).
    // Reallocates to length + 1 when needed; a null text empties the text.
    void Assign(const char* text);
    // Reallocates to n + 1 when needed, copies at most n characters; null: no change.
    void AssignN(const char* text, int32_t n);
    // Reallocates to length + extra + 1 when needed; a null text empties the text.
    void AssignReserve(const char* text, int32_t extra);
    void AssignFmtU(const char* format, uint32_t value);
    void AssignFmtD(const char* format, double value);
    void AssignFmtV(int32_t extra, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AssignFmtVA(int32_t extra, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // When n is not below the capacity: an empty buffer of capacity n + 1.
    void ReserveDiscard(int32_t n);
    // Frees the own buffer and takes the other's; the other is left without one.
    void MoveFrom(NewStr& other);
    // Frees the own buffer and copies the other's whole buffer (list included).
    void CopyFrom(const NewStr& other);
    // Frees the buffer (no buffer afterwards).
    void Free();
    // Hands the buffer to the caller, who frees it with FreeDetached.
    char* Detach();
    // Frees a buffer handed out by Detach (from its link field).
    static void FreeDetached(char* detached);

    // Appending, behind the first text (pos = its length).
    // Appends min(n, length of text) characters; a null text changes nothing.
    void AppendN(const char* text, int32_t n);
    void Append(const char* text);
    void AppendFmtS(const char* format, const char* text);
    void AppendFmtU(const char* format, uint32_t value);
    void AppendFmtD(const char* format, double value);
    void AppendFmtV(int32_t extra, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AppendFmtVA(int32_t extra, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // AppendFmtU, then PluralSelect on the appended part only.
    void AppendPlural(const char* format, uint32_t count, char delimiter = '|');

    // String lists.
    // Links a new element holding the text behind the last element; a buffer that
    // is too small is replaced by one of capacity (list size + 1 + extra). Without
    // a buffer the text becomes the first element.
    void AppendItem(const char* text, int32_t extra = 0);
    // Appends all elements of another list (given by its data pointer).
    void AppendList(const char* list);
    // Frees the own buffer and copies the whole list (capacity = its size).
    void AssignList(const char* list);
    // The text of element n (from 0), null when there is none.
    char* ItemAt(int32_t n);
    const char* ItemAt(int32_t n) const;

private:
    // Allocates a fresh buffer of the capacity with link 0 and an empty text; the
    // old buffer is freed.
    void Allocate(uint32_t newCapacity);
    // When n is not below the capacity: a new buffer of capacity max(n, length) + 1
    // with a copy of the first text only (further list elements are dropped).
    void ReserveAtLeast(int64_t n);
    // True when the address lies inside the own buffer (link field included).
    bool Holds(const char* text) const;
    // Gives up a list held in the buffer when the first text is about to grow to
    // `length` characters and would run into the second element.
    void ClaimFirst(int64_t length);
    // Formats into the buffer from `at`, bounded by the capacity.
    int32_t FormatAt(int32_t at, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    int32_t FormatAt(int32_t at, const char* format, ...) __attribute__((format(printf, 3, 4)));

    char* data = nullptr;
    uint32_t capacity = 0;
};

// The number of elements of a string list given by its data pointer (0 for null);
// `lastLink` receives the address of the last element's link field.
int32_t StrListCount(const char* list, const char** lastLink = nullptr);
// The byte size of the whole list from the first link field to the last
// terminator inclusive (0 for null).
int32_t StrListSize(const char* list);
// For lists read from outside (files, the clipboard): the size of the list that
// starts with its first link field at `block`, or -1 when its links or texts do
// not lie wholly inside the `available` bytes.
int64_t StrListCheckedSize(const char* block, int64_t available);
// The link value of an element whose text has `length` characters: the next link
// field starts at the first 4-byte boundary after the terminator.
constexpr int32_t StrListLink(int32_t length) {
    return (length + 4) / 4 + 1;
}
