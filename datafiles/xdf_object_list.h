// The list that connects array records of a container with shared array data
// blocks while the container is written or read.
#pragma once

#include <cstdint>
#include <vector>

class XdfObjectList {
public:
    enum Mode : int32_t { kReading = -1, kIdle = 0, kWriting = 1 };

    struct Item {
        // The data pointer of an array data block (ArryBuf). The item holds one
        // reference to it in either mode: while writing, a block freed and another
        // allocated at the same address could otherwise be taken for the stored one.
        char* block;
        // Ordinal of the array record among the type-13 records.
        int32_t ordinal;
    };

    XdfObjectList() = default;
    ~XdfObjectList() { Reset(kIdle); }
    XdfObjectList(const XdfObjectList&) = delete;
    XdfObjectList& operator=(const XdfObjectList&) = delete;

    // Empties the list, giving back the references its items hold, and sets the
    // mode.
    void Reset(Mode newMode);
    // Adds {block, ordinal} with a reference to the block, unless the ordinal is
    // already listed.
    void Add(char* block, int32_t ordinal);
    // The block listed under the ordinal, null when none is.
    char* Find(int32_t ordinal) const;

    Mode GetMode() const { return mode; }
    std::vector<Item>& Items() { return items; }
    const std::vector<Item>& Items() const { return items; }

private:
    std::vector<Item> items;
    Mode mode = kIdle;
};
