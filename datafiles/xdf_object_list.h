// The list that connects array records of a container with shared array data
// blocks while the container is written or read.
#pragma once

#include <cstdint>
#include <vector>

class XdfObjectList {
public:
    enum Mode : int32_t { kReading = -1, kIdle = 0, kWriting = 1 };

    struct Item {
        // The data pointer of an array data block (ArryBuf); while reading, the
        // item holds one reference to it.
        char* block;
        // Ordinal of the array record among the type-13 records.
        int32_t ordinal;
    };

    XdfObjectList() = default;
    ~XdfObjectList() { Reset(kIdle); }
    XdfObjectList(const XdfObjectList&) = delete;
    XdfObjectList& operator=(const XdfObjectList&) = delete;

    // Empties the list, giving back the references a reading list holds, and sets
    // the mode.
    void Reset(Mode newMode);

    Mode GetMode() const { return mode; }
    std::vector<Item>& Items() { return items; }
    const std::vector<Item>& Items() const { return items; }

private:
    std::vector<Item> items;
    Mode mode = kIdle;
};
