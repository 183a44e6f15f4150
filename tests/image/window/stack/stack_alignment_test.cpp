// Frames placed on the master's grid by their shifts and turns: whole and
// fractional shifts, drizzle and Bayer drizzle, sigma clipping of sub-pixel and
// turned frames, and the full extent that covers every frame.
#include "stack_command_fixture.h"
#include "image/window/display_operations.h"
#include "image/window/section_operations.h"

namespace {

using namespace stacktest;

// "Keine Interpolation": frames aligned by fractions of a pixel are taken at
// their nearest pixel, so the clipped stack equals astropy's of the frames
// moved by their shifts rounded (the sky's slope of 20 per pixel would show
// any mixing of neighbours). Fractions below and above a half pixel, both ways.
TEST_F(StackCommandTest, WithoutInterpolationFractionalShiftsTakeTheNearestPixel) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    ImageWindow* view = OpenWindow(kStackSigmaClip | kStackNoInterpolation);
    ASSERT_NE(view, nullptr);
    const float fractions[] = {0.3f, -0.45f, 0.49f, -0.2f};
    ImageList& list = view->List();
    for (uint32_t s = 1; s < list.Count(); ++s) {
        list.Entry(s)->shiftX += 256.0f * fractions[s % 4];
        list.Entry(s)->shiftY -= 256.0f * fractions[(s + 1) % 4];
    }
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    ASSERT_EQ(sum.DimSize(1), kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const double r = ref[(size_t(y) * kW + x) * 3 + size_t(c)];
                ASSERT_LE(std::fabs(PixelAt(sum, x, y)->Word(c) - r), 0.5 + 1e-5 * r)
                    << x << ", " << y << ", " << c;
            }
}

// Drizzle: constant frames with sub-pixel shifts and a small turn, stacked at
// twice the resolution, give the constant everywhere the frames cover.
TEST_F(StackCommandTest, DrizzleOfConstantFramesGivesAConstantResult) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    UseConstantFrames(
        view, {{0, 0, 0}, {100, 50, 0}, {-70, 180, 0}, {300, -140, 0.01f}, {25, 25, 0}}, false);
    // Through Ctrl+I, as a person stacks.
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    WaitForJob(view);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), 2 * kW);
    ASSERT_EQ(sum.DimSize(1), 2 * kH);
    int32_t covered = 0;
    for (int32_t y = 0; y < 2 * kH; ++y)
        for (int32_t x = 0; x < 2 * kW; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            if (p->tag == 0) continue;
            ++covered;
            ASSERT_EQ(p->r, 1234) << x << ", " << y;
            ASSERT_EQ(p->g, 2345) << x << ", " << y;
            ASSERT_EQ(p->b, 3456) << x << ", " << y;
        }
    EXPECT_GT(covered, 2 * kW * 2 * kH * 3 / 4);
    EXPECT_EQ(PixelAt(sum, kW, kH)->tag, 5);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Stack(5), x2 (begrenzte Interpolation)", 0), 0u) << text;
    EXPECT_TRUE(driver.Boxes().empty());
}

// Bayer drizzle: constant mosaics, shifted by whole pixels (the phases evened
// out), by fractions of a pixel, or at twice the resolution (each sample into
// its colour's weights), give the constant in all three colours.
TEST_F(StackCommandTest, BayerDrizzleOfConstantMosaicsGivesAConstantResult) {
    struct Case {
        const char* name;
        int scaleButton;
        int32_t factor;
        std::vector<Placement> placements;
    };
    std::vector<Case> cases = {
        {"whole pixels", 1, 1, {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {256, 256, 0}}},
        {"sub-pixel", 1, 1, {{0, 0, 0}, {90, 30, 0}, {-128, 200, 0}, {300, -40, 0}}},
        {"twice the resolution", 2, 2, {}},
    };
    // At twice the resolution a sum pixel covers a quarter of a frame pixel: the
    // frames shifted by half pixels over a whole Bayer cell bring every colour to
    // every sum pixel.
    cases[2].placements.clear();
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i)
            cases[2].placements.push_back({float(128 * i), float(128 * j), 0});
    for (const Case& c : cases) {
        ImageWindow* view = OpenWindow(kStackBayerDrizzle);
        ASSERT_NE(view, nullptr) << c.name;
        view->Settings().format |= kFormatBayer;
        UseConstantFrames(view, c.placements, true);
        Stack(view, [&](win::Window& w) {
            win::TestDriver::Click(w, kStackScalingGroup + c.scaleButton);
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        WaitForJob(view);
        ImageWindow* result = ResultWindow(view);
        ASSERT_NE(result, nullptr) << c.name;
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), c.factor * kW) << c.name;
        int32_t covered = 0;
        // The outermost pixels lack neighbours of every colour.
        for (int32_t y = 3 * c.factor; y < c.factor * (kH - 3); ++y)
            for (int32_t x = 3 * c.factor; x < c.factor * (kW - 3); ++x) {
                const dRGB16* p = PixelAt(sum, x, y);
                if (p->tag == 0) continue;
                ++covered;
                // The samples carry weights in 1/256: the mean may be one off.
                for (int32_t k = 0; k < 3; ++k)
                    ASSERT_NEAR(p->Word(k), 1000, 1) << c.name << " " << x << ", " << y;
            }
        EXPECT_GT(covered, c.factor * c.factor * (kW - 6) * (kH - 6) / 2) << c.name;
        EXPECT_NE(std::string(result->Description().Text()).find("Bayer-Drizzle"),
                  std::string::npos)
            << c.name;
        // The next case's windows are newer than these.
        view->Frame()->EnableWindow(true);
    }
}

// Sigma clipping of frames aligned by fractions of a pixel and a turn: the
// frames are sampled onto the master's grid, a constant stays constant and a
// hit is rejected.
TEST_F(StackCommandTest, SigmaClippingSamplesSubPixelAndTurnedFrames) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    std::vector<Placement> placements;
    for (int32_t k = 0; k < kFrames; ++k)
        placements.push_back({float(k * 37 % 256 - 128), float(k * 91 % 256 - 128),
                              k % 3 == 0 ? 0.0f : 0.002f * float(k)});
    UseConstantFrames(view, placements, false);
    // One hit in the middle of frame 4.
    Arry a;
    {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(paths[4].c_str(), 0, true, 1));
        a.Copy(*reader.GetArray(), 0);
    }
    for (int32_t y = kH / 2 - 1; y <= kH / 2 + 1; ++y)
        for (int32_t x = kW / 2 - 1; x <= kW / 2 + 1; ++x)
            PixelAt(a, x, y)->g = 60000;
    ASSERT_EQ(WriteFitsImage(paths[4], a, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    Stack(view, {}, {EscapeKey});
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    for (int32_t y = 4; y < kH - 4; ++y)
        for (int32_t x = 4; x < kW - 4; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            ASSERT_EQ(p->r, 1234) << x << ", " << y;
            ASSERT_EQ(p->g, 2345) << x << ", " << y;
            ASSERT_EQ(p->b, 3456) << x << ", " << y;
        }
}

// "Summenbild umfasst alle Einzelbildbereiche vollständig": the sum grows to
// cover every frame's place; its corners hold only the frames that reach them.
TEST_F(StackCommandTest, TheSumCoversEveryFrameWithTheFullExtent) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    // Frame 1 shifted by 5 right and 3 up shows the grid from (−5, −3) on.
    UseConstantFrames(view, {{0, 0, 0}, {5 * 256, 3 * 256, 0}, {-2 * 256, 0, 0}}, false);
    // The sizes are not in the list yet: "Gesamtbildgröße wird berechnet:" reads them.
    std::string caption;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([&](win::Window& w) { caption = w.GetWindowText(); });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_EQ(caption, "Gesamtbildgröße wird berechnet:");
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW + 5 + 2);
    ASSERT_EQ(sum.DimSize(1), kH + 3);
    // The sum's (0, 0) is the grid's (−5, −3): only frame 1 reaches it.
    EXPECT_EQ(PixelAt(sum, 0, 0)->tag, 1);
    EXPECT_EQ(PixelAt(sum, 0, 0)->r, 1234);
    EXPECT_EQ(PixelAt(sum, 10, 10)->tag, 3);
    EXPECT_EQ(PixelAt(sum, 10, 10)->b, 3456);
    // The grid's last column + 2 only frame 2 reaches.
    EXPECT_EQ(PixelAt(sum, kW + 6, 5)->tag, 1);
    EXPECT_EQ(PixelAt(sum, kW + 6, 2)->tag, 0);
}

// The full extent's result window: its sections and regions start where they
// lay on the master's grid, now 5 right and 3 down of the sum's first pixel
// (twice that at scale 2), and the window is zoomed to show the whole sum in
// the client area.
TEST_F(StackCommandTest, TheFullExtentsResultKeepsItsSectionsAndFitsTheWindow) {
    // A client area smaller than the sum at scale 2 (110 × 86).
    frame->Widget()->resize(160, 140);
    QApplication::processEvents();
    for (const int16_t scaling : {int16_t(0), int16_t(1)}) {
        SCOPED_TRACE(scaling);
        const int32_t k = scaling ? 2 : 1;
        ImageWindow* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        view->List().stackScaling = scaling;
        UseConstantFrames(view, {{0, 0, 0}, {5 * 256, 3 * 256, 0}, {-2 * 256, 0, 0}}, false);
        *view->SectionOps().GetSection(0) = ImageRect{AxisRange{10, 20, 1}, AxisRange{8, 15, 1}};
        *view->SectionOps().GetSection(1) = ImageRect{AxisRange{2, 6, 1}, AxisRange{30, 4, 1}};
        RegionList::Append(view->SectionOps().Regions(),
                           ImageRect{AxisRange{12, 8, 1}, AxisRange{14, 6, 1}});
        const uint16_t sourceZoom = view->DisplayOps().Zoom();
        // The client area without the scroll bars it shows now and then.
        const QSize room = client->Area()->maximumViewportSize();
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([](win::Window&) {}); // the sizes are read
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
        WaitForJob(view);
        ImageWindow* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        ASSERT_EQ(sum.DimSize(0), (kW + 7) * k);
        ASSERT_EQ(sum.DimSize(1), (kH + 3) * k);
        EXPECT_EQ(result->SectionOps().GetSection(0)->x,
                  (AxisRange{uint32_t(15 * k), uint32_t(20 * k), 1}));
        EXPECT_EQ(result->SectionOps().GetSection(0)->y,
                  (AxisRange{uint32_t(11 * k), uint32_t(15 * k), 1}));
        EXPECT_EQ(result->SectionOps().GetSection(1)->x,
                  (AxisRange{uint32_t(7 * k), uint32_t(6 * k), 1}));
        EXPECT_EQ(result->SectionOps().GetSection(1)->y,
                  (AxisRange{uint32_t(33 * k), uint32_t(4 * k), 1}));
        ImageRect region;
        ASSERT_TRUE(RegionList::GetRect(result->SectionOps().Regions(), 0, region));
        EXPECT_EQ(region.x, (AxisRange{uint32_t(17 * k), uint32_t(8 * k), 1}));
        EXPECT_EQ(region.y, (AxisRange{uint32_t(17 * k), uint32_t(6 * k), 1}));
        // Zoomed down to fit: the sum fits the client area, the next step up
        // would not; the source keeps its zoom.
        const double z = result->DisplayOps().Zoom() / 256.0;
        EXPECT_LE(sum.DimSize(0) * z, room.width() + 1);
        EXPECT_LE(sum.DimSize(1) * z, room.height() + 1);
        EXPECT_EQ(view->DisplayOps().Zoom(), sourceZoom);
        if (k == 2) {
            EXPECT_LT(result->DisplayOps().Zoom(), 256);
            uint16_t up = result->DisplayOps().Zoom();
            ASSERT_TRUE(result->DisplayOps().StepZoom(1, up));
            EXPECT_TRUE(sum.DimSize(0) * up / 256.0 > room.width() ||
                        sum.DimSize(1) * up / 256.0 > room.height());
        }
    }
}

// Bayer drizzle at scale 1 with a frame reduced below 95 %: the frame must be
// interpolated, which the box "Bayer-Drizzling:" says before the stack runs; all
// frames then go into the per-colour weights and the constant stays nearly so.
TEST_F(StackCommandTest, BayerDrizzleWithAShrunkFrameWarnsAndStaysConstant) {
    ImageWindow* view = OpenWindow(kStackBayerDrizzle);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    UseConstantFrames(view, {{0, 0, 0}, {256, 0, 0}, {0, 256, 0}, {256, 256, 0}}, true);
    view->List().Entry(2)->scaling = 0.9f;
    Stack(view);
    WaitForJob(view);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Bayer-Drizzling:");
    EXPECT_EQ(driver.Boxes()[0].text,
              "Mindestens ein Bayer-Bild wird auf weniger als 95% verkleinert und muss deshalb "
              "interpoliert werden!\n(Als Folge müssen außerdem alle Drizzle-Bilder mit "
              "Einzelfarbgewichten berechnet werden.)");
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    int lo = 65535, hi = 0;
    for (int32_t y = 6; y < kH - 6; ++y)
        for (int32_t x = 6; x < kW - 6; ++x)
            for (int32_t k = 0; k < 3; ++k) {
                lo = std::min<int>(lo, PixelAt(sum, x, y)->Word(k));
                hi = std::max<int>(hi, PixelAt(sum, x, y)->Word(k));
            }
    // The shrunk frame is interpolated from its mosaic: within 1.5 % of the constant.
    EXPECT_GE(lo, 985);
    EXPECT_LE(hi, 1015);
}

// Bayer drizzle at scale 1 with the phases of the colour pattern met unevenly:
// seventeen mosaics on one phase and one on each of the other three reach 1/17
// of an even cover, which the warning after the result names; phases met
// evenly give no warning.
TEST_F(StackCommandTest, UnevenBayerPhasesWarnAfterTheDrizzle) {
    for (const int32_t others : {1, 5}) {
        ImageWindow* view = OpenWindow(kStackBayerDrizzle);
        ASSERT_NE(view, nullptr);
        view->Settings().format |= kFormatBayer;
        std::vector<Placement> placements(size_t(kFrames - 3 * others), Placement{0, 0, 0});
        for (int32_t k = 0; k < others; ++k)
            placements.insert(placements.end(), {{256, 0, 0}, {0, 256, 0}, {256, 256, 0}});
        UseConstantFrames(view, placements, true);
        driver.ClearBoxes();
        ImageWindow* before = ResultWindow(view);
        Stack(view);
        WaitForJob(view);
        ASSERT_NE(ResultWindow(before ? before : view), nullptr) << others;
        std::vector<std::string> warnings;
        for (const auto& box : driver.Boxes())
            if (box.caption == "Bayer-Drizzling:") warnings.push_back(box.text);
        if (others == 5) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "Achtung: Die Drizzle-Korrektur der 20 Bilder ohne Interpolation\n"
                               "    ist von eingeschränkter Qualität (5%)!");
    }
}

} // namespace
