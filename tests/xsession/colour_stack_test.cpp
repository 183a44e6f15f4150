// Mosaic FITS frames of a camera with a colour filter (BAYERPAT = 'RGGB') under a
// real X server, as an astronomer stacks them: a star field with a red and a
// blue patch, shifted by odd and even steps between the frames, chosen with
// Strg+O (shown in colour), aligned with Strg+A and stacked with Strg+I with
// the defaults. The result is a colour picture: under the pointer the red
// patch is red and the blue one blue, and saved as FITS it holds three planes
// in which the patches keep their colours. Two equal frames without a shift
// stack in colour too.
#include "real_program_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace {

// The scene: grey sky, white stars on a loose grid (the star search keeps
// stars ten widths apart), a red and a blue patch centred in height, so that
// the row order of a file does not move them; shifted for each frame and
// sampled through an RGGB filter. Arguments: the folder, the names' prefix and
// per frame its shift "dx,dy".
const char* const kMakeFrames = R"(import sys, numpy as np
from astropy.io import fits
home, prefix = sys.argv[1], sys.argv[2]
shifts = [tuple(int(v) for v in s.split(',')) for s in sys.argv[3:]]
rng = np.random.default_rng(5)
W, H = 400, 300
red_box = (60, 130, 115, 185)
blue_box = (260, 330, 115, 185)
def inside(x, y, box, margin):
    return box[0] - margin <= x < box[1] + margin and box[2] - margin <= y < box[3] + margin
stars = []
for gy in range(5):
    for gx in range(6):
        x = 30 + gx * 68 + rng.uniform(-6, 6)
        y = 25 + gy * 62 + rng.uniform(-6, 6)
        if not (inside(x, y, red_box, 12) or inside(x, y, blue_box, 12)):
            stars.append((x, y, rng.uniform(30000, 45000)))
yy, xx = np.mgrid[0:H, 0:W]
for k, (dx, dy) in enumerate(shifts):
    rgb = np.full((3, H, W), 1500.0)
    for x, y, p in stars:
        rgb += p * np.exp(-((xx - x - dx) ** 2 + (yy - y - dy) ** 2) / (2 * 2.0 ** 2))
    for c, box in ((0, red_box), (2, blue_box)):
        rgb[c][(xx - dx >= box[0]) & (xx - dx < box[1]) & (yy - dy >= box[2]) & (yy - dy < box[3])] += 12000
    mosaic = np.empty((H, W))
    mosaic[0::2, 0::2] = rgb[0][0::2, 0::2]
    mosaic[0::2, 1::2] = rgb[1][0::2, 1::2]
    mosaic[1::2, 0::2] = rgb[1][1::2, 0::2]
    mosaic[1::2, 1::2] = rgb[2][1::2, 1::2]
    # The noise follows the shift: frames of equal shifts are equal.
    noise = np.random.default_rng(7 + 1000 * (dx + 100) + (dy + 100))
    mosaic += noise.normal(0, 10, (H, W))
    h = fits.PrimaryHDU(np.clip(np.round(mosaic), 0, 65535).astype(np.uint16))
    h.header['BAYERPAT'] = 'RGGB'
    h.writeto('%s/%s%d.fits' % (home, prefix, k))
)";

// The saved stack: three planes; inside the red patch red is well above green
// and blue, inside the blue patch blue above red and green, and the sky
// between them grey (medians, so that a star does not count). The patches lie
// where the first frame has them.
const char* const kCompare = R"(import sys, numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1]).astype(np.float64)
assert d.ndim == 3 and d.shape[0] == 3, d.shape
r, g, b = d
def level(p, x0, x1):
    return float(np.median(p[125:175, x0:x1]))
red = [level(p, 70, 120) for p in (r, g, b)]
blue = [level(p, 270, 320) for p in (r, g, b)]
sky = [level(p, 150, 240) for p in (r, g, b)]
print('red patch', red, 'blue patch', blue, 'sky', sky, file=sys.stderr)
assert red[0] > 3 * red[1] and red[0] > 3 * red[2], red
assert blue[2] > 3 * blue[0] and blue[2] > 3 * blue[1], blue
assert max(sky) < 1.5 * min(sky), sky
)";

class ColourStackTest : public RealProgramTest {
protected:
    // The frames `prefix`0 … made with the shifts, chosen with Strg+O in a new
    // image window, aligned with Strg+A and stacked with Strg+I, all with the
    // dialogs' defaults. Every frame but the master is matched ("[+]").
    void StackFrames(const QString& prefix, const QStringList& shifts) {
        const QString home = session.Home();
        ASSERT_EQ(QProcess::execute("/usr/bin/python3",
                                    QStringList{"-c", kMakeFrames, home, prefix} + shifts),
                  0);
        ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
        QStringList names;
        for (int k = 0; k < shifts.size(); ++k)
            names << QStringLiteral("%1/%2%3.fits").arg(home, prefix).arg(k);
        ASSERT_NO_FATAL_FAILURE(OpenFrames(names));

        const QString last = QStringLiteral("%1%2.fits").arg(prefix).arg(shifts.size() - 1);
        const QString logText = AlignFrames(last);
        ASSERT_FALSE(logText.isEmpty()) << ShownWindows();
        EXPECT_EQ(logText.count("[+]"), shifts.size() - 1) << logText.toStdString();

        // Aligned frames go straight to the stacking options.
        ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
        ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
    }

    // The active window's picture saved as a FITS file, then compared by an
    // independent reader.
    void SaveAndCompare(const QString& saved) {
        ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));

        QProcess compare;
        compare.start("/usr/bin/python3", {"-c", kCompare, saved});
        ASSERT_TRUE(compare.waitForFinished(60000));
        EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardError().toStdString();
    }
};

TEST_F(ColourStackTest, MosaicFramesStackIntoAColourPictureAndAColourFits) {
    if (QProcess::execute("/usr/bin/python3", {"-c", "import numpy, astropy"}) != 0)
        GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(StackFrames("c", {"0,0", "3,-1", "-2,5"}));

    // The window shows both patches in their colours.
    int red = 0, blue = 0;
    for (int tries = 0; tries < 30 && (red < 400 || blue < 400); ++tries) {
        QThread::msleep(200);
        const XSession::Picture shown = session.Screenshot(session.MainWindow());
        red = blue = 0;
        for (quint32 p : shown.pixels) {
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            // Far from grey in one colour alone (a highlighted title bar is
            // blue with much green).
            red += r > 2 * g + 30 && r > 2 * b + 30;
            blue += b > 2 * r + 30 && b > 2 * g + 30;
        }
    }
    EXPECT_GE(red, 400) << ShownWindows();
    EXPECT_GE(blue, 400) << ShownWindows();

    // Its information: the stack of three frames holds 16-bit colours (with
    // the frames' count per pixel) made by decoding the mosaics.
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(": Stack(3)")) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Farbtiefe:\\s*16 Bit RGB")))
        << info.toStdString();
    EXPECT_FALSE(info.contains("Bayer-Matrix")) << info.toStdString();
    EXPECT_TRUE(info.contains("Debayer, Matrix ")) << info.toStdString();

    ASSERT_NO_FATAL_FAILURE(SaveAndCompare(session.Home() + "/stack.fits"));
    EXPECT_TRUE(session.ProgramRunning());
}

// Two identical frames, no shift between them: the sums of the undecoded
// sites would look like one frame, but the stack is decoded all the same.
TEST_F(ColourStackTest, TwoIdenticalMosaicFramesStackInColour) {
    if (QProcess::execute("/usr/bin/python3", {"-c", "import numpy, astropy"}) != 0)
        GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    CloseDataSetManager();
    ASSERT_NO_FATAL_FAILURE(StackFrames("same", {"0,0", "0,0"}));
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(": Stack(2)")) << info.toStdString();
    ASSERT_NO_FATAL_FAILURE(SaveAndCompare(session.Home() + "/same.fits"));
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
