// A Bayer FITS (BAYERPAT = 'RGGB') under a real X server: opened with Strg+O it
// shows its colours; saved with "Bildbearbeitung speichern unter..." and opened
// in a new image window with "Bildbearbeitungsdatei öffnen..." it is still the
// mosaic decoded with its matrix ("Bild-Info"), not a grey checkerboard.
#include "real_program_fixture.h"

#include <QFile>
#include <QProcess>

namespace {

class BayerFitsDimTest : public RealProgramTest {
protected:
    // Opens a file dialog through the "Datei" menu's key; the dialog.
    QString MenuDialog(const QString& key, const QString& title) {
        session.FocusMain();
        session.Keys({"alt+d"});
        session.Keys({key});
        return session.WaitForWindow(title, 60000);
    }
    void ExpectColours(const PixelInfo& p) {
        ASSERT_GE(p.x, 0) << session.Clipboard().toStdString();
        // Red 40000, green 20000 and blue 8000 of the mosaic, as the display shows them.
        EXPECT_GT(p.r, p.g + 20) << p.r << "," << p.g << "," << p.b;
        EXPECT_GT(p.g, p.b + 10) << p.r << "," << p.g << "," << p.b;
    }
};

TEST_F(BayerFitsDimTest, ABayerFitsKeepsItsColoursThroughADimFile) {
    const QString fits = session.Home() + "/bayer.fits";
    const QString dim = session.Home() + "/bayer.dim";
    const int made =
        QProcess::execute("/usr/bin/python3", {"-c",
                                               "import sys, numpy as np\n"
                                               "from astropy.io import fits\n"
                                               "d = np.empty((192, 256), dtype=np.uint16)\n"
                                               "d[0::2, 0::2] = 40000; d[0::2, 1::2] = 20000\n"
                                               "d[1::2, 0::2] = 20000; d[1::2, 1::2] = 8000\n"
                                               "h = fits.PrimaryHDU(d)\n"
                                               "h.header['BAYERPAT'] = 'RGGB'\n"
                                               "h.writeto(sys.argv[1])\n",
                                               fits});
    if (made != 0) GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    OpenInImageWindow(fits);
    ASSERT_NO_FATAL_FAILURE(ExpectColours(PixelUnder(120, 160)));
    const QString opened = ImageInfo();
    // A 16-bit mosaic with its matrix.
    ASSERT_TRUE(opened.contains("16 Bit, Bayer-Matrix (Anordnung ")) << opened.toStdString();

    ASSERT_NO_FATAL_FAILURE(SaveDimAs(dim));
    ASSERT_TRUE(QFile::exists(dim));

    // A new image window opens the file: the colours are back.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_FALSE(MenuDialog("f", "^Bildbearbeitung laden").isEmpty());
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung laden"));
    // The document holds the decoding: a mosaic shown in colour, not a grey
    // checkerboard of "16 Bit RGB".
    const QString reopened = ImageInfo();
    EXPECT_TRUE(reopened.contains("Info: bayer.dim")) << reopened.toStdString();
    // The opened file was one frame of a list of one ("1 x "); the document holds the picture.
    const QString depth =
        opened.mid(opened.indexOf("Farbtiefe:")).section('\r', 0, 0).replace("\t1 x ", "\t");
    EXPECT_TRUE(reopened.contains(depth)) << reopened.toStdString() << depth.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
