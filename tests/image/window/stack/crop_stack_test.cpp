// The stack of a cropped series, walked as a person does: "Eingangsbilder
// zuschneiden (Crop)" set through its dialog in an empty window, after Strg+O,
// after Strg+A or changed after it, with or without a master dark and flat
// loaded through their commands; then Strg+A and Strg+I. Synthetic grey star
// frames (shifted, two of them turned) give a stack that must equal the stack of
// the uncropped series cut the same way, within the noise: a crop that moved the
// stack by half the difference of opposite margins, or turned frames about the
// wrong centre, lies far outside it. The frames of a video and of bitmap files
// take the bad pixels and the crop as well.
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
#include "image/calib/badpixels/bad_pixel_data.h"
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
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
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
    // Strg+O with the files chosen (the star frames unless named): the list,
    // the first frame on display.
    void OpenFrames(ImageWindow& view) { OpenFiles(view, paths, uint32_t(paths.size())); }
    void OpenFiles(ImageWindow& view, const std::vector<std::string>& names, uint32_t frames) {
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
        Press(view, Qt::Key_O);
        win::SetFileDialogHookForTesting({});
        ASSERT_EQ(view.List().Count(), frames);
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

// How the frames of the crop table lie in files: all in one video, or one
// bitmap file each (grey ones with a palette of the grey ramp, colour ones of
// 24 bits).
struct FrameFiles {
    const char* name;
    bool video;
    bool grey;
};

// Writes frame f of w x h as the bitmap `path` through Qt's writer, each byte
// chosen as for a video.
void WriteBitmap(const std::string& path, int32_t w, int32_t h, bool grey, int32_t f,
                 const smallavi::FrameByte& byte) {
    QImage image(w, h, grey ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (grey) {
        QList<QRgb> ramp;
        for (int v = 0; v < 256; ++v)
            ramp.push_back(qRgb(v, v, v));
        image.setColorTable(ramp);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (grey)
                image.setPixel(x, y, byte(f, x, y, 0));
            else
                image.setPixel(x, y, qRgb(byte(f, x, y, 2), byte(f, x, y, 1), byte(f, x, y, 0)));
        }
    ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP")) << path;
}

// The frames of a video and of a list of bitmap files take the window's
// bad-pixel data and crop as the frames of other image files do: grey and
// colour frames opened with Strg+O, one hot pixel listed as bad, the crop set
// through its dialog before or after opening. The window shows the frame filled
// and cut, the stack (Strg+I) is the stack of the whole frames cut the same way,
// and "Bilder konvertieren" writes the frames filled and cut.
TEST_F(CropStackTest, FramesOfVideosAndBitmapsAreFilledAndCutOnEveryRoadAFileFrameIs) {
    namespace fs = std::filesystem;
    constexpr int32_t w = 40, h = 30, frames = 4;
    constexpr CropMargins crop{5, 8, 3, 6};
    // The hot pixel, inside the crop (counted from the picture's top).
    constexpr int32_t hotX = 20, hotY = 12;
    // Different everywhere, so that a frame cut at the wrong place shows; the
    // hot pixel lies far above its neighbours in every channel.
    const auto byte = [](int32_t f, int32_t x, int32_t y, int32_t c) {
        if (x == hotX && y == hotY) return uint8_t(255);
        return uint8_t((5 * x + 3 * y * (c + 1) + 7 * f + 40 * c) & 0xFF);
    };
    // The frame as its file holds it, read without bad pixels or a crop.
    const auto whole = [](const std::string& path, int32_t frame) {
        ImageFileIter reader(nullptr, nullptr);
        Arry a;
        if (reader.Load(path.c_str(), frame, true, 1) && reader.GetArray())
            a.Copy(*reader.GetArray(), 0);
        return a;
    };
    const int32_t cw = w - crop.left - crop.right, ch = h - crop.top - crop.bottom;
    // The hot pixel in the array of the cut frame (its first row the bottom).
    const int32_t cutHotX = hotX - crop.left, cutHotY = h - 1 - hotY - crop.bottom;
    // Pixels of `cut` but the hot one that differ from `full` cut by the crop by
    // more than `tolerance` in a channel; -1 for arrays of other sizes.
    const auto differing = [&](const Arry& cut, const Arry& full, int32_t tolerance) {
        if (cut.NumDims() != 2 || cut.DimSize(0) != cw || cut.DimSize(1) != ch ||
            full.NumDims() != 2 || full.DimSize(0) != w || full.DimSize(1) != h)
            return int64_t{-1};
        int64_t n = 0;
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x) {
                if (x == cutHotX && y == cutHotY) continue;
                const dRGB16 a = *PixelAt(cut, x, y);
                const dRGB16 b = *PixelAt(full, x + crop.left, y + crop.bottom);
                n += std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                     std::abs(a.b - b.b) > tolerance;
            }
        return n;
    };
    // Whether the hot pixel of the cut frame was filled from its neighbours:
    // below its value in the file in every channel.
    const auto filled = [&](const Arry& cut, const Arry& full) {
        if (cut.NumDims() != 2 || cut.DimSize(0) != cw || cut.DimSize(1) != ch ||
            full.NumDims() != 2 || full.DimSize(0) != w || full.DimSize(1) != h)
            return false;
        const dRGB16 a = *PixelAt(cut, cutHotX, cutHotY);
        const dRGB16 b = *PixelAt(full, hotX, h - 1 - hotY);
        return a.r < b.r && a.g < b.g && a.b < b.b;
    };
    // A new window whose bad-pixel data list the hot pixel.
    const auto newWindow = [&] {
        ImageWindow* view = NewWindow();
        if (!view) return view;
        BadPixelEntry hot{int16_t(hotX), int16_t(hotY), kBadAllChannels, {}};
        BadPixelData::Build(&hot, 1, nullptr, h, view->Master(kMasterBadPixel)->image);
        view->EnableMaster(kMasterBadPixel, true);
        return view;
    };
    for (const FrameFiles files :
         {FrameFiles{"video_grey", true, true}, FrameFiles{"video_colour", true, false},
          FrameFiles{"bitmap_grey", false, true}, FrameFiles{"bitmap_colour", false, false}}) {
        const std::string name = files.name;
        SCOPED_TRACE(name);
        const auto path = [&](const std::string& file) {
            return dir.filePath(QString::fromStdString(file)).toStdString();
        };
        // The files chosen, and frame f as the file that holds it and its
        // index there.
        std::vector<std::string> names;
        std::vector<std::pair<std::string, int32_t>> frameAt;
        if (files.video) {
            names = {path(name + ".avi")};
            smallavi::Write(names[0], w, h, files.grey, frames, {0, 1, 2, 3}, byte);
            for (int32_t f = 0; f < frames; ++f)
                frameAt.emplace_back(names[0], f);
        } else {
            for (int32_t f = 0; f < frames; ++f) {
                names.push_back(path(name + std::to_string(f) + ".bmp"));
                ASSERT_NO_FATAL_FAILURE(WriteBitmap(names.back(), w, h, files.grey, f, byte));
                frameAt.emplace_back(names.back(), 0);
            }
        }
        // Strg+O with the files chosen: every frame in the list, each taken as
        // it lies.
        const auto open = [&](ImageWindow& view) {
            ASSERT_NO_FATAL_FAILURE(OpenFiles(view, names, uint32_t(frames)));
            for (uint32_t s = 0; s < view.List().Count(); ++s)
                view.List().Entry(s)->deviation = 256;
        };
        ImageWindow* full = newWindow();
        ASSERT_NE(full, nullptr);
        ASSERT_NO_FATAL_FAILURE(open(*full));
        const Arry fullStack = Stack(*full);
        ASSERT_EQ(fullStack.NumDims(), 2);
        ASSERT_EQ(fullStack.DimSize(0), w);
        const Arry first = whole(frameAt[0].first, frameAt[0].second);
        for (const bool cropFirst : {true, false}) {
            SCOPED_TRACE(cropFirst ? "crop before Strg+O" : "crop after Strg+O");
            driver.ClearBoxes();
            ImageWindow* view = newWindow();
            ASSERT_NE(view, nullptr);
            if (cropFirst) SetCropByDialog(driver, *view, crop, w, h, CropQuestion::kExpected);
            ASSERT_NO_FATAL_FAILURE(open(*view));
            if (!cropFirst) SetCropByDialog(driver, *view, crop, w, h, CropQuestion::kExpected);
            EXPECT_EQ(differing(*view->GetSourceArray(), first, 0), 0);
            EXPECT_TRUE(filled(*view->GetSourceArray(), first));
            const Arry stack = Stack(*view);
            EXPECT_EQ(differing(stack, fullStack, 1), 0);
            EXPECT_TRUE(filled(stack, first));
            const fs::path out =
                fs::path(dir.path().toStdString()) / (name + (cropFirst ? "_before" : "_after"));
            fs::create_directories(out);
            convertcommand::Run(driver, *view, out);
            for (int32_t f = 0; f < frames; ++f) {
                SCOPED_TRACE(f);
                const auto& [file, index] = frameAt[size_t(f)];
                char suffix[16] = "";
                if (index != 0) std::snprintf(suffix, sizeof suffix, "_%04d", int(index));
                const std::string stem = fs::path(file).stem().string();
                const Arry written = whole((out / (stem + suffix + ".fits")).string(), 0);
                const Arry source = whole(file, index);
                EXPECT_EQ(differing(written, source, 0), 0);
                EXPECT_TRUE(filled(written, source));
            }
            for (const auto& box : driver.Boxes())
                ADD_FAILURE() << box.caption << ": " << box.text;
        }
    }
}

} // namespace
