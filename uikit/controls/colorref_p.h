// The one conversion of the kit's COLORREF values (0x00BBGGRR) into Qt colours,
// shared by the colour controls, the colour dialog and the drag lists.
#pragma once

#include <QColor>

#include <cstdint>

inline QColor QColorFromRef(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
