// The window of an image list under a real X server, as an astronomer works
// in it: while the alignment's log "Ausrichtungs-Ergebnis" is open, Strg+I
// does not start a stack under it; Return closes the log; the window lives on
// (it comes back from "Fenster", its list on). Saved with a project and the
// project opened again, the list comes back on, its frames chosen as before.
#include "real_program_fixture.h"
#include "project_save_step.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

namespace {

constexpr int kFramesImageListWindow = 4;

// Small star fields, shifted by a few pixels from frame to frame.
const char* const kMakeStars = R"(import sys, numpy as np
from astropy.io import fits
home, n = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(5)
W, H = 240, 180
sx, sy, peak = rng.uniform(10, W - 10, 30), rng.uniform(10, H - 10, 30), rng.uniform(4000, 30000, 30)
yy, xx = np.mgrid[0:H, 0:W]
for k in range(n):
    dx, dy = 2 * k, -k
    sky = np.full((H, W), 800.0) + rng.normal(0, 10, (H, W))
    for x, y, p in zip(sx, sy, peak):
        sky += p * np.exp(-((xx - x - dx) ** 2 + (yy - y - dy) ** 2) / (2 * 1.5 ** 2))
    fits.PrimaryHDU(np.clip(np.round(sky), 0, 65535).astype(np.uint16)).writeto(
        '%s/s%d.fits' % (home, k))
)";

class ImageListWindowTest : public RealProgramTest {};

TEST_F(ImageListWindowTest, TheListWindowLivesThroughItsLogAndComesBackWithItsProject) {
    const QString home = session.Home();
    if (QProcess::execute("/usr/bin/python3",
                          {"-c", kMakeStars, home, QString::number(kFramesImageListWindow)}) != 0)
        GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    QString names;
    for (int k = 0; k < kFramesImageListWindow; ++k)
        names += QStringLiteral("\"%1/s%2.fits\" ").arg(home).arg(k);
    ASSERT_FALSE(KeysUntil({"ctrl+o"}, "^Bilder ausw").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type(names.trimmed()));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));

    ASSERT_FALSE(KeysUntil({"ctrl+a"}, "^Bilder automatisch ausrichten").isEmpty())
        << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    QString log;
    const QDeadlineTimer aligned(60000);
    while (log.isEmpty() && !aligned.hasExpired())
        log = session.WaitForWindow("^Ausrichtungs-Ergebnis", 1000);
    ASSERT_FALSE(log.isEmpty()) << ShownWindows();

    // Strg+I typed at once after a click into the main window under the open
    // log starts nothing: the log keeps the keys.
    const QRect main = session.WindowRect(session.MainWindow());
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(session.Click(session.MainWindow(), main.width() / 2, main.height() - 40));
    ASSERT_TRUE(session.Keys({"ctrl+i"}));
    EXPECT_TRUE(session.WaitForWindow("^Bilder .*berlagern", 2000).isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.WaitUntilActive(log)) << ShownWindows();

    // Return in the log is its OK.
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Ausrichtungs-Ergebnis")) << ShownWindows();

    // The window is whole: its list is on with every frame chosen, and
    // "Fenster" still has it.
    QString info = ImageInfo();
    EXPECT_TRUE(
        info.contains(QStringLiteral("%1 Bilder (%1 ausgewählt)").arg(kFramesImageListWindow)))
        << info.toStdString();
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.KeysChangingWindows({"alt+f"}));
    ASSERT_TRUE(session.KeysChangingWindows({"1"}));
    const QString chosen = KeysUntil({"i"}, "^Info: ");
    EXPECT_EQ(session.WindowName(chosen), QStringLiteral("Info: Bild 1")) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Info: "));

    // Saved with a project and opened again: the list is on as it was.
    const QString project = home + "/liste.dpr";
    ASSERT_TRUE(SaveProjectAs(session, project)) << ShownWindows();
    ASSERT_TRUE(OpenProject(session, project)) << ShownWindows();
    EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 2000).isEmpty()) << ShownWindows();
    info = ImageInfo();
    EXPECT_TRUE(
        info.contains(QStringLiteral("%1 Bilder (%1 ausgewählt)").arg(kFramesImageListWindow)))
        << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("inaktiv"))) << info.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
