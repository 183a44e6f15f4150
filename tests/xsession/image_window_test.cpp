// The image window under a real X server: a 16-bit FITS file opened with
// Strg+O and its file dialog, then "Bearbeiten > Pixel-Info kopieren" and a
// click on the image: the pixel's text on the clipboard names the pixel under
// the mouse and the value the file holds there; a frame too large is refused
// with a box that names the limit.
#include "real_program_fixture.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <zlib.h>

#include "velquo_source_paths.h"

namespace {

constexpr int kWidthImageWindow = 64;
constexpr int kHeightImageWindow = 48;

// The value of the pixel in column x and FITS row r (rows count from the
// bottom): its high byte is 2x + r, which the window shows at its default
// gradation.
int Value(int x, int r) {
    return 256 * (2 * x + r) + 128;
}

// A 16-bit FITS image of kWidthImageWindow x kHeightImageWindow pixels holding value(x, r), without
// a Bayer pattern in its header.
template <class ValueOf> bool WriteFits(const QString& path, ValueOf value) {
    QByteArray header;
    for (const QString& card :
         {QStringLiteral("SIMPLE  =                    T"),
          QStringLiteral("BITPIX  =                   16"),
          QStringLiteral("NAXIS   =                    2"),
          QStringLiteral("NAXIS1  = %1").arg(kWidthImageWindow, 20),
          QStringLiteral("NAXIS2  = %1").arg(kHeightImageWindow, 20),
          QStringLiteral("BZERO   =                32768"),
          QStringLiteral("BSCALE  =                    1"), QStringLiteral("END")})
        header += card.leftJustified(80).toLatin1();
    header.append((2880 - header.size() % 2880) % 2880, ' ');
    QByteArray data;
    for (int r = 0; r < kHeightImageWindow; ++r)
        for (int x = 0; x < kWidthImageWindow; ++x) {
            const auto stored = uint16_t(value(x, r) - 32768);
            data.append(char(stored >> 8));
            data.append(char(stored & 0xFF));
        }
    data.append((2880 - data.size() % 2880) % 2880, '\0');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(header + data) == header.size() + data.size();
}

// The image window fits the small image and sits at the client area's top
// left corner: the pixel under a point of it by the fixture's pixel tool.
class ImageWindowFitsTest : public RealProgramTest {
protected:
    // The pixel under the point x, y of the main window, in the image window,
    // shows the value of Value() the file holds there (the screen's rows count
    // from the top, the file's from the bottom).
    void ExpectTheFileUnderTheMouse(int x = 20, int y = 90) {
        const PixelInfo p = PixelUnder(x, y);
        ASSERT_GE(p.x, 0) << session.Clipboard().toStdString()
                          << session.ProgramOutput().toStdString();
        ASSERT_LT(p.x, kWidthImageWindow);
        ASSERT_LT(p.y, kHeightImageWindow);
        const int shown = Value(p.x, kHeightImageWindow - 1 - p.y) >> 8;
        EXPECT_EQ(p.r, shown) << session.Clipboard().toStdString();
        EXPECT_EQ(p.g, shown);
        EXPECT_EQ(p.b, shown);
        EXPECT_TRUE(session.ProgramRunning());
    }
};

TEST_F(ImageWindowFitsTest, ImageWindowOpensAFitsAndCopiesThePixelUnderTheMouse) {
    const QString path = session.Home() + "/probe.fits";
    ASSERT_TRUE(WriteFits(path, Value));
    Start();
    OpenInImageWindow(path);
    ExpectTheFileUnderTheMouse();
}

// A FITS file named on the command line goes by the settings' links to an
// image window, as the desktop opens it: the pixel tool reads its values.
TEST_F(ImageWindowFitsTest, AFitsNamedOnTheCommandLineOpensInAnImageWindow) {
    const QString path = session.Home() + "/aufruf.fits";
    ASSERT_TRUE(WriteFits(path, Value));
    Start({path});
    ExpectTheFileUnderTheMouse();
}

// A name with letters beyond ASCII, passed in the locale's encoding (UTF-8) as
// the desktop's "open with" passes it: the window opens that file.
TEST_F(ImageWindowFitsTest, AFitsWithUmlautsInItsNameOpensFromTheCommandLine) {
    const QString path = session.Home() + QStringLiteral("/Mond_Äß°.fits");
    ASSERT_TRUE(WriteFits(path, Value));
    Start({path});
    EXPECT_FALSE(session.ProgramOutput().contains("Fehler"))
        << session.ProgramOutput().toStdString();
    ExpectTheFileUnderTheMouse();
}

// A FITS file packed with gzip whose frame is followed by an extension declared
// 16384 x 16384 pixels (512 MiB unpacked): named on the command line, the frame
// is unpacked and shown, without a box; the extension is never unpacked.
TEST_F(ImageWindowFitsTest, AGzippedFitsNamedOnTheCommandLineShowsItsFrame) {
    const QString plain = session.Home() + "/ungepackt.fits";
    ASSERT_TRUE(WriteFits(plain, Value));
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    QByteArray extension;
    for (const char* card : {"XTENSION= 'IMAGE   '", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                16384",
                             "NAXIS2  =                16384", "PCOUNT  =                    0",
                             "GCOUNT  =                    1", "END"})
        extension += QByteArray(card).leftJustified(80);
    extension.append((2880 - extension.size() % 2880) % 2880, ' ');
    // The first megabyte of the extension's zeros: the rest is never read.
    bytes += extension + QByteArray(1 << 20, '\0');
    const QString path = session.Home() + "/gepackt.fits";
    const gzFile out = gzopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, bytes.constData(), unsigned(bytes.size())), bytes.size());
    ASSERT_EQ(gzclose(out), Z_OK);
    Start({path});
    ExpectTheFileUnderTheMouse();
    EXPECT_TRUE(session.WaitForWindow("^(Fehler|Achtung|Hinweis|Warnung)", 500).isEmpty())
        << ShownWindows();
}

// A FITS file whose data stop after 100 of the frame's 1,536 bytes, named on
// the command line: the reader's box, and no picture of what the memory held.
TEST_F(ImageWindowFitsTest, AFitsCutShortNamedOnTheCommandLineGivesTheReadersBox) {
    const QString path = session.Home() + "/kurz.fits";
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELQUO_TEST_DATA_DIR) +
                                "/damaged/fits_plane_truncated_read_error_masked.fits",
                            path));
    // The box comes while the program starts: the main window is not given
    // the keys first.
    const QString started = session.StartProgram({path}, false);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const QString box = session.WaitForWindow("^(Fehler|Achtung|Hinweis|Warnung)", 30000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    const QString text = CopiedText(box, "kurz.fits", {"ctrl+c"});
    EXPECT_TRUE(text.contains(QStringLiteral("Die FITS-Datei konnte nicht geöffnet werden!")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("abgeschnitten"))) << text.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

// The same for a FITS file dragged from another program's file list onto the
// main window: the image window opens where the file was let go, left of the
// data-set manager.
TEST_F(ImageWindowFitsTest, AFitsDroppedOnTheMainWindowOpensInAnImageWindow) {
    const QString path = session.Home() + "/abgelegt.fits";
    ASSERT_TRUE(WriteFits(path, Value));
    Start();
    ASSERT_FALSE(session.WaitForWindow("^Datensatz [0-9]+:").isEmpty());
    DropFromFileList({path}, 20, 70);
    ExpectTheFileUnderTheMouse(40, 110);
}

// A grey frame of bright and dark pixels in a checkerboard, as a sensor without
// a colour mosaic gives it: opened with fresh settings it is grey, not decoded
// as a colour mosaic (which would turn the checkerboard into colours).
TEST_F(ImageWindowFitsTest, AGreyFitsOpensGreyWithFreshSettings) {
    const auto checker = [](int x, int r) { return (x + r) % 2 ? 40000 + 128 : 8000 + 128; };
    const QString path = session.Home() + "/grau.fits";
    ASSERT_TRUE(WriteFits(path, checker));
    Start();
    OpenInImageWindow(path);
    for (const int at : {90, 91}) {
        const PixelInfo p = PixelUnder(20, at);
        ASSERT_GE(p.x, 0) << session.Clipboard().toStdString();
        const int x = p.x, y = p.y;
        ASSERT_LT(x, kWidthImageWindow);
        ASSERT_LT(y, kHeightImageWindow);
        const int shown = checker(x, kHeightImageWindow - 1 - y) >> 8;
        EXPECT_EQ(p.r, shown) << session.Clipboard().toStdString();
        EXPECT_EQ(p.g, shown) << session.Clipboard().toStdString();
        EXPECT_EQ(p.b, shown) << session.Clipboard().toStdString();
    }
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace

// A valid 16-bit FITS of 20000 x 20000 pixels (800 MB, a sparse file here) has
// more pixels than a frame may have: its box names the frame's size and the
// limit, not only that the file could not be opened.
TEST_F(RealProgramTest, AFitsFrameBeyondThePixelLimitNamesTheLimit) {
    const QString path = session.Home() + "/riesig.fits";
    {
        QByteArray header;
        for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                                 "NAXIS   =                    2", "NAXIS1  =                20000",
                                 "NAXIS2  =                20000", "END"})
            header += QByteArray(card).leftJustified(80, ' ');
        header = header.leftJustified(2880, ' ');
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(header), header.size());
        const qint64 data = qint64(20000) * 20000 * 2;
        ASSERT_TRUE(out.resize(header.size() + (data + 2879) / 2880 * 2880));
    }
    Start();
    CloseDataSetManager();
    OpenInImageWindow(path);
    const QString box = WaitThrough("riesig\\.fits|^Fehler", 30000);
    ASSERT_FALSE(box.isEmpty()) << ShownWindows();
    const QString text = CopiedText(box, "Pixel", {"ctrl+c"});
    EXPECT_TRUE(text.contains("20000 x 20000")) << text.toStdString();
    EXPECT_TRUE(text.contains("16384 x 16384")) << text.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}
