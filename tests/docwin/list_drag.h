// Dragging an entry of a data-set list with the mouse: a press on the entry, a
// move past the drag threshold, a move to a screen point and the release there.
#pragma once

#include "docwin/dset_list.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QWidget>

inline void DragListEntry(DListBox& list, int row, QPoint global) {
    QWidget* port = list.List()->viewport();
    const QPoint start = list.List()->visualItemRect(list.List()->item(row)).center();
    auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(6, 0), Qt::LeftButton);
    send(QEvent::MouseMove, port->mapFromGlobal(global), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, port->mapFromGlobal(global), Qt::NoButton);
    QApplication::processEvents();
}
