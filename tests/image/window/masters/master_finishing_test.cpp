// The finishing options of the master dialogs reach the computation: bright
// pixels cut from darks and the gaps closed, flat pixels beyond the limits
// filled, monochrome flats, equalised Bayer flats kept as mosaics, median
// filtering and polynomial smoothing; each step is named in the master's name.
#include "support/shell/window_menus_check.h"
#include "image/calib/masters/master_frame.h"
#include "support/shell/shell_fixture.h"
#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/render/demosaic.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/io/fits_file.h"
#include "image/io/image_file_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/process/bayer_artefacts.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/section_operations.h"
#include "image/window/process/crop_command.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_decode.h"
#include "image/window/masters/master_options.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"
#include "shell/client/client_commands.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/uikit_resources.h"
#include "image/window/file_operations.h"
#include "image/window/display_operations.h"
#include "image/window/image_window_codes.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using win::TestDriver;

constexpr int32_t kWMasterFinishing = 40;
constexpr int32_t kHMasterFinishing = 31; // odd: the Bayer phase is the same either way up
constexpr int32_t kFramesMasterFinishing = 10;

bool ReadFrameMasterFinishing(const std::string& path, Arry& out) {
    ImageFileIter reader(nullptr, nullptr);
    if (!reader.Load(path.c_str(), 0, true, 1)) return false;
    const Arry* a = reader.GetArray();
    if (!a) return false;
    out.Copy(*a, 0);
    return true;
}

uint16_t Red(const Arry& a, int32_t x, int32_t y) {
    return PixelAt(const_cast<Arry&>(a), x, y)->r;
}

class MasterFinishingTest : public ShellTest {
protected:
    void SetUp() override {
        RegisterUikitResources();
        ShellTest::SetUp();
        RegisterImageWindows();
        ResetMasterOptionsForTesting();
        folder = fs::temp_directory_path() / ("velquo_finishing_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        win::SetFileDialogHookForTesting(nullptr);
        SetClientCommand(CM_IMAGEWINDOW, CM_IMAGEWINDOW, nullptr);
        ShellTest::TearDown();
        fs::remove_all(folder);
    }
    // Writes grey frames value(k, x, y) and returns their paths.
    template <typename F> std::vector<std::string> WriteFrames(const std::string& stem, F value) {
        std::vector<std::string> paths;
        for (int32_t k = 0; k < kFramesMasterFinishing; ++k) {
            Arry a;
            MakePixelArray(a, kWMasterFinishing, kHMasterFinishing);
            for (int32_t y = 0; y < kHMasterFinishing; ++y)
                for (int32_t x = 0; x < kWMasterFinishing; ++x) {
                    const auto v = uint16_t(value(k, x, y));
                    *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                }
            const std::string path = (folder / (stem + std::to_string(k) + ".fits")).string();
            EXPECT_EQ(WriteFitsImage(path, a, false, 0x0001, nullptr, FitsWriteOptions{}), nullptr);
            paths.push_back(path);
        }
        return paths;
    }
    void ChooseFiles(const std::vector<std::string>& names) {
        win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
            win::FileDialogResult result;
            result.accepted = true;
            result.names = names;
            return std::optional<win::FileDialogResult>(result);
        });
    }
    ImageWindow* OpenWindow(const Arry& image) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!f || !f->View()) return nullptr;
        f->View()->SetLocalImage(image);
        return f->View();
    }
    ImageWindow* OpenGreyWindow() {
        Arry a;
        MakePixelArray(a, kWMasterFinishing, kHMasterFinishing);
        return OpenWindow(a);
    }
    // A grey window whose settings take its images as undecoded mosaics of
    // matrix `code`.
    ImageWindow* OpenMosaicWindow(int32_t code) {
        ImageWindow* view = OpenGreyWindow();
        if (!view) return nullptr;
        ImageSettings& settings = view->Settings();
        settings.format = uint16_t((settings.format & ~kFormatMatrixMask) | kFormatBayer |
                                   (code << kFormatMatrixShift));
        settings.procFlags &= ~kProcDebayer;
        return view;
    }
    std::vector<Arry> ReadAll(const std::vector<std::string>& paths) {
        std::vector<Arry> frames(paths.size());
        for (size_t k = 0; k < paths.size(); ++k)
            EXPECT_TRUE(ReadFrameMasterFinishing(paths[k], frames[k]));
        return frames;
    }

    // Chooses the item of the window's menu bar as a person does: its pop-ups
    // open, then the entry is triggered. False when it is missing or disabled.
    bool Choose(int id) {
        if (!menucheck::Choose(*frame, id)) return false;
        QApplication::processEvents();
        return true;
    }

    fs::path folder;
    TestDriver driver;
};

TEST_F(MasterFinishingTest, DarkCutRemovesBrightPixelsAndClosesTheGapsItLeaves) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> noise(0, 40);
    std::vector<int32_t> table(size_t(kFramesMasterFinishing) * kWMasterFinishing *
                               kHMasterFinishing);
    for (int32_t& v : table)
        v = 500 + noise(rng);
    // A star in frame 3 and a pixel saturated in every frame.
    table[(size_t(3) * kHMasterFinishing + 10) * kWMasterFinishing + 12] = 20000;
    for (int32_t k = 0; k < kFramesMasterFinishing; ++k)
        table[(size_t(k) * kHMasterFinishing + 20) * kWMasterFinishing + 25] = 30000;
    const auto darks = WriteFrames("dark", [&](int32_t k, int32_t x, int32_t y) {
        return table[(size_t(k) * kHMasterFinishing + y) * kWMasterFinishing + x];
    });
    ImageWindow* view = OpenGreyWindow();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Master-Dark erzeugen");
        TestDriver::Click(w, 18933);          // cut bright pixels
        TestDriver::TypeText(w, 18921, "20"); // red limit: 5120
        TestDriver::TypeText(w, 18922, "20");
        TestDriver::TypeText(w, 18923, "20");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text()),
              "dark0.fits, Stack(10) Limits 20,20,20, 1 Pixel interpoliert");
    // Every pixel: the mean of the frames in which it stays within the limit;
    // the pixel no frame kept lies among its neighbours.
    const std::vector<Arry> frames = ReadAll(darks);
    int32_t wrong = 0, gaps = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            int64_t sum = 0, n = 0;
            for (const Arry& f : frames)
                if (Red(f, x, y) <= 5120) {
                    sum += Red(f, x, y);
                    ++n;
                }
            if (n == 0) {
                ++gaps;
                EXPECT_GE(Red(dark.image, x, y), 500);
                EXPECT_LE(Red(dark.image, x, y), 540);
                continue;
            }
            if (Red(dark.image, x, y) != sum / n) ++wrong;
        }
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(wrong, 0);
}

TEST_F(MasterFinishingTest, FlatFiltersAndPolynomialSmoothingReachTheMaster) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> noise(-150, 150);
    const auto surface = [](int32_t x, int32_t y) {
        const double dx = x - 19.0, dy = y - 15.0;
        return 30000.0 - 9.0 * (dx * dx + dy * dy);
    };
    const auto flats = WriteFrames("flat", [&](int32_t, int32_t x, int32_t y) {
        // A dead pixel in every frame.
        return x == 7 && y == 9 ? 0 : int32_t(surface(x, y)) + noise(rng);
    });
    ImageWindow* view = OpenGreyWindow();
    ASSERT_NE(view, nullptr);
    ChooseFiles(flats);
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, 18901);         // remove pixels darker than 10
        TestDriver::Click(w, 18899);         // median filter
        TestDriver::TypeText(w, 18881, "1"); // radius 1
        TestDriver::TypeText(w, 18888, "2"); // polynomial order 2
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    EXPECT_EQ(std::string(flat.name.Text()),
              "flat0.fits, Stack(10), Low-Cut 10: 1 Median r=1Poly(2)");
    // The smooth surface, without the dead pixel and within the noise's mean.
    double worst = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const double s = std::max(surface(x, y), surface(x, kHMasterFinishing - 1 - y));
            const double t = std::min(surface(x, y), surface(x, kHMasterFinishing - 1 - y));
            const double v = Red(flat.image, x, y);
            worst = std::max(worst, std::max(v - s, t - v));
            EXPECT_EQ(PixelAt(flat.image.Records(), x, y)->g, v);
        }
    EXPECT_LT(worst, 60.0);
}

TEST_F(MasterFinishingTest, MonochromeFlatOfTheImageOnDisplayMergesTheChosenChannels) {
    Arry image;
    MakePixelArray(image, kWMasterFinishing, kHMasterFinishing);
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const auto g = uint16_t(10000 + 50 * x + 30 * y);
            *PixelAt(image, x, y) = MakeRGB16(uint16_t(2 * g), g, 999);
        }
    ImageWindow* view = OpenWindow(image);
    ASSERT_NE(view, nullptr);
    driver.AnswerNextBox(win::IDNO); // not taken over as it is
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, 18898); // monochrome from red and green
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATFROMLIST, 0);
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    // Equalised, green × 2 (its mean is half the red one), then merged.
    const std::string name = flat.name.Text();
    EXPECT_NE(name.find(", G * 2 Monochrom(RG)"), std::string::npos) << name;
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const dRGB16 p = *PixelAt(flat.image.Records(), x, y);
            const uint16_t g = PixelAt(image, x, y)->g;
            if (p.r != 2 * g || p.g != p.r || p.b != p.r) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MasterFinishingTest, BayerFlatKeptAsMosaicIsEqualisedPerColour) {
    const int32_t code = 2;
    const BayerPhase phase = BayerPhase::FromCode(code);
    const auto flats = WriteFrames("bayer", [&](int32_t, int32_t x, int32_t y) {
        const int32_t c = phase.ColourAt(x, y);
        return c == kBayerRed ? 8000 : c == kBayerGreen ? 4000 : 2000;
    });
    ImageWindow* view = OpenMosaicWindow(code);
    ASSERT_NE(view, nullptr);
    ImageSettings& settings = view->Settings();
    ChooseFiles(flats);
    bool debayerEnabled = false;
    driver.OnNextModal([&](win::Window& w) {
        debayerEnabled = w.ChildWithId(18897) && w.ChildWithId(18897)->IsWindowEnabled();
        EXPECT_NE(static_cast<win::Dialog&>(w).IsDlgButtonChecked(18897), win::BST_CHECKED);
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    EXPECT_TRUE(debayerEnabled);
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    const std::string matrix =
        kBayerMatrixNames[view->DisplayOps().BayerMatrixIndex(settings.format)];
    EXPECT_EQ(std::string(flat.name.Text()), "bayer0.fits, Stack(10) " + matrix + ", G * 2, B * 4");
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x)
            if (Red(flat.image, x, y) != 8000) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Dead pixels of a mosaic flat, one in each colour plane (the green beside red
// and the green beside blue as well), are listed by the dark limit and filled
// from their own colour's neighbours before the colours are equalised.
TEST_F(MasterFinishingTest, DeadPixelsOfEveryPlaneOfABayerFlatAreFilled) {
    const int32_t code = 2;
    const BayerPhase phase = BayerPhase::FromCode(code);
    // One site of each plane, in 2 × 2 cells far enough apart not to be
    // each other's neighbours.
    std::vector<std::pair<int32_t, int32_t>> dead;
    const int32_t cells[4][2] = {{6, 6}, {16, 8}, {26, 14}, {32, 22}};
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t y = cells[k][1]; y < cells[k][1] + 2; ++y)
            for (int32_t x = cells[k][0]; x < cells[k][0] + 2; ++x) {
                const int32_t c = phase.ColourAt(x, y);
                const bool besideRed = phase.ColourAt(x ^ 1, y) == kBayerRed;
                const int32_t plane = c == kBayerRed ? 0 : c == kBayerBlue ? 2 : besideRed ? 1 : 3;
                if (plane == k) dead.emplace_back(x, y);
            }
    ASSERT_EQ(dead.size(), 4u);
    const auto flats = WriteFrames("dead", [&](int32_t, int32_t x, int32_t y) {
        for (const auto& d : dead)
            if (d.first == x && d.second == y) return 0;
        const int32_t c = phase.ColourAt(x, y);
        return c == kBayerRed ? 16000 : c == kBayerGreen ? 8000 : 4000;
    });
    ImageWindow* view = OpenMosaicWindow(code);
    ASSERT_NE(view, nullptr);
    ChooseFiles(flats);
    driver.OnNextModal([](win::Window& w) {
        TestDriver::Click(w, 18901); // remove pixels darker than 10
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_FLATSELECT, 0);
    const MasterFrame& flat = *view->Master(kMasterFlat);
    ASSERT_FALSE(flat.IsEmpty());
    const std::string name = flat.name.Text();
    EXPECT_NE(name.find(", Low-Cut 10: 4"), std::string::npos) << name;
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x + 2 < kWMasterFinishing; ++x)
            if (Red(flat.image, x, y) != Red(flat.image, x + 2, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(Red(flat.image, 0, 0), 0);
}

// The colour factors of a flat come from its good pixels: dead pixels (most of
// them in the red channel, where they would pull its mean down the most) give
// the factors of the same flat without them, for colour sums and for a mosaic.
TEST_F(MasterFinishingTest, DeadPixelsDoNotSkewTheColourFactorsOfAFlat) {
    struct Case {
        bool mosaic;
        const char* factors;
    };
    const Case cases[] = {{false, ", G * 2, B * 4"}, {true, ", G * 2, B * 4"}};
    const int32_t code = 2;
    const BayerPhase phase = BayerPhase::FromCode(code);
    // Red sites of the mosaic are those with both coordinates of the phase's red.
    std::vector<std::pair<int32_t, int32_t>> dead;
    for (int32_t y = 2; y + 2 < kHMasterFinishing && dead.size() < 12; y += 5)
        for (int32_t x = 2; x + 2 < kWMasterFinishing && dead.size() < 12; x += 7) {
            int32_t sx = x, sy = y;
            if (phase.ColourAt(sx, sy) != kBayerRed) sx ^= 1;
            if (phase.ColourAt(sx, sy) != kBayerRed) sy ^= 1;
            dead.emplace_back(sx, sy);
        }
    const auto isDead = [&](int32_t x, int32_t y) {
        return std::find(dead.begin(), dead.end(), std::make_pair(x, y)) != dead.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mosaic ? "mosaic" : "colour");
        ImageWindow* view = nullptr;
        if (c.mosaic) {
            const auto flats = WriteFrames("dead", [&](int32_t, int32_t x, int32_t y) {
                if (isDead(x, y)) return 0;
                const int32_t colour = phase.ColourAt(x, y);
                return colour == kBayerRed ? 16000 : colour == kBayerGreen ? 8000 : 4000;
            });
            view = OpenMosaicWindow(code);
            ASSERT_NE(view, nullptr);
            ChooseFiles(flats);
        } else {
            // The image on display; a dead pixel loses all channels, or red only.
            Arry image;
            MakePixelArray(image, kWMasterFinishing, kHMasterFinishing);
            for (int32_t y = 0; y < kHMasterFinishing; ++y)
                for (int32_t x = 0; x < kWMasterFinishing; ++x)
                    *PixelAt(image, x, y) = MakeRGB16(16000, 8000, 4000);
            for (size_t k = 0; k < dead.size(); ++k)
                *PixelAt(image, dead[k].first, dead[k].second) =
                    k % 2 ? MakeRGB16(0, 8000, 4000) : MakeRGB16(0, 0, 0);
            view = OpenWindow(image);
            ASSERT_NE(view, nullptr);
            view->DisplayOps()
                .UpdateDisplay(); // as painting does: the menu offers the image on display
            driver.AnswerNextBox(win::IDNO); // not taken over as it is
        }
        driver.OnNextModal([](win::Window& w) {
            // Remove pixels darker than 10 (the dialog keeps the last run's choice).
            if (static_cast<win::Dialog&>(w).IsDlgButtonChecked(18901) != win::BST_CHECKED)
                TestDriver::Click(w, 18901);
            TestDriver::PressKey(w, Qt::Key_Return);
        });
        ASSERT_TRUE(Choose(c.mosaic ? CM_BV_FLATSELECT : CM_BV_FLATFROMLIST));
        const MasterFrame& flat = *view->Master(kMasterFlat);
        ASSERT_FALSE(flat.IsEmpty());
        const std::string name = flat.name.Text();
        EXPECT_NE(name.find(", Low-Cut 10: 12"), std::string::npos) << name;
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.factors)), c.factors) << name;
        // Filled and equalised: every value of the master is the red level.
        int32_t wrong = 0;
        for (int32_t y = 0; y < kHMasterFinishing; ++y)
            for (int32_t x = 0; x < kWMasterFinishing; ++x) {
                const dRGB16 v = *PixelAt(flat.image.Records(), x, y);
                if (v.r != 16000 || (!c.mosaic && (v.g != 16000 || v.b != 16000))) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// "VNG", "PPG" and "AHD" of the dark's decoding menu each decode the master dark
// by their own method and name it so.
TEST_F(MasterFinishingTest, EachDecodingEntryDecodesTheDarkByItsMethod) {
    const int32_t code = 1;
    const BayerPhase phase = BayerPhase::FromCode(code);
    Arry mosaic;
    MakePixelArray(mosaic, kWMasterFinishing, kHMasterFinishing);
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const auto v = uint16_t(400 + 150 * phase.ColourAt(x, y) + ((x * 37 + y * 91) % 53));
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    ImageWindow* view = OpenWindow(mosaic);
    ASSERT_NE(view, nullptr);
    view->Send(win::WM_COMMAND, CM_BV_FORMAT_RGB16, 0);
    view->Send(win::WM_COMMAND, CM_BV_MATRIX_0 + code, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    struct Case {
        int id;
        void (*method)(BayerPhase, Arry&);
    };
    for (const Case& c :
         {Case{CM_BV_DECODEDARK_VNG, DemosaicVNG}, Case{CM_BV_DECODEDARK_PPG, DemosaicPPG},
          Case{CM_BV_DECODEDARK_AHD, DemosaicAHD}}) {
        driver.AnswerNextBox(win::IDYES);
        view->Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
        ASSERT_FALSE(dark.IsEmpty());
        const std::string name = dark.name.Text();
        Arry expected;
        expected.Copy(dark.image, 0);
        c.method(phase, expected);
        ASSERT_TRUE(Choose(c.id)) << c.id;
        EXPECT_NE(std::string(dark.name.Text()), name) << c.id;
        int32_t wrong = 0;
        for (int32_t y = 0; y < kHMasterFinishing; ++y)
            for (int32_t x = 0; x < kWMasterFinishing; ++x) {
                const dRGB16 a = *PixelAt(dark.image.Records(), x, y);
                const dRGB16 e = *PixelAt(expected, x, y);
                if (a.r != e.r || a.g != e.g || a.b != e.b) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.id;
    }
}

TEST_F(MasterFinishingTest, TheMasterDarkIsDecodedFromItsMenu) {
    const int32_t code = 2;
    const BayerPhase phase = BayerPhase::FromCode(code);
    Arry mosaic;
    MakePixelArray(mosaic, kWMasterFinishing, kHMasterFinishing);
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const int32_t c = phase.ColourAt(x, y);
            const auto v = uint16_t(300 + 100 * c + 7 * x + 3 * y + (x == 4 && y == 3 ? 5000 : 0));
            *PixelAt(mosaic, x, y) = MakeRGB16(v, v, v);
        }
    ImageWindow* view = OpenWindow(mosaic);
    ASSERT_NE(view, nullptr);
    // 16-bit RGB data, Bayer matrix as seen from the top (odd height: the code).
    view->Send(win::WM_COMMAND, CM_BV_FORMAT_RGB16, 0);
    view->Send(win::WM_COMMAND, CM_BV_MATRIX_0 + code, 0);
    ASSERT_EQ((view->Settings().format & kFormatMatrixMask) >> kFormatMatrixShift, code);
    const MasterFrame& dark = *view->Master(kMasterDark);
    EXPECT_FALSE(Choose(CM_BV_DECODEDARK_BILINEAR)); // no dark yet
    // The image on display taken over as the master dark.
    const auto takeOver = [&] {
        driver.AnswerNextBox(win::IDYES);
        view->Send(win::WM_COMMAND, CM_BV_DARKFROMLIST, 0);
        ASSERT_FALSE(dark.IsEmpty());
    };
    takeOver();
    const std::string name = dark.name.Text();
    const std::string matrix = kBayerMatrixNames[code]; // odd height: as the code says
    Arry expected;
    expected.Copy(dark.image, 0);
    DemosaicBilinear(phase, expected);
    ASSERT_TRUE(Choose(CM_BV_DECODEDARK_BILINEAR));
    EXPECT_EQ(std::string(dark.name.Text()), name + ", Debayer, Matrix " + matrix);
    int32_t wrong = 0;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const dRGB16 a = *PixelAt(dark.image.Records(), x, y);
            const dRGB16 e = *PixelAt(expected, x, y);
            if (a.r != e.r || a.g != e.g || a.b != e.b) ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // Reduced by 3 without the brightest value of each colour of a block.
    takeOver();
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Bayer-Darkframe dekodieren");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "3");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Bayer-Bild dekodieren");
        TestDriver::TypeText(w, IDC_INPUT_EDIT, "1");
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_DECODEDARK_REDUCED));
    EXPECT_EQ(std::string(dark.name.Text()),
              name + ", [3x3]-Debayer, Max-Filter 1, Matrix " + matrix);
    ASSERT_EQ(dark.image.DimSize(0), kWMasterFinishing / 3);
    ASSERT_EQ(dark.image.DimSize(1), kHMasterFinishing / 3);
    // Block (1, 1) holds the planted 5000 at (4, 3): without it its colour's
    // mean is that of the others.
    for (int32_t c = 0; c < 3; ++c) {
        std::vector<int32_t> values;
        for (int32_t y = 3; y < 6; ++y)
            for (int32_t x = 3; x < 6; ++x)
                if (phase.ColourAt(x, y) == c) values.push_back(PixelAt(mosaic, x, y)->r);
        std::sort(values.begin(), values.end());
        if (values.size() > 1) values.pop_back(); // a single value stays
        int64_t sum = 0;
        for (int32_t v : values)
            sum += v;
        const int64_t mean = values.empty() ? 0 : sum / int64_t(values.size());
        EXPECT_EQ(PixelAt(dark.image.Records(), 1, 1)->Word(c), mean) << c;
    }
}

// The crop dialog from the menu: an image not read from a file asks first; with
// no image list the sizes cannot be checked, so only the minimum-size box lets
// the dialog close; the crop goes into the bad-pixel data, a clipped crop asks
// how sections follow, and odd changes flip the Bayer phase bits.
TEST_F(MasterFinishingTest, TheCropDialogSetsTheCropAndTheBayerPhaseBits) {
    Arry a;
    MakePixelArray(a, kWMasterFinishing, kHMasterFinishing);
    ImageWindow* view = OpenWindow(a);
    ASSERT_NE(view, nullptr);
    const uint16_t format = view->Settings().format;
    driver.AnswerNextBox(win::IDYES); // go on with an image not from a file
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Eingangsbilder zuschneiden (Crop):");
        TestDriver::TypeText(w, 1221, "3"); // left
        TestDriver::TypeText(w, 1224, "1"); // bottom
        TestDriver::Click(w, 1235);         // minimum size no longer kept
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    // The width cannot be checked without a list: the dialog opens again.
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(static_cast<win::Dialog&>(w).GetDlgItemText(1221), "3");
        TestDriver::Click(w, 1235);
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    std::string question;
    driver.OnNextModal([&](win::Window& w) {
        question = w.GetWindowText();
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    ASSERT_TRUE(Choose(CM_BV_CROPDIALOG));
    ASSERT_GE(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes()[0].text.rfind("Crop und Badpixel-Korrekturen können nur", 0), 0u);
    EXPECT_EQ(driver.Boxes()[1].text, "Die resultierende Bildbreite ist kleiner als ein Pixel!");
    EXPECT_EQ(question, "Ausrichtung und Ausschnitte korrigieren nach Crop-Änderung:");
    BadPixelCrop crop{};
    ASSERT_TRUE(BadPixelData::GetCrop(view->Master(kMasterBadPixel)->image, crop));
    EXPECT_EQ(crop.left, 3);
    EXPECT_EQ(crop.right, 0);
    EXPECT_EQ(crop.top, 0);
    EXPECT_EQ(crop.bottom, 1);
    // Three columns and one row off: every phase bit flips.
    EXPECT_EQ(view->Settings().format ^ format, 0x20 | 0x40 | 0x100);

    // The same crop again changes nothing and asks nothing but the first question.
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    ASSERT_TRUE(Choose(CM_BV_CROPDIALOG));
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(view->Settings().format ^ format, 0x20 | 0x40 | 0x100);
}

TEST_F(MasterFinishingTest, TheActiveSectionBecomesTheCrop) {
    Arry a;
    MakePixelArray(a, kWMasterFinishing, kHMasterFinishing);
    ImageWindow* view = OpenWindow(a);
    ASSERT_NE(view, nullptr);
    ImageRect* section = view->SectionOps().GetSection(0);
    ASSERT_NE(section, nullptr);
    section->x = AxisRange{4, 20, 1};
    section->y = AxisRange{2, 25, 1};
    view->SectionOps().SetActive(section);
    driver.AnswerNextBox(win::IDYES);
    driver.OnNextModal([](win::Window& w) {
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.GetDlgItemText(1221), "4");  // left: the section's x
        EXPECT_EQ(d.GetDlgItemText(1222), "16"); // right: 40 - 20 - 4
        EXPECT_EQ(d.GetDlgItemText(1223), "4");  // top: 31 - 25 - 2
        EXPECT_EQ(d.GetDlgItemText(1224), "2");  // bottom: the section's y
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    // Sections move with the crop: the question, then the section at the origin.
    driver.OnNextModal([](win::Window& w) { TestDriver::PressKey(w, Qt::Key_Return); });
    ASSERT_TRUE(Choose(CM_BV_CROPFROMSECTION));
    BadPixelCrop crop{};
    ASSERT_TRUE(BadPixelData::GetCrop(view->Master(kMasterBadPixel)->image, crop));
    EXPECT_EQ(crop.left, 4);
    EXPECT_EQ(crop.right, 16);
    EXPECT_EQ(crop.top, 4);
    EXPECT_EQ(crop.bottom, 2);
    EXPECT_EQ(section->x.start, 0u);
    EXPECT_EQ(section->y.start, 0u);
    EXPECT_EQ(section->x.count, 20u);
    EXPECT_EQ(section->y.count, 25u);
}

// Puts a CCD-TEMP card before the END card of a FITS file's first header.
void AddTemperature(const std::string& path, double celsius) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string header(2880, ' ');
    f.read(header.data(), 2880);
    for (size_t at = 0; at + 160 <= header.size(); at += 80) {
        if (header.compare(at, 8, "END     ") != 0) continue;
        char card[81];
        std::snprintf(card, sizeof card, "%-8s= %20.3f%-50s", "CCD-TEMP", celsius, "");
        header.replace(at, 80, card, 80);
        header.replace(at + 80, 80, std::string("END") + std::string(77, ' '));
        f.seekp(0);
        f.write(header.data(), 2880);
        return;
    }
    ADD_FAILURE() << "no room for the card in " << path;
}

TEST_F(MasterFinishingTest, TheDarkNamesTheEffectiveTemperatureOfItsFrames) {
    const auto darks = WriteFrames("warm", [](int32_t, int32_t, int32_t) { return 600; });
    for (int32_t k = 0; k < kFramesMasterFinishing; ++k)
        AddTemperature(darks[size_t(k)], 10.0 + k);
    ImageWindow* view = OpenGreyWindow();
    ASSERT_NE(view, nullptr);
    ChooseFiles(darks);
    driver.OnNextModal([](win::Window& w) {
        TestDriver::TypeText(w, 18930, "5"); // doubling every 5 °C
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    double S = 0;
    for (int32_t k = 0; k < kFramesMasterFinishing; ++k)
        S += std::exp2(k / 5.0);
    const double teff = 5.0 * std::log2(S / kFramesMasterFinishing) + 10.0;
    char expected[80];
    std::snprintf(expected, sizeof expected, "warm0.fits, Stack(10) Teff=%.1f°C", teff);
    EXPECT_EQ(std::string(dark.name.Text()), expected);
    EXPECT_EQ(view->Settings().darkTemp, int16_t(-std::floor((teff + 274) * 64)));
}

TEST_F(MasterFinishingTest, TheBadPixelBoxFillsTheListedPixelsOfTheNewDark) {
    // A pixel 9000 high in every frame, listed in the bad-pixel file.
    const auto darks = WriteFrames(
        "bp", [](int32_t, int32_t x, int32_t y) { return x == 12 && y == 10 ? 9000 : 700; });
    ImageWindow* view = OpenGreyWindow();
    ASSERT_NE(view, nullptr);
    Arry frame;
    ASSERT_TRUE(ReadFrameMasterFinishing(darks[0], frame));
    int32_t hx = -1, hy = -1;
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x)
            if (Red(frame, x, y) == 9000) hx = x, hy = y;
    ASSERT_GE(hx, 0);
    const std::string listPath = (folder / "bad.txt").string();
    std::ofstream(listPath) << "height " << kHMasterFinishing << "\n"
                            << hx << ", " << (kHMasterFinishing - 1 - hy) << "\n";
    ChooseFiles({listPath});
    view->Send(win::WM_COMMAND, CM_BV_LOADBADPIXELS, 0);
    ASSERT_FALSE(view->Master(kMasterBadPixel)->IsEmpty());

    ChooseFiles(darks);
    driver.OnNextModal([](win::Window& w) {
        EXPECT_TRUE(w.ChildWithId(18941)->IsWindowEnabled());
        TestDriver::Click(w, 18941); // apply the bad-pixel data at once
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->Send(win::WM_COMMAND, CM_BV_DARKSELECT, 0);
    const MasterFrame& dark = *view->Master(kMasterDark);
    ASSERT_FALSE(dark.IsEmpty());
    EXPECT_EQ(std::string(dark.name.Text()), "BadPix(1)bp0.fits, Stack(10) BadPix(1)");
    EXPECT_EQ(Red(dark.image, hx, hy), 700);
}

// The Bayer-artefact filter from the menu: a 2 × 2 pattern of levels measured on
// the display is taken out of the image.
TEST_F(MasterFinishingTest, TheBayerArtefactFilterEvensOutTheCellPattern) {
    const double level[4] = {1.0, 0.9, 1.1, 1.0}; // by position (y & 1) × 2 + (x & 1)
    Arry a;
    MakePixelArray(a, kWMasterFinishing, kHMasterFinishing);
    for (int32_t y = 0; y < kHMasterFinishing; ++y)
        for (int32_t x = 0; x < kWMasterFinishing; ++x) {
            const auto v = uint16_t(50000 * level[(y & 1) * 2 + (x & 1)]);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    ImageWindow* view = OpenWindow(a);
    ASSERT_NE(view, nullptr);
    view->Send(win::WM_COMMAND, CM_BV_FORMAT_RGB16, 0);
    view->DisplayOps().UpdateDisplay(); // as painting does
    driver.OnNextModal([](win::Window& w) {
        EXPECT_EQ(w.GetWindowText(), "Bilddarstellung bearbeiten");
        auto& d = static_cast<win::Dialog&>(w);
        EXPECT_EQ(d.IsDlgButtonChecked(18869), win::BST_CHECKED); // new window, as measured
        EXPECT_FALSE(w.ChildWithId(18870)->IsWindowEnabled());    // no section
        TestDriver::Click(w, 18869);                              // the result in this window
        TestDriver::Click(w, 18858);                              // full strength
        TestDriver::PressKey(w, Qt::Key_Return);
    });
    // The result is described by the window's description (the default one for
    // an empty description) with the step appended, and counts as computed.
    std::string described;
    if (view->Description().IsEmpty())
        view->FileOps().BuildDefaultDescription(described);
    else
        described = view->Description().Text();
    ASSERT_TRUE(Choose(CM_BV_BAYERARTEFACTS));
    const Arry& result = view->LocalImage();
    EXPECT_EQ(std::string(view->Description().Text()), described + ", Bayer-Artefaktkorrektur");
    EXPECT_TRUE(view->Settings().procFlags & kProcComputedResult);
    double low = 1e9, high = 0;
    for (int32_t y = 2; y < 4; ++y)
        for (int32_t x = 2; x < 4; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double v = PixelAt(const_cast<Arry&>(result), x, y)->Word(c);
                low = std::min(low, v);
                high = std::max(high, v);
            }
    // From 20 % apart to within the display's 8-bit measurement.
    EXPECT_LT(high / low, 1.02) << low << " " << high;
}

} // namespace
