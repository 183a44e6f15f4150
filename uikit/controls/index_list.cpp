// IndexList.
#include "uikit/controls/index_list.h"

#include <algorithm>
#include <functional>

// Collects values in storage that is reused: Prepare resets the count but keeps the buffer, Append
// fills it, and At and Sort see only the counted part. Growth may move the buffer, so a pointer
// from Prepare or Data is valid only until then.
int32_t* IndexList::Prepare(int32_t n) {
    count = 0;
    if (n <= 0 && data.empty()) n = 10;
    if (n > 0 && static_cast<size_t>(n) > data.size()) data.resize(static_cast<size_t>(n), 0);
    return data.data();
}

void IndexList::Append(int32_t value) {
    if (static_cast<size_t>(count) >= data.size())
        data.resize(std::max<size_t>(10, data.size() * 2), 0);
    data[static_cast<size_t>(count++)] = value;
}

int32_t IndexList::At(int32_t i) const {
    return i >= 0 && i < count ? data[static_cast<size_t>(i)] : 0;
}

void IndexList::Sort(bool descending) {
    if (count < 2) return;
    if (descending)
        std::sort(data.begin(), data.begin() + count, std::greater<int32_t>());
    else
        std::sort(data.begin(), data.begin() + count);
}
