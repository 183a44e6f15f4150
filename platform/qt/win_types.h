// The window layer's basic types with the one place where RECT (exclusive right and
// bottom) and Qt's inclusive rectangles are converted.
#pragma once

#include "platform/base/win_types.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace win {

inline RECT RectFromQRect(const QRect& r) {
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
inline QRect QRectFromRect(const RECT& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace win
