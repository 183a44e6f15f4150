// The optics plot's context menu and settings dialogs, the question which of two
// series becomes the second one, the question before resampling and the script's
// wish for the model dialog.
#include "optics_window_fixture.h"

#include "support/shell/window_menus_check.h"

#include "datafiles/xdf_container.h"
#include "optics/dat_ldr.h"
#include "optics/window/model_dialog.h"
#include "plotdlg/settings_install.h"
#include "plotwin/diag_prn_win.h"
#include "uikit/dialogs/input_dialogs.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

namespace {

// Drives an optics window through its context menu, the menu bar, modal questions and client
// requests, and checks which dialogs open and which data the evaluation holds afterwards. Answers
// are queued on the driver before the action that asks for them, because the question is put and
// answered while that action runs. Settle() follows, so that pending events are through before a
// test reads the result. The tests that loop over cases clear the driver's recorded boxes at the
// end of a turn, which keeps an old box from passing for a new one.
class OpticsPlotMenuTest : public OpticsWindowTest {
protected:
    void SetUp() override {
        OpticsWindowTest::SetUp();
        InstallPrnDialogs();
    }
    // Right click on the plot, choosing `id` from the menu; the items shown.
    std::vector<win::MenuItem> RightClick(TrnFrame* f, QPoint at, int id) {
        // The choice has to be queued before the click that opens the menu. The tests pass 0 when
        // they want to see the items without choosing one.
        driver.ChooseNextMenuItem(id);
        QTest::mouseClick(f->Plot()->Widget(), Qt::RightButton, {}, at);
        Settle();
        // The driver keeps the menus it has seen in a list with the newest at the back. With none
        // recorded an empty list goes back, in which Has finds nothing.
        return driver.Menus().empty() ? std::vector<win::MenuItem>{} : driver.Menus().back().items;
    }
    // Descends into submenus by calling itself, so an entry counts as present at whatever depth it
    // stands.
    static bool Has(const std::vector<win::MenuItem>& items, int id) {
        for (const win::MenuItem& i : items)
            if (i.id == id || (i.IsPopup() && Has(i.items, id))) return true;
        return false;
    }
    // A record of two series over 400 .. 800 nm.
    static void FillTwo(DatLdr& record, double first, double second) {
        // Both series are constant, so a single value read at an arbitrary index tells which of
        // them was loaded. The last point is 400 + 10 * 40 = 800, which is why 41 points are
        // needed.
        std::vector<double> x, y, z;
        for (int32_t k = 0; k < 41; ++k) {
            x.push_back(400 + 10 * k);
            y.push_back(first);
            z.push_back(second);
        }
        Store(record.X, x);
        Store(record.Y, y);
        Store(record.Z, z);
        record.unitCode = kUnitNm;
        record.takeOverMode = 2;
        record.dataType[0] = 0;
        record.dataType[1] = 0;
    }
};

TEST_F(OpticsPlotMenuTest, TheContextMenuOffersTheModelAndOpensTheSettingsDialogs) {
    TrnFrame* f = OpenThroughClient();
    ASSERT_NE(f, nullptr);
    // Before a measurement: loading and pasting only.
    std::vector<win::MenuItem> items = RightClick(f, QPoint(100, 100), 0);
    EXPECT_TRUE(Has(items, CM_TRN_PASTEEVALUATION));
    EXPECT_FALSE(Has(items, CM_TRN_MODELDIALOG));
    SetSpectrum(0, "Glasprobe");
    Drop(f, 0);
    // The entries chosen from here on need a measurement, so the test stops if the drop did not
    // bring the full menu.
    ASSERT_EQ(f->MenuId(), kTrnMenuFull);
    items = RightClick(f, QPoint(100, 100), CM_TRN_MODELDIALOG);
    for (int id : {CM_TRN_MODELDIALOG, CM_TRN_CURVESTYLE, CM_TRN_AXISDIVISION, CM_TRN_FITLIMITS})
        EXPECT_TRUE(Has(items, id)) << id;
    EXPECT_NE(f->ModelDialog(), nullptr);
    RightClick(f, QPoint(100, 100), CM_TRN_AXISDIVISION);
    EXPECT_NE(f->Plot()->SettingsDialog(kPrnAxisDialog), nullptr);
    RightClick(f, QPoint(100, 100), CM_TRN_CURVESTYLE);
    EXPECT_NE(f->Plot()->SettingsDialog(kPrnCurveDialog), nullptr);
    // The same from the menu bar, and the polynomial dialog there.
    EXPECT_TRUE(menucheck::Choose(*frame, CM_TRN_POLYNOMIAL));
    Settle();
    EXPECT_NE(f->Plot()->SettingsDialog(kPrnPolynomialDialog), nullptr);
}

TEST_F(OpticsPlotMenuTest, AMarkedElementBringsItsOwnEntriesFirst) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    Grab(f);
    // A click on a measured point marks the curve.
    const OpticsEvaluation& e = f->Evaluation();
    // A measured point is converted to the pixel where the plot draws it, so the click hits the
    // curve whatever the axis range is.
    const QPoint at = PlotPixel(*f->Plot(), e.derived.X.Value1D(40), e.derived.Y.Value1D(40));
    QTest::mouseClick(f->Plot()->Widget(), Qt::LeftButton, {}, at);
    Settle();
    ASSERT_NE(f->Plot()->MarkedObject(), nullptr);
    const std::vector<win::MenuItem> items = RightClick(f, at, 0);
    ASSERT_FALSE(items.empty());
    // The entries of the marked element form a submenu at the very front. The copy command is
    // searched inside that submenu, so one further down the menu would not satisfy the test.
    EXPECT_TRUE(items.front().IsPopup());
    EXPECT_TRUE(Has(items.front().items, CM_PRNCOPY));
}

TEST_F(OpticsPlotMenuTest, TwoSeriesOfferedAsSecondAskWhichOne) {
    struct Case {
        int button; // 0 Escape
        // Series expected in the evaluation afterwards: 2 when a choice was taken, 1 when Escape
        // left the old spectrum alone.
        int32_t series;
        // Expected level of Z; it is compared only where two series are expected, so the 0 of the
        // Escape case is never read.
        double second;
    };
    // The record offers 0.5 and 0.7. Button 1 puts 0.5 beside the loaded spectrum, button 2 puts
    // 0.7 there, and button 3 takes both, giving Y = 0.5 and Z = 0.7.
    for (const Case& c : {Case{1, 2, 0.5}, Case{2, 2, 0.7}, Case{3, 2, 0.7}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.button);
        TrnFrame* f = OpenOnSpectrum();
        ASSERT_NE(f, nullptr);
        DatLdr record("zwei.dat");
        FillTwo(record, 0.5, 0.7);
        record.loadMode = 2;
        // Runs inside TakeMeasurement below. The button ids are consecutive, so case 3 clicks
        // IDC_CHOICE1 + 2.
        driver.OnNextModal([&](win::Window& dialog) {
            EXPECT_EQ(dialog.GetWindowText(), "Zweite Messreihe laden:");
            if (c.button == 0)
                win::TestDriver::PressKey(dialog, Qt::Key_Escape);
            else
                win::TestDriver::Click(dialog, IDC_CHOICE1 + c.button - 1);
        });
        const bool taken = f->TakeMeasurement(record);
        Settle();
        EXPECT_EQ(taken, c.button != 0);
        const OpticsEvaluation& e = f->Evaluation();
        // Z is read next, so a wrong count must end the test here.
        ASSERT_EQ(e.SeriesCount(), c.series);
        if (c.series == 2) {
            EXPECT_NEAR(e.data.Z.Value1D(5), c.second, 1e-9);
        }
        // Both series replace the measurement.
        if (c.button == 3) {
            EXPECT_NEAR(e.data.Y.Value1D(5), 0.5, 1e-9);
        }
        if (c.button == 1 || c.button == 2) {
            // The spectrum loaded before stays as Y, so its value must differ from the 0.5 of the
            // offered first series.
            EXPECT_GT(std::abs(e.data.Y.Value1D(5) - 0.5), 1e-6);
        }
        driver.ClearBoxes();
        Settle();
    }
}

TEST_F(OpticsPlotMenuTest, ResamplingAsksWhetherDataOutsideTheSectionGo) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        TrnFrame* f = OpenOnSpectrum();
        ASSERT_NE(f, nullptr);
        // Selects 40 points of the spectrum's 81, so that there are data outside the section to
        // ask about.
        f->SectionChanged({10, 40, 1});
        Settle();
        driver.AnswerNextBox(yes ? win::IDYES : win::IDNO);
        ASSERT_TRUE(f->ResampleAsked());
        ASSERT_FALSE(driver.Boxes().empty());
        EXPECT_EQ(driver.Boxes().back().caption, "Umrechnung auf äquidistante Energiewerte:");
        EXPECT_EQ(driver.Boxes().back().text,
                  "Sollen die Daten, die nicht im aktuellen Ausschnitt enthalten sind, gelöscht "
                  "werden?");
        Arry all;
        // The two view flags open the stored block beyond the current section. The count therefore
        // shows whether the outside points are gone: 40 after yes, 81 after no.
        all.CopyConstruct(f->Evaluation().data.X, kArryDouble, kArryFullView | kArryWholeBlock);
        EXPECT_EQ(all.Count(), yes ? 40 : 81);
        EXPECT_EQ(f->Measurement().section.count, 40u);
        // Equidistant in the stored wavenumbers.
        EXPECT_NEAR(all.Value1D(2) - all.Value1D(1), all.Value1D(1) - all.Value1D(0), 1e-6);
        driver.ClearBoxes();
        Settle();
    }
    // The whole measurement in the section: no question.
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->ResampleAsked());
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(OpticsPlotMenuTest, TheDisplayRequestOpensAndClosesTheModelDialog) {
    TrnFrame* f = OpenOnSpectrum();
    ASSERT_NE(f, nullptr);
    // Sends the request synchronously, as both structures live on this stack frame. Value carries
    // 1030 on the way in and is overwritten with the result, so a return of 1 shows that the
    // request was handled.
    auto request = [&](int32_t dialog) {
        // Of the three values only the last one varies here: 1 opens the model dialog, 0 closes it
        // and -1 leaves it as it is.
        int32_t values[3] = {-1, -1, dialog};
        ClientRequest r;
        r.Number = kCoOptics;
        r.Value = 1030;
        r.ArgA = f->WindowId();
        r.ArgB = reinterpret_cast<intptr_t>(values);
        client->Send(shell::WM_CLIENTREQUEST, kCrObject, reinterpret_cast<win::LPARAM>(&r));
        Settle();
        return r.Value;
    };
    EXPECT_EQ(request(1), 1);
    ASSERT_NE(f->ModelDialog(), nullptr);
    EXPECT_TRUE(f->Widget()->isVisible());
    EXPECT_EQ(request(-1), 1);
    EXPECT_NE(f->ModelDialog(), nullptr);
    EXPECT_EQ(request(0), 1);
    EXPECT_EQ(f->ModelDialog(), nullptr);
    // On the current layer the window stays.
    EXPECT_TRUE(f->Widget()->isVisible());
}

} // namespace

namespace {

TEST_F(OpticsPlotMenuTest, AFileOfSeveralDataSetsAsksWhichOneIsLoaded) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("saetze.xdf").toStdString();
    {
        // The inner block ends the writer's life before the file is loaded. Its calls return null
        // on success.
        XtdDataFile xdf;
        ASSERT_EQ(xdf.CreateFile(path.c_str(), 0, nullptr), nullptr);
        // Different levels make the two data sets distinguishable: choice 2 must later show 0.7.
        for (double level : {0.5, 0.7}) {
            d2DSet set;
            std::vector<double> x, y;
            for (int32_t k = 0; k < 41; ++k) {
                x.push_back(400 + 10 * k);
                y.push_back(level);
            }
            Store(set.X, x);
            Store(set.Y, y);
            ASSERT_EQ(xdf.WriteDataSet(set, 0, 0, "Messung", 0), nullptr);
        }
        ASSERT_EQ(xdf.Close(true), nullptr);
    }
    // The number typed counts from 1, so 2 means the second set. The 0 is never typed; it makes
    // the handler cancel.
    for (const int32_t choice : {2, 0}) {
        SCOPED_TRACE(choice);
        TrnFrame* f = OpenThroughClient();
        ASSERT_NE(f, nullptr);
        std::string question;
        driver.OnNextModal([&](win::Window& d) {
            // The prompt is copied while the dialog exists. If no dialog appeared, the string
            // would stay empty and the comparison after loading would fail.
            question = static_cast<win::Dialog&>(d).GetDlgItemText(IDC_INPUT_PROMPT);
            if (choice == 0) {
                win::TestDriver::Click(d, win::IDCANCEL);
                return;
            }
            win::TestDriver::TypeText(d, IDC_INPUT_EDIT, std::to_string(choice));
            win::TestDriver::Click(d, win::IDOK);
        });
        f->LoadFile(path.c_str(), 0);
        Settle();
        EXPECT_EQ(question, "Welcher Datensatz soll geladen werden?");
        if (choice == 0) {
            // Cancelling loads nothing and is not reported as an error.
            EXPECT_EQ(f->Evaluation().SeriesCount(), 0);
            EXPECT_TRUE(driver.Boxes().empty());
        } else {
            ASSERT_EQ(f->Evaluation().SeriesCount(), 1);
            EXPECT_NEAR(f->Evaluation().data.Y.Value1D(3), 0.7, 1e-9);
        }
        driver.ClearBoxes();
    }
}

} // namespace
