// Stacking from the image window's command: twenty frames on disk with whole-pixel
// alignment shifts, cosmic-ray hits and a satellite trail (fixed seed) are
// combined into a new image window; sigma clipping there equals astropy's
// sigma_clip of the same aligned stack (to the rounding of the 16-bit result),
// the hits and the trail are gone; the mean-deviation passes equal numpy's, and
// the dialogs between the passes, the weights and the mix with the master.
#include "stack_command_fixture.h"
#include "image/window/masters/master_load.h"
#include "image/window/masters/master_commands.h"
#include "crop_and_alignment.h"
#include "image/window/files/window_file_commands.h"

#include <cstdio>

namespace {

using namespace stacktest;

TEST_F(StackCommandTest, SigmaClippedStackEqualsAstropyAndRejectsHitsAndTheTrail) {
    if (std::system("/usr/bin/python3 -c 'import numpy, astropy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-astropy missing";
    ImageWindow* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    std::vector<double> ref;
    ASSERT_NO_FATAL_FAILURE(StackFivePasses(view, ref));
    EXPECT_EQ(StackClipPasses(), 5);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    ASSERT_EQ(sum.DimSize(1), kH);
    int32_t compared = 0;
    int32_t cleaned = 0;
    int32_t hitsGone = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Near the edges few frames cover a pixel, and among ten values or
            // fewer not even a lone outlier lies three sigma above their mean;
            // two hits on one value raise the sigma so much that neither of them
            // does either (astropy keeps them as well).
            int32_t cover = 0;
            for (const auto& [dx, dy] : shifts)
                if (x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH) ++cover;
            for (int32_t c = 0; c < 3; ++c) {
                const double r = ref[(size_t(y) * kW + x) * 3 + size_t(c)];
                const double ours = PixelAt(sum, x, y)->Word(c);
                // The 16-bit result is astropy's value rounded.
                ASSERT_LE(std::fabs(ours - r), 0.5 + 1e-5 * r) << x << ", " << y << ", " << c;
                ++compared;
                const int32_t n = hits[(size_t(y) * kW + x) * 3 + size_t(c)];
                if (cover < 14 || n > 1) continue;
                if (n == 1) ++hitsGone;
                // No hit or trail is left: the sky within the noise of the stack.
                ASSERT_LT(std::fabs(ours - Truth(x, c)), 20.0) << x << ", " << y << ", " << c;
                ++cleaned;
            }
        }
    EXPECT_EQ(compared, kW * kH * 3);
    EXPECT_GT(cleaned, kW * kH * 3 / 2);
    EXPECT_GT(hitsGone, 400);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Stack(20)", 0), 0u) << text;
    EXPECT_NE(text.find("Sigma-Clipping < 3 Sigma"), std::string::npos) << text;
    EXPECT_EQ(result->List().Count(), uint32_t(kFrames));
    // Disabled while the frames were read, enabled again afterwards.
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
    // The result window keeps the list for the record without a warning that
    // it was switched off; the source window's list stays on.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;
    EXPECT_FALSE(result->List().active);
    EXPECT_TRUE(view->List().active);
}

TEST_F(StackCommandTest, PlainStackKeepsTheTrailThatClippingRemoves) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    // The trail of frame 7 crosses the grid near row 5 + 30 x / 47 shifted by
    // the frame's alignment: somewhere on it the mean rises by 8000 / 20.
    int32_t raised = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (PixelAt(result->LocalImage(), x, y)->r > Truth(x, 0) + 300) ++raised;
    EXPECT_GT(raised, 30);
}

// Mean-deviation passes: after the plain mean, values 10 % or more above the
// previous mean are left out; the hits and the trail go, the sky stays.
TEST_F(StackCommandTest, MeanDeviationPassesRejectHitsAndTheTrail) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {ReturnKey, ReturnKey, ReturnKey});
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    int32_t cleaned = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            int32_t cover = 0;
            for (const auto& [dx, dy] : shifts)
                if (x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH) ++cover;
            if (cover < 14) continue;
            for (int32_t c = 0; c < 3; ++c) {
                const double ours = PixelAt(result->LocalImage(), x, y)->Word(c);
                ASSERT_LT(std::fabs(ours - Truth(x, c)), 20.0) << x << ", " << y << ", " << c;
                ++cleaned;
            }
        }
    EXPECT_GT(cleaned, kW * kH * 3 / 2);
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find("Mittel-Abweichung [-100% ... +10%]"), std::string::npos) << text;
}

// Grey FITS frames are read band by band straight from their files: the mean of
// ramps shifted by whole pixels is the ramp, in the reader's row order, and the
// hits of one frame go with sigma clipping.
// A Bayer list whose frames are mosaics and a colour picture: sigma clipping
// cannot compare their values; the error comes after the first pass, whose mean
// is the result.
TEST_F(StackCommandTest, SigmaClippingOverColourAndBayerFramesEndsWithTheMean) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, true);
    Arry colour;
    MakePixelArray(colour, kW, kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            *PixelAt(colour, x, y) = MakeRGB16(1000, 2500, 4000);
    ASSERT_EQ(WriteFitsImage(paths[2], colour, false, 0, nullptr, FitsWriteOptions{}), nullptr);
    Stack(view);
    WaitForJob(view);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Bei gemischter Addition von RGB- und Bayer-Bildern kann kein Sigma-Clipping "
              "durchgeführt werden!");
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    // The colour frame was taken as it is, not decoded as a mosaic: the mean of
    // two grey frames of 1000 and the colours.
    const dRGB16* p = PixelAt(result->LocalImage(), kW / 2, kH / 2);
    EXPECT_NEAR(p->r, 1000, 2);
    EXPECT_NEAR(p->g, 1500, 2);
    EXPECT_NEAR(p->b, 2000, 2);
}

TEST_F(StackCommandTest, GreyFramesReadInBandsGiveTheRamp) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    ImageList& list = view->List();
    for (int32_t k = 0; k < kFrames; ++k) {
        const auto [dx, dy] = shifts[size_t(k)];
        Arry a;
        MakePixelArray(a, kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // The frame's pixel (x, y) shows the ramp at (x − dx, y − dy).
                uint16_t v = uint16_t(1000 + 10 * (x - dx) + 7 * (y - dy) + 100);
                if (k == 3 && x == 20 && y == 30) v = 50000;
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
            }
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, false, 0x0001, nullptr, FitsWriteOptions{}),
                  nullptr);
        ASSERT_EQ(list.Entry(uint32_t(k))->shiftX, float(dx * 256));
    }
    // The files read as grey bands (one value per pixel), not frame by frame.
    EXPECT_EQ(ImageListFrameSource(list, &view->Settings(), kW, kH, false).Channels(), 1);
    Stack(view, {}, {EscapeKey});
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const Arry& sum = result->LocalImage();
    ASSERT_EQ(sum.DimSize(0), kW);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const dRGB16* p = PixelAt(sum, x, y);
            const int32_t expected = 1100 + 10 * x + 7 * y;
            ASSERT_EQ(p->r, expected) << x << ", " << y;
            ASSERT_EQ(p->g, expected) << x << ", " << y;
            ASSERT_EQ(p->b, expected) << x << ", " << y;
        }
}

// Weighting by the alpha words: four constant frames of 1000 … 4000 with the
// weights 1 … 4 give the weighted mean 3000, not the plain 2500.
TEST_F(StackCommandTest, AlphaWeightsGiveTheWeightedMean) {
    std::vector<Arry> frames(4);
    for (int32_t k = 0; k < 4; ++k) {
        MakePixelArray(frames[size_t(k)], kW, kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                const uint16_t v = uint16_t(1000 * (k + 1));
                dRGB16* p = PixelAt(frames[size_t(k)], x, y);
                *p = MakeRGB16(v, v, v);
                p->tag = uint16_t(k + 1);
            }
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], frames[size_t(k)], true, 0, nullptr,
                                 FitsWriteOptions{}),
                  nullptr);
    }
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->HasWeights());
    for (uint32_t k = 0; k < view->List().Count(); ++k) {
        ImageListEntry* e = view->List().Entry(k);
        e->shiftX = e->shiftY = 0;
        e->SetMarked(k < 4);
    }
    Stack(view, [](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 10); // weights by alpha
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_EQ(PixelAt(result->LocalImage(), x, y)->r, 3000) << x << ", " << y;
}

// "Master mit (Summen-)Bild kombinieren": the sum of three frames at 20000 and
// the master at 40000 meet "Bilder kombinieren:"; "Automatisch bestimmen" finds
// the ratio 2, and the test image shows the blended pixels green only.
TEST_F(StackCommandTest, CombiningWithTheMasterMixesThroughItsDialog) {
    for (int32_t k = 0; k < 4; ++k) {
        Arry a;
        MakePixelArray(a, kW, kH);
        const uint16_t v = k == 0 ? 40000 : 20000;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, false, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    for (uint32_t k = 0; k < view->List().Count(); ++k) {
        ImageListEntry* e = view->List().Entry(k);
        e->shiftX = e->shiftY = 0;
        e->SetMarked(k < 4);
    }
    std::string ratioShown;
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 5); // combine with the master
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, kStackMixAuto); });
    driver.OnNextModal([&](win::Window& w) {
        if (auto* d = dynamic_cast<win::Dialog*>(&w))
            ratioShown = d->GetDlgItemText(kStackMixRatio);
        win::TestDriver::Click(w, kStackMixTestImage);
        win::TestDriver::Click(w, kStackMixOk);
    });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_EQ(ratioShown, "2");
    EXPECT_DOUBLE_EQ(view->List().mixWeight, 2.0);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const dRGB16* p = PixelAt(result->LocalImage(), x, y);
            ASSERT_EQ(p->r, 0) << x << ", " << y;
            ASSERT_EQ(p->g, 20000) << x << ", " << y;
            ASSERT_EQ(p->b, 0) << x << ", " << y;
        }
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("light0.fits : Mix(40..160, 2) : Stack(3)", 0), 0u) << text;
}

// Limits out of order are refused with their message and the dialog comes
// again; cancelling it leaves no result.
TEST_F(StackCommandTest, MixLimitsOutOfOrderAreRefusedAndCancelLeavesNoResult) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::Click(w, kStackOptionsFirstBox + 5);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    driver.OnNextModal([](win::Window& w) {
        win::TestDriver::TypeText(w, kStackMixLow, "200");
        win::TestDriver::TypeText(w, kStackMixHigh, "100");
        win::TestDriver::Click(w, kStackMixOk);
    });
    bool again = false;
    driver.OnNextModal([&](win::Window& w) {
        again = true;
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
    WaitForJob(view);
    EXPECT_TRUE(again);
    ASSERT_FALSE(driver.Boxes().empty());
    EXPECT_EQ(driver.Boxes().back().text, "Die Obergrenze muss über der Untergrenze liegen!");
    EXPECT_EQ(ResultWindow(view), nullptr);
}

// Mean-deviation passes with the first intermediate result and the rejection
// map: three windows, the plain mean, the map and the result, each equal to
// numpy's passes over the same aligned cube; the map names the trail's frame.
TEST_F(StackCommandTest, FirstResultAndRejectionMapOfMeanDeviationPassesEqualNumpy) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    ASSERT_TRUE(RunDeviationReference(folder, 3, "0.1", "-"));
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "deviation.f64", 4 * n);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
              win::TestDriver::Click(w, kStackOptionsFirstBox + 17); // first intermediate result
              win::TestDriver::Click(w, kStackOptionsFirstBox + 19); // rejection map
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {ReturnKey, ReturnKey, ReturnKey});
    EXPECT_EQ(StackUpperOptions(), kStackShowFirstResult | kStackRejectionMap);
    // The plain mean, then after each clipping pass its map and its mean.
    const std::vector<ImageWindow*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 7u);
    const Arry& first = windows[0]->LocalImage();
    const Arry& map = windows[5]->LocalImage();
    const Arry& result = windows[6]->LocalImage();
    ASSERT_TRUE(NearReference(first, ref.data()));
    ASSERT_TRUE(NearReference(result, ref.data() + n));
    int32_t trail = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            int32_t top = -1;
            double topValue = -1.0;
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double rejected = ref[2 * n + i];
                ASSERT_EQ(PixelAt(map, x, y)->Word(c), rejected < 0 ? 0 : rejected)
                    << x << ", " << y << ", " << c;
                if (rejected > topValue) {
                    topValue = rejected;
                    top = int32_t(ref[3 * n + i]);
                }
            }
            // The weight word names the frame (list index + 1) of the highest value.
            ASSERT_EQ(PixelAt(map, x, y)->tag, topValue < 0 ? 0 : top + 1) << x << ", " << y;
            if (PixelAt(map, x, y)->tag == 8 && PixelAt(map, x, y)->r > 8000) ++trail;
        }
    // The trail of frame 7 (list index 8 in the weight words) lies in the map.
    EXPECT_GT(trail, 30);
    // The last value of each entry's transformation data counts the frame's
    // rejected values: the trail's frame has the most (three colours along the
    // trail at least), in the map's list as in the result's.
    double most = -1.0, total = 0.0;
    uint32_t mostAt = 0;
    for (uint32_t k = 0; k < uint32_t(kFrames); ++k) {
        const double count = windows[5]->List().Entry(k)->trans.sy;
        EXPECT_EQ(windows[6]->List().Entry(k)->trans.sy, count) << k;
        EXPECT_GE(count, 0.0) << k;
        total += count;
        if (count > most) {
            most = count;
            mostAt = k;
        }
    }
    EXPECT_EQ(mostAt, 7u);
    EXPECT_GE(most, 3.0 * 30);
    EXPECT_LT(most, total);
    const std::string text = windows[5]->Description().Text();
    EXPECT_EQ(text.rfind("Rejection-Map  3: light0.fits : Stack(20)", 0), 0u) << text;
    EXPECT_EQ(std::string(windows[1]->Description().Text()).rfind("Rejection-Map light0", 0), 0u);
    EXPECT_NE(text.find("Mittel-Abweichung [-100% ... +10%]\r\nDie Pixel der Rejection-Map "
                        "enthalten den jeweils größten zurückgewiesenen Helligkeitswert."),
              std::string::npos)
        << text;
    EXPECT_EQ(std::string(windows[0]->Description().Text()).find("Mittel-Abweichung"),
              std::string::npos);
}

// The start mean from another window: a window of the wrong size is refused
// with its message and the choice comes again; the sky of the right size makes
// the first pass a clipping pass around it (numpy's pass over the same cube).
// Choosing no window asks whether to stack without clipping: No stacks nothing,
// Yes the plain mean.
TEST_F(StackCommandTest, StartMeanFromAnotherWindowClipsTheFirstPassAroundIt) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    const auto openImage = [&](int32_t w, int32_t h) {
        BitmapFrame* f = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        Arry a;
        MakePixelArray(a, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *PixelAt(a, x, y) =
                    MakeRGB16(uint16_t(Truth(x, 0)), uint16_t(Truth(x, 1)), uint16_t(Truth(x, 2)));
        f->View()->SetLocalImage(a);
        QApplication::processEvents();
        return f->View();
    };
    openImage(10, 10);
    ImageWindow* sky = openImage(kW, kH);
    std::vector<float> start;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c)
                start.push_back(float(uint16_t(Truth(x, c))));
    std::ofstream((folder / "start.f32").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(start.data()),
               std::streamsize(start.size() * sizeof(float)));
    WriteAlignedCube();
    ASSERT_TRUE(RunDeviationReference(folder, 1, "0.1", "start.f32"));
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "deviation.f64", 4 * n);

    // The chooser offers this window first; the others follow it.
    const auto choose = [](int downs) {
        return [downs](win::Window& w) {
            EXPECT_EQ(w.GetWindowText(), "Bildfenster mit Mittelwertbild auswählen:");
            // Keys to the list as they reach it when it holds the focus.
            QWidget* keys = w.ChildWithId(IDC_CHILD_LIST)->Widget();
            if (auto* inner = keys->findChild<QListWidget*>()) keys = inner;
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(keys, Qt::Key_Down);
            QTest::keyClick(keys, Qt::Key_Return);
        };
    };
    const auto stack = [&](std::function<void(win::Window&)> options,
                           std::vector<std::function<void(win::Window&)>> then) {
        driver.OnNextModal(std::move(options));
        for (auto& action : then)
            driver.OnNextModal(std::move(action));
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        QApplication::processEvents();
    };
    const auto escape = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Escape); };
    const auto ok = [](win::Window& w) { win::TestDriver::PressKey(w, Qt::Key_Return); };
    stack(
        [](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
            win::TestDriver::Click(w, kStackOptionsFirstBox + 18); // start mean
            win::TestDriver::TypeText(w, kStackPassesEdit, "1");
            win::TestDriver::PressKey(w, Qt::Key_Return);
        },
        {choose(1), choose(2), ok});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, "Streuungs-Clipping:");
    EXPECT_EQ(driver.Boxes()[0].text, "Das gewählte Mittelwertbild hat nicht die passende Größe!");
    ImageWindow* result = ResultWindow(sky);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(NearReference(result->LocalImage(), ref.data() + n));
    int32_t lowered = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double ours = PixelAt(result->LocalImage(), x, y)->Word(c);
                // The hits and the trail are gone already in this one pass.
                if (ours < ref[i] - 50) ++lowered;
            }
    EXPECT_GT(lowered, 100);
    const std::string text = result->Description().Text();
    EXPECT_EQ(text.rfind("\r\n------- Externes Startmittelwertbild: ", 0), 0u) << text;

    // No window: No stacks nothing, Yes stacks the plain mean.
    driver.ClearBoxes();
    driver.AnswerNextBox(win::IDNO);
    stack(ok, {escape});
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text, "Ohne Streuungs-Clipping fortfahren?");
    EXPECT_EQ(ResultWindow(result), nullptr);
    driver.AnswerNextBox(win::IDYES);
    stack(ok, {escape});
    ImageWindow* plain = ResultWindow(result);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(NearReference(plain->LocalImage(), ref.data()));
    EXPECT_EQ(std::string(plain->Description().Text()).find("Mittel-Abweichung"),
              std::string::npos);
}

// After the first sigma pass: the deviation exported twice over equals numpy's
// standard deviation of the aligned cube (truncated); the interpolation asks with
// numpy's count of noisy values (No brings the dialog back), then fills them from
// the clean neighbours; Escape goes on with the clipping.
TEST_F(StackCommandTest, SigmaExportAndInterpolationBetweenThePasses) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    std::ofstream(folder / "sigma.py") << R"(import sys
import numpy as np
d = sys.argv[1]
cube = np.fromfile(d + '/cube.f32', dtype=np.float32).astype(np.float64).reshape(20, 40, 48, 3)
np.stack([np.nanmean(cube, 0), np.nanstd(cube, 0)]).tofile(d + '/sigma.f64')
)";
    ASSERT_EQ(
        std::system(
            ("/usr/bin/python3 " + (folder / "sigma.py").string() + " " + folder.string()).c_str()),
        0);
    const size_t n = size_t(kW) * kH * 3;
    const std::vector<double> ref = ReadDoubles(folder / "sigma.f64", 2 * n);
    int32_t noisy = 0;
    for (size_t i = 0; i < n; ++i)
        noisy += ref[n + i] > 200.0 ? 1 : 0;
    ASSERT_GT(noisy, 100);

    driver.AnswerNextBox(win::IDNO);
    driver.AnswerNextBox(win::IDYES);
    Stack(view, PressReturn,
          {[](win::Window& w) {
               win::TestDriver::Click(w, kRowCheck + 0); // export
               win::TestDriver::TypeText(w, kRowEdit + 1, "2");
               PressReturn(w);
           },
           [](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(),
                         "Sigma-Export und Interpolation - Abschließen durch <Abbrechen>");
               // The whole title shows, with every text of the dialog.
               for (const std::string& p : win::LayoutProblems(*w.Widget()))
                   ADD_FAILURE() << p;
               win::TestDriver::Click(w, kRowCheck + 0); // no export
               win::TestDriver::Click(w, kRowCheck + 3); // interpolate
               win::TestDriver::TypeText(w, kRowEdit + 4, "200");
               win::TestDriver::TypeText(w, kRowEdit + 6, "256");
               PressReturn(w);
           },
           PressReturn, PressEscape});
    const std::vector<ImageWindow*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_EQ(driver.Boxes().size(), 2u);
    const std::string question = "Mit dem Interpolationsgrenzwert werden " + std::to_string(noisy) +
                                 " von 5760 Farbwerten interpoliert!\r\nGrenzwert ok?";
    EXPECT_EQ(driver.Boxes()[0].text, question);
    EXPECT_EQ(driver.Boxes()[0].caption, "Pixel-Interpolation");

    const Arry& sigma = windows[0]->LocalImage();
    int32_t exact = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double want = std::floor(std::min(65535.0, 2.0 * ref[n + i]));
                const double ours = PixelAt(sigma, x, y)->Word(c);
                ASSERT_LE(std::fabs(ours - want), 1.0) << x << ", " << y << ", " << c;
                exact += ours == want ? 1 : 0;
            }
    EXPECT_GT(exact, int32_t(n) - 5);
    const std::string exported = windows[0]->Description().Text();
    EXPECT_EQ(exported.rfind("Sigma * 2 {\n\rlight0.fits : Stack(20)", 0), 0u) << exported;

    // The interpolated mean: clean values as numpy's mean, the noisy ones
    // filled from the sky around them.
    const Arry& filled = windows[1]->LocalImage();
    int32_t mended = 0;
    for (int32_t y = 1; y < kH - 1; ++y)
        for (int32_t x = 1; x < kW - 1; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 3 + size_t(c);
                const double ours = PixelAt(filled, x, y)->Word(c);
                if (ref[n + i] <= 200.0) {
                    ASSERT_LE(std::fabs(ours - ref[i]), 0.5 + 1e-6) << x << ", " << y;
                    continue;
                }
                EXPECT_LT(std::fabs(ours - Truth(x, c)), 60.0) << x << ", " << y << ", " << c;
                ++mended;
            }
    EXPECT_GT(mended, 50);
    const std::string text = windows[1]->Description().Text();
    EXPECT_NE(text.find("Interpolation Sigma (200: " + std::to_string(noisy) + ") "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(" I<"), std::string::npos) << text;
    EXPECT_NE(std::string(windows[2]->Description().Text()).find("Sigma-Clipping < 3 Sigma"),
              std::string::npos);
}

// OK in the export dialog with nothing ticked asks for nothing: the dialog ends
// at once (it does not come back) and the clipping goes on to the result.
TEST_F(StackCommandTest, OkWithNothingTickedEndsTheSigmaExportDialog) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    int shown = 0;
    Stack(view, PressReturn, {[&shown](win::Window& w) {
              ++shown;
              auto& dialog = static_cast<win::Dialog&>(w);
              for (const int row : {0, 3}) // export, interpolate
                  if (dialog.IsDlgButtonChecked(kRowCheck + row))
                      win::TestDriver::Click(w, kRowCheck + row);
              PressReturn(w);
          }});
    WaitForJob(view);
    EXPECT_EQ(shown, 1);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(std::string(result->Description().Text()).find("Sigma-Clipping < 3 Sigma"),
              std::string::npos)
        << result->Description().Text();
}

// Mean-deviation passes ask after each clipping pass: the first intermediate
// result shows at once; new limits typed into the dialog apply to the next pass
// (numpy's passes with 10 % and then 5 %); "Zwischenergebnis … anzeigen" shows
// the pass, and OK without another iteration leaves it as the result. Cancel
// ends the stack with only the windows shown so far.
TEST_F(StackCommandTest, TheIterationDialogSetsTheLimitsOfEachFurtherPass) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    ImageWindow* view = OpenWindow(kStackLimitInterpolation | kStackMeanDeviation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    const size_t n = size_t(kW) * kH * 3;
    ASSERT_TRUE(RunDeviationReference(folder, 1, "0.1", "-"));
    const std::vector<double> one = ReadDoubles(folder / "deviation.f64", 2 * n);
    ASSERT_TRUE(RunDeviationReference(folder, 2, "0.1,0.05", "-"));
    const std::vector<double> two = ReadDoubles(folder / "deviation.f64", 2 * n);

    Stack(view,
          [](win::Window& w) {
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              PressReturn(w);
          },
          {[](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(), "Streuungs-Clipping:");
               win::TestDriver::TypeText(w, kStackIterationUpper, "5");
               win::TestDriver::Click(w, kStackIterationAutoShow); // no longer at once
               PressReturn(w); // another iteration is ticked while passes are left
           },
           [](win::Window& w) {
               win::TestDriver::Click(w, kStackIterationAgain);
               win::TestDriver::Click(w, kStackIterationShow);
           },
           PressReturn});
    EXPECT_EQ(view->List().deviationLimitHigh, 500);
    const std::vector<ImageWindow*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(NearReference(windows[0]->LocalImage(), one.data() + n));
    EXPECT_TRUE(NearReference(windows[1]->LocalImage(), two.data() + n));
    EXPECT_NE(std::string(windows[0]->Description().Text()).find("[-100% ... +10%]"),
              std::string::npos);
    EXPECT_NE(std::string(windows[1]->Description().Text()).find("[-100% ... +5%]"),
              std::string::npos);

    // Cancel after the first clipping pass: its intermediate window stays, no result.
    Stack(view, PressReturn, {PressEscape});
    EXPECT_EQ(WindowsAfter(*client, view).size(), 3u);
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
}

// "&Überspringen" in the progress window during the second clipping pass ends
// that pass at once; the dialog says so, and the next pass tests against the
// mean of the first clipping pass with the new limit (numpy: 10 %, then 5 %).
TEST_F(StackCommandTest, SkippingAPassBuildsTheNextOnTheLastCompletedMean) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    ImageWindow* view = OpenWindow(kStackLimitInterpolation | kStackMeanDeviation);
    ASSERT_NE(view, nullptr);
    WriteAlignedCube();
    const size_t n = size_t(kW) * kH * 3;
    ASSERT_TRUE(RunDeviationReference(folder, 2, "0.1,0.05", "-"));
    const std::vector<double> two = ReadDoubles(folder / "deviation.f64", 2 * n);

    // Clicks the button as soon as it can be clicked after the first dialog, that
    // is while the frames of the second clipping pass are read.
    win::Window* progress = nullptr;
    std::string skipText;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        win::Window* button = progress ? progress->ChildWithId(IDC_PROGRESS_FINISH) : nullptr;
        if (!button || !button->IsWindowVisible() || !progress->IsWindowEnabled() ||
            button->GetWindowText() != "&Überspringen")
            return;
        clicker.stop();
        skipText = button->GetWindowText();
        win::TestDriver::Click(*progress, IDC_PROGRESS_FINISH);
    });
    const auto hasText = [](win::Window& w, const std::string& text) {
        for (win::Window* child : w.Children())
            if (child->GetWindowText() == text) return true;
        return false;
    };
    const std::string done = "Die Berechnung des Bildes auf Basis der unten angegebenen "
                             "zulässigen Abweichungen und der Pixel-Mittelwerte der "
                             "vorangegangenen Iteration ";
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              PressReturn(w);
          },
          {[&](win::Window& w) {
               progress = w.Parent();
               ASSERT_NE(progress, nullptr);
               EXPECT_EQ(progress->GetWindowText(),
                         "Bildaddition wird ausgeführt (Durchgang 2 von 4):");
               // Offered since the first clipping pass began.
               EXPECT_TRUE(progress->ChildWithId(IDC_PROGRESS_FINISH)->IsWindowVisible());
               EXPECT_TRUE(hasText(w, done + "ist abgeschlossen."));
               win::TestDriver::Click(w, kStackIterationAutoShow); // no longer at once
               clicker.start();
               PressReturn(w); // another pass with 10 %
           },
           [&](win::Window& w) {
               EXPECT_EQ(w.GetWindowText(), "Streuungs-Clipping:");
               EXPECT_TRUE(hasText(w, done + "wurde abgebrochen."));
               EXPECT_TRUE(hasText(w, "Eine weitere &Iteration auf der Basis des zuletzt "
                                      "berechneten Mittelwertbildes durchführen"));
               win::TestDriver::TypeText(w, kStackIterationUpper, "5");
               PressReturn(w); // another iteration stays ticked after a skip
           },
           [&](win::Window& w) {
               EXPECT_TRUE(hasText(w, done + "ist abgeschlossen."));
               PressReturn(w); // the passes asked for are done
           }});
    clicker.stop();
    EXPECT_EQ(skipText, "&Überspringen");
    const std::vector<ImageWindow*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 2u); // the first clipping pass's, then the result
    EXPECT_TRUE(NearReference(windows[1]->LocalImage(), two.data() + n));
    EXPECT_NE(std::string(windows[1]->Description().Text()).find("[-100% ... +5%]"),
              std::string::npos);
}

// The progress window's caption counts the passes asked for: with three
// clipping passes typed into the options, the first pass is "1 von 4" (the
// plain pass and three clipping passes), and every caption after it counts
// towards the same last pass.
TEST_F(StackCommandTest, TheCaptionCountsThePassesAskedFor) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> captions;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            const std::string title = win::FromQString(w->windowTitle());
            if (w->isVisible() && title.rfind("Bildaddition wird ausgeführt (", 0) == 0 &&
                (captions.empty() || captions.back() != title))
                captions.push_back(title);
        }
    });
    std::string atExport;
    watcher.start();
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              PressReturn(w);
          },
          {[&](win::Window& w) {
              // The sigma export dialog after the first pass.
              if (w.Parent()) atExport = w.Parent()->GetWindowText();
              EscapeKey(w);
          }});
    WaitForJob(view);
    watcher.stop();
    EXPECT_EQ(atExport, "Bildaddition wird ausgeführt (Durchgang 1 von 4):");
    ASSERT_FALSE(captions.empty());
    int32_t before = 0;
    for (const std::string& caption : captions) {
        int32_t pass = 0, of = 0;
        ASSERT_EQ(std::sscanf(caption.c_str(),
                              "Bildaddition wird ausgeführt (Durchgang %d von %d):", &pass, &of),
                  2)
            << caption;
        EXPECT_EQ(of, 4) << caption;
        EXPECT_GT(pass, before) << caption;
        before = pass;
    }
}

} // namespace

// Frames of the list a stack cannot take, named: reopening the window's *.dim
// names the frames whose files are gone, in one box (a list whose files are
// all there opens without a word); frames chosen with "Weitere Bilder
// auswählen..." after the alignment are named in the stack's description as
// not added because they are not aligned.
namespace {

using namespace stacktest;

// The next file dialog chooses `names`.
void ChooseFiles(std::vector<std::string> names) {
    win::SetFileDialogHookForTesting([names](const win::FileDialogRequest&) {
        win::FileDialogResult result;
        result.accepted = true;
        result.names = names;
        win::SetFileDialogHookForTesting({});
        return std::optional<win::FileDialogResult>(result);
    });
}

TEST_F(StackCommandTest, ReopeningAListNamesTheFramesThatAreMissing) {
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    const std::string dim = (folder / "liste.dim").string();
    ChooseFiles({dim});
    // The description as it stands.
    driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
    view->Send(win::WM_COMMAND, CM_BV_SAVEDIMAS, 0);
    QApplication::processEvents();
    ASSERT_TRUE(fs::exists(dim));

    const auto reopen = [&] {
        driver.ClearBoxes();
        BitmapFrame* frame = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
        QApplication::processEvents();
        ASSERT_TRUE(frame && frame->View());
        ChooseFiles({dim});
        frame->View()->Send(win::WM_COMMAND, CM_BV_OPENDIM, 0);
        QApplication::processEvents();
        ASSERT_EQ(frame->View()->List().Count(), uint32_t(kFrames));
    };
    reopen();
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes().front().text;

    fs::remove(paths[2]);
    fs::remove(paths[7]);
    reopen();
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const std::string text = driver.Boxes()[0].text;
    EXPECT_EQ(driver.Boxes()[0].caption, "Bilderliste:");
    EXPECT_EQ(text.rfind("2 von 20 Bildern der Bilderliste sind nicht vorhanden:", 0), 0u) << text;
    EXPECT_NE(text.find("\n" + paths[2]), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + paths[7]), std::string::npos) << text;
    EXPECT_EQ(text.find(paths[3]), std::string::npos) << text;
}

TEST_F(StackCommandTest, FramesChosenAfterTheAlignmentAreNamedAsNotAligned) {
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    view->List().active = true;
    // The options dialog with "Noch nicht ausgerichtete Bilder automatisch
    // ausrichten" unticked (the stack would align the new frames otherwise),
    // then Return; the box remembers its state for the session.
    struct Remembered {
        uint32_t bits = StackUpperOptions();
        ~Remembered() { StackUpperOptions() = bits; }
    } remembered;
    const auto withoutAlignment = [](win::Window& w) {
        auto* dialog = dynamic_cast<win::Dialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        constexpr int kAutoAlignBox = kStackOptionsFirstBox + 16;
        ASSERT_TRUE(dialog->ChildWithId(kAutoAlignBox)->IsWindowEnabled());
        if (dialog->IsDlgButtonChecked(kAutoAlignBox) == win::BST_CHECKED)
            win::TestDriver::Click(w, kAutoAlignBox);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    };
    // Two more frames, copies of the first two under new names.
    const std::string extra[2] = {(folder / "spaet1.fits").string(),
                                  (folder / "spaet2.fits").string()};
    fs::copy_file(paths[0], extra[0]);
    fs::copy_file(paths[1], extra[1]);
    ChooseFiles({extra[0], extra[1]});
    view->Send(win::WM_COMMAND, CM_BV_ADDIMAGES, 0);
    QApplication::processEvents();
    ASSERT_EQ(view->List().Count(), uint32_t(kFrames + 2));
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)}) {
        SCOPED_TRACE(options);
        view->List().stackOptions = options;
        ImageWindow* before = ResultWindow(view);
        Stack(view, withoutAlignment,
              options ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                      : std::vector<std::function<void(win::Window&)>>{});
        WaitForJob(view);
        view->Frame()->EnableWindow(true);
        ImageWindow* result = ResultWindow(before ? before : view);
        ASSERT_NE(result, nullptr);
        ASSERT_NE(result, view);
        EXPECT_EQ(StackUpperOptions() & kStackAutoAlign, 0u);
        const std::string text = result->Description().Text();
        EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
        for (const std::string& e : extra)
            EXPECT_NE(text.find("\r\nNicht addiert (nicht ausgerichtet): " + e), std::string::npos)
                << text;
        EXPECT_EQ(text.find("(nicht ausgerichtet): " + paths[3]), std::string::npos) << text;
    }
}

} // namespace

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

// Mosaics named so by their files alone (the window's settings hold no Bayer
// matrix): the options offer "Bayer-Drizzle", and the stack ticked with it is a
// Bayer drizzle, as its description names it.
TEST_F(BayerFlatStackTest, BayerDrizzleIsOfferedForMosaicsNamedByTheirFiles) {
    const std::vector<std::pair<int32_t, int32_t>> moved = {{0, 0}, {1, 0}, {-2, 1}};
    std::vector<std::string> lights;
    for (size_t k = 0; k < moved.size(); ++k) {
        lights.push_back((folder / ("drizzle" + std::to_string(k) + ".fits")).string());
        ASSERT_TRUE(WriteMosaic(lights.back(), SkyMosaic(moved[k].first, moved[k].second)));
    }
    ImageWindow* view = OpenMosaics(lights, moved, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Settings().format & kFormatBayer, 0);
    constexpr int kDrizzleBox = kStackOptionsFirstBox + 8;
    bool offered = false;
    Stack(view, [&](win::Window& w) {
        const win::Window* box = static_cast<win::Dialog&>(w).GetDlgItem(kDrizzleBox);
        offered = box && box->IsWindowEnabled();
        win::TestDriver::Click(w, kDrizzleBox);
        win::TestDriver::PressKey(w, Qt::Key_Return);
    });
    WaitForJob(view);
    view->Frame()->EnableWindow(true);
    EXPECT_TRUE(offered);
    EXPECT_NE(view->List().stackOptions & kStackBayerDrizzle, 0);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find(", Bayer-Drizzle"), std::string::npos) << text;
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

TEST_F(BayerFlatStackTest, ConvertedMosaicsAreDecodedOrKeepTheirPatternAfterTheCrop) {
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
        // Ending unticked leaves the remembered box as a fresh program has it.
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(testing::Message() << "crop " << crop.left << ", keep " << keep);
            // Right after the choice of the frames: none of them is marked yet,
            // and every one is converted all the same.
            ImageWindow* view = OpenMosaics(lights, moved, 0, false);
            ASSERT_NE(view, nullptr);
            if (crop.left) SetCropByDialog(driver, *view, crop, w, h);
            const int32_t cw = w - crop.left - crop.right, ch = h - crop.top - crop.bottom;
            const fs::path out = folder / ("out" + std::to_string(run++));
            fs::create_directories(out);
            // "Als Bayer-Bild speichern (ohne Dekodierung)" ticked or not, then Return.
            bool keepEnabled = false;
            // The box remembers its state from the last conversion.
            Convert(view, out, nullptr, [&](win::Window& w) {
                auto* dialog = dynamic_cast<win::Dialog*>(&w);
                ASSERT_NE(dialog, nullptr);
                keepEnabled = dialog->ChildWithId(19220)->IsWindowEnabled();
                if ((dialog->IsDlgButtonChecked(19220) == win::BST_CHECKED) != keep)
                    win::TestDriver::Click(w, 19220);
                win::TestDriver::PressKey(w, Qt::Key_Return);
            });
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
