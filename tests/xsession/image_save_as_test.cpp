// "Bildbearbeitung speichern unter..." twice under a real X server: the second
// file dialog shows the first name; a person who types another name over it
// gets a second file, and each save asks for the description first.
#include "real_program_fixture.h"

#include <QFile>
#include <QThread>

namespace {

// Opens "Datei > Bildbearbeitung speichern unter..." until its dialog shows.
QString OpenSaveAs(XSession& session) {
    QString dialog;
    for (int i = 0; i < 20 && dialog.isEmpty(); ++i) {
        session.FocusMain();
        session.Keys({"alt+d"});
        session.Keys({"u"});
        dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 1000);
    }
    return dialog;
}

// The name typed over the field's text, Return; then the description dialog
// is left with Tab and Return (its OK).
void SaveAs(XSession& session, const QString& path) {
    ASSERT_FALSE(OpenSaveAs(session).isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(path));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern \\("));
    ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung speichern:").isEmpty());
    ASSERT_TRUE(session.Keys({"Tab"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
}

bool WaitForFile(const QString& path) {
    for (int i = 0; i < 50 && !QFile::exists(path); ++i)
        QThread::msleep(100);
    return QFile::exists(path);
}

TEST_F(RealProgramTest, SaveAsTakesTheNameTypedOverThePresetOne) {
    const QString first = session.Home() + "/eins.dim", second = session.Home() + "/zwei.dim";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    SaveAs(session, first);
    ASSERT_TRUE(WaitForFile(first));
    SaveAs(session, second);
    EXPECT_TRUE(WaitForFile(second));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
