// F1 in the dialogs of the main window's menu, pressed as a person does while
// the dialog stands: each asks for a topic of its own, and the topic opens a
// page of the help (with its part, when it names one), not the contents.
#include "support/shell/dset_test_support.h"
#include "support/shell/missing_help_page.h"
#include "support/uikit/help_topic_recorder.h"

#include "platform/testing/test_driver.h"
#include "uikit/dialogs/help_pages.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

struct DialogRow {
    const char* name;
    int command;          // the menu command that opens the dialog
    const char* expected; // the page (and part) the topic opens; null: any but the contents
};

class DialogHelpTest : public DataSetTest, public ::testing::WithParamInterface<DialogRow> {};

TEST_P(DialogHelpTest, F1InTheDialogOpensItsTopic) {
    const DialogRow& row = GetParam();
    // Two sets of a curve, so that every command of the data sets has its dialog.
    MakeSets(2);
    for (int32_t n = 0; n < 2; ++n) {
        Store(client->At(n)->X, {1, 2, 3, 4, 5, 6});
        Store(client->At(n)->Y, {1, 4, 9, 16, 25, 36});
        client->At(n)->noZ = 1;
    }
    HelpTopicRecorder help;
    win::TestDriver driver;
    std::string title;
    driver.OnNextModal([&](win::Window& dialog) {
        title = dialog.GetWindowText();
        QWidget* w = dialog.Widget();
        QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(focus, Qt::Key_F1);
        win::TestDriver::ReleaseModifiers();
        QApplication::processEvents();
        win::TestDriver::Click(dialog, win::IDCANCEL);
    });
    frame->Send(win::WM_COMMAND, win::WPARAM(row.command), 0);
    QApplication::processEvents();
    EXPECT_EQ(driver.ModalRuns(), 1);
    ASSERT_EQ(help.topics.size(), 1u) << title;
    const uintptr_t topic = help.topics[0];
    EXPECT_EQ(MissingHelpPage(QString::number(qulonglong(topic))), "")
        << title << ": topic " << topic;
    const QString page = HelpTopicPage(QString::number(qulonglong(topic)));
    EXPECT_FALSE(page.endsWith(QStringLiteral("/index.html"))) << title;
    if (row.expected)
        EXPECT_TRUE(page.endsWith(QLatin1Char('/') + QString::fromLatin1(row.expected)))
            << title << ": " << page.toStdString();
}

const DialogRow kRows[] = {
    {"AktiverDatensatz", 7185, "datensatzverwaltung.html#auswahl"},
    {"Mittelwert", 7131, nullptr},
    {"Medianfilter", 7132, nullptr},
    {"SavitzkyGolay", 7133, nullptr},
    {"XPlusConst", 7387, "datensatzverwaltung.html#transformationen"},
    {"YMalConst", 7393, "datensatzverwaltung.html#transformationen"},
    {"DatensaetzeLoeschen", 7190, "datensatzverwaltung.html"},
};

INSTANTIATE_TEST_SUITE_P(MainMenu, DialogHelpTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DialogRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
