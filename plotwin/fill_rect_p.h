// A rectangle of a device context filled with a colour, for the diagram windows
// that paint areas of their own around or instead of the diagrams.
#pragma once

#include "platform/qt/dc.h"

#include <cstdint>

// Nothing for an empty rectangle; the brush is made and deleted for the fill.
inline void FillWith(win::DC& dc, const win::RECT& r, int32_t colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    const win::HGDIOBJ brush = dc.CreateSolidBrush(win::COLORREF(colour));
    dc.FillRect(r, brush);
    dc.DeleteObject(brush);
}
