// What the window shows of a frame corrected by a master dark and flat once its
// frames are cropped ("Eingangsbilder zuschneiden (Crop)" through its dialog):
// the picture is the corrected picture of the whole frame cut the same way, and
// the pixel information names at each pixel what the correction uses there
// (the same flat factor, dark and calibrated value as at that file pixel without
// the crop). Grey frames and Bayer mosaics, with even and odd margins.
#include "crop_and_alignment.h"
#include "image_window_fixture.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "core/arrays/arry.h"
#include "image/calib/masters/master_frame.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/calib/settings/image_settings.h"
#include "image/io/fits_file.h"
#include "image/window/display_operations.h"
#include "image/window/image_window.h"
#include "image/window/image_window_codes.h"
#include "image/window/masters/master_load.h"
#include "image/window/mouse/window_mouse.h"
#include "platform/qt/file_dialog.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCalW = 96, kCalH = 72;

// A grey frame of the test's size whose pixel (x, y) is value(x, y).
template <class Value> Arry CalFrame(Value value) {
    Arry a;
    MakePixelArray(a, kCalW, kCalH);
    for (int32_t y = 0; y < kCalH; ++y)
        for (int32_t x = 0; x < kCalW; ++x) {
            const uint16_t v = value(x, y);
            *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        }
    return a;
}

// The dark's hot pixels.
bool HotPixel(int32_t x, int32_t y) {
    return (x * 31 + y * 17) % 97 == 0;
}

// The light frame, a dark with a pattern and hot pixels, and a flat whose
// smallest value lies inside every crop of the test (so that its
// normalisation is the same for the whole and the cut flat).
Arry CalLight() {
    return CalFrame(
        [](int32_t x, int32_t y) { return uint16_t(9000 + 40 * x + 25 * y + (x * y) % 13 * 30); });
}

Arry CalDark() {
    return CalFrame([](int32_t x, int32_t y) {
        return HotPixel(x, y) ? uint16_t(6000) : uint16_t(500 + (x * 7 + y * 3) % 90 * 4);
    });
}

Arry CalFlat() {
    return CalFrame([](int32_t x, int32_t y) {
        return uint16_t(20000 + 90 * std::abs(x - 48) + 120 * std::abs(y - 36));
    });
}

struct CalCase {
    const char* name;
    bool bayer;
    CropMargins crop;
};

const CalCase kCalCases[] = {
    {"grey, even margins", false, {10, 14, 6, 8}},
    {"grey, odd margins", false, {11, 14, 7, 9}},
    {"Bayer, even margins", true, {10, 14, 6, 8}},
    {"Bayer, odd margins", true, {11, 16, 6, 9}},
};

class CroppedCalibrationDisplayTest : public ImageWindowClientTest {
protected:
    void TearDown() override {
        win::SetFileDialogHookForTesting({});
        ImageWindowClientTest::TearDown();
    }
    std::string Write(const std::string& name, const Arry& a) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(WriteFitsImage(path, a, false, 1, nullptr, FitsWriteOptions{}), nullptr);
        return path;
    }
    // A new window with the light frame opened by Strg+O, the master dark and
    // flat loaded by their commands and in use, as a mosaic with `bayer`.
    ImageWindow* OpenCalibrated(bool bayer) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Settle();
        if (!f || !f->View()) return nullptr;
        ImageWindow& view = *f->View();
        {
            const FileDialogAnswer answer(lightPath);
            view.AsWindow().Widget()->setFocus();
            QTest::keyClick(view.AsWindow().Widget(), Qt::Key_O, Qt::ControlModifier);
            win::TestDriver::ReleaseModifiers();
            Settle();
        }
        if (!view.GetSourceArray()) return nullptr;
        for (const auto& [id, path] :
             {std::pair{CM_BV_LOADDARK, darkPath}, std::pair{CM_BV_LOADFLAT, flatPath}}) {
            const FileDialogAnswer answer(path);
            view.Send(win::WM_COMMAND, id, 0);
            Settle();
        }
        ImageSettings& s = view.Settings();
        s.procFlags |= kProcDarkSubtraction | kProcFlatField;
        s.flatCutoff = 0;
        if (bayer) {
            s.format = uint16_t((s.format & ~kFormatMatrixMask) | kFormatBayer |
                                (2 << kFormatMatrixShift));
            s.procFlags |= kProcDebayer;
        }
        view.Redraw(true);
        Paint(view);
        return &view;
    }
    void Paint(ImageWindow& view) {
        view.AsWindow().Widget()->grab();
        Settle();
    }
    // The pixel information with the mouse on array pixel (x, y) of the shown
    // image of height h (100 %, not scrolled), without its first line (which
    // names the place on screen).
    static std::string InfoAt(ImageWindow& view, int32_t x, int32_t y, int32_t h) {
        QTest::mouseMove(view.AsWindow().Widget(), QPoint(x, h - 1 - y));
        Settle();
        const std::string& text = view.Mouse().PixelInfoText();
        const size_t line = text.find("\r\n");
        return line == std::string::npos ? "" : text.substr(line);
    }

    std::string lightPath, darkPath, flatPath;
    win::TestDriver driver;
};

TEST_F(CroppedCalibrationDisplayTest, TheCroppedWindowShowsAndReadsTheCorrectionOfTheWholeFrame) {
    MakeFolder("cropped_calibration");
    lightPath = Write("light.fits", CalLight());
    darkPath = Write("dark.fits", CalDark());
    flatPath = Write("flat.fits", CalFlat());
    for (const CalCase& c : kCalCases) {
        SCOPED_TRACE(c.name);
        driver.ClearBoxes();
        ImageWindow* whole = OpenCalibrated(c.bayer);
        ASSERT_NE(whole, nullptr);
        const Dib* wholeDib = whole->DisplayOps().GetDib();
        ASSERT_NE(wholeDib, nullptr);
        ASSERT_EQ(wholeDib->Width(), kCalW);
        // The file pixels looked at: hot pixels of the dark and ordinary ones,
        // all inside the crop.
        std::vector<std::pair<int32_t, int32_t>> probes = {{40, 30}, {c.crop.left, c.crop.bottom}};
        for (int32_t y = c.crop.bottom + 2; y < kCalH - c.crop.top - 2 && probes.size() < 6; ++y)
            for (int32_t x = c.crop.left + 2; x < kCalW - c.crop.right - 2; ++x)
                if (HotPixel(x, y)) probes.push_back({x, y});
        std::vector<std::string> wholeInfo;
        for (const auto& [x, y] : probes)
            wholeInfo.push_back(InfoAt(*whole, x, y, kCalH));
        ASSERT_NE(wholeInfo[0].find("Dark: "), std::string::npos) << wholeInfo[0];
        ASSERT_NE(wholeInfo[0].find("Flat: "), std::string::npos) << wholeInfo[0];

        ImageWindow* view = OpenCalibrated(c.bayer);
        ASSERT_NE(view, nullptr);
        SetCropByDialog(driver, *view, c.crop, kCalW, kCalH, CropQuestion::kExpected);
        Paint(*view);
        const int32_t w = kCalW - c.crop.left - c.crop.right,
                      h = kCalH - c.crop.top - c.crop.bottom;
        ASSERT_EQ(view->GetSourceArray()->DimSize(0), w);
        ASSERT_EQ(view->GetSourceArray()->DimSize(1), h);
        const Dib* dib = view->DisplayOps().GetDib();
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(dib->Width(), w);
        ASSERT_EQ(dib->Height(), h);
        // A decoded mosaic's edge pixels lack neighbours the whole frame has.
        const int32_t edge = c.bayer ? 2 : 0;
        int32_t wrong = 0;
        std::string first;
        for (int32_t y = edge; y < h - edge; ++y)
            for (int32_t x = edge; x < w - edge; ++x) {
                const uint32_t shown = dib->PixelColor(x, y);
                const uint32_t expected = wholeDib->PixelColor(x + c.crop.left, y + c.crop.bottom);
                if (shown == expected) continue;
                if (wrong++ == 0)
                    first = std::to_string(x) + ", " + std::to_string(y) + ": " +
                            std::to_string(shown) + " / " + std::to_string(expected);
            }
        EXPECT_EQ(wrong, 0) << first;
        for (size_t k = 0; k < probes.size(); ++k) {
            const auto [x, y] = probes[k];
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            EXPECT_EQ(InfoAt(*view, x - c.crop.left, y - c.crop.bottom, h), wholeInfo[k]);
        }
        for (const auto& box : driver.Boxes())
            ADD_FAILURE() << box.caption << ": " << box.text;
    }
}

} // namespace
