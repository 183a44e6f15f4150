// "Bildbearbeitung speichern unter..." twice under a real X server: the second
// file dialog shows the first name; a person who types another name over it
// gets a second file, and each save asks for the description first.
#include "real_program_fixture.h"

#include <QFile>
#include <QThread>

namespace {

bool WaitForFile(const QString& path) {
    for (int i = 0; i < 50 && !QFile::exists(path); ++i)
        QThread::msleep(100);
    return QFile::exists(path);
}

TEST_F(RealProgramTest, SaveAsTakesTheNameTypedOverThePresetOne) {
    const QString first = session.Home() + "/eins.dim", second = session.Home() + "/zwei.dim";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    SaveDimAs(first);
    ASSERT_TRUE(WaitForFile(first));
    SaveDimAs(second);
    EXPECT_TRUE(WaitForFile(second));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
