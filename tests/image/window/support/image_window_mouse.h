// Test helpers for image windows: a mouse drag over an image shown at 100 % from
// one array pixel to another (rows count from the bottom), and the image window
// opened after a given one.
#pragma once

#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "shell/client/velquo.h"
#include "shell/client/client_windows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>

namespace imagetest {

// Press at (x0, y0), one move to (x1, y1) with the left button held, release; the
// image has `height` rows.
inline void Drag(ImageWindow& view, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QWidget* w = view.AsWindow().Widget();
    const QPoint from(x0, height - 1 - y0), to(x1, height - 1 - y1);
    QTest::mousePress(w, Qt::LeftButton, keys, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, keys);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, keys, to);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The last image window of the client opened after `source`; null when none.
inline ImageWindow* WindowAfter(const Velquo& client, ImageWindow* source) {
    ImageWindow* found = nullptr;
    bool after = false;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(w)) {
            if (f->View() && after) found = f->View();
            if (f->View() == source) after = true;
        }
    return found;
}

} // namespace imagetest
