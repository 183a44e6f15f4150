// The tick values of an axis with their label and minor flags.
#include "plot/model/tick_list.h"

#include "plot/model/axis.h"

#include <algorithm>
#include <cmath>

void TickList::Reset(int32_t n) {
    entries.reset();
    count = 0;
    capacity = 0;
    minorLabels = 0;
    if (n <= 0) return;
    entries = std::make_unique<TickEntry[]>(size_t(n));
    capacity = n;
}

void TickList::Push(double value, bool labelled, bool minor) {
    if (count >= capacity) return;
    entries[count].value = value;
    entries[count].flags = (labelled ? kTickLabelled : 0) | (minor ? kTickMinor : 0);
    ++count;
}

void TickList::Sort(bool descending) {
    if (count < 2) return;
    // NaN is placed after every number, which keeps the ordering strict and weak.
    auto before = [descending](const TickEntry& a, const TickEntry& b) {
        if (std::isnan(a.value)) return false;
        if (std::isnan(b.value)) return true;
        return descending ? a.value > b.value : a.value < b.value;
    };
    std::stable_sort(entries.get(), entries.get() + count, before);
}

void TickList::KeepLabelled() {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].flags & kTickLabelled) entries[kept++] = entries[i];
    }
    count = kept;
}

double TickList::FractionOf(int32_t i, const Axis& axis) const {
    return axis.ValueToFraction(entries[i].value);
}
