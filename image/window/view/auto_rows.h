// Input rows of the image window's option dialogs: a number bound to a variable
// with its range, shown disabled when the row does not apply.
#pragma once

#include "uikit/dialogs/auto_dialogs.h"

inline AutoItem IntItem(int32_t* v, int32_t min, int32_t max, int id, bool enabled = true) {
    AutoItem item;
    AutoItem::InitInt(item, v, min, max, enabled ? id : -id);
    return item;
}
inline AutoItem DblItem(double* v, double min, double max, int id, bool enabled = true) {
    AutoItem item;
    AutoItem::InitDouble(item, v, min, max, enabled ? id : -id);
    return item;
}
