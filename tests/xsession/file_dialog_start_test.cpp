// Where the image window's file dialogs open under a real X server, for an
// image opened from a folder "data" below the home folder (where the program is
// started): the picture save ("Grafik") and the *.dim save open in that folder,
// the one with the image's name in its name field, the other with an empty
// field, and a bare name typed there names a file of that folder. At the next
// start (the settings kept from the first run) "Bildbearbeitungsdatei
// öffnen...", Strg+O of a new window and "Darks auswählen" open in that folder
// again, each with an empty name field.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdint>
#include <vector>

namespace {

// A small 16-bit FITS image.
bool WriteSmallFits(const QString& path) {
    return WriteFile(path, Fits16(8, 6, std::vector<uint16_t>(8 * 6, 0x1010), false));
}

class FileDialogStartTest : public RealProgramTest {
protected:
    // The text of the name field of the file dialog that has the keys (the
    // field has them as the dialog opens).
    QString NameField() {
        QString text = QStringLiteral("leer");
        for (int i = 0; i < 10 && text == QStringLiteral("leer"); ++i) {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.Keys({"ctrl+a"}));
            EXPECT_TRUE(session.Keys({"ctrl+c"}));
            QThread::msleep(200);
            text = session.Clipboard();
        }
        // An empty field copies nothing: the clipboard keeps "leer".
        return text == QStringLiteral("leer") ? QString() : text;
    }
    // Types a bare name into the dialog's field and takes it with Return.
    void TypeName(const QString& name, const QString& dialog) {
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(name));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone(dialog)) << ShownWindows();
    }
};

TEST_F(FileDialogStartTest, DialogsOpenInTheImagesFolderNowAndAtTheNextStart) {
    const QString data = session.Home() + "/data";
    ASSERT_TRUE(QDir(session.Home()).mkdir("data"));
    ASSERT_TRUE(WriteSmallFits(data + "/bayer01.fits"));
    ASSERT_TRUE(WriteSmallFits(data + "/dark01.fits"));
    Start();
    CloseDataSetManager();
    OpenInImageWindow(data + "/bayer01.fits");

    // The picture save: the image's folder and name; a bare name lands there.
    const QString choice = KeysUntil({"ctrl+s"}, "^Bild\\(er\\) speichern als");
    ASSERT_FALSE(choice.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(choice));
    ASSERT_TRUE(session.Keys({"alt+g"}));
    ASSERT_TRUE(session.Keys({"alt+u"}));
    ASSERT_FALSE(session.WaitForWindow("^Bild speichern als").isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QStringLiteral("bayer01.fits"));
    ASSERT_NO_FATAL_FAILURE(TypeName("kopie.fits", "^Bild speichern als"));
    EXPECT_TRUE(XSession::WaitForFile(data + "/kopie.fits")) << ShownWindows();
    EXPECT_FALSE(QFile::exists(session.Home() + "/kopie.fits"));

    // "Bildbearbeitung speichern unter...": the image's folder, no name yet.
    const QString dimSave = KeysUntil({"alt+d", "u"}, "^Bildbearbeitung speichern \\(");
    ASSERT_FALSE(dimSave.isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QString());
    ASSERT_NO_FATAL_FAILURE(TypeName("neu.dim", "^Bildbearbeitung speichern \\("));
    ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung speichern:").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Tab"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
    EXPECT_TRUE(XSession::WaitForFile(data + "/neu.dim")) << ShownWindows();
    EXPECT_FALSE(QFile::exists(session.Home() + "/neu.dim"));

    // Darks chosen from that folder by their full name (the master's questions
    // that follow are left with Escape).
    const QString darks = KeysUntil({"alt+n", "d", "u"}, "^Darks ausw");
    ASSERT_FALSE(darks.isEmpty()) << ShownWindows();
    ASSERT_NO_FATAL_FAILURE(TypeName(data + "/dark01.fits", "^Darks ausw"));
    for (int i = 0; i < 5 && !session.WaitForWindow("Master-Dark|Dark", 1500).isEmpty(); ++i)
        session.Keys({"Escape"});
    ASSERT_NO_FATAL_FAILURE(QuitAnsweringNo());

    // The next start: each dialog opens in "data" with an empty name field.
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    const QString open = KeysUntil({"ctrl+o"}, "^Bilder ausw");
    ASSERT_FALSE(open.isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QString());
    ASSERT_NO_FATAL_FAILURE(TypeName("bayer01.fits", "^Bilder ausw"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|nicht gefunden", 2000).isEmpty()) << ShownWindows();

    // The image just opened counts as unsaved work: the question whether to
    // save it first is answered No.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"alt+d"}));
    ASSERT_TRUE(session.Keys({"f"}));
    if (session.WaitForWindow("^Bildbearbeitung laden", 3000).isEmpty()) {
        for (const QString& w : session.ProgramWindows())
            if (w != session.MainWindow() && session.WindowName(w) == QStringLiteral("Velquo")) {
                session.Focus(w);
                session.Keys({"alt+n"});
            }
    }
    const QString dimOpen = session.WaitForWindow("^Bildbearbeitung laden");
    ASSERT_FALSE(dimOpen.isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QString());
    ASSERT_NO_FATAL_FAILURE(TypeName("neu.dim", "^Bildbearbeitung laden"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|nicht gefunden", 2000).isEmpty()) << ShownWindows();

    const QString darksAgain = KeysUntil({"alt+n", "d", "u"}, "^Darks ausw");
    ASSERT_FALSE(darksAgain.isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QString());
    ASSERT_NO_FATAL_FAILURE(TypeName("dark01.fits", "^Darks ausw"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|nicht gefunden", 2000).isEmpty()) << ShownWindows();
    for (int i = 0; i < 5 && !session.WaitForWindow("Master-Dark|Dark", 1500).isEmpty(); ++i)
        session.Keys({"Escape"});
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
