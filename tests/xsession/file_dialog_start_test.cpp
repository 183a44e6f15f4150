// Where the image window's file dialogs open under a real X server, after an
// image was opened from a folder "data": the *.dim save and Strg+O of a new
// window open in that folder with no folder name in their name field, so that
// a bare name typed there names a file of that folder.
#include "real_program_fixture.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace {

// A small 16-bit FITS image.
bool WriteSmallFits(const QString& path) {
    QByteArray header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                    8",
                             "NAXIS2  =                    6", "END"})
        header += QByteArray(card).leftJustified(80, ' ');
    header.append((2880 - header.size() % 2880) % 2880, ' ');
    QByteArray data(8 * 6 * 2, '\x10');
    data.append((2880 - data.size() % 2880) % 2880, '\0');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) > 0;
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
};

TEST_F(FileDialogStartTest, DialogsOpenInTheImagesFolderWithoutItsNameInTheField) {
    const QString data = session.Home() + "/data";
    ASSERT_TRUE(QDir(session.Home()).mkdir("data"));
    ASSERT_TRUE(WriteSmallFits(data + "/bayer01.fits"));
    Start();
    CloseDataSetManager();
    OpenInImageWindow(data + "/bayer01.fits");

    // "Bildbearbeitung speichern unter...": a bare name lands in "data".
    QString dialog;
    for (int i = 0; i < 20 && dialog.isEmpty(); ++i) {
        session.FocusMain();
        session.Keys({"alt+d"});
        session.Keys({"u"});
        dialog = session.WaitForWindow("^Bildbearbeitung speichern \\(", 1000);
    }
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    const QString preset = NameField();
    EXPECT_NE(preset, QStringLiteral("data"));
    EXPECT_FALSE(preset.contains(QStringLiteral("data"))) << preset.toStdString();
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(QStringLiteral("neu.dim")));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern \\("));
    ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung speichern:").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Tab"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern:"));
    for (int i = 0; i < 50 && !QFile::exists(data + "/neu.dim"); ++i)
        QThread::msleep(100);
    EXPECT_TRUE(QFile::exists(data + "/neu.dim")) << ShownWindows();
    EXPECT_FALSE(QFile::exists(session.Home() + "/neu.dim"));
    EXPECT_FALSE(QFile::exists(session.Home() + "/dataneu.dim"));

    // Strg+O of a new window: an empty name field, and the bare name of the
    // image opens it from "data".
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_TRUE(session.Keys({"ctrl+o"}));
    ASSERT_FALSE(session.WaitForWindow("^Bilder ausw").isEmpty()) << ShownWindows();
    EXPECT_EQ(NameField(), QString());
    ASSERT_TRUE(session.Type(QStringLiteral("bayer01.fits")));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));
    EXPECT_TRUE(session.WaitForWindow("^Fehler|nicht gefunden", 2000).isEmpty()) << ShownWindows();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
