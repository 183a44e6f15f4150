// Dialogs that edit one curve at a time, chosen in their curve list.
#pragma once

#include <cstdint>
#include <functional>

class CrvList;

// The user chose another curve in `list` while the dialog shows curve `shown`:
// the list returns to `shown` while `store` saves it, and stays there when that
// fails. True when the chosen curve is selected again and is to be loaded.
bool SwitchListedCurve(CrvList& list, int32_t shown, const std::function<bool()>& store);
