// Stacking grey star frames under a real X server, as an astronomer does: the
// crop set in the empty image window before anything else ("Nachbearbeitung >
// Hotpixel und Badpixel > Crop-Daten bearbeiten..."), then Strg+O, Strg+A and
// Strg+I with the dialogs' defaults: the stack's stars sit where the first
// frame's cropped stars are. And a series whose last frame is cut short: Strg+I
// brings one box naming the frame and what each button of the waiting stack
// does; "Beenden" gives the stack without it, naming it, and Escape (Abbrechen)
// ends without a stack, the window ready for the next command; either way the
// log of the alignment made on the way names the frame left out.
#include "real_program_fixture.h"
#include "star_fits.h"

#include <QFile>
#include <QThread>

#include <vector>

namespace {

constexpr int kW = 400, kH = 300;
// The crop of the walk: left, right, top, bottom. The rows of a FITS file run
// from the bottom, so the bottom margin is the file's first rows.
constexpr int kLeft = 100, kRight = 150, kTop = 60, kBottom = 90;

class CroppedStackWalkTest : public RealProgramTest {
protected:
    // Frames f0 … of the same stars, each shifted by whole pixels; the paths.
    QStringList WriteFrames(const std::vector<SkyStar>& stars, int count) {
        static const int shifts[][2] = {{0, 0}, {3, -2}, {-4, 1}, {2, 4}, {-1, -3}, {4, 2}};
        QStringList paths;
        for (int k = 0; k < count; ++k) {
            const QString path = QStringLiteral("%1/f%2.fits").arg(session.Home()).arg(k);
            EXPECT_TRUE(WriteFile(path, Fits16(kW, kH,
                                               StarFrameValues(kW, kH, stars, shifts[k % 6][0],
                                                               shifts[k % 6][1], 40 + uint32_t(k)),
                                               true)));
            paths << path;
        }
        return paths;
    }
};

TEST_F(CroppedStackWalkTest, AStackCroppedBeforeTheAlignmentSitsOnTheFirstFramesCrop) {
    // Stars well inside the crop in every frame.
    const std::vector<SkyStar> stars =
        RandomStars(30, kLeft + 12, kW - kRight - 12, kBottom + 12, kH - kTop - 12, 5);
    ASSERT_GE(stars.size(), 25u);
    const QStringList frames = WriteFrames(stars, 4);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(SetCropByMenu(kLeft, kRight, kTop, kBottom));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));
    const QString log = AlignFrames("f3.fits");

    EXPECT_EQ(log.count("[+]"), 3) << log.toStdString();
    ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();

    const QString saved = session.Home() + "/stack.fits";
    ASSERT_NO_FATAL_FAILURE(SavePictureAs(saved));
    const FitsPlane stack = ReadFitsPlane(saved);
    ASSERT_EQ(stack.width, kW - kLeft - kRight);
    ASSERT_EQ(stack.height, kH - kTop - kBottom);
    // Each star where the first frame's crop has it: a stack moved by half the
    // difference of opposite margins lies 25 and 15 pixels off.
    for (const SkyStar& s : stars) {
        const double x = s.x - kLeft, y = s.y - kBottom;
        double cx = 0, cy = 0;
        ASSERT_TRUE(StarCentre(stack, x, y, cx, cy)) << x << ", " << y;
        EXPECT_NEAR(cx, x, 0.3) << "star at " << x << ", " << y;
        EXPECT_NEAR(cy, y, 0.3) << "star at " << x << ", " << y;
    }
    EXPECT_TRUE(session.ProgramRunning());
}

TEST_F(CroppedStackWalkTest, AFrameCutShortIsNamedOnceAndTheStackEndsEitherWay) {
    const std::vector<SkyStar> stars = RandomStars(14, 40, kW - 40, 40, kH - 40, 6);
    const QStringList frames = WriteFrames(stars, 6);
    // The last frame cut to a third of its bytes.
    {
        QFile last(frames.last());
        ASSERT_TRUE(last.open(QIODevice::ReadWrite));
        ASSERT_TRUE(last.resize(last.size() / 3));
    }
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames));

    struct Road {
        const char* name;
        const char* key; // in the waiting progress window
        bool stacked;
    };
    for (const Road road : {Road{"Beenden", "alt+b", true}, Road{"Escape", "Escape", false}}) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(session.FocusMain());
        ASSERT_NO_FATAL_FAILURE(OpenStackOptionsAndConfirm());
        // Frames not aligned yet are aligned as they are read: its settings.
        const QString settings = WaitThrough("^Bilder automatisch ausrichten", 10000);
        if (!settings.isEmpty()) {
            ASSERT_TRUE(session.Focus(settings));
            ASSERT_TRUE(session.Keys({"Return"}));
            ASSERT_TRUE(session.WaitUntilGone("^Bilder automatisch ausrichten"));
        }
        // One box names the frame and what the buttons of the waiting stack do.
        const QString box = WaitThrough("^Fehler", 60000);
        ASSERT_FALSE(box.isEmpty()) << ShownWindows();
        const QString message = CopiedText(box, "f5.fits", {"ctrl+c"});
        EXPECT_TRUE(message.contains(frames.last())) << message.toStdString();
        EXPECT_TRUE(message.contains("Beenden: Summe der bis hierher addierten Bilder ohne "
                                     "dieses Bild"))
            << message.toStdString();
        EXPECT_TRUE(message.contains("Abbrechen: ohne Summe beenden")) << message.toStdString();
        ASSERT_TRUE(session.Focus(box));
        ASSERT_TRUE(session.Keys({"Return"}));
        ASSERT_TRUE(session.WaitUntilGone("^Fehler"));
        EXPECT_TRUE(session.WaitForWindow("^Fehler", 1000).isEmpty()) << ShownWindows();

        // The stack waits on the frame; the person chooses.
        const QString progress = WaitThrough("^Bildaddition", 10000);
        ASSERT_FALSE(progress.isEmpty()) << ShownWindows();
        ASSERT_TRUE(session.Focus(progress));
        ASSERT_TRUE(session.Keys({road.key}));
        ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
        // The alignment made on the way reports the frames it matched and names
        // the one the stack ended on.
        const QString log = WaitThrough("^Ausrichtungs-Ergebnis", 10000);
        ASSERT_FALSE(log.isEmpty()) << ShownWindows();
        const QString text = CopiedText(log, "f5.fits", {"ctrl+a", "ctrl+c"});
        EXPECT_TRUE(text.contains("Nicht addiert (nicht lesbar): " + frames.last()))
            << text.toStdString();
        ASSERT_TRUE(session.Focus(log));
        ASSERT_TRUE(session.Keys({"Escape"}));
        ASSERT_TRUE(session.WaitUntilGone("^Ausrichtungs-Ergebnis"));
        // No further message either way.
        EXPECT_TRUE(session.WaitForWindow("^Fehler|Achtung", 1500).isEmpty()) << ShownWindows();
        const QString info = ImageInfo();
        if (road.stacked) {
            // The stack's window: the frames added, the one left out named.
            EXPECT_TRUE(info.contains("Nicht addiert (nicht lesbar)")) << info.toStdString();
            EXPECT_TRUE(info.contains("f5.fits")) << info.toStdString();
            // Back to the frames' window for the other road.
            ASSERT_TRUE(session.FocusMain());
            ASSERT_TRUE(session.Keys({"ctrl+F4"}));
        } else {
            // No stack: the frames' window is the active one and takes commands.
            EXPECT_FALSE(info.contains("Nicht addiert")) << info.toStdString();
            EXPECT_TRUE(info.contains("f0.fits")) << info.toStdString();
        }
    }
    EXPECT_TRUE(session.ProgramRunning());
}

// Frames chosen with "Datei > Weitere Bilder auswählen..." after the alignment,
// then Strg+I with "Noch nicht ausgerichtete Bilder automatisch ausrichten"
// switched off: the stack adds the aligned frames and its description names
// each new frame as not added because it is not aligned.
TEST_F(CroppedStackWalkTest, FramesChosenAfterTheAlignmentAreNamedAsNotAdded) {
    const std::vector<SkyStar> stars = RandomStars(14, 40, kW - 40, 40, kH - 40, 6);
    const QStringList frames = WriteFrames(stars, 5);
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_NO_FATAL_FAILURE(OpenFrames(frames.mid(0, 3)));
    const QString log = AlignFrames("f2.fits");
    ASSERT_EQ(log.count("[+]"), 2) << log.toStdString();

    // Two entries of "Datei" share the letter w; this one comes first.
    ASSERT_FALSE(KeysUntil({"alt+d", "w", "Return"}, "^Weitere Bilder ausw").isEmpty())
        << ShownWindows();
    ASSERT_TRUE(session.Type("\"" + frames.mid(3).join("\" \"") + "\""));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Weitere Bilder ausw"));

    const QString options = KeysUntil({"ctrl+i"}, "^Bilder .*berlagern");
    ASSERT_FALSE(options.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.Focus(options));
    // The automatic alignment starts ticked in a fresh program.
    ASSERT_NO_FATAL_FAILURE(SwitchBoxesAndConfirm(options, {"alt+u"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder .*berlagern", 30000)) << ShownWindows();
    ASSERT_TRUE(session.WaitUntilGone("^Bildaddition", 60000)) << ShownWindows();
    EXPECT_TRUE(
        session.WaitForWindow("^Bilder automatisch ausrichten|^Fehler|Achtung", 1000).isEmpty())
        << ShownWindows();

    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains(": Stack(3)")) << info.toStdString();
    for (const QString& added : frames.mid(3))
        EXPECT_TRUE(info.contains("Nicht addiert (nicht ausgerichtet): " + added))
            << info.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
