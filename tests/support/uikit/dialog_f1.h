// F1 in a dialog, pressed as a person does while the dialog stands: the key
// goes to the dialog's focused control, then the dialog is cancelled.
#pragma once

#include "platform/qt/window.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>

// Presses F1 in the next dialog that `driver` runs and cancels it; its
// caption goes into `title`.
inline void PressF1InNextDialog(win::TestDriver& driver, std::string& title) {
    driver.OnNextModal([&title](win::Window& dialog) {
        title = dialog.GetWindowText();
        QWidget* w = dialog.Widget();
        QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(focus, Qt::Key_F1);
        win::TestDriver::ReleaseModifiers();
        QApplication::processEvents();
        win::TestDriver::Click(dialog, win::IDCANCEL);
    });
}
