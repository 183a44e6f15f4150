// Grey FITS frames of a star field under a real X server, as an astronomer
// stacks them: the frames chosen with Strg+O, aligned with Strg+A and the
// default settings, stacked with Strg+I with sigma clipping and without
// interpolation, and the result saved with Strg+S as a picture file. The FITS
// file holds one plane that agrees with astropy's sigma-clipped mean of the
// frames shifted back by their true shifts: away from the border, nearly every
// pixel within one step of the 16-bit result (the stack's rounding), the median
// difference within half a step. (The alignment is found from the stars, so a
// few pixels on the steep flanks of stars differ more.)
#include "real_program_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace {

constexpr int kFrames = 20;

// Star fields with whole-pixel shifts, noise and cosmic-ray hits; the
// reference is the sigma-clipped mean (one pass, three sigma above) of the
// frames moved back onto the first one's grid.
const char* const kMakeFrames = R"(import sys, numpy as np
from astropy.io import fits
from astropy.stats import sigma_clip
home, n = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(11)
W, H = 480, 360
sx, sy = rng.uniform(-30, W + 30, 60), rng.uniform(-30, H + 30, 60)
peak = rng.uniform(3000, 30000, 60)
yy, xx = np.mgrid[0:H, 0:W]
shifts = [(0, 0)] + [tuple(int(v) for v in rng.integers(-6, 7, 2)) for _ in range(n - 1)]
frames = []
for k, (dx, dy) in enumerate(shifts):
    sky = np.full((H, W), 1000.0)
    for x, y, p in zip(sx, sy, peak):
        sky += p * np.exp(-((xx - x - dx) ** 2 + (yy - y - dy) ** 2) / (2 * 1.6 ** 2))
    sky += rng.normal(0, 15, (H, W))
    for _ in range(25):
        sky[rng.integers(0, H), rng.integers(0, W)] += rng.uniform(5000, 20000)
    data = np.clip(np.round(sky), 0, 65535).astype(np.uint16)
    fits.PrimaryHDU(data).writeto('%s/f%d.fits' % (home, k))
    frames.append(data.astype(np.float64))
cube = np.full((n, H, W), np.nan)
for k, (dx, dy) in enumerate(shifts):
    cube[k, max(0, -dy):H - max(0, dy), max(0, -dx):W - max(0, dx)] = \
        frames[k][max(0, dy):H - max(0, -dy), max(0, dx):W - max(0, -dx)]
m = sigma_clip(np.ma.masked_invalid(cube), sigma_upper=3, sigma_lower=np.inf, maxiters=1,
               cenfunc='mean', stdfunc='std', axis=0)
np.save(home + '/reference.npy', m.mean(axis=0).filled(np.nan))
)";

// The saved file against the reference: one plane of the frames' size, and
// the agreement described above.
const char* const kCompare = R"(import sys, numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1]).astype(np.float64)
ref = np.load(sys.argv[2])
assert d.shape == ref.shape, (d.shape, ref.shape)
inner = np.abs(d - ref)[12:-12, 12:-12]
close = np.mean(inner <= 1.0)
print('within 1:', close, 'median:', np.median(inner), file=sys.stderr)
assert close > 0.95 and np.median(inner) <= 0.5, (close, np.median(inner))
)";

class GreyStackTest : public RealProgramTest {
protected:
    // Sends the keys to the window until a window of the name shows.
    QString KeysUntil(const QStringList& keys, const QString& name, bool focusMain = true) {
        QString shown;
        const QDeadlineTimer deadline(15000);
        while (shown.isEmpty() && !deadline.hasExpired()) {
            if (focusMain) session.FocusMain();
            session.Keys(keys);
            shown = session.WaitForWindow(name, 1500);
        }
        return shown;
    }
};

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
    const QString log = session.WaitForWindow("^Ausrichtungs-Ergebnis", 60000);
    ASSERT_FALSE(log.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(log));
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Ausrichtungs-Ergebnis"));

    // Sigma clipping without interpolation; the export dialog between the
    // passes ends with Abbrechen (Escape).
    const QString options = KeysUntil({"ctrl+i"}, "^Bilder .*berlagern");
    ASSERT_FALSE(options.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(options));
    ASSERT_TRUE(session.Keys({"alt+c"}));
    ASSERT_TRUE(session.Keys({"alt+l"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    const QString between = session.WaitForWindow("^Sigma-Export", 60000);
    ASSERT_FALSE(between.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(between));
    ASSERT_TRUE(session.Keys({"Escape"}));
    ASSERT_TRUE(session.WaitUntilGone("^Sigma-Export"));
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000));

    // The result window has the focus: "Grafik", "... speichern unter", the name.
    const QString saved = home + "/summe.fits";
    const QString choice = KeysUntil({"ctrl+s"}, "^Bild\\(er\\) speichern als");
    ASSERT_FALSE(choice.isEmpty()) << session.ProgramOutput().toStdString();
    ASSERT_TRUE(session.Focus(choice));
    ASSERT_TRUE(session.Keys({"alt+g"}));
    ASSERT_TRUE(session.Keys({"alt+u"}));
    ASSERT_FALSE(session.WaitForWindow("^Bild speichern als").isEmpty());
    ASSERT_TRUE(session.Keys({"ctrl+a"}));
    ASSERT_TRUE(session.Type(saved));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bild speichern als"));
    for (int i = 0; i < 50 && !QFile::exists(saved); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(saved)) << session.ProgramOutput().toStdString();

    QProcess compare;
    compare.start("/usr/bin/python3", {"-c", kCompare, saved, home + "/reference.npy"});
    ASSERT_TRUE(compare.waitForFinished(60000));
    EXPECT_EQ(compare.exitCode(), 0) << compare.readAllStandardError().toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
