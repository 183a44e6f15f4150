// Reading and clicking the list of a list-selection dialog as a user sees it.
#pragma once

#include "platform/qt/controls.h"
#include "uikit/dialogs/selection_dialogs.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline std::vector<std::string> ListTexts(win::Window& dialog) {
    std::vector<std::string> out;
    if (auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(IDC_SEL_LIST)))
        for (int i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetString(i));
    return out;
}

// A click on a line of the list (Ctrl held adds to a multiple selection); twice
// is a double click.
inline void ClickEntry(win::Window& dialog, int row, Qt::KeyboardModifiers mods = Qt::NoModifier,
                       bool twice = false) {
    auto* list = dynamic_cast<win::ListBox*>(dialog.ChildWithId(IDC_SEL_LIST));
    ASSERT_NE(list, nullptr);
    QListWidget* widget = list->List();
    const QPoint at = widget->visualItemRect(widget->item(row)).center();
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, mods, at);
    if (twice) QTest::mouseDClick(widget->viewport(), Qt::LeftButton, mods, at);
}
