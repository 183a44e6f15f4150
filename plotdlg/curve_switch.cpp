// Switching the curve a dialog edits.
#include "plotdlg/curve_switch.h"

#include "plotdlg/diagram_lists.h"

bool SwitchListedCurve(CrvList& list, int32_t shown, const std::function<bool()>& store) {
    const int32_t chosen = list.GetCurValue();
    if (chosen == shown) return false;
    // The store step reports its errors with the curve shown so far selected.
    list.SelectValue(shown);
    if (!store()) return false;
    list.SelectValue(chosen);
    return true;
}
