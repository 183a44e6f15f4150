// What the sources of the grid control share.
#pragma once

#include "platform/base/win_constants.h"
#include "platform/base/win_types.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

// Moves the focus from the grid to the next (or previous) tab stop of its dialog
// (wParam the control); posted, so that the key that asked for it is done first.
inline constexpr win::UINT WM_GRIDNEXTCTL = win::WM_USER + 472;

// The widget of the cell area and of the drawn parts: it paints through its
// owner, tracks the mouse (for the cursor shapes) and takes the focus only when
// asked to.
class GridPaintWidget : public QWidget {
public:
    using PaintFn = std::function<void(QPainter&, const QRect&)>;
    GridPaintWidget(QWidget* parent, Qt::FocusPolicy focus, PaintFn paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setFocusPolicy(focus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        paint_(p, e->rect());
    }

private:
    PaintFn paint_;
};
