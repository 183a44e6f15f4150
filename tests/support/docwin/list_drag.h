// Dragging an entry of a data-set list with the mouse: a press on the entry, a
// move past the drag threshold, a move to a screen point and the release there.
#pragma once

#include "docwin/dset_list.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QWidget>

inline void DragListEntry(DListBox& list, int row, QPoint global,
                          Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QWidget* port = list.List()->viewport();
    const QPoint start = list.List()->visualItemRect(list.List()->item(row)).center();
    auto send = [port](QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), button, buttons, held);
        QApplication::sendEvent(port, &e);
    };
    // The keys are pressed once the drag is under way and held at the drop.
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, start + QPoint(6, 0), Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseMove, port->mapFromGlobal(global), Qt::LeftButton, keys);
    send(QEvent::MouseButtonRelease, port->mapFromGlobal(global), Qt::NoButton, keys);
    QApplication::processEvents();
}
