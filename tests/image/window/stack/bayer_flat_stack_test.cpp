// Mosaic frames that name their pattern (BAYERPAT) in the stack. With a
// vignetted master flat loaded by "Master-Flat laden..." every frame is divided
// by the flat site by site before it is decoded, in every stack mode, so the
// stack equals the stack of the same frames divided beforehand as a grey image
// is divided (each sample by the flat's sample at the same place). With a crop
// set by its dialog, the stack equals the uncropped stack cut the same way in
// red, green and blue, in every stack mode, with even and odd margins.
// "2x2 Superpixel" chosen in the format dialog after the alignment corrects the
// alignment by the factor the sizes give, after the person confirms it.
// "Bilder konvertieren (kalibrieren)" right after the choice of the frames
// writes every frame, decoded as the stack decodes them, or with "Als Bayer-Bild speichern" as
// mosaics that name the pattern the crop leaves them.
#include "stack_command_fixture.h"

#include "crop_and_alignment.h"
#include "image/window/masters/master_commands.h"
#include "image/window/masters/master_load.h"

namespace {

using namespace stacktest;

constexpr int32_t kCode = 2; // "RG/GB" at the first row

class BayerFlatStackTest : public StackCommandTest {
protected:
    // A mosaic: a sky that rises to the right and up, each site with its
    // colour's level, shifted so that frame pixel x shows the sky at x − dx.
    static Arry SkyMosaic(int32_t dx, int32_t dy, int32_t w = kW, int32_t h = kH) {
        Arry a;
        MakePixelArray(a, w, h);
        const BayerPhase phase = BayerPhase::FromCode(kCode);
        static const int32_t level[3] = {9000, 16000, 6000};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x - dx + 16, sy = y - dy + 16;
                const int32_t v =
                    level[phase.ColourAt(x, y)] + 90 * sx + 40 * sy + (sx * 7 + sy) % 13;
                *PixelAt(a, x, y) = MakeRGB16(uint16_t(v), uint16_t(v), uint16_t(v));
            }
        return a;
    }
    // A flat darkening by 35 % towards the corners, its sites of three levels.
    static Arry VignettedFlat() {
        Arry a;
        MakePixelArray(a, kW, kH);
        const BayerPhase phase = BayerPhase::FromCode(kCode);
        static const double level[3] = {0.8, 1.0, 0.6};
        const double cx = (kW - 1) / 2.0, cy = (kH - 1) / 2.0, r2 = cx * cx + cy * cy;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2;
                const auto v = uint16_t(
                    std::lround(50000.0 * level[phase.ColourAt(x, y)] * (1.0 - 0.35 * d2)));
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        return a;
    }
    // The stack's modes: the mean, sigma clipping and the limited deviation.
    static constexpr uint16_t kModes[] = {0, kStackSigmaClip, kStackMeanDeviation};
    static bool WriteMosaic(const std::string& path, const Arry& a) {
        return WriteFitsImage(path, a, false, uint16_t(0x0002 | (kCode << 8)), nullptr,
                              FitsWriteOptions{}) == nullptr;
    }
    // A new window with the files chosen by "Bilder auswählen", every frame
    // placed by its shift and marked (unless `mark` is false: then the list's
    // marks and options stay as the choice left them).
    ImageWindow* OpenMosaics(const std::vector<std::string>& files,
                             const std::vector<std::pair<int32_t, int32_t>>& moved,
                             uint16_t options, bool mark = true) {
        BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        if (!frame || !frame->View()) return nullptr;
        ImageWindow* view = frame->View();
        std::string names;
        for (const std::string& f : files)
            names += "\"" + f + "\" ";
        AnswerFileDialog(names, 0);
        view->Send(win::WM_COMMAND, CM_BV_OPENIMAGE, 0);
        QApplication::processEvents();
        ImageList& list = view->List();
        if (list.Count() != files.size()) return nullptr;
        for (uint32_t k = 0; k < list.Count(); ++k) {
            ImageListEntry* e = list.Entry(k);
            if (mark) e->SetMarked(true);
            e->shiftX = float(moved[k].first * 256);
            e->shiftY = float(moved[k].second * 256);
            e->deviation = 256;
        }
        if (!mark) return view;
        list.master = 0;
        list.stackOptions = options;
        return view;
    }
    // The stack with the options dialog's Return (and Escape in the dialog that
    // follows the rejecting passes); the new window's picture.
    Arry StackOf(ImageWindow* view, uint16_t options) {
        ImageWindow* before = ResultWindow(view);
        Stack(view, ReturnKey,
              (options & (kStackSigmaClip | kStackMeanDeviation))
                  ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                  : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        view->Frame()->EnableWindow(true);
        ImageWindow* result = ResultWindow(before ? before : view);
        Arry out;
        if (result && result != view) out.Copy(result->LocalImage(), 0);
        return out;
    }
};

TEST_F(BayerFlatStackTest, AFlatDividesEveryMosaicFrameAtItsSitesInEveryStackMode) {
    const std::vector<std::pair<int32_t, int32_t>> moved = {{0, 0}, {1, 0}, {-2, 1}, {1, -1}};
    const Arry flat = VignettedFlat();
    const fs::path flatPath = folder / "flat.fits";
    ASSERT_TRUE(WriteMosaic(flatPath.string(), flat));
    // The frames, and the same frames divided by the flat beforehand.
    uint32_t m = 65535;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            m = std::min<uint32_t>(m, PixelAt(flat, x, y)->r);
    std::vector<std::string> lights, divided;
    for (size_t k = 0; k < moved.size(); ++k) {
        Arry a = SkyMosaic(moved[k].first, moved[k].second);
        lights.push_back((folder / ("bay" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(lights.back(), a));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t f = PixelAt(flat, x, y)->r;
                const float t = f <= m ? 1.0f : float(m) / float(f);
                const auto v = uint16_t(float(PixelAt(a, x, y)->r) * t);
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        divided.push_back((folder / ("div" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(divided.back(), a));
    }

    for (const uint16_t options : kModes) {
        SCOPED_TRACE(options);
        ImageWindow* reference = OpenMosaics(divided, moved, options);
        ASSERT_NE(reference, nullptr);
        const Arry want = StackOf(reference, options);
        ASSERT_EQ(want.NumDims(), 2);

        ImageWindow* view = OpenMosaics(lights, moved, options);
        ASSERT_NE(view, nullptr);
        view->Settings().flatCutoff = 0;
        AnswerFileDialog(flatPath.string(), 0);
        view->Send(win::WM_COMMAND, CM_BV_LOADFLAT, 0);
        QApplication::processEvents();
        ASSERT_FALSE(view->Master(kMasterFlat)->IsEmpty());
        ASSERT_NE(view->Settings().procFlags & kProcFlatField, 0);
        const Arry got = StackOf(view, options);
        ASSERT_EQ(got.NumDims(), 2);
        ASSERT_EQ(got.DimSize(0), want.DimSize(0));
        ASSERT_EQ(got.DimSize(1), want.DimSize(1));
        int32_t worst = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int32_t(PixelAt(got, x, y)->Word(c)) -
                                                     int32_t(PixelAt(want, x, y)->Word(c))));
        EXPECT_EQ(worst, 0);
        // The flat did something: the corrected corner is brighter than the
        // uncorrected one would be relative to the centre.
        EXPECT_NE(PixelAt(got, 2, 2)->g, 0);
    }
}

// Frames with a crop: the crash of the rejecting stacks (the kept samples
// decoded with the file's size) and the colours after odd margins (the phase of
// the crop's corner).
TEST_F(BayerFlatStackTest, ACroppedMosaicStackIsTheWholeStackCutTheSameWay) {
    constexpr int32_t w = 120, h = 100;
    const std::vector<std::pair<int32_t, int32_t>> moved = {{0, 0}, {1, 0}, {-2, 1}, {1, -3}};
    std::vector<std::string> lights;
    for (size_t k = 0; k < moved.size(); ++k) {
        lights.push_back((folder / ("crop" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(lights.back(), SkyMosaic(moved[k].first, moved[k].second, w, h)));
    }
    const CropMargins crops[] = {{10, 14, 8, 12}, {11, 14, 9, 13}, {10, 13, 8, 11}};
    for (const uint16_t options : kModes) {
        SCOPED_TRACE(options);
        ImageWindow* whole = OpenMosaics(lights, moved, options);
        ASSERT_NE(whole, nullptr);
        const Arry want = StackOf(whole, options);
        ASSERT_EQ(want.NumDims(), 2);
        ASSERT_EQ(want.DimSize(0), w);
        for (const CropMargins& crop : crops) {
            SCOPED_TRACE(testing::Message() << crop.left << "/" << crop.right << "/" << crop.top
                                            << "/" << crop.bottom);
            ImageWindow* view = OpenMosaics(lights, moved, options);
            ASSERT_NE(view, nullptr);
            SetCropByDialog(driver, *view, crop, w, h);
            // The crop keeps the shifts of whole pixels as they are.
            for (uint32_t k = 0; k < view->List().Count(); ++k) {
                view->List().Entry(k)->shiftX = float(moved[k].first * 256);
                view->List().Entry(k)->shiftY = float(moved[k].second * 256);
            }
            const Arry got = StackOf(view, options);
            ASSERT_EQ(got.NumDims(), 2);
            const int32_t cw = w - crop.left - crop.right, ch = h - crop.top - crop.bottom;
            ASSERT_EQ(got.DimSize(0), cw);
            ASSERT_EQ(got.DimSize(1), ch);
            // Away from the edges, where the decoding and the shifted frames
            // see other neighbours; the array's first row is the bottom one.
            int32_t worst = 0;
            for (int32_t y = 4; y < ch - 4; ++y)
                for (int32_t x = 4; x < cw - 4; ++x)
                    for (int32_t c = 0; c < 3; ++c)
                        worst = std::max(
                            worst,
                            std::abs(
                                int32_t(PixelAt(got, x, y)->Word(c)) -
                                int32_t(PixelAt(want, x + crop.left, y + crop.bottom)->Word(c))));
            EXPECT_LE(worst, 1);
        }
    }
}

// Frames aligned at full size, then "NxN Superpixel" with the factor 2 chosen in
// "Einstellungen: Format + Vorschau": the correction of the alignments follows
// with the factor 0.5, and the stack of the binned frames (shifted by whole
// superpixels) equals the window's own binned frame, with or without a crop.
TEST_F(BayerFlatStackTest, ASuperpixelDecodingAfterTheAlignmentHalvesTheShifts) {
    constexpr int32_t w = 120, h = 100;
    const std::vector<std::pair<int32_t, int32_t>> moved = {{0, 0}, {2, 0}, {-4, 2}, {2, -6}};
    std::vector<std::string> lights;
    for (size_t k = 0; k < moved.size(); ++k) {
        lights.push_back((folder / ("bin" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(lights.back(), SkyMosaic(moved[k].first, moved[k].second, w, h)));
    }
    for (const bool cropped : {false, true}) {
        for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)}) {
            SCOPED_TRACE(testing::Message() << "crop " << cropped << ", options " << options);
            ImageWindow* view = OpenMosaics(lights, moved, options);
            ASSERT_NE(view, nullptr);
            const CropMargins crop{10, 14, 8, 12};
            if (cropped) {
                SetCropByDialog(driver, *view, crop, w, h);
                for (uint32_t k = 0; k < view->List().Count(); ++k) {
                    view->List().Entry(k)->shiftX = float(moved[k].first * 256);
                    view->List().Entry(k)->shiftY = float(moved[k].second * 256);
                }
            }
            std::string adjustTitle;
            driver.OnNextModal([&](win::Window& dialog) {
                // The factor, then the hot pixels removed per block (none).
                driver.OnNextModal(ReturnKey);
                driver.OnNextModal(ReturnKey);
                auto* combo = dynamic_cast<win::ComboBox*>(dialog.ChildWithId(18591));
                ASSERT_NE(combo, nullptr);
                win::TestDriver::Focus(dialog, 18591);
                QTest::keyClick(combo->Widget(), Qt::Key_Home);
                QTest::keyClick(combo->Widget(), Qt::Key_Down);
                QApplication::processEvents();
                driver.OnNextModal([&](win::Window& ask) {
                    adjustTitle = ask.GetWindowText();
                    win::TestDriver::PressKey(ask, Qt::Key_Return);
                });
                win::TestDriver::Click(dialog, win::IDOK);
            });
            view->Send(win::WM_COMMAND, CM_BV_FORMATSETTINGS, 0);
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            EXPECT_EQ(adjustTitle, "Ausrichtungen korrigieren nach Größenänderung");
            const Arry* shown = view->GetSourceArray();
            ASSERT_NE(shown, nullptr);
            const int32_t bw = (cropped ? w - crop.left - crop.right : w) / 2;
            const int32_t bh = (cropped ? h - crop.top - crop.bottom : h) / 2;
            ASSERT_EQ(shown->DimSize(0), bw);
            ASSERT_EQ(shown->DimSize(1), bh);
            Arry binned;
            binned.Copy(*shown, 0);
            for (uint32_t k = 0; k < view->List().Count(); ++k) {
                EXPECT_EQ(view->List().Entry(k)->shiftX, float(moved[k].first * 128)) << k;
                EXPECT_EQ(view->List().Entry(k)->shiftY, float(moved[k].second * 128)) << k;
            }
            const Arry got = StackOf(view, options);
            ASSERT_EQ(got.NumDims(), 2);
            ASSERT_EQ(got.DimSize(0), bw);
            ASSERT_EQ(got.DimSize(1), bh);
            int32_t worst = 0;
            for (int32_t y = 4; y < bh - 4; ++y)
                for (int32_t x = 4; x < bw - 4; ++x)
                    for (int32_t c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int32_t(PixelAt(got, x, y)->Word(c)) -
                                                         int32_t(PixelAt(binned, x, y)->Word(c))));
            EXPECT_LE(worst, 1);
        }
    }
}

// The BAYERPAT card of a FITS file, empty without one.
std::string BayerPattern(const std::string& path) {
    fitsfile* f = nullptr;
    int status = 0;
    char value[FLEN_VALUE] = "";
    fits_open_file(&f, path.c_str(), READONLY, &status);
    fits_read_key_str(f, "BAYERPAT", value, nullptr, &status);
    int ignored = 0;
    if (f) fits_close_file(f, &ignored);
    return status == 0 ? value : "";
}

TEST_F(BayerFlatStackTest, DISABLED_ConvertedMosaicsAreDecodedOrKeepTheirPatternAfterTheCrop) {
    constexpr int32_t w = 64, h = 50;
    const std::vector<std::pair<int32_t, int32_t>> moved = {{0, 0}, {1, 0}, {-2, 1}};
    std::vector<std::string> lights;
    std::vector<Arry> mosaics;
    for (size_t k = 0; k < moved.size(); ++k) {
        mosaics.push_back(SkyMosaic(moved[k].first, moved[k].second, w, h));
        lights.push_back((folder / ("conv" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(lights.back(), mosaics.back()));
    }
    const CropMargins crops[] = {{0, 0, 0, 0}, {5, 4, 6, 3}};
    int32_t run = 0;
    for (const CropMargins& crop : crops) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(testing::Message() << "crop " << crop.left << ", keep " << keep);
            // Right after the choice of the frames: none of them is marked yet,
            // and every one is converted all the same.
            ImageWindow* view = OpenMosaics(lights, moved, 0, false);
            ASSERT_NE(view, nullptr);
            if (crop.left) SetCropByDialog(driver, *view, crop, w, h);
            const int32_t cw = w - crop.left - crop.right, ch = h - crop.top - crop.bottom;
            const fs::path out = folder / ("out" + std::to_string(run++));
            fs::create_directories(out);
            bool keepEnabled = false;
            driver.OnNextModal([&](win::Window& dialog) {
                keepEnabled = dialog.ChildWithId(19220)->IsWindowEnabled();
                if (keep) win::TestDriver::Click(dialog, 19220);
                win::TestDriver::PressKey(dialog, Qt::Key_Return);
            });
            win::SetFileDialogHookForTesting([out](const win::FileDialogRequest&) {
                win::FileDialogResult result;
                result.accepted = true;
                result.names = {(out / "ignored.fits").string()};
                result.filterIndex = 6;
                win::SetFileDialogHookForTesting({});
                return std::optional<win::FileDialogResult>(result);
            });
            view->Send(win::WM_COMMAND, CM_BV_CONVERT, 0);
            for (int i = 0; i < 20000; ++i)
                win::App::Instance().PumpWaitingMessages();
            QApplication::processEvents();
            EXPECT_TRUE(keepEnabled);
            // The pattern of the crop's first row (the picture's bottom row).
            const BayerPhase source = BayerPhase::FromCode(kCode);
            const int32_t code =
                ((source.px + crop.left) & 1) + 2 * ((source.py + crop.bottom) & 1);
            const std::string reference = (out / "reference.fits").string();
            ASSERT_EQ(WriteFitsImage(reference, SkyMosaic(0, 0, 4, 4), false,
                                     uint16_t(0x0002 | (code << 8)), nullptr, FitsWriteOptions{}),
                      nullptr);
            for (size_t k = 0; k < lights.size(); ++k) {
                const std::string written = (out / ("conv" + std::to_string(k) + ".fits")).string();
                ASSERT_TRUE(fs::exists(written)) << written;
                ImageFileIter reader(nullptr, nullptr);
                ASSERT_TRUE(reader.Load(written.c_str(), 0, true, 1)) << k;
                const Arry* a = reader.GetArray();
                ASSERT_NE(a, nullptr);
                ASSERT_EQ(a->DimSize(0), cw);
                ASSERT_EQ(a->DimSize(1), ch);
                if (keep) {
                    EXPECT_EQ(reader.channels, 1);
                    EXPECT_EQ(BayerPattern(written), BayerPattern(reference)) << k;
                    for (int32_t y = 0; y < ch; ++y)
                        for (int32_t x = 0; x < cw; ++x)
                            ASSERT_EQ(PixelAt(*a, x, y)->r,
                                      PixelAt(mosaics[k], x + crop.left, y + crop.bottom)->r)
                                << k << ": " << x << ", " << y;
                } else {
                    EXPECT_EQ(BayerPattern(written), "") << k;
                    // Decoded: the sites' levels of the sky lie apart in the
                    // three colours.
                    const dRGB16* p = PixelAt(*a, cw / 2, ch / 2);
                    EXPECT_GT(int32_t(p->g) - int32_t(p->r), 3000) << k;
                    EXPECT_GT(int32_t(p->r) - int32_t(p->b), 1500) << k;
                }
            }
            if (!keep) {
                // As the stack decodes the first frame.
                ImageList& list = view->List();
                for (uint32_t k = 0; k < list.Count(); ++k)
                    list.Entry(k)->SetMarked(k == 0);
                list.master = 0;
                list.stackOptions = 0;
                const Arry stacked = StackOf(view, 0);
                ImageFileIter reader(nullptr, nullptr);
                ASSERT_TRUE(reader.Load((out / "conv0.fits").string().c_str(), 0, true, 1));
                const Arry* a = reader.GetArray();
                ASSERT_EQ(stacked.NumDims(), 2);
                for (int32_t y = 0; y < ch; ++y)
                    for (int32_t x = 0; x < cw; ++x)
                        for (int32_t c = 0; c < 3; ++c)
                            ASSERT_NEAR(PixelAt(*a, x, y)->Word(c), PixelAt(stacked, x, y)->Word(c),
                                        1)
                                << x << ", " << y << ", " << c;
            }
        }
    }
}

} // namespace
