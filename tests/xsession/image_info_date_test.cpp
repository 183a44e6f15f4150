// "Bild-Info" (key i) of an image window under a real X server: the box names
// the file's own date in local time; Ctrl+C copies the box, as the system's
// boxes copy themselves.
#include "real_program_fixture.h"

#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace {

class ImageInfoDateTest : public RealProgramTest {};

TEST_F(ImageInfoDateTest, BildInfoShowsTheFilesDate) {
    const QString path = session.Home() + "/datum.fits";
    // A grey FITS frame, dated 13.12.2026 22:15:42 local time.
    const int made = QProcess::execute("/usr/bin/python3",
                                       {"-c",
                                        "import sys, os, time, numpy as np\n"
                                        "from astropy.io import fits\n"
                                        "fits.PrimaryHDU(np.arange(48 * 64, "
                                        "dtype=np.uint16).reshape(48, 64)).writeto(sys.argv[1])\n"
                                        "t = time.mktime((2026, 12, 13, 22, 15, 42, 0, 0, -1))\n"
                                        "os.utime(sys.argv[1], (t, t))\n",
                                        path});
    if (made != 0) GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    OpenInImageWindow(path);
    // Keys sent while the image is still being loaded are lost: the key again
    // until the box shows.
    QString box;
    const QDeadlineTimer deadline(10000);
    while (box.isEmpty() && !deadline.hasExpired()) {
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"i"}));
        box = session.WaitForWindow("^Info: ", 1000);
    }
    ASSERT_FALSE(box.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(box));
    QString text;
    for (int i = 0; i < 20 && !text.contains("datum.fits"); ++i) {
        ASSERT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        ASSERT_TRUE(session.Keys({"ctrl+c"}));
        QThread::msleep(200);
        text = session.Clipboard();
    }
    EXPECT_TRUE(text.contains("datum.fits  (13.12.2026 22:15:42)")) << text.toStdString();
    EXPECT_TRUE(text.contains("64 x 48 Pixel")) << text.toStdString();
    // A grey 16-bit frame: 16 bits (one frame of a list of one), no mosaic.
    EXPECT_TRUE(text.contains(QRegularExpression("Farbtiefe: +\t(1 x )?16 Bit")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Bayer")) << text.toStdString();
    ASSERT_TRUE(session.Keys({"Escape"}));
    EXPECT_TRUE(session.WaitUntilGone("^Info: "));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
