// Answers the program's next file dialog the way a user does: the filter chosen
// with the arrow keys in its type box, the name typed into the name field, then
// Enter.
#pragma once

#include "platform/testing/test_driver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// `filter` counts from 1 (0 leaves the type box as it is); the dialog's caption
// is added to `captions` when given.
inline void AnswerFileDialog(const std::string& path, int filter,
                             std::vector<std::string>* captions = nullptr) {
    win::TestDriver::OnQtModal([path, filter, captions](QWidget& w) {
        auto* dialog = qobject_cast<QFileDialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        if (captions) captions->push_back(dialog->windowTitle().toStdString());
        if (filter > 0) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 1; i < filter; ++i)
                QTest::keyClick(types, Qt::Key_Down);
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Typed into the focused name field, a name lets go of the file still
        // marked in the list (the real program does so for a person); the
        // dialog of a test may not have the focus yet, so the mark goes here.
        if (!edit->hasFocus())
            if (auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
                list->clearSelection();
        edit->setText(QString::fromStdString(path));
        QTest::keyClick(edit, Qt::Key_Return);
    });
}
