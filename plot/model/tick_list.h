// The tick values of an axis with their label and minor flags; also serves as the
// list of contour levels.
#pragma once

#include <cstdint>
#include <memory>

class Axis;

// Bits of TickEntry::flags.
enum : int32_t { kTickLabelled = 0x1, kTickMinor = 0x2 };

struct TickEntry {
    double value = 0;
    int32_t flags = 0;
};

// A fixed-capacity list: Reset allocates, Push fills until the capacity is used.
class TickList {
public:
    TickList() = default;
    TickList(const TickList&) = delete;
    TickList& operator=(const TickList&) = delete;

    // Frees the entries, zeroes the header and makes room for n entries (none for
    // n of 0 or less).
    void Reset(int32_t n);
    // Appends an entry; ignored when the list is full.
    void Push(double value, bool labelled, bool minor);
    // Orders the entries by value; NaN values go to the end either way.
    void Sort(bool descending);
    // Removes the entries that are not labelled.
    void KeepLabelled();
    // The position of entry i along the axis, as a fraction of its range.
    double FractionOf(int32_t i, const Axis& axis) const;

    int32_t Count() const { return count; }
    int32_t Capacity() const { return capacity; }
    const TickEntry& At(int32_t i) const { return entries[i]; }
    double ValueAt(int32_t i) const { return entries[i].value; }
    bool IsLabelled(int32_t i) const { return (entries[i].flags & kTickLabelled) != 0; }
    bool IsMinor(int32_t i) const { return (entries[i].flags & kTickMinor) != 0; }

    uint8_t minorLabels = 0; // the axis labels its minor ticks

private:
    int32_t count = 0;
    int32_t capacity = 0;
    std::unique_ptr<TickEntry[]> entries;
};
