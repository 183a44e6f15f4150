// Which image window has the keys after a box it asked for, under a real X
// server: with five image windows and the fifth in front, the description box
// of a *.dim save (saved, or cancelled) closes back to the fifth, so that the
// next key acts on it and not on the first.
#include "real_program_fixture.h"

#include <QFile>

namespace {

class BoxOwnerTest : public RealProgramTest {
protected:
    // The caption of the information box that the key i opens: it names the
    // image window that has the keys ("Info: Bild 5", or its *.dim name). The
    // key goes to whatever window the program left active.
    QString ActiveImageWindow() {
        EXPECT_TRUE(session.Keys({"i"}));
        const QString box = session.WaitForWindow("^Info: ", 60000);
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
        ASSERT_TRUE(session.Keys({"alt+d"}));
        ASSERT_TRUE(session.Keys({"u"}));
        const QString dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 60000);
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
    // "Fenster > Bildbearbeitungsfenster" by its key, five times as fast as
    // the keys go.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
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
