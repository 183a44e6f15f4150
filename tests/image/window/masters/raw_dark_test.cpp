// A master dark made from camera RAW darks as a RAW frame ("&RAW-Dark
// erzeugen") is subtracted from the light frames' raw data before they are
// decoded ("Dark ist RAW") — in the window, in stacking and in conversion — and
// exactly once: every result equals that of frames from which numpy subtracted
// the dark beforehand, read without a dark.
#include "convert_command.h"
#include "image_window_fixture.h"
#include "stack_memory_reset.h"
#include "crop_and_alignment.h"
#include "image/calib/masters/master_frame.h"
#include "image_window_mouse.h"
#include "shell/client/client_windows.h"

#include "support/shell/window_menus_check.h"
#include "core/strings/new_str.h"
#include "datafiles/xdf_clipboard.h"

#include "core/arrays/arry.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/io/png_file.h"
#include "image/stack/list/image_list.h"
#include "image/stack/list/stack_options.h"
#include "image/window/window_settings.h"
#include "image/window/align/auto_align.h"
#include "image/window/view/image_commands.h"
#include "image/window/align/manual_align.h"
#include "image/window/process/crop_command.h"
#include "image/window/process/pixel_weights.h"
#include "image/window/process/processing_commands.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_options.h"
#include "image/window/files/image_texts.h"
#include "image/window/process/raw_size_command.h"
#include "image/window/stack/stack_command.h"
#include "image/window/stack/stack_options_dialog.h"
#include "platform/qt/app.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "image/window/image_window_codes.h"
#include "image/window/section_operations.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kRawWidth = 64, kRawHeight = 48;

// Check boxes of "Master-Dark erzeugen".
constexpr int kWhiteBalanceBox = 18937, kAutoBlackBox = 18938, kRawDarkBox = 18939,
              kAutoSaturationBox = 18940;

class RawDarkTest : public ImageWindowTest {
protected:
    void SetUp() override {
        ImageWindowTest::SetUp();
        ResetMasterOptionsForTesting();
        ResetRawSizeCompatibilityForTesting();
        folder = fs::temp_directory_path() / ("velquo_rawdark_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ResetMasterOptionsForTesting();
        ResetRawSizeCompatibilityForTesting();
        // The menu command saved its mode: later windows read the default again.
        if (view) SaveImageWindowSettings(*view, kSaveRawCompatibility);
        ResetStackMemory();
        ImageWindowTest::TearDown();
        fs::remove_all(folder);
    }
    // Asked once for the suite: a start of python costs seconds on a busy machine.
    static bool DngToolsPresent() {
        static const bool present =
            std::system("/usr/bin/python3 -c 'import numpy, tifffile' 2>/dev/null") == 0;
        return present;
    }
    static void TearDownTestSuite() {
        if (!Made().empty()) fs::remove_all(Made());
    }
    // Where the files made by python are kept for the whole suite.
    static const fs::path& Made() {
        static const fs::path made =
            fs::temp_directory_path() / ("velquo_rawdark_made_" + std::to_string(::getpid()));
        return made;
    }
    // The files of the set `name`, made by `make` (into the folder it is given)
    // once for the suite, copied into the test's folder; false when they could
    // not be made.
    template <class Make> bool CopyMade(const std::string& name, Make make) {
        const fs::path set = Made() / name;
        if (!fs::exists(set / "complete")) {
            fs::remove_all(set);
            fs::create_directories(set);
            if (!make(set)) return false;
            std::ofstream(set / "complete") << "made\n";
        }
        for (const auto& entry : fs::directory_iterator(set))
            if (entry.path().filename() != "complete")
                fs::copy_file(entry.path(), folder / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        return true;
    }
    // RGGB mosaics as DNG files: light<k> (a sky rising across the frame, k × 40
    // brighter per frame), dark0 and dark1 (the second 2 above the first, their
    // mean a whole number), and diff<k> = light<k> − the mean dark, clipped at 0.
    void WriteFrames() {
        ASSERT_TRUE(CopyMade("frames", [](const fs::path& into) {
            return RunPython(kFramesScript, into.string());
        }));
    }
    // Runs a python script with one argument; true when it ends well.
    static bool RunPython(const char* text, const std::string& argument) {
        const std::string script = (Made() / "script.py").string();
        std::ofstream(script) << text;
        return std::system(("/usr/bin/python3 '" + script + "' '" + argument + "'").c_str()) == 0;
    }
    static constexpr const char* kFramesScript = R"(import sys, numpy as np, tifffile
d = sys.argv[1]
y, x = np.mgrid[0:48, 0:64]
site = np.empty((48, 64), dtype=np.int64)
site[0::2, 0::2] = 30000; site[0::2, 1::2] = 15000
site[1::2, 0::2] = 15000; site[1::2, 1::2] = 6000
dark = 800 + (x * 7 + y * 3) % 50 + 300 * ((x + y) % 2)
dark[10, 20] = 9000  # a hot pixel
def write(name, a):
    tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
            (50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True),
            (33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 65535, True),
            (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
    tifffile.imwrite(d + '/' + name, np.clip(a, 0, 65535).astype(np.uint16),
                     photometric=32803, extratags=tags, subfiletype=0)
write('dark0.dng', dark - 1)
write('dark1.dng', dark + 1)
for k in range(3):
    light = site + 20 * x + 10 * y + 40 * k + dark
    light[30, 40] = 500  # darker than the dark: clipped at 0
    write('light%d.dng' % k, light)
    write('diff%d.dng' % k, np.maximum(light - dark, 0))
)";
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    using ImageWindowClientTest::Choose; // the menus' commands
    // odd.dng: a camera RAW whose active area starts at an odd row and column,
    // 46 x 30 keeping those margins, 45 x 29 in the decoder's even size.
    void WriteOddMarginDng() {
        ASSERT_TRUE(CopyMade("odd", [](const fs::path& into) {
            return RunPython(kOddScript, (into / "odd.dng").string());
        }));
    }
    static constexpr const char* kOddScript = R"(import numpy as np, tifffile, sys
data = (np.arange(48 * 32, dtype=np.uint16) * 3 % 4095).reshape(32, 48)
tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Velquo Test', True),
        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),
        (50829, 'I', 4, (1, 1, 31, 47), True),
        (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
tifffile.imwrite(sys.argv[1], data, photometric=32803, extratags=tags, subfiletype=0)
)";
    // The next file dialog answers with the files.
    static void Choose(std::vector<std::string> names) {
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
    }
    // The file dragged from the desktop onto the window and opened as the light
    // frame ("Als &Light-Frame aufnehmen"): the window shows it as its image,
    // without an image list.
    void Open(ImageWindow& target, const std::string& path) {
        driver.OnNextModal([](win::Window& dialog) { win::TestDriver::Click(dialog, 19262); });
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        QWidget* w = target.AsWindow().Widget();
        const QPoint at = w->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        Settle();
    }
    // A new image window as the client's command makes it.
    ImageWindow& NewWindow() {
        BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        EXPECT_NE(frame, nullptr);
        client->Windows().ActivateWindow(frame);
        Settle();
        return *frame->View();
    }
    // The master dark from dark0 and dark1 through "Master-Dark erzeugen"; the
    // dialog's boxes are checked as it opens, then `action` acts in it.
    void MakeMasterDark(ImageWindow& target, std::function<void(win::Window&)> action) {
        Choose({Path("dark0.dng"), Path("dark1.dng")});
        driver.OnNextModal(std::move(action));
        target.Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
        Settle();
        win::SetFileDialogHookForTesting({});
    }
    // The list of the light frames, all marked, the first the master.
    static void ListFrames(ImageWindow& target, const std::string& prefix,
                           const RawDarkTest& self) {
        std::string names;
        for (int k = 0; k < 3; ++k)
            names += self.Path(prefix + std::to_string(k) + ".dng") + '\0';
        names += '\0';
        ImageList& list = target.List();
        list.AddFromBuffer(names.data(), 3);
        for (uint32_t s = 0; s < list.Count(); ++s) {
            list.Entry(s)->SetMarked(true);
            list.Entry(s)->deviation = 256; // aligned, unshifted
        }
        list.master = 0;
    }
    // "Bilder add&ieren (stacken)..." with the list's options; the result window.
    ImageWindow* Stack(ImageWindow& source, bool doubled = false) {
        driver.OnNextModal([doubled](win::Window& w) {
            // "2x": the frame-by-frame job; else the combined mean.
            if (doubled) win::TestDriver::Click(w, kStackScalingGroup + 2);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        source.Send(win::WM_COMMAND, CM_BV_STACK, 0);
        for (int i = 0; i < 200000 && !source.Frame()->IsWindowEnabled(); ++i)
            win::App::Instance().PumpWaitingMessages();
        Settle();
        return imagetest::WindowAfter(*client, &source);
    }
    // "Bilder ko&nvertieren (kalibrieren)..." of the list's frames as FITS into
    // the folder; the written frames.
    std::vector<Arry> Convert(ImageWindow& source, const std::string& into) {
        const fs::path out = folder / into;
        fs::create_directories(out);
        convertcommand::Run(driver, source, out);
        Settle();
        std::vector<std::string> names;
        for (const auto& file : fs::directory_iterator(out))
            names.push_back(file.path().string());
        std::sort(names.begin(), names.end());
        std::vector<Arry> frames;
        for (const std::string& name : names) {
            ImageFileIter reader(nullptr, nullptr);
            if (!reader.Load(name.c_str(), 0, true, 1) || !reader.GetArray()) continue;
            frames.emplace_back();
            frames.back().Copy(*reader.GetArray(), 0);
        }
        return frames;
    }

    fs::path folder;
    win::TestDriver driver;
};

// Words of two pixel arrays that differ (all three channels), -1 for other sizes.
int32_t Differing(const Arry& a, const Arry& b) {
    if (a.NumDims() != 2 || b.NumDims() != 2 || a.DimSize(0) != b.DimSize(0) ||
        a.DimSize(1) != b.DimSize(1))
        return -1;
    int32_t n = 0;
    for (int32_t y = 0; y < a.DimSize(1); ++y)
        for (int32_t x = 0; x < a.DimSize(0); ++x)
            for (int32_t c = 0; c < 3; ++c)
                if (PixelAt(a, x, y)->Word(c) != PixelAt(b, x, y)->Word(c)) ++n;
    return n;
}

// The image as the window's settings compute it ("Ergebnisbild erzeugen"):
// the display's corrections included.
Arry Computed(ImageWindow& view) {
    Arry image;
    EXPECT_TRUE(ComputeResultImage(view, image));
    return image;
}

// The dark dialog offers the RAW dark for camera RAW darks, checked the first
// time with the camera's white balance, auto-black and auto-saturation off; the
// master is the mosaic of the darks' mean, marked RAW, named so, and "Dark ist
// RAW" is set. The image on display is read again with the dark subtracted from
// its raw data before the superpixel decoding: it equals the frame numpy
// corrected, decoded alike; the computed image takes no dark a second time.
TEST_F(RawDarkTest, ARawMasterDarkIsSubtractedOnceBeforeDecoding) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    // Superpixels, and the mosaic kept (where the dark would fit after decoding too).
    for (const uint16_t decoding : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(decoding);
        ResetMasterOptionsForTesting();
        ImageWindow& window = NewWindow();
        window.Settings().decoding = decoding;
        Open(window, Path("light0.dng"));
        ASSERT_TRUE(window.HasLoadedImage())
            << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
        ASSERT_EQ(window.LoadedImage().DimSize(0), decoding ? kRawWidth / 2 : kRawWidth);
        EXPECT_FALSE(window.IsRawMarked());

        MakeMasterDark(window, [](win::Window& w) {
            auto& dialog = static_cast<win::Dialog&>(w);
            EXPECT_TRUE(dialog.ChildWithId(kRawDarkBox)->IsWindowEnabled());
            EXPECT_EQ(dialog.IsDlgButtonChecked(kRawDarkBox), win::BST_CHECKED);
            EXPECT_EQ(dialog.IsDlgButtonChecked(kWhiteBalanceBox), win::BST_UNCHECKED);
            EXPECT_EQ(dialog.IsDlgButtonChecked(kAutoBlackBox), win::BST_UNCHECKED);
            EXPECT_EQ(dialog.IsDlgButtonChecked(kAutoSaturationBox), win::BST_UNCHECKED);
            win::TestDriver::PressKey(dialog, Qt::Key_Return);
        });
        const MasterFrame& dark = *window.Master(kMasterDark);
        ASSERT_FALSE(dark.IsEmpty()) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
        EXPECT_EQ(dark.image.DimSize(0), kRawWidth);
        EXPECT_EQ(dark.image.DimSize(1), kRawHeight);
        EXPECT_NE(dark.flags & kMasterRaw, 0u);
        EXPECT_NE(std::string(dark.name.Text()).find(" RAW"), std::string::npos)
            << dark.name.Text();
        EXPECT_NE(window.Settings().rawFlags & kRawDarkIsRaw, 0);
        EXPECT_NE(window.Settings().procFlags & kProcDarkSubtraction, 0);
        // The mosaic of the darks' mean at the hot pixel (row 10 from the top).
        EXPECT_EQ(PixelAt(dark.image, 20, kRawHeight - 1 - 10)->r, 9000);
        EXPECT_TRUE(window.IsRawMarked()) << "read again with the RAW dark";

        ImageWindow& reference = NewWindow();
        reference.Settings().decoding = decoding;
        Open(reference, Path("diff0.dng"));
        ASSERT_TRUE(reference.HasLoadedImage());
        EXPECT_EQ(Differing(window.LoadedImage(), reference.LoadedImage()), 0);
        EXPECT_EQ(Differing(Computed(window), Computed(reference)), 0);
    }
}

// Stacking and conversion of the light frames with the RAW dark equal those of
// the frames numpy corrected: each frame's reader subtracts the dark once, and
// the stack adds no dark after decoding.
TEST_F(RawDarkTest, StackedFramesTakeTheRawDarkOnce) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    for (const uint16_t decoding : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(decoding);
        ImageWindow& window = NewWindow();
        window.Settings().decoding = decoding;
        Open(window, Path("light0.dng"));
        ASSERT_TRUE(window.HasLoadedImage());
        MakeMasterDark(
            window, [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
        ASSERT_TRUE(window.IsRawMarked());
        ListFrames(window, "light", *this);
        ImageWindow* stacked = Stack(window);
        ASSERT_NE(stacked, nullptr) << (driver.Boxes().empty() ? "" : driver.Boxes().back().text);
        ImageWindow* doubled = Stack(window, true);
        ASSERT_NE(doubled, nullptr);
        const std::vector<Arry> converted = Convert(window, "converted" + std::to_string(decoding));

        ImageWindow& reference = NewWindow();
        reference.Settings().decoding = decoding;
        Open(reference, Path("diff0.dng"));
        ListFrames(reference, "diff", *this);
        ImageWindow* expected = Stack(reference);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(Differing(stacked->LocalImage(), expected->LocalImage()), 0);
        ImageWindow* expectedDoubled = Stack(reference, true);
        ASSERT_NE(expectedDoubled, nullptr);
        EXPECT_EQ(Differing(doubled->LocalImage(), expectedDoubled->LocalImage()), 0);
        const std::vector<Arry> plain = Convert(reference, "plain" + std::to_string(decoding));
        ASSERT_EQ(converted.size(), 3u);
        ASSERT_EQ(plain.size(), 3u);
        // In the order of their names (light<k>, diff<k>).
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(Differing(converted[k], plain[k]), 0) << k;
    }
}

// A frame whose list entry keeps it from calibration (a Bayer frame without
// the correction flag) is read without the RAW dark, in the combined mean and
// in the frame-by-frame job: the stack equals that of the corrected frames with
// that one frame as it is.
TEST_F(RawDarkTest, AFrameNotToBeCalibratedTakesNoRawDark) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    const auto list = [this](ImageWindow& target, const std::vector<std::string>& names) {
        std::string buffer;
        for (const std::string& name : names)
            buffer += Path(name) + '\0';
        buffer += '\0';
        ImageList& l = target.List();
        l.AddFromBuffer(buffer.data(), uint32_t(names.size()));
        for (uint32_t s = 0; s < l.Count(); ++s) {
            l.Entry(s)->SetMarked(true);
            l.Entry(s)->deviation = 256;
        }
        l.master = 0;
        // A Bayer frame with its own phase, not to be calibrated.
        l.Entry(1)->format = 0x3;
    };
    ImageWindow& window = NewWindow();
    window.Settings().decoding = 1;
    Open(window, Path("light0.dng"));
    MakeMasterDark(window,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(window.IsRawMarked());
    list(window, {"light0.dng", "light1.dng", "light2.dng"});
    ImageWindow* stacked = Stack(window);
    ASSERT_NE(stacked, nullptr) << (driver.Boxes().empty() ? "" : driver.Boxes().back().text);
    ImageWindow* doubled = Stack(window, true);
    ASSERT_NE(doubled, nullptr);

    ImageWindow& reference = NewWindow();
    reference.Settings().decoding = 1;
    Open(reference, Path("diff0.dng"));
    list(reference, {"diff0.dng", "light1.dng", "diff2.dng"});
    ImageWindow* expected = Stack(reference);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(Differing(stacked->LocalImage(), expected->LocalImage()), 0);
    ImageWindow* expectedDoubled = Stack(reference, true);
    ASSERT_NE(expectedDoubled, nullptr);
    EXPECT_EQ(Differing(doubled->LocalImage(), expectedDoubled->LocalImage()), 0);
}

// The frames' size must be the dark's: a frame of another size stops the stack
// with the correction's message instead of being added without the dark.
TEST_F(RawDarkTest, AFrameTheRawDarkDoesNotFitStopsTheStack) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    // A frame of another size in the list.
    {
        std::ofstream(Path("small.py")) << "import numpy as np, tifffile\n"
                                           "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), "
                                           "(33421, 'H', 2, (2, 2), True), "
                                           "(33422, 'B', 4, (0, 1, 1, 2), True), "
                                           "(50708, 's', 0, 'Velquo Test', True)]\n"
                                           "tifffile.imwrite('"
                                        << Path("light2.dng")
                                        << "', np.full((24, 32), 5000, dtype=np.uint16), "
                                           "photometric=32803, extratags=tags, subfiletype=0)\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + Path("small.py") + "'").c_str()), 0);
    }
    ListFrames(*view, "light", *this);
    driver.AnswerNextBox(win::IDOK);
    EXPECT_EQ(Stack(*view), nullptr);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_NE(driver.Boxes().back().text.find("Die Bildgröße passt nicht zum Korrekturbild!"),
              std::string::npos)
        << driver.Boxes().back().text;
}

// A dark of the sensor's size taken over from the image on display (a mosaic
// read without decoding) and a frame then shown in superpixels: "Ergebnisbild
// erzeugen" fits the dark first. With "Dark ist RAW" it is marked RAW and left
// to the reader without a question; without it the window asks to decode it,
// offers to save it first, and decodes it by superpixels to the image's size.
TEST_F(RawDarkTest, ASensorSizedDarkIsKeptRawOrDecodedBySuperpixels) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    for (const bool rawDark : {true, false}) {
        SCOPED_TRACE(rawDark);
        ImageWindow& window = NewWindow();
        ImageSettings& s = window.Settings();
        s.decoding = 0;
        if (!rawDark) s.rawFlags &= uint16_t(~kRawDarkIsRaw);
        Open(window, Path("dark0.dng"));
        ASSERT_EQ(window.LoadedImage().DimSize(0), kRawWidth);
        // "Master-Dark aus aktuellen Bildern": the image itself.
        driver.AnswerNextBox(win::IDYES);
        window.Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
        Settle();
        const MasterFrame& dark = *window.Master(kMasterDark);
        ASSERT_EQ(dark.image.DimSize(0), kRawWidth);
        EXPECT_EQ(dark.flags & kMasterRaw, 0u);
        s.decoding = 1;
        Open(window, Path("light0.dng"));
        ASSERT_EQ(window.LoadedImage().DimSize(0), kRawWidth / 2);
        const size_t boxes = driver.Boxes().size();
        if (!rawDark) {
            driver.AnswerNextBox(win::IDYES); // decode now
            driver.AnswerNextBox(win::IDNO);  // without saving it first
            driver.OnNextModal(
                [](win::Window& ask) { win::TestDriver::PressKey(ask, Qt::Key_Return); });
        }
        driver.AnswerNextBox(win::IDCANCEL); // no result window
        window.Send(win::WM_COMMAND, CM_BV_RESULTIMAGE, 0);
        Settle();
        if (rawDark) {
            ASSERT_EQ(driver.Boxes().size(), boxes + 1);
            EXPECT_EQ(driver.Boxes().back().text, "Ergebnis in einem neuen Fenster anzeigen?");
            EXPECT_EQ(dark.image.DimSize(0), kRawWidth);
            EXPECT_NE(dark.flags & kMasterRaw, 0u);
            continue;
        }
        ASSERT_EQ(driver.Boxes().size(), boxes + 3);
        const auto& question = driver.Boxes()[boxes];
        EXPECT_EQ(question.caption, "Fehler mit dem Master-Dark");
        EXPECT_NE(question.text.find("Das Master-Dark scheint ein RAW-Bild zu einer 2x2 "
                                     "Superpixel Dekodierung zu sein."),
                  std::string::npos)
            << question.text;
        EXPECT_EQ(driver.Boxes()[boxes + 1].caption, "2x2 Superpixel Dekodierung des Master-Dark");
        EXPECT_EQ(driver.Boxes()[boxes + 1].text,
                  "Soll das Master-Dark vor der Konvertierung noch gesichert werden?");
        EXPECT_EQ(dark.image.DimSize(0), kRawWidth / 2);
        EXPECT_EQ(dark.image.DimSize(1), kRawHeight / 2);
        EXPECT_EQ(dark.flags & kMasterRaw, 0u);
        EXPECT_NE(s.procFlags & kProcDarkSubtraction, 0);
    }
}

// A dark made of sensor-sized frames while the settings decode by superpixels:
// the question offers to save it before it is decoded (Ja), decodes it at once
// (Nein), or leaves the dark unused and undecoded (Abbrechen).
TEST_F(RawDarkTest, ASensorSizedDarkUnderSuperpixelsIsDecodedAfterTheQuestion) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    for (const int answer : {win::IDNO, win::IDCANCEL}) {
        SCOPED_TRACE(answer);
        ImageWindow& window = NewWindow();
        ImageSettings& s = window.Settings();
        s.decoding = 0;
        s.rawFlags &= uint16_t(~kRawDarkIsRaw);
        Open(window, Path("dark0.dng"));
        ASSERT_EQ(window.LoadedImage().DimSize(0), kRawWidth);
        s.decoding = 1; // superpixels from now on
        const size_t boxes = driver.Boxes().size();
        driver.AnswerNextBox(win::IDNO); // computed, not taken as it is
        driver.OnNextModal([](win::Window& options) {
            // Not as a RAW dark.
            if (static_cast<win::Dialog&>(options).IsDlgButtonChecked(kRawDarkBox) ==
                win::BST_CHECKED)
                win::TestDriver::Click(options, kRawDarkBox);
            win::TestDriver::PressKey(options, Qt::Key_Return);
        });
        driver.AnswerNextBox(answer);
        if (answer == win::IDNO)
            driver.OnNextModal(
                [](win::Window& ask) { win::TestDriver::PressKey(ask, Qt::Key_Return); });
        window.Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
        Settle();
        ASSERT_EQ(driver.Boxes().size(), boxes + 2) << AllBoxTexts(driver);
        const auto& question = driver.Boxes()[boxes + 1];
        EXPECT_EQ(question.text, "Soll das Master-Dark vor der Dekodierung noch gesichert werden?");
        EXPECT_EQ(question.caption, "2x2 Superpixel Dekodierung des Master-Dark:");
        const MasterFrame& dark = *window.Master(kMasterDark);
        if (answer == win::IDNO) {
            EXPECT_EQ(dark.image.DimSize(0), kRawWidth / 2);
            EXPECT_EQ(dark.image.DimSize(1), kRawHeight / 2);
            EXPECT_NE(s.procFlags & kProcDarkSubtraction, 0);
        } else {
            EXPECT_EQ(dark.image.DimSize(0), kRawWidth);
            EXPECT_EQ(s.procFlags & kProcDarkSubtraction, 0);
            EXPECT_EQ(s.rawFlags & kRawDarkIsRaw, 0);
        }
    }
}

// "&Kompatibilität mit früheren RAW-Bildgrößen": a camera RAW whose active area
// starts at an odd row and column keeps those margins (46 x 30) while the setting
// is on; switched off and taken for the window (Ja) it is read again in the
// decoder's even size (45 x 29). Toggled twice without Ja the window keeps its
// own mode while the program-wide setting comes back; the entry is checked with
// the setting.
TEST_F(RawDarkTest, TheRawSizeCompatibilityRereadsTheCameraFile) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteOddMarginDng();
    const auto checked = [&](ImageWindow& v) {
        win::CommandEnabler ce;
        ce.id = CM_BV_RAWSIZECOMPAT;
        v.AsWindow().EvCommandEnable(ce);
        return ce.checked;
    };
    Open(*view, Path("odd.dng"));
    ASSERT_TRUE(view->HasLoadedImage());
    EXPECT_EQ(view->LoadedImage().DimSize(0), 46);
    EXPECT_EQ(view->LoadedImage().DimSize(1), 30);
    EXPECT_EQ(checked(*view), 1);

    driver.AnswerNextBox(win::IDYES);
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_RAWSIZECOMPAT));
    Settle();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Kompatibilität mit früheren RAW-Bildgrößen");
    EXPECT_EQ(view->LoadedImage().DimSize(0), 45);
    EXPECT_EQ(view->LoadedImage().DimSize(1), 29);
    EXPECT_FALSE(view->List().rawSizeCompat);
    EXPECT_EQ(checked(*view), 0);

    // On again, not taken for this window; off again asks nothing.
    driver.AnswerNextBox(win::IDNO);
    view->Send(win::WM_COMMAND, CM_BV_RAWSIZECOMPAT, 0);
    Settle();
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(checked(*view), 1);
    EXPECT_FALSE(view->List().rawSizeCompat);
    EXPECT_EQ(view->LoadedImage().DimSize(0), 45);
    view->Send(win::WM_COMMAND, CM_BV_RAWSIZECOMPAT, 0);
    Settle();
    EXPECT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(checked(*view), 0);
    // A new window takes the program-wide setting.
    EXPECT_FALSE(NewWindow().List().rawSizeCompat);
}

// "Dunkelabzug" switched off in "Einstellungen: Format + Vorschau" while the
// image was read with the RAW dark: the camera file is read again without it
// (equal to the plain frame); Cancel reads it with the dark again.
TEST_F(RawDarkTest, SwitchingTheDarkOffReadsTheFrameAgainWithoutIt) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    ImageWindow& plain = NewWindow();
    plain.Settings().decoding = 1;
    Open(plain, Path("light0.dng"));
    client->Windows().ActivateWindow(image);
    Settle();
    driver.OnNextModal([&](win::Window& dialog) {
        win::TestDriver::Click(dialog, 18572); // "Dunkelabzug"
        Settle();
        EXPECT_FALSE(view->IsRawMarked());
        EXPECT_EQ(Differing(view->LoadedImage(), plain.LoadedImage()), 0);
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_E, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    EXPECT_NE(view->Settings().procFlags & kProcDarkSubtraction, 0);
    EXPECT_TRUE(view->IsRawMarked());
}

// Strg+D switches a RAW dark off and on: the frame is read again without it and
// with it; "Master-Dark löschen" reads it again without it as well.
TEST_F(RawDarkTest, CtrlDAndRemovingTheRawDarkReadTheFrameAgain) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    Arry withDark;
    withDark.Copy(view->LoadedImage(), 0);
    ImageWindow& plain = NewWindow();
    plain.Settings().decoding = 1;
    Open(plain, Path("light0.dng"));
    client->Windows().ActivateWindow(image);
    Settle();
    const auto ctrlD = [&] {
        view->AsWindow().Widget()->setFocus();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_D, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
    };
    ctrlD();
    EXPECT_EQ(view->Settings().procFlags & kProcDarkSubtraction, 0);
    EXPECT_FALSE(view->IsRawMarked());
    EXPECT_EQ(Differing(view->LoadedImage(), plain.LoadedImage()), 0);
    EXPECT_EQ(Differing(Computed(*view), Computed(plain)), 0);
    ctrlD();
    EXPECT_TRUE(view->IsRawMarked());
    EXPECT_EQ(Differing(view->LoadedImage(), withDark), 0);
    view->Send(win::WM_COMMAND, CM_BV_REMOVEDARK, 0);
    Settle();
    EXPECT_FALSE(view->IsRawMarked());
    EXPECT_EQ(Differing(view->LoadedImage(), plain.LoadedImage()), 0);
}

// Adding decoded darks to the RAW master dark asks whether the two kinds go
// together: Abbrechen keeps the dialog open with its entries, Nein overwrites
// the RAW dark with the new one.
TEST_F(RawDarkTest, AddingADecodedDarkToARawDarkAsks) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    int opened = 0;
    driver.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        ++opened;
        // "Grenzwerte auf das Dunkelbildniveau beziehen": not for a dark
        // subtracted from the raw data.
        EXPECT_FALSE(dialog.ChildWithId(18935)->IsWindowEnabled());
        if (dialog.IsDlgButtonChecked(kRawDarkBox) == win::BST_CHECKED)
            win::TestDriver::Click(dialog, kRawDarkBox);
        driver.AnswerNextBox(win::IDCANCEL); // back to the dialog
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.IsWindowVisible());
        EXPECT_EQ(dialog.IsDlgButtonChecked(kRawDarkBox), win::BST_UNCHECKED);
        driver.AnswerNextBox(win::IDNO); // overwrite
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    Choose({Path("dark0.dng"), Path("dark1.dng")});
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECTADD, 0);
    Settle();
    win::SetFileDialogHookForTesting({});
    EXPECT_EQ(opened, 1);
    ASSERT_GE(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Dark-Berechnung:");
    EXPECT_NE(driver.Boxes()[0].text.find("vom Typ (-/Raw) nicht zusammenzupassen!"),
              std::string::npos);
    const MasterFrame& dark = *view->Master(kMasterDark);
    EXPECT_EQ(dark.image.DimSize(0), kRawWidth / 2) << "the decoded darks";
    EXPECT_EQ(dark.flags & kMasterRaw, 0u);
    EXPECT_EQ(dark.weight, 2);
    EXPECT_EQ(view->Settings().rawFlags & kRawDarkIsRaw, 0);
    EXPECT_FALSE(view->IsRawMarked()) << "read again without the RAW dark";
}

// A hot-pixel image from decoded frames added into a RAW dark (the mosaic
// shown undecoded, so the sizes agree) asks whether the kinds go together; No
// keeps the dialog open, Escape leaves the dark as it was.
TEST_F(RawDarkTest, AHotPixelImageOfAnotherKindThanTheDarkAsks) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 0;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    const std::string name = view->Master(kMasterDark)->name.Text();
    driver.OnNextModal([&](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        constexpr int kAddIntoDark = 18959, kRawHotBox = 18965;
        if (dialog.IsDlgButtonChecked(kAddIntoDark) != win::BST_CHECKED)
            win::TestDriver::Click(dialog, kAddIntoDark);
        if (dialog.IsDlgButtonChecked(kRawHotBox) == win::BST_CHECKED)
            win::TestDriver::Click(dialog, kRawHotBox);
        driver.AnswerNextBox(win::IDNO);
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.IsWindowVisible());
        win::TestDriver::PressKey(dialog, Qt::Key_Escape);
    });
    Choose({Path("dark0.dng")});
    view->Send(win::WM_COMMAND, CM_BV_HOTSELECT, 0);
    Settle();
    win::SetFileDialogHookForTesting({});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Hotpixel-Berechnung:");
    EXPECT_NE(driver.Boxes()[0].text.find("vom Typ (Raw) nicht zusammenzupassen!"),
              std::string::npos);
    EXPECT_EQ(std::string(view->Master(kMasterDark)->name.Text()), name);
}

// "Bild-Info kopieren" of a list's master read in superpixels names the size the
// camera file has before decoding.
TEST_F(RawDarkTest, TheImageInfoNamesTheRawSize) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    ListFrames(*view, "light", *this);
    view->List().active = true;
    ASSERT_TRUE(menucheck::Choose(*frame, CM_BV_COPYIMAGEINFO));
    Settle();
    NewStr copied;
    ASSERT_EQ(GetClipboardText(view->GetHandle(), copied), nullptr);
    const std::string text = copied.Text() ? copied.Text() : "";
    EXPECT_NE(text.find("Größe (Master):\t32 x 24 Pixel (Raw: 64 x 48)"), std::string::npos)
        << text;
}

// A grey dark pasted into a window that shows a colour picture is taken for a
// RAW frame at first; the window asks whether it is a grey frame instead: Ja
// keeps it as a monochrome dark (and clears "Dark ist RAW"), Nein switches the
// dark off.
TEST_F(RawDarkTest, AGreyRawDarkForAColourPictureAsksOnce) {
    Arry grey, colour;
    MakePixelArray(grey, 16, 12);
    MakePixelArray(colour, 16, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            *PixelAt(grey, x, y) = MakeRGB16(500, 500, 500);
            *PixelAt(colour, x, y) = MakeRGB16(uint16_t(9000 + x), 7000, uint16_t(3000 + y));
        }
    ASSERT_EQ(WritePngFile(Path("grey.png"), grey, true, false, true), nullptr);
    ASSERT_EQ(WritePngFile(Path("colour.png"), colour, true, false, false), nullptr);
    // The grey picture as the master dark, on the clipboard.
    Open(*view, Path("grey.png"));
    driver.AnswerNextBox(win::IDYES);
    view->Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
    Settle();
    ASSERT_FALSE(view->Master(kMasterDark)->IsEmpty());
    view->Send(win::WM_COMMAND, 18291, 0); // "Master-Dark &kopieren"
    Settle();
    for (const int answer : {win::IDYES, win::IDNO}) {
        SCOPED_TRACE(answer);
        ImageWindow& window = NewWindow();
        Open(window, Path("colour.png"));
        const size_t boxes = driver.Boxes().size();
        driver.AnswerNextBox(answer);
        window.Send(win::WM_COMMAND, 18289, 0); // "Master-Dark &einfügen"
        Settle();
        ASSERT_EQ(driver.Boxes().size(), boxes + 1);
        EXPECT_EQ(driver.Boxes().back().caption, "Achtung:");
        EXPECT_EQ(
            driver.Boxes().back().text.rfind("Das Master-Dark wurde als RAW-Bild eingestuft", 0),
            0u);
        const MasterFrame& dark = *window.Master(kMasterDark);
        const ImageSettings& s = window.Settings();
        if (answer == win::IDYES) {
            EXPECT_EQ(dark.flags & kMasterRaw, 0u);
            EXPECT_EQ(s.rawFlags & kRawDarkIsRaw, 0);
            EXPECT_NE(s.procFlags & kProcDarkSubtraction, 0);
        } else {
            EXPECT_EQ(s.procFlags & kProcDarkSubtraction, 0);
        }
        // Asked once: a second check of the dark asks nothing.
        Arry result;
        ComputeResultImage(window, result);
        EXPECT_EQ(driver.Boxes().size(), boxes + 1);
    }
}

// Darks of a sensor read as a Bayer mosaic that are not camera files: the dark
// dialog edits the black level in the offset's place ("Bias (16 Bit)"), and the
// RAW dark's name gives it.
TEST_F(RawDarkTest, SensorMosaicDarksEditTheBiasInTheDarkDialog) {
    Arry grey;
    MakePixelArray(grey, 16, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            *PixelAt(grey, x, y) =
                MakeRGB16(uint16_t(600 + x), uint16_t(600 + x), uint16_t(600 + x));
    ASSERT_EQ(WritePngFile(Path("sensor0.png"), grey, true, false, true), nullptr);
    ImageSettings& s = view->Settings();
    s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer | (2 << kFormatMatrixShift));
    s.procFlags |= kProcMaskGiven;
    s.decoding = 0;
    Open(*view, Path("sensor0.png"));
    ASSERT_TRUE(view->IsRawData());
    Choose({Path("sensor0.png")});
    driver.OnNextModal([](win::Window& w) {
        auto& dialog = static_cast<win::Dialog&>(w);
        EXPECT_EQ(dialog.GetDlgItemText(18932), "Bias  \n(16 Bit)");
        EXPECT_TRUE(dialog.ChildWithId(18928)->IsWindowEnabled());
        EXPECT_TRUE(dialog.ChildWithId(kRawDarkBox)->IsWindowEnabled());
        EXPECT_FALSE(dialog.ChildWithId(kAutoBlackBox)->IsWindowEnabled());
        win::TestDriver::Focus(dialog, 18928);
        win::TestDriver::TypeText(dialog, 18928, "100");
        win::TestDriver::PressKey(dialog, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    Settle();
    win::SetFileDialogHookForTesting({});
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_NE(dark.flags & kMasterRaw, 0u);
    EXPECT_NE(std::string(dark.name.Text()).find("bias=100)"), std::string::npos)
        << dark.name.Text();
}

} // namespace

namespace {

// Star fields as RGGB camera RAWs of 640 x 480 (320 x 240 in superpixels): the
// same stars shifted per frame over a sky, on a dark with a slope, a
// checkerboard and hot pixels. lightstar<k> carries the dark, diffstar<k> is
// the same frame without it; dark0 and dark1 lie 1 below and above the dark.
class RawDarkAlignTest : public RawDarkTest {
protected:
    void WriteStarFrames() {
        const std::string script = (folder / "stars.py").string();
        std::ofstream(script) << R"(import sys, numpy as np, tifffile
d = sys.argv[1]
h, w = 480, 640
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
rng = np.random.default_rng(2026)
stars = [(rng.uniform(60, w - 60), rng.uniform(60, h - 60), rng.uniform(4000, 30000))
         for _ in range(45)]
xi, yi = x.astype(int), y.astype(int)
dark = 800 + (3 * xi) // 5 + (3 * yi) // 10 + 300 * ((xi + yi) % 2)  # whole numbers
for k in range(80):
    dark[int(rng.integers(2, h - 2)), int(rng.integers(2, w - 2))] = 9000
def write(name, a):
    tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
            (50708, 's', 0, 'Velquo Test', True), (33421, 'H', 2, (2, 2), True),
            (33422, 'B', 4, (0, 1, 1, 2), True), (50717, 'I', 1, 65535, True),
            (271, 's', 0, 'Velquo', True), (272, 's', 0, 'Test', True)]
    tifffile.imwrite(d + '/' + name, np.clip(np.round(a), 0, 65535).astype(np.uint16),
                     photometric=32803, extratags=tags, subfiletype=0)
write('dark0.dng', dark - 1)
write('dark1.dng', dark + 1)
for k, (dx, dy) in enumerate([(0, 0), (6.4, -4.2), (-3.8, 5.6)]):
    sky = np.full((h, w), 1000.0) + rng.normal(0, 6, (h, w))
    for sx, sy, a in stars:
        sky += a * np.exp(-((x - sx - dx) ** 2 + (y - sy - dy) ** 2) / (2 * 2.8 ** 2))
    sky = np.round(sky)
    write('lightstar%d.dng' % k, sky + dark)
    write('diffstar%d.dng' % k, sky)
)";
        ASSERT_EQ(
            std::system(("/usr/bin/python3 '" + script + "' '" + folder.string() + "'").c_str()),
            0);
    }
    // A window in superpixels showing the first frame of `prefix` with the three
    // frames in its list (the first the master, none aligned yet); with `dark`
    // the master dark of dark0 and dark1 is made as a RAW dark first.
    ImageWindow& FramesWindow(const std::string& prefix, bool dark) {
        ImageWindow& window = NewWindow();
        window.Settings().decoding = 1;
        Open(window, Path(prefix + "0.dng"));
        EXPECT_TRUE(window.HasLoadedImage());
        if (dark) {
            MakeMasterDark(window, [](win::Window& dialog) {
                win::TestDriver::PressKey(dialog, Qt::Key_Return);
            });
            EXPECT_TRUE(window.IsRawMarked());
        }
        std::string names;
        for (int k = 0; k < 3; ++k)
            names += Path(prefix + std::to_string(k) + ".dng") + '\0';
        names += '\0';
        ImageList& list = window.List();
        list.AddFromBuffer(names.data(), 3);
        list.master = 0;
        list.active = true;
        // The master's size, as showing it from the list stores it.
        list.Entry(0)->width = uint16_t(window.LoadedImage().DimSize(0));
        list.Entry(0)->height = uint16_t(window.LoadedImage().DimSize(1));
        return window;
    }
};

// "Bilder &ausrichten..." reads the frames with the RAW dark, as the
// window reads its own: the alignment of the camera frames equals, value for
// value, that of the frames from which numpy took the dark. Read without the
// dark, the slope and the hot pixels would move the stars' centres.
TEST_F(RawDarkAlignTest, TheAlignmentReadsTheFramesWithTheRawDark) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteStarFrames();
    std::vector<ImageListEntry> results[2];
    std::string logs[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ImageWindow& window = FramesWindow(run == 0 ? "lightstar" : "diffstar", run == 0);
        bool shown = false;
        std::string& log = logs[run];
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        driver.OnNextModal([&](win::Window& w) {
            shown = true;
            log = w.GetWindowText() + ": " + static_cast<win::Dialog&>(w).GetDlgItemText(15438);
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        ASSERT_TRUE(Choose(window, CM_BV_AUTOALIGN)) << AllBoxTexts(driver);
        for (int i = 0; i < 400000 && !shown; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(shown) << AllBoxTexts(driver);
        EXPECT_EQ(log.find("Ausrichtungs-Ergebnis"), 0u) << log;
        for (uint32_t s = 1; s < 3; ++s)
            results[run].push_back(*window.List().Entry(s));
    }
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(logs[1]);
        SCOPED_TRACE(k);
        const ImageListEntry& a = results[0][k];
        const ImageListEntry& b = results[1][k];
        EXPECT_TRUE(b.IsAligned());
        EXPECT_GE(b.stars, 10);
        EXPECT_GT(std::abs(b.shiftX) + std::abs(b.shiftY), 256.0f);
        ExpectSameAlignment(a, b);
    }
}

// "Bilder &manuell ausrichten..." shows each frame as read with the RAW
// dark: the frame's picture and its search result equal those of the frame
// without the dark.
TEST_F(RawDarkAlignTest, TheManualAlignmentShowsTheFramesWithTheRawDark) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteStarFrames();
    QImage pictures[2];
    std::string offsets[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ImageWindow& window = FramesWindow(run == 0 ? "lightstar" : "diffstar", run == 0);
        ImageList& list = window.List();
        list.sections[0].x = AxisRange{60, 160, 1};
        list.sections[0].y = AxisRange{50, 120, 1};
        driver.OnNextModal([&](win::Window& w) {
            auto& dialog = static_cast<win::Dialog&>(w);
            offsets[run] = dialog.GetDlgItemText(19404);
            pictures[run] =
                dialog.GetDlgItem(kManualAlignFirstPicture + 2)->Widget()->grab().toImage();
            win::TestDriver::Click(dialog, 19490);
        });
        ASSERT_TRUE(Choose(window, CM_BV_MANUALALIGN)) << AllBoxTexts(driver);
        ASSERT_FALSE(pictures[run].isNull()) << AllBoxTexts(driver);
    }
    EXPECT_EQ(offsets[0], offsets[1]);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    int32_t differing = 0;
    for (int y = 0; y < pictures[0].height(); ++y)
        for (int x = 0; x < pictures[0].width(); ++x)
            differing += pictures[0].pixel(x, y) != pictures[1].pixel(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace

namespace {

// An image-processing file without an image of its own whose list's master is
// a camera RAW with odd margins (46 x 30 keeping them, 45 x 29 without) and
// whose master dark is kept by its file: opened by "Bildbearbeitungsdatei
// öffnen", it shows the list's master. A dark one row lower than the frame in
// the window's RAW size mode turns the mode (the frame is read 45 x 29); a dark
// of the frame's height leaves it, and so does one a row higher, which the
// other mode would not fit either.
TEST_F(RawDarkTest, ADocumentsMastersChooseTheRawSizeModeOfItsFrames) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteOddMarginDng();
    struct Case {
        int32_t darkW, darkH;
        bool compatAfter;
        int32_t shownW, shownH;
    } cases[] = {{45, 29, false, 45, 29}, {46, 30, true, 46, 30}, {46, 31, true, 46, 30}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.darkH);
        const std::string dark = Path("dark" + std::to_string(k) + ".fits");
        const std::string dim = Path("liste" + std::to_string(k++) + ".dim");
        Arry pixels;
        MakePixelArray(pixels, c.darkW, c.darkH);
        for (int32_t y = 0; y < c.darkH; ++y)
            for (int32_t x = 0; x < c.darkW; ++x)
                *PixelAt(pixels, x, y) = MakeRGB16(10, 10, 10);
        ASSERT_EQ(WriteFitsImage(dark, pixels, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        // A window without an image: the list and the dark's file.
        ImageWindow& source = NewWindow();
        source.List().rawSizeCompat = true; // the window keeps the odd margins
        const std::string names = Path("odd.dng") + '\0' + '\0';
        source.List().AddFromBuffer(names.data(), 1);
        source.List().master = 0;
        source.List().active = true;
        MasterFrame& master = *source.Master(kMasterDark);
        master.path.Assign(dark.c_str());
        master.name.Assign("Dark");
        master.flags |= kMasterByPath;
        source.EnableMaster(kMasterDark, true);
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::Click(w, 18972); // "&Bildbearbeitung (*.dim)"
            win::TestDriver::Click(w, win::IDOK);
        });
        Choose({dim});
        source.AsWindow().Widget()->setFocus();
        QTest::keyClick(source.AsWindow().Widget(), Qt::Key_S, Qt::ControlModifier);
        win::TestDriver::ReleaseModifiers();
        Settle();
        ASSERT_TRUE(fs::exists(dim)) << AllBoxTexts(driver);

        ImageWindow& opened = NewWindow();
        Choose({dim});
        win::Window::RouteCommand(&opened.AsWindow(), CM_BV_OPENDIM);
        Settle();
        win::SetFileDialogHookForTesting({});
        EXPECT_EQ(opened.Master(kMasterDark)->image.DimSize(1), c.darkH);
        EXPECT_EQ(opened.List().rawSizeCompat, c.compatAfter);
        ASSERT_TRUE(opened.HasLoadedImage()) << AllBoxTexts(driver);
        EXPECT_EQ(opened.LoadedImage().DimSize(0), c.shownW);
        EXPECT_EQ(opened.LoadedImage().DimSize(1), c.shownH);
        EXPECT_TRUE(opened.List().active);
    }
}

} // namespace

namespace {

// "Auf &Ausschnitt reduzieren" on a camera frame read with the RAW dark: the
// frame is cut (a file's image, not only a computed one), the dark stays whole
// for the reader and is switched off, since the pixels hold it already; the cut
// image as computed equals the same section of the frame numpy corrected.
TEST_F(RawDarkTest, CroppingAFrameReadWithTheRawDarkTakesTheDarkOnce) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    ImageRect* active = view->SectionOps().GetSection(2);
    active->x = AxisRange{4, 20, 1};
    active->y = AxisRange{3, 12, 1};
    view->SectionOps().SetActive(active);
    Settle();
    ASSERT_TRUE(Choose(*view, CM_BV_CROPTOSECTION)) << AllBoxTexts(driver);
    const Arry cut = Computed(*view);
    ASSERT_EQ(cut.DimSize(0), 20);
    ASSERT_EQ(cut.DimSize(1), 12);
    EXPECT_EQ(view->Master(kMasterDark)->image.DimSize(0), kRawWidth);
    EXPECT_EQ(view->Settings().procFlags & kProcDarkSubtraction, 0);

    ImageWindow& reference = NewWindow();
    reference.Settings().decoding = 1;
    Open(reference, Path("diff0.dng"));
    const Arry whole = Computed(reference);
    int32_t differing = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c)
                differing += PixelAt(cut, x, y)->Word(c) != PixelAt(whole, x + 4, y + 3)->Word(c);
    EXPECT_EQ(differing, 0);
}

// The crop set first ("Eingangsbilder zuschneiden (Crop)"), then the RAW dark
// made from the camera darks: it keeps the sensor's size when the result image
// fits the masters to the image, since the reader
// subtracts it from the whole mosaic before it cuts the frame, and the list's
// frames are converted at the crop's size equal to those numpy corrected.
TEST_F(RawDarkTest, ARawDarkMadeAfterTheCropStaysWholeForTheReader) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    const auto cropped = [this](ImageWindow& target, const std::string& first) {
        target.Settings().decoding = 0;
        Open(target, Path(first));
        driver.OnNextModal([](win::Window& w) {
            for (const auto& [id, margin] : {std::pair{1221, "4"}, std::pair{1222, "2"},
                                             std::pair{1223, "6"}, std::pair{1224, "4"}})
                win::TestDriver::TypeText(w, id, margin);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        // How the alignment and the sections follow the smaller frames.
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        target.Send(win::WM_COMMAND, CM_BV_CROPDIALOG, 0);
        Settle();
    };
    ImageWindow& window = NewWindow();
    cropped(window, "light0.dng");
    ASSERT_TRUE(window.HasLoadedImage()) << AllBoxTexts(driver);
    ASSERT_EQ(window.LoadedImage().DimSize(0), kRawWidth - 6);
    ASSERT_EQ(window.LoadedImage().DimSize(1), kRawHeight - 10);
    MakeMasterDark(window,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    const MasterFrame& dark = *window.Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty()) << AllBoxTexts(driver);
    EXPECT_NE(window.Settings().rawFlags & kRawDarkIsRaw, 0);
    // "Ergebnisbild erzeugen" fits the masters to the image first.
    EXPECT_EQ(Computed(window).DimSize(0), kRawWidth - 6);
    EXPECT_EQ(dark.image.DimSize(0), kRawWidth);
    EXPECT_EQ(dark.image.DimSize(1), kRawHeight);
    EXPECT_TRUE(window.IsRawMarked());
    ListFrames(window, "light", *this);
    const std::vector<Arry> converted = Convert(window, "converted");

    ImageWindow& reference = NewWindow();
    cropped(reference, "diff0.dng");
    ListFrames(reference, "diff", *this);
    const std::vector<Arry> plain = Convert(reference, "plain");
    ASSERT_EQ(converted.size(), 3u) << AllBoxTexts(driver);
    ASSERT_EQ(plain.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(converted[k].DimSize(0), kRawWidth - 6);
        EXPECT_EQ(Differing(converted[k], plain[k]), 0) << k;
    }
}

} // namespace

namespace {

// Weights defined ("Pixelgewichtung" › "&Definieren...") on a camera frame read
// with the RAW dark: the frame's pixels become the window's own with the dark
// already taken, so the dark is switched off and the picture stays as it was.
TEST_F(RawDarkTest, WeightsOnAFrameReadWithTheRawDarkKeepThePicture) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    // Superpixels, and the mosaic kept (where the dark would fit a second time).
    for (const uint16_t decoding : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(decoding);
        ResetMasterOptionsForTesting();
        ImageWindow& window = NewWindow();
        window.Settings().decoding = decoding;
        Open(window, Path("light0.dng"));
        MakeMasterDark(
            window, [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
        ASSERT_TRUE(window.IsRawMarked());
        const Arry before = Computed(window);
        driver.OnNextModal([](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); });
        ASSERT_TRUE(Choose(window, CM_BV_WEIGHTS_WHOLE)) << AllBoxTexts(driver);
        EXPECT_FALSE(window.HasLoadedImage()) << "the window's own pixels now";
        EXPECT_EQ(window.Settings().procFlags & kProcDarkSubtraction, 0);
        EXPECT_EQ(Differing(Computed(window), before), 0);
    }
}

} // namespace

namespace {

// A frame of the list previewed from "Bilder-Liste" (Strg+L, a line chosen by
// key) is read with the RAW dark as the window's image is: it equals the frame
// numpy corrected, read without a dark.
TEST_F(RawDarkTest, AListEntryIsPreviewedWithTheRawDark) {
    if (!DngToolsPresent()) GTEST_SKIP() << "python3-numpy or python3-tifffile missing";
    WriteFrames();
    view->Settings().decoding = 1;
    Open(*view, Path("light0.dng"));
    MakeMasterDark(*view,
                   [](win::Window& dialog) { win::TestDriver::PressKey(dialog, Qt::Key_Return); });
    ASSERT_TRUE(view->IsRawMarked());
    ListFrames(*view, "light", *this);
    for (uint32_t s = 0; s < 3; ++s)
        view->List().Entry(s)->position = int32_t(s);
    Arry previewed;
    driver.OnNextModal([&](win::Window& w) {
        win::TestDriver::Focus(w, 1305);
        // Down by Down from the master's line to the second frame.
        for (int i = 0; i < 3 && view->PreviewEntry() != 1; ++i) {
            win::TestDriver::PressKey(w, Qt::Key_Down);
            Settle();
        }
        EXPECT_EQ(view->PreviewEntry(), 1);
        previewed.Copy(view->LoadedImage(), 0);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_L, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    Settle();
    ImageWindow& reference = NewWindow();
    reference.Settings().decoding = 1;
    Open(reference, Path("diff1.dng"));
    ASSERT_TRUE(reference.HasLoadedImage());
    EXPECT_EQ(Differing(previewed, reference.LoadedImage()), 0);
}

} // namespace
