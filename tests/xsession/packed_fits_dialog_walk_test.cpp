// A folder holding only a gzipped FITS file under a real X server: Strg+O
// ("Bilder auswählen") under its default type "Bilddateien" lists the file, so
// that the name the dialog completes from its list ("m" typed, the first
// completion taken with the arrow key) opens it in the image window.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDir>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstdint>
#include <vector>

namespace {

class PackedFitsDialogWalkTest : public RealProgramTest {
protected:
    // How many windows named as the file dialog show: the dialog, and the box
    // it opens over itself for a name it cannot find.
    int DialogsShown() {
        static const QRegularExpression name("^Bilder ausw");
        int n = 0;
        for (const QString& w : session.ProgramWindows())
            if (name.match(session.WindowName(w)).hasMatch()) ++n;
        return n;
    }
};

TEST_F(PackedFitsDialogWalkTest, AGzippedFitsIsListedUnderTheDefaultTypeAndOpens) {
    const QString folder = session.Home() + "/gepackt";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plain = folder + "/m31.fits";
    ASSERT_TRUE(WriteFile(plain, Fits16(16, 12, std::vector<uint16_t>(16 * 12, 0x2222), false)));
    if (QProcess::execute("/usr/bin/gzip", {plain}) != 0) GTEST_SKIP() << "gzip missing";
    Start();
    CloseDataSetManager();
    ASSERT_TRUE(session.Keys({"ctrl+shift+i"}));
    ASSERT_TRUE(session.Keys({"ctrl+o"}));
    const QString dialog = session.WaitForWindow("^Bilder ausw");
    ASSERT_FALSE(dialog.isEmpty()) << ShownWindows();
    ASSERT_TRUE(session.WaitUntilActive(dialog));
    // Into the folder, then the first name of its list that begins with "m".
    ASSERT_TRUE(session.Type(folder + "/"));
    ASSERT_TRUE(session.Keys({"Return"}));
    // The dialog reads the folder in a thread of its own. Until it has, "m"
    // completes to nothing and Return asks about a file named "m" in a box of
    // the dialog's name: the person answers it and takes the completion again.
    const QDeadlineTimer deadline(180000);
    bool opened = false;
    while (!opened && !deadline.hasExpired()) {
        ASSERT_TRUE(session.Keys({"ctrl+a"}));
        ASSERT_TRUE(session.Type("m"));
        ASSERT_TRUE(session.Keys({"Down"}));
        ASSERT_TRUE(session.Keys({"Return"}));
        int dialogs = 1;
        while (dialogs == 1 && !deadline.hasExpired()) {
            dialogs = DialogsShown();
            opened = dialogs == 0;
        }
        if (dialogs > 1) {
            ASSERT_TRUE(session.Keys({"Return"}));
            while (DialogsShown() > 1 && !deadline.hasExpired()) {
            }
        }
    }
    ASSERT_TRUE(opened) << ShownWindows();
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains("m31.fits.gz")) << info.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
