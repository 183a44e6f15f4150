// IndexList, the values of a multiple selection with a flag word, as list
// controls and list-selection dialogs hand them back.
#pragma once

#include <cstdint>
#include <vector>

class IndexList {
public:
    // Count 0 and room for at least n values (10 when n is 0 and there is no
    // storage yet); returns the data.
    int32_t* Prepare(int32_t n);
    // Appends a value (the storage grows as needed).
    void Append(int32_t value);
    // The i-th value; 0 when i is not below the count.
    int32_t At(int32_t i) const;
    // Ascending, or descending with the flag; nothing for fewer than two values.
    void Sort(bool descending);

    int32_t Count() const { return count; }
    int32_t* Data() { return data.data(); }
    int32_t Capacity() const { return static_cast<int32_t>(data.size()); }

    uint32_t flags = 0; // used by the list-selection dialog

private:
    std::vector<int32_t> data;
    int32_t count = 0;
};
