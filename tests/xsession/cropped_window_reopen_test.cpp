// A cropped image window under a real X server, as an astronomer works: three
// grey FITS frames by Strg+O, "Nachbearbeitung > Hotpixel und Badpixel >
// Crop-Daten bearbeiten..." set to 100/150/60/90, saved with "Bildbearbeitung
// speichern unter..." and as a project. Opening the project brings the window
// back without "Nicht geöffnete Fenster", and "Bildbearbeitungsdatei öffnen..."
// in a new window opens the *.dim without a message: both show the cropped
// frames of the same list ("Bild-Info").
#include "real_program_fixture.h"
#include "project_save_step.h"

#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

const char* const kMakeFrames = R"(import sys, numpy as np
from astropy.io import fits
home = sys.argv[1]
rng = np.random.default_rng(11)
for k in range(3):
    sky = np.full((300, 400), 1000.0 + 50 * k) + rng.normal(0, 20, (300, 400))
    fits.PrimaryHDU(np.clip(np.round(sky), 0, 65535).astype(np.uint16)).writeto(
        '%s/l%02d.fits' % (home, k + 1))
)";

class CroppedWindowReopenTest : public RealProgramTest {
protected:
    // A menu of the main window by its keys, again until the window shows.
    QString MenuUntil(const QStringList& keys, const QString& title) {
        QString dialog;
        for (int i = 0; i < 20 && dialog.isEmpty(); ++i) {
            session.FocusMain();
            for (const QString& key : keys)
                session.Keys({key});
            dialog = session.WaitForWindow(title, 1000);
        }
        return dialog;
    }
    // The lines of the image information that tell the frames: the size with
    // its crop and the list.
    static QString FramesPart(const QString& info) {
        QStringList kept;
        for (const QString& line : Lines(info))
            if (line.startsWith(QStringLiteral("Größe")) || line.startsWith("Datei-Liste"))
                kept << line;
        return kept.join(" / ");
    }
    // No message box came (a refused window or file says so in one).
    void ExpectNoMessage() {
        EXPECT_TRUE(session.WaitForWindow("Achtung|^Fehler|^Velquo$", 2000).isEmpty())
            << ShownWindows();
    }
};

TEST_F(CroppedWindowReopenTest, ACroppedWindowComesBackFromItsProjectAndItsDimFile) {
    const QString home = session.Home();
    if (QProcess::execute("/usr/bin/python3", {"-c", kMakeFrames, home}) != 0)
        GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_FALSE(KeysUntil({"ctrl+o"}, "^Bilder ausw").isEmpty()) << ShownWindows();
    ASSERT_TRUE(
        session.Type(QStringLiteral("\"%1/l01.fits\" \"%1/l02.fits\" \"%1/l03.fits\"").arg(home)));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));

    // The crop by its dialog: each margin's field by its letter.
    const QString crop = MenuUntil({"alt+n", "h", "c"}, "^Eingangsbilder zuschneiden");
    ASSERT_FALSE(crop.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(crop));
    QThread::msleep(300);
    for (const auto& [key, value] : {std::pair{"alt+l", "100"}, std::pair{"alt+r", "150"},
                                     std::pair{"alt+n", "60"}, std::pair{"alt+u", "90"}}) {
        ASSERT_TRUE(session.Keys({key}));
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(value));
    }
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Eingangsbilder zuschneiden"));
    // The frames get smaller: the question about the sections, its OK.
    const QString question = WaitThrough("^Ausrichtung und Ausschnitte", 10000);
    ASSERT_FALSE(question.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(question));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Ausrichtung und Ausschnitte"));
    const QString cropped = FramesPart(ImageInfo());
    ASSERT_TRUE(cropped.contains("150 x 150")) << cropped.toStdString();
    ASSERT_TRUE(cropped.contains("Crop(100, 150, 60, 90)")) << cropped.toStdString();

    const QString dim = home + "/crop.dim";
    ASSERT_NO_FATAL_FAILURE(SaveDimAs(dim));
    ASSERT_TRUE(QFile::exists(dim));
    const QString project = home + "/crop.dpr";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ExpectNoMessage();

    // The project opened again: the window is back, cropped as it was.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+o"}));
    ASSERT_FALSE(session.WaitForWindow("Projekt .*ffnen").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(project));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("Projekt .*ffnen"));
    ExpectNoMessage();
    EXPECT_EQ(FramesPart(ImageInfo()), cropped);

    // The *.dim in a new image window.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_FALSE(MenuUntil({"alt+d", "f"}, "^Bildbearbeitung laden").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung laden"));
    ExpectNoMessage();
    const QString reopened = ImageInfo();
    EXPECT_TRUE(reopened.contains("Info: crop.dim")) << reopened.toStdString();
    EXPECT_EQ(FramesPart(reopened), cropped);
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
