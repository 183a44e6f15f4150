// Stacking from the image window's command: twenty frames on disk with whole-pixel
// alignment shifts, cosmic-ray hits and a satellite trail (fixed seed) are
// combined into a new image window; sigma clipping there equals astropy's
// sigma_clip of the same aligned stack (to the rounding of the 16-bit result),
// the hits and the trail are gone, and broken option rules stop the command with
// their texts.
#include "image/window/stack/stack_command.h"
#include "image/calib/master_frame.h"

#include "support/shell/shell_fixture.h"
#include "support/damaged_files.h"
#include "shell/client/client_windows.h"
#include "file_dialog_answer.h"
#include "image_window_mouse.h"
#include "core/arrays/arry.h"
#include "image/calib/image_array_ops.h"
#include "image/calib/bad_pixel_data.h"
#include "image/calib/image_settings.h"
#include "image/calib/pixel_formats.h"
#include "image/io/fits_file.h"
#include "platform/testing/layout_check.h"
#include "image/io/image_file_iter.h"
#include "image/stack/image_list.h"
#include "image/stack/stack_list_source.h"
#include "image/stack/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/histo/diff_histo_dialog.h"
#include "image/window/files/image_save_dialogs.h"
#include "image/geometry/region_list.h"
#include "image/window/stack/stack_mix_dialog.h"
#include "image/window/stack/stack_options_dialog.h"
#include "image/window/stack/stack_pass_dialogs.h"
#include "image/window/stack/stack_passes.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/selection_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/view/window_display.h"
#include "image/window/masters/window_masters.h"
#include "image/window/image_window_hooks.h"
#include "image/window/image_window_codes.h"
#include "image/window/view/image_commands.h"

#include <QApplication>
#include <fitsio.h>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 48;
constexpr int32_t kH = 40;
constexpr int32_t kFrames = 20;

// The sky without noise: it depends on x only, so the reader's row order does
// not matter.
double Truth(int32_t x, int32_t c) {
    return 1000.0 + 20.0 * x + 50.0 * c;
}

// A mosaic of constant colours whose pattern (code at the master's first row)
// is fixed at the picture's top row: a frame of the other height parity starts
// with the other row phase.
Arry ConstantMosaic(int32_t h, int32_t code, const uint16_t (&colour)[3]) {
    Arry a;
    MakePixelArray(a, kW, h);
    const BayerPhase p = BayerPhase::FromCode(((h ^ kH) & 1) ? code ^ 2 : code);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint16_t v = colour[p.ColourAt(x, y)];
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

class StackCommandTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_stack_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        hits.assign(size_t(kW) * kH * 3, 0);
        std::mt19937 rng(52);
        std::normal_distribution<double> noise(0.0, 15.0);
        std::uniform_int_distribution<int32_t> shift(-3, 3), px(0, kW - 1), py(0, kH - 1);
        std::uniform_real_distribution<double> hit(3000.0, 30000.0);
        for (int32_t k = 0; k < kFrames; ++k) {
            const int32_t dx = k == 0 ? 0 : shift(rng), dy = k == 0 ? 0 : shift(rng);
            Arry a;
            MakePixelArray(a, kW, kH);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    // The frame's pixel x shows the sky at x − dx.
                    uint16_t v[3];
                    for (int32_t c = 0; c < 3; ++c)
                        v[c] = uint16_t(std::lround(Truth(x - dx, c) + noise(rng)));
                    *PixelAt(a, x, y) = MakeRGB16(v[0], v[1], v[2]);
                }
            // Hits counted where they land on the master's grid.
            const auto count = [&](int32_t fx, int32_t fy, int32_t c) {
                const int32_t x = fx - dx, y = fy - dy;
                if (x >= 0 && y >= 0 && x < kW && y < kH) ++hits[(size_t(y) * kW + x) * 3 + c];
            };
            for (int32_t i = 0; i < 30; ++i) {
                const int32_t fx = px(rng), fy = py(rng);
                dRGB16* p = PixelAt(a, fx, fy);
                p->g = uint16_t(std::min(65535.0, p->g + hit(rng)));
                count(fx, fy, 1);
            }
            if (k == 7)
                for (int32_t x = 0; x < kW; ++x) {
                    const int32_t y = 5 + 30 * x / (kW - 1);
                    dRGB16* p = PixelAt(a, x, y);
                    *p = MakeRGB16(p->r + 8000, p->g + 8000, p->b + 8000);
                    for (int32_t c = 0; c < 3; ++c)
                        count(x, y, c);
                }
            const std::string path = (folder / ("light" + std::to_string(k) + ".fits")).string();
            EXPECT_EQ(WriteFitsImage(path, a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
            paths.push_back(path);
            shifts.push_back({dx, dy});
        }
    }
    void TearDown() override {
        StackClipPasses() = 1;
        StackSigmaExport() = SigmaExportValues{};
        StackUpperOptions() = kStackAutoAlign;
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ImageWindowHookTable() = ImageWindowHooks{};
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    // A window showing the first frame, with every frame in its list, marked and
    // aligned by its shift; the first is the master.
    BitmapView* OpenWindow(uint16_t options) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        BitmapView* view = f->View();
        ImageFileIter reader(nullptr, nullptr);
        if (!reader.Load(paths[0].c_str(), 0, true, 1) || !reader.GetArray()) return nullptr;
        Arry first;
        first.Copy(*reader.GetArray(), 0);
        view->SetLocalImage(first);
        std::string names;
        for (const std::string& p : paths)
            names += p + '\0';
        names += '\0';
        ImageList& list = view->List();
        list.AddFromBuffer(names.data(), uint32_t(paths.size()));
        for (uint32_t s = 0; s < list.Count(); ++s) {
            ImageListEntry* e = list.Entry(s);
            e->SetMarked(true);
            e->shiftX = float(shifts[s].first * 256);
            e->shiftY = float(shifts[s].second * 256);
            e->deviation = 256;
        }
        list.master = 0;
        list.stackOptions = options;
        return view;
    }
    // Chooses the stack command; `action` acts in its options dialog (by default
    // Return, which runs the stack with the list's options).
    static void ReturnKey(win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); }
    static void EscapeKey(win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); }
    // The options dialog's action, then those of the dialogs between the passes.
    void Stack(BitmapView* view, std::function<void(win::Window&)> action = {},
               std::vector<std::function<void(win::Window&)>> between = {}) {
        if (!action) action = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); };
        driver.OnNextModal(std::move(action));
        for (auto& next : between)
            driver.OnNextModal(std::move(next));
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        QApplication::processEvents();
    }
    // The newest image window after `source`.
    BitmapView* ResultWindow(BitmapView* source) { return imagetest::WindowAfter(*client, source); }
    // "Bilder konvertieren" into the folder `out`: Return in its dialog, FITS as
    // the target type; the file dialog's titles are collected.
    void Convert(BitmapView* view, const fs::path& out,
                 std::vector<std::string>* titles = nullptr) {
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        win::SetFileDialogHook([out, titles](const win::FileDialogRequest& request) {
            if (titles) titles->push_back(request.title);
            win::FileDialogResult result;
            result.accepted = true;
            result.names = {(out / "ignored.fits").string()};
            result.filterIndex = 6;
            win::SetFileDialogHook({});
            return std::optional<win::FileDialogResult>(result);
        });
        view->Send(win::WM_COMMAND, CM_BV_CONVERT, 0);
        for (int i = 0; i < 20000; ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
    }
    // Lets the modeless stacking job run until it has ended and the source window
    // is enabled again.
    void WaitForJob(BitmapView* view) {
        for (int i = 0; i < 200000 && !view->Frame()->IsWindowEnabled(); ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
    }
    // Replaces the list's frames by constant frames (colour, or grey mosaics of
    // one plane) aligned by the given shifts (1/256 pixel) and angles.
    struct Placement {
        float x, y, angle;
    };
    void UseConstantFrames(BitmapView* view, const std::vector<Placement>& placements,
                           bool mosaic) {
        ImageList& list = view->List();
        for (size_t k = 0; k < placements.size(); ++k) {
            Arry a;
            MakePixelArray(a, kW, kH);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    *PixelAt(a, x, y) =
                        mosaic ? MakeRGB16(1000, 1000, 1000) : MakeRGB16(1234, 2345, 3456);
            ASSERT_EQ(WriteFitsImage(paths[k], a, false, mosaic ? 0x0001 : 0, nullptr,
                                     FitsWriteOptions{}),
                      nullptr);
            ImageListEntry* e = list.Entry(uint32_t(k));
            e->shiftX = placements[k].x;
            e->shiftY = placements[k].y;
            e->angle = placements[k].angle;
        }
        for (uint32_t k = uint32_t(placements.size()); k < list.Count(); ++k)
            list.Entry(k)->SetMarked(false);
    }
    // The frames as the program reads them, placed on the master's grid (not a
    // number where a frame does not cover), for the reference.
    void WriteAlignedCube() {
        std::vector<float> cube;
        for (int32_t k = 0; k < kFrames; ++k) {
            ImageFileIter reader(nullptr, nullptr);
            ASSERT_TRUE(reader.Load(paths[size_t(k)].c_str(), 0, true, 1));
            const Arry* a = reader.GetArray();
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    const int32_t sx = x + shifts[size_t(k)].first;
                    const int32_t sy = y + shifts[size_t(k)].second;
                    for (int32_t c = 0; c < 3; ++c)
                        cube.push_back(sx < 0 || sy < 0 || sx >= kW || sy >= kH
                                           ? std::numeric_limits<float>::quiet_NaN()
                                           : float(PixelAt(*a, sx, sy)->Word(c)));
                }
        }
        std::ofstream((folder / "cube.f32").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(cube.data()),
                   std::streamsize(cube.size() * sizeof(float)));
    }
    bool RunReference(int32_t passes) {
        std::ofstream(folder / "reference.py") << R"(import sys
import numpy as np
from astropy.stats import sigma_clip
d, it = sys.argv[1], int(sys.argv[2])
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
m = sigma_clip(np.ma.masked_invalid(cube), sigma_upper=3, sigma_lower=np.inf, maxiters=it,
               cenfunc='mean', stdfunc='std', axis=0)
m.mean(axis=0).filled(np.nan).astype(np.float64).tofile(d + '/clip.f64')
)";
        const std::string cmd = "/usr/bin/python3 " + (folder / "reference.py").string() + " " +
                                folder.string() + " " + std::to_string(passes);
        return std::system(cmd.c_str()) == 0;
    }

    // With the list switched on, as a person stacks it: astropy's reference
    // of five clipping passes into `ref`, then the stack with five passes typed
    // into the options dialog; Escape leaves the export dialog after the first.
    void StackFivePasses(BitmapView* view, std::vector<double>& ref) {
        view->List().active = true;
        WriteAlignedCube();
        ASSERT_TRUE(RunReference(5));
        ref.assign(size_t(kW) * kH * 3, 0.0);
        std::ifstream((folder / "clip.f64").string(), std::ios::binary)
            .read(reinterpret_cast<char*>(ref.data()),
                  std::streamsize(ref.size() * sizeof(double)));
        Stack(view,
              [](win::Window& w) {
                  win::TestDriver::TypeText(w, kStackPassesEdit, "5");
                  win::TestDriver::PressKey(w, Qt::Key_Return);
              },
              {EscapeKey});
    }

    fs::path folder;
    std::vector<std::string> paths;
    std::vector<std::pair<int32_t, int32_t>> shifts;
    std::vector<int32_t> hits; // hits per value of the grid
    win::TestDriver driver;
};

TEST_F(StackCommandTest, SigmaClippedStackEqualsAstropyAndRejectsHitsAndTheTrail) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    BitmapView* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    EXPECT_EQ(StackClipPasses(), 5);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    ASSERT_EQ(sum.DimSize(1), kH);
    int32_t compared = 0;
    int32_t cleaned = 0;
    int32_t hitsGone = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Near the edges few frames cover a pixel, and among ten values or
            // fewer not even a lone outlier lies three sigma above their mean;
            // two hits on one value raise the sigma so much that neither of them
            // does either (astropy keeps them as well).
            int32_t cover = 0;
            for (const auto& [dx, dy] : shifts)
                if (x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH) ++cover;
            for (int32_t c = 0; c < 3; ++c) {
                const double r = ref[(size_t(y) * kW + x) * 3 + size_t(c)];
                const double ours = PixelAt(sum, x, y)->Word(c);
                // The 16-bit result is astropy's value rounded.
                ASSERT_LE(std::fabs(ours - r), 0.5 + 1e-5 * r) << x << ", " << y << ", " << c;
                ++compared;
                const int32_t n = hits[(size_t(y) * kW + x) * 3 + size_t(c)];
                if (cover < 14 || n > 1) continue;
                if (n == 1) ++hitsGone;
                // No hit or trail is left: the sky within the noise of the stack.
                ASSERT_LT(std::fabs(ours - Truth(x, c)), 20.0) << x << ", " << y << ", " << c;
                ++cleaned;
            }
        }
    EXPECT_EQ(compared, kW * kH * 3);
    EXPECT_GT(cleaned, kW * kH * 3 / 2);
    EXPECT_GT(hitsGone, 400);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Stack(20)", 0), 0u) << text;
    EXPECT_NE(text.find("Sigma-Clipping < 3 Sigma"), std::string::npos) << text;
    EXPECT_EQ(result->List().Count(), uint32_t(kFrames));
    // Disabled while the frames were read, enabled again afterwards.
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
    // The result window keeps the list for the record without a warning that
    // it was switched off; the source window's list stays on.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_FALSE(result->List().active);
    EXPECT_TRUE(view->List().active);
}

// Grey frames (one FITS plane each) stack into a grey result, which the save
// dialog writes as one FITS plane equal to astropy's sigma-clipped mean of the
// aligned frames.
TEST_F(StackCommandTest, AGreyStackIsSavedAsOneFitsPlaneEqualToAstropy) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    // The frames' green samples (which carry the hits) as grey frames.
    for (const std::string& path : paths) {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1));
        Arry grey;
        grey.Copy(*reader.GetArray(), 0);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint16_t v = PixelAt(grey, x, y)->g;
                *PixelAt(grey, x, y) = MakeRGB16(v, v, v);
            }
        fs::remove(path);
        ASSERT_EQ(WriteFitsImage(path, grey, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    }
    BitmapView* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const std::string saved = (folder / "summe.fits").string();
    AnswerFileDialog(saved, 6);
    ASSERT_EQ(SaveImageAs(*result, result->ImageFiles(), nullptr, nullptr, ""), 2);

    // astropy reads the file: one plane of the master's size.
    std::ofstream(folder / "read.py") << R"(import sys
import numpy as np
from astropy.io import fits
d = fits.getdata(sys.argv[1])
assert d.shape == (40, 48), d.shape
d.astype(np.float64).tofile(sys.argv[2])
)";
    const std::string plane = (folder / "plane.f64").string();
    ASSERT_EQ(std::system(
                  ("/usr/bin/python3 " + (folder / "read.py").string() + " " + saved + " " + plane)
                      .c_str()),
              0);
    std::vector<double> back(size_t(kW) * kH);
    std::ifstream(plane, std::ios::binary)
        .read(reinterpret_cast<char*>(back.data()), std::streamsize(back.size() * sizeof(double)));
    // FITS rows run from the bottom as the pixel array's do.
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const double r = ref[(size_t(y) * kW + x) * 3];
            ASSERT_LE(std::fabs(back[size_t(y) * kW + x] - r), 0.5 + 1e-5 * r) << x << ", " << y;
        }
}

// "Keine Interpolation": frames aligned by fractions of a pixel are taken at
// their nearest pixel, so the clipped stack equals astropy's of the frames
// moved by their shifts rounded (the sky's slope of 20 per pixel would show
// any mixing of neighbours). Fractions below and above a half pixel, both ways.
TEST_F(StackCommandTest, WithoutInterpolationFractionalShiftsTakeTheNearestPixel) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    BitmapView* view = OpenWindow(kStackSigmaClip | kStackNoInterpolation);
    ASSERT_NE(view, nullptr);
    const float fractions[] = {0.3f, -0.45f, 0.49f, -0.2f};
    ImageList& list = view->List();
    for (uint32_t s = 1; s < list.Count(); ++s) {
        list.Entry(s)->shiftX += 256.0f * fractions[s % 4];
        list.Entry(s)->shiftY -= 256.0f * fractions[(s + 1) % 4];
    }
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    ASSERT_EQ(sum.DimSize(1), kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double r = ref[(size_t(y) * kW + x) * 3 + size_t(c)];
                ASSERT_LE(std::fabs(PixelAt(sum, x, y)->Word(c) - r), 0.5 + 1e-5 * r)
                    << x << ", " << y << ", " << c;
            }
}

// A visible button of the running stack's progress window, by its text.
QPushButton* StackProgressButton(const std::string& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() ||
            win::FromQString(w->windowTitle()).rfind("Bildaddition wird ausgeführt", 0) != 0)
            continue;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isVisible() && win::FromQString(b->text()) == text) return b;
    }
    return nullptr;
}

// A frame that cannot be read shows its file error, and the job waits on it with
// "&Fortsetzen": continuing reads it again (the file is back: the same result as
// a stack without the error), "&Beenden" ends with the frames before it, and
// "&Abbrechen" ends without a result. In the plain mean and, between its
// passes, in sigma clipping.
TEST_F(StackCommandTest, AFrameThatCannotBeReadPausesTheStackOnIt) {
    struct Case {
        uint16_t options;
        const char* button; // clicked while the job waits
    };
    // The first five frames as the program reads them.
    std::vector<Arry> frameImages(5);
    for (size_t f = 0; f < frameImages.size(); ++f) {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(paths[f].c_str(), 0, true, 1));
        frameImages[f].Copy(*reader.GetArray(), 0);
    }
    for (const Case& c :
         {Case{0, "&Fortsetzen"}, Case{kStackSigmaClip, "&Fortsetzen"}, Case{0, "&Beenden"},
          Case{kStackSigmaClip, "&Beenden"}, Case{0, "&Abbrechen"}}) {
        SCOPED_TRACE(std::string(c.button) + (c.options ? " sigma" : " mean"));
        const bool sigma = c.options != 0;
        BitmapView* view = OpenWindow(c.options | kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        // The stack without the error, for comparison.
        const auto escapeAfterFirstPass = [&] {
            if (sigma) driver.OnNextModal(EscapeKey); // the sigma export dialog
        };
        driver.OnNextModal(ReturnKey);
        escapeAfterFirstPass();
        QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
        QApplication::processEvents();
        BitmapView* clean = ResultWindow(view);
        ASSERT_NE(clean, nullptr);

        fs::rename(paths[5], paths[5] + ".away");
        driver.ClearBoxes();
        bool waited = false;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QPushButton* resume = StackProgressButton("&Fortsetzen");
            if (!resume) return;
            clicker.stop();
            waited = true;
            QPushButton* b = StackProgressButton(c.button);
            ASSERT_NE(b, nullptr);
            // Nothing happens while the job waits: the file is still missing.
            QTest::qWait(20);
            EXPECT_NE(StackProgressButton("&Fortsetzen"), nullptr);
            if (std::string(c.button) == "&Fortsetzen") fs::rename(paths[5] + ".away", paths[5]);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        clicker.start();
        driver.OnNextModal(ReturnKey);
        // After a retry or when finishing with five frames, the first pass's
        // dialog of sigma clipping comes (the finished mean does not ask).
        if (sigma && std::string(c.button) == "&Fortsetzen") escapeAfterFirstPass();
        QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
        QApplication::processEvents();
        clicker.stop();
        if (fs::exists(paths[5] + ".away")) fs::rename(paths[5] + ".away", paths[5]);
        EXPECT_TRUE(waited);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("light5.fits"), std::string::npos)
            << driver.Boxes()[0].text;
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        BitmapView* result = ResultWindow(clean);
        const std::string button = c.button;
        if (button == "&Abbrechen") {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const Arry& a = result->LocalImage();
        ASSERT_EQ(a.DimSize(0), kW);
        ASSERT_EQ(a.DimSize(1), kH);
        const std::string text = result->Description().Text();
        if (button == "&Fortsetzen") {
            EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    for (int32_t ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(PixelAt(a, x, y)->Word(ch),
                                  PixelAt(clean->LocalImage(), x, y)->Word(ch))
                            << x << ", " << y;
            continue;
        }
        // "&Beenden": the plain mean of the five frames before the missing one.
        EXPECT_NE(text.find(" : Stack(5)"), std::string::npos) << text;
        for (uint32_t s = 0; s < result->List().Count(); ++s)
            EXPECT_EQ(result->List().Entry(s)->IsMarked(), s < 5) << s;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    int32_t n = 0;
                    for (int32_t f = 0; f < 5; ++f) {
                        const int32_t sx = x + shifts[size_t(f)].first;
                        const int32_t sy = y + shifts[size_t(f)].second;
                        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
                        sum += PixelAt(frameImages[size_t(f)], sx, sy)->Word(ch);
                        ++n;
                    }
                    ASSERT_GT(n, 0);
                    ASSERT_NEAR(PixelAt(a, x, y)->Word(ch), sum / n, 0.5 + 1e-9)
                        << x << ", " << y << ", " << ch;
                }
    }
}

// Damaged compressed grey frames in a list of grey frames, stacked as a mean
// (each frame read whole) and with sigma clipping (the frames read in bands
// straight from their files): the job stops at the damaged frame with the
// reader's message naming it, nothing of the file reaching cfitsio's decoders,
// and "&Abbrechen" ends the stack with nothing opened and the window's list and
// picture as they were.
TEST_F(StackCommandTest, ADamagedCompressedFrameStopsTheStackWithTheReadersMessage) {
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)})
        for (const damaged::RefusedFile& c : damaged::CompressedFitsTiles()) {
            SCOPED_TRACE(std::string(c.name) + (options ? " sigma" : " mean"));
            BitmapView* view = OpenWindow(options);
            ASSERT_NE(view, nullptr);
            for (int32_t k = 0; k < kFrames; ++k) {
                Arry a;
                MakePixelArray(a, kW, kH);
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        const uint16_t v = uint16_t(1000 + 10 * x + 7 * y);
                        *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                    }
                ASSERT_EQ(
                    WriteFitsImage(paths[size_t(k)], a, false, 0x0001, nullptr, FitsWriteOptions{}),
                    nullptr);
            }
            fs::copy_file(damaged::Path(c.name), paths[3], fs::copy_options::overwrite_existing);
            const uint32_t entries = view->List().Count();
            const Arry* shownBefore = view->GetSourceArray();
            ASSERT_NE(shownBefore, nullptr);
            Arry picture;
            picture.Copy(*shownBefore, 0);
            driver.ClearBoxes();
            bool waited = false;
            QTimer clicker;
            clicker.setInterval(0);
            QObject::connect(&clicker, &QTimer::timeout, [&] {
                if (!StackProgressButton("&Fortsetzen")) return;
                clicker.stop();
                waited = true;
                QPushButton* cancel = StackProgressButton("&Abbrechen");
                ASSERT_NE(cancel, nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
            clicker.start();
            driver.OnNextModal(ReturnKey);
            QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
            QApplication::processEvents();
            clicker.stop();
            EXPECT_TRUE(waited);
            ASSERT_EQ(driver.Boxes().size(), 1u);
            const std::string& text = driver.Boxes()[0].text;
            EXPECT_NE(text.find("light3.fits"), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            EXPECT_TRUE(view->Frame()->IsWindowEnabled());
            EXPECT_EQ(ResultWindow(view), nullptr);
            // The list and the picture of the window are those of before.
            EXPECT_EQ(view->List().Count(), entries);
            const Arry* shown = view->GetSourceArray();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->DimSize(0), picture.DimSize(0));
            ASSERT_EQ(shown->DimSize(1), picture.DimSize(1));
            EXPECT_EQ(std::memcmp(shown->Array2DElementPtr(2, 3), picture.Array2DElementPtr(2, 3),
                                  sizeof(dRGB16)),
                      0);
        }
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A sigma-clipped stack chosen with Strg+I runs as a job under its progress
// window: meanwhile the image window stays disabled and still paints, and
// further events are handled; "&Abbrechen" in the first pass ends the stack with
// nothing opened and the window usable again.
TEST_F(StackCommandTest, AClippedStackKeepsTheWindowPaintedAndAbbrechenEndsItWithNothingOpened) {
    BitmapView* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    PaintCounter counter;
    view->Widget()->installEventFilter(&counter);
    QApplication::processEvents();
    driver.ClearBoxes();
    int32_t ticks = 0;
    int paintsAtStart = -1;
    bool disabledWhileRunning = false;
    bool clicked = false;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        QPushButton* cancel = StackProgressButton("&Abbrechen");
        if (!cancel) return;
        ++ticks;
        if (paintsAtStart < 0) {
            paintsAtStart = counter.paints;
            disabledWhileRunning = !view->Frame()->IsWindowEnabled();
            view->Widget()->update();
            return;
        }
        if (counter.paints == paintsAtStart) return;
        clicker.stop();
        clicked = true;
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    clicker.start();
    driver.OnNextModal(ReturnKey);
    QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    clicker.stop();
    view->Widget()->removeEventFilter(&counter);
    EXPECT_TRUE(clicked);
    EXPECT_GE(ticks, 2);
    EXPECT_GT(counter.paints, paintsAtStart);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(StackProgressButton("&Abbrechen"), nullptr);
}

TEST_F(StackCommandTest, PlainStackKeepsTheTrailThatClippingRemoves) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    // The trail of frame 7 crosses the grid near row 5 + 30 x / 47 shifted by
    // the frame's alignment: somewhere on it the mean rises by 8000 / 20.
    int32_t raised = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (PixelAt(result->LocalImage(), x, y)->r > Truth(x, 0) + 300) ++raised;
    EXPECT_GT(raised, 30);
}

// A broken rule shows its texts from the dialog, which stays open with the
// user's values: taking the broken options back runs the stack.
TEST_F(StackCommandTest, BrokenOptionRulesAreShownFromTheDialogWhichStaysOpen) {
    BitmapView* view = OpenWindow(kStackSigmaClip | kStackMeanDeviation | kStackCombineMaster);
    ASSERT_NE(view, nullptr);
    bool stayedOpen = false;
    Stack(view,
          [&](win::Window& w) {
              win::TestDriver::PressKey(w, Qt::Key_Return);
              stayedOpen = w.IsWindowVisible();
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation off
              win::TestDriver::Click(w, kStackOptionsFirstBox + 5);  // combination off
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {EscapeKey});
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kStackOptionCaption);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Sigma-Clipping und 'Abweichung vom Mittel begrenzen' sind für die gewichtete "
              "Addition und die Bildkombination nicht verfügbar!\n\n'Sigma-Clipping' und "
              "'Abweichung vom Mittel begrenzen' sind nicht kombinierbar!\n\n");
    EXPECT_NE(ResultWindow(view), nullptr);
    EXPECT_EQ(view->List().stackOptions, kStackSigmaClip);
}

TEST_F(StackCommandTest, BayerDrizzleWithReductionIsRefusedAndEscapeStacksNothing) {
    BitmapView* view = OpenWindow(kStackBayerDrizzle);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    view->List().stackScaling = 4; // 1/2
    Stack(view, [](win::Window& w) {
        win::TestDriver::PressKey(w, Qt::Key_Return);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "'Bayer-Drizzle' und Verkleinerung sind nicht kombinierbar!\n\n");
    EXPECT_EQ(ResultWindow(view), nullptr);
}

// A number outside its range gives the row's message and keeps the dialog;
// Escape then leaves the list's values as they were.
TEST_F(StackCommandTest, AWrongNumberKeepsTheDialogAndEscapeChangesNothing) {
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    bool stayedOpen = false;
    Stack(view, [&](win::Window& w) {
        win::TestDriver::TypeText(w, 19110, "2");
        win::TestDriver::TypeText(w, kStackPassesEdit, "0");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        stayedOpen = w.IsWindowVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_EQ(view->List().kappa, 300);
    EXPECT_EQ(StackClipPasses(), 1);
}

// The dialog's values go into the list: kappa, the scaling and the options.
TEST_F(StackCommandTest, TheDialogWritesItsValuesIntoTheList) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 13); // sigma clipping
              win::TestDriver::TypeText(w, 19110, "2.5");
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {EscapeKey});
    ImageList& list = view->List();
    EXPECT_EQ(list.kappa, 250);
    EXPECT_EQ(list.stackOptions, kStackSigmaClip | kStackLimitInterpolation);
    EXPECT_EQ(StackClipPasses(), 3);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find("Sigma-Clipping < 2.5 Sigma"), std::string::npos) << text;
}

} // namespace

namespace {

// Drizzle: constant frames with sub-pixel shifts and a small turn, stacked at
// twice the resolution, give the constant everywhere the frames cover.
TEST_F(StackCommandTest, DrizzleOfConstantFramesGivesAConstantResult) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(
        view, {{0, 0, 0}, {100, 50, 0}, {-70, 180, 0}, {300, -140, 0.01f}, {25, 25, 0}}, false);
    // Through Ctrl+I, as a person stacks.
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Widget()->setFocus();
    QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    WaitForJob(view);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), 2 * kW);
    ASSERT_EQ(sum.DimSize(1), 2 * kH);
    int32_t covered = 0;
    for (int32_t y = 0; y < 2 * kH; ++y)
        for (int32_t x = 0; x < 2 * kW; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            if (p->tag == 0) continue;
            ++covered;
            ASSERT_EQ(p->r, 1234) << x << ", " << y;
            ASSERT_EQ(p->g, 2345) << x << ", " << y;
            ASSERT_EQ(p->b, 3456) << x << ", " << y;
        }
    EXPECT_GT(covered, 2 * kW * 2 * kH * 3 / 4);
    EXPECT_EQ(PixelAt(sum, kW, kH)->tag, 5);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Stack(5), x2 (begrenzte Interpolation)", 0), 0u) << text;
    EXPECT_TRUE(driver.Boxes().empty());
}

// Bayer drizzle: constant mosaics, shifted by whole pixels (the phases evened
// out), by fractions of a pixel, or at twice the resolution (each sample into
// its colour's weights), give the constant in all three colours.
TEST_F(StackCommandTest, BayerDrizzleOfConstantMosaicsGivesAConstantResult) {
    struct Case {
        const char* name;
        int scaleButton;
        int32_t factor;
        std::vector<Placement> placements;
    };
    std::vector<Case> cases = {
        {"whole pixels", 1, 1, {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {256, 256, 0}}},
        {"sub-pixel", 1, 1, {{0, 0, 0}, {90, 30, 0}, {-128, 200, 0}, {300, -40, 0}}},
        {"twice the resolution", 2, 2, {}},
    };
    // At twice the resolution a sum pixel covers a quarter of a frame pixel: the
    // frames shifted by half pixels over a whole Bayer cell bring every colour to
    // every sum pixel.
    cases[2].placements.clear();
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i)
            cases[2].placements.push_back({float(128 * i), float(128 * j), 0});
    for (const Case& c : cases) {
        BitmapView* view = OpenWindow(kStackBayerDrizzle);
        ASSERT_NE(view, nullptr) << c.name;
        view->Settings().format |= kFormatBayer;
        UseConstantFrames(view, c.placements, true);
        Stack(view, [&](win::Window& w) {
            win::TestDriver::Click(w, kStackScalingGroup + c.scaleButton);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        WaitForJob(view);
        BitmapView* result = ResultWindow(view);
        ASSERT_NE(result, nullptr) << c.name;
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), c.factor * kW) << c.name;
        int32_t covered = 0;
        // The outermost pixels lack neighbours of every colour.
        for (int32_t y = 3 * c.factor; y < c.factor * (kH - 3); ++y)
            for (int32_t x = 3 * c.factor; x < c.factor * (kW - 3); ++x) {
                const dRGB16* p = PixelAt(sum, x, y);
                if (p->tag == 0) continue;
                ++covered;
                // The samples carry weights in 1/256: the mean may be one off.
                for (int32_t k = 0; k < 3; ++k)
                    ASSERT_NEAR(p->Word(k), 1000, 1) << c.name << " " << x << ", " << y;
            }
        EXPECT_GT(covered, c.factor * c.factor * (kW - 6) * (kH - 6) / 2) << c.name;
        EXPECT_NE(std::string(result->Description().Text()).find("Bayer-Drizzle"),
                  std::string::npos)
            << c.name;
        // The next case's windows are newer than these.
        view->Frame()->EnableWindow(true);
    }
}

// Sigma clipping of frames aligned by fractions of a pixel and a turn: the
// frames are sampled onto the master's grid, a constant stays constant and a
// hit is rejected.
TEST_F(StackCommandTest, SigmaClippingSamplesSubPixelAndTurnedFrames) {
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    std::vector<Placement> placements;
    for (int32_t k = 0; k < kFrames; ++k)
        placements.push_back({float(k * 37 % 256 - 128), float(k * 91 % 256 - 128),
                              k % 3 == 0 ? 0.0f : 0.002f * float(k)});
    UseConstantFrames(view, placements, false);
    // One hit in the middle of frame 4.
    Arry a;
    {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(paths[4].c_str(), 0, true, 1));
        a.Copy(*reader.GetArray(), 0);
    }
    for (int32_t y = kH / 2 - 1; y <= kH / 2 + 1; ++y)
        for (int32_t x = kW / 2 - 1; x <= kW / 2 + 1; ++x)
            PixelAt(a, x, y)->g = 60000;
    ASSERT_EQ(WriteFitsImage(paths[4], a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    Stack(view, {}, {EscapeKey});
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    for (int32_t y = 4; y < kH - 4; ++y)
        for (int32_t x = 4; x < kW - 4; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            ASSERT_EQ(p->r, 1234) << x << ", " << y;
            ASSERT_EQ(p->g, 2345) << x << ", " << y;
            ASSERT_EQ(p->b, 3456) << x << ", " << y;
        }
}

} // namespace

namespace {

// Mean-deviation passes: after the plain mean, values 10 % or more above the
// previous mean are left out; the hits and the trail go, the sky stays.
TEST_F(StackCommandTest, MeanDeviationPassesRejectHitsAndTheTrail) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {ReturnKey, ReturnKey, ReturnKey});
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    int32_t cleaned = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            int32_t cover = 0;
            for (const auto& [dx, dy] : shifts)
                if (x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH) ++cover;
            if (cover < 14) continue;
            for (int32_t c = 0; c < 3; ++c) {
                const double ours = PixelAt(result->LocalImage(), x, y)->Word(c);
                ASSERT_LT(std::fabs(ours - Truth(x, c)), 20.0) << x << ", " << y << ", " << c;
                ++cleaned;
            }
        }
    EXPECT_GT(cleaned, kW * kH * 3 / 2);
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find("Mittel-Abweichung [-100% ... +10%]"), std::string::npos) << text;
}

} // namespace

namespace {

// Grey FITS frames are read band by band straight from their files: the mean of
// ramps shifted by whole pixels is the ramp, in the reader's row order, and the
// hits of one frame go with sigma clipping.
// A Bayer list whose frames are mosaics and a colour picture: sigma clipping
// cannot compare their values; the error comes after the first pass, whose mean
// is the result.
TEST_F(StackCommandTest, SigmaClippingOverColourAndBayerFramesEndsWithTheMean) {
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, true);
    Arry colour;
    MakePixelArray(colour, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            *PixelAt(colour, x, y) = MakeRGB16(1000, 2500, 4000);
    ASSERT_EQ(WriteFitsImage(paths[2], colour, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    Stack(view);
    WaitForJob(view);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Bei gemischter Addition von RGB- und Bayer-Bildern kann kein Sigma-Clipping "
              "durchgeführt werden!");
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    // The colour frame was taken as it is, not decoded as a mosaic: the mean of
    // two grey frames of 1000 and the colours.
    const dRGB16* p = PixelAt(result->LocalImage(), kW / 2, kH / 2);
    EXPECT_NEAR(p->r, 1000, 2);
    EXPECT_NEAR(p->g, 1500, 2);
    EXPECT_NEAR(p->b, 2000, 2);
}

TEST_F(StackCommandTest, GreyFramesReadInBandsGiveTheRamp) {
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    ImageList& list = view->List();
    for (int32_t k = 0; k < kFrames; ++k) {
        const auto [dx, dy] = shifts[size_t(k)];
        Arry a;
        MakePixelArray(a, kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // The frame's pixel (x, y) shows the ramp at (x − dx, y − dy).
                uint16_t v = uint16_t(1000 + 10 * (x - dx) + 7 * (y - dy) + 100);
                if (k == 3 && x == 20 && y == 30) v = 50000;
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, false, 0x0001, nullptr, FitsWriteOptions{}),
                  nullptr);
        ASSERT_EQ(list.Entry(uint32_t(k))->shiftX, float(dx * 256));
    }
    // The files read as grey bands (one value per pixel), not frame by frame.
    EXPECT_EQ(ImageListFrameSource(list, &view->Settings(), kW, kH, false).Channels(), 1);
    Stack(view, {}, {EscapeKey});
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            const int32_t expected = 1100 + 10 * x + 7 * y;
            ASSERT_EQ(p->r, expected) << x << ", " << y;
            ASSERT_EQ(p->g, expected) << x << ", " << y;
            ASSERT_EQ(p->b, expected) << x << ", " << y;
        }
}

} // namespace

namespace {

// Weighting by the alpha words: four constant frames of 1000 … 4000 with the
// weights 1 … 4 give the weighted mean 3000, not the plain 2500.
TEST_F(StackCommandTest, AlphaWeightsGiveTheWeightedMean) {
    std::vector<Arry> frames(4);
    for (int32_t k = 0; k < 4; ++k) {
        MakePixelArray(frames[size_t(k)], kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint16_t v = uint16_t(1000 * (k + 1));
                dRGB16* p = PixelAt(frames[size_t(k)], x, y);
                *p = MakeRGB16(v, v, v);
                p->tag = uint16_t(k + 1);
            }
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], frames[size_t(k)], true, 0, nullptr,
                                 FitsWriteOptions{}),
                  nullptr);
    }
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->HasWeights());
    for (uint32_t k = 0; k < view->List().Count(); ++k) {
        ImageListEntry* e = view->List().Entry(k);
        e->shiftX = e->shiftY = 0;
        e->SetMarked(k < 4);
    }
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 10); // weights by alpha
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(PixelAt(result->LocalImage(), x, y)->r, 3000) << x << ", " << y;
}

} // namespace

namespace {

// "Summenbild umfasst alle Einzelbildbereiche vollständig": the sum grows to
// cover every frame's place; its corners hold only the frames that reach them.
TEST_F(StackCommandTest, TheSumCoversEveryFrameWithTheFullExtent) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    // Frame 1 shifted by 5 right and 3 up shows the grid from (−5, −3) on.
    UseConstantFrames(view, {{0, 0, 0}, {5 * 256, 3 * 256, 0}, {-2 * 256, 0, 0}}, false);
    // The sizes are not in the list yet: "Gesamtbildgröße wird berechnet:" reads them.
    std::string caption;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) { caption = w.GetWindowText(); });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_EQ(caption, "Gesamtbildgröße wird berechnet:");
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW + 5 + 2);
    ASSERT_EQ(sum.DimSize(1), kH + 3);
    // The sum's (0, 0) is the grid's (−5, −3): only frame 1 reaches it.
    EXPECT_EQ(PixelAt(sum, 0, 0)->tag, 1);
    EXPECT_EQ(PixelAt(sum, 0, 0)->r, 1234);
    EXPECT_EQ(PixelAt(sum, 10, 10)->tag, 3);
    EXPECT_EQ(PixelAt(sum, 10, 10)->b, 3456);
    // The grid's last column + 2 only frame 2 reaches.
    EXPECT_EQ(PixelAt(sum, kW + 6, 5)->tag, 1);
    EXPECT_EQ(PixelAt(sum, kW + 6, 2)->tag, 0);
}

// The full extent's result window: its sections and regions start where they
// lay on the master's grid, now 5 right and 3 down of the sum's first pixel
// (twice that at scale 2), and the window is zoomed to show the whole sum in
// the client area.
TEST_F(StackCommandTest, TheFullExtentsResultKeepsItsSectionsAndFitsTheWindow) {
    // A client area smaller than the sum at scale 2 (110 × 86).
    frame->Widget()->resize(160, 140);
    QApplication::processEvents();
    for (const int16_t scaling : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(scaling);
        const int32_t k = scaling ? 2 : 1;
        BitmapView* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        view->List().stackScaling = scaling;
        UseConstantFrames(view, {{0, 0, 0}, {5 * 256, 3 * 256, 0}, {-2 * 256, 0, 0}}, false);
        *view->UserSection(0) = ImageRect{AxisRange{10, 20, 1}, AxisRange{8, 15, 1}};
        *view->UserSection(1) = ImageRect{AxisRange{2, 6, 1}, AxisRange{30, 4, 1}};
        RegionList::Append(view->Regions(), ImageRect{AxisRange{12, 8, 1}, AxisRange{14, 6, 1}});
        const uint16_t sourceZoom = view->ZoomWord();
        // The client area without the scroll bars it shows now and then.
        const QSize room = client->Area()->maximumViewportSize();
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([](win::Window&) {}); // the sizes are read
        QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
        WaitForJob(view);
        BitmapView* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), (kW + 7) * k);
        ASSERT_EQ(sum.DimSize(1), (kH + 3) * k);
        EXPECT_EQ(result->UserSection(0)->x, (AxisRange{uint32_t(15 * k), uint32_t(20 * k), 1}));
        EXPECT_EQ(result->UserSection(0)->y, (AxisRange{uint32_t(11 * k), uint32_t(15 * k), 1}));
        EXPECT_EQ(result->UserSection(1)->x, (AxisRange{uint32_t(7 * k), uint32_t(6 * k), 1}));
        EXPECT_EQ(result->UserSection(1)->y, (AxisRange{uint32_t(33 * k), uint32_t(4 * k), 1}));
        ImageRect region;
        ASSERT_TRUE(RegionList::GetRect(result->Regions(), 0, region));
        EXPECT_EQ(region.x, (AxisRange{uint32_t(17 * k), uint32_t(8 * k), 1}));
        EXPECT_EQ(region.y, (AxisRange{uint32_t(17 * k), uint32_t(6 * k), 1}));
        // Zoomed down to fit: the sum fits the client area, the next step up
        // would not; the source keeps its zoom.
        const double z = result->ZoomWord() / 256.0;
        EXPECT_LE(sum.DimSize(0) * z, room.width() + 1);
        EXPECT_LE(sum.DimSize(1) * z, room.height() + 1);
        EXPECT_EQ(view->ZoomWord(), sourceZoom);
        if (k == 2) {
            EXPECT_LT(result->ZoomWord(), 256);
            uint16_t up = result->ZoomWord();
            ASSERT_TRUE(result->Display().StepZoom(1, up));
            EXPECT_TRUE(sum.DimSize(0) * up / 256.0 > room.width() ||
                        sum.DimSize(1) * up / 256.0 > room.height());
        }
    }
}

} // namespace

namespace {

// Frames of other sizes than the master: their sizes are read under
// "Gesamtbildgröße wird berechnet:" and the sum covers them; with "&Für alle
// Bilder dieselbe Größe annehmen" pressed at once, no further file is opened and
// every frame counts with the first size read (the master's).
TEST_F(StackCommandTest, TheFullExtentReadsTheFramesSizesUnlessAllAreTakenAlike) {
    for (const bool sameSize : {false, true}) {
        SCOPED_TRACE(sameSize ? "same size" : "sizes read");
        BitmapView* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
        // Frame 1 is 20 pixels wider and 10 higher than the master, centred on it.
        Arry wide;
        MakePixelArray(wide, kW + 20, kH + 10);
        for (int32_t y = 0; y < kH + 10; ++y)
            for (int32_t x = 0; x < kW + 20; ++x)
                *PixelAt(wide, x, y) = MakeRGB16(1234, 2345, 3456);
        ASSERT_EQ(WriteFitsImage(paths[1], wide, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(view->List().Entry(k)->width, 0);
        bool enabledAfter = true;
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([&](win::Window& w) {
            if (!sameSize) return;
            win::TestDriver::Click(w, win::IDOK); // "&Für alle Bilder dieselbe Größe annehmen"
            enabledAfter = static_cast<win::Dialog&>(w).GetDlgItem(win::IDOK)->IsWindowEnabled();
        });
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        WaitForJob(view);
        BitmapView* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        EXPECT_EQ(sum.DimSize(0), sameSize ? kW : kW + 20);
        EXPECT_EQ(sum.DimSize(1), sameSize ? kH : kH + 10);
        if (sameSize) {
            EXPECT_FALSE(enabledAfter);
        }
    }
}

} // namespace

namespace {

// "Master mit (Summen-)Bild kombinieren": the sum of three frames at 20000 and
// the master at 40000 meet "Bilder kombinieren:"; "Automatisch bestimmen" finds
// the ratio 2, and the test image shows the blended pixels green only.
TEST_F(StackCommandTest, CombiningWithTheMasterMixesThroughItsDialog) {
    for (int32_t k = 0; k < 4; ++k) {
        Arry a;
        MakePixelArray(a, kW, kH);
        const uint16_t v = k == 0 ? 40000 : 20000;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, false, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    for (uint32_t k = 0; k < view->List().Count(); ++k) {
        ImageListEntry* e = view->List().Entry(k);
        e->shiftX = e->shiftY = 0;
        e->SetMarked(k < 4);
    }
    std::string ratioShown;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 5); // combine with the master
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, kStackMixAuto); });
    driver.OnNextModal([&](win::Window& w) {
        if (auto* d = dynamic_cast<win::Dialog*>(&w))
            ratioShown = d->GetDlgItemText(kStackMixRatio);
        win::TestDriver::Click(w, kStackMixTestImage);
        win::TestDriver::Click(w, kStackMixOk);
    });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_EQ(ratioShown, "2");
    EXPECT_DOUBLE_EQ(view->List().mixWeight, 2.0);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const dRGB16* p = PixelAt(result->LocalImage(), x, y);
            ASSERT_EQ(p->r, 0) << x << ", " << y;
            ASSERT_EQ(p->g, 20000) << x << ", " << y;
            ASSERT_EQ(p->b, 0) << x << ", " << y;
        }
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Mix(40..160, 2) : Stack(3)", 0), 0u) << text;
}

// Limits out of order are refused with their message and the dialog comes
// again; cancelling it leaves no result.
TEST_F(StackCommandTest, MixLimitsOutOfOrderAreRefusedAndCancelLeavesNoResult) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 5);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, kStackMixLow, "200");
        win::TestDriver::TypeText(w, kStackMixHigh, "100");
        win::TestDriver::Click(w, kStackMixOk);
    });
    bool again = false;
    driver.OnNextModal([&](win::Window& w) {
        again = true;
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_TRUE(again);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text, "Die Obergrenze muss über der Untergrenze liegen!");
    EXPECT_EQ(ResultWindow(view), nullptr);
}

} // namespace

namespace {

// "Bilder konvertieren (kalibrieren)": the chosen frames are written as FITS
// files into the chosen folder under their own names; a second run finds them
// there and never overwrites them ("Fehler beim Schreiben:", Abort ends it).
TEST_F(StackCommandTest, ConversionWritesEveryChosenFrameAndNeverOverwrites) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    for (uint32_t k = 0; k < view->List().Count(); ++k)
        view->List().Entry(k)->SetMarked(k < 3);
    const fs::path out = folder / "converted";
    fs::create_directories(out);
    std::vector<std::string> titles;
    const auto run = [&]() { Convert(view, out, &titles); };
    run();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Zielformat und -verzeichnis für Konvertierung wählen:");
    for (int32_t k = 0; k < 3; ++k) {
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ASSERT_TRUE(fs::exists(written)) << written;
        ImageFileIter a(nullptr, nullptr), b(nullptr, nullptr);
        ASSERT_TRUE(a.Load(written.c_str(), 0, true, 1));
        ASSERT_TRUE(b.Load(paths[size_t(k)].c_str(), 0, true, 1));
        for (int32_t y = 0; y < kH; y += 7)
            for (int32_t x = 0; x < kW; x += 5)
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(PixelAt(*a.GetArray(), x, y)->Word(c),
                              PixelAt(*b.GetArray(), x, y)->Word(c))
                        << k << ": " << x << ", " << y;
    }
    EXPECT_FALSE(fs::exists(out / "light3.fits"));
    EXPECT_TRUE(driver.Boxes().empty());

    const auto before = fs::last_write_time(out / "light0.fits");
    driver.AnswerNextBox(win::IDABORT);
    run();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Schreiben:");
    EXPECT_EQ(driver.Boxes()[0].text,
              (out / "light0.fits").string() +
                  " :\n\nEine Datei dieses Namens existiert bereits - bitte zuerst löschen!");
    EXPECT_EQ(fs::last_write_time(out / "light0.fits"), before);
}

} // namespace

namespace {

// A frame that cannot be read pauses the job with its file error; Escape on the
// paused "Bildaddition wird ausgeführt:" ends it without a result, "&Beenden"
// with the frames added before it (the result's list marks exactly those) — but
// not with a single one, which is no stack — and the source window is usable
// again.
TEST_F(StackCommandTest, AnUnreadableFramePausesTheJobWhichEscapeEndsOrBeendenFinishes) {
    struct Case {
        int32_t unreadable;
        bool finish;
        uint32_t added; // 0: no result
    };
    for (const Case& c : {Case{3, false, 0}, Case{3, true, 3}, Case{1, true, 0}}) {
        const bool finish = c.finish;
        BitmapView* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        fs::remove(paths[size_t(c.unreadable)]);
        driver.ClearBoxes();
        Stack(view, [](win::Window& w) {
            win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x: the adding job
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        QWidget* job = nullptr;
        for (int i = 0; i < 20000 && driver.Boxes().empty(); ++i)
            win::App::Instance().PumpWaitingMessages();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("light" + std::to_string(c.unreadable) + ".fits"),
                  std::string::npos);
        for (QWidget* w : QApplication::allWidgets())
            if (w->isWindow() && w->isVisible() &&
                w->windowTitle().startsWith("Bildaddition wird ausgef"))
                job = w;
        ASSERT_NE(job, nullptr);
        EXPECT_FALSE(view->Frame()->IsWindowEnabled());
        if (finish) {
            QPushButton* button = nullptr;
            for (QPushButton* b : job->findChildren<QPushButton*>())
                if (win::FromQString(b->text()) == "&Beenden") button = b;
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(job, Qt::Key_Escape);
        }
        WaitForJob(view);
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        BitmapView* result = ResultWindow(view);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        if (c.added == 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        EXPECT_EQ(text.rfind("light0.fits : Stack(3), x2", 0), 0u) << text;
        for (uint32_t k = 0; k < result->List().Count(); ++k)
            EXPECT_EQ(result->List().Entry(k)->IsMarked(), k < c.added) << k;
    }
}

} // namespace

namespace {

// The mismatch histogram as a direct count: b bins over [min, max] of the marked
// frames' mismatches (the master left out), each value into its bin.
struct DirectHistogram {
    std::vector<double> centres, counts;
};

DirectHistogram CountMismatches(const std::vector<double>& v) {
    const double n = double(v.size());
    int32_t b = n > 16 ? 16 + int32_t((std::log(n) / std::log(16.0) - 1) * 12) : int32_t(n);
    const double lo = *std::min_element(v.begin(), v.end());
    const double hi = *std::max_element(v.begin(), v.end());
    if ((hi - lo) / b < 1.0 / 256) b = std::max(1, int32_t((hi - lo) * 256));
    const double e = (hi - lo) / b;
    DirectHistogram h;
    h.counts.assign(size_t(b), 0);
    for (double x : v) {
        int32_t k = int32_t(std::floor((x - lo) / e));
        if (k > b - 1) k = b - 1;
        h.counts[size_t(k)] += 1;
    }
    for (int32_t k = 0; k < b; ++k)
        h.centres.push_back(lo + e * (k + 0.5));
    return h;
}

// "Abw. anzeigen" in the stacking options (Ctrl+I) takes the dialog's values
// and shows the frames' mismatches: the histogram with its running sum, their
// course over the list, with the unmarked frames on request; "Zurück" opens the
// options again and Escape there stacks nothing.
TEST_F(StackCommandTest, TheDeviationButtonShowsTheMismatchHistogramAndGoesBack) {
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    ImageList& list = view->List();
    std::mt19937 rng(5252);
    std::uniform_int_distribution<int32_t> mismatch(64, 1500);
    for (uint32_t s = 0; s < list.Count(); ++s)
        list.Entry(s)->deviation = uint16_t(mismatch(rng));
    list.Entry(3)->SetMarked(false);
    list.Entry(11)->SetMarked(false);
    std::vector<double> marked, all;
    std::vector<double> markedIndex;
    for (uint32_t s = 1; s < list.Count(); ++s) {
        const double v = list.Entry(s)->deviation / 256.0;
        all.push_back(v);
        if (s != 3 && s != 11) {
            marked.push_back(v);
            markedIndex.push_back(s);
        }
    }

    DeviationPlot histogram, course, withUnmarked;
    bool blockEnabled = true, unmarkedEnabled = false, reopened = false;
    int barPixels = 0, sumPixels = 0;
    std::string kappaAgain;
    driver.OnNextModal([&](win::Window& options) {
        win::TestDriver::TypeText(options, 19110, "2.5");
        driver.OnNextModal([&](win::Window& w) {
            auto& dialog = dynamic_cast<win::Dialog&>(w);
            blockEnabled = dialog.GetDlgItem(kDiffHistoBlockOnly)->IsWindowEnabled();
            unmarkedEnabled = dialog.GetDlgItem(kDiffHistoUnmarked)->IsWindowEnabled();
            histogram = ShownDeviationPlot();
            if (auto* plot = w.Widget()->findChild<QWidget*>(QStringLiteral("deviations"))) {
                const QImage image = plot->grab().toImage();
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb p = image.pixel(x, y);
                        if (p == qRgb(0, 0, 160)) ++barPixels;
                        if (p == qRgb(200, 0, 0)) ++sumPixels;
                    }
            }
            win::TestDriver::Click(w, kDiffHistoCourse);
            course = ShownDeviationPlot();
            win::TestDriver::Click(w, kDiffHistoHistogram);
            win::TestDriver::Click(w, kDiffHistoUnmarked);
            withUnmarked = ShownDeviationPlot();
            win::TestDriver::Click(w, kDiffHistoUnmarked);
            driver.OnNextModal([&](win::Window& again) {
                reopened = true;
                kappaAgain = dynamic_cast<win::Dialog&>(again).GetDlgItemText(19110);
                win::TestDriver::PressKey(again, Qt::Key_Escape);
            });
            win::TestDriver::PressKey(w, Qt::Key_Return); // "Zurück"
        });
        win::TestDriver::Click(options, kStackShowDeviations);
    });
    view->Widget()->setFocus();
    QTest::keyClick(view->Widget(), Qt::Key_I, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();

    EXPECT_FALSE(blockEnabled);
    EXPECT_TRUE(unmarkedEnabled);
    EXPECT_GT(barPixels, 100); // the bars
    EXPECT_GT(sumPixels, 50);  // the running sum
    const DirectHistogram direct = CountMismatches(marked);
    ASSERT_EQ(direct.counts.size(), 16u); // 17 values
    EXPECT_EQ(histogram.title, "Abweichungshistogramm");
    ASSERT_EQ(histogram.y.size(), direct.counts.size());
    double running = 0;
    for (size_t k = 0; k < direct.counts.size(); ++k) {
        EXPECT_NEAR(histogram.x[k], direct.centres[k], 1e-12) << k;
        EXPECT_EQ(histogram.y[k], direct.counts[k]) << k;
        running += direct.counts[k];
        ASSERT_LT(k, histogram.integral.size());
        EXPECT_EQ(histogram.integral[k], running) << k;
    }
    EXPECT_EQ(running, 17);
    EXPECT_EQ(histogram.yTop, *std::max_element(direct.counts.begin(), direct.counts.end()) + 1);

    EXPECT_EQ(course.title, "Abweichungen");
    EXPECT_EQ(course.x, markedIndex);
    EXPECT_EQ(course.y, marked);

    const DirectHistogram direct19 = CountMismatches(all);
    EXPECT_EQ(withUnmarked.y, direct19.counts);

    EXPECT_TRUE(reopened);
    EXPECT_EQ(kappaAgain, "2.5");
    EXPECT_EQ(list.kappa, 250); // taken over when the deviations were shown
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Fewer than two frames, or frames that all match equally, have no distribution;
// Cancel in the histogram ends the command without a stack.
TEST_F(StackCommandTest, EqualMismatchesHaveNoDistributionAndCancelStacksNothing) {
    BitmapView* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    DeviationPlot shown;
    int runs = 0;
    Stack(view, [&](win::Window& options) {
        driver.OnNextModal([&](win::Window& w) {
            shown = ShownDeviationPlot();
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        win::TestDriver::Click(options, kStackShowDeviations);
    });
    runs = driver.ModalRuns();
    EXPECT_TRUE(shown.x.empty());
    EXPECT_EQ(shown.message, "\nDie Abweichungen haben keine darstellbare Verteilung!");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ResultWindow(view), nullptr);
}

} // namespace

namespace {

// Bayer drizzle at scale 1 with a frame reduced below 95 %: the frame must be
// interpolated, which the box "Bayer-Drizzling:" says before the stack runs; all
// frames then go into the per-colour weights and the constant stays nearly so.
TEST_F(StackCommandTest, BayerDrizzleWithAShrunkFrameWarnsAndStaysConstant) {
    BitmapView* view = OpenWindow(kStackBayerDrizzle);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    UseConstantFrames(view, {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {256, 256, 0}}, true);
    view->List().Entry(2)->scaling = 0.9f;
    Stack(view);
    WaitForJob(view);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Bayer-Drizzling:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Mindestens ein Bayer-Bild wird auf weniger als 95% verkleinert und muss deshalb "
              "interpoliert werden!\n(Als Folge müssen außerdem alle Drizzle-Bilder mit "
              "Einzelfarbgewichten berechnet werden.)");
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    int lo = 65535, hi = 0;
    for (int32_t y = 6; y < kH - 6; ++y)
        for (int32_t x = 6; x < kW - 6; ++x)
            for (int32_t k = 0; k < 3; ++k) {
                lo = std::min<int>(lo, PixelAt(sum, x, y)->Word(k));
                hi = std::max<int>(hi, PixelAt(sum, x, y)->Word(k));
            }
    // The shrunk frame is interpolated from its mosaic: within 1.5 % of the constant.
    EXPECT_GE(lo, 985);
    EXPECT_LE(hi, 1015);
}

} // namespace

namespace {

// The mean-deviation passes of numpy over the aligned cube: the plain mean (or
// the start mean in `start`), then `passes` passes keeping the values below
// (1 + high) times the last mean; the first mean, the result, and per value the
// largest rejected value (-1: none) with its frame.
// The upper limits of the passes in `highs`, separated by commas (the last one
// for the remaining passes).
bool RunDeviationReference(const fs::path& folder, int32_t passes, const std::string& highs,
                           const char* start) {
    std::ofstream(folder / "deviation.py") << R"(import sys
import numpy as np
d, passes, start = sys.argv[1], int(sys.argv[2]), sys.argv[4]
highs = [float(v) for v in sys.argv[3].split(',')]
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
valid = np.isfinite(cube)
def mean(keep):
    n = keep.sum(0)
    return np.where(n > 0, np.where(keep, cube, 0).sum(0) / np.maximum(n, 1), np.nan)
first = mean(valid)
m = first if start == '-' else np.fromfile(d + '/' + start, dtype=np.float32).astype(
    np.float64).reshape(40, 48, 3)
keep = valid.copy()
for p in range(passes):
    with np.errstate(invalid='ignore'):
        keep &= cube < m * (1 + highs[min(p, len(highs) - 1)])
    m = mean(keep)
rejected = np.where(valid & ~keep, cube, -1.0)
np.stack([first, m, rejected.max(0), rejected.argmax(0).astype(np.float64)]).tofile(
    d + '/deviation.f64')
)";
    const std::string cmd = "/usr/bin/python3 " + (folder / "deviation.py").string() + " " +
                            folder.string() + " " + std::to_string(passes) + " " + highs + " " +
                            start;
    return std::system(cmd.c_str()) == 0;
}

std::vector<double> ReadDoubles(const fs::path& path, size_t n) {
    std::vector<double> v(n);
    std::ifstream(path.string(), std::ios::binary)
        .read(reinterpret_cast<char*>(v.data()), std::streamsize(n * sizeof(double)));
    return v;
}

bool HaveNumpy() {
    return std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0;
}

// Whether every value of the image lies within half a step of numpy's (the
// 16-bit values are numpy's rounded); `plane` holds kH rows of kW pixels of
// three values, as the cube. The first value that does not is named.
::testing::AssertionResult NearReference(const Arry& image, const double* plane) {
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double ours = PixelAt(image, x, y)->Word(c);
                const double want = plane[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)];
                if (!(std::fabs(ours - want) <= 0.5 + 1e-6))
                    return ::testing::AssertionFailure()
                           << x << ", " << y << ", " << c << ": " << ours << ", numpy " << want;
            }
    return ::testing::AssertionSuccess();
}

// The image windows after `source`, oldest first.
std::vector<BitmapView*> WindowsAfter(Velquo& client, BitmapView* source) {
    std::vector<BitmapView*> found;
    bool after = false;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(w)) {
            if (f->View() && after) found.push_back(f->View());
            if (f->View() == source) after = true;
        }
    return found;
}

// Mean-deviation passes with the first intermediate result and the rejection
// map: three windows, the plain mean, the map and the result, each equal to
// numpy's passes over the same aligned cube; the map names the trail's frame.
TEST_F(StackCommandTest, FirstResultAndRejectionMapOfMeanDeviationPassesEqualNumpy) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    ASSERT_TRUE(RunDeviationReference(folder, 3, "0.1", "-"));
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "deviation.f64", 4 * n);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
              win::TestDriver::Click(w, kStackOptionsFirstBox + 17); // first intermediate result
              win::TestDriver::Click(w, kStackOptionsFirstBox + 19); // rejection map
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {ReturnKey, ReturnKey, ReturnKey});
    EXPECT_EQ(StackUpperOptions(), kStackShowFirstResult | kStackRejectionMap);
    // The plain mean, then after each clipping pass its map and its mean.
    const std::vector<BitmapView*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 7u);
    const Arry& first = windows[0]->LocalImage();
    const Arry& map = windows[5]->LocalImage();
    const Arry& result = windows[6]->LocalImage();
    ASSERT_TRUE(NearReference(first, ref.data()));
    ASSERT_TRUE(NearReference(result, ref.data() + n));
    int32_t trail = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            int32_t top = -1;
            double topValue = -1.0;
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double rejected = ref[2 * n + i];
                ASSERT_EQ(PixelAt(map, x, y)->Word(c), rejected < 0 ? 0 : rejected)
                    << x << ", " << y << ", " << c;
                if (rejected > topValue) {
                    topValue = rejected;
                    top = int32_t(ref[3 * n + i]);
                }
            }
            // The weight word names the frame (list index + 1) of the highest value.
            ASSERT_EQ(PixelAt(map, x, y)->tag, topValue < 0 ? 0 : top + 1) << x << ", " << y;
            if (PixelAt(map, x, y)->tag == 8 && PixelAt(map, x, y)->r > 8000) ++trail;
        }
    // The trail of frame 7 (list index 8 in the weight words) lies in the map.
    EXPECT_GT(trail, 30);
    // The last value of each entry's transformation data counts the frame's
    // rejected values: the trail's frame has the most (three colours along the
    // trail at least), in the map's list as in the result's.
    double most = -1.0, total = 0.0;
    uint32_t mostAt = 0;
    for (uint32_t k = 0; k < uint32_t(kFrames); ++k) {
        const double count = windows[5]->List().Entry(k)->trans.sy;
        EXPECT_EQ(windows[6]->List().Entry(k)->trans.sy, count) << k;
        EXPECT_GE(count, 0.0) << k;
        total += count;
        if (count > most) {
            most = count;
            mostAt = k;
        }
    }
    EXPECT_EQ(mostAt, 7u);
    EXPECT_GE(most, 3.0 * 30);
    EXPECT_LT(most, total);
    const std::string text = windows[5]->Description().Text();
    EXPECT_EQ(text.rfind("Rejection-Map  3: light0.fits : Stack(20)", 0), 0u) << text;
    EXPECT_EQ(std::string(windows[1]->Description().Text()).rfind("Rejection-Map light0", 0), 0u);
    EXPECT_NE(text.find("Mittel-Abweichung [-100% ... +10%]\r\nDie Pixel der Rejection-Map "
                        "enthalten den jeweils größten zurückgewiesenen Helligkeitswert."),
              std::string::npos)
        << text;
    EXPECT_EQ(std::string(windows[0]->Description().Text()).find("Mittel-Abweichung"),
              std::string::npos);
}

} // namespace

namespace {

// The start mean from another window: a window of the wrong size is refused
// with its message and the choice comes again; the sky of the right size makes
// the first pass a clipping pass around it (numpy's pass over the same cube).
// Choosing no window asks whether to stack without clipping: No stacks nothing,
// Yes the plain mean.
TEST_F(StackCommandTest, StartMeanFromAnotherWindowClipsTheFirstPassAroundIt) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    const auto openImage = [&](int32_t w, int32_t h) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Arry a;
        MakePixelArray(a, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(a, x, y) =
                    MakeRGB16(uint16_t(Truth(x, 0)), uint16_t(Truth(x, 1)), uint16_t(Truth(x, 2)));
        f->View()->SetLocalImage(a);
        QApplication::processEvents();
        return f->View();
    };
    openImage(10, 10);
    BitmapView* sky = openImage(kW, kH);
    std::vector<float> start;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c)
                start.push_back(float(uint16_t(Truth(x, c))));
    std::ofstream((folder / "start.f32").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(start.data()),
               std::streamsize(start.size() * sizeof(float)));
    WriteAlignedCube();
    ASSERT_TRUE(RunDeviationReference(folder, 1, "0.1", "start.f32"));
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "deviation.f64", 4 * n);

    // The chooser offers this window first; the others follow it.
    const auto choose = [](int downs) {
        return [downs](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Bildfenster mit Mittelwertbild auswählen:");
            // Keys to the list as they reach it when it holds the focus.
            QWidget* keys = w.ChildWithId(IDC_CHILD_LIST)->Widget();
            if (auto* inner = keys->findChild<QListWidget*>()) keys = inner;
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(keys, Qt::Key_Down);
            QTest::keyClick(keys, Qt::Key_Return);
        };
    };
    const auto stack = [&](std::function<void(win::Window&)> options,
                           std::vector<std::function<void(win::Window&)>> then) {
        driver.OnNextModal(std::move(options));
        for (auto& action : then)
            driver.OnNextModal(std::move(action));
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        QApplication::processEvents();
    };
    const auto escape = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); };
    const auto ok = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); };
    stack(
        [](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
            win::TestDriver::Click(w, kStackOptionsFirstBox + 18); // start mean
            win::TestDriver::TypeText(w, kStackPassesEdit, "1");
            win::TestDriver::PressKey(w, Qt::Key_Return);
        },
        {choose(1), choose(2), ok});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Streuungs-Clipping:");
    EXPECT_EQ(driver.Boxes()[0].text, "Das gewählte Mittelwertbild hat nicht die passende Größe!");
    BitmapView* result = ResultWindow(sky);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(NearReference(result->LocalImage(), ref.data() + n));
    int32_t lowered = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double ours = PixelAt(result->LocalImage(), x, y)->Word(c);
                // The hits and the trail are gone already in this one pass.
                if (ours < ref[i] - 50) ++lowered;
            }
    EXPECT_GT(lowered, 100);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("\r\n------- Externes Startmittelwertbild: ", 0), 0u) << text;

    // No window: No stacks nothing, Yes stacks the plain mean.
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    stack(ok, {escape});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Ohne Streuungs-Clipping fortfahren?");
    EXPECT_EQ(ResultWindow(result), nullptr);
    driver.AnswerNextBox(win::IDYES);
    stack(ok, {escape});
    BitmapView* plain = ResultWindow(result);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(NearReference(plain->LocalImage(), ref.data()));
    EXPECT_EQ(std::string(plain->Description().Text()).find("Mittel-Abweichung"),
              std::string::npos);
}

} // namespace

namespace {

// A constant master of the image's size: `left` on the left half, `right` on the
// right one.
Arry HalvesImage(uint16_t left, uint16_t right, int32_t w = kW, int32_t h = kH) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = x < w / 2 ? left : right;
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// The master dark and flat of the window go into every stacked frame: constant
// frames of 1234, 2345 and 3456 less a dark of 200, divided by a flat twice as
// bright on the right (the darkest flat value counts 1), by hand: the combined
// mean and the frame-by-frame job at twice the size give the same; masters of
// another size stop the stack with their message.
TEST_F(StackCommandTest, TheWindowsDarkAndFlatCorrectEveryStackedFrame) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
    view->Masters().GetMaster(kMasterDark)->image = HalvesImage(200, 200);
    view->Masters().GetMaster(kMasterFlat)->image = HalvesImage(3000, 6000);
    view->Settings().procFlags |= kProcDarkSubtraction | kProcFlatField;
    view->Settings().flatCutoff = 0;
    const int32_t left[3] = {1034, 2145, 3256};
    const int32_t right[3] = {517, 1072, 1628}; // halved, truncated
    const auto check = [&](BitmapView* result, int32_t factor) {
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), kW * factor);
        int32_t checked = 0;
        for (int32_t y = 0; y < kH * factor; ++y)
            for (int32_t x = 0; x < kW * factor; ++x) {
                // Away from the flat's step (which scaling smooths) and the edges.
                const int32_t fx = x / factor;
                if (std::abs(fx - kW / 2) < 2 || fx < 1 || fx >= kW - 1 || y < factor ||
                    y >= (kH - 1) * factor)
                    continue;
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_NEAR(PixelAt(sum, x, y)->Word(c), fx < kW / 2 ? left[c] : right[c],
                                factor == 1 ? 0 : 1)
                        << x << ", " << y << ", " << c;
                ++checked;
            }
        EXPECT_GT(checked, kW * kH / 2);
    };
    Stack(view);
    check(ResultWindow(view), 1);
    BitmapView* combined = ResultWindow(view);
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    check(ResultWindow(combined), 2);

    // Masters of another size than the frames.
    BitmapView* before = ResultWindow(combined);
    view->Masters().GetMaster(kMasterDark)->image = HalvesImage(200, 200, 10, 10);
    view->List().stackScaling = 0;
    Stack(view);
    EXPECT_EQ(ResultWindow(before), nullptr);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Die Bildgröße passt nicht zum Korrekturbild!"),
              std::string::npos)
        << driver.Boxes().back().text;
}

// Only the active section: the combined stack is the section's rectangle of
// the whole stack, the frame-by-frame job sizes its sums to it (the result
// windows' sections follow), and the conversion cuts each frame to it,
// corrected by the window's dark.
TEST_F(StackCommandTest, SectionOnlyStacksAndConvertsTheSectionsRectangle) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view);
    BitmapView* whole = ResultWindow(view);
    ASSERT_NE(whole, nullptr);
    ImageRect* section = view->UserSection(0);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{4, 20, 1};
    section->y = AxisRange{2, 25, 1};
    view->SetActiveSection(section);
    view->Settings().flatCutoff = 7;
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 0); // only the section
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    EXPECT_EQ(view->List().stackOptions & kStackSectionOnly, kStackSectionOnly);
    BitmapView* cut = ResultWindow(whole);
    ASSERT_NE(cut, nullptr);
    // The result window has the source's settings and its section moved with
    // the result: it starts at the result's first pixel.
    EXPECT_EQ(cut->Settings().flatCutoff, 7);
    EXPECT_EQ(cut->UserSection(0)->x, (AxisRange{0, 20, 1}));
    EXPECT_EQ(cut->UserSection(0)->y, (AxisRange{0, 25, 1}));
    ASSERT_EQ(cut->LocalImage().DimSize(0), 20);
    ASSERT_EQ(cut->LocalImage().DimSize(1), 25);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c)
                ASSERT_EQ(PixelAt(cut->LocalImage(), x, y)->Word(c),
                          PixelAt(whole->LocalImage(), x + 4, y + 2)->Word(c))
                    << x << ", " << y;
    // The frame-by-frame job at twice the size.
    view->List().stackScaling = 1;
    Stack(view);
    WaitForJob(view);
    BitmapView* scaled = ResultWindow(cut);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->LocalImage().DimSize(0), 40);
    EXPECT_EQ(scaled->LocalImage().DimSize(1), 50);
    EXPECT_EQ(scaled->UserSection(0)->x, (AxisRange{0, 40, 1}));
    EXPECT_EQ(scaled->UserSection(0)->y, (AxisRange{0, 50, 1}));
    view->List().stackScaling = 0;

    // The conversion of three frames, cut and corrected.
    view->Masters().GetMaster(kMasterDark)->image = HalvesImage(100, 300);
    view->Settings().procFlags |= kProcDarkSubtraction;
    for (uint32_t k = 0; k < view->List().Count(); ++k)
        view->List().Entry(k)->SetMarked(k < 3);
    const fs::path out = folder / "cut";
    fs::create_directories(out);
    // The section box keeps its state from the list's options.
    Convert(view, out);
    EXPECT_TRUE(driver.Boxes().empty());
    for (int32_t k = 0; k < 3; ++k) {
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ImageFileIter a(nullptr, nullptr), b(nullptr, nullptr);
        ASSERT_TRUE(a.Load(written.c_str(), 0, true, 1)) << written;
        ASSERT_TRUE(b.Load(paths[size_t(k)].c_str(), 0, true, 1));
        ASSERT_EQ(a.GetArray()->DimSize(0), 20);
        ASSERT_EQ(a.GetArray()->DimSize(1), 25);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 20; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t v = PixelAt(*b.GetArray(), x + 4, y + 2)->Word(c);
                    const int32_t dark = x + 4 < kW / 2 ? 100 : 300;
                    ASSERT_EQ(PixelAt(*a.GetArray(), x, y)->Word(c), std::max(0, v - dark))
                        << k << ": " << x << ", " << y;
                }
    }
}

} // namespace

namespace {

// The rows of the labelled-row dialogs: the check box and the edit of row k.
constexpr int kRowCheck = 1231, kRowEdit = 1221;

void PressReturn(win::Window& w) {
    win::TestDriver::PressKey(w, Qt::Key_Return);
}
void PressEscape(win::Window& w) {
    win::TestDriver::PressKey(w, Qt::Key_Escape);
}

// After the first sigma pass: the deviation exported twice over equals numpy's
// standard deviation of the aligned cube (truncated); the interpolation asks with
// numpy's count of noisy values (No brings the dialog back), then fills them from
// the clean neighbours; Escape goes on with the clipping.
TEST_F(StackCommandTest, SigmaExportAndInterpolationBetweenThePasses) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    BitmapView* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    std::ofstream(folder / "sigma.py") << R"(import sys
import numpy as np
d = sys.argv[1]
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
np.stack([np.nanmean(cube, 0), np.nanstd(cube, 0)]).tofile(d + '/sigma.f64')
)";
    ASSERT_EQ(
        std::system(
            ("/usr/bin/python3 " + (folder / "sigma.py").string() + " " + folder.string()).c_str()),
        0);
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "sigma.f64", 2 * n);
    int32_t noisy = 0;
    for (size_t i = 0; i < n; ++i)
        noisy += ref[n + i] > 200.0 ? 1 : 0;
    ASSERT_GT(noisy, 100);

    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    Stack(view, PressReturn,
          {[](win::Window& w) {
               win::TestDriver::Click(w, kRowCheck + 0); // export
               win::TestDriver::TypeText(w, kRowEdit + 1, "2");
               PressReturn(w);
           },
           [](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(),
                         "Sigma-Export und Interpolation - Abschließen durch <Abbrechen>");
               // The whole title shows, with every text of the dialog.
               for (const std::string& p : win::LayoutProblems(*w.Widget()))
                   ADD_FAILURE() << p;
               win::TestDriver::Click(w, kRowCheck + 0); // no export
               win::TestDriver::Click(w, kRowCheck + 3); // interpolate
               win::TestDriver::TypeText(w, kRowEdit + 4, "200");
               win::TestDriver::TypeText(w, kRowEdit + 6, "256");
               PressReturn(w);
           },
           PressReturn, PressEscape});
    const std::vector<BitmapView*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    const std::string question = "Mit dem Interpolationsgrenzwert werden " + std::to_string(noisy) +
                                 " von 5760 Farbwerten interpoliert!\r\nGrenzwert ok?";
    EXPECT_EQ(driver.Boxes()[0].text, question);
    EXPECT_EQ(driver.Boxes()[0].caption, "Pixel-Interpolation");

    const Arry& sigma = windows[0]->LocalImage();
    int32_t exact = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double want = std::floor(std::min(65535.0, 2.0 * ref[n + i]));
                const double ours = PixelAt(sigma, x, y)->Word(c);
                ASSERT_LE(std::fabs(ours - want), 1.0) << x << ", " << y << ", " << c;
                exact += ours == want ? 1 : 0;
            }
    EXPECT_GT(exact, int32_t(n) - 5);
    const std::string exported = windows[0]->Description().Text();
    EXPECT_EQ(exported.rfind("Sigma * 2 {\n\rlight0.fits : Stack(20)", 0), 0u) << exported;

    // The interpolated mean: clean values as numpy's mean, the noisy ones
    // filled from the sky around them.
    const Arry& filled = windows[1]->LocalImage();
    int32_t mended = 0;
    for (int32_t y = 1; y < kH - 1; ++y)
        for (int32_t x = 1; x < kW - 1; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double ours = PixelAt(filled, x, y)->Word(c);
                if (ref[n + i] <= 200.0) {
                    ASSERT_LE(std::fabs(ours - ref[i]), 0.5 + 1e-6) << x << ", " << y;
                    continue;
                }
                EXPECT_LT(std::fabs(ours - Truth(x, c)), 60.0) << x << ", " << y << ", " << c;
                ++mended;
            }
    EXPECT_GT(mended, 50);
    const std::string text = windows[1]->Description().Text();
    EXPECT_NE(text.find("Interpolation Sigma (200: " + std::to_string(noisy) + ") "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(" I<"), std::string::npos) << text;
    EXPECT_NE(std::string(windows[2]->Description().Text()).find("Sigma-Clipping < 3 Sigma"),
              std::string::npos);
}

// Mean-deviation passes ask after each clipping pass: the first intermediate
// result shows at once; new limits typed into the dialog apply to the next pass
// (numpy's passes with 10 % and then 5 %); "Zwischenergebnis … anzeigen" shows
// the pass, and OK without another iteration leaves it as the result. Cancel
// ends the stack with only the windows shown so far.
TEST_F(StackCommandTest, TheIterationDialogSetsTheLimitsOfEachFurtherPass) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    BitmapView* view = OpenWindow(kStackLimitInterpolation | kStackMeanDeviation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    const size_t n = size_t(kW) * kH * 3;
    ASSERT_TRUE(RunDeviationReference(folder, 1, "0.1", "-"));
    const std::vector<double> one = ReadDoubles(folder / "deviation.f64", 2 * n);
    ASSERT_TRUE(RunDeviationReference(folder, 2, "0.1,0.05", "-"));
    const std::vector<double> two = ReadDoubles(folder / "deviation.f64", 2 * n);

    Stack(view,
          [](win::Window& w) {
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              PressReturn(w);
          },
          {[](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(), "Streuungs-Clipping:");
               win::TestDriver::TypeText(w, kStackIterationUpper, "5");
               win::TestDriver::Click(w, kStackIterationAutoShow); // no longer at once
               PressReturn(w); // another iteration is ticked while passes are left
           },
           [](win::Window& w) {
               win::TestDriver::Click(w, kStackIterationAgain);
               win::TestDriver::Click(w, kStackIterationShow);
           },
           PressReturn});
    EXPECT_EQ(view->List().deviationLimitHigh, 500);
    const std::vector<BitmapView*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(NearReference(windows[0]->LocalImage(), one.data() + n));
    EXPECT_TRUE(NearReference(windows[1]->LocalImage(), two.data() + n));
    EXPECT_NE(std::string(windows[0]->Description().Text()).find("[-100% ... +10%]"),
              std::string::npos);
    EXPECT_NE(std::string(windows[1]->Description().Text()).find("[-100% ... +5%]"),
              std::string::npos);

    // Cancel after the first clipping pass: its intermediate window stays, no result.
    Stack(view, PressReturn, {PressEscape});
    EXPECT_EQ(WindowsAfter(*client, view).size(), 3u);
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
}

// "&Überspringen" in the progress window during the second clipping pass ends
// that pass at once; the dialog says so, and the next pass tests against the
// mean of the first clipping pass with the new limit (numpy: 10 %, then 5 %).
TEST_F(StackCommandTest, SkippingAPassBuildsTheNextOnTheLastCompletedMean) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    BitmapView* view = OpenWindow(kStackLimitInterpolation | kStackMeanDeviation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    const size_t n = size_t(kW) * kH * 3;
    ASSERT_TRUE(RunDeviationReference(folder, 2, "0.1,0.05", "-"));
    const std::vector<double> two = ReadDoubles(folder / "deviation.f64", 2 * n);

    // Clicks the button as soon as it can be clicked after the first dialog, that
    // is while the frames of the second clipping pass are read.
    win::Window* progress = nullptr;
    std::string skipText;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        win::Window* button = progress ? progress->ChildWithId(IDC_PROGRESS_FINISH) : nullptr;
        if (!button || !button->IsWindowVisible() || !progress->IsWindowEnabled() ||
            button->GetWindowText() != "&Überspringen")
            return;
        clicker.stop();
        skipText = button->GetWindowText();
        win::TestDriver::Click(*progress, IDC_PROGRESS_FINISH);
    });
    const auto hasText = [](win::Window& w, const std::string& text) {
        for (win::Window* child : w.Children())
            if (child->GetWindowText() == text) return true;
        return false;
    };
    const std::string done = "Die Berechnung des Bildes auf Basis der unten angegebenen "
                             "zulässigen Abweichungen und der Pixel-Mittelwerte der "
                             "vorangegangenen Iteration ";
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              PressReturn(w);
          },
          {[&](win::Window& w) {
               progress = w.Parent();
               ASSERT_NE(progress, nullptr);
               EXPECT_EQ(progress->GetWindowText(),
                         "Bildaddition wird ausgeführt (Durchgang 2 von 2):");
               // Offered since the first clipping pass began.
               EXPECT_TRUE(progress->ChildWithId(IDC_PROGRESS_FINISH)->IsWindowVisible());
               EXPECT_TRUE(hasText(w, done + "ist abgeschlossen."));
               win::TestDriver::Click(w, kStackIterationAutoShow); // no longer at once
               clicker.start();
               PressReturn(w); // another pass with 10 %
           },
           [&](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(), "Streuungs-Clipping:");
               EXPECT_TRUE(hasText(w, done + "wurde abgebrochen."));
               EXPECT_TRUE(hasText(w, "Eine weitere &Iteration auf der Basis des zuletzt "
                                      "berechneten Mittelwertbildes durchführen"));
               win::TestDriver::TypeText(w, kStackIterationUpper, "5");
               PressReturn(w); // another iteration stays ticked after a skip
           },
           [&](win::Window& w) {
               EXPECT_TRUE(hasText(w, done + "ist abgeschlossen."));
               PressReturn(w); // the passes asked for are done
           }});
    clicker.stop();
    EXPECT_EQ(skipText, "&Überspringen");
    const std::vector<BitmapView*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 2u); // the first clipping pass's, then the result
    EXPECT_TRUE(NearReference(windows[1]->LocalImage(), two.data() + n));
    EXPECT_NE(std::string(windows[1]->Description().Text()).find("[-100% ... +5%]"),
              std::string::npos);
}

// The progress window's button while a stack runs, found by its caption.
QPushButton* ProgressButton() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() ||
            win::FromQString(w->windowTitle()).rfind("Bildaddition wird ausgeführt", 0) != 0)
            continue;
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            const std::string text = win::FromQString(b->text());
            if (text == "&Beenden" || text == "&Überspringen") return b;
        }
    }
    return nullptr;
}

// The number of frames a description's " : Stack(%d" names, 1 without it.
int32_t StackedFrames(const std::string& description) {
    const size_t at = description.find(" : Stack(");
    return at == std::string::npos ? 1 : std::atoi(description.c_str() + at + 9);
}

// "&Beenden" in the progress window ends the stack with what has been added so
// far: clicked while the first pass reads its frames, the result is numpy's mean
// of the frames read by then (their number in the description, and exactly they
// marked in the result's list), in the plain mean and in sigma clipping; clicked
// during the sigma-clipping pass, it is the mean of the completed first pass, and
// the description names no clipping.
TEST_F(StackCommandTest, FinishingEndsTheStackWithWhatHasBeenAdded) {
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    WriteAlignedCube();
    std::ofstream(folder / "first.py") << R"(import sys
import numpy as np
d, n = sys.argv[1], int(sys.argv[2])
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
np.nanmean(cube[:n], 0).tofile(d + '/first.f64')
)";
    struct Case {
        uint32_t options;
        bool duringClipping;
        const char* caption; // of the progress window when the button is clicked
    };
    for (const Case& c :
         {Case{0, false, "Bildaddition wird ausgeführt:"},
          Case{kStackSigmaClip, false, "Bildaddition wird ausgeführt (Durchgang 1 von 2):"},
          Case{kStackSigmaClip, true, "Bildaddition wird ausgeführt (Durchgang 2 von 2):"}}) {
        SCOPED_TRACE(testing::Message() << c.options << (c.duringClipping ? " clipping" : ""));
        BitmapView* view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        // Clicks "&Beenden" a few frames into the pass it is started in.
        std::string buttonText, caption;
        int32_t ticks = 0;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QPushButton* button = ProgressButton();
            if (!button || !button->isVisible() || ++ticks < 4) return;
            clicker.stop();
            buttonText = win::FromQString(button->text());
            caption = win::FromQString(button->window()->windowTitle());
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // Finished in the first pass, the stack asks nothing between passes.
        std::vector<std::function<void(win::Window&)>> between;
        if (c.duringClipping)
            between.push_back([&](win::Window& w) {
                // The sigma export dialog after the first pass.
                clicker.start();
                EscapeKey(w);
            });
        else
            clicker.start();
        Stack(view, ReturnKey, between);
        clicker.stop();
        EXPECT_EQ(buttonText, "&Beenden");
        EXPECT_EQ(caption, c.caption);
        BitmapView* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const std::string description = result->Description().Text();
        const int32_t frames = c.duringClipping ? kFrames : StackedFrames(description);
        EXPECT_GE(frames, 1);
        if (!c.duringClipping) {
            EXPECT_LT(frames, kFrames) << description;
        }
        EXPECT_EQ(description.find("Sigma-Clipping"), std::string::npos) << description;
        // The result's list marks exactly the frames that went into it.
        ASSERT_EQ(result->List().Count(), uint32_t(kFrames));
        for (uint32_t k = 0; k < uint32_t(kFrames); ++k)
            EXPECT_EQ(result->List().Entry(k)->IsMarked(), int32_t(k) < frames) << k;
        ASSERT_EQ(std::system(("/usr/bin/python3 " + (folder / "first.py").string() + " " +
                               folder.string() + " " + std::to_string(frames))
                                  .c_str()),
                  0);
        const std::vector<double> ref = ReadDoubles(folder / "first.f64", size_t(kW) * kH * 3);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t k = 0; k < 3; ++k) {
                    const double want = ref[(size_t(y) * kW + size_t(x)) * 3 + size_t(k)];
                    if (!std::isfinite(want)) continue;
                    ASSERT_LE(std::fabs(PixelAt(result->LocalImage(), x, y)->Word(k) - want),
                              0.5 + 1e-6)
                        << x << ", " << y << ", " << k;
                }
        // The next case's windows are newer than these.
        view->Frame()->EnableWindow(true);
    }
}

// "Bilder add&ieren (stacken)..." needs an image on display and a frame in the
// list besides the master.
TEST_F(StackCommandTest, StackingNeedsAnImageAndAFrameBesidesTheMaster) {
    const auto enabled = [](BitmapView& v) {
        win::CommandEnabler ce;
        ce.id = CM_BV_STACK;
        v.EvCommandEnable(ce);
        return ce.enabled;
    };
    BitmapView* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(enabled(*view));
    BitmapFrame* bare = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_TRUE(bare && bare->View());
    // The list without an image.
    bare->View()->List().Assign(view->List());
    EXPECT_FALSE(enabled(*bare->View()));
    // An image with an empty list.
    Arry image;
    MakePixelArray(image, kW, kH);
    bare->View()->SetLocalImage(image);
    ImageList only;
    bare->View()->List().Assign(only);
    EXPECT_FALSE(enabled(*bare->View()));
    bare->View()->List().Assign(view->List());
    EXPECT_TRUE(enabled(*bare->View()));
}

// A Bayer frame whose height parity differs from the master's starts its pixel
// rows (counted from the bottom) with the other row phase of the window's
// pattern: constant colours written that way come out right in the stack,
// pixel by pixel, and the description names the window's decoding.
TEST_F(StackCommandTest, AFrameOfAnotherHeightParityTakesTheOtherRowPhase) {
    // The frame-by-frame job, and the combined sigma clipping.
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)}) {
        SCOPED_TRACE(options);
        BitmapView* view = OpenWindow(uint16_t(kStackLimitInterpolation | options));
        ASSERT_NE(view, nullptr);
        const int32_t code = 2; // "RG/GB" at the master's first row
        uint16_t colour[3];
        colour[kBayerRed] = 1000;
        colour[kBayerGreen] = 2000;
        colour[kBayerBlue] = 3000;
        const auto mosaic = [&](int32_t h) { return ConstantMosaic(h, code, colour); };
        const int32_t heights[3] = {kH, kH + 1, kH};
        ImageList& list = view->List();
        for (uint32_t k = 0; k < list.Count(); ++k) {
            ImageListEntry* e = list.Entry(k);
            e->shiftX = e->shiftY = 0;
            e->SetMarked(k < 3);
            if (k >= 3) continue;
            ASSERT_EQ(WriteFitsImage(paths[k], mosaic(heights[k]), false, 0x0001, nullptr,
                                     FitsWriteOptions{}),
                      nullptr);
        }
        Arry master = mosaic(kH);
        view->SetLocalImage(master);
        view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                           kFormatBayer | (code << kFormatMatrixShift));
        view->Settings().procFlags |= kProcDebayer;
        BitmapView* before = ResultWindow(view);
        Stack(view, ReturnKey,
              options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                      : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        BitmapView* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        EXPECT_NE(text.find(" : Stack(3)"), std::string::npos) << text;
        EXPECT_NE(
            text.find("\r\nDebayer, Matrix " + std::string(kBayerMatrixNames[(code + 2) & 3])),
            std::string::npos)
            << text;
        const Arry& a = result->LocalImage();
        ASSERT_EQ(a.DimSize(0), kW);
        ASSERT_EQ(a.DimSize(1), kH);
        for (int32_t y = 1; y + 1 < kH; ++y)
            for (int32_t x = 1; x + 1 < kW; ++x) {
                const dRGB16* p = PixelAt(a, x, y);
                ASSERT_NEAR(p->r, colour[kBayerRed], 1) << x << ", " << y;
                ASSERT_NEAR(p->g, colour[kBayerGreen], 1) << x << ", " << y;
                ASSERT_NEAR(p->b, colour[kBayerBlue], 1) << x << ", " << y;
            }
        view->Frame()->EnableWindow(true);
    }
}

// Frames whose files name their own Bayer pattern (BAYERPAT), chosen with
// "Bilder auswählen" and shown in colour by that pattern while the settings
// hold no Bayer matrix, stack in colour: each frame is decoded with its pattern
// before its shift moves it, so that odd shifts keep the sites' colours apart
// (and two frames without a shift are no grey mosaic either). The result holds
// RGB, and its description names the decoding.
TEST_F(StackCommandTest, FramesWithTheirOwnBayerPatternStackInColour) {
    const int32_t code = 2;
    uint16_t colour[3];
    colour[kBayerRed] = 40000;
    colour[kBayerGreen] = 20000;
    colour[kBayerBlue] = 8000;
    std::string names;
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_EQ(WriteFitsImage(paths[k], ConstantMosaic(kH, code, colour), false,
                                 uint16_t(0x0002 | (code << 8)), nullptr, FitsWriteOptions{}),
                  nullptr);
        names += "\"" + paths[k] + "\" ";
    }
    struct Case {
        uint16_t options;
        std::vector<std::pair<int32_t, int32_t>> moved;
    };
    const Case cases[] = {
        {0, {{0, 0}, {1, 0}, {-1, 3}}},
        {0, {{0, 0}, {0, 0}}},
        {kStackSigmaClip, {{0, 0}, {1, 0}, {-1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << ", " << c.moved.size() << " frames");
        BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(frame && frame->View());
        BitmapView* view = frame->View();
        AnswerFileDialog(names, 0);
        view->Send(win::WM_COMMAND, CM_BV_OPENIMAGE, 0);
        QApplication::processEvents();
        ImageList& list = view->List();
        ASSERT_EQ(list.Count(), 3u);
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
        EXPECT_NE(view->FormatWord() & kFormatBayer, 0u);
        EXPECT_EQ(view->Settings().format & kFormatBayer, 0);
        for (uint32_t k = 0; k < list.Count(); ++k) {
            ImageListEntry* e = list.Entry(k);
            const bool used = k < c.moved.size();
            e->SetMarked(used);
            e->shiftX = used ? float(c.moved[k].first * 256) : 0.0f;
            e->shiftY = used ? float(c.moved[k].second * 256) : 0.0f;
            e->deviation = 256;
        }
        list.stackOptions = c.options;
        BitmapView* before = ResultWindow(view);
        Stack(view, ReturnKey,
              c.options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                        : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        BitmapView* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        ASSERT_NE(result, view);
        const std::string text = result->Description().Text();
        EXPECT_NE(text.find("Stack(" + std::to_string(c.moved.size()) + ")"), std::string::npos)
            << text;
        EXPECT_NE(text.find("\r\nDebayer, Matrix "), std::string::npos) << text;
        EXPECT_EQ(result->FormatWord() & kFormatBayer, 0u);
        const Arry& a = result->LocalImage();
        ASSERT_EQ(a.DimSize(0), kW);
        ASSERT_EQ(a.DimSize(1), kH);
        for (int32_t y = 1; y + 1 < kH; ++y)
            for (int32_t x = 1; x + 1 < kW; ++x) {
                const dRGB16* p = PixelAt(a, x, y);
                ASSERT_NEAR(p->r, colour[kBayerRed], 1) << x << ", " << y;
                ASSERT_NEAR(p->g, colour[kBayerGreen], 1) << x << ", " << y;
                ASSERT_NEAR(p->b, colour[kBayerBlue], 1) << x << ", " << y;
            }
        view->Frame()->EnableWindow(true);
    }
}

// The conversion decodes a mosaic of the other height parity with the other
// row phase too: every converted frame shows the three colours.
TEST_F(StackCommandTest, ConversionDecodesAFrameOfAnotherHeightParityWithTheOtherRowPhase) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    const int32_t code = 2;
    uint16_t colour[3];
    colour[kBayerRed] = 1000;
    colour[kBayerGreen] = 2000;
    colour[kBayerBlue] = 3000;
    const auto mosaic = [&](int32_t h) { return ConstantMosaic(h, code, colour); };
    const int32_t heights[3] = {kH, kH + 1, kH};
    ImageList& list = view->List();
    for (uint32_t k = 0; k < list.Count(); ++k) {
        list.Entry(k)->SetMarked(k < 3);
        if (k >= 3) continue;
        ASSERT_EQ(WriteFitsImage(paths[k], mosaic(heights[k]), false, 0x0001, nullptr,
                                 FitsWriteOptions{}),
                  nullptr);
    }
    view->SetLocalImage(mosaic(kH));
    view->Settings().format = uint16_t((view->Settings().format & ~kFormatMatrixMask) |
                                       kFormatBayer | (code << kFormatMatrixShift));
    view->Settings().procFlags |= kProcDebayer;
    const fs::path out = folder / "decoded";
    fs::create_directories(out);
    Convert(view, out);
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string written = (out / ("light" + std::to_string(k) + ".fits")).string();
        ImageFileIter r(nullptr, nullptr);
        ASSERT_TRUE(r.Load(written.c_str(), 0, true, 1)) << written;
        const Arry& a = *r.GetArray();
        ASSERT_EQ(a.DimSize(1), heights[k]);
        for (int32_t y = 1; y + 1 < heights[k]; ++y)
            for (int32_t x = 1; x + 1 < kW; ++x) {
                const dRGB16* p = PixelAt(a, x, y);
                ASSERT_NEAR(p->r, colour[kBayerRed], 1) << x << ", " << y;
                ASSERT_NEAR(p->g, colour[kBayerGreen], 1) << x << ", " << y;
                ASSERT_NEAR(p->b, colour[kBayerBlue], 1) << x << ", " << y;
            }
    }
}

// Weighting by the alpha channel asks for a fixed weight for every frame without
// one, titled with its file name and offering the last answer: 3 typed for the
// second frame, taken again with Return for the third and fourth, gives the
// weighted mean (1000 × 1 + 3 × (2000 + 3000 + 4000)) / 10 = 2800; Escape on
// the question ends the stack without a result.
TEST_F(StackCommandTest, FramesWithoutWeightsTakeTheFixedWeightAsked) {
    for (int32_t k = 0; k < 4; ++k) {
        Arry a;
        MakePixelArray(a, kW, kH);
        const uint16_t v = uint16_t(1000 * (k + 1));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                PixelAt(a, x, y)->tag = 1;
            }
        // Only the first frame carries weights.
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, k == 0, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        BitmapView* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->HasWeights());
        for (uint32_t k = 0; k < view->List().Count(); ++k) {
            ImageListEntry* e = view->List().Entry(k);
            e->shiftX = e->shiftY = 0;
            e->SetMarked(k < 4);
        }
        std::vector<std::string> titles, offered;
        const auto answer = [&](const char* typed, bool ok) {
            return [&, typed, ok](win::Window& w) {
                auto& dialog = static_cast<win::Dialog&>(w);
                titles.push_back(dialog.GetWindowText());
                offered.push_back(dialog.GetDlgItemText(IDC_INPUT_EDIT));
                if (*typed) win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, typed);
                win::TestDriver::PressKey(dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
            };
        };
        std::vector<std::function<void(win::Window&)>> questions;
        if (refuse)
            questions = {answer("", false)};
        else
            questions = {answer("3", true), answer("", true), answer("", true)};
        BitmapView* before = ResultWindow(view);
        Stack(
            view,
            [](win::Window& w) {
                win::TestDriver::Click(w, kStackOptionsFirstBox + 10); // weights by alpha
                win::TestDriver::PressKey(w, Qt::Key_Return);
            },
            questions);
        WaitForJob(view);
        BitmapView* result = ResultWindow(before ? before : view);
        if (refuse) {
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0], "light1.fits");
            EXPECT_EQ(offered[0], "3"); // the answer of the run before
            EXPECT_EQ(result, before);
            continue;
        }
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[0], "light1.fits");
        EXPECT_EQ(titles[2], "light3.fits");
        EXPECT_EQ(offered[1], "3");
        ASSERT_NE(result, nullptr);
        ASSERT_NE(result, before);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(PixelAt(result->LocalImage(), x, y)->r, 2800) << x << ", " << y;
        view->Frame()->EnableWindow(true);
    }
}

// "&Pause" in the progress window halts the stack after the band being read:
// the button reads "&Fortsetzen" and the bar stands still. Continuing (the key
// Alt+F) gives the same result as a stack that was never paused; "&Beenden"
// while it waits finishes with the frames read so far (exactly they marked);
// "&Abbrechen" leaves no result. In the plain mean and in sigma clipping.
TEST_F(StackCommandTest, PauseHaltsTheStackUntilItContinuesFinishesOrCancels) {
    struct Case {
        uint16_t options;
        const char* answer; // while the job waits
    };
    for (const Case& c :
         {Case{0, "&Fortsetzen"}, Case{kStackSigmaClip, "&Fortsetzen"}, Case{0, "&Beenden"},
          Case{kStackSigmaClip, "&Beenden"}, Case{0, "&Abbrechen"}}) {
        SCOPED_TRACE(std::string(c.answer) + (c.options ? " sigma" : " mean"));
        const bool sigma = c.options != 0;
        const std::string answer = c.answer;
        BitmapView* view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        // The stack without a pause, for comparison.
        Stack(view, ReturnKey,
              sigma ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                    : std::vector<std::function<void(win::Window&)>>{});
        BitmapView* clean = ResultWindow(view);
        ASSERT_NE(clean, nullptr);
        view->Frame()->EnableWindow(true);

        bool paused = false, stoodStill = false;
        int32_t ticks = 0, waited = 0;
        QString position;
        QTimer clicker;
        clicker.setInterval(0);
        // The progress position text, which stands still while the job waits.
        const auto positionText = [](QWidget* window) {
            const QList<QLabel*> labels = window->findChildren<QLabel*>();
            return labels.isEmpty() ? QString() : labels[0]->text();
        };
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (!paused) {
                QPushButton* pause = StackProgressButton("&Pause");
                if (!pause || ++ticks < 4) return;
                // The job halts at the next band: the button reads "&Fortsetzen".
                QTest::mouseClick(pause, Qt::LeftButton);
                paused = true;
                return;
            }
            QPushButton* resume = StackProgressButton("&Fortsetzen");
            if (!resume) return;
            QWidget* window = resume->window();
            if (waited++ == 0) {
                position = positionText(window);
                return;
            }
            if (waited < 30) return;
            clicker.stop();
            stoodStill = positionText(window) == position;
            if (answer == "&Fortsetzen") {
                QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
                return;
            }
            QPushButton* b = StackProgressButton(c.answer);
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        clicker.start();
        // Sigma clipping asks between its passes unless it was ended before.
        Stack(view, ReturnKey,
              sigma && answer == "&Fortsetzen"
                  ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                  : std::vector<std::function<void(win::Window&)>>{});
        clicker.stop();
        EXPECT_TRUE(paused);
        EXPECT_GE(waited, 30);
        EXPECT_TRUE(stoodStill);
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        BitmapView* result = ResultWindow(clean);
        if (answer == "&Abbrechen") {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        if (answer == "&Fortsetzen") {
            EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
            const Arry& a = result->LocalImage();
            ASSERT_EQ(a.DimSize(0), kW);
            ASSERT_EQ(a.DimSize(1), kH);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    for (int32_t ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(PixelAt(a, x, y)->Word(ch),
                                  PixelAt(clean->LocalImage(), x, y)->Word(ch))
                            << x << ", " << y;
            continue;
        }
        const int32_t frames = StackedFrames(text);
        EXPECT_GE(frames, 1) << text;
        EXPECT_LT(frames, kFrames) << text;
        for (uint32_t s = 0; s < result->List().Count(); ++s)
            EXPECT_EQ(result->List().Entry(s)->IsMarked(), int32_t(s) < frames) << s;
    }
}

// With temperature interpolation each frame loses the dark derived for its own
// sensor temperature: the dark of 400 at 20 °C doubles every 5 °C, so the frame
// at 25 °C loses 800, the one at 15 °C 200 and the one at 20 °C 400, in the
// conversion's files and in the stack (their mean).
TEST_F(StackCommandTest, EachFrameLosesTheDarkForItsSensorTemperature) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
    const double temperatures[3] = {25.0, 15.0, 20.0};
    const int32_t darks[3] = {800, 200, 400};
    for (int32_t k = 0; k < 3; ++k) {
        fitsfile* f = nullptr;
        int status = 0;
        double t = temperatures[k];
        fits_open_file(&f, paths[size_t(k)].c_str(), READWRITE, &status);
        fits_update_key(f, TDOUBLE, "CCD-TEMP", &t, nullptr, &status);
        fits_close_file(f, &status);
        ASSERT_EQ(status, 0) << k;
    }
    view->Masters().GetMaster(kMasterDark)->image = HalvesImage(400, 400);
    ImageSettings& settings = view->Settings();
    settings.procFlags |= kProcDarkSubtraction;
    settings.darkTemp = int16_t((20 + 274) * 64); // positive: interpolation on
    settings.tempCoeff = 5 * 256;                 // °C per doubling
    const int32_t frame[3] = {1234, 2345, 3456};

    const fs::path out = folder / "converted";
    fs::create_directories(out);
    Convert(view, out);
    for (int32_t k = 0; k < 3; ++k) {
        ImageFileIter written(nullptr, nullptr);
        ASSERT_TRUE(written.Load((out / ("light" + std::to_string(k) + ".fits")).string().c_str(),
                                 0, true, 1))
            << k;
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(PixelAt(*written.GetArray(), kW / 3, kH / 3)->Word(c), frame[c] - darks[k],
                        1)
                << k;
    }
    Stack(view);
    BitmapView* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(PixelAt(result->LocalImage(), kW / 3, kH / 3)->Word(c),
                    frame[c] - (800 + 200 + 400) / 3.0, 1);
}

// Bayer drizzle at scale 1 with the phases of the colour pattern met unevenly:
// seventeen mosaics on one phase and one on each of the other three reach 1/17
// of an even cover, which the warning after the result names; phases met
// evenly give no warning.
TEST_F(StackCommandTest, UnevenBayerPhasesWarnAfterTheDrizzle) {
    for (const int32_t others : {1, 5}) {
        BitmapView* view = OpenWindow(kStackBayerDrizzle);
        ASSERT_NE(view, nullptr);
        view->Settings().format |= kFormatBayer;
        std::vector<Placement> placements(size_t(kFrames - 3 * others), Placement{0, 0, 0});
        for (int32_t k = 0; k < others; ++k)
            placements.insert(placements.end(), {{256, 0, 0}, {0, 256, 0}, {256, 256, 0}});
        UseConstantFrames(view, placements, true);
        driver.ClearBoxes();
        BitmapView* before = ResultWindow(view);
        Stack(view);
        WaitForJob(view);
        ASSERT_NE(ResultWindow(before ? before : view), nullptr) << others;
        std::vector<std::string> warnings;
        for (const auto& box : driver.Boxes())
            if (box.caption == "Bayer-Drizzling:") warnings.push_back(box.text);
        if (others == 5) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "Achtung: Die Drizzle-Korrektur der 20 Bilder ohne Interpolation\n"
                               "    ist von eingeschränkter Qualität (5%)!");
    }
}

// The description of a stack names, after the frames and the scale, the time
// of the stack, the level correction, the selection by the list's limits and the
// window's own description, in the combined stack and the frame-by-frame job;
// the result's list marks the frames added, an unmarked one that was used too.
TEST_F(StackCommandTest, TheDescriptionNamesTheTimeTheSelectionAndTheWindowsDescription) {
    for (const bool job : {false, true}) {
        BitmapView* view =
            OpenWindow(uint16_t(kStackLimitInterpolation | kStackSelectLimit | kStackUnmarked));
        ASSERT_NE(view, nullptr);
        ImageList& list = view->List();
        list.selectLimit = 1.5f;
        list.normalGain = 2.0f;
        list.darkDifferenceLimit = 512; // 2
        list.darkIntensityLimit = 1024; // 4
        view->Description().Assign("Serie vom Dach");
        // The RAW reading's gain and offset, and a dark every frame goes through.
        view->Settings().rawGain = 1.5;
        view->Settings().rawOffset = 12.0;
        MasterFrame& dark = *view->Masters().GetMaster(kMasterDark);
        dark.image = HalvesImage(0, 0);
        dark.name.Assign("Dach-Dark");
        view->Settings().procFlags |= kProcDarkSubtraction;
        // Used with "Auch nicht markierte Bilder", so marked in the result's list.
        list.Entry(3)->SetMarked(false);
        BitmapView* before = ResultWindow(view);
        Stack(view, [&](win::Window& w) {
            if (job) win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        WaitForJob(view);
        BitmapView* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        const std::string head = job ? "light0.fits : Stack(20), x2 (begrenzte Interpolation)"
                                     : "light0.fits : Stack(20)";
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        // "dd/MM/yyyy hh:mm:ss" after a line break.
        const std::string date = text.substr(head.size(), 21);
        EXPECT_EQ(date.substr(0, 2), "\r\n") << text;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[2])) && date[4] == '/' &&
                    date[7] == '/' && date[12] == ' ' && date[15] == ':')
            << text;
        // Behind the date the RAW reading, then the window's corrections.
        const std::string raw =
            "\r\nRaw Gain = 1.5, Offset = 12\r\n\r\nDark: (intern) \"Dach-Dark\"";
        EXPECT_EQ(text.substr(head.size() + 21, raw.size()), raw) << text;
        EXPECT_NE(text.find("\r\nPegelkorrektur nach Summation: x2\r\nAuswahl: Limit = 1.5 (aus "
                            "allen ausgerichteten), bei Abweichung < 2 für Hintergrund bis "
                            "Helligkeit 4\r\n\r\nSerie vom Dach"),
                  std::string::npos)
            << text;
        for (uint32_t k = 0; k < result->List().Count(); ++k)
            EXPECT_TRUE(result->List().Entry(k)->IsMarked()) << k;
        view->Frame()->EnableWindow(true);
    }
}

// With a dark scaled by the settings' factor and the master bias as the second
// dark, every stacked and converted frame loses the dark derived as the display
// derives it: bias × (1 − f) + dark × f, here 100 × 0.5 + 400 × 0.5 = 250 (not
// the master dark's 400, nor the scaled dark's 200 without the bias), in the
// combined stack, the frame-by-frame job and the conversion.
TEST_F(StackCommandTest, AScaledDarkTakesTheMasterBiasOffEveryStackedFrame) {
    BitmapView* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
    view->Masters().GetMaster(kMasterDark)->image = HalvesImage(400, 400);
    view->Masters().GetMaster(kMasterBias)->image = HalvesImage(100, 100);
    view->Settings().procFlags |= kProcDarkSubtraction;
    view->Settings().darkScale = 0.5;
    view->Settings().biasTemp = int16_t((20 + 274) * 64); // the bias as second dark
    const int32_t want[3] = {1234 - 250, 2345 - 250, 3456 - 250};
    const auto check = [&](BitmapView* result, int32_t factor) {
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), kW * factor);
        for (int32_t y = factor; y < (kH - 1) * factor; ++y)
            for (int32_t x = factor; x < (kW - 1) * factor; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_NEAR(PixelAt(sum, x, y)->Word(c), want[c], factor == 1 ? 0 : 1)
                        << x << ", " << y << ", " << c;
    };
    Stack(view);
    BitmapView* combined = ResultWindow(view);
    check(combined, 1);
    // The frame-by-frame job.
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    check(ResultWindow(combined), 2);

    // The conversion writes each frame with the same dark taken off.
    const fs::path out = folder / "converted";
    fs::create_directories(out);
    Convert(view, out);
    for (int32_t k = 0; k < 3; ++k) {
        ImageFileIter written(nullptr, nullptr);
        ASSERT_TRUE(written.Load((out / ("light" + std::to_string(k) + ".fits")).string().c_str(),
                                 0, true, 1))
            << k;
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(PixelAt(*written.GetArray(), kW / 3, kH / 3)->Word(c), want[c]) << k;
    }
}

} // namespace

namespace {

// A hot sensor pixel in every mosaic: listed in the window's bad-pixel data it is
// interpolated from its neighbours of the same colour as each frame is read, in
// the stack as when the window opens a file; unlisted it stays in the sum.
TEST_F(StackCommandTest, TheWindowsBadPixelsAreInterpolatedInEveryStackedFrame) {
    constexpr int32_t kHotX = 20, kHotY = 20;
    const auto hottest = [](BitmapView* result) {
        int32_t top = 0;
        for (int32_t y = kHotY - 3; y <= kHotY + 3; ++y)
            for (int32_t x = kHotX - 3; x <= kHotX + 3; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    top = std::max<int32_t>(top, PixelAt(result->LocalImage(), x, y)->Word(c));
        return top;
    };
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        BitmapView* view = OpenWindow(0);
        ASSERT_NE(view, nullptr);
        view->Settings().format |= kFormatBayer;
        UseConstantFrames(view, {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {256, 256, 0}}, true);
        for (size_t k = 0; k < 4; ++k) {
            Arry a;
            MakePixelArray(a, kW, kH);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    *PixelAt(a, x, y) = MakeRGB16(1000, 1000, 1000);
            *PixelAt(a, kHotX, kHotY) = MakeRGB16(40000, 40000, 40000);
            ASSERT_EQ(WriteFitsImage(paths[k], a, false, 0x0001, nullptr, FitsWriteOptions{}),
                      nullptr);
        }
        if (listed) {
            // Counted from the top edge; the array's first row is the bottom one.
            BadPixelEntry hot{int16_t(kHotX), int16_t(kH - 1 - kHotY), kBadAllChannels, {}};
            BadPixelData::Build(&hot, 1, nullptr, kH,
                                view->Masters().GetMaster(kMasterBadPixel)->image);
            view->EnableMaster(kMasterBadPixel, true);
        }
        Stack(view);
        WaitForJob(view);
        BitmapView* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        if (listed) {
            EXPECT_LE(hottest(result), 1002);
        } else {
            EXPECT_GT(hottest(result), 3000);
        }
        view->Frame()->EnableWindow(true);
    }
}

} // namespace
