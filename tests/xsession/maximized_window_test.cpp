// A window opened by its key while another one fills the main window's area:
// the new one fills the area too, and is not left at its own size in the
// corner over the others' remains.
#include "real_program_fixture.h"

#include <QThread>

namespace {

TEST_F(RealProgramTest, AWindowOpenedWhileAnotherIsMaximizedFillsTheArea) {
    Start();
    CloseDataSetManager();
    const QString main = session.MainWindow();
    // A point of the empty area right and below of where a new editor's own
    // size ends; its colour before any window covers it.
    const XSession::Picture empty = session.Screenshot(main);
    ASSERT_GT(empty.width, 560);
    ASSERT_GT(empty.height, 400);
    const int x = empty.width - 30, y = empty.height - 60;
    const quint32 background = empty.At(x, y);

    OpenCommandWindow();
    RunLine("HANDLE DV = VIEW(1)");
    RunLine("DV.SHOW(3)");
    ASSERT_FALSE(session.WaitForWindow("^Velquo - \\[").isEmpty())
        << "no maximized window: " << session.ProgramOutput().toStdString();

    // "Fenster > Editorfenster" by its key.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+e"}));
    ASSERT_FALSE(session.WaitForWindow("^Velquo - \\[Editor").isEmpty())
        << session.ProgramOutput().toStdString();
    XSession::Picture shown;
    for (int i = 0; i < 30; ++i) {
        shown = session.Screenshot(main);
        if (shown.width == empty.width && shown.height == empty.height &&
            shown.At(x, y) != background)
            break;
        QThread::msleep(100);
    }
    ASSERT_EQ(shown.width, empty.width);
    ASSERT_EQ(shown.height, empty.height);
    EXPECT_NE(shown.At(x, y), background) << "the maximized editor leaves the area uncovered";
}

} // namespace
