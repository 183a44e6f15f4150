// The stacking tests' fixture: twenty frames on disk with whole-pixel alignment
// shifts, cosmic-ray hits and a satellite trail (fixed seed), the window that
// stacks them, and the helpers the stacking tests share.
#pragma once

#include "image/window/stack/stack_command.h"
#include "image/calib/masters/master_frame.h"

#include "support/shell/shell_fixture.h"
#include "stack_memory_reset.h"
#include "support/damaged_files.h"
#include "shell/client/client_windows.h"
#include "convert_command.h"
#include "file_dialog_answer.h"
#include "image_window_mouse.h"
#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "platform/testing/layout_check.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/stack/combine/stack_list_source.h"
#include "image/stack/list/stack_options.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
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
#include "image/window/image_window_codes.h"
#include "image/window/view/image_commands.h"

#include <QApplication>
#include <fitsio.h>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QProgressBar>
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

namespace stacktest {

namespace fs = std::filesystem;

constexpr int32_t kW = 48;
constexpr int32_t kH = 40;
constexpr int32_t kFrames = 20;

// The sky without noise: it depends on x only, so the reader's row order does
// not matter.
inline double Truth(int32_t x, int32_t c) {
    return 1000.0 + 20.0 * x + 50.0 * c;
}

// A mosaic of constant colours whose pattern (code at the master's first row)
// is fixed at the picture's top row: a frame of the other height parity starts
// with the other row phase.
inline Arry ConstantMosaic(int32_t h, int32_t code, const uint16_t (&colour)[3]) {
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

inline QPushButton* StackProgressButton(const std::string& text);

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
        ResetStackMemory();
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    // A window showing the first frame, with every frame in its list, marked and
    // aligned by its shift; the first is the master.
    ImageWindow* OpenWindow(uint16_t options) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        ImageWindow* view = f->View();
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
    void Stack(ImageWindow* view, std::function<void(win::Window&)> action = {},
               std::vector<std::function<void(win::Window&)>> between = {}) {
        if (!action) action = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); };
        driver.OnNextModal(std::move(action));
        for (auto& next : between)
            driver.OnNextModal(std::move(next));
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        QApplication::processEvents();
    }
    // Runs `start` (which stacks) while "&Pause" is pressed a few frames into
    // the second band of the pass whose progress window has `caption` (the
    // frames read in bands), then `paused` (when given) and "&Beenden" while
    // the job waits on it.
    ::testing::AssertionResult EndInSecondBand(const std::string& caption,
                                               const std::function<void()>& start,
                                               const std::function<void()>& paused = {}) {
        bool halted = false, finished = false;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (!halted) {
                QPushButton* pause = StackProgressButton("&Pause");
                if (!pause || win::FromQString(pause->window()->windowTitle()) != caption) return;
                const QProgressBar* bar = pause->window()->findChild<QProgressBar*>();
                if (!bar || bar->value() < kFrames + 3 || bar->value() >= 2 * kFrames) return;
                QTest::mouseClick(pause, Qt::LeftButton);
                halted = true;
                return;
            }
            if (!StackProgressButton("&Fortsetzen")) return;
            clicker.stop();
            if (paused) paused();
            QPushButton* finish = StackProgressButton("&Beenden");
            if (!finish) return;
            finished = true;
            QTest::mouseClick(finish, Qt::LeftButton);
        });
        clicker.start();
        start();
        clicker.stop();
        if (!halted) return ::testing::AssertionFailure() << "never paused in " << caption;
        if (!finished) return ::testing::AssertionFailure() << "never ended in " << caption;
        return ::testing::AssertionSuccess();
    }
    // The next file dialog chooses `path`.
    static void ChooseNextFile(const std::string& path) {
        win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
            win::FileDialogResult answer;
            answer.accepted = true;
            answer.names = {path};
            win::SetFileDialogHookForTesting(nullptr);
            return std::optional<win::FileDialogResult>(answer);
        });
    }
    // The newest image window after `source`.
    ImageWindow* ResultWindow(ImageWindow* source) {
        return imagetest::WindowAfter(*client, source);
    }
    // "Bilder konvertieren" into the folder `out`: `action` in its dialog (by
    // default Return), FITS as the target type; the file dialog's titles are
    // collected.
    void Convert(ImageWindow* view, const fs::path& out, std::vector<std::string>* titles = nullptr,
                 std::function<void(win::Window&)> action = ReturnKey) {
        driver.OnNextModal(std::move(action));
        convertcommand::ChooseFitsFolder(out, titles);
        view->Send(win::WM_COMMAND, CM_BV_CONVERT, 0);
        for (int i = 0; i < 20000; ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
    }
    // Lets the modeless stacking job run until it has ended and the source window
    // is enabled again.
    void WaitForJob(ImageWindow* view) {
        for (int i = 0; i < 200000 && !view->Frame()->IsWindowEnabled(); ++i)
            win::App::Instance().PumpWaitingMessages();
        QApplication::processEvents();
    }
    // Replaces the list's frames by constant frames (colour, or grey mosaics of
    // one plane) aligned by the given shifts (1/256 pixel) and angles.
    struct Placement {
        float x, y, angle;
    };
    void UseConstantFrames(ImageWindow* view, const std::vector<Placement>& placements,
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
    void StackFivePasses(ImageWindow* view, std::vector<double>& ref) {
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

// A visible button of the running stack's progress window, by its text.
inline QPushButton* StackProgressButton(const std::string& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() ||
            win::FromQString(w->windowTitle()).rfind("Bildaddition wird ausgeführt", 0) != 0)
            continue;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->isVisible() && win::FromQString(b->text()) == text) return b;
    }
    return nullptr;
}

// The texts of the labels of the running stack's progress window, one after
// the other.
inline std::string StackProgressTexts() {
    std::string all;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() ||
            win::FromQString(w->windowTitle()).rfind("Bildaddition wird ausgeführt", 0) != 0)
            continue;
        for (QLabel* l : w->findChildren<QLabel*>())
            all += win::FromQString(l->text()) + "|";
    }
    return all;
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

// The mismatch histogram as a direct count: b bins over [min, max] of the marked
// frames' mismatches (the master left out), each value into its bin.
struct DirectHistogram {
    std::vector<double> centres, counts;
};

inline DirectHistogram CountMismatches(const std::vector<double>& v) {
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

// The mean-deviation passes of numpy over the aligned cube: the plain mean (or
// the start mean in `start`), then `passes` passes keeping the values below
// (1 + high) times the last mean; the first mean, the result, and per value the
// largest rejected value (-1: none) with its frame.
// The upper limits of the passes in `highs`, separated by commas (the last one
// for the remaining passes).
inline bool RunDeviationReference(const fs::path& folder, int32_t passes, const std::string& highs,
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

inline std::vector<double> ReadDoubles(const fs::path& path, size_t n) {
    std::vector<double> v(n);
    std::ifstream(path.string(), std::ios::binary)
        .read(reinterpret_cast<char*>(v.data()), std::streamsize(n * sizeof(double)));
    return v;
}

// numpy's mean of the first n frames of the aligned cube (WriteAlignedCube
// writes it into the folder): kH rows of kW pixels of three values, not a
// number where no frame covers.
inline std::vector<double> NumpyMeanOfFirst(const fs::path& folder, int32_t n) {
    std::ofstream(folder / "first.py") << R"(import sys
import numpy as np
d, n = sys.argv[1], int(sys.argv[2])
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
np.nanmean(cube[:n], 0).tofile(d + '/first.f64')
)";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + (folder / "first.py").string() + " " +
                           folder.string() + " " + std::to_string(n) + " 2>/dev/null")
                              .c_str()),
              0);
    return ReadDoubles(folder / "first.f64", size_t(kW) * kH * 3);
}

inline bool HaveNumpy() {
    return std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0;
}

// Whether every value of the image lies within half a step of numpy's (the
// 16-bit values are numpy's rounded); `plane` holds kH rows of kW pixels of
// three values, as the cube. The first value that does not is named.
inline ::testing::AssertionResult NearReference(const Arry& image, const double* plane) {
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
inline std::vector<ImageWindow*> WindowsAfter(Velquo& client, ImageWindow* source) {
    std::vector<ImageWindow*> found;
    bool after = false;
    for (DMDIChild* w : client.Windows().DocumentWindows())
        if (auto* f = dynamic_cast<BitmapFrame*>(w)) {
            if (f->View() && after) found.push_back(f->View());
            if (f->View() == source) after = true;
        }
    return found;
}

// A constant master of the image's size: `left` on the left half, `right` on the
// right one.
inline Arry HalvesImage(uint16_t left, uint16_t right, int32_t w = kW, int32_t h = kH) {
    Arry a;
    MakePixelArray(a, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = x < w / 2 ? left : right;
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// The rows of the labelled-row dialogs: the check box and the edit of row k.
constexpr int kRowCheck = 1231, kRowEdit = 1221;

inline void PressReturn(win::Window& w) {
    win::TestDriver::PressKey(w, Qt::Key_Return);
}
inline void PressEscape(win::Window& w) {
    win::TestDriver::PressKey(w, Qt::Key_Escape);
}

// The progress window's button while a stack runs, found by its caption.
inline QPushButton* ProgressButton() {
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
inline int32_t StackedFrames(const std::string& description) {
    const size_t at = description.find(" : Stack(");
    return at == std::string::npos ? 1 : std::atoi(description.c_str() + at + 9);
}

} // namespace stacktest
