// The record of a drag of data sets out of a data-set list, as the windows it is
// dropped on read it: the drop codes, the receivers' answers and the record.
#pragma once

#include "uikit/controls/index_list.h"

#include <cstdint>

// The query, drop, copy and paste codes of a data-set drag (wParam 0 .. 3).
enum : int32_t { kDropQuery = 0, kDropTake = 1, kDropCopy = 2, kDropPaste = 3 };
// A receiver's "no, and ask nobody else".
inline constexpr int32_t kDropRefused = 8;
// MK_CONTROL in the record's keys: the receiver refers to the data sets' arrays
// instead of copying them.
inline constexpr int32_t kDropKeyCtrl = 8;

// The record of the drag under way: the screen point, the data-set numbers and
// the mouse key flags of the drop.
struct DropRecord {
    int32_t x = 0;
    int32_t y = 0;
    IndexList sets;
    int32_t keys = 0;
};
