// Keys and typing as the keyboard sends them to the editor windows' control.
#pragma once

#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>

// A key pressed and released; held modifiers are let go afterwards.
inline void EditorKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    if (modifiers != Qt::NoModifier) win::TestDriver::ReleaseModifiers();
}

// Types program text key by key; "\n" is the Enter key.
inline void EditorType(QWidget* target, const std::string& text) {
    for (const QChar c : win::ToQString(text)) {
        if (c == QLatin1Char('\n'))
            EditorKey(target, Qt::Key_Return);
        else
            EditorKey(target, 0, Qt::NoModifier, QString(c));
    }
}
