// Acting in the file-information dialog as a person does: a record of the
// listed file clicked with the mouse.
#pragma once

#include "datafiles/dialogs/file_info_dialog.h"
#include "platform/qt/app.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog.h"

#include <QListWidget>
#include <QTest>

#include <string>

namespace infochoice {

// Clicks the `nth` (1-based) listed record whose line begins with `prefix`
// (" Datensatz" for data sets); false when the list holds fewer. The dialog
// asks for its file once its loop runs, so waiting messages are let through
// first.
inline bool ClickRecord(win::Dialog& dialog, const std::string& prefix, int nth) {
    win::App::Instance().PumpWaitingMessages();
    auto* list = dialog.DlgItem<win::ListBox>(IDC_INFO_LIST);
    if (!list) return false;
    int row = -1, seen = 0;
    for (int i = 0; i < list->GetCount() && row < 0; ++i)
        if (list->GetString(i).rfind(prefix, 0) == 0 && ++seen == nth) row = i;
    if (row < 0) return false;
    QListWidget* l = list->List();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier,
                      l->visualItemRect(l->item(row)).center());
    return true;
}

} // namespace infochoice
