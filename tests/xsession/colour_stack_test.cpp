// Mosaic FITS frames of a camera with a colour filter (BAYERPAT = 'RGGB') under a
// real X server, as an astronomer stacks them: a star field with a red and a
// blue patch, shifted by odd and even steps between the frames, chosen with
// Strg+O (shown in colour), aligned with Strg+A and stacked with Strg+I with
// the defaults. The result is a colour picture: under the pointer the red
// patch is red and the blue one blue, and saved as FITS it holds three planes
// in which the patches keep their colours. Two equal frames without a shift
// stack in colour too. A Bayer list with a crop converted right after its
// choice is written decoded, or as mosaics with the pattern the crop leaves.
#include "real_program_fixture.h"
#include "star_fits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// Mosaic frames of 400 x 300 whose BAYERPAT is RGGB, written by the walk itself
// (no other program needed), as a colour camera takes them: for the conversion
// and for the stack modes with a crop. Their stars are a few pixels wide
// (sigma 2), as those of the frames above.
constexpr int kMw = 400, kMh = 300;
constexpr double kStarSigma = 2.0;
const QByteArray kRggb = "RGGB";

class BayerListWalkTest : public RealProgramTest {
protected:
    // Frames `prefix`0 … of `stars` shifted by the shifts, each colour's sky at
    // `sky` raised by `step` per frame; the paths.
    QStringList WriteMosaics(const QString& prefix, const std::vector<SkyStar>& stars,
                             const std::vector<std::pair<int, int>>& shifts, const int (&sky)[3],
                             int step) {
        QStringList paths;
        for (size_t k = 0; k < shifts.size(); ++k) {
            const int level[3] = {sky[0] + step * int(k), sky[1] + step * int(k),
                                  sky[2] + step * int(k)};
            const QString path = QStringLiteral("%1/%2%3.fits").arg(session.Home(), prefix).arg(k);
            EXPECT_TRUE(WriteFile(
                path, Fits16(kMw, kMh,
                             MosaicFrameValues(kMw, kMh, kRggb, level, stars, shifts[k].first,
                                               shifts[k].second, 70 + uint32_t(k), kStarSigma),
                             true, kRggb.constData())));
            paths << path;
        }
        return paths;
    }

    // "Nachbearbeitung > Bilder konvertieren (kalibrieren)...": the second entry
    // of the menu's letter n (the first is "Streuung ..."), so the letter is
    // pressed until the dialog is there. `keys` in the dialog, Return; the
    // target's name typed into the file dialog (its type by the extension).
    void ConvertFrames(const QString& target, const QStringList& keys) {
        QString dialog;
        const QDeadlineTimer deadline(20000);
        while (dialog.isEmpty() && !deadline.hasExpired()) {
            session.FocusMain();
            session.Keys({"alt+n"});
            for (int press = 0; press < 2 && dialog.isEmpty(); ++press) {
                session.Keys({"n"});
                dialog = session.WaitForWindow("^Bilder konvertieren$", 700);
            }
            if (dialog.isEmpty()) {
                session.Keys({"Return"});
                dialog = session.WaitForWindow("^Bilder konvertieren$", 1500);
            }
            if (dialog.isEmpty()) session.Keys({"Escape"});
        }
        ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(dialog));
        ASSERT_NO_FATAL_FAILURE(SwitchBoxesAndConfirm(dialog, keys));
        ASSERT_TRUE(session.WaitUntilGone("^Bilder konvertieren$"));
        ASSERT_FALSE(session.WaitForWindow("^Zielformat").isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type(target));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Zielformat"));
    }

    // Waits until the files are all there and the conversion's window is gone.
    void WaitForConversion(const QStringList& files) {
        const QDeadlineTimer deadline(60000);
        const auto all = [&] {
            return std::all_of(files.begin(), files.end(),
                               [](const QString& f) { return QFile::exists(f); });
        };
        while (!all() && !deadline.hasExpired())
            QThread::msleep(100);
        EXPECT_TRUE(all()) << ShownWindows();
        EXPECT_TRUE(session.WaitUntilGone("^Bild-Konvertierung", 30000)) << ShownWindows();
        EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 500).isEmpty()) << ShownWindows();
    }

    // Strg+I with the boxes `toggle` (their keys) switched in the options
    // dialog, then the questions between the passes of a rejecting stack
    // answered (the sigma export's with Escape, which ends its dialogs; the
    // next mean-deviation pass's with Return, which takes the passes the dialog
    // offers) until the stack has ended.
    void StackWith(const QStringList& toggle) {
        const QString options = KeysUntil({"ctrl+i"}, "^Bilder .*berlagern");
        ASSERT_FALSE(options.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(options));
        ASSERT_NO_FATAL_FAILURE(SwitchBoxesAndConfirm(options, toggle));
        ASSERT_TRUE(session.WaitUntilGone("^Bilder .*berlagern", 30000)) << ShownWindows();
        const QDeadlineTimer deadline(180000);
        const QString questions = "^Sigma-Export|^Streuungs-Clipping";
        while (!deadline.hasExpired()) {
            const QString ask = session.WaitForWindow(questions, 300);
            if (ask.isEmpty()) {
                // Ended once neither the progress nor a question shows.
                if (session.WaitForWindow("^Bildaddition|" + questions, 1500).isEmpty()) break;
                continue;
            }
            const QString name = session.WindowName(ask);
            ASSERT_TRUE(session.Focus(ask));
            ASSERT_TRUE(session.Keys({name.startsWith("Sigma") ? "Escape" : "Return"}));
            session.WaitUntilGone("^" + QRegularExpression::escape(name));
        }
        ASSERT_FALSE(deadline.hasExpired()) << ShownWindows();
        ASSERT_TRUE(session.ProgramRunning()) << session.ProgramOutput().toStdString();
    }
};

// "Bilder konvertieren (kalibrieren)..." of a Bayer list right after Strg+O,
// with a crop of odd margins set in the empty window: without "Als
// Bayer-Bild speichern" every frame (none of them marked yet) is written
// decoded, three planes of its own colours; with it one plane, each sample as
// the crop leaves it, and the BAYERPAT that the crop's corner has.
TEST_F(BayerListWalkTest, AConvertedBayerListIsDecodedOrKeepsThePatternOfItsCrop) {
    constexpr int left = 11, right = 14, top = 9, bottom = 13;
    constexpr int cw = kMw - left - right, ch = kMh - top - bottom;
    const int sky[3] = {3000, 6000, 1500};
    const std::vector<std::pair<int, int>> still(3, {0, 0});
    const QStringList frames = WriteMosaics("b", {}, still, sky, 400);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(left, right, top, bottom));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));

    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept as mosaic" : "decoded");
        const QString folder = session.Home() + (keep ? "/mosaik" : "/farbe");
        ASSERT_TRUE(QDir().mkpath(folder));
        // The box starts unticked in a fresh program.
        ASSERT_NO_FATAL_FAILURE(
            ConvertFrames(folder + "/x.fits", keep ? QStringList{"alt+y"} : QStringList{}));
        QStringList written;
        for (int k = 0; k < frames.size(); ++k)
            written << QStringLiteral("%1/b%2.fits").arg(folder).arg(k);
        ASSERT_NO_FATAL_FAILURE(WaitForConversion(written));
        for (int k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(written[k].toStdString());
            const FitsPlane source = ReadFitsPlane(frames[k]);
            const FitsPlane out = ReadFitsPlane(written[k]);
            ASSERT_EQ(out.width, cw);
            ASSERT_EQ(out.height, ch);
            ASSERT_FALSE(out.topDown);
            if (keep) {
                ASSERT_EQ(out.planes, 1);
                ASSERT_EQ(out.bayerPattern.size(), 4) << out.bayerPattern.toStdString();
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        EXPECT_EQ(MosaicColour(out.bayerPattern, x, y),
                                  MosaicColour(kRggb, x + left, y + bottom))
                            << out.bayerPattern.toStdString() << " at " << x << ", " << y;
                int differing = 0;
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x)
                        differing += out.At(x, y) != source.At(x + left, y + bottom);
                EXPECT_EQ(differing, 0);
                continue;
            }
            // Decoded: each plane holds its colour's sky of this frame.
            ASSERT_EQ(out.planes, 3);
            EXPECT_TRUE(out.bayerPattern.isEmpty()) << out.bayerPattern.toStdString();
            for (int c = 0; c < 3; ++c) {
                std::vector<double> plane;
                int far = 0;
                const double want = sky[c] + 400 * k;
                for (int y = 3; y < ch - 3; ++y)
                    for (int x = 3; x < cw - 3; ++x) {
                        plane.push_back(out.At(x, y, c));
                        far += std::abs(out.At(x, y, c) - want) > 100;
                    }
                std::nth_element(plane.begin(), plane.begin() + long(plane.size() / 2),
                                 plane.end());
                EXPECT_NEAR(plane[plane.size() / 2], want, 10) << "colour " << c;
                EXPECT_EQ(far, 0) << "colour " << c;
            }
        }
    }
    EXPECT_TRUE(session.ProgramRunning());
}

// Three equal RGGB frames of stars and noise, aligned with Strg+A: the
// sigma-clipped stack (Strg+I, "Sigma-Clipping") and the frame written decoded
// by "Bilder konvertieren (kalibrieren)..." have the same red, green and blue
// at every pixel, the edges included: the stack and the conversion decode a
// mosaic one way (the green of a red or blue site from the means of its two
// pairs of greens, which part from the mean of all four at every eighth such
// site of noise).
TEST_F(BayerListWalkTest, ASigmaStackOfEqualFramesIsTheConvertedFrame) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> shake(-6, 6), peak(30000, 45000);
    std::vector<SkyStar> stars;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            stars.push_back(SkyStar{50.0 + 72 * column + shake(random),
                                    40.0 + 70 * row + shake(random), peak(random)});
    const int sky[3] = {3000, 4000, 2500};
    const QStringList frames = WriteMosaics("e", stars, {{0, 0}}, sky, 0);
    QStringList equal = frames;
    for (const QString& copy : {QStringLiteral("e1.fits"), QStringLiteral("e2.fits")}) {
        const QString path = session.Home() + "/" + copy;
        ASSERT_TRUE(QFile::copy(frames[0], path));
        equal << path;
    }
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(equal));
    const QString log = AlignFrames("e2.fits");
    ASSERT_EQ(log.count("[+]"), 2) << log.toStdString();
    ASSERT_NO_FATAL_FAILURE(StackWith({"alt+c"}));
    const QString stacked = session.Home() + "/sigma.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(stacked));
    ASSERT_NO_FATAL_FAILURE(BackToFirstWindow());
    const QString folder = session.Home() + "/farbe";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(ConvertFrames(folder + "/x.fits", {}));
    const QString converted = folder + "/e0.fits";
    ASSERT_NO_FATAL_FAILURE(WaitForConversion({converted, folder + "/e2.fits"}));

    const FitsPlane stack = ReadFitsPlane(stacked), frame = ReadFitsPlane(converted);
    ASSERT_EQ(stack.planes, 3);
    ASSERT_EQ(frame.planes, 3);
    ASSERT_EQ(stack.width, kMw);
    ASSERT_EQ(stack.height, kMh);
    ASSERT_EQ(frame.width, kMw);
    ASSERT_EQ(frame.height, kMh);
    int differing = 0;
    std::string first;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kMh; ++y)
            for (int x = 0; x < kMw; ++x) {
                if (stack.At(x, y, c) == frame.At(x, y, c)) continue;
                if (differing++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y) + " colour " +
                            std::to_string(c) + ": " + std::to_string(stack.At(x, y, c)) + " for " +
                            std::to_string(frame.At(x, y, c));
            }
    EXPECT_EQ(differing, 0) << "first at " << first;
    EXPECT_TRUE(session.ProgramRunning());
}

// RGGB frames of a sky darkened by 35 % towards the corners, as a lens
// vignettes it, stacked with Strg+O, Strg+A and Strg+I; then three flats of the
// same vignetting chosen with "Nachbearbeitung > Master-Flat > Flats auswählen
// und Master-Flat berechnen" (their dialogs as they stand) and the same stack
// again. Without the flat a corner of the stack is as dark as the frames' in
// red, green and blue; with it as bright as the centre.
TEST_F(BayerListWalkTest, AMasterFlatTakesTheVignettingOutOfABayerStack) {
    const auto vignetting = [](int x, int y) {
        const double cx = (kMw - 1) / 2.0, cy = (kMh - 1) / 2.0;
        return 1.0 - 0.35 * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
    };
    // Each frame's values darkened by the vignetting, written again.
    const auto vignette = [&](const QStringList& paths) {
        for (const QString& path : paths) {
            const FitsPlane plane = ReadFitsPlane(path);
            ASSERT_EQ(plane.width, kMw);
            std::vector<uint16_t> values(plane.values.size());
            for (int y = 0; y < kMh; ++y)
                for (int x = 0; x < kMw; ++x)
                    values[size_t(y) * kMw + size_t(x)] =
                        uint16_t(std::lround(plane.At(x, y) * vignetting(x, y)));
            ASSERT_TRUE(WriteFile(path, Fits16(kMw, kMh, values, true, kRggb.constData())));
        }
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> shake(-6, 6), peak(30000, 45000);
    std::vector<SkyStar> stars;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            stars.push_back(SkyStar{50.0 + 72 * column + shake(random),
                                    40.0 + 70 * row + shake(random), peak(random)});
    const int sky[3] = {3000, 4000, 2500};
    const QStringList lights = WriteMosaics("v", stars, {{0, 0}, {3, -1}, {-2, 3}}, sky, 0);
    ASSERT_NO_FATAL_FAILURE(vignette(lights));
    const int flatLevel[3] = {24000, 30000, 18000};
    const QStringList flats = WriteMosaics("flat", {}, {{0, 0}, {0, 0}, {0, 0}}, flatLevel, 0);
    ASSERT_NO_FATAL_FAILURE(vignette(flats));

    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(lights));
    const QString log = AlignFrames("v2.fits");
    ASSERT_EQ(log.count("[+]"), 2) << log.toStdString();
    const auto stack = [&](const QString& saved) {
        ASSERT_NO_FATAL_FAILURE(StackWith({}));
        ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));
        ASSERT_NO_FATAL_FAILURE(BackToFirstWindow());
    };
    const QString plain = session.Home() + "/ohne-flat.fits";
    ASSERT_NO_FATAL_FAILURE(stack(plain));

    ASSERT_FALSE(KeysUntil({"alt+n", "f", "w"}, "^Flats ausw").isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Type("\"" + flats.join("\" \"") + "\""));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Flats ausw"));
    ConfirmUntilMainWindowAlone();
    ASSERT_NO_FATAL_FAILURE(BackToFirstWindow());
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(QRegularExpression("Master-Flat:\\s*Gewicht 3")))
        << info.toStdString();
    const QString flattened = session.Home() + "/mit-flat.fits";
    ASSERT_NO_FATAL_FAILURE(stack(flattened));

    // Medians of a colour's plane in a box of the corner and of the centre.
    const auto ratio = [](const FitsPlane& p, int c) {
        const auto median = [&](int x0, int y0) {
            std::vector<double> v;
            for (int y = y0; y < y0 + 40; ++y)
                for (int x = x0; x < x0 + 40; ++x)
                    v.push_back(p.At(x, y, c));
            std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        return median(15, 15) / median(kMw / 2 - 20, kMh / 2 - 20);
    };
    const FitsPlane without = ReadFitsPlane(plain), with = ReadFitsPlane(flattened);
    ASSERT_EQ(without.planes, 3);
    ASSERT_EQ(with.planes, 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_LT(ratio(without, c), 0.85);
        EXPECT_NEAR(ratio(with, c), 1.0, 0.03);
    }
    EXPECT_TRUE(session.ProgramRunning());
}

// Four RGGB frames of stars, a crop of odd margins set in the empty window,
// Strg+O, Strg+A, then Strg+I in every mode the options dialog offers; then the
// crop taken away again (the alignment follows it) and the same stacks of the
// whole frames. Each cropped stack is the whole one cut the same way, in red,
// green and blue, and the sky keeps its colours.
TEST_F(BayerListWalkTest, EveryStackModeOfACroppedBayerListIsTheWholeStackCut) {
    constexpr int left = 25, right = 38, top = 15, bottom = 23;
    constexpr int cw = kMw - left - right, ch = kMh - top - bottom;
    // A sky of a faint colour, as a real one has.
    const int sky[3] = {1600, 1500, 1300};
    // Twenty stars inside the crop in every frame, on a grid loose enough for
    // the star search (it keeps stars ten widths apart) and shaken, so that
    // the triangles of neighbours differ and the alignment finds each match.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> shake(-6, 6), peak(30000, 45000);
    std::vector<SkyStar> stars;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column) {
            const double x = left + 25.0 + 68 * column + shake(random);
            const double y = bottom + 25.0 + 62 * row + shake(random);
            stars.push_back(SkyStar{x, y, peak(random)});
        }
    const QStringList frames = WriteMosaics("m", stars, {{0, 0}, {3, -1}, {-2, 3}, {1, 2}}, sky, 0);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(left, right, top, bottom));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));
    const QString log = AlignFrames("m3.fits");
    if (log.count("[+]") != 3) {
        const QString box = session.WaitForWindow("^Achtung", 1000);
        FAIL() << log.toStdString() << ShownWindows()
               << (box.isEmpty() ? QString() : CopiedText(box, "!", {"ctrl+c"})).toStdString();
    }

    struct Mode {
        const char* name;
        QStringList boxes;     // their keys in the options dialog
        const char* described; // in the stack's information, empty for none
        bool ownLine;          // the text is a line of the description
    };
    const Mode modes[] = {{"mittel", {}, "", false},
                          {"sigma", {"alt+c"}, "Sigma-Clipping <", true},
                          {"abweichung", {"alt+e"}, "Mittel-Abweichung [", true},
                          {"drizzle", {"alt+y"}, ", Bayer-Drizzle", false},
                          {"ohne-interpolation", {"alt+l"}, "(keine Interpolation)", false}};
    // The dialog keeps the boxes of the last stack: each mode switches those of
    // the one before off and its own on.
    QStringList ticked;
    const auto stackAll = [&](const QString& road) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(mode.name) + ", " + road.toStdString());
            ASSERT_NO_FATAL_FAILURE(StackWith(ticked + mode.boxes));
            ticked = mode.boxes;
            const QString info = ImageInfo();
            EXPECT_TRUE(info.contains(": Stack(4)")) << info.toStdString();
            // Its own mode named, none of the others.
            for (const Mode& other : modes)
                if (*other.described) {
                    EXPECT_EQ(info.contains(other.described), &other == &mode)
                        << other.described << " in " << info.toStdString();
                }
            // The limits of a clipping mode start a line of their own, after
            // the frame's name that ends the window's description.
            if (mode.ownLine) {
                const QStringList lines = Lines(info);
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return line.startsWith(mode.described);
                })) << info.toStdString();
            }
            ASSERT_NO_FATAL_FAILURE(SavePictureAs(
                QStringLiteral("%1/%2-%3.fits").arg(session.Home(), road, mode.name)));
            ASSERT_NO_FATAL_FAILURE(BackToFirstWindow());
        }
    };
    ASSERT_NO_FATAL_FAILURE(stackAll("crop"));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(0, 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(stackAll("ganz"));

    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const FitsPlane cut =
            ReadFitsPlane(QStringLiteral("%1/crop-%2.fits").arg(session.Home(), mode.name));
        const FitsPlane whole =
            ReadFitsPlane(QStringLiteral("%1/ganz-%2.fits").arg(session.Home(), mode.name));
        ASSERT_EQ(cut.planes, 3);
        ASSERT_EQ(whole.planes, 3);
        ASSERT_EQ(cut.width, cw);
        ASSERT_EQ(cut.height, ch);
        ASSERT_EQ(whole.width, kMw);
        ASSERT_EQ(whole.height, kMh);
        // Away from the crop's edges, where the decoding sees other neighbours.
        double worst = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 4; y < ch - 4; ++y)
                for (int x = 4; x < cw - 4; ++x)
                    worst = std::max(worst,
                                     std::abs(cut.At(x, y, c) - whole.At(x + left, y + bottom, c)));
        EXPECT_LE(worst, 2);
        // The sky's colours: medians of each plane.
        for (int c = 0; c < 3; ++c) {
            std::vector<double> plane(cut.values.begin() + long(c) * cw * ch,
                                      cut.values.begin() + long(c + 1) * cw * ch);
            std::nth_element(plane.begin(), plane.begin() + long(plane.size() / 2), plane.end());
            EXPECT_NEAR(plane[plane.size() / 2], sky[c], 30) << "colour " << c;
        }
    }
    EXPECT_TRUE(session.ProgramRunning());
}

// Four RGGB frames of stars shifted by even pixels, aligned with Strg+A at full
// size; then Strg+E, "Vorab-Dekodierung" clicked and "NxN Superpixel" taken
// with the factor 2 and no hot pixels, OK: the program asks to correct the
// alignments for the new size, and Return takes the factor it offers. The
// stack of the 200 x 150 superpixel frames has round stars of a superpixel
// frame's width, each where the first frame has it.
TEST_F(BayerListWalkTest, SuperpixelsChosenAfterTheAlignmentKeepTheStarsSharp) {
    const int sky[3] = {1600, 1500, 1300};
    std::mt19937 random(17);
    std::uniform_real_distribution<double> shake(-6, 6), peak(30000, 45000);
    std::vector<SkyStar> stars;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            stars.push_back(SkyStar{40.0 + 76 * column + shake(random),
                                    40.0 + 72 * row + shake(random), peak(random)});
    const QStringList frames = WriteMosaics("s", stars, {{0, 0}, {2, 0}, {-4, 2}, {2, -4}}, sky, 0);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));
    const QString log = AlignFrames("s3.fits");
    ASSERT_EQ(log.count("[+]"), 3) << log.toStdString();

    const QString format = KeysUntil({"ctrl+e"}, "^Bild 1:");
    ASSERT_FALSE(format.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(format));
    // The list has no letter: clicked at its place in the dialog's layout
    // (650 x 298 dialog units; the list at 540..638, 14..26).
    XSession::Picture shown;
    for (int i = 0; i < 50 && shown.width == 0; ++i, QThread::msleep(100))
        shown = session.Screenshot(format);
    ASSERT_GT(shown.width, 0);
    const auto at = [&](double ux, double uy) {
        return QPoint(int(ux * shown.width / 650), int(uy * shown.height / 298));
    };
    ASSERT_TRUE(session.Click(format, at(580, 20).x(), at(580, 20).y()));
    QThread::msleep(500);
    ASSERT_TRUE(session.Keys({"Down"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    // The factor and the hot pixels per block, both as offered (2 and none).
    int asked = 0;
    for (QString ask; !(ask = WaitThrough("^Superpixel Bayerdekodierung", 5000)).isEmpty();
         ++asked) {
        ASSERT_TRUE(session.Focus(ask));
        ASSERT_TRUE(session.Keys({"Return"}));
        QThread::msleep(300);
    }
    ASSERT_EQ(asked, 2) << ShownWindows();
    ASSERT_TRUE(session.Focus(format));
    ASSERT_TRUE(session.Click(format, at(32, 273).x(), at(32, 273).y()));
    ASSERT_TRUE(session.WaitUntilGone("^Bild 1:")) << ShownWindows();
    const QString adjust = WaitThrough("^Ausrichtungen korrigieren nach Gr", 10000);
    ASSERT_FALSE(adjust.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(adjust));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Ausrichtungen korrigieren nach Gr"));
    const QString info = ImageInfo();
    ASSERT_TRUE(info.contains("200 x 150")) << info.toStdString();

    ASSERT_NO_FATAL_FAILURE(StackWith({}));
    const QString saved = session.Home() + "/superpixel.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));
    const FitsPlane stack = ReadFitsPlane(saved);
    ASSERT_EQ(stack.width, kMw / 2);
    ASSERT_EQ(stack.height, kMh / 2);
    ASSERT_EQ(stack.planes, 3);
    // Green: each star's centre where the first frame's superpixels have it,
    // and its spread (the light's second moments above the sky) that of a
    // star of sigma 2 halved, about one superpixel.
    FitsPlane green = stack;
    green.planes = 1;
    green.values.assign(stack.values.begin() + long(kMw / 2) * (kMh / 2),
                        stack.values.begin() + 2 * long(kMw / 2) * (kMh / 2));
    for (const SkyStar& s : stars) {
        const double x = (s.x - 0.5) / 2, y = (s.y - 0.5) / 2;
        double cx = 0, cy = 0;
        ASSERT_TRUE(StarCentre(green, x, y, cx, cy)) << x << ", " << y;
        EXPECT_NEAR(cx, x, 0.4) << "star at " << x << ", " << y;
        EXPECT_NEAR(cy, y, 0.4) << "star at " << x << ", " << y;
        const double level = green.At(int(cx) + 5, int(cy) + 5);
        double sum = 0, sxx = 0, syy = 0;
        for (int j = int(std::lround(cy)) - 4; j <= int(std::lround(cy)) + 4; ++j)
            for (int i = int(std::lround(cx)) - 4; i <= int(std::lround(cx)) + 4; ++i) {
                const double w = std::max(0.0, green.At(i, j) - level);
                sum += w;
                sxx += w * (i - cx) * (i - cx);
                syy += w * (j - cy) * (j - cy);
            }
        EXPECT_LT(std::sqrt(sxx / sum), 1.25) << "star at " << x << ", " << y;
        EXPECT_LT(std::sqrt(syy / sum), 1.25) << "star at " << x << ", " << y;
    }
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
