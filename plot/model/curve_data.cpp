// The reference-counted arrays of curves.
#include "plot/model/curve_data.h"

void CurveData::Release(CurveData* data) {
    if (!data) return;
    // A new object starts at refcount 0, so releasing it without an AddRef gives -1 and deletes it
    // too.
    if (--data->refcount <= 0) delete data;
}

bool CurveData::IsShared() const {
    return refcount > 1 || FirstBorrowed(-1) >= 0;
}

int32_t CurveData::FirstBorrowed(int32_t i) const {
    const int32_t from = i < 0 ? 0 : i;
    const int32_t to = i < 0 ? 2 : i;
    // An i of 3 or more fails k <= 2 at once, giving -1 without calling Slot.
    for (int32_t k = from; k <= to && k <= 2; ++k) {
        if (Slot(k) && !IsOwned(k)) return k;
    }
    return -1;
}
