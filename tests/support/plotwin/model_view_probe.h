// What the tests of the fit and optics windows look at and do in a model view:
// the pixel of a plot point, whether the screen shows a palette colour there,
// and a rectangle dragged with the mouse. The test programs that include it
// compile model_view_probe.cpp too.
#pragma once

#include "plotwin/model_view.h"
#include "platform/testing/test_driver.h"

#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <cstdint>

// The pixel of the plot point (x, y) over the first X and Y axes.
QPoint PlotPixel(const DiagFitWin& view, double x, double y);

// Whether a pixel within two of the plot point (x, y) has the colour of palette
// entry `palette` on the grabbed screen image.
inline bool ShowsColour(const DiagFitWin& view, const QImage& img, double x, double y,
                        int32_t palette) {
    const QPoint p = PlotPixel(view, x, y);
    const OutputDevice& device = view;
    const win::COLORREF c = win::COLORREF(device.PaletteColor(palette));
    const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    const qreal ratio = img.devicePixelRatio();
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint at(int(p.x() * ratio) + dx, int(p.y() * ratio) + dy);
            if (img.valid(at) && img.pixel(at) == want) return true;
        }
    return false;
}

// Drags the left button from one pixel to another in four steps, with keys held.
inline void DragRectangle(DiagFitWin& view, QPoint from, QPoint to,
                          Qt::KeyboardModifiers keys = {}) {
    QWidget* w = view.Widget();
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, keys, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(w, from + (to - from) * i / 4);
    QTest::mouseRelease(w, Qt::LeftButton, keys, to);
    win::TestDriver::ReleaseModifiers();
}
