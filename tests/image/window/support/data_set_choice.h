// Answers the client's data-set choice the way a user does: the row clicked in
// its list, then OK.
#pragma once

#include "docwin/dset_dialogs.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"
#include "platform/testing/test_driver.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

// Picks row `row` of the data-set choice of the next modal dialog and notes its
// caption.
inline void PickSet(win::TestDriver& driver, int row, std::string* caption) {
    driver.OnNextModal([row, caption](win::Window& dialog) {
        *caption = dialog.GetWindowText();
        auto* list = dynamic_cast<win::ListBox*>(
            static_cast<win::Dialog&>(dialog).GetDlgItem(IDC_DSET_LIST));
        ASSERT_NE(list, nullptr);
        QListWidget* w = list->List();
        QTest::mouseClick(w->viewport(), Qt::LeftButton, {},
                          w->visualItemRect(w->item(row)).center());
        win::TestDriver::Click(dialog, win::IDOK);
    });
}
