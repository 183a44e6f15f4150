// The help keys of the program over its windows: a window that answers a
// help key itself is the only one that answers it.
#include "docwin/cmd_frame.h"
#include "docwin/cmd_text_view.h"
#include "platform/qt/dialog_template.h"
#include "platform/testing/test_driver.h"
#include "shell/app/velquo_app.h"
#include "shell/client/client_windows.h"
#include "support/shell/shell_fixture.h"
#include "uikit/dialogs/hdialog.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class HelpKeysTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        VelquoApp::InstallHelpKeys(frame.get());
        SetHelpOpenerForTesting([this](const QString& page) {
            pages.push_back(QFileInfo(page).fileName());
            return true;
        });
    }
    void TearDown() override {
        SetHelpOpenerForTesting(nullptr);
        VelquoApp::InstallHelpKeys(nullptr);
        ShellTest::TearDown();
    }
    QStringList pages;
};

constexpr int kHelpTemplate = 9301;
constexpr int kHelpEdit = 101;
void RegisterHelpTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    win::DialogTemplate t;
    t.id = kHelpTemplate;
    t.caption = "Mit Hilfe";
    t.cx = 120;
    t.cy = 60;
    t.controls = {
        {kHelpEdit, win::ControlKind::Edit, "", 5, 5, 100, 12, win::WS_TABSTOP, {}},
        {win::IDOK, win::ControlKind::Button, "OK", 5, 30, 40, 14, win::BS_DEFPUSHBUTTON, {}}};
    win::RegisterDialogTemplate(t);
}
} // namespace

// Where a window answers a help key itself, its answer is the only one: the
// command window's Ctrl+F1 opens the page of the word at the caret once, and a
// dialog's F1 its own page without the contents over it.
TEST_F(HelpKeysTest, HelpKeysThatAWindowAnswersItselfAreAnsweredOnce) {
    QTemporaryDir folder;
    for (const char* name : {"index.html", "kw-sqrt.html", "7684.html", "6100.html"}) {
        QFile f(folder.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetHelpFolderForTesting(folder.path());
    CmdFrame* command = EnsureCommandWindow(client);
    ASSERT_NE(command, nullptr);
    client->Windows().ActivateWindow(command);
    QWidget* edit = command->Edit();
    for (const QChar c : QStringLiteral("?SQRT")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
    QTest::keyClick(edit, Qt::Key_F1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"kw-sqrt.html"});
    // On the prompt's question mark: the window's own page.
    pages.clear();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_F1, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"7684.html"});

    RegisterHelpTemplate();
    HDialog dialog(frame.get(), HDialogDef{6100, kHelpTemplate, nullptr, nullptr});
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(win::SW_SHOW);
    win::TestDriver::Focus(dialog, kHelpEdit);
    pages.clear();
    QTest::keyClick(dialog.Widget()->focusWidget(), Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_EQ(pages, QStringList{"6100.html"});
    dialog.Destroy(0);
    SetHelpFolderForTesting(QString());
}
