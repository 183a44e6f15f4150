// Saving under a real X server. "Bildbearbeitung speichern unter..." twice:
// the second file dialog shows the first name; a person who types another
// name over it gets a second file, and each save asks for the description
// first. And a dark 16-bit stack saved as an 8-bit PNG: the question first,
// then the picture as shown.
#include "real_program_fixture.h"
#include "small_files.h"
#include "star_fits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

TEST_F(RealProgramTest, SaveAsTakesTheNameTypedOverThePresetOne) {
    const QString first = session.Home() + "/eins.dim", second = session.Home() + "/zwei.dim";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    SaveDimAs(first);
    ASSERT_TRUE(XSession::WaitForFile(first));
    SaveDimAs(second);
    EXPECT_TRUE(XSession::WaitForFile(second));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(session.ProgramRunning());
}

// A grey 16-bit stack whose brightest value is far below the top (three frames
// of faint stars, Strg+A, Strg+I) is shown nearly black with fresh settings.
// "Bild speichern als" a PNG with "PNG - 8-Bit Farbtiefe" chosen in the file
// dialog asks first, naming the brightest shown value: "Nein" writes nothing,
// "Ja" writes the shown picture, 8 bits, each pixel the stack's value in
// 256ths as the FITS of the same stack holds it.
TEST_F(RealProgramTest, AnEightBitPngOfADarkStackIsAskedForAndHoldsTheShownPicture) {
    constexpr int w = 200, h = 150;
    std::vector<SkyStar> stars = RandomStars(12, 30, w - 30, 30, h - 30, 21);
    for (SkyStar& s : stars)
        s.peak /= 4;
    QStringList frames;
    const int shifts[][2] = {{0, 0}, {2, -1}, {-1, 3}};
    for (int k = 0; k < 3; ++k) {
        frames << QStringLiteral("%1/d%2.fits").arg(session.Home()).arg(k);
        ASSERT_TRUE(WriteFile(
            frames.back(),
            Fits16(w, h, StarFrameValues(w, h, stars, shifts[k][0], shifts[k][1], 30 + uint32_t(k)),
                   true)));
    }
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));
    const QString log = AlignFrames("d2.fits");
    ASSERT_EQ(log.count("[+]"), 2) << log.toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
    const QString fits = session.Home() + "/stack.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(fits));
    const FitsPlane stack = ReadFitsPlane(fits);
    ASSERT_EQ(stack.width, w);
    ASSERT_EQ(stack.height, h);
    const double brightest = *std::max_element(stack.values.begin(), stack.values.end());
    ASSERT_LT(brightest, 12000);

    // The brightest value the question names.
    int named = -1;
    // Speichern, "Grafik", the name and the 8-bit PNG's entry of the type list
    // (the second; Tab leads from the name to the list), Return; then the
    // question.
    const auto save = [&](const QString& path, const char* answer) {
        const QString choice = KeysUntil({"ctrl+s"}, "^Bild\\(er\\) speichern als");
        ASSERT_FALSE(choice.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(choice));
        ASSERT_TRUE(session.Keys({"alt+g"}));
        ASSERT_TRUE(session.Keys({"alt+u"}));
        const QString dialog = session.WaitForWindow("^Bild speichern als");
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(path));
        ASSERT_TRUE(session.Keys({"Tab", "Home", "Down", "Return"}));
        // The question has the dialog's title: it is the other window of that name.
        QString question;
        const QDeadlineTimer deadline(15000);
        while (question.isEmpty() && !deadline.hasExpired()) {
            const QString shown = session.WaitForWindow("^Bild speichern als", 500);
            if (!shown.isEmpty() && shown != dialog) question = shown;
        }
        ASSERT_FALSE(question.isEmpty()) << ShownWindows();
        const QString text = CopiedText(question, "Trotzdem speichern", {"ctrl+c"});
        const QRegularExpressionMatch m =
            QRegularExpression("hellster Wert ist (\\d+) von 255").match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        named = m.captured(1).toInt();
        EXPECT_NEAR(named, brightest * 255 / 65535, 1) << text.toStdString();
        ASSERT_TRUE(session.Focus(question));
        ASSERT_TRUE(session.Keys({answer}));
        ASSERT_TRUE(session.WaitUntilGone("^Bild speichern als"));
    };
    const QString no = session.Home() + "/nein.png", yes = session.Home() + "/ja.png";
    ASSERT_NO_FATAL_FAILURE(save(no, "alt+n"));
    ASSERT_NO_FATAL_FAILURE(save(yes, "alt+j"));
    ASSERT_TRUE(XSession::WaitForFile(yes)) << ShownWindows();
    EXPECT_FALSE(QFile::exists(no));

    // Eight bits a sample (the header's bit depth), each pixel the stack's
    // value scaled to 0 … 255 as the window shows it; the rows from the top.
    QFile file(yes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 25);
    EXPECT_EQ(int(uint8_t(bytes[24])), 8);
    const QImage png(yes);
    ASSERT_EQ(png.width(), w);
    ASSERT_EQ(png.height(), h);
    int worst = 0, top = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = png.pixel(x, y);
            const int want = int(stack.At(x, h - 1 - y) * 255 / 65535 + 0.5);
            worst = std::max({worst, std::abs(qRed(p) - want), std::abs(qGreen(p) - want),
                              std::abs(qBlue(p) - want)});
            top = std::max(top, qRed(p));
        }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(top, named);
    EXPECT_TRUE(session.ProgramRunning());
}

// A name typed in quotes into a save dialog is one file: `"f5.fits"
// "z.fits"` typed into "Bildbearbeitung speichern unter" in the frames'
// folder leaves the frame f5.fits as it was and makes one image document of
// that name with its extension.
TEST_F(RealProgramTest, AQuotedNameTypedIntoASaveDialogIsOneFile) {
    const QString frame = session.Home() + "/f5.fits";
    ASSERT_TRUE(WriteFile(frame, SmallFits()));
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenDimSaveDialog());
    // Into the frames' folder first, as a person goes there.
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(session.Home() + "/"));
    ASSERT_TRUE(session.Keys({"Return"}));
    QThread::msleep(500);
    ASSERT_NO_FATAL_FAILURE(
        TypeDimName("\"f5.fits\" \"z.fits\"", session.Home() + "/\"f5.fits\" \"z.fits\".dim"));
    QFile kept(frame);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), SmallFits());
    EXPECT_FALSE(QFile::exists(session.Home() + "/z.fits"));
}

// "bild.gif" typed into "Bild speichern als ...": a kind the image save does
// not write gets its message and the dialog again, and nothing is written
// (not bild.gif.png).
TEST_F(RealProgramTest, AKindTheImageSaveDoesNotWriteIsToldAndAskedAgain) {
    const QString frame = session.Home() + "/quelle.fits";
    ASSERT_TRUE(WriteFile(frame, SmallFits()));
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames({frame}));
    const QString typed = session.Home() + "/bild.gif";
    ASSERT_NO_FATAL_FAILURE(TypeIntoPictureSave(typed));
    // The message box carries the dialog's caption: it is told by its text.
    QString message;
    const QDeadlineTimer deadline(30000);
    while (!message.contains("passt zu keinem") && !deadline.hasExpired()) {
        for (const QString& w : session.ProgramWindows()) {
            if (!session.WindowName(w).startsWith("Bild speichern als")) continue;
            session.SetClipboardText(QStringLiteral("leer"));
            session.Focus(w);
            session.Keys({"ctrl+c"});
            QThread::msleep(200);
            message = session.Clipboard();
            if (message.contains("passt zu keinem")) break;
        }
    }
    ASSERT_TRUE(message.contains("passt zu keinem")) << ShownWindows();
    ASSERT_TRUE(session.Keys({"Return"}));
    // The dialog again, which Escape closes without a file.
    const QString again = WaitThrough("^Bild speichern als", 20000);
    ASSERT_FALSE(again.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(again));
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bild speichern als")) << ShownWindows();
    EXPECT_FALSE(QFile::exists(typed + ".png"));
    EXPECT_FALSE(QFile::exists(typed));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
