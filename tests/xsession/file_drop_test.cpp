// A text file dragged with the real mouse from another program's file list (as
// a file manager offers it, a text/uri-list through the X server's
// drag-and-drop protocol) onto the empty client area of velquo's main window:
// the file is imported into a new data set.
#include "real_program_fixture.h"

#include <QFile>

namespace {

TEST_F(RealProgramTest, ATextFileDroppedFromAFileListOnTheMainWindowIsImported) {
    const QString path = session.Home() + "/messung.txt";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1 2\r\n2 4\r\n3 6\r\n");
    }
    Start();
    const QString manager = session.WaitForWindow("^Datensatz [0-9]+:");
    ASSERT_FALSE(manager.isEmpty());
    DropFromFileList({path});

    // The import asks for the text's format and then for the target sets;
    // Return takes what each proposes.
    ASSERT_FALSE(session.WaitForWindow("^Datei im Textformat laden").isEmpty())
        << session.ProgramOutput().toStdString() << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datei im Textformat laden"));
    ASSERT_FALSE(session.WaitForWindow("^Datensatzauswahl").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Datensatzauswahl"));

    ASSERT_TRUE(session.FocusMain());
    OpenCommandWindow();
    // Return in the set choice takes its proposal, the current set 1, without
    // overwriting: a new set 1 is inserted there and holds the file's columns.
    EXPECT_EQ(AnswersOf({"?X1", "?Y1"}), (QStringList{"1 2 3", "2 4 6"}));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
