// A cropped image window under a real X server, as an astronomer works: three
// grey FITS frames by Strg+O, "Nachbearbeitung > Hotpixel und Badpixel >
// Crop-Daten bearbeiten..." set to 100/150/60/90, saved with "Bildbearbeitung
// speichern unter..." and as a project. Opening the project brings the window
// back without "Nicht geöffnete Fenster", and "Bildbearbeitungsdatei öffnen..."
// in a new window opens the *.dim without a message: both show the cropped
// frames of the same list ("Bild-Info"). And a project of four aligned frames
// whose third file is deleted before it is opened again: one box names that
// frame, and the stack's "Beenden" at it names every frame not added.
#include "real_program_fixture.h"
#include "project_save_step.h"
#include "star_fits.h"

#include <QFile>
#include <QThread>

#include <vector>

namespace {

class CroppedWindowReopenTest : public RealProgramTest {
protected:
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
    // Three frames of sky noise, 400 x 300.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(WriteFile(
            QStringLiteral("%1/l%2.fits").arg(home).arg(k + 1, 2, 10, QChar('0')),
            Fits16(400, 300, StarFrameValues(400, 300, {}, 0, 0, uint32_t(11 + k)), true)));
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_FALSE(KeysUntil({"ctrl+o"}, "^Bilder ausw").isEmpty()) << ShownWindows();
    ASSERT_TRUE(
        session.Type(QStringLiteral("\"%1/l01.fits\" \"%1/l02.fits\" \"%1/l03.fits\"").arg(home)));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));

    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(100, 150, 60, 90));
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
    ASSERT_TRUE(OpenProject(session, project)) << ShownWindows();
    ExpectNoMessage();
    EXPECT_EQ(FramesPart(ImageInfo()), cropped);

    // The *.dim in a new image window.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_FALSE(KeysUntil({"alt+d", "f"}, "^Bildbearbeitung laden").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung laden"));
    ExpectNoMessage();
    const QString reopened = ImageInfo();
    EXPECT_TRUE(reopened.contains("Info: crop.dim")) << reopened.toStdString();
    EXPECT_EQ(FramesPart(reopened), cropped);
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(CroppedWindowReopenTest,
       AFrameGoneFromTheMiddleOfAProjectsListIsNamedAtReopenAndInTheStack) {
    const QString home = session.Home();
    const std::vector<SkyStar> stars = RandomStars(14, 40, 360, 40, 260, 6);
    QStringList frames;
    for (int k = 0; k < 4; ++k) {
        frames << QStringLiteral("%1/w%2.fits").arg(home).arg(k + 1);
        ASSERT_TRUE(
            WriteFile(frames.last(),
                      Fits16(400, 300, StarFrameValues(400, 300, stars, k, -k, 60 + k), true)));
    }
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));
    const QString log = AlignFrames("w4.fits");
    ASSERT_EQ(log.count("[+]"), 3) << log.toStdString();
    const QString project = home + "/gone.dpr";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ExpectNoMessage();

    ASSERT_TRUE(QFile::remove(frames[2]));
    ASSERT_TRUE(OpenProject(session, project)) << ShownWindows();
    // One box names the missing frame of the list.
    const QString box = WaitThrough("^Bilderliste", 20000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    const QString missing = CopiedText(box, "w3.fits", {"ctrl+c"});
    EXPECT_TRUE(missing.contains("1 von 4 Bildern der Bilderliste ist nicht vorhanden:"))
        << missing.toStdString();
    EXPECT_TRUE(missing.contains(frames[2])) << missing.toStdString();
    ASSERT_TRUE(session.Focus(box));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilderliste"));
    ExpectNoMessage();

    // The stack stops at the missing frame; "Beenden" keeps what was added.
    ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
    const QString error = WaitThrough("^Fehler", 60000);
    ASSERT_FALSE(error.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(error));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Fehler"));
    const QString progress = WaitThrough("^Bildaddition", 10000);
    ASSERT_FALSE(progress.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(progress));
    ASSERT_TRUE(session.Keys({"alt+b"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
    EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 1500).isEmpty()) << ShownWindows();

    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(": Stack(2)")) << info.toStdString();
    EXPECT_TRUE(info.contains("Nicht addiert (nicht lesbar): " + frames[2])) << info.toStdString();
    EXPECT_TRUE(info.contains("Nicht addiert (Addition beendet): " + frames[3]))
        << info.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
