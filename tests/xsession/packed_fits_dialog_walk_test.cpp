// A folder holding only a gzipped FITS file under a real X server: Strg+O
// ("Bilder auswählen") under its default type "Bilddateien" lists the file, so
// that the name the dialog completes from its list ("m" typed, the first
// completion taken with the arrow key) opens it in the image window.
#include "real_program_fixture.h"
#include "small_files.h"

#include <QDir>
#include <QProcess>

#include <cstdint>
#include <vector>

namespace {

class PackedFitsDialogWalkTest : public RealProgramTest {};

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
    ASSERT_FALSE(session.WaitForWindow("^Bilder ausw").isEmpty()) << ShownWindows();
    // Into the folder, then the first name of its list that begins with "m".
    ASSERT_TRUE(session.Type(folder + "/"));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.Type("m"));
    ASSERT_TRUE(session.Keys({"Down"}));
    ASSERT_TRUE(session.Keys({"Return"}));
    ASSERT_TRUE(session.WaitUntilGone("^Bilder ausw")) << ShownWindows();
    const QString info = ImageInfo();
    EXPECT_TRUE(info.contains("m31.fits.gz")) << info.toStdString();
    EXPECT_TRUE(session.ProgramRunning());
}

} // namespace
