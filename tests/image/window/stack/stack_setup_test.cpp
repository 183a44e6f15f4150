// The stacking options dialog and the list it works on, as a person sets a stack
// up: broken option rules and wrong numbers keep the dialog, its values go into
// the list, the mismatch histogram behind "Abw. anzeigen", the fixed weight of
// frames without weights, and what a stack needs before it starts.
#include "stack_command_fixture.h"
#include "dialog_help_topic.h"

namespace {

using namespace stacktest;

// A broken rule shows its texts from the dialog, which stays open with the
// user's values: taking the broken options back runs the stack.
TEST_F(StackCommandTest, BrokenOptionRulesAreShownFromTheDialogWhichStaysOpen) {
    ImageWindow* view = OpenWindow(kStackSigmaClip | kStackMeanDeviation | kStackCombineMaster);
    ASSERT_NE(view, nullptr);
    bool stayedOpen = false;
    Stack(view,
          [&](win::Window& w) {
              win::TestDriver::PressKey(w, Qt::Key_Return);
              stayedOpen = w.IsWindowVisible();
              win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation off
              win::TestDriver::Click(w, kStackOptionsFirstBox + 5);  // combination off
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {EscapeKey});
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].caption, kStackOptionCaption);
    EXPECT_EQ(driver.Boxes()[0].text,
              "Sigma-Clipping und 'Abweichung vom Mittel begrenzen' sind für die gewichtete "
              "Addition und die Bildkombination nicht verfügbar!\n\n'Sigma-Clipping' und "
              "'Abweichung vom Mittel begrenzen' sind nicht kombinierbar!\n\n");
    EXPECT_NE(ResultWindow(view), nullptr);
    EXPECT_EQ(view->List().stackOptions, kStackSigmaClip);
}

TEST_F(StackCommandTest, BayerDrizzleWithReductionIsRefusedAndEscapeStacksNothing) {
    ImageWindow* view = OpenWindow(kStackBayerDrizzle);
    ASSERT_NE(view, nullptr);
    view->Settings().format |= kFormatBayer;
    view->List().stackScaling = 4; // 1/2
    Stack(view, [](win::Window& w) {
        win::TestDriver::PressKey(w, Qt::Key_Return);
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].text,
              "'Bayer-Drizzle' und Verkleinerung sind nicht kombinierbar!\n\n");
    EXPECT_EQ(ResultWindow(view), nullptr);
}

// A number outside its range gives the row's message and keeps the dialog;
// Escape then leaves the list's values as they were.
TEST_F(StackCommandTest, AWrongNumberKeepsTheDialogAndEscapeChangesNothing) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    bool stayedOpen = false;
    Stack(view, [&](win::Window& w) {
        win::TestDriver::TypeText(w, 19110, "2");
        win::TestDriver::TypeText(w, kStackPassesEdit, "0");
        win::TestDriver::PressKey(w, Qt::Key_Return);
        stayedOpen = w.IsWindowVisible();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_EQ(view->List().kappa, 300);
    EXPECT_EQ(StackClipPasses(), 1);
}

// The dialog's values go into the list: kappa, the scaling and the options.
TEST_F(StackCommandTest, TheDialogWritesItsValuesIntoTheList) {
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view,
          [](win::Window& w) {
              win::TestDriver::Click(w, kStackOptionsFirstBox + 13); // sigma clipping
              win::TestDriver::TypeText(w, 19110, "2.5");
              win::TestDriver::TypeText(w, kStackPassesEdit, "3");
              win::TestDriver::PressKey(w, Qt::Key_Return);
          },
          {EscapeKey});
    ImageList& list = view->List();
    EXPECT_EQ(list.kappa, 250);
    EXPECT_EQ(list.stackOptions, kStackSigmaClip | kStackLimitInterpolation);
    EXPECT_EQ(StackClipPasses(), 3);
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find("Sigma-Clipping < 2.5 Sigma"), std::string::npos) << text;
}

// "Abw. anzeigen" in the stacking options (Ctrl+I) takes the dialog's values
// and shows the frames' mismatches: the histogram with its running sum, their
// course over the list, with the unmarked frames on request; "Zurück" opens the
// options again and Escape there stacks nothing. F1 in it opens its own part of
// the help.
TEST_F(StackCommandTest, TheDeviationButtonShowsTheMismatchHistogramAndGoesBack) {
    ImageWindow* view = OpenWindow(kStackSigmaClip);
    ASSERT_NE(view, nullptr);
    ImageList& list = view->List();
    std::mt19937 rng(5252);
    std::uniform_int_distribution<int32_t> mismatch(64, 1500);
    for (uint32_t s = 0; s < list.Count(); ++s)
        list.Entry(s)->deviation = uint16_t(mismatch(rng));
    list.Entry(3)->SetMarked(false);
    list.Entry(11)->SetMarked(false);
    std::vector<double> marked, all;
    std::vector<double> markedIndex;
    for (uint32_t s = 1; s < list.Count(); ++s) {
        const double v = list.Entry(s)->deviation / 256.0;
        all.push_back(v);
        if (s != 3 && s != 11) {
            marked.push_back(v);
            markedIndex.push_back(s);
        }
    }

    DeviationPlot histogram, course, withUnmarked;
    bool blockEnabled = true, unmarkedEnabled = false, reopened = false;
    int barPixels = 0, sumPixels = 0;
    std::string kappaAgain;
    driver.OnNextModal([&](win::Window& options) {
        win::TestDriver::TypeText(options, 19110, "2.5");
        driver.OnNextModal([&](win::Window& w) {
            ExpectF1OpensTopic(w, 7676);
            auto& dialog = dynamic_cast<win::Dialog&>(w);
            blockEnabled = dialog.GetDlgItem(kDiffHistoBlockOnly)->IsWindowEnabled();
            unmarkedEnabled = dialog.GetDlgItem(kDiffHistoUnmarked)->IsWindowEnabled();
            histogram = ShownDeviationPlotForTesting();
            if (auto* plot = w.Widget()->findChild<QWidget*>(QStringLiteral("deviations"))) {
                const QImage image = plot->grab().toImage();
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        const QRgb p = image.pixel(x, y);
                        if (p == qRgb(0, 0, 160)) ++barPixels;
                        if (p == qRgb(200, 0, 0)) ++sumPixels;
                    }
            }
            win::TestDriver::Click(w, kDiffHistoCourse);
            course = ShownDeviationPlotForTesting();
            win::TestDriver::Click(w, kDiffHistoHistogram);
            win::TestDriver::Click(w, kDiffHistoUnmarked);
            withUnmarked = ShownDeviationPlotForTesting();
            win::TestDriver::Click(w, kDiffHistoUnmarked);
            driver.OnNextModal([&](win::Window& again) {
                reopened = true;
                kappaAgain = dynamic_cast<win::Dialog&>(again).GetDlgItemText(19110);
                win::TestDriver::PressKey(again, Qt::Key_Escape);
            });
            win::TestDriver::PressKey(w, Qt::Key_Return); // "Zurück"
        });
        win::TestDriver::Click(options, kStackShowDeviations);
    });
    view->AsWindow().Widget()->setFocus();
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
    win::TestDriver::ReleaseModifiers();
    QApplication::processEvents();

    EXPECT_FALSE(blockEnabled);
    EXPECT_TRUE(unmarkedEnabled);
    EXPECT_GT(barPixels, 100); // the bars
    EXPECT_GT(sumPixels, 50);  // the running sum
    const DirectHistogram direct = CountMismatches(marked);
    ASSERT_EQ(direct.counts.size(), 16u); // 17 values
    EXPECT_EQ(histogram.title, "Abweichungshistogramm");
    ASSERT_EQ(histogram.y.size(), direct.counts.size());
    double running = 0;
    for (size_t k = 0; k < direct.counts.size(); ++k) {
        EXPECT_NEAR(histogram.x[k], direct.centres[k], 1e-12) << k;
        EXPECT_EQ(histogram.y[k], direct.counts[k]) << k;
        running += direct.counts[k];
        ASSERT_LT(k, histogram.integral.size());
        EXPECT_EQ(histogram.integral[k], running) << k;
    }
    EXPECT_EQ(running, 17);
    EXPECT_EQ(histogram.yTop, *std::max_element(direct.counts.begin(), direct.counts.end()) + 1);

    EXPECT_EQ(course.title, "Abweichungen");
    EXPECT_EQ(course.x, markedIndex);
    EXPECT_EQ(course.y, marked);

    const DirectHistogram direct19 = CountMismatches(all);
    EXPECT_EQ(withUnmarked.y, direct19.counts);

    EXPECT_TRUE(reopened);
    EXPECT_EQ(kappaAgain, "2.5");
    EXPECT_EQ(list.kappa, 250); // taken over when the deviations were shown
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
}

// Fewer than two frames, or frames that all match equally, have no distribution;
// Cancel in the histogram ends the command without a stack.
TEST_F(StackCommandTest, EqualMismatchesHaveNoDistributionAndCancelStacksNothing) {
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    DeviationPlot shown;
    int runs = 0;
    Stack(view, [&](win::Window& options) {
        driver.OnNextModal([&](win::Window& w) {
            shown = ShownDeviationPlotForTesting();
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        win::TestDriver::Click(options, kStackShowDeviations);
    });
    runs = driver.ModalRuns();
    EXPECT_TRUE(shown.x.empty());
    EXPECT_EQ(shown.message, "\nDie Abweichungen haben keine darstellbare Verteilung!");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ResultWindow(view), nullptr);
}

// "Bilder add&ieren (stacken)..." needs an image on display and a frame in the
// list besides the master.
TEST_F(StackCommandTest, StackingNeedsAnImageAndAFrameBesidesTheMaster) {
    const auto enabled = [](ImageWindow& v) {
        win::CommandEnabler ce;
        ce.id = CM_BV_STACK;
        v.AsWindow().EvCommandEnable(ce);
        return ce.enabled;
    };
    ImageWindow* view = OpenWindow(0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(enabled(*view));
    BitmapFrame* bare = NewBitmapFrame(*client, -1, nullptr, false, nullptr);
    ASSERT_TRUE(bare && bare->View());
    // The list without an image.
    bare->View()->List().Assign(view->List());
    EXPECT_FALSE(enabled(*bare->View()));
    // An image with an empty list.
    Arry image;
    MakePixelArray(image, kW, kH);
    bare->View()->SetLocalImage(image);
    ImageList only;
    bare->View()->List().Assign(only);
    EXPECT_FALSE(enabled(*bare->View()));
    bare->View()->List().Assign(view->List());
    EXPECT_TRUE(enabled(*bare->View()));
}

// Weighting by the alpha channel asks for a fixed weight for every frame without
// one, titled with its file name and offering the last answer: 3 typed for the
// second frame, taken again with Return for the third and fourth, gives the
// weighted mean (1000 × 1 + 3 × (2000 + 3000 + 4000)) / 10 = 2800; Escape on
// the question ends the stack without a result.
TEST_F(StackCommandTest, FramesWithoutWeightsTakeTheFixedWeightAsked) {
    for (int32_t k = 0; k < 4; ++k) {
        Arry a;
        MakePixelArray(a, kW, kH);
        const uint16_t v = uint16_t(1000 * (k + 1));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                PixelAt(a, x, y)->tag = 1;
            }
        // Only the first frame carries weights.
        ASSERT_EQ(WriteFitsImage(paths[size_t(k)], a, k == 0, 0, nullptr, FitsWriteOptions{}),
                  nullptr);
    }
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        ImageWindow* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->HasWeights());
        for (uint32_t k = 0; k < view->List().Count(); ++k) {
            ImageListEntry* e = view->List().Entry(k);
            e->shiftX = e->shiftY = 0;
            e->SetMarked(k < 4);
        }
        std::vector<std::string> titles, offered;
        const auto answer = [&](const char* typed, bool ok) {
            return [&, typed, ok](win::Window& w) {
                auto& dialog = static_cast<win::Dialog&>(w);
                titles.push_back(dialog.GetWindowText());
                offered.push_back(dialog.GetDlgItemText(IDC_INPUT_EDIT));
                if (*typed) win::TestDriver::TypeText(dialog, IDC_INPUT_EDIT, typed);
                win::TestDriver::PressKey(dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
            };
        };
        std::vector<std::function<void(win::Window&)>> questions;
        if (refuse)
            questions = {answer("", false)};
        else
            questions = {answer("3", true), answer("", true), answer("", true)};
        ImageWindow* before = ResultWindow(view);
        Stack(
            view,
            [](win::Window& w) {
                win::TestDriver::Click(w, kStackOptionsFirstBox + 10); // weights by alpha
                win::TestDriver::PressKey(w, Qt::Key_Return);
            },
            questions);
        WaitForJob(view);
        ImageWindow* result = ResultWindow(before ? before : view);
        if (refuse) {
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0], "light1.fits");
            EXPECT_EQ(offered[0], "3"); // the answer of the run before
            EXPECT_EQ(result, before);
            continue;
        }
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[0], "light1.fits");
        EXPECT_EQ(titles[2], "light3.fits");
        EXPECT_EQ(offered[1], "3");
        ASSERT_NE(result, nullptr);
        ASSERT_NE(result, before);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                ASSERT_EQ(PixelAt(result->LocalImage(), x, y)->r, 2800) << x << ", " << y;
        view->Frame()->EnableWindow(true);
    }
}

} // namespace
