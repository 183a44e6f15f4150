// The image window under a real X server with a camera RAW: a DNG mosaic
// opened with Strg+O is shown demosaiced; the pixel under the mouse (the
// window's pixel information, copied by its tool) follows the zoom steps of
// "+" (125 %) and "-" (down to 25 %); a section drawn with the mouse and
// Shift is what Strg+C copies; "Bildbearbeitungsdatei öffnen..." on the
// changed window asks whether to save it first, Ja writes a *.dim, and
// opening it gives the same document, record for record.
#include "real_program_fixture.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
const QString kDocumentType = QStringLiteral("application/x-velquo-Velquo-Bitmapansicht");

// Runs a Python program; false with its error output when it fails.
bool RunPython(const QString& program, QString& error) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program});
    python.waitForFinished(30000);
    error = QString::fromUtf8(python.readAllStandardError());
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// An RGGB mosaic of red 40000, green 20000 and blue 8000 as a DNG.
bool WriteDng(const QString& path, QString& error) {
    const QString script =
        QStringLiteral(
            "import numpy as np, tifffile\n"
            "d = np.empty((%1, %2), dtype=np.uint16)\n"
            "d[0::2, 0::2] = 40000\nd[0::2, 1::2] = 20000\n"
            "d[1::2, 0::2] = 20000\nd[1::2, 1::2] = 8000\n"
            "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True), "
            "(50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True), "
            "(33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 65535, True), "
            "(271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]\n"
            "tifffile.imwrite('%3', d, photometric=32803, extratags=tags, subfiletype=0)\n")
            .arg(kHeight)
            .arg(kWidth)
            .arg(path);
    return RunPython(script, error);
}

// Width and height from a PNG's header.
QSize PngSize(const QByteArray& png) {
    if (png.size() < 24 || !png.startsWith("\x89PNG")) return {};
    const auto word = [&](int at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    return QSize(int(word(16)), int(word(20)));
}

struct PixelInfo {
    int x = -1, y = -1, r = 0, g = 0, b = 0;
};

class ImageWindowRawTest : public RealProgramTest {
protected:
    // "Bearbeiten > Pixel-Info kopieren" and a click at (x, y) of the main
    // window, again until the pixel text arrives (keys sent while the window
    // still works are lost).
    PixelInfo PixelUnder(int x, int y) {
        static const QRegularExpression info(
            "Pixel (\\d+), (\\d+):\\s+R, G, B = (\\d+), (\\d+), (\\d+)");
        QRegularExpressionMatch m;
        const QDeadlineTimer deadline(10000);
        do {
            EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
            EXPECT_TRUE(session.FocusMain());
            EXPECT_TRUE(session.Keys({"alt+b"}));
            EXPECT_TRUE(session.Keys({"p"}));
            EXPECT_TRUE(session.Click(session.MainWindow(), x, y));
            for (int i = 0; i < 10 && !m.hasMatch(); ++i) {
                m = info.match(session.Clipboard());
                if (!m.hasMatch()) QThread::msleep(100);
            }
        } while (!m.hasMatch() && !deadline.hasExpired());
        if (!m.hasMatch()) return {};
        return PixelInfo{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         m.captured(4).toInt(), m.captured(5).toInt()};
    }
};

TEST_F(ImageWindowRawTest, ARawIsZoomedReadCutAndSavedAsADimThatReopensTheSame) {
    const QString raw = session.Home() + "/mosaik.dng";
    QString error;
    if (!RunPython(QStringLiteral("import numpy, tifffile"), error))
        GTEST_SKIP() << "python3-numpy or python3-tifffile missing: " << error.toStdString();
    ASSERT_TRUE(WriteDng(raw, error)) << error.toStdString();
    const QString dim = session.Home() + "/mosaik.dim";
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_TRUE(session.Keys({"ctrl+o"}));
    ASSERT_FALSE(session.WaitForWindow("^Bilder ausw").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Type(raw));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));

    // At 100 % the pixel under a point of the image gives the image's origin
    // in the main window; the mosaic is shown decoded: red over green over blue.
    const PixelInfo at100 = PixelUnder(20, 100);
    ASSERT_GE(at100.x, 0) << session.Clipboard().toStdString();
    ASSERT_LT(at100.x, kWidth);
    ASSERT_LT(at100.y, kHeight);
    EXPECT_GT(at100.r, at100.g + 20) << at100.r << "," << at100.g << "," << at100.b;
    EXPECT_GT(at100.g, at100.b + 10) << at100.r << "," << at100.g << "," << at100.b;
    const int ox = 20 - at100.x, oy = 100 - at100.y;

    // "+" steps to 125 %: 100 screen pixels are 80 image pixels.
    ASSERT_TRUE(session.Keys({"plus"}));
    const PixelInfo in = PixelUnder(ox + 100, oy + 50);
    EXPECT_EQ(in.x, 80);
    EXPECT_EQ(in.y, 40);
    // Esc back to 100 %, then "-" six times down the steps to 25 %.
    ASSERT_TRUE(session.Keys({"Escape"}));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(session.Keys({"minus"}));
    const PixelInfo out = PixelUnder(ox + 20, oy + 10);
    EXPECT_EQ(out.x, 80);
    EXPECT_EQ(out.y, 40);
    EXPECT_EQ(out.r, at100.r);

    // Back to 100 %; a section drawn with Shift and the mouse; Strg+C copies
    // the picture on display, which is the section now.
    ASSERT_TRUE(session.Keys({"Escape"}));
    const QString main = session.MainWindow();
    const QString x0 = QString::number(ox + 10), y0 = QString::number(oy + 20);
    ASSERT_TRUE(session.Xdo({"mousemove", "--window", main, x0, y0}));
    ASSERT_TRUE(session.Xdo({"keydown", "shift", "mousedown", "1"}));
    for (int step = 1; step <= 4; ++step)
        ASSERT_TRUE(
            session.Xdo({"mousemove", "--window", main, QString::number(ox + 10 + 10 * step),
                         QString::number(oy + 20 + 5 * step)}));
    ASSERT_TRUE(session.Xdo({"mouseup", "1", "keyup", "shift"}));
    QSize copied;
    const QDeadlineTimer deadline(10000);
    do {
        copied = PngSize(CopyWith({"ctrl+c"}, QStringLiteral("image/png")));
    } while (copied != QSize(40, 20) && !deadline.hasExpired());
    EXPECT_EQ(copied, QSize(40, 20));

    // The whole document before it is saved.
    const QByteArray before = CopyWith({"ctrl+shift+c"}, kDocumentType);
    ASSERT_FALSE(before.isEmpty());

    // "Datei > Bildbearbeitungsdatei öffnen...": the changed window asks
    // first; Return answers Ja, the save dialog takes the name, then the open
    // dialog the same name.
    ASSERT_TRUE(session.Keys({"alt+d"}));
    ASSERT_TRUE(session.Keys({"f"}));
    QString saveDialog;
    for (int i = 0; i < 20 && saveDialog.isEmpty(); ++i) {
        QThread::msleep(200);
        ASSERT_TRUE(session.Keys({"Return"}));
        saveDialog = session.WaitForWindow("^Bildbearbeitung speichern", 1000);
    }
    ASSERT_FALSE(saveDialog.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung speichern"));
    ASSERT_FALSE(session.WaitForWindow("^Bildbearbeitung laden").isEmpty());
    EXPECT_TRUE(QFile::exists(dim));
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung laden"));

    // A new, empty image window opens the file too: the document is the one
    // saved, record for record.
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    QString openDialog;
    for (int i = 0; i < 20 && openDialog.isEmpty(); ++i) {
        ASSERT_TRUE(session.Keys({"alt+d"}));
        ASSERT_TRUE(session.Keys({"f"}));
        openDialog = session.WaitForWindow("^Bildbearbeitung laden", 1000);
    }
    ASSERT_FALSE(openDialog.isEmpty());
    ASSERT_TRUE(session.Type(dim));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bildbearbeitung laden"));
    QByteArray after;
    const QDeadlineTimer reopened(10000);
    do {
        ASSERT_TRUE(session.FocusMain());
        after = CopyWith({"ctrl+shift+c"}, kDocumentType);
    } while (after != before && !reopened.hasExpired());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
