// Each frame corrected as it is read into a stack: the window's master dark and
// flat, the dark for the frame's sensor temperature, a scaled dark with the
// master bias, the bad pixels, and the Bayer phase of frames of another height
// parity or with their own pattern.
#include "stack_command_fixture.h"

namespace {

using namespace stacktest;

// The master dark and flat of the window go into every stacked frame: constant
// frames of 1234, 2345 and 3456 less a dark of 200, divided by a flat twice as
// bright on the right (the darkest flat value counts 1), by hand: the combined
// mean and the frame-by-frame job at twice the size give the same; a master of
// another size is first offered to be switched off, and kept (No) it stops the
// stack with its message.
TEST_F(StackCommandTest, TheWindowsDarkAndFlatCorrectEveryStackedFrame) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
    view->Master(kMasterDark)->image = HalvesImage(200, 200);
    view->Master(kMasterFlat)->image = HalvesImage(3000, 6000);
    view->Settings().procFlags |= kProcDarkSubtraction | kProcFlatField;
    view->Settings().flatCutoff = 0;
    const int32_t left[3] = {1034, 2145, 3256};
    const int32_t right[3] = {517, 1072, 1628}; // halved, truncated
    const auto check = [&](ImageWindow* result, int32_t factor) {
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
    ImageWindow* combined = ResultWindow(view);
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    check(ResultWindow(combined), 2);

    // Masters of another size than the frames.
    ImageWindow* before = ResultWindow(combined);
    view->Master(kMasterDark)->image = HalvesImage(200, 200, 10, 10);
    view->List().stackScaling = 0;
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    Stack(view);
    EXPECT_EQ(ResultWindow(before), nullptr);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    EXPECT_EQ(driver.Boxes().front().caption, "Fehler mit dem Master-Dark");
    EXPECT_EQ(driver.Boxes().front().text,
              "Das Master-Dark passt nicht zum angezeigten Bild! Soll es abgeschaltet werden?");
    EXPECT_NE(driver.Boxes().back().text.find("Die Bildgröße passt nicht zum Korrekturbild!"),
              std::string::npos)
        << driver.Boxes().back().text;
}

// A Bayer frame whose height parity differs from the master's starts its pixel
// rows (counted from the bottom) with the other row phase of the window's
// pattern: constant colours written that way come out right in the stack,
// pixel by pixel, and the description names the window's decoding.
TEST_F(StackCommandTest, AFrameOfAnotherHeightParityTakesTheOtherRowPhase) {
    // The frame-by-frame job, and the combined sigma clipping.
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)}) {
        SCOPED_TRACE(options);
        ImageWindow* view = OpenWindow(uint16_t(kStackLimitInterpolation | options));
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
        ImageWindow* before = ResultWindow(view);
        Stack(view, ReturnKey,
              options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                      : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        ImageWindow* result = ResultWindow(before ? before : view);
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
        ImageWindow* view = frame->View();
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
        ImageWindow* before = ResultWindow(view);
        Stack(view, ReturnKey,
              c.options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                        : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        ImageWindow* result = ResultWindow(before ? before : view);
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

// With temperature interpolation each frame loses the dark derived for its own
// sensor temperature: the dark of 400 at 20 °C doubles every 5 °C, so the frame
// at 25 °C loses 800, the one at 15 °C 200 and the one at 20 °C 400, in the
// conversion's files and in the stack (their mean).
TEST_F(StackCommandTest, EachFrameLosesTheDarkForItsSensorTemperature) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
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
    view->Master(kMasterDark)->image = HalvesImage(400, 400);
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
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(PixelAt(result->LocalImage(), kW / 3, kH / 3)->Word(c),
                    frame[c] - (800 + 200 + 400) / 3.0, 1);
}

// With a dark scaled by the settings' factor and the master bias as the second
// dark, every stacked and converted frame loses the dark derived as the display
// derives it: bias × (1 − f) + dark × f, here 100 × 0.5 + 400 × 0.5 = 250 (not
// the master dark's 400, nor the scaled dark's 200 without the bias), in the
// combined stack, the frame-by-frame job and the conversion.
TEST_F(StackCommandTest, AScaledDarkTakesTheMasterBiasOffEveryStackedFrame) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
    view->Master(kMasterDark)->image = HalvesImage(400, 400);
    view->Master(kMasterBias)->image = HalvesImage(100, 100);
    view->Settings().procFlags |= kProcDarkSubtraction;
    view->Settings().darkScale = 0.5;
    view->Settings().biasTemp = int16_t((20 + 274) * 64); // the bias as second dark
    const int32_t want[3] = {1234 - 250, 2345 - 250, 3456 - 250};
    const auto check = [&](ImageWindow* result, int32_t factor) {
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
    ImageWindow* combined = ResultWindow(view);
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

// A hot sensor pixel in every mosaic: listed in the window's bad-pixel data it is
// interpolated from its neighbours of the same colour as each frame is read, in
// the stack as when the window opens a file; unlisted it stays in the sum.
TEST_F(StackCommandTest, TheWindowsBadPixelsAreInterpolatedInEveryStackedFrame) {
    constexpr int32_t kHotX = 20, kHotY = 20;
    const auto hottest = [](ImageWindow* result) {
        int32_t top = 0;
        for (int32_t y = kHotY - 3; y <= kHotY + 3; ++y)
            for (int32_t x = kHotX - 3; x <= kHotX + 3; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    top = std::max<int32_t>(top, PixelAt(result->LocalImage(), x, y)->Word(c));
        return top;
    };
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed);
        ImageWindow* view = OpenWindow(0);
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
            BadPixelData::Build(&hot, 1, nullptr, kH, view->Master(kMasterBadPixel)->image);
            view->EnableMaster(kMasterBadPixel, true);
        }
        Stack(view);
        WaitForJob(view);
        ImageWindow* result = ResultWindow(view);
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
