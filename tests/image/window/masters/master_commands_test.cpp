// Master frames computed in the image window from files chosen in its file
// dialog, and the result image corrected with them: ten synthetic darks and ten
// flats (fixed seed, known dark current and vignetting) give the masters that
// numpy computes with the same formulas, the corrected light frame equals numpy's
// to the last unit and astropy/ccdproc's dark subtraction and flat correction to
// the truncation of the 16-bit result, and hot pixels planted in the darks are
// found.
#include "image/window/masters/master_commands.h"
#include "image/calib/masters/master_frame.h"

#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_export.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/stack/list/image_list.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/window/files/save_choice.h"
#include "image/window/view/image_commands.h"
#include "image/window/masters/master_options.h"
#include "datafiles/dialogs/file_dialog_data.h"
#include "datafiles/dialogs/save_query_dialogs.h"
#include "uikit/dialogs/input_dialogs.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 96;
constexpr int32_t kFrameHeight = 64;
constexpr int32_t kFrames = 10;
// Hot pixels planted in every dark frame.
const int32_t kHot[][2] = {{10, 10}, {50, 20}, {80, 40}, {33, 55}, {70, 5}};

double Vignetting(int32_t x, int32_t y) {
    const double dx = x - kFrameWidth / 2.0, dy = y - kFrameHeight / 2.0;
    return 1.0 - 0.35 * (dx * dx + dy * dy) /
                     (kFrameWidth * kFrameWidth / 4.0 + kFrameHeight * kFrameHeight / 4.0);
}

// The dark level of a pixel: bias 300 and a dark current rising across the frame.
double DarkLevel(int32_t x, int32_t) {
    return 300.0 + 40.0 * (1.0 + double(x) / kFrameWidth);
}

Arry Grey(const std::vector<uint16_t>& v) {
    Arry a;
    MakePixelArray(a, kFrameWidth, kFrameHeight);
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const uint16_t g = v[size_t(y) * kFrameWidth + x];
            *PixelAt(a, x, y) = MakeRGB16(g, g, g);
        }
    return a;
}

bool ReadFrame(const std::string& path, Arry& out) {
    ImageFileIter reader(nullptr, nullptr);
    if (!reader.Load(path.c_str(), 0, true, 1)) return false;
    const Arry* a = reader.GetArray();
    if (!a) return false;
    out.Copy(*a, 0);
    return true;
}

class MasterCommandsTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        ResetMasterOptionsForTesting();
        folder = fs::temp_directory_path() / ("velquo_masters_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::mt19937 rng(2024);
        std::uniform_int_distribution<int32_t> darkNoise(0, 30), flatNoise(0, 200);
        for (int32_t k = 0; k < kFrames; ++k) {
            std::vector<uint16_t> dark(size_t(kFrameWidth) * kFrameHeight),
                flat(size_t(kFrameWidth) * kFrameHeight);
            for (int32_t y = 0; y < kFrameHeight; ++y)
                for (int32_t x = 0; x < kFrameWidth; ++x) {
                    dark[size_t(y) * kFrameWidth + x] = uint16_t(DarkLevel(x, y) + darkNoise(rng));
                    flat[size_t(y) * kFrameWidth + x] =
                        uint16_t(DarkLevel(x, y) + 20000.0 * Vignetting(x, y) + flatNoise(rng));
                }
            for (const auto& h : kHot)
                dark[size_t(h[1]) * kFrameWidth + h[0]] += 3000;
            darks.push_back(Write("dark" + std::to_string(k) + ".fits", dark));
            flats.push_back(Write("flat" + std::to_string(k) + ".fits", flat));
        }
        std::vector<uint16_t> light(size_t(kFrameWidth) * kFrameHeight);
        for (int32_t y = 0; y < kFrameHeight; ++y)
            for (int32_t x = 0; x < kFrameWidth; ++x) {
                const double dx = x - 40.0, dy = y - 30.0;
                light[size_t(y) * kFrameWidth + x] = uint16_t(
                    DarkLevel(x, y) + darkNoise(rng) +
                    (3000.0 + 20000.0 * std::exp(-(dx * dx + dy * dy) / 4.0)) * Vignetting(x, y));
            }
        lightPath = Write("light.fits", light);
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting(nullptr);
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    std::string Write(const std::string& name, const std::vector<uint16_t>& v) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, Grey(v), false, 0x0001, nullptr, FitsWriteOptions{}),
                  nullptr);
        return path;
    }
    // The next file dialog answers with these files.
    void ChooseFiles(const std::vector<std::string>& names) {
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest& request) {
            EXPECT_TRUE(request.multiSelect);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
    }
    // The next option dialog is confirmed with Enter as it opens.
    void AcceptOptions() {
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
    }
    // Runs a master command whose option dialog gets Enter.
    void RunWithDefaults(ImageWindow* view, int id) {
        AcceptOptions();
        view->Send(win::WM_COMMAND, id, 0);
    }
    ImageWindow* OpenWindowWithLight() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        Arry light;
        if (!ReadFrame(lightPath, light)) return nullptr;
        f->View()->SetLocalImage(light);
        return f->View();
    }
    // Runs the reference script: numpy's masters and corrected light, and
    // ccdproc's; false when a package is missing.
    bool RunReferences() {
        const fs::path script = folder / "reference.py";
        std::ofstream(script) << R"(import sys
import numpy as np
from astropy.io import fits
import astropy.units as u
from astropy.nddata import CCDData
import ccdproc
d = sys.argv[1]
def read(name):
    return fits.getdata(d + '/' + name).astype(np.int64)
darks = [read('dark%d.fits' % k) for k in range(10)]
flats = [read('flat%d.fits' % k) for k in range(10)]
light = read('light.fits')
# Master dark: the sum over the frames divided by their number (integer).
dark = np.minimum(sum(darks) // 10, 65535)
# Master flat: the sums less ten times the dark; a sum not above 0 gives 0.
s = sum(flats) - 10 * dark
flat = np.where(s > 0, np.minimum(s // 10, 65535), 0)
# Flat factors: the smallest flat value above the cutoff 0 over the flat's value.
m = flat[flat > 0].min()
t = np.where(flat <= m, np.float32(1.0), np.float32(m) / flat.astype(np.float32))
v = (light - dark).astype(np.float32) * t.astype(np.float32)
out = np.where(v < 0, 0, np.trunc(v)).astype(np.int64)
def write(name, a, dtype):
    fits.PrimaryHDU(np.ascontiguousarray(a, dtype=dtype)).writeto(d + '/' + name, overwrite=True)
write('numpy_dark.fits', dark, np.uint16)
write('numpy_flat.fits', flat, np.uint16)
write('numpy_light.fits', out, np.uint16)
np.ascontiguousarray(out, dtype=np.uint16).tofile(d + '/numpy_light.raw')
ccd = CCDData(light.astype(np.float64), unit='adu')
sub = ccdproc.subtract_dark(ccd, CCDData(dark.astype(np.float64), unit='adu'),
                            dark_exposure=1 * u.s, data_exposure=1 * u.s)
cor = ccdproc.flat_correct(sub, CCDData(flat.astype(np.float64), unit='adu'), norm_value=m)
np.asarray(cor.data, dtype=np.float64).tofile(d + '/ccdproc_light.raw')
)";
        const std::string cmd = "/usr/bin/python3 " + script.string() + " " + folder.string() +
                                " 2>" + (folder / "reference.err").string();
        return std::system(cmd.c_str()) == 0;
    }
    bool PythonHas(const char* modules) {
        const std::string cmd =
            std::string("/usr/bin/python3 -c 'import ") + modules + "' 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

    fs::path folder;
    std::vector<std::string> darks, flats;
    std::string lightPath;
    win::TestDriver driver;
};

// Differences of the red words of two pixel arrays of the frame's size.
int32_t DifferingPixels(const Arry& a, const Arry& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(a, x, y)->r != PixelAt(b, x, y)->r) ++n;
    return n;
}

TEST_F(MasterCommandsTest, DarkAndFlatFromTenFramesCorrectTheLightLikeNumpyAndCcdproc) {
    if (!PythonHas("numpy, astropy, ccdproc"))
        GTEST_SKIP() << "python3-astropy or -ccdproc missing";
    ASSERT_TRUE(RunReferences()) << "reference script failed";
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);

    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, kFrames);
    EXPECT_EQ(std::string(dark.name.Text()), "dark0.fits, Stack(10)");
    Arry expected;
    ASSERT_TRUE(ReadFrame((folder / "numpy_dark.fits").string(), expected));
    EXPECT_EQ(DifferingPixels(dark.image, expected), 0);

    ChooseFiles(flats);
    RunWithDefaults(view, CM_BV_FLATSELECT);
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(std::string(flat.name.Text()), "flat0.fits, Stack(10) -D");
    ASSERT_TRUE(ReadFrame((folder / "numpy_flat.fits").string(), expected));
    EXPECT_EQ(DifferingPixels(flat.image, expected), 0);

    // The result image in this window ("No" to the new-window question).
    driver.AnswerNextBox(win::IDNO);
    view->Send(win::WM_COMMAND, CM_BV_RESULTIMAGE, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Ergebnis in einem neuen Fenster anzeigen?");
    const Arry& result = view->LocalImage();
    ASSERT_TRUE(ReadFrame((folder / "numpy_light.fits").string(), expected));
    EXPECT_EQ(DifferingPixels(result, expected), 0);

    // ccdproc in double precision: our 16-bit result is its truncation, apart
    // from values within float rounding of a whole number.
    std::vector<double> ccd(size_t(kFrameWidth) * kFrameHeight);
    std::ifstream((folder / "ccdproc_light.raw").string(), std::ios::binary)
        .read(reinterpret_cast<char*>(ccd.data()), std::streamsize(ccd.size() * sizeof(double)));
    // The reader's row order: the numpy result as read against its raw rows.
    std::vector<uint16_t> raw(size_t(kFrameWidth) * kFrameHeight);
    std::ifstream((folder / "numpy_light.raw").string(), std::ios::binary)
        .read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size() * 2));
    bool flipped = false;
    for (int32_t y = 0; y < kFrameHeight && !flipped; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(expected, x, y)->r != raw[size_t(y) * kFrameWidth + x]) flipped = true;
    double worst = 0.0;
    int32_t atBoundary = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const uint16_t ours = PixelAt(result, x, y)->r;
            const double v = ccd[size_t(flipped ? kFrameHeight - 1 - y : y) * kFrameWidth + x];
            if (v <= 0) continue;
            const double diff = std::abs(double(ours) - std::trunc(v));
            if (diff != 0) {
                EXPECT_LT(std::abs(v - std::round(v)), 1e-3) << x << ", " << y;
                ++atBoundary;
            }
            worst = std::max(worst, std::abs(double(ours) - v) / v);
        }
    std::printf("largest relative difference to ccdproc: %.3g; %d pixels at a rounding "
                "boundary\n",
                worst, atBoundary);
    EXPECT_LT(worst, 1e-3);
}

TEST_F(MasterCommandsTest, HotPixelsPlantedInTheDarksAreFound) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_HOTSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text())
                  .rfind("HotPixel: Schwelle=1, Median, R=1, dark0.fits S(10)", 0),
              0u)
        << dark.name.Text();
    // Exactly the planted pixels, found in the reader's row order (either way up).
    std::vector<std::pair<int32_t, int32_t>> found;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(dark.image, x, y)->r != 0) {
                found.emplace_back(x, y);
                EXPECT_GT(PixelAt(dark.image, x, y)->r, 2500) << x << ", " << y;
            }
    ASSERT_EQ(found.size(), std::size(kHot));
    for (const auto& h : kHot) {
        const bool there =
            std::find(found.begin(), found.end(), std::pair{h[0], h[1]}) != found.end() ||
            std::find(found.begin(), found.end(), std::pair{h[0], kFrameHeight - 1 - h[1]}) !=
                found.end();
        EXPECT_TRUE(there) << h[0] << ", " << h[1];
    }
}

// A frame of another size is named in the file error and left out; the master
// is made from the other frames.
TEST_F(MasterCommandsTest, AFrameOfAnotherSizeIsNamedAndLeftOut) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    std::vector<uint16_t> small(size_t(10) * 10, 500);
    Arry a;
    MakePixelArray(a, 10, 10);
    const std::string odd = (folder / "odd.fits").string();
    ASSERT_EQ(WriteFitsImage(odd, a, false, 0x0001, nullptr, FitsWriteOptions{}), nullptr);
    ChooseFiles({darks[0], odd, darks[1]});
    RunWithDefaults(view, CM_BV_DARKSELECT);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().front().text.find("Bildgröße passt nicht!"), std::string::npos)
        << driver.Boxes().front().text;
    EXPECT_NE(driver.Boxes().front().text.find("odd.fits"), std::string::npos);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, 2);
}

} // namespace

namespace {

// Five frames added to a dark of ten with the weight 20: the total 25 stands for
// 25 · 10 / 20 = 12.5 frames, which the rounding rule floor(x + 0.49999971)
// makes 12 (not 13).
// Darks chosen in a window without image or list: the frames' format has not
// been set, so the user is asked first. Abbrechen computes nothing; Ja opens the
// format settings (closed here with Escape) and then the dark's options.
TEST_F(MasterCommandsTest, ChosenDarksInAnEmptyWindowAskForTheFormatFirst) {
    BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    QApplication::processEvents();
    ASSERT_NE(f, nullptr);
    ImageWindow* view = f->View();
    ChooseFiles(darks);
    driver.AnswerNextBox(win::IDCANCEL);
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das Bilddateiformat wurde noch nicht eingestellt:\n\nSoll die "
              "Formateinstellung für die ausgewählten Darks aufgerufen werden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Master-Dark erzeugen:");
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
    EXPECT_EQ(driver.ModalRuns(), 0);

    driver.AnswerNextBox(win::IDYES);
    std::string formatCaption;
    driver.OnNextModal([&](win::Window& w) {
        formatCaption = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    AcceptOptions();
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    EXPECT_EQ(driver.ModalRuns(), 2);
    EXPECT_FALSE(formatCaption.empty());
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, kFrames);
}

// The hot-pixel dialog refuses to add into a dark of another size than the
// image and stays open.
TEST_F(MasterCommandsTest, TheHotPixelDialogRefusesADarkOfAnotherSize) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    bool open = false;
    MasterFrame& dark = *view->Master(kMasterDark);
    MakePixelArray(dark.image, kFrameWidth / 2, kFrameHeight);
    view->EnableMaster(kMasterDark, true);
    ChooseFiles(darks);
    driver.OnNextModal([&](win::Window& w) {
        if (!static_cast<win::Dialog&>(w).IsDlgButtonChecked(18959))
            win::TestDriver::Click(w, 18959);
        win::TestDriver::PressKey(w, Qt::Key_Return);
        open = w.IsCreated();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_HOTSELECT, 0);
    EXPECT_TRUE(open);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Das zu berechnende Dark hat nicht die gleiche Größe wie das vorhandene.\nEs kann "
              "deshalb nicht auf dieses bezogen bzw. in dieses eingerechnet werden!");
    EXPECT_EQ(dark.image.DimSize(0), kFrameWidth / 2);
}

TEST_F(MasterCommandsTest, AWeightAboveTheCountScalesTheFrameCount) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    ASSERT_EQ(view->Master(kMasterDark)->weight, kFrames);
    ChooseFiles(std::vector<std::string>(darks.begin(), darks.begin() + 5));
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, 18925, "20");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECTADD, 0);
    EXPECT_EQ(view->Master(kMasterDark)->weight, 12);
}

TEST_F(MasterCommandsTest, FramesAddedToTheMasterDarkWeighAgainstItsCount) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_EQ(dark.weight, kFrames);
    Arry old;
    old.Copy(dark.image, 0);
    const std::vector<std::string> five(darks.begin(), darks.begin() + 5);
    ChooseFiles(five);
    RunWithDefaults(view, CM_BV_DARKSELECTADD);
    EXPECT_EQ(dark.weight, 15);
    EXPECT_EQ(std::string(dark.name.Text()), "dark0.fits, Stack(15)");
    // Each pixel: (sum of the five new values + 10 × the old master) / 15.
    std::vector<Arry> frames(5);
    for (size_t k = 0; k < 5; ++k)
        ASSERT_TRUE(ReadFrame(five[k], frames[k]));
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            double sum = 10.0 * PixelAt(old, x, y)->r;
            for (const Arry& f : frames)
                sum += PixelAt(f, x, y)->r;
            if (PixelAt(dark.image, x, y)->r != uint16_t(std::trunc(sum / 15.0))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

// The option dialogs, driven by keys: Escape computes nothing, a number out of
// range gives its message and keeps the dialog, and the entered values reach the
// computation.
namespace {

using win::TestDriver;

bool Checked(win::Window& w, int id) {
    return static_cast<win::Dialog&>(w).IsDlgButtonChecked(id) == win::BST_CHECKED;
}
bool Enabled(win::Window& w, int id) {
    win::Window* c = w.ChildWithId(id);
    return c && c->IsWindowEnabled();
}

TEST_F(MasterCommandsTest, EscapeInTheDarkDialogComputesNothing) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    EXPECT_EQ(caption, "Master-Dark erzeugen");
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
}

TEST_F(MasterCommandsTest, HotPixelThresholdOutOfRangeKeepsTheDialogAndTheEnteredOneIsUsed) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    bool stayedOpen = false;
    size_t boxesAtError = 0;
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Hotpixel-Bild berechnen");
        EXPECT_TRUE(Checked(w, 18960));  // median
        EXPECT_FALSE(Enabled(w, 18959)); // no dark to add into
        EXPECT_FALSE(Enabled(w, 18951)); // no RAW reading options
        TestDriver::TypeText(w, 18953, "300");
        TestDriver::PressKey(w, Qt::Key_Return);
        stayedOpen = w.IsCreated();
        boxesAtError = driver.Boxes().size();
        // The planted pixels stand 3000 above their neighbours: 10 (2560) finds
        // them, with the mean filter instead of the median and radius 2.
        TestDriver::TypeText(w, 18953, "10");
        TestDriver::Click(w, 18960);
        TestDriver::Click(w, 18961);
        TestDriver::TypeText(w, 18954, "2");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_HOTSELECT, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxesAtError, 1u);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(
        std::string(dark.name.Text()).rfind("HotPixel: Schwelle=10, Mean, R=2, dark0.fits", 0), 0u)
        << dark.name.Text();
    int32_t hot = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(dark.image, x, y)->r != 0) ++hot;
    EXPECT_EQ(hot, int32_t(std::size(kHot)));
    EXPECT_EQ(MasterOptions().hotThreshold, 10.0);

    // A threshold above the planted excess finds none; the dialog keeps the last
    // entries (mean filter, radius 2).
    ChooseFiles(darks);
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(18954), "2");
        EXPECT_TRUE(Checked(w, 18961));
        EXPECT_TRUE(Enabled(w, 18959)); // now there is a dark
        TestDriver::TypeText(w, 18953, "20");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_HOTSELECT, 0);
    hot = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(dark.image, x, y)->r != 0) ++hot;
    EXPECT_EQ(hot, 0);
}

TEST_F(MasterCommandsTest, DarkDialogRefusesACutNoPixelCanExceed) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    bool stayedOpen = false;
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::Click(w, 18933); // cut bright pixels, every limit at its maximum
        TestDriver::PressKey(w, Qt::Key_Return);
        stayedOpen = w.IsCreated();
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Weder das Pixel-Limit der Einzelfarben noch des Mittelwerts kann überschritten "
              "werden!");
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
}

TEST_F(MasterCommandsTest, FlatDialogLeavesTheDarkInWhenItsBoxIsCleared) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    ASSERT_FALSE(view->Master(kMasterDark)->IsEmpty());
    ChooseFiles(flats);
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Master-Flat erzeugen");
        // Not a Bayer image: no demosaicing, no matrix.
        EXPECT_FALSE(Enabled(w, 18897));
        for (int id = 18914; id <= 18917; ++id)
            EXPECT_FALSE(Enabled(w, id)) << id;
        EXPECT_FALSE(Enabled(w, 18883)); // no flat to weigh yet
        EXPECT_TRUE(Checked(w, 18896));  // the dark is subtracted as set
        // Monochrome from no channel is refused.
        TestDriver::Click(w, 18898);
        TestDriver::Click(w, 18893);
        TestDriver::Click(w, 18894);
        TestDriver::PressKey(w, Qt::Key_Return);
        EXPECT_TRUE(w.IsCreated());
        TestDriver::Click(w, 18898);
        TestDriver::Click(w, 18896);
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Mindestens ein Farbkanal muss für monochrome Flats ausgewählt werden!");
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(std::string(flat.name.Text()), "flat0.fits, Stack(10)");
    // Each pixel the plain mean of the ten flats.
    std::vector<Arry> frames(flats.size());
    for (size_t k = 0; k < flats.size(); ++k)
        ASSERT_TRUE(ReadFrame(flats[k], frames[k]));
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            int64_t sum = 0;
            for (const Arry& f : frames)
                sum += PixelAt(f, x, y)->r;
            if (PixelAt(flat.image, x, y)->r != sum / int64_t(frames.size())) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// A flat made while the dark is scaled ("Skalierung:" 0.5) has the scaled dark
// taken off, as the correction of the lights takes it off: half the dark more
// than the flat made with the dark as it is.
TEST_F(MasterCommandsTest, AFlatTakesOffTheDarkAsTheSettingsScaleIt) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    ChooseFiles(flats);
    RunWithDefaults(view, CM_BV_FLATSELECT);
    Arry whole;
    whole.Copy(view->Master(kMasterFlat)->image, 0);
    ASSERT_EQ(whole.NumDims(), 2);

    view->Settings().darkScale = 0.5;
    ChooseFiles(flats);
    driver.OnNextModal([](win::Window& w) {
        // Weight 0: the new flat replaces the one made before.
        TestDriver::TypeText(w, 18883, "0");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    EXPECT_TRUE(driver.Boxes().empty());
    const MasterFrame& flat = *view->Master(kMasterFlat);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            const double expected = PixelAt(whole, x, y)->r + PixelAt(dark.image, x, y)->r * 0.5;
            if (std::abs(PixelAt(flat.image, x, y)->r - expected) > 1.0) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MasterCommandsTest, AWeightOfZeroReplacesTheMasterDark) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const std::vector<std::string> five(darks.begin(), darks.begin() + 5);
    ChooseFiles(five);
    driver.OnNextModal([&](win::Window& w) {
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(18925), "10");
        TestDriver::TypeText(w, 18925, "0");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECTADD, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    EXPECT_EQ(dark.weight, 5);
    EXPECT_EQ(std::string(dark.name.Text()), "dark0.fits, Stack(5)");

    // A weight of minus the new frames' number would leave no weight: it is asked
    // again; Escape there stores nothing.
    Arry before;
    before.Copy(dark.image, 0);
    ChooseFiles(five);
    std::string question;
    driver.OnNextModal([&](win::Window& w) {
        TestDriver::TypeText(w, 18925, "-5");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) {
        question = static_cast<win::Dialog&>(w).GetDlgItemText(IDC_INPUT_PROMPT);
        TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECTADD, 0);
    EXPECT_EQ(question.rfind("Achtung: Wenn das Gewicht des bereits vorhandenen Darks negativ", 0),
              0u)
        << question;
    EXPECT_EQ(dark.weight, 5);
    EXPECT_EQ(DifferingPixels(dark.image, before), 0);
}

} // namespace

// The frames are read under a progress window; Escape in it stops the master.
namespace {

TEST_F(MasterCommandsTest, EscapeInTheProgressWindowStopsTheMaster) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    AcceptOptions();
    std::string caption, text;
    bool escaped = false;
    // Looks for the progress window whenever events are let through (the option
    // dialog's loop comes first).
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (escaped) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() ||
                dialog->windowTitle() != QString("Korrekturbild wird berechnet:"))
                continue;
            caption = dialog->windowTitle().toStdString();
            if (auto* label = dialog->findChild<QLabel*>()) text = label->text().toStdString();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &press);
            escaped = true;
            return;
        }
    });
    timer.start();
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    timer.stop();
    EXPECT_TRUE(escaped);
    EXPECT_EQ(caption, "Korrekturbild wird berechnet:");
    EXPECT_EQ(text, "0 von 10 Bildern addiert");
    EXPECT_TRUE(view->Master(kMasterDark)->IsEmpty());
}

} // namespace

// Hot pixels planted in the darks, listed in a bad-pixel file loaded into the
// window, are filled in the master dark from their neighbours.
namespace {

TEST_F(MasterCommandsTest, PlantedHotPixelsListedInABadPixelFileAreInterpolatedInTheDark) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    // The planted pixels as the master holds them (rows of the array from the
    // bottom), and the file's rows counted from the top.
    std::vector<std::pair<int32_t, int32_t>> hot;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(dark.image, x, y)->r > 2000) hot.emplace_back(x, y);
    ASSERT_EQ(hot.size(), std::size(kHot));
    const std::string listPath = (folder / "bad.txt").string();
    {
        std::ofstream list(listPath);
        list << "# planted hot pixels\nheight " << kFrameHeight << "\n";
        for (const auto& [x, y] : hot)
            list << x << ", " << (kFrameHeight - 1 - y) << "\n";
    }
    Arry before;
    before.Copy(dark.image, 0);

    win::SetFileDialogHookForTesting([listPath](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {listPath};
        return std::optional<win::FileDialogResult>(result);
    });
    // The light was not read from a file: the question is answered Ja. The offer
    // to fill the dark at once is declined: the command below does it.
    driver.AnswerNextBox(win::IDYES);
    driver.AnswerNextBox(win::IDNO);
    view->Send(win::WM_COMMAND, CM_BV_LOADBADPIXELS, 0);
    const MasterFrame& data = *view->Master(kMasterBadPixel);
    ASSERT_FALSE(data.IsEmpty());
    EXPECT_EQ(std::string(data.name.Text()), "bad.txt");
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().caption, "Neue Badpixeldaten gelesen:");
    EXPECT_EQ(DifferingPixels(before, dark.image), 0);

    view->Send(win::WM_COMMAND, CM_BV_BADPIXELDARK, 0);
    EXPECT_EQ(std::string(dark.name.Text()), "BadPix(5)dark0.fits, Stack(10)");
    for (const auto& [x, y] : hot) {
        // Filled from the ring of neighbours: the dark level of its column and
        // the noise, far below the planted excess.
        const double level = DarkLevel(x, y);
        EXPECT_GT(PixelAt(dark.image, x, y)->r, level - 5) << x << ", " << y;
        EXPECT_LT(PixelAt(dark.image, x, y)->r, level + 40) << x << ", " << y;
    }
    // Every other pixel is kept.
    int32_t changed = 0;
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x)
            if (PixelAt(dark.image, x, y)->r != PixelAt(before, x, y)->r) ++changed;
    EXPECT_EQ(changed, int32_t(hot.size()));
}

} // namespace

// Saving a master into its own file: the proposed name, the written frame, the
// path kept; the weight dialog.
namespace {

TEST(MasterFiles, ProposedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"dark_S5.png", "dark_S12"},
        {"dark-3.png", "dark_S12"},
        {"dark.png", "dark_S12"},
        {"123.png", "1_S12"},
        {"/a/b.c/flat7.fits", "/a/b.c/flat_S12"},
        {"/d/x", "/d/x_S12"},
    };
    for (const auto& [last, proposed] : cases)
        EXPECT_EQ(ProposeMasterName(last, 12), proposed) << last;
}

TEST_F(MasterCommandsTest, SaveMasterWritesItsFileAndKeepsThePath) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    // An old file of that name is replaced only by the complete new one.
    const std::string target = (folder / "dark_S10.fits").string();
    std::ofstream(target) << "old";
    std::string proposed;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        proposed = request.initialName;
        win::FileDialogResult result;
        result.accepted = true;
        result.names = {target};
        return std::optional<win::FileDialogResult>(result);
    });
    view->Send(win::WM_COMMAND, CM_BV_SAVEDARK, 0);
    EXPECT_EQ(fs::path(proposed).filename().string(), "dark_S10");
    EXPECT_EQ(std::string(dark.path.Text()), target);
    EXPECT_TRUE(dark.KeptByPath());
    Arry saved;
    ASSERT_TRUE(ReadFrame(target, saved));
    EXPECT_EQ(DifferingPixels(saved, dark.image), 0);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // An 8-bit type (PNG 8 bit, the dialog's second type) is written, but the user
    // is asked whether the file serves the correction: Nein keeps the FITS file,
    // Ja takes the PNG file.
    const std::string eight = (folder / "dark8.png").string();
    const auto answerEightBit = [&] {
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {eight};
            result.filterIndex = 2;
            return std::optional<win::FileDialogResult>(result);
        });
    };
    answerEightBit();
    driver.AnswerNextBox(win::IDNO);
    view->Send(win::WM_COMMAND, CM_BV_SAVEDARK, 0);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Achtung: Das gewählte Format für die Master-Dark Datei besitzt nur 8 Bit "
              "Auflösung!\nSoll die auslagerte Datei trotzdem zur Korrektur verwendet werden?");
    EXPECT_EQ(driver.Boxes()[0].caption, "Master-Dark speichern");
    EXPECT_TRUE(fs::exists(eight));
    EXPECT_EQ(std::string(dark.path.Text()), target);
    EXPECT_TRUE(dark.KeptByPath());
    answerEightBit();
    driver.AnswerNextBox(win::IDYES);
    view->Send(win::WM_COMMAND, CM_BV_SAVEDARK, 0);
    EXPECT_EQ(std::string(dark.path.Text()), eight);
    EXPECT_TRUE(dark.KeptByPath());

    // The weight dialog: a wrong number keeps it open, Enter stores the value.
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Gewicht des Master-Dark definieren");
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "-3");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        EXPECT_TRUE(w.IsCreated());
        win::TestDriver::TypeText(w, IDC_INPUT_EDIT, "25");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKWEIGHT, 0);
    EXPECT_EQ(dark.weight, 25);

    // The description edited in its dialog.
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Beschreibung des Master-Dark:");
        win::TestDriver::TypeText(w, IDC_COMMENT_LINE1, "Dark -10 °C");
        win::TestDriver::Click(w, win::IDOK);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKTEXT, 0);
    EXPECT_EQ(std::string(dark.name.Text()), "Dark -10 °C");
}

} // namespace

// "Master-Dark/Flat laden..." and the choice of frames for a master open with
// the image kinds, packed FITS forms included, as the chosen first filter, even
// after a master save left the save filter and its index behind.
TEST_F(MasterCommandsTest, TheMasterDialogsListTheImageKindsFirst) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    std::vector<win::FileDialogRequest> asked;
    win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
        asked.push_back(request);
        return std::optional<win::FileDialogResult>(win::FileDialogResult{});
    });
    for (FileDialogData* files : {&view->CorrFiles(), &view->FlatFiles()}) {
        files->SetFilter(kImageSaveFilter);
        files->SetFilterIndex(6);
    }
    view->Send(win::WM_COMMAND, CM_BV_LOADDARK, 0);
    view->Send(win::WM_COMMAND, CM_BV_LOADFLAT, 0);
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    ASSERT_EQ(asked.size(), 3u);
    for (const win::FileDialogRequest& r : asked) {
        SCOPED_TRACE(r.title);
        EXPECT_EQ(r.filterIndex, 1);
        // The first entry's patterns, as the dialog shows them: "… (*.a *.b)".
        const std::vector<std::string> entries = win::SplitFileFilter(r.filter);
        ASSERT_FALSE(entries.empty());
        const std::string& first = entries[0];
        const std::string patterns =
            " " + first.substr(first.rfind(" (") + 2, first.size() - first.rfind(" (") - 3) + " ";
        for (const char* p : {"*.fits.gz", "*.fit.gz", "*.fts.gz", "*.fz", "*.fits", "*.png"})
            EXPECT_NE(patterns.find(std::string(" ") + p + " "), std::string::npos)
                << p << " in " << first;
    }
    EXPECT_EQ(asked[0].title, "Master-Dark auswählen (*.bmp, *.png, ...)");
    EXPECT_EQ(asked[1].title, "Master-Flat auswählen (*.bmp, *.png, ...)");
}

// The commands for the current images take the frames of the window's image list
// when it is switched on.
namespace {

TEST_F(MasterCommandsTest, MasterDarkFromTheImageListEqualsTheOneFromChosenFiles) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    Arry fromFiles;
    fromFiles.Copy(view->Master(kMasterDark)->image, 0);
    view->Master(kMasterDark)->Clear();

    for (const std::string& path : darks)
        view->List().AddFromBuffer(path.c_str(), 1);
    view->List().active = true;
    ASSERT_EQ(view->List().Count(), uint32_t(kFrames));
    RunWithDefaults(view, CM_BV_DARKFROMLIST);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, kFrames);
    EXPECT_EQ(std::string(dark.name.Text()), "dark0.fits, Stack(10)");
    EXPECT_EQ(DifferingPixels(dark.image, fromFiles), 0);
    EXPECT_TRUE(driver.Boxes().empty()); // no question about the image on display
}

// Speichern > "Grafik (des aktuellen Bildausschnitts)" writes the picture as the
// window shows it: after "Master-Dark aus der aktuellen Bildauswahl berechnen"
// the FITS file holds the light less the master dark (numpy's integer mean of the
// frames), not the light; with Strg+D off it holds the light again. The 8-bit PNG
// follows the dark's switch too.
TEST_F(MasterCommandsTest, TheSavedPictureHoldsTheMasterDarkTheWindowApplies) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> three(darks.begin(), darks.begin() + 3);
    for (const std::string& path : three)
        view->List().AddFromBuffer(path.c_str(), 1);
    view->List().active = true;
    for (uint32_t i = 0; i < view->List().Count(); ++i)
        view->List().Entry(i)->SetMarked(true);
    RunWithDefaults(view, CM_BV_DARKFROMLIST);
    ASSERT_FALSE(view->Master(kMasterDark)->IsEmpty());
    ASSERT_NE(view->Settings().procFlags & kProcDarkSubtraction, 0);
    // "Grafik", then the file dialog answered with the name (the type by its
    // extension, the PNG's 8 bits by the filter); the 8-bit picture's question
    // (nearly black) is answered yes.
    const auto save = [&](const std::string& name, int filter) {
        RememberedSaveChoice() = SaveChoice{};
        win::SetFileDialogHookForTesting([&](const win::FileDialogRequest& request) {
            EXPECT_TRUE(request.save);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {(folder / name).string()};
            result.filterIndex = filter;
            return std::optional<win::FileDialogResult>(result);
        });
        driver.OnNextModal([](win::Window& dialog) {
            win::TestDriver::Click(dialog, 18973);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        if (filter == 2) driver.AnswerNextBox(win::IDYES);
        view->Send(win::WM_COMMAND, CM_BV_SAVE, 0);
        QApplication::processEvents();
        win::SetFileDialogHookForTesting(nullptr);
        return (folder / name).string();
    };
    Arry light, written;
    ASSERT_TRUE(ReadFrame(lightPath, light));
    std::vector<Arry> frames(3);
    for (size_t k = 0; k < 3; ++k)
        ASSERT_TRUE(ReadFrame(three[k], frames[k]));
    ASSERT_TRUE(ReadFrame(save("out.fits", 6), written));
    ASSERT_EQ(written.DimSize(0), kFrameWidth);
    ASSERT_EQ(written.DimSize(1), kFrameHeight);
    for (int32_t y = 0; y < kFrameHeight; ++y)
        for (int32_t x = 0; x < kFrameWidth; ++x) {
            int32_t sum = 0;
            for (const Arry& f : frames)
                sum += PixelAt(f, x, y)->r;
            const int32_t want = std::max(0, int32_t(PixelAt(light, x, y)->r) - sum / 3);
            ASSERT_NEAR(PixelAt(written, x, y)->r, want, 1) << x << ", " << y;
        }
    const std::string darkPng = save("dark8.png", 2);
    // Strg+D off: the light as it is.
    view->Send(win::WM_COMMAND, CM_BV_DARKUSE, 0);
    ASSERT_EQ(view->Settings().procFlags & kProcDarkSubtraction, 0);
    ASSERT_TRUE(ReadFrame(save("plain.fits", 6), written));
    EXPECT_EQ(DifferingPixels(written, light), 0);
    const std::string plainPng = save("plain8.png", 2);
    Arry a, b;
    ASSERT_TRUE(ReadFrame(darkPng, a));
    ASSERT_TRUE(ReadFrame(plainPng, b));
    EXPECT_GT(DifferingPixels(a, b), 0);
}

// "Nur die ausgewählten Bilder der Liste verwenden": with five of ten entries
// selected the box is offered and the master dark sums only those five.
TEST_F(MasterCommandsTest, OnlyTheSelectedEntriesOfTheListMakeTheMaster) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> five(darks.begin(), darks.begin() + 5);
    ChooseFiles(five);
    RunWithDefaults(view, CM_BV_DARKSELECT);
    Arry fromFiles;
    fromFiles.Copy(view->Master(kMasterDark)->image, 0);
    view->Master(kMasterDark)->Clear();

    for (const std::string& path : darks)
        view->List().AddFromBuffer(path.c_str(), 1);
    view->List().active = true;
    for (uint32_t i = 0; i < view->List().Count(); ++i)
        view->List().Entry(i)->SetMarked(i < 5);
    driver.OnNextModal([](win::Window& w) {
        auto& d = dynamic_cast<win::Dialog&>(w);
        ASSERT_TRUE(d.GetDlgItem(18934)->IsWindowEnabled());
        if (!d.IsDlgButtonChecked(18934)) win::TestDriver::Click(w, 18934);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(dark.weight, 5);
    EXPECT_EQ(DifferingPixels(dark.image, fromFiles), 0);

    // All selected: the box is not offered.
    for (uint32_t i = 0; i < view->List().Count(); ++i)
        view->List().Entry(i)->SetMarked(true);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_FALSE(dynamic_cast<win::Dialog&>(w).GetDlgItem(18934)->IsWindowEnabled());
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
}

} // namespace
// The flat dialog's boxes show the bits they stand for (bit k is box 18893 + k;
// bit 9 has no box): the remembered flags check "Farbintensitäten angleichen"
// and "Limits ... proportional absenken", the RAW boxes are disabled for FITS
// frames, "radial-symmetrisch" is offered, and a radial polynomial by tiles is
// refused while the dialog stays open.
namespace {

TEST_F(MasterCommandsTest, TheFlatDialogsBoxesStandForTheirOwnBits) {
    ImageWindow* view = OpenWindowWithLight();
    ASSERT_NE(view, nullptr);
    ChooseFiles(flats);
    bool open = false;
    driver.OnNextModal([&](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.IsDlgButtonChecked(18908), win::BST_CHECKED); // equalise, 0x8000
        EXPECT_EQ(d.IsDlgButtonChecked(18909), win::BST_CHECKED); // proportional, 0x10000
        for (int id : {18904, 18905, 18907}) // white balance, auto-black, auto-saturation
            EXPECT_FALSE(w.ChildWithId(id)->IsWindowEnabled()) << id;
        EXPECT_TRUE(w.ChildWithId(18906)->IsWindowEnabled());
        win::TestDriver::TypeText(w, 18888, "2");  // polynomial order
        win::TestDriver::TypeText(w, 18889, "16"); // tile width
        win::TestDriver::Click(w, 18906);          // radial
        win::TestDriver::PressKey(w, Qt::Key_Return);
        open = w.IsCreated();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    EXPECT_TRUE(open);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Radialsymmetrische Polynome können nicht abschittsweise angepasst werden!");
    EXPECT_TRUE(view->Master(kMasterFlat)->IsEmpty());
}

} // namespace
