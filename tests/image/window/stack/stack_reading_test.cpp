// Reading the frames while the stacking job runs under its progress window:
// unreadable and damaged frames pause or stop it, the window keeps painting,
// the frames' sizes are read for the full extent, and "&Beenden", pausing and
// "&Abbrechen" end or hold the job.
#include "stack_command_fixture.h"
#include "dialog_help_topic.h"

#include "image/window/files/save_choice.h"

#include <QProgressBar>

namespace {

using namespace stacktest;

// A frame that cannot be read shows its file error with what each button does,
// and the job waits on it with "&Fortsetzen", the frame named above the bar:
// continuing reads it again (the file is back: the same result as a stack
// without the error), "&Beenden" ends with the frames before it and names the
// frame and the frames after it, all left out, in the result's description
// (also when the file is back by then: the passes that follow take none of them),
// and "&Abbrechen" ends without a result. In the plain mean and, between its passes, in sigma
// clipping.
TEST_F(StackCommandTest, AFrameThatCannotBeReadPausesTheStackOnIt) {
    struct Case {
        uint16_t options;
        const char* button; // clicked while the job waits
    };
    // The first five frames as the program reads them.
    std::vector<Arry> frameImages(5);
    for (size_t f = 0; f < frameImages.size(); ++f) {
        ImageFileIter reader(nullptr, nullptr);
        ASSERT_TRUE(reader.Load(paths[f].c_str(), 0, true, 1));
        frameImages[f].Copy(*reader.GetArray(), 0);
    }
    for (const Case& c :
         {Case{0, "&Fortsetzen"}, Case{kStackSigmaClip, "&Fortsetzen"}, Case{0, "&Beenden"},
          Case{kStackSigmaClip, "&Beenden"}, Case{0, "&Abbrechen"}}) {
        SCOPED_TRACE(std::string(c.button) + (c.options ? " sigma" : " mean"));
        const bool sigma = c.options != 0;
        ImageWindow* view = OpenWindow(c.options | kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        // The stack without the error, for comparison.
        const auto escapeAfterFirstPass = [&] {
            if (sigma) driver.OnNextModal(EscapeKey); // the sigma export dialog
        };
        driver.OnNextModal(ReturnKey);
        escapeAfterFirstPass();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
        QApplication::processEvents();
        ImageWindow* clean = ResultWindow(view);
        ASSERT_NE(clean, nullptr);

        fs::rename(paths[5], paths[5] + ".away");
        driver.ClearBoxes();
        bool waited = false;
        std::string waitingText;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QPushButton* resume = StackProgressButton("&Fortsetzen");
            if (!resume) return;
            clicker.stop();
            waited = true;
            QPushButton* b = StackProgressButton(c.button);
            ASSERT_NE(b, nullptr);
            waitingText = StackProgressTexts();
            // Nothing happens while the job waits: the file is still missing.
            QTest::qWait(20);
            EXPECT_NE(StackProgressButton("&Fortsetzen"), nullptr);
            // The file comes back: continuing reads it; finishing still leaves
            // it and the frames after it out.
            if (std::string(c.button) != "&Abbrechen") fs::rename(paths[5] + ".away", paths[5]);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        clicker.start();
        driver.OnNextModal(ReturnKey);
        // After a retry or when finishing with five frames, the first pass's
        // dialog of sigma clipping comes (the finished mean does not ask).
        if (sigma && std::string(c.button) == "&Fortsetzen") escapeAfterFirstPass();
        QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
        QApplication::processEvents();
        clicker.stop();
        if (fs::exists(paths[5] + ".away")) fs::rename(paths[5] + ".away", paths[5]);
        EXPECT_TRUE(waited);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("light5.fits"), std::string::npos)
            << driver.Boxes()[0].text;
        EXPECT_NE(driver.Boxes()[0].text.find(
                      "\n\nBeenden: Summe der bis hierher addierten Bilder ohne dieses Bild"
                      "\nFortsetzen: dieses Bild erneut lesen\nAbbrechen: ohne Summe beenden"),
                  std::string::npos)
            << driver.Boxes()[0].text;
        EXPECT_NE(waitingText.find("Angehalten: light5.fits ist nicht lesbar"), std::string::npos)
            << waitingText;
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        ImageWindow* result = ResultWindow(clean);
        const std::string button = c.button;
        if (button == "&Abbrechen") {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const Arry& a = result->LocalImage();
        ASSERT_EQ(a.DimSize(0), kW);
        ASSERT_EQ(a.DimSize(1), kH);
        const std::string text = result->Description().Text();
        const std::string leftOut = "\r\nNicht addiert (nicht lesbar): " + paths[5];
        if (button == "&Fortsetzen") {
            EXPECT_EQ(text.find("Nicht addiert"), std::string::npos) << text;
            EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    for (int32_t ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(PixelAt(a, x, y)->Word(ch),
                                  PixelAt(clean->LocalImage(), x, y)->Word(ch))
                            << x << ", " << y;
            continue;
        }
        // "&Beenden": the plain mean of the five frames before the missing one.
        EXPECT_NE(text.find(" : Stack(5)"), std::string::npos) << text;
        EXPECT_NE(text.find(leftOut), std::string::npos) << text;
        // Every frame after it is named as not added too.
        for (size_t f = 6; f < paths.size(); ++f)
            EXPECT_NE(text.find("\r\nNicht addiert (Addition beendet): " + paths[f]),
                      std::string::npos)
                << f << ": " << text;
        for (uint32_t s = 0; s < result->List().Count(); ++s)
            EXPECT_EQ(result->List().Entry(s)->IsMarked(), s < 5) << s;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    int32_t n = 0;
                    for (int32_t f = 0; f < 5; ++f) {
                        const int32_t sx = x + shifts[size_t(f)].first;
                        const int32_t sy = y + shifts[size_t(f)].second;
                        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
                        sum += PixelAt(frameImages[size_t(f)], sx, sy)->Word(ch);
                        ++n;
                    }
                    ASSERT_GT(n, 0);
                    ASSERT_NEAR(PixelAt(a, x, y)->Word(ch), sum / n, 0.5 + 1e-9)
                        << x << ", " << y << ", " << ch;
                }
    }
}

// Damaged grey frames (compressed tiles, a table header cfitsio cannot take)
// in a list of grey frames, stacked as a mean
// (each frame read whole) and with sigma clipping (the frames read in bands
// straight from their files): the job stops at the damaged frame with the
// reader's message naming it, nothing of the file reaching cfitsio's decoders,
// and "&Abbrechen" ends the stack with nothing opened and the window's list and
// picture as they were.
TEST_F(StackCommandTest, ADamagedCompressedFrameStopsTheStackWithTheReadersMessage) {
    for (const uint16_t options : {uint16_t(0), uint16_t(kStackSigmaClip)})
        for (const damaged::RefusedFile& c : damaged::DamagedFitsFrames()) {
            SCOPED_TRACE(std::string(c.name) + (options ? " sigma" : " mean"));
            ImageWindow* view = OpenWindow(options);
            ASSERT_NE(view, nullptr);
            for (int32_t k = 0; k < kFrames; ++k) {
                Arry a;
                MakePixelArray(a, kW, kH);
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        const uint16_t v = uint16_t(1000 + 10 * x + 7 * y);
                        *PixelAt(a, x, y) = MakeRGB16(v, v, v);
                    }
                ASSERT_EQ(
                    WriteFitsImage(paths[size_t(k)], a, false, 0x0001, nullptr, FitsWriteOptions{}),
                    nullptr);
            }
            fs::copy_file(damaged::Path(c.name), paths[3], fs::copy_options::overwrite_existing);
            const uint32_t entries = view->List().Count();
            const Arry* shownBefore = view->GetSourceArray();
            ASSERT_NE(shownBefore, nullptr);
            Arry picture;
            picture.Copy(*shownBefore, 0);
            driver.ClearBoxes();
            bool waited = false;
            QTimer clicker;
            clicker.setInterval(0);
            QObject::connect(&clicker, &QTimer::timeout, [&] {
                if (!StackProgressButton("&Fortsetzen")) return;
                clicker.stop();
                waited = true;
                QPushButton* cancel = StackProgressButton("&Abbrechen");
                ASSERT_NE(cancel, nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
            clicker.start();
            driver.OnNextModal(ReturnKey);
            QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
            QApplication::processEvents();
            clicker.stop();
            EXPECT_TRUE(waited);
            ASSERT_EQ(driver.Boxes().size(), 1u);
            const std::string& text = driver.Boxes()[0].text;
            EXPECT_NE(text.find("light3.fits"), std::string::npos) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            EXPECT_TRUE(view->Frame()->IsWindowEnabled());
            EXPECT_EQ(ResultWindow(view), nullptr);
            // The list and the picture of the window are those of before.
            EXPECT_EQ(view->List().Count(), entries);
            const Arry* shown = view->GetSourceArray();
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->DimSize(0), picture.DimSize(0));
            ASSERT_EQ(shown->DimSize(1), picture.DimSize(1));
            EXPECT_EQ(std::memcmp(shown->Array2DElementPtr(2, 3), picture.Array2DElementPtr(2, 3),
                                  sizeof(dRGB16)),
                      0);
        }
}

// A sigma-clipped stack chosen with Strg+I runs as a job under its progress
// window: meanwhile the image window stays disabled and still paints, and
// further events are handled; "&Abbrechen" in the first pass ends the stack with
// nothing opened and the window usable again.
TEST_F(StackCommandTest, AClippedStackKeepsTheWindowPaintedAndAbbrechenEndsItWithNothingOpened) {
    ImageWindow* view = OpenWindow(kStackSigmaClip | kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    PaintCounter counter;
    view->AsWindow().Widget()->installEventFilter(&counter);
    QApplication::processEvents();
    driver.ClearBoxes();
    int32_t ticks = 0;
    int paintsAtStart = -1;
    bool disabledWhileRunning = false;
    bool clicked = false;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        QPushButton* cancel = StackProgressButton("&Abbrechen");
        if (!cancel) return;
        ++ticks;
        if (paintsAtStart < 0) {
            paintsAtStart = counter.paints;
            disabledWhileRunning = !view->Frame()->IsWindowEnabled();
            view->AsWindow().Widget()->update();
            return;
        }
        if (counter.paints == paintsAtStart) return;
        clicker.stop();
        clicked = true;
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    clicker.start();
    driver.OnNextModal(ReturnKey);
    QTest::keyClick(view->AsWindow().Widget(), Qt::Key_I, Qt::ControlModifier);
    QApplication::processEvents();
    clicker.stop();
    view->AsWindow().Widget()->removeEventFilter(&counter);
    EXPECT_TRUE(clicked);
    EXPECT_GE(ticks, 2);
    EXPECT_GT(counter.paints, paintsAtStart);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
    EXPECT_EQ(ResultWindow(view), nullptr);
    EXPECT_TRUE(driver.Boxes().empty());
    EXPECT_EQ(StackProgressButton("&Abbrechen"), nullptr);
}

// Frames of other sizes than the master: their sizes are read under
// "Gesamtbildgröße wird berechnet:" and the sum covers them; with "&Für alle
// Bilder dieselbe Größe annehmen" pressed at once, no further file is opened and
// every frame counts with the first size read (the master's). F1 there opens
// the part on that measurement.
TEST_F(StackCommandTest, TheFullExtentReadsTheFramesSizesUnlessAllAreTakenAlike) {
    for (const bool sameSize : {false, true}) {
        SCOPED_TRACE(sameSize ? "same size" : "sizes read");
        ImageWindow* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        UseConstantFrames(view, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false);
        // Frame 1 is 20 pixels wider and 10 higher than the master, centred on it.
        Arry wide;
        MakePixelArray(wide, kW + 20, kH + 10);
        for (int32_t y = 0; y < kH + 10; ++y)
            for (int32_t x = 0; x < kW + 20; ++x)
                *PixelAt(wide, x, y) = MakeRGB16(1234, 2345, 3456);
        ASSERT_EQ(WriteFitsImage(paths[1], wide, false, 0, nullptr, FitsWriteOptions{}), nullptr);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(view->List().Entry(k)->width, 0);
        bool enabledAfter = true;
        driver.OnNextModal([](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 3); // full extent
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        driver.OnNextModal([&](win::Window& w) {
            ExpectF1OpensTopic(w, 7659);
            if (!sameSize) return;
            win::TestDriver::Click(w, win::IDOK); // "&Für alle Bilder dieselbe Größe annehmen"
            enabledAfter = static_cast<win::Dialog&>(w).GetDlgItem(win::IDOK)->IsWindowEnabled();
        });
        view->Send(win::WM_COMMAND, CM_BV_STACK, 0);
        WaitForJob(view);
        ImageWindow* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const Arry& sum = result->LocalImage();
        EXPECT_EQ(sum.DimSize(0), sameSize ? kW : kW + 20);
        EXPECT_EQ(sum.DimSize(1), sameSize ? kH : kH + 10);
        if (sameSize) {
            EXPECT_FALSE(enabledAfter);
        }
    }
}

// A frame that cannot be read pauses the job with its file error; Escape on the
// paused "Bildaddition wird ausgeführt:" ends it without a result, "&Beenden"
// with the frames added before it (the result's list marks exactly those) — but
// not with a single one, which is no stack — and the source window is usable
// again.
TEST_F(StackCommandTest, AnUnreadableFramePausesTheJobWhichEscapeEndsOrBeendenFinishes) {
    struct Case {
        int32_t unreadable;
        bool finish;
        uint32_t added; // 0: no result
    };
    for (const Case& c : {Case{3, false, 0}, Case{3, true, 3}, Case{1, true, 0}}) {
        const bool finish = c.finish;
        ImageWindow* view = OpenWindow(kStackLimitInterpolation);
        ASSERT_NE(view, nullptr);
        fs::remove(paths[size_t(c.unreadable)]);
        driver.ClearBoxes();
        Stack(view, [](win::Window& w) {
            win::TestDriver::Click(w, kStackScalingGroup + 2); // 2x: the adding job
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
        QWidget* job = nullptr;
        for (int i = 0; i < 20000 && driver.Boxes().empty(); ++i)
            win::App::Instance().PumpWaitingMessages();
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_NE(driver.Boxes()[0].text.find("light" + std::to_string(c.unreadable) + ".fits"),
                  std::string::npos);
        for (QWidget* w : QApplication::allWidgets())
            if (w->isWindow() && w->isVisible() &&
                w->windowTitle().startsWith("Bildaddition wird ausgef"))
                job = w;
        ASSERT_NE(job, nullptr);
        EXPECT_FALSE(view->Frame()->IsWindowEnabled());
        if (finish) {
            QPushButton* button = nullptr;
            for (QPushButton* b : job->findChildren<QPushButton*>())
                if (win::FromQString(b->text()) == "&Beenden") button = b;
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(job, Qt::Key_Escape);
        }
        WaitForJob(view);
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        ImageWindow* result = ResultWindow(view);
        EXPECT_EQ(driver.Boxes().size(), 1u);
        if (c.added == 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        EXPECT_EQ(text.rfind("light0.fits : Stack(3), x2", 0), 0u) << text;
        for (uint32_t k = 0; k < result->List().Count(); ++k)
            EXPECT_EQ(result->List().Entry(k)->IsMarked(), k < c.added) << k;
    }
}

// "&Beenden" in the progress window ends the stack with what has been added so
// far: clicked while the first pass reads its frames, the result is numpy's mean
// of the frames read by then (their number in the description, and exactly they
// marked in the result's list), in the plain mean and in sigma clipping; clicked
// during the sigma-clipping pass before it finished its one band, no frame is
// dropped: the result is the first pass's numpy mean of all frames, and the
// description names neither a clipping nor fewer frames.
TEST_F(StackCommandTest, FinishingEndsTheStackWithWhatHasBeenAdded) {
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    WriteAlignedCube();
    struct Case {
        uint32_t options;
        bool duringClipping;
        const char* caption; // of the progress window when the button is clicked
    };
    for (const Case& c :
         {Case{0, false, "Bildaddition wird ausgeführt:"},
          Case{kStackSigmaClip, false, "Bildaddition wird ausgeführt (Durchgang 1 von 2):"},
          Case{kStackSigmaClip, true, "Bildaddition wird ausgeführt (Durchgang 2 von 2):"}}) {
        SCOPED_TRACE(testing::Message() << c.options << (c.duringClipping ? " clipping" : ""));
        ImageWindow* view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        // Clicks "&Beenden" a few frames into the pass it is started in.
        std::string buttonText, caption;
        int32_t ticks = 0;
        QTimer clicker;
        clicker.setInterval(0);
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            QPushButton* button = ProgressButton();
            if (!button || !button->isVisible() || ++ticks < 4) return;
            clicker.stop();
            buttonText = win::FromQString(button->text());
            caption = win::FromQString(button->window()->windowTitle());
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // Finished in the first pass, the stack asks nothing between passes.
        std::vector<std::function<void(win::Window&)>> between;
        if (c.duringClipping)
            between.push_back([&](win::Window& w) {
                // The sigma export dialog after the first pass.
                clicker.start();
                EscapeKey(w);
            });
        else
            clicker.start();
        Stack(view, ReturnKey, between);
        clicker.stop();
        EXPECT_EQ(buttonText, "&Beenden");
        EXPECT_EQ(caption, c.caption);
        ImageWindow* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        const std::string description = result->Description().Text();
        const int32_t frames = StackedFrames(description);
        EXPECT_GE(frames, 1);
        if (c.duringClipping) {
            EXPECT_EQ(frames, kFrames) << description;
            EXPECT_EQ(description.find("Sigma-Clipping"), std::string::npos) << description;
        } else {
            EXPECT_LT(frames, kFrames) << description;
            EXPECT_EQ(description.find("Sigma-Clipping"), std::string::npos) << description;
        }
        // The result's list marks exactly the frames that went into it.
        ASSERT_EQ(result->List().Count(), uint32_t(kFrames));
        for (uint32_t k = 0; k < uint32_t(kFrames); ++k)
            EXPECT_EQ(result->List().Entry(k)->IsMarked(), int32_t(k) < frames) << k;
        const std::vector<double> ref = NumpyMeanOfFirst(folder, frames);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t k = 0; k < 3; ++k) {
                    const double want = ref[(size_t(y) * kW + size_t(x)) * 3 + size_t(k)];
                    if (!std::isfinite(want)) continue;
                    ASSERT_LE(std::fabs(PixelAt(result->LocalImage(), x, y)->Word(k) - want),
                              0.5 + 1e-6)
                        << x << ", " << y << ", " << k;
                }
        // The next case's windows are newer than these.
        view->Frame()->EnableWindow(true);
    }
}

// "&Beenden" after "&Pause" drops no frame a band of the stack already had (the
// frames read eight rows at a time: five bands). Paused in the second band of the
// plain mean, or of the first pass of sigma clipping or of the mean-deviation
// limits, the first band holds numpy's mean of every frame, the rows below
// numpy's mean of the frames the running band had read, and the description
// names the rows and frames of each part; the result counts and marks every
// frame. Paused in the second band of the third of four sigma passes, every row
// holds every frame: the first band the stack of two clipping passes, the rows
// below that of one, as the description says.
TEST_F(StackCommandTest, BeendenAfterWholeBandsKeepsEveryFrameTheyHad) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy missing";
    WriteAlignedCube();
    const std::vector<double> all = NumpyMeanOfFirst(folder, kFrames);
    // Whether rows [y0, y1) of the image lie within half a step of numpy's.
    const auto near = [](const Arry& image, const std::vector<double>& ref, int32_t y0,
                         int32_t y1) -> ::testing::AssertionResult {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const double want = ref[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)];
                    const double ours = PixelAt(image, x, y)->Word(c);
                    if (std::isfinite(want) && !(std::fabs(ours - want) <= 0.5 + 1e-6))
                        return ::testing::AssertionFailure()
                               << x << ", " << y << ", " << c << ": " << ours << ", numpy " << want;
                }
        return ::testing::AssertionSuccess();
    };
    // Whether rows [y0, y1) of two images hold the same words.
    const auto same = [](const Arry& a, const Arry& b, int32_t y0,
                         int32_t y1) -> ::testing::AssertionResult {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < kW; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    if (PixelAt(a, x, y)->Word(c) != PixelAt(b, x, y)->Word(c))
                        return ::testing::AssertionFailure() << x << ", " << y << ", " << c;
        return ::testing::AssertionSuccess();
    };
    // The number behind `key` in the text, -1 without it.
    const auto numberAfter = [](const std::string& text, const std::string& key) {
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    };
    constexpr int32_t kBand = 8;
    SetStackBandRowsForTesting(kBand);
    // The options dialog with the clipping passes typed in.
    const auto passes = [](int32_t n) {
        return [n](win::Window& w) {
            win::TestDriver::TypeText(w, kStackPassesEdit, std::to_string(n));
            win::TestDriver::PressKey(w, Qt::Key_Return);
        };
    };
    struct Case {
        uint16_t options;
        int32_t passes;      // clipping passes asked for
        const char* caption; // of the progress window in the pass paused
    };
    ImageWindow* view = nullptr;
    ImageWindow* last = nullptr; // the newest window
    for (const Case& c :
         {Case{0, 1, "Bildaddition wird ausgeführt:"},
          Case{kStackSigmaClip, 1, "Bildaddition wird ausgeführt (Durchgang 1 von 2):"},
          Case{kStackMeanDeviation, 1, "Bildaddition wird ausgeführt (Durchgang 1 von 2):"},
          Case{kStackSigmaClip, 3, "Bildaddition wird ausgeführt (Durchgang 3 von 4):"}}) {
        SCOPED_TRACE(c.caption + std::to_string(c.options));
        const bool sigma = c.options == kStackSigmaClip;
        view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        last = view;
        // Sigma clipping leaves its export dialog after the first pass.
        const std::vector<std::function<void(win::Window&)>> between =
            sigma && c.passes > 1 ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                                  : std::vector<std::function<void(win::Window&)>>{};
        // The later pass: the stacks of one and two clipping passes run to their end.
        std::vector<ImageWindow*> whole;
        for (int32_t n = 1; n < c.passes; ++n) {
            Stack(view, passes(n), between);
            whole.push_back(ResultWindow(last));
            ASSERT_NE(whole.back(), nullptr);
            last = whole.back();
            view->Frame()->EnableWindow(true);
        }
        // "&Pause" a few frames into the second band of the pass, then "&Beenden".
        ASSERT_TRUE(EndInSecondBand(c.caption, [&] {
            if (sigma)
                Stack(view, passes(c.passes), between);
            else
                Stack(view, ReturnKey);
        }));
        ImageWindow* result = ResultWindow(last);
        ASSERT_NE(result, nullptr);
        last = result;
        view->Frame()->EnableWindow(true);
        const Arry& image = result->LocalImage();
        ASSERT_EQ(image.DimSize(0), kW);
        ASSERT_EQ(image.DimSize(1), kH);
        const std::string text = result->Description().Text();
        // Every frame went into the result: counted and marked.
        EXPECT_EQ(StackedFrames(text), kFrames) << text;
        ASSERT_EQ(result->List().Count(), uint32_t(kFrames));
        for (uint32_t k = 0; k < uint32_t(kFrames); ++k)
            EXPECT_TRUE(result->List().Entry(k)->IsMarked()) << k;
        if (c.passes > 1) {
            // The first band through two clipping passes, the rows below through one.
            EXPECT_NE(text.find("Beendet in Durchgang 3: Zeilen 0-7 nach 3 Durchgängen, "
                                "Zeilen 8-39 nach 2 Durchgängen, jeweils alle Bilder\r\n"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(same(image, whole[1]->LocalImage(), 0, kBand));
            EXPECT_TRUE(same(image, whole[0]->LocalImage(), kBand, kH));
            continue;
        }
        // The first band of every frame, the rows below of those read in the second.
        EXPECT_TRUE(near(image, all, 0, kBand));
        const int32_t read = numberAfter(text, "Zeilen 8-39 aus den ersten ");
        EXPECT_GE(read, 3) << text;
        EXPECT_LT(read, kFrames) << text;
        const std::string line = std::string(c.options ? "Beendet in Durchgang 1: " : "Beendet: ") +
                                 "Zeilen 0-7 aus allen 20 Bildern, Zeilen 8-39 aus den ersten " +
                                 std::to_string(read) + " Bildern\r\n";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // The pass finished in the first pass clips nothing.
        EXPECT_EQ(text.find("Sigma-Clipping"), std::string::npos) << text;
        if (read > 0) {
            EXPECT_TRUE(near(image, NumpyMeanOfFirst(folder, read), kBand, kH));
        }
    }
}

// The result of a stack ended with "&Beenden" in its second band keeps what it
// showed wherever it goes, the line that names which rows hold which frames
// included: saved as "Bildbearbeitung" (the description confirmed in its
// dialog) and opened in a new window; saved as a FITS and a TIFF picture
// (their headers carry the description; FITS spells the German letters out
// and cuts the line into COMMENT cards of 72 characters) and read back; copied
// whole and pasted into a new window; stacked once more, whose result names
// it among the source window's lines; and saved in a project that is opened
// again: the same pixels with their weights, description, marked frames and
// caption. The plain mean ended in its band, and sigma clipping ended in the
// second band of its second pass, which names the passes.
TEST_F(StackCommandTest, AnEndedStacksResultKeepsItsRowsWhereverItIsStored) {
    SetStackBandRowsForTesting(8);
    const auto onePass = [](win::Window& w) {
        win::TestDriver::TypeText(w, kStackPassesEdit, "1");
        win::TestDriver::PressKey(w, Qt::Key_Return);
    };
    struct Case {
        uint16_t options;
        const char* caption; // of the progress window in the pass ended
        const char* line;    // the start of the line naming the rows
        const char* fits;    // that start as a FITS COMMENT card spells it
    };
    for (const Case& c :
         {Case{0, "Bildaddition wird ausgeführt:",
               "Beendet: Zeilen 0-7 aus allen 20 Bildern, Zeilen 8-39 aus den ersten ",
               "Beendet: Zeilen 0-7 aus allen 20 Bildern, Zeilen 8-39 aus den ersten "},
          Case{kStackSigmaClip, "Bildaddition wird ausgeführt (Durchgang 2 von 2):",
               "Beendet in Durchgang 2: Zeilen 0-7 nach 2 Durchgängen, Zeilen 8-39 nach 1 "
               "Durchgang, jeweils alle Bilder\r\n",
               "Beendet in Durchgang 2: Zeilen 0-7 nach 2 Durchgaengen, Zeilen 8-39 nach 1 "
               "Durchgang, jeweils alle Bilder"}}) {
        SCOPED_TRACE(c.caption);
        const bool sigma = c.options != 0;
        // The export dialog sigma clipping shows after its first pass is left.
        const std::vector<std::function<void(win::Window&)>> between =
            sigma ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                  : std::vector<std::function<void(win::Window&)>>{};
        ImageWindow* view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(EndInSecondBand(c.caption, [&] {
            Stack(view, sigma ? std::function<void(win::Window&)>(onePass) : ReturnKey, between);
        }));
        ImageWindow* result = ResultWindow(view);
        ASSERT_NE(result, nullptr);
        view->Frame()->EnableWindow(true);
        const std::string text = result->Description().Text();
        const size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos) << text;
        // The whole line, and as FITS spells it.
        const std::string line = text.substr(at, text.find("\r\n", at) - at);
        const std::string known = std::string(c.line).substr(0, std::string(c.line).find('\r'));
        const std::string fitsLine = c.fits + line.substr(known.size());
        Arry shown;
        shown.Copy(result->LocalImage(), 0);
        ASSERT_EQ(shown.DimSize(0), kW);
        ASSERT_EQ(shown.DimSize(1), kH);
        // Per frame of the list whether it is marked as used, and the values
        // a clipping pass left out of it.
        const auto marks = [](const ImageWindow& w) {
            std::vector<std::pair<bool, double>> m;
            for (uint32_t k = 0; k < w.List().Count(); ++k)
                m.emplace_back(w.List().Entry(k)->IsMarked() != 0, w.List().Entry(k)->trans.sy);
            return m;
        };
        const auto marked = marks(*result);
        ASSERT_EQ(marked.size(), size_t(kFrames));
        for (const auto& frame : marked)
            EXPECT_TRUE(frame.first);
        // Whether an image holds the words of the one shown (`words` 4: the
        // weights too).
        const auto same = [&](const Arry& a, int32_t words) -> ::testing::AssertionResult {
            if (a.NumDims() != 2 || a.DimSize(0) != kW || a.DimSize(1) != kH)
                return ::testing::AssertionFailure() << "not " << kW << " x " << kH;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    for (int32_t k = 0; k < words; ++k)
                        if (PixelAt(a, x, y)->Word(k) != PixelAt(shown, x, y)->Word(k))
                            return ::testing::AssertionFailure()
                                   << x << ", " << y << ", " << k << ": "
                                   << PixelAt(a, x, y)->Word(k) << ", shown "
                                   << PixelAt(shown, x, y)->Word(k);
            return ::testing::AssertionSuccess();
        };
        const auto description = [](ImageWindow& w) {
            return std::string(w.Description().Text() ? w.Description().Text() : "");
        };
        // A new image window.
        const auto newWindow = [&]() -> ImageWindow* {
            CmImageWindow(*client);
            QApplication::processEvents();
            auto* frame = dynamic_cast<BitmapFrame*>(client->Windows().ActiveChild());
            return frame ? frame->View() : nullptr;
        };
        const auto command = [](ImageWindow* w, int id) {
            win::Window::RouteCommand(&w->AsWindow(), win::UINT(id));
            QApplication::processEvents();
        };

        // "Speichern", "Bildbearbeitung", "Speichern unter", the description
        // confirmed as it stands; then opened in a new window.
        const std::string dim = (folder / "beendet.dim").string();
        fs::remove(dim);
        driver.ClearBoxes();
        driver.OnNextModal([&](win::Window& w) {
            win::TestDriver::Click(w, 18972);
            ChooseNextFile(dim);
            win::TestDriver::Click(w, 18981);
        });
        driver.OnNextModal([](win::Window& w) { win::TestDriver::Click(w, win::IDOK); });
        command(result, CM_BV_SAVE);
        ASSERT_TRUE(fs::exists(dim)) << (driver.Boxes().empty() ? "" : driver.Boxes()[0].text);
        EXPECT_EQ(description(*result), text);
        {
            ImageWindow* opened = newWindow();
            ASSERT_NE(opened, nullptr);
            ChooseNextFile(dim);
            command(opened, CM_BV_OPENDIM);
            EXPECT_TRUE(same(opened->LocalImage(), 4));
            EXPECT_EQ(description(*opened), text);
            EXPECT_EQ(marks(*opened), marked);
        }

        // "Speichern", "Grafik" as FITS and as 16-bit TIFF: the colours read
        // back, the line in the header.
        for (const char* name : {"beendet.fits", "beendet.tif"}) {
            SCOPED_TRACE(name);
            const std::string path = (folder / name).string();
            fs::remove(path);
            RememberedSaveChoice() = SaveChoice{};
            driver.OnNextModal([&](win::Window& w) {
                win::TestDriver::Click(w, 18973);
                ChooseNextFile(path);
                win::TestDriver::Click(w, win::IDOK);
            });
            command(result, CM_BV_SAVE);
            ASSERT_TRUE(fs::exists(path));
            ImageFileIter reader(nullptr, nullptr);
            NewStr info;
            reader.infoText = &info;
            Arry back;
            ASSERT_TRUE(reader.Load(path.c_str(), 0, true, 1) && reader.ReadArray(back));
            EXPECT_TRUE(same(back, 3));
            const std::string header = info.Text() ? info.Text() : "";
            if (std::string(name).find(".fits") == std::string::npos) {
                EXPECT_NE(header.find(line + "\r\n"), std::string::npos) << header;
                continue;
            }
            // The COMMENT cards' texts one after the other, each of its 72
            // characters.
            std::string comments;
            for (size_t card = header.find("COMMENT "); card != std::string::npos;
                 card = header.find("\r\nCOMMENT ", card + 1)) {
                const size_t from = header.find(' ', card + 2) + 1;
                std::string part =
                    header.substr(from, std::min<size_t>(72, header.find("\r\n", from) - from));
                part.resize(72, ' ');
                comments += part;
            }
            EXPECT_NE(comments.find(fitsLine), std::string::npos) << header;
        }
        EXPECT_EQ(description(*result), text);

        // "Alles kopieren", "Alles einfügen" in a new window.
        command(result, CM_BV_COPYALL);
        {
            ImageWindow* pasted = newWindow();
            ASSERT_NE(pasted, nullptr);
            command(pasted, CM_BV_PASTEALL);
            EXPECT_TRUE(same(pasted->LocalImage(), 4));
            EXPECT_EQ(description(*pasted), text);
            EXPECT_EQ(marks(*pasted), marked);
        }

        // The result's frames stacked again from its window, whole: the new
        // result names the ended stack's lines among its source window's.
        SetStackBandRowsForTesting(0);
        Stack(result, ReturnKey, between);
        SetStackBandRowsForTesting(8);
        {
            ImageWindow* again = ResultWindow(result);
            ASSERT_NE(again, nullptr);
            result->Frame()->EnableWindow(true);
            const std::string twice = description(*again);
            EXPECT_NE(twice.find("\r\n\r\n" + text), std::string::npos) << twice;
            EXPECT_EQ(twice.find("Beendet"), twice.find(line)) << twice;
        }

        // Saved in a project, a new project, the project opened again.
        result->UpdateTitle();
        const std::string caption = result->Frame()->GetWindowText();
        const int32_t id = result->Frame()->WindowId();
        const std::string project = (folder / "beendet.dpr").string();
        fs::remove(project);
        driver.ClearBoxes();
        ChooseNextFile(project);
        client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_SAVEPROJECTAS), 0);
        QApplication::processEvents();
        ASSERT_TRUE(fs::exists(project));
        client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_NEWPROJECT), 0);
        QApplication::processEvents();
        ChooseNextFile(project);
        client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_OPENPROJECT), 0);
        QApplication::processEvents();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
        ImageWindow* back = nullptr;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(w); f && f->WindowId() == id) back = f->View();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(same(back->LocalImage(), 4));
        EXPECT_EQ(description(*back), text);
        EXPECT_EQ(marks(*back), marked);
        back->UpdateTitle();
        EXPECT_EQ(back->Frame()->GetWindowText(), caption);
        // The next case starts a project of its own.
        client->Send(win::WM_COMMAND, win::WPARAM(shell::CM_NEWPROJECT), 0);
        QApplication::processEvents();
    }
}

// Mean-deviation passes asked for their first intermediate result, ended with
// "&Beenden" in the second band of the first pass: the pass never ended, so
// its mean as far as it went is the one window, the result, whose
// description names the rows and frames of each part (no second window with
// rows of no frame).
TEST_F(StackCommandTest, PassesEndedInTheFirstPassShowTheirFirstResultOnce) {
    SetStackBandRowsForTesting(8);
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(EndInSecondBand("Bildaddition wird ausgeführt (Durchgang 1 von 2):", [&] {
        Stack(view, [](win::Window& w) {
            win::TestDriver::Click(w, kStackOptionsFirstBox + 14); // mean deviation
            win::TestDriver::Click(w, kStackOptionsFirstBox + 17); // first intermediate result
            win::TestDriver::TypeText(w, kStackPassesEdit, "1");
            win::TestDriver::PressKey(w, Qt::Key_Return);
        });
    }));
    view->Frame()->EnableWindow(true);
    const std::vector<ImageWindow*> windows = WindowsAfter(*client, view);
    ASSERT_EQ(windows.size(), 1u);
    const std::string text = windows[0]->Description().Text();
    EXPECT_NE(text.find("Beendet in Durchgang 1: Zeilen 0-7 aus allen 20 Bildern, Zeilen 8-39 "
                        "aus den ersten "),
              std::string::npos)
        << text;
    // Every row holds frames.
    const Arry& image = windows[0]->LocalImage();
    ASSERT_EQ(image.DimSize(1), kH);
    for (int32_t y = 0; y < kH; ++y)
        EXPECT_GT(PixelAt(image, kW / 2, y)->Word(1), 0) << y;
}

// While the stack waits after "&Pause", the main menu stays usable: the
// project saved then holds the source window as it was (the stack's result,
// made by "&Beenden" afterwards, is not in it); a new project closes the source
// window with its progress window, which cancels the stack: no result, no
// window left, and the program goes on (the job's steps no longer refer to the
// closed windows).
TEST_F(StackCommandTest, TheProjectCommandsWhileTheStackWaitsLeaveAWorkingProgram) {
    SetStackBandRowsForTesting(8);
    const std::string project = (folder / "angehalten.dpr").string();
    const auto projectCommand = [&](int id) {
        ChooseNextFile(project);
        client->Send(win::WM_COMMAND, win::WPARAM(id), 0);
        QApplication::processEvents();
    };
    const auto imageWindows = [&] {
        std::vector<BitmapFrame*> frames;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* f = dynamic_cast<BitmapFrame*>(w)) frames.push_back(f);
        return frames;
    };

    // Saved while waiting, then "&Beenden": the result names its rows.
    ImageWindow* view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(EndInSecondBand(
        "Bildaddition wird ausgeführt:", [&] { Stack(view, ReturnKey); },
        [&] { projectCommand(shell::CM_SAVEPROJECTAS); }));
    ASSERT_TRUE(fs::exists(project));
    ImageWindow* result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(view->Frame()->IsWindowEnabled());
    const std::string text = result->Description().Text();
    EXPECT_NE(text.find("Beendet: Zeilen 0-7 aus allen 20 Bildern, Zeilen 8-39 aus den ersten "),
              std::string::npos)
        << text;
    // The result made since is not saved.
    driver.AnswerNextBox(win::IDNO);
    projectCommand(shell::CM_NEWPROJECT);
    projectCommand(shell::CM_OPENPROJECT);
    std::vector<BitmapFrame*> frames = imageWindows();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0]->IsWindowEnabled());
    EXPECT_EQ(frames[0]->View()->List().Count(), uint32_t(kFrames));
    const char* source = frames[0]->View()->Description().Text();
    EXPECT_EQ(std::string(source ? source : "").find("Beendet"), std::string::npos) << source;
    projectCommand(shell::CM_NEWPROJECT);

    // A new project while waiting: the stack ends with its windows.
    view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    bool closed = false;
    EndInSecondBand(
        "Bildaddition wird ausgeführt:", [&] { Stack(view, ReturnKey); },
        [&] {
            driver.AnswerNextBox(win::IDNO); // the new window is not saved
            projectCommand(shell::CM_NEWPROJECT);
            closed = imageWindows().empty() && !StackProgressButton("&Beenden");
        });
    EXPECT_TRUE(closed);
    QApplication::processEvents();
    win::App::Instance().DeleteCondemned();
    EXPECT_TRUE(imageWindows().empty());
    // The program goes on: a stack of a new window runs to its end.
    view = OpenWindow(kStackLimitInterpolation);
    ASSERT_NE(view, nullptr);
    Stack(view, ReturnKey);
    result = ResultWindow(view);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(std::string(result->Description().Text()).find(" : Stack(20)"), std::string::npos);
}

// "&Pause" in the progress window halts the stack after the band being read:
// the button reads "&Fortsetzen" and the bar stands still. Continuing (the key
// Alt+F) gives the same result as a stack that was never paused; "&Beenden"
// while it waits finishes with the frames read so far (exactly they marked);
// "&Abbrechen" leaves no result. In the plain mean and in sigma clipping.
TEST_F(StackCommandTest, PauseHaltsTheStackUntilItContinuesFinishesOrCancels) {
    struct Case {
        uint16_t options;
        const char* answer; // while the job waits
    };
    for (const Case& c :
         {Case{0, "&Fortsetzen"}, Case{kStackSigmaClip, "&Fortsetzen"}, Case{0, "&Beenden"},
          Case{kStackSigmaClip, "&Beenden"}, Case{0, "&Abbrechen"}}) {
        SCOPED_TRACE(std::string(c.answer) + (c.options ? " sigma" : " mean"));
        const bool sigma = c.options != 0;
        const std::string answer = c.answer;
        ImageWindow* view = OpenWindow(uint16_t(kStackLimitInterpolation | c.options));
        ASSERT_NE(view, nullptr);
        // The stack without a pause, for comparison.
        Stack(view, ReturnKey,
              sigma ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                    : std::vector<std::function<void(win::Window&)>>{});
        ImageWindow* clean = ResultWindow(view);
        ASSERT_NE(clean, nullptr);
        view->Frame()->EnableWindow(true);

        bool paused = false, stoodStill = false;
        int32_t ticks = 0, waited = 0;
        QString position;
        QTimer clicker;
        clicker.setInterval(0);
        // The progress position text, which stands still while the job waits.
        const auto positionText = [](QWidget* window) {
            const QList<QLabel*> labels = window->findChildren<QLabel*>();
            return labels.isEmpty() ? QString() : labels[0]->text();
        };
        QObject::connect(&clicker, &QTimer::timeout, [&] {
            if (!paused) {
                QPushButton* pause = StackProgressButton("&Pause");
                if (!pause || ++ticks < 4) return;
                // The job halts at the next band: the button reads "&Fortsetzen".
                QTest::mouseClick(pause, Qt::LeftButton);
                paused = true;
                return;
            }
            QPushButton* resume = StackProgressButton("&Fortsetzen");
            if (!resume) return;
            QWidget* window = resume->window();
            if (waited++ == 0) {
                position = positionText(window);
                return;
            }
            if (waited < 30) return;
            clicker.stop();
            stoodStill = positionText(window) == position;
            if (answer == "&Fortsetzen") {
                QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
                return;
            }
            QPushButton* b = StackProgressButton(c.answer);
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        clicker.start();
        // Sigma clipping asks between its passes unless it was ended before.
        Stack(view, ReturnKey,
              sigma && answer == "&Fortsetzen"
                  ? std::vector<std::function<void(win::Window&)>>{EscapeKey}
                  : std::vector<std::function<void(win::Window&)>>{});
        clicker.stop();
        EXPECT_TRUE(paused);
        EXPECT_GE(waited, 30);
        EXPECT_TRUE(stoodStill);
        EXPECT_TRUE(view->Frame()->IsWindowEnabled());
        ImageWindow* result = ResultWindow(clean);
        if (answer == "&Abbrechen") {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        const std::string text = result->Description().Text();
        if (answer == "&Fortsetzen") {
            EXPECT_NE(text.find(" : Stack(20)"), std::string::npos) << text;
            const Arry& a = result->LocalImage();
            ASSERT_EQ(a.DimSize(0), kW);
            ASSERT_EQ(a.DimSize(1), kH);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    for (int32_t ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(PixelAt(a, x, y)->Word(ch),
                                  PixelAt(clean->LocalImage(), x, y)->Word(ch))
                            << x << ", " << y;
            continue;
        }
        const int32_t frames = StackedFrames(text);
        EXPECT_GE(frames, 1) << text;
        EXPECT_LT(frames, kFrames) << text;
        for (uint32_t s = 0; s < result->List().Count(); ++s)
            EXPECT_EQ(result->List().Entry(s)->IsMarked(), int32_t(s) < frames) << s;
    }
}

} // namespace
