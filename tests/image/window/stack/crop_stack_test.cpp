// The stack of a cropped series, walked as a person does: "Eingangsbilder
// zuschneiden (Crop)" set through its dialog in an empty window, after Strg+O,
// after Strg+A or changed after it, with or without a master dark and flat
// loaded through their commands; then Strg+A and Strg+I. Synthetic grey star
// frames (shifted, two of them turned) give a stack that must equal the stack of
// the uncropped series cut the same way, within the noise: a crop that moved the
// stack by half the difference of opposite margins, or turned frames about the
// wrong centre, lies far outside it. The frames of a video are cut as well.
#include "convert_command.h"
#include "crop_and_alignment.h"
#include "grey_star_frame.h"
#include "image_window_mouse.h"
#include "support/image/io/small_avi.h"
#include "stack_memory_reset.h"
#include "support/image/stack/star_field.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/image_window_codes.h"
#include "image/window/masters/master_load.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/uikit_resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kWCropStack = 280;
constexpr int32_t kHCropStack = 200;
constexpr double kNoise = 6.0;
// Rows and columns along the stack's edges where turned frames of the whole
// series still reach beyond the crop: there the two stacks differ by design.
constexpr int32_t kEdge = 14;

// Where a master pixel lies in a frame: turned about the frame's centre, then
// shifted.
struct FrameMotion {
    double angle = 0.0; // degrees
    double dx = 0.0, dy = 0.0;
    void Map(double& x, double& y) const {
        const double a = angle * M_PI / 180.0, cx = kWCropStack / 2.0, cy = kHCropStack / 2.0;
        const double px = x - cx, py = y - cy;
        x = cx + dx + std::cos(a) * px - std::sin(a) * py;
        y = cy + dy + std::sin(a) * px + std::cos(a) * py;
    }
};

const FrameMotion kFrameMotions[] = {
    {0.0, 0.0, 0.0}, {0.0, 3.3, -2.6}, {2.5, -4.1, 1.7}, {-1.8, 2.35, 4.4}, {0.0, -1.5, -3.2}};

// The crop of the task and one set before it that a change replaces.
constexpr CropMargins kCrop{40, 16, 12, 30};
constexpr CropMargins kEarlierCrop{12, 34, 22, 8};

enum class Road {
    kEmptyWindow,           // crop, Strg+O, Strg+A, Strg+I
    kBeforeAlignment,       // Strg+O, crop, Strg+A, Strg+I
    kAfterAlignment,        // Strg+O, Strg+A, crop, Strg+I
    kChangedAfterAlignment, // Strg+O, earlier crop, Strg+A, crop, Strg+I
};

const char* RoadName(Road road) {
    switch (road) {
    case Road::kEmptyWindow:
        return "crop in the empty window";
    case Road::kBeforeAlignment:
        return "crop before Strg+A";
    case Road::kAfterAlignment:
        return "crop after Strg+A";
    case Road::kChangedAfterAlignment:
        return "crop changed after Strg+A";
    }
    return "";
}

class CropStackTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        // Stars only where every crop keeps them in every frame, so that the
        // cropped and the whole frames are aligned on the same stars.
        StarField master(kWCropStack, kHCropStack);
        master.AddRandom(30, 92, 3000.0, 20000.0, 16.0, 64);
        ASSERT_GE(master.stars.size(), 25u);
        for (size_t k = 0; k < std::size(kFrameMotions); ++k)
            paths.push_back(Write(
                "light" + std::to_string(k) + ".fits",
                GreyStarFrame(MovedStars(master, kFrameMotions[k]), kNoise, 300 + uint32_t(k))));
        // A dark with a pattern, and a flat whose smallest value lies inside
        // every crop, so that its normalisation is the same for all stacks.
        Arry dark, flat;
        MakePixelArray(dark, kWCropStack, kHCropStack);
        MakePixelArray(flat, kWCropStack, kHCropStack);
        for (int32_t y = 0; y < kHCropStack; ++y)
            for (int32_t x = 0; x < kWCropStack; ++x) {
                const auto d = uint16_t(200 + (x * 7 + y * 3) % 90);
                const auto f =
                    uint16_t(20000 + 0.3 * ((x - 150) * (x - 150) + (y - 95) * (y - 95)));
                *PixelAt(dark, x, y) = MakeRGB16(d, d, d);
                *PixelAt(flat, x, y) = MakeRGB16(f, f, f);
            }
        darkPath = Write("dark.fits", dark);
        flatPath = Write("flat.fits", flat);
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ResetStackMemory();
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
    }
    std::string Write(const std::string& name, const Arry& a) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_EQ(WriteFitsImage(path, a, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static void Press(ImageWindow& view, int key) {
        view.AsWindow().Widget()->setFocus();
        QTest::keyClick(view.AsWindow().Widget(), Qt::Key(key), Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    }
    // Pumps until `done` holds or 120 s passed.
    static bool PumpUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 120000) {
            win::App::Instance().PumpWaitingMessages();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return done();
    }
    ImageWindow* NewWindow() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        return f ? f->View() : nullptr;
    }
    // Strg+O with every frame chosen: the list, the first frame on display.
    void OpenFrames(ImageWindow& view) {
        win::SetFileDialogHookForTesting([this](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = paths;
            return std::optional<win::FileDialogResult>(result);
        });
        Press(view, Qt::Key_O);
        win::SetFileDialogHookForTesting({});
        ASSERT_EQ(view.List().Count(), uint32_t(paths.size()));
        ASSERT_NE(view.GetSourceArray(), nullptr);
    }
    // "Master-Dark laden..." and "Master-Flat laden...", both used.
    void LoadMasters(ImageWindow& view) {
        for (const auto& [id, path] :
             {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath}}) {
            const FileDialogAnswer answer(path);
            view.Send(win::WM_COMMAND, id, 0);
            Settle();
        }
        for (const int32_t kind : {kMasterDark, kMasterFlat})
            ASSERT_FALSE(view.Master(kind)->IsEmpty()) << kind;
        ImageSettings& settings = view.Settings();
        settings.procFlags |= kProcDarkSubtraction | kProcFlatField;
        settings.flatCutoff = 0;
    }
    // The crop dialog confirmed with the margins, and the question that follows
    // (the frames get smaller) confirmed as it stands.
    void SetCrop(ImageWindow& view, const CropMargins& crop) {
        SetCropByDialog(driver, view, crop, kWCropStack, kHCropStack, CropQuestion::kExpected);
    }
    // Strg+A with its settings confirmed; the result dialog closed.
    void Align(ImageWindow& view) {
        bool shown = false;
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        driver.OnNextModal([&](win::Window& w) {
            alignLog = static_cast<win::Dialog&>(w).GetDlgItemText(15438);
            shown = true;
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        Press(view, Qt::Key_A);
        ASSERT_TRUE(PumpUntil([&] { return shown; }));
        ASSERT_EQ(view.List().CountUnaligned(), 0) << alignLog;
    }
    // Strg+I with the options confirmed: the stack's image.
    Arry Stack(ImageWindow& view) {
        for (uint32_t s = 0; s < view.List().Count(); ++s)
            view.List().Entry(s)->SetMarked(true);
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        Press(view, Qt::Key_I);
        ImageWindow* result = nullptr;
        PumpUntil([&] {
            result = imagetest::WindowAfter(*client, &view);
            return result && view.Frame()->IsWindowEnabled();
        });
        Arry image;
        if (result) image.Copy(result->LocalImage(), 0);
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
        return image;
    }
    // The stack of the whole frames, with or without the masters.
    Arry WholeStack(bool masters) {
        ImageWindow* view = NewWindow();
        EXPECT_NE(view, nullptr);
        if (!view) return {};
        OpenFrames(*view);
        if (masters) LoadMasters(*view);
        Align(*view);
        return Stack(*view);
    }
    // The series stacked along the road, the crop kCrop at the end.
    Arry CroppedStack(Road road, bool masters, Arry& shown) {
        ImageWindow* view = NewWindow();
        EXPECT_NE(view, nullptr);
        if (!view) return {};
        if (road == Road::kEmptyWindow) SetCrop(*view, kCrop);
        OpenFrames(*view);
        if (masters) LoadMasters(*view);
        if (road == Road::kBeforeAlignment) SetCrop(*view, kCrop);
        if (road == Road::kChangedAfterAlignment) SetCrop(*view, kEarlierCrop);
        Align(*view);
        if (road == Road::kAfterAlignment || road == Road::kChangedAfterAlignment)
            SetCrop(*view, kCrop);
        shown.Copy(*view->GetSourceArray(), 0);
        return Stack(*view);
    }
    // The root mean square of the cropped stack less the whole one cut by kCrop,
    // away from the edges; both must have their sizes.
    static double Residual(const Arry& cropped, const Arry& whole, int32_t edge) {
        EXPECT_EQ(whole.DimSize(0), kWCropStack);
        EXPECT_EQ(whole.DimSize(1), kHCropStack);
        const int32_t w = kWCropStack - kCrop.left - kCrop.right,
                      h = kHCropStack - kCrop.top - kCrop.bottom;
        EXPECT_EQ(cropped.DimSize(0), w);
        EXPECT_EQ(cropped.DimSize(1), h);
        if (cropped.DimSize(0) != w || cropped.DimSize(1) != h || whole.DimSize(0) != kWCropStack ||
            whole.DimSize(1) != kHCropStack)
            return 1e9;
        double sum = 0;
        int64_t n = 0;
        // The array's first row is the bottom one: the crop's bottom margin is
        // the rows below it.
        for (int32_t y = edge; y < h - edge; ++y)
            for (int32_t x = edge; x < w - edge; ++x) {
                const double d = double(PixelAt(cropped, x, y)->g) -
                                 double(PixelAt(whole, x + kCrop.left, y + kCrop.bottom)->g);
                sum += d * d;
                ++n;
            }
        return std::sqrt(sum / double(n));
    }

    QTemporaryDir dir;
    std::vector<std::string> paths;
    std::string darkPath, flatPath;
    std::string alignLog;
    win::TestDriver driver;
};

TEST_F(CropStackTest, ACroppedSeriesStacksAsTheWholeSeriesCutTheSameWay) {
    for (const bool masters : {false, true}) {
        SCOPED_TRACE(masters ? "with master dark and flat" : "without masters");
        const Arry whole = WholeStack(masters);
        ASSERT_EQ(whole.NumDims(), 2);
        // The first frame as the whole window shows it, for the cropped windows.
        Arry first;
        {
            ImageWindow* view = NewWindow();
            ASSERT_NE(view, nullptr);
            OpenFrames(*view);
            if (masters) LoadMasters(*view);
            first.Copy(*view->GetSourceArray(), 0);
        }
        for (const Road road : {Road::kEmptyWindow, Road::kBeforeAlignment, Road::kAfterAlignment,
                                Road::kChangedAfterAlignment}) {
            SCOPED_TRACE(RoadName(road));
            driver.ClearBoxes();
            Arry shown;
            const Arry cropped = CroppedStack(road, masters, shown);
            ASSERT_EQ(cropped.NumDims(), 2);
            // The window shows the first frame cut by the crop.
            EXPECT_LT(Residual(shown, first, 0), 0.5);
            // The stacks agree to a fraction of one frame's noise away from the
            // edges; a stack placed half a pixel off lies near the noise times
            // ten, one moved by the crop far beyond.
            const double residual = Residual(cropped, whole, kEdge);
            EXPECT_LT(residual, 0.5 * kNoise) << alignLog;
        }
    }
}

// Frames that lie on each other are added from their files' rows where nothing
// is to be filled or cut; with a crop alone (no masters) they are cut as the
// window's frame is, not added whole from the frame's corner.
TEST_F(CropStackTest, FramesOnEachOtherAreCutByACropWithoutMasters) {
    const auto stack = [this](bool crop) {
        ImageWindow* view = NewWindow();
        EXPECT_NE(view, nullptr);
        if (!view) return Arry();
        OpenFrames(*view);
        if (crop) SetCrop(*view, kCrop);
        for (uint32_t s = 0; s < view->List().Count(); ++s)
            view->List().Entry(s)->deviation = 256;
        return Stack(*view);
    };
    const Arry whole = stack(false);
    const Arry cropped = stack(true);
    EXPECT_LT(Residual(cropped, whole, 0), 0.01);
}

// The frames of a video take the crop as the frames of image files do: a grey
// and a colour AVI opened with Strg+O, the crop set through its dialog before
// or after opening. The window shows the frame cut, the stack (Strg+I) is the
// stack of the whole frames cut the same way, and "Bilder konvertieren" writes
// the frames cut.
TEST_F(CropStackTest, VideoFramesAreCutOnEveryRoadAFileFrameIs) {
    namespace fs = std::filesystem;
    constexpr int32_t w = 40, h = 30, frames = 4;
    constexpr CropMargins crop{5, 8, 3, 6};
    // Different everywhere, so that a frame cut at the wrong place shows.
    const auto byte = [](int32_t f, int32_t x, int32_t y, int32_t c) {
        return uint8_t((5 * x + 3 * y * (c + 1) + 7 * f + 40 * c) & 0xFF);
    };
    // The frame as its file holds it, read without a crop.
    const auto whole = [](const std::string& path, int32_t frame) {
        ImageFileIter reader(nullptr, nullptr);
        Arry a;
        if (reader.Load(path.c_str(), frame, true, 1) && reader.GetArray())
            a.Copy(*reader.GetArray(), 0);
        return a;
    };
    // Pixels of `cut` that differ from `full` cut by the crop by more than
    // `tolerance` in a channel; -1 for arrays of other sizes.
    const auto differing = [&](const Arry& cut, const Arry& full, int32_t tolerance) {
        const int32_t cw = w - crop.left - crop.right, ch = h - crop.top - crop.bottom;
        if (cut.NumDims() != 2 || cut.DimSize(0) != cw || cut.DimSize(1) != ch ||
            full.NumDims() != 2 || full.DimSize(0) != w || full.DimSize(1) != h)
            return int64_t{-1};
        int64_t n = 0;
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x) {
                const dRGB16 a = *PixelAt(cut, x, y);
                const dRGB16 b = *PixelAt(full, x + crop.left, y + crop.bottom);
                n += std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                     std::abs(a.b - b.b) > tolerance;
            }
        return n;
    };
    // Strg+O with the video chosen: every frame in the list, each taken as it lies.
    const auto open = [&](ImageWindow& view, const std::string& path) {
        {
            const FileDialogAnswer answer(path);
            Press(view, Qt::Key_O);
        }
        ASSERT_EQ(view.List().Count(), uint32_t(frames));
        ASSERT_NE(view.GetSourceArray(), nullptr);
        for (uint32_t s = 0; s < view.List().Count(); ++s)
            view.List().Entry(s)->deviation = 256;
    };
    for (const bool grey : {true, false}) {
        const std::string name = grey ? "grey" : "colour";
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(QString::fromStdString(name + ".avi")).toStdString();
        smallavi::Write(path, w, h, grey, frames, {0, 1, 2, 3}, byte);
        ImageWindow* full = NewWindow();
        ASSERT_NE(full, nullptr);
        ASSERT_NO_FATAL_FAILURE(open(*full, path));
        const Arry fullStack = Stack(*full);
        ASSERT_EQ(fullStack.NumDims(), 2);
        ASSERT_EQ(fullStack.DimSize(0), w);
        for (const bool cropFirst : {true, false}) {
            SCOPED_TRACE(cropFirst ? "crop before Strg+O" : "crop after Strg+O");
            driver.ClearBoxes();
            ImageWindow* view = NewWindow();
            ASSERT_NE(view, nullptr);
            if (cropFirst) SetCropByDialog(driver, *view, crop, w, h, CropQuestion::kExpected);
            ASSERT_NO_FATAL_FAILURE(open(*view, path));
            if (!cropFirst) SetCropByDialog(driver, *view, crop, w, h, CropQuestion::kExpected);
            EXPECT_EQ(differing(*view->GetSourceArray(), whole(path, 0), 0), 0);
            EXPECT_EQ(differing(Stack(*view), fullStack, 1), 0);
            const fs::path out =
                fs::path(dir.path().toStdString()) / (name + (cropFirst ? "_before" : "_after"));
            fs::create_directories(out);
            convertcommand::Run(driver, *view, out);
            for (int32_t f = 0; f < frames; ++f) {
                SCOPED_TRACE(f);
                char suffix[16] = "";
                if (f != 0) std::snprintf(suffix, sizeof suffix, "_%04d", int(f));
                const Arry written = whole((out / (name + suffix + ".fits")).string(), 0);
                EXPECT_EQ(differing(written, whole(path, f), 0), 0);
            }
            for (const auto& box : driver.Boxes())
                ADD_FAILURE() << box.caption << ": " << box.text;
        }
    }
}

} // namespace
