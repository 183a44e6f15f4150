// What the tests of a changed crop share: "Eingangsbilder zuschneiden (Crop)"
// set through its dialog as a person does, a grey master dark and flat to load,
// and two alignments of one frame compared value for value.
#pragma once

#include "image/stack/list/image_list.h"
#include "core/arrays/arry.h"
#include "image/calib/badpixels/bad_pixel_data.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/pixels/pixel_formats.h"
#include "image/window/image_window.h"
#include "platform/qt/window.h"
#include "image/window/process/crop_command.h"
#include "platform/testing/test_driver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The title of the question a crop asks when the frames get smaller.
inline constexpr const char* kCropQuestion =
    "Ausrichtung und Ausschnitte korrigieren nach Crop-Änderung:";

// Whether the question about the alignment and the sections follows the crop
// dialog: when the image on display gets smaller, or always (margins that grow
// ask in an empty window too).
enum class CropQuestion { kIfShownSmaller, kExpected };

// The dialog set to the margins (as a reader keeps them) of frames frameW x frameH; the title of
// the question that follows (confirmed as it stands) when `question` says so, else empty. An
// expected question that does not come fails the test.
inline std::string SetCropByDialog(win::TestDriver& driver, ImageWindow& view,
                                   const CropMargins& crop, int32_t frameW, int32_t frameH,
                                   CropQuestion question = CropQuestion::kIfShownSmaller) {
    driver.OnNextModal([crop](win::Window& w) {
        win::TestDriver::TypeText(w, 1221, std::to_string(crop.left));
        win::TestDriver::TypeText(w, 1222, std::to_string(crop.right));
        win::TestDriver::TypeText(w, 1223, std::to_string(crop.top));
        win::TestDriver::TypeText(w, 1224, std::to_string(crop.bottom));
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    const Arry* shown = view.GetSourceArray();
    const bool smaller = shown && (frameW - crop.left - crop.right < shown->DimSize(0) ||
                                   frameH - crop.top - crop.bottom < shown->DimSize(1));
    std::string title;
    if (smaller || question == CropQuestion::kExpected)
        driver.OnNextModal([&title](win::Window& w) {
            title = w.GetWindowText();
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
    view.Send(win::WM_COMMAND, CM_BV_CROPDIALOG, 0);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (question == CropQuestion::kExpected) {
        EXPECT_EQ(title, kCropQuestion);
    }
    return title;
}

// A grey master dark of w x h (small values in a repeating pattern) and a grey
// flat rising from 20000 by flatStepX a column and flatStepY a row.
inline void MakeGreyMasters(Arry& dark, Arry& flat, int32_t w, int32_t h, int32_t flatStepX,
                            int32_t flatStepY) {
    MakePixelArray(dark, w, h);
    MakePixelArray(flat, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto d = uint16_t(200 + (x * 7 + y * 3) % 90);
            const auto f = uint16_t(20000 + flatStepX * x + flatStepY * y);
            *PixelAt(dark, x, y) = MakeRGB16(d, d, d);
            *PixelAt(flat, x, y) = MakeRGB16(f, f, f);
        }
}

// The same stars found and the same alignment and measurement in both entries.
inline void ExpectSameAlignment(const ImageListEntry& a, const ImageListEntry& b) {
    EXPECT_EQ(a.stars, b.stars);
    EXPECT_EQ(a.shiftX, b.shiftX);
    EXPECT_EQ(a.shiftY, b.shiftY);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.fwhm, b.fwhm);
    EXPECT_EQ(a.deviation, b.deviation);
}
