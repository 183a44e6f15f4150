// Grey FITS frames of a star field under a real X server, as an astronomer
// stacks them: the frames chosen with Strg+O, aligned with Strg+A and the
// default settings, stacked with Strg+I with sigma clipping and without
// interpolation, and the result saved with Strg+S as a picture file. The FITS
// file holds one plane equal to astropy's sigma-clipped mean of the frames
// moved back by the shifts the alignment found (as the list copies them as
// text), each rounded to the nearest pixel: every pixel within the rounding
// of the 16-bit result.
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

constexpr int kFrames = 20;

// Star fields with whole-pixel shifts, noise and cosmic-ray hits.
const char* const kMakeFrames = R"(import sys, numpy as np
from astropy.io import fits
home, n = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(11)
W, H = 480, 360
sx, sy = rng.uniform(-30, W + 30, 60), rng.uniform(-30, H + 30, 60)
peak = rng.uniform(3000, 30000, 60)
yy, xx = np.mgrid[0:H, 0:W]
shifts = [(0, 0)] + [tuple(int(v) for v in rng.integers(-6, 7, 2)) for _ in range(n - 1)]
for k, (dx, dy) in enumerate(shifts):
    sky = np.full((H, W), 1000.0)
    for x, y, p in zip(sx, sy, peak):
        sky += p * np.exp(-((xx - x - dx) ** 2 + (yy - y - dy) ** 2) / (2 * 1.6 ** 2))
    sky += rng.normal(0, 15, (H, W))
    for _ in range(25):
        sky[rng.integers(0, H), rng.integers(0, W)] += rng.uniform(5000, 20000)
    data = np.clip(np.round(sky), 0, 65535).astype(np.uint16)
    fits.PrimaryHDU(data).writeto('%s/f%d.fits' % (home, k))
np.save(home + '/shifts.npy', np.array(shifts))
)";

// The saved file against the sigma-clipped mean (one pass, three sigma above)
// of the frames moved back onto the first one's grid by the shifts of the
// copied list (its X and Y are the frames' offsets against the master, in
// pixels), each rounded to the nearest pixel as the stack without
// interpolation takes it. The alignment is found from the stars: its shifts
// lie within a tenth of a pixel of the true ones and turn nothing.
const char* const kCompare = R"(import sys, csv, numpy as np
from astropy.io import fits
from astropy.stats import sigma_clip
saved, listText, home = sys.argv[1], sys.argv[2], sys.argv[3]
rows = {}
for r in csv.reader(open(listText, encoding='utf-8', errors='replace'), skipinitialspace=True):
    if r and not r[0].startswith('#') and len(r) > 5:
        rows[r[0]] = [float(v) for v in r[1:6]]
truth = np.load(home + '/shifts.npy')
frames, found = [], []
for k in range(len(truth)):
    frame, x, y, angle, scale = rows['%s/f%d.fits' % (home, k)]
    assert abs(-x - truth[k][0]) < 0.1 and abs(-y - truth[k][1]) < 0.1, (k, x, y, truth[k])
    assert abs(angle) < 0.01 and scale == 1, (k, angle, scale)
    found.append((int(np.floor(-x + 0.5)), int(np.floor(-y + 0.5))))
    frames.append(fits.getdata('%s/f%d.fits' % (home, k)).astype(np.float64))
H, W = frames[0].shape
cube = np.full((len(frames), H, W), np.nan)
for k, (dx, dy) in enumerate(found):
    cube[k, max(0, -dy):H - max(0, dy), max(0, -dx):W - max(0, dx)] = \
        frames[k][max(0, dy):H - max(0, -dy), max(0, dx):W - max(0, -dx)]
m = sigma_clip(np.ma.masked_invalid(cube), sigma_upper=3, sigma_lower=np.inf, maxiters=1,
               cenfunc='mean', stdfunc='std', axis=0)
ref = m.mean(axis=0).filled(np.nan)
d = fits.getdata(saved).astype(np.float64)
assert d.shape == ref.shape, (d.shape, ref.shape)
diff = np.abs(d - ref)
print('largest difference:', np.nanmax(diff), 'at', np.unravel_index(np.nanargmax(diff), diff.shape),
      'mean:', np.nanmean(d - ref), file=sys.stderr)
assert np.all(diff <= 0.5 + 1e-3), np.nanmax(diff)
)";

class GreyStackTest : public RealProgramTest {};

TEST_F(GreyStackTest, GreyFramesAlignAndStackIntoOneFitsPlaneAgreeingWithAstropy) {
    const QString home = session.Home();
    if (QProcess::execute("/usr/bin/python3",
                          {"-c", kMakeFrames, home, QString::number(kFrames)}) != 0)
        GTEST_SKIP() << "python3 with numpy and astropy missing";
    Start();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    // The frames in the list, the first one shown.
    QString names;
    for (int k = 0; k < kFrames; ++k)
        names += QStringLiteral("\"%1/f%2.fits\" ").arg(home).arg(k);
    ASSERT_FALSE(KeysUntil({"ctrl+o"}, "^Bilder ausw").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Type(names.trimmed()));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw"));

    // Alignment with the dialog's default settings; its log at the end.
    ASSERT_FALSE(KeysUntil({"ctrl+a"}, "^Bilder automatisch ausrichten").isEmpty())
        << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Keys({"Return"}));
    const QString log = WaitThrough("^Ausrichtungs-Ergebnis", 60000);
    ASSERT_FALSE(log.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(log));
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Ausrichtungs-Ergebnis"));

    // The list with the shifts found, as the text it puts beside its own format
    // on the clipboard ("Bilderliste", "Liste kopieren").
    QString listText;
    const QDeadlineTimer copied(15000);
    do {
        EXPECT_TRUE(session.SetClipboardText(QStringLiteral("leer")));
        ASSERT_TRUE(session.FocusMain());
        ASSERT_TRUE(session.Keys({"alt+l"}));
        ASSERT_TRUE(session.Keys({"k"}));
        for (int i = 0; i < 10 && !listText.contains("f19.fits"); ++i) {
            listText = session.Clipboard();
            if (!listText.contains("f19.fits")) QThread::msleep(100);
        }
    } while (!listText.contains("f19.fits") && !copied.hasExpired());
    ASSERT_TRUE(listText.contains("f19.fits")) << listText.toStdString();
    QFile listFile(home + "/list.txt");
    ASSERT_TRUE(listFile.open(QIODevice::WriteOnly));
    listFile.write(listText.toUtf8());
    listFile.close();

    // Sigma clipping without interpolation; the export dialog between the
    // passes ends with Abbrechen (Escape).
    const QString options = KeysUntil({"ctrl+i"}, "^Bilder .*berlagern");
    ASSERT_FALSE(options.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(options));
    // The dialog takes the keys once it has settled; then the boxes' letters
    // and Return are typed as a person types them, without a pause: each box
    // is ticked as its letter comes.
    QThread::msleep(300);
    ASSERT_TRUE(session.Keys({"alt+c"}));
    ASSERT_TRUE(session.Keys({"alt+l"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    const QString between = WaitThrough("^Sigma-Export", 60000);
    ASSERT_FALSE(between.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(between));
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Sigma-Export"));
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000));

    // The result window has the focus; its picture is saved.
    const QString saved = home + "/summe.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));

    QProcess compare;
    compare.start("/usr/bin/python3", {"-c", kCompare, saved, home + "/list.txt", home});
    ASSERT_TRUE(compare.waitForFinished(60000));
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardError().toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
