// A faint 16-bit deep-sky frame under a real X server, as an astronomer meets
// it: opened with Strg+O in a new image window, the frame (background 1500 ADU,
// stars 3000 ADU) is shown with a fresh document's display settings, which map the 16-bit values
// linearly onto the screen's 256 levels: the background shows the level
// 1500 / 256 and the stars 3000 / 256, and the pixel information names those
// levels. A stronger asinh() gradation in "Einstellungen: Format + Vorschau"
// (Strg+E) makes the frame visible: the background turns grey, the stars stay
// brighter, and the pixel information names the pixel's own value (in hex)
// beside the level shown.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <vector>

namespace {

// The screen colour of a grey level.
quint32 grey(int level) {
    return quint32(level) * 0x010101u;
}

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kBackground = 1500;
constexpr int kStar = 3000;
constexpr int kStars = 5;

// Where the frame stands in the main window and where its stars are.
struct FramePlace {
    int left = -1, top = -1, width = 0, height = 0;
    std::vector<QPoint> stars;
};

// The frame's place in a picture of the main window: the rows that hold a run
// of the frame's width of pixels at the levels of the background and of the
// stars, and the star pixels in them.
FramePlace FindFrame(const XSession::Picture& picture, quint32 background, quint32 star) {
    FramePlace place;
    for (int y = 0; y < picture.height; ++y) {
        int run = 0;
        for (int x = 0; x < picture.width; ++x) {
            const quint32 v = picture.At(x, y);
            run = v == background || v == star ? run + 1 : 0;
            if (run != kWidth) continue;
            if (place.top < 0) {
                place.top = y;
                place.left = x + 1 - kWidth;
            }
            if (place.left == x + 1 - kWidth) ++place.height;
        }
    }
    if (place.top < 0) return place;
    place.width = kWidth;
    for (int y = place.top; y < place.top + place.height; ++y)
        for (int x = place.left; x < place.left + kWidth; ++x)
            if (picture.At(x, y) == star) place.stars.push_back(QPoint(x, y));
    return place;
}

class FaintFrameTest : public RealProgramTest {};

TEST_F(FaintFrameTest, AFaintFrameOpensLinearAndAnAsinhGradationMakesItVisible) {
    const QString fits = session.Home() + "/licht.fits";
    // Five stars of 3 x 3 pixels, 30 pixels or more from the edges.
    const int made = QProcess::execute(
        "/usr/bin/python3",
        {"-c",
         QStringLiteral("import sys, numpy as np\n"
                        "from astropy.io import fits\n"
                        "d = np.full((%1, %2), %3, dtype=np.uint16)\n"
                        "for x, y in [(40, 50), (120, 90), (200, 40), (80, 150), (180, 140)]:\n"
                        "    d[y - 1:y + 2, x - 1:x + 2] = %4\n"
                        "fits.PrimaryHDU(d).writeto(sys.argv[1])\n")
             .arg(kHeight)
             .arg(kWidth)
             .arg(kBackground)
             .arg(kStar),
         fits});
    if (made != 0) GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    OpenInImageWindow(fits);

    // Linear: each 16-bit value shows as its high byte.
    FramePlace linear;
    const QDeadlineTimer shown(15000);
    do {
        linear = FindFrame(session.Screenshot(session.MainWindow()), grey(kBackground >> 8),
                           grey(kStar >> 8));
        if (linear.width != kWidth) QThread::msleep(200);
    } while (linear.width != kWidth && !shown.hasExpired());
    ASSERT_EQ(linear.width, kWidth) << session.ProgramOutput().toStdString();
    ASSERT_EQ(linear.height, kHeight);
    ASSERT_EQ(int(linear.stars.size()), kStars * 9);

    // The pixel information of a background pixel names the level shown; the
    // raw value is the level's high byte, so no raw line repeats it.
    const int bx = linear.left + 10, by = linear.top + 10;
    const PixelInfo dark = PixelUnder(bx, by);
    ASSERT_EQ(dark.x, 10) << session.Clipboard().toStdString();
    EXPECT_EQ(dark.y, 10);
    EXPECT_EQ(dark.r, kBackground >> 8);
    EXPECT_EQ(dark.g, kBackground >> 8);
    EXPECT_FALSE(session.Clipboard().contains("Raw")) << session.Clipboard().toStdString();

    // Strg+E, the gradation's strength (asinh() is a fresh document's type)
    // raised to 100 in the field beside the list, Alt+O takes it and closes.
    // The dialog bears the image window's title.
    const QString title = QStringLiteral("^Bild 1: licht\\.fits");
    ASSERT_TRUE(session.FocusMain());
    ASSERT_TRUE(session.Keys({"ctrl+e"}));
    const QString dialog = session.WaitForWindow(title, 60000);
    ASSERT_FALSE(dialog.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"alt+a"}));
    ASSERT_TRUE(session.Keys({"Tab"}));
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(QStringLiteral("100")));
    ASSERT_TRUE(session.Keys({"alt+o"}));
    ASSERT_TRUE(session.WaitUntilGone(title));

    // The background is a clear grey now, the level of asinh() of strength
    // 100 (65535 asinh(1980 x) / asinh(1980)), and the stars are brighter
    // still. The preview follows each typed digit: the last one is waited for.
    const auto lifted = [](int adu) {
        return grey(int(65535.0 * std::asinh(1980.0 * adu / 65535.0) / std::asinh(1980.0)) >> 8);
    };
    XSession::Picture picture;
    const QDeadlineTimer redrawn(10000);
    do {
        picture = session.Screenshot(session.MainWindow());
        if (picture.width > bx && picture.At(bx, by) == lifted(kBackground)) break;
        QThread::msleep(200);
    } while (!redrawn.hasExpired());
    ASSERT_GT(picture.width, bx);
    const quint32 background = picture.At(bx, by);
    EXPECT_EQ(background, lifted(kBackground)) << std::hex << background;
    EXPECT_GE(int(background & 0xFF), 100) << std::hex << background;
    for (const QPoint& star : linear.stars)
        EXPECT_EQ(picture.At(star.x(), star.y()), lifted(kStar)) << star.x() << "," << star.y();
    EXPECT_GT(int(lifted(kStar) & 0xFF), int(background & 0xFF) + 10);

    // The pixel information names the level shown and the pixel's own value
    // (it is built when the mouse moves: first a point beside it).
    PixelUnder(bx + 1, by + 1);
    const PixelInfo lit = PixelUnder(bx, by);
    ASSERT_EQ(lit.x, 10) << session.Clipboard().toStdString();
    EXPECT_EQ(lit.r, int(background & 0xFF));
    EXPECT_TRUE(session.Clipboard().contains("RawRGB: 0x5dc, 0x5dc, 0x5dc"))
        << session.Clipboard().toStdString();
    const QPoint star = linear.stars[4];
    const PixelInfo bright = PixelUnder(star.x(), star.y());
    EXPECT_GT(bright.r, lit.r + 10);
    EXPECT_TRUE(session.Clipboard().contains("RawRGB: 0xbb8, 0xbb8, 0xbb8"))
        << session.Clipboard().toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
