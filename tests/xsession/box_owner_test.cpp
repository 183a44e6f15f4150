// Which image window has the keys after a box it asked for, under a real X
// server: with five image windows and the fifth in front, the description box
// of a *.dim save (saved, or cancelled) closes back to the fifth, so that the
// next key acts on it and not on the first.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

class BoxOwnerTest : public RealProgramTest {
protected:
    // The caption of the information box that the key i opens: it names the
    // image window that has the keys ("Info: Bild 5", or its *.dim name). The
    // key goes to whatever window the program left active; only when no box
    // shows is the main window given the keys through the window manager.
    QString ActiveImageWindow() {
        QString box;
        const QDeadlineTimer deadline(10000);
        for (bool first = true; box.isEmpty() && !deadline.hasExpired(); first = false) {
            if (!first) {
                EXPECT_TRUE(session.FocusMain());
            }
            EXPECT_TRUE(session.Keys({"i"}));
            box = session.WaitForWindow("^Info: ", 1500);
        }
        if (box.isEmpty()) return {};
        const QString caption = session.WindowName(box);
        EXPECT_TRUE(session.Keys({"Escape"}));
        EXPECT_TRUE(session.WaitUntilGone("^Info: "));
        return caption;
    }

    // "Datei > Bildbearbeitung speichern unter..." with `path`; the
    // description box that follows is left with OK or, without `keep`, with
    // Abbrechen (which ends the save).
    void SaveDim(const QString& path, bool keep) {
        QString dialog;
        for (int i = 0; i < 20 && dialog.isEmpty(); ++i) {
            session.Keys({"alt+d"});
            session.Keys({"u"});
            dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 1000);
        }
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern \\("));
        ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung speichern:").isEmpty());
        if (keep) {
            ASSERT_TRUE(session.Keys({"Tab"}));
            ASSERT_TRUE(session.Keys({"Return"}));
        } else {
            ASSERT_TRUE(session.Keys({"Escape"}));
        }
        ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
    }
};

TEST_F(BoxOwnerTest, TheDescriptionBoxOfASaveClosesBackToTheWindowThatAsked) {
    Start();
    CloseDataSetManager();
    // "Fenster > Bildbearbeitungsfenster" by its key, five times.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
        QThread::msleep(300);
    }
    ASSERT_EQ(ActiveImageWindow(), "Info: Bild 5") << ShownWindows();

    // A save cancelled in its description box: nothing written, Bild 5 keeps
    // the keys.
    const QString path = session.Home() + "/fuenf.dim";
    SaveDim(path, false);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ActiveImageWindow(), "Info: Bild 5") << ShownWindows();

    // The save done: the window, now named after its file, still has them.
    SaveDim(path, true);
    EXPECT_TRUE(XSession::WaitForFile(path));
    EXPECT_EQ(ActiveImageWindow(), "Info: fuenf.dim") << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
