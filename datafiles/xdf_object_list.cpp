// The shared-block list of a container.
#include "datafiles/xdf_object_list.h"

#include "core/arrays/arry_buf.h"

// Keeps listed array blocks alive through one reference per item: Add takes it, Reset gives it
// back, and Find returns a borrowed pointer.
void XdfObjectList::Reset(Mode newMode) {
    for (Item& item : items)
        ArryBuf::ReleaseData(item.block);
    items.clear();
    mode = newMode;
}

void XdfObjectList::Add(char* block, int32_t ordinal) {
    if (!block || Find(ordinal)) return;
    char* held = nullptr;
    ArryBuf::AddRef(held, block);
    try {
        items.push_back(Item{held, ordinal});
    } catch (...) {
        // No item owns this reference when push_back fails, so Reset could not release it.
        ArryBuf::ReleaseData(held);
    }
}

char* XdfObjectList::Find(int32_t ordinal) const {
    for (const Item& item : items) {
        if (item.ordinal == ordinal) return item.block;
    }
    return nullptr;
}
