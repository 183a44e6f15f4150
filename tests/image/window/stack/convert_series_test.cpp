// "Bilder konvertieren (kalibrieren)" over a series of grey frames with the
// window's master dark, flat and bad pixels: several frames at once give the
// same files, byte for byte, as one frame after another, and equal the
// hand-computed correction; an unreadable frame, an existing output and a write
// failure bring their boxes one at a time in frame order, with the answers'
// effects (continue, Abort, Retry, Ignore), and leave no temporary files.
// Masters loaded and cut to the crop follow a change of the crop into the
// conversion and the stack; one that cannot be fitted is offered to be switched
// off first.
#include "image/window/stack/stack_command.h"
#include "image/calib/masters/master_frame.h"

#include "convert_command.h"
#include "crop_and_alignment.h"
#include "image_window_mouse.h"
#include "support/file_bytes.h"
#include "support/image/fits_fixtures.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_parallel.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/master_read.h"
#include "image/stack/list/image_list.h"
#include "image/window/bitmap_frame.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "platform/qt/app.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/qtext.h"
#include "platform/testing/test_driver.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/script/window_script.h"
#include "image/window/masters/master_files.h"
#include "image/window/masters/master_load.h"
#include "image/window/files/window_file_commands.h"
#include "image/window/process/crop_command.h"
#include "image/window/image_window_codes.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSeriesWidth = 48;
constexpr int32_t kSeriesHeight = 40;
constexpr int32_t kSeriesFrames = 7;
constexpr int32_t kHotX = 11, kHotY = 7;

// Crop margins as "Eingangsbilder zuschneiden (Crop)" takes them.
struct Crop {
    int32_t left, right, top, bottom;
    int32_t Width() const { return kSeriesWidth - left - right; }
    int32_t Height() const { return kSeriesHeight - top - bottom; }
};

// A change of the crop {3, 2, 4, 5} after the masters were cut to it: whether
// the frames get smaller (then the crop's question comes).
struct ChangedCrop {
    const char* name;
    Crop crop;
    bool asked;
};
constexpr ChangedCrop kChangedCrops[] = {{"larger frames", {1, 2, 4, 3}, false},
                                         {"smaller frames", {6, 4, 5, 8}, true}};

class ConvertSeriesTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        folder = fs::temp_directory_path() / ("velquo_cnvseries_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::mt19937 rng(50);
        for (int32_t k = 0; k < kSeriesFrames; ++k) {
            Arry a;
            MakePixelArray(a, kSeriesWidth, kSeriesHeight);
            for (int32_t y = 0; y < kSeriesHeight; ++y)
                for (int32_t x = 0; x < kSeriesWidth; ++x) {
                    const auto v = uint16_t(1000 + 30 * x + 10 * y + int32_t(rng() % 500));
                    *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                }
            *PixelAt(a, kHotX, kHotY) = MakeRGB16(50000, 50000, 50000);
            const std::string path = (folder / ("light" + std::to_string(k) + ".fits")).string();
            ASSERT_EQ(WriteFitsImage(path, a, false, 1, nullptr, FitsWriteOptions{}), nullptr);
            paths.push_back(path);
        }
        MakeGreyMasters(dark, flat, kSeriesWidth, kSeriesHeight, 150, 40);
    }
    void TearDown() override {
        SetMasterReadingForTesting(MasterReading::kPlanesWhereExact);
        SetParallelThreadsForTesting(0);
        win::SetFileDialogHookForTesting({});
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    // A window showing the first frame, every frame in its list and marked.
    ImageWindow* OpenList() {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        ImageWindow* view = f->View();
        // Opened as a file: a grey frame makes the window monochrome.
        if (!view->Script().OpenImageFileRequest(paths[0].c_str(), 0)) return nullptr;
        if (!view->IsMonochrome()) return nullptr;
        // Opening the file made it the list's one entry: the others join it.
        std::string names;
        for (size_t k = 1; k < paths.size(); ++k)
            names += paths[k] + '\0';
        names += '\0';
        ImageList& list = view->List();
        if (list.Count() != 1) return nullptr;
        list.AddFromBuffer(names.data(), uint32_t(paths.size() - 1));
        for (uint32_t s = 0; s < list.Count(); ++s)
            list.Entry(s)->SetMarked(true);
        list.master = 0;
        list.stackOptions = 0;
        return view;
    }
    // The window of OpenList with the master dark, flat and the hot pixel listed
    // as bad.
    ImageWindow* OpenWindow() {
        ImageWindow* view = OpenList();
        if (!view) return nullptr;
        view->Master(kMasterDark)->image.Copy(dark, 0);
        view->Master(kMasterFlat)->image.Copy(flat, 0);
        view->Settings().procFlags |= kProcDarkSubtraction | kProcFlatField;
        view->Settings().flatCutoff = 0;
        // Counted from the top edge; the array's first row is the bottom one.
        BadPixelEntry hot{int16_t(kHotX), int16_t(kSeriesHeight - 1 - kHotY), kBadAllChannels, {}};
        BadPixelData::Build(&hot, 1, nullptr, kSeriesHeight, view->Master(kMasterBadPixel)->image);
        view->EnableMaster(kMasterBadPixel, true);
        return view;
    }
    // "Eingangsbilder zuschneiden (Crop)" set to the margins; the title of the
    // question that follows (confirmed) when the frames get smaller, else empty.
    std::string SetCrop(ImageWindow* view, const Crop& crop) {
        return SetCropByDialog(driver, *view, {crop.left, crop.right, crop.top, crop.bottom},
                               kSeriesWidth, kSeriesHeight);
    }
    // The crop set, then the master dark and flat of the frames' whole size
    // loaded by their commands, with "Dark ist RAW" on or off: both are cut to
    // the crop.
    void UseLoadedMasters(ImageWindow* view, bool darkIsRaw, const Crop& crop) {
        const std::string darkPath = (folder / "dark.fits").string();
        const std::string flatPath = (folder / "flat.fits").string();
        ASSERT_EQ(WriteFitsImage(darkPath, dark, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        ASSERT_EQ(WriteFitsImage(flatPath, flat, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        ImageSettings& settings = view->Settings();
        settings.rawFlags = uint16_t(darkIsRaw ? settings.rawFlags | kRawDarkIsRaw
                                               : settings.rawFlags & ~kRawDarkIsRaw);
        settings.flatCutoff = 0;
        ASSERT_EQ(SetCrop(view, crop), kCropQuestion);
        ASSERT_NE(view->GetSourceArray(), nullptr);
        ASSERT_EQ(view->GetSourceArray()->DimSize(0), crop.Width());
        ASSERT_EQ(view->GetSourceArray()->DimSize(1), crop.Height());
        for (const auto& [id, path] :
             {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath}}) {
            const FileDialogAnswer answer(path);
            view->Send(win::WM_COMMAND, id, 0);
            QApplication::processEvents();
        }
        for (const int32_t kind : {kMasterDark, kMasterFlat}) {
            const MasterFrame& master = *view->Master(kind);
            ASSERT_FALSE(master.IsEmpty()) << kind;
            ASSERT_EQ(master.image.DimSize(0), crop.Width()) << kind;
            ASSERT_EQ(master.image.DimSize(1), crop.Height()) << kind;
        }
    }
    // For each changed crop, with "Dark ist RAW" off and on: a new window whose
    // master dark and flat were loaded at the crop {3, 2, 4, 5}, then the crop
    // changed; `run` goes on with it.
    void ForEachChangedCrop(
        const std::function<void(const ChangedCrop&, bool darkIsRaw, ImageWindow*)>& run) {
        for (const ChangedCrop& change : kChangedCrops)
            for (const bool darkIsRaw : {false, true}) {
                SCOPED_TRACE(std::string(change.name) + (darkIsRaw ? ", Dark ist RAW" : ""));
                driver.ClearBoxes();
                ImageWindow* view = OpenList();
                ASSERT_NE(view, nullptr);
                ASSERT_NO_FATAL_FAILURE(UseLoadedMasters(view, darkIsRaw, {3, 2, 4, 5}));
                ASSERT_EQ(SetCrop(view, change.crop), change.asked ? kCropQuestion : "");
                ASSERT_EQ(view->GetSourceArray()->DimSize(0), change.crop.Width());
                ASSERT_EQ(view->GetSourceArray()->DimSize(1), change.crop.Height());
                run(change, darkIsRaw, view);
            }
    }
    // The image has the crop's size and is the mean of the given frames less
    // the dark, times the flat's smallest value within the crop over the flat's
    // value, all cut to the crop (within a unit for one frame; a mean of whole
    // numbers taken as a whole number may lose one more). `usedDark`, of the
    // frames' whole size, stands for the master dark where it was scaled.
    void ExpectCalibrated(const Arry& image, const Crop& crop, const std::vector<int32_t>& frames,
                          const Arry* usedDark = nullptr) {
        const Arry& darkFrame = usedDark ? *usedDark : dark;
        ASSERT_EQ(image.DimSize(0), crop.Width());
        ASSERT_EQ(image.DimSize(1), crop.Height());
        double m = 65535;
        for (int32_t y = crop.bottom; y < kSeriesHeight - crop.top; ++y)
            for (int32_t x = crop.left; x < kSeriesWidth - crop.right; ++x)
                m = std::min<double>(m, PixelAt(flat, x, y)->r);
        std::vector<std::unique_ptr<ImageFileIter>> lights;
        for (const int32_t k : frames) {
            lights.push_back(std::make_unique<ImageFileIter>(nullptr, nullptr));
            ASSERT_TRUE(lights.back()->Load(paths[size_t(k)].c_str(), 0, true, 1)) << k;
        }
        for (int32_t y = 0; y < crop.Height(); ++y)
            for (int32_t x = 0; x < crop.Width(); ++x) {
                const int32_t fx = x + crop.left, fy = y + crop.bottom;
                double expected = 0;
                for (const auto& light : lights)
                    expected +=
                        (PixelAt(*light->GetArray(), fx, fy)->r - PixelAt(darkFrame, fx, fy)->r) *
                        (m / PixelAt(flat, fx, fy)->r);
                expected /= double(lights.size());
                ASSERT_NEAR(PixelAt(image, x, y)->r, expected, lights.size() == 1 ? 1.0 : 2.0)
                    << frames.front() << ": " << x << ", " << y;
            }
    }
    static QWidget* JobWindow() { return convertcommand::JobWindow(); }
    // Runs the command into the folder `out` (Return in its dialog, FITS as the
    // target type) until the job's window is gone or `boxes` boxes were shown.
    void Convert(ImageWindow* view, const fs::path& out, size_t boxes = size_t(-1)) {
        convertcommand::Run(driver, *view, out, [&] { return driver.Boxes().size() >= boxes; });
    }
    void Pump() { convertcommand::Pump(); }
    // Clicks a button of the job's window by its text.
    static bool ClickJobButton(const char* text) {
        QWidget* job = JobWindow();
        if (!job) return false;
        for (QPushButton* b : job->findChildren<QPushButton*>())
            if (win::FromQString(b->text()) == text && b->isVisible() && b->isEnabled()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // The files in the folder that are not outputs (temporary files).
    static int32_t Leftovers(const fs::path& out) {
        int32_t n = 0;
        for (const auto& e : fs::directory_iterator(out))
            n += e.path().extension() != ".fits";
        return n;
    }

    fs::path folder;
    std::vector<std::string> paths;
    Arry dark, flat;
    win::TestDriver driver;
};

TEST_F(ConvertSeriesTest, SeveralFramesAtOnceWriteTheFilesOfOneAfterAnother) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    const fs::path one = folder / "one", three = folder / "three";
    fs::create_directories(one);
    fs::create_directories(three);
    SetParallelThreadsForTesting(1);
    Convert(view, one);
    SetParallelThreadsForTesting(3);
    Convert(view, three);
    for (const auto& box : driver.Boxes())
        ADD_FAILURE() << box.caption << ": " << box.text;
    // The flat's table: its smallest value over each value.
    double m = 65535;
    for (int32_t y = 0; y < kSeriesHeight; ++y)
        for (int32_t x = 0; x < kSeriesWidth; ++x)
            m = std::min<double>(m, PixelAt(flat, x, y)->r);
    for (int32_t k = 0; k < kSeriesFrames; ++k) {
        const std::string name = "light" + std::to_string(k) + ".fits";
        const std::string bytes = ReadWholeFile<std::string>(one / name);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == ReadWholeFile<std::string>(three / name)) << name;
        ImageFileIter out(nullptr, nullptr), in(nullptr, nullptr);
        ASSERT_TRUE(out.Load((one / name).string().c_str(), 0, true, 1));
        ASSERT_TRUE(in.Load(paths[size_t(k)].c_str(), 0, true, 1));
        // A monochrome window's frames are written as one grey plane.
        EXPECT_EQ(out.channels, 1);
        for (int32_t y = 0; y < kSeriesHeight; ++y)
            for (int32_t x = 0; x < kSeriesWidth; ++x) {
                const int32_t v = PixelAt(*out.GetArray(), x, y)->r;
                if (x == kHotX && y == kHotY) {
                    EXPECT_LT(v, 10000); // interpolated, then corrected
                    continue;
                }
                const double expected =
                    (PixelAt(*in.GetArray(), x, y)->r - PixelAt(dark, x, y)->r) *
                    (m / PixelAt(flat, x, y)->r);
                ASSERT_NEAR(v, expected, 1.0) << k << ": " << x << ", " << y;
            }
    }
    EXPECT_EQ(Leftovers(one), 0);
    EXPECT_EQ(Leftovers(three), 0);
}

// Frame 2 unreadable, frame 4's output there already: the file error pauses
// the job, continuing goes on; the existing file's box comes after it, Retry
// converts the frame again (the box again), Ignore skips it, the others are
// written and the existing file is kept.
TEST_F(ConvertSeriesTest, ErrorsComeOneAtATimeInFrameOrder) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetParallelThreadsForTesting(3);
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "light4.fits") << "kept";
    fs::rename(paths[2], folder / "away.fits");
    Convert(view, out, 1);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("light2.fits"), std::string::npos)
        << driver.Boxes()[0].text;
    // Paused on it: frames 0 and 1 are written, nothing after the error yet.
    for (int i = 0; i < 2000; ++i)
        win::App::Instance().PumpWaitingMessages();
    ASSERT_NE(JobWindow(), nullptr);
    EXPECT_TRUE(fs::exists(out / "light0.fits"));
    EXPECT_TRUE(fs::exists(out / "light1.fits"));
    EXPECT_FALSE(fs::exists(out / "light3.fits"));
    driver.AnswerNextBox(win::IDRETRY);
    driver.AnswerNextBox(win::IDIGNORE);
    ASSERT_TRUE(ClickJobButton("&Fortsetzen"));
    Pump();
    ASSERT_EQ(driver.Boxes().size(), 3u);
    for (size_t b = 1; b < 3; ++b) {
        EXPECT_EQ(driver.Boxes()[b].caption, "Fehler beim Schreiben:");
        EXPECT_EQ(driver.Boxes()[b].text,
                  (out / "light4.fits").string() +
                      " :\n\nEine Datei dieses Namens existiert bereits - bitte zuerst löschen!");
    }
    EXPECT_EQ(JobWindow(), nullptr);
    EXPECT_EQ(ReadWholeFile<std::string>(out / "light4.fits"), "kept");
    for (int32_t k : {0, 1, 3, 5, 6})
        EXPECT_TRUE(fs::exists(out / ("light" + std::to_string(k) + ".fits"))) << k;
    EXPECT_FALSE(fs::exists(out / "light2.fits"));
    EXPECT_EQ(Leftovers(out), 0);
}

// Abort on the existing file of frame 1 ends the job: nothing after it is
// written, no temporary file is left; a target folder that cannot be written
// gives the writer's text for the first frame.
TEST_F(ConvertSeriesTest, AbortStopsTheWorkersAndAWriteFailureShowsTheWritersText) {
    ImageWindow* view = OpenWindow();
    ASSERT_NE(view, nullptr);
    SetParallelThreadsForTesting(3);
    const fs::path out = folder / "out";
    fs::create_directories(out);
    std::ofstream(out / "light1.fits") << "kept";
    driver.AnswerNextBox(win::IDABORT);
    Convert(view, out);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_NE(driver.Boxes()[0].text.find("existiert bereits"), std::string::npos);
    EXPECT_EQ(JobWindow(), nullptr);
    EXPECT_TRUE(fs::exists(out / "light0.fits"));
    EXPECT_EQ(ReadWholeFile<std::string>(out / "light1.fits"), "kept");
    for (int32_t k = 2; k < kSeriesFrames; ++k)
        EXPECT_FALSE(fs::exists(out / ("light" + std::to_string(k) + ".fits"))) << k;
    EXPECT_EQ(Leftovers(out), 0);

    driver.ClearBoxes();
    const fs::path missing = folder / "no" / "such" / "folder";
    driver.AnswerNextBox(win::IDABORT);
    Convert(view, missing);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler beim Schreiben:");
    EXPECT_EQ(driver.Boxes()[0].text.rfind((missing / "light0.fits").string() + " :\n\n", 0), 0u)
        << driver.Boxes()[0].text;
    EXPECT_GT(driver.Boxes()[0].text.size(), (missing / "light0.fits").string().size() + 5);
    EXPECT_FALSE(fs::exists(folder / "no"));
}

// Packed frames are named without their packed ending: "L.fits.gz" and
// "L.fits.fz" of one list become "L.fits" and "L_2.fits" (never one name, so no
// "existiert bereits" for the second), "M31.Fit.gz" "M31.fits"; each holds its
// own frame.
TEST_F(ConvertSeriesTest, PackedFramesLoseTheirPackedEndingAndNoTwoShareAName) {
    const auto gzipped = [&](size_t k, const char* name) {
        const std::string to = (folder / name).string();
        EXPECT_EQ(std::system(("gzip -c '" + paths[k] + "' > '" + to + "'").c_str()), 0);
        return to;
    };
    const auto fpacked = [&](size_t k, const char* name) {
        ImageFileIter in(nullptr, nullptr);
        EXPECT_TRUE(in.Load(paths[k].c_str(), 0, true, 1));
        const std::string to = (folder / name).string();
        FitsWriteOptions rice;
        rice.compression = 3;
        EXPECT_EQ(WriteFitsImage(to, *in.GetArray(), false, 1, nullptr, rice), nullptr);
        return to;
    };
    const std::vector<std::string> packed = {gzipped(1, "L.fits.gz"), fpacked(2, "L.fits.fz"),
                                             gzipped(3, "M31.Fit.gz")};
    const std::vector<std::string> plain = paths;
    paths = {plain[0], packed[0], packed[1], packed[2]};
    ImageWindow* view = OpenList();
    ASSERT_NE(view, nullptr);
    paths = plain;
    const fs::path out = folder / "packed";
    fs::create_directories(out);
    Convert(view, out);
    for (const auto& box : driver.Boxes())
        ADD_FAILURE() << box.caption << ": " << box.text;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"L.fits", "L_2.fits", "M31.fits", "light0.fits"}));
    for (const auto& [name, frame] :
         {std::pair{"L.fits", 1}, std::pair{"L_2.fits", 2}, std::pair{"M31.fits", 3}}) {
        ImageFileIter written(nullptr, nullptr), source(nullptr, nullptr);
        ASSERT_TRUE(written.Load((out / name).string().c_str(), 0, true, 1)) << name;
        ASSERT_TRUE(source.Load(paths[size_t(frame)].c_str(), 0, true, 1)) << name;
        for (int32_t y = 0; y < kSeriesHeight; ++y)
            for (int32_t x = 0; x < kSeriesWidth; ++x)
                ASSERT_EQ(PixelAt(*written.GetArray(), x, y)->r,
                          PixelAt(*source.GetArray(), x, y)->r)
                    << name << ": " << x << ", " << y;
    }
}

// The crop set in "Eingangsbilder zuschneiden (Crop)" first, then the master
// dark and flat loaded from files of the frames' whole size: both are cut to the
// crop, the dark with "Dark ist RAW" on as well as off, since the reader of grey
// frames subtracts no dark of its own; every frame of the series is converted at
// the crop's size and calibrated with the cut masters. A smaller crop then gives
// both their whole frames back.
TEST_F(ConvertSeriesTest, MastersLoadedAfterTheCropAreCutToItForTheSeries) {
    const Crop crop{3, 2, 4, 5};
    for (const bool darkIsRaw : {false, true}) {
        SCOPED_TRACE(darkIsRaw ? "Dark ist RAW" : "no RAW dark");
        driver.ClearBoxes();
        ImageWindow* view = OpenList();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->IsRawData());
        ASSERT_NO_FATAL_FAILURE(UseLoadedMasters(view, darkIsRaw, crop));
        const fs::path out = folder / (darkIsRaw ? "raw" : "plain");
        fs::create_directories(out);
        Convert(view, out);
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
        for (int32_t k = 0; k < kSeriesFrames; ++k) {
            const std::string name = "light" + std::to_string(k) + ".fits";
            ImageFileIter written(nullptr, nullptr);
            ASSERT_TRUE(written.Load((out / name).string().c_str(), 0, true, 1)) << name;
            ASSERT_NO_FATAL_FAILURE(ExpectCalibrated(*written.GetArray(), crop, {k}));
        }
        // A smaller crop gives both masters their whole frames back.
        ASSERT_EQ(SetCrop(view, {1, 2, 4, 5}), "");
        ASSERT_EQ(view->GetSourceArray()->DimSize(0), crop.Width() + crop.left - 1);
        for (const int32_t kind : {kMasterDark, kMasterFlat}) {
            EXPECT_EQ(view->Master(kind)->image.DimSize(0), kSeriesWidth) << kind;
            EXPECT_EQ(view->Master(kind)->image.DimSize(1), kSeriesHeight) << kind;
        }
    }
}

// The crop changed to another size after the master dark and flat were loaded
// and cut to the crop before. The change gives them their whole frames back;
// "Bilder konvertieren" cuts them to the new crop before the first frame, without
// a question, so that every frame is calibrated at the new crop's size: with
// "Dark ist RAW" on and off, for larger and for smaller frames.
TEST_F(ConvertSeriesTest, AChangedCropCutsTheLoadedMastersAnewForTheSeries) {
    ForEachChangedCrop([this](const ChangedCrop& change, bool darkIsRaw, ImageWindow* view) {
        const fs::path out =
            folder / (std::string(change.asked ? "smaller" : "larger") + (darkIsRaw ? "raw" : ""));
        fs::create_directories(out);
        Convert(view, out);
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
        for (const int32_t kind : {kMasterDark, kMasterFlat}) {
            EXPECT_EQ(view->Master(kind)->image.DimSize(0), change.crop.Width()) << kind;
            EXPECT_EQ(view->Master(kind)->image.DimSize(1), change.crop.Height()) << kind;
        }
        for (int32_t k = 0; k < kSeriesFrames; ++k) {
            const std::string name = "light" + std::to_string(k) + ".fits";
            ImageFileIter written(nullptr, nullptr);
            ASSERT_TRUE(written.Load((out / name).string().c_str(), 0, true, 1)) << name;
            ASSERT_NO_FATAL_FAILURE(ExpectCalibrated(*written.GetArray(), change.crop, {k}));
        }
    });
}

// The crop set, the master dark and flat loaded and cut to it, then a master bias
// of the frames' whole size loaded by its command or by the bias box of the
// calibration settings (Ctrl+E), and the dark's scaling on (a scale and the bias
// temperature), with "Dark ist RAW" off and on: the bias is
// cut to the crop with the dark, without the message of a bias of another size,
// and every frame is calibrated with the dark scaled against the bias,
// bias × (1 − scale) + dark × scale. A larger crop gives the bias its whole frame
// back with the dark, and the next conversion cuts both to the new crop.
TEST_F(ConvertSeriesTest, ABiasLoadedAfterTheCropIsCutWithTheDarkForItsScaling) {
    constexpr double kScale = 0.6;
    const Crop crop{3, 2, 4, 5}, larger{1, 2, 4, 3};
    Arry bias, scaled;
    MakePixelArray(bias, kSeriesWidth, kSeriesHeight);
    MakePixelArray(scaled, kSeriesWidth, kSeriesHeight);
    for (int32_t y = 0; y < kSeriesHeight; ++y)
        for (int32_t x = 0; x < kSeriesWidth; ++x) {
            const auto b = uint16_t(100 + (x * 5 + y * 11) % 70);
            const auto d =
                uint16_t(std::trunc(b * (1.0 - kScale) + PixelAt(dark, x, y)->r * kScale));
            *PixelAt(bias, x, y) = MakeRGB16(b, b, b);
            *PixelAt(scaled, x, y) = MakeRGB16(d, d, d);
        }
    const std::string biasPath = (folder / "bias.fits").string();
    ASSERT_EQ(WriteFitsImage(biasPath, bias, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    for (const bool byDialog : {false, true})
        for (const bool darkIsRaw : {false, true}) {
            SCOPED_TRACE(darkIsRaw ? "Dark ist RAW" : "no RAW dark");
            SCOPED_TRACE(byDialog ? "calibration dialog" : "menu command");
            driver.ClearBoxes();
            ImageWindow* view = OpenList();
            ASSERT_NE(view, nullptr);
            ASSERT_NO_FATAL_FAILURE(UseLoadedMasters(view, darkIsRaw, crop));
            if (byDialog) {
                // Ctrl+E, then the bias box and the bias temperature's box, OK.
                view->Settings().darkScale = kScale;
                bool opened = false;
                driver.OnNextModal([&](win::Window& dialog) {
                    opened = true;
                    const FileDialogAnswer answer(biasPath);
                    win::TestDriver::Click(dialog, 18598); // the bias box
                    win::TestDriver::Click(dialog, 18603); // the bias temperature on
                    win::TestDriver::PressKey(dialog, Qt::Key_Return);
                });
                view->AsWindow().Widget()->setFocus();
                QTest::keyClick(view->AsWindow().Widget(), Qt::Key_E, Qt::ControlModifier);
                win::TestDriver::ReleaseModifiers();
                QApplication::processEvents();
                ASSERT_TRUE(opened);
                EXPECT_GT(view->Settings().biasTemp, 0);
            } else {
                const FileDialogAnswer answer(biasPath);
                view->Send(win::WM_COMMAND, CM_BV_LOADBIAS, 0);
                QApplication::processEvents();
                view->Settings().darkScale = kScale;
                view->Settings().biasTemp = TemperatureToCode(5.0, true);
            }
            for (const auto& box : driver.Boxes())
                ADD_FAILURE() << box.caption << ": " << box.text;
            driver.ClearBoxes();
            const MasterFrame& loaded = *view->Master(kMasterBias);
            ASSERT_FALSE(loaded.IsEmpty());
            EXPECT_EQ(loaded.image.DimSize(0), crop.Width());
            EXPECT_EQ(loaded.image.DimSize(1), crop.Height());
            for (const auto& [step, now] :
                 {std::pair{"first", crop}, std::pair{"larger", larger}}) {
                SCOPED_TRACE(step);
                if (std::string(step) == "larger") {
                    ASSERT_EQ(SetCrop(view, now), "");
                    EXPECT_EQ(loaded.image.DimSize(0), kSeriesWidth);
                    EXPECT_EQ(loaded.image.DimSize(1), kSeriesHeight);
                }
                const fs::path out = folder / (std::string(step) + (darkIsRaw ? "raw" : "") +
                                               (byDialog ? "dialog" : ""));
                fs::create_directories(out);
                Convert(view, out);
                for (const auto& box : driver.Boxes())
                    ADD_FAILURE() << box.caption << ": " << box.text;
                driver.ClearBoxes();
                EXPECT_EQ(loaded.image.DimSize(0), now.Width());
                EXPECT_EQ(loaded.image.DimSize(1), now.Height());
                for (int32_t k = 0; k < kSeriesFrames; ++k) {
                    const std::string name = "light" + std::to_string(k) + ".fits";
                    ImageFileIter written(nullptr, nullptr);
                    ASSERT_TRUE(written.Load((out / name).string().c_str(), 0, true, 1)) << name;
                    ASSERT_NO_FATAL_FAILURE(
                        ExpectCalibrated(*written.GetArray(), now, {k}, &scaled));
                }
            }
        }
}

// A master dark that cutting to the crop does not fit brings the question of
// "Ergebnisbild erzeugen" before the first frame: Yes switches it off and the
// series is converted without it; No keeps it, and the first frame stops with
// the size's message.
TEST_F(ConvertSeriesTest, AMasterThatCannotBeFittedIsOfferedToBeSwitchedOff) {
    for (const int answer : {win::IDYES, win::IDNO}) {
        SCOPED_TRACE(answer == win::IDYES ? "Ja" : "Nein");
        driver.ClearBoxes();
        ImageWindow* view = OpenWindow();
        ASSERT_NE(view, nullptr);
        Arry small;
        MakePixelArray(small, kSeriesWidth / 2, kSeriesHeight / 2);
        view->Master(kMasterDark)->image.Copy(small, 0);
        const fs::path out = folder / (answer == win::IDYES ? "off" : "kept");
        fs::create_directories(out);
        driver.AnswerNextBox(answer);
        // The message of the first frame ends the job.
        if (answer == win::IDNO) driver.AnswerNextBox(win::IDABORT);
        Convert(view, out);
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_EQ(driver.Boxes()[0].caption, "Fehler mit dem Master-Dark");
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Das Master-Dark passt nicht zum angezeigten Bild! Soll es abgeschaltet werden?");
        const bool off = answer == win::IDYES;
        EXPECT_EQ((view->Settings().procFlags & kProcDarkSubtraction) == 0, off);
        if (off) {
            EXPECT_EQ(driver.Boxes().size(), 1u);
            for (int32_t k = 0; k < kSeriesFrames; ++k)
                EXPECT_TRUE(fs::exists(out / ("light" + std::to_string(k) + ".fits"))) << k;
            continue;
        }
        ASSERT_EQ(driver.Boxes().size(), 2u);
        EXPECT_EQ(driver.Boxes()[1].text, (out / "light0.fits").string() +
                                              " :\n\nDie Bildgröße passt nicht zum Korrekturbild!");
        EXPECT_FALSE(fs::exists(out / "light0.fits"));
    }
}

// The same change of the crop before "Bilder stapeln": the masters are cut to the
// new crop before the first frame is read, and the stack is the mean of the
// frames calibrated with them.
TEST_F(ConvertSeriesTest, AChangedCropCutsTheLoadedMastersAnewForTheStack) {
    std::vector<int32_t> all;
    for (int32_t k = 0; k < kSeriesFrames; ++k)
        all.push_back(k);
    ForEachChangedCrop([this, &all](const ChangedCrop& change, bool, ImageWindow* view) {
        // The frames lie on each other: none is aligned while it is read.
        for (uint32_t s = 0; s < view->List().Count(); ++s)
            view->List().Entry(s)->deviation = 256;
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        QApplication::processEvents();
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
        ImageWindow* result = imagetest::WindowAfter(*client, view);
        ASSERT_NE(result, nullptr);
        ExpectCalibrated(result->LocalImage(), change.crop, all);
    });
}

// A grey FITS of 32-bit floats (row 0 of the array first, as the writer above
// stores it), values not whole numbers.
void WriteFloatFits(const std::string& path, const Arry& grey, float add) {
    std::string head;
    const auto card = [&head](const std::string& text) {
        head += text + std::string(80 - text.size(), ' ');
    };
    const int32_t w = grey.DimSize(0), h = grey.DimSize(1);
    card("SIMPLE  =                    T");
    card("BITPIX  =                  -32");
    card("NAXIS   =                    2");
    card("NAXIS1  = " + std::string(20 - std::to_string(w).size(), ' ') + std::to_string(w));
    card("NAXIS2  = " + std::string(20 - std::to_string(h).size(), ' ') + std::to_string(h));
    card("END");
    head.resize((head.size() + 2879) / 2880 * 2880, ' ');
    std::string data;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float v = float(PixelAt(grey, x, y)->r) + add;
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int32_t shift = 24; shift >= 0; shift -= 8)
                data += char((bits >> shift) & 0xFF);
        }
    data.resize((data.size() + 2879) / 2880 * 2880, '\0');
    std::ofstream(path, std::ios::binary) << head << data;
}

// Masters loaded by "Master-Dark laden..." and "Master-Flat laden..." from a
// 16-bit FITS and from one of floats are held as planes of samples; the series
// they calibrate is byte for byte the one the same masters give when they are
// held as pixel records (kept so here by making them views on wider arrays,
// which no plane stands for).
TEST_F(ConvertSeriesTest, MastersHeldAsPlanesCalibrateAsTheirPixelRecords) {
    const std::string dark16 = (folder / "dark16.fits").string();
    const std::string flat16 = (folder / "flat16.fits").string();
    const std::string darkFloat = (folder / "darkfloat.fits").string();
    const std::string flatFloat = (folder / "flatfloat.fits").string();
    ASSERT_EQ(WriteFitsImage(dark16, dark, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    ASSERT_EQ(WriteFitsImage(flat16, flat, false, 1, nullptr, FitsWriteOptions{}), nullptr);
    WriteFloatFits(darkFloat, dark, 0.25f);
    WriteFloatFits(flatFloat, flat, 0.5f);
    struct Files {
        const std::string& dark;
        const std::string& flat;
    };
    int32_t round = 0;
    for (const Files files : {Files{dark16, flatFloat}, Files{darkFloat, flat16}}) {
        SCOPED_TRACE(files.dark + " " + files.flat);
        ImageWindow* view = OpenWindow();
        ASSERT_NE(view, nullptr);
        MasterFrame& darkMaster = *view->Master(kMasterDark);
        MasterFrame& flatMaster = *view->Master(kMasterFlat);
        darkMaster.Clear();
        flatMaster.Clear();
        // Without bad pixels, whose question would come with each master.
        view->EnableMaster(kMasterBadPixel, false);
        view->Master(kMasterBadPixel)->Clear();
        const std::vector<std::pair<int32_t, std::string>> loads = {{CM_BV_LOADDARK, files.dark},
                                                                    {CM_BV_LOADFLAT, files.flat}};
        for (const auto& load : loads) {
            const std::string path = load.second;
            const int32_t id = load.first;
            win::SetFileDialogHookForTesting([path](const win::FileDialogRequest&) {
                win::FileDialogResult result;
                result.accepted = true;
                result.names = {path};
                return std::optional<win::FileDialogResult>(result);
            });
            view->Send(win::WM_COMMAND, id, 0);
            QApplication::processEvents();
        }
        win::SetFileDialogHookForTesting({});
        ASSERT_FALSE(darkMaster.IsEmpty());
        ASSERT_FALSE(flatMaster.IsEmpty());
        EXPECT_TRUE(darkMaster.image.IsPlane());
        EXPECT_TRUE(flatMaster.image.IsPlane());
        ASSERT_TRUE(view->Settings().procFlags & kProcDarkSubtraction);
        ASSERT_TRUE(view->Settings().procFlags & kProcFlatField);
        const fs::path planes = folder / ("planes" + std::to_string(round));
        const fs::path records = folder / ("records" + std::to_string(round));
        ++round;
        fs::create_directories(planes);
        fs::create_directories(records);
        Convert(view, planes);
        EXPECT_TRUE(darkMaster.image.IsPlane());
        EXPECT_TRUE(flatMaster.image.IsPlane());

        for (MasterFrame* m : {&darkMaster, &flatMaster}) {
            Arry wide;
            MakePixelArray(wide, kSeriesWidth + 1, kSeriesHeight);
            Arry part;
            part.Copy(wide, kArryShare);
            part.SubRangeN(0, kSeriesWidth, 1, 0);
            const Arry& held = m->image.Records();
            for (int32_t y = 0; y < kSeriesHeight; ++y)
                for (int32_t x = 0; x < kSeriesWidth; ++x)
                    *PixelAt(part, x, y) = *PixelAt(held, x, y);
            m->image = std::move(part);
        }
        Convert(view, records);
        EXPECT_FALSE(darkMaster.image.IsPlane());
        EXPECT_FALSE(flatMaster.image.IsPlane());
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
        for (int32_t k = 0; k < kSeriesFrames; ++k) {
            const std::string name = "light" + std::to_string(k) + ".fits";
            const std::string bytes = ReadWholeFile<std::string>(planes / name);
            ASSERT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(bytes == ReadWholeFile<std::string>(records / name)) << name;
        }
    }
}

// Masters loaded by "Master-Dark laden..." and "Master-Flat laden..." from every
// kind of grey FITS frame, read straight into planes of samples and read through
// their pixel records (as the program read every master before), calibrate the
// series into the same files and are written into the same project (kept in it
// by "zusätzlich auch mit Auswertungen speichern"), byte for byte, with the same
// boxes on the way; also in a window whose bad pixels fill the masters when it
// asks (the reader of master files applies no bad pixels or crop of its own).
TEST_F(ConvertSeriesTest, MastersReadStraightIntoPlanesCalibrateAndSaveAsThroughTheirRecords) {
    struct Window {
        const char* name;
        bool badPixels;
    };
    const std::vector<FitsFixture> fixtures = GreyMasterFixtures();
    int32_t round = 0;
    for (const FitsFixture& fixture : fixtures) {
        for (const Window window : {Window{"plain", false}, Window{"bad pixels", true}}) {
            // The bad pixels once, on the common 16-bit file.
            if (window.badPixels && &fixture != &fixtures.front()) continue;
            SCOPED_TRACE(std::string(fixture.name) + ", " + window.name);
            const fs::path files = folder / ("masters" + std::to_string(round++));
            fs::create_directories(files);
            const std::string darkPath = (files / "dark.fits").string();
            const std::string flatPath = (files / "flat.fits").string();
            WriteFitsFixture(darkPath, fixture, kSeriesWidth, kSeriesHeight,
                             [this](int32_t x, int32_t y) { return PixelAt(dark, x, y)->r; });
            WriteFitsFixture(flatPath, fixture, kSeriesWidth, kSeriesHeight,
                             [this](int32_t x, int32_t y) { return PixelAt(flat, x, y)->r; });
            std::vector<std::string> boxes[2];
            bool planes[2][2] = {};
            for (int32_t road = 0; road < 2; ++road) {
                SetMasterReadingForTesting(road == 0 ? MasterReading::kThroughRecords
                                                     : MasterReading::kPlanesWhereExact);
                driver.ClearBoxes();
                ImageWindow* view = OpenWindow();
                ASSERT_NE(view, nullptr);
                for (int32_t kind : {kMasterDark, kMasterFlat})
                    view->Master(kind)->Clear();
                MasterFrame& bad = *view->Master(kMasterBadPixel);
                if (!window.badPixels) {
                    view->EnableMaster(kMasterBadPixel, false);
                    bad.Clear();
                }
                for (const auto& [id, path] :
                     {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath}}) {
                    // "Soll das neue Master-Flat nach den aktuellen Badpixeldaten
                    // interpoliert werden?" (a dark of this window is taken as
                    // its RAW dark, which is not asked for)
                    if (window.badPixels && id == CM_BV_LOADFLAT) driver.AnswerNextBox(win::IDYES);
                    const FileDialogAnswer answer(path);
                    view->Send(win::WM_COMMAND, id, 0);
                    QApplication::processEvents();
                }
                MasterFrame& darkMaster = *view->Master(kMasterDark);
                MasterFrame& flatMaster = *view->Master(kMasterFlat);
                ASSERT_FALSE(darkMaster.IsEmpty());
                ASSERT_FALSE(flatMaster.IsEmpty());
                planes[road][0] = darkMaster.image.IsPlane();
                planes[road][1] = flatMaster.image.IsPlane();
                view->Send(win::WM_COMMAND, CM_BV_DARKSTOREALSO, 0);
                view->Send(win::WM_COMMAND, CM_BV_FLATSTOREALSO, 0);
                const fs::path out = folder / ("road" + std::to_string(road));
                fs::remove_all(out);
                fs::create_directories(out);
                Convert(view, out);
                // "Bildbearbeitung speichern unter...": the name, then the
                // description as it stands.
                const FileDialogAnswer answer((out / "project.dim").string());
                driver.OnNextModal(
                    [](win::Window& dialog) { win::TestDriver::Click(dialog, win::IDOK); });
                view->Send(win::WM_COMMAND, CM_BV_SAVEDIMAS, 0);
                QApplication::processEvents();
                for (const auto& box : driver.Boxes())
                    boxes[road].push_back(box.caption + ": " + box.text);
            }
            EXPECT_EQ(boxes[0], boxes[1]);
            if (window.badPixels) {
                ASSERT_FALSE(boxes[1].empty());
                EXPECT_NE(boxes[1][0].find("Master-Flat nach den aktuellen Badpixeldaten"),
                          std::string::npos)
                    << boxes[1][0];
            }
            // The plain window holds its grey masters as planes on both roads.
            if (!window.badPixels) {
                EXPECT_TRUE(planes[1][0]);
                EXPECT_TRUE(planes[1][1]);
            }
            EXPECT_EQ(planes[0][0], planes[1][0]);
            EXPECT_EQ(planes[0][1], planes[1][1]);
            for (int32_t k = 0; k < kSeriesFrames; ++k) {
                const std::string name = "light" + std::to_string(k) + ".fits";
                const std::string bytes = ReadWholeFile<std::string>(folder / "road0" / name);
                ASSERT_FALSE(bytes.empty()) << name;
                EXPECT_TRUE(bytes == ReadWholeFile<std::string>(folder / "road1" / name)) << name;
            }
            const std::string project =
                ReadWholeFile<std::string>(folder / "road0" / "project.dim");
            ASSERT_FALSE(project.empty());
            EXPECT_TRUE(project == ReadWholeFile<std::string>(folder / "road1" / "project.dim"));
        }
    }
}

} // namespace
