// The shared-block list of a container.
#include "datafiles/xdf_object_list.h"

#include "core/arrays/arry_buf.h"

void XdfObjectList::Reset(Mode newMode) {
    if (mode == kReading) {
        for (Item& item : items) ArryBuf::ReleaseData(item.block);
    }
    items.clear();
    mode = newMode;
}
