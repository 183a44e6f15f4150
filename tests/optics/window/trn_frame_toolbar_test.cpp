// The optics window's buttons in the window bar: each click does what its
// command does.
#include "optics_window_fixture.h"
#include "plot/model/diagram_axes.h"

#include "optics/window/model_dialog.h"
#include "shell/client/client_windows.h"

#include "optics/optics_types.h"
#include "platform/qt/file_dialog.h"
#include "support/platform/qt/file_dialog_answer.h"
#include "shell/frame/tool_bars.h"
#include "shell/plotframe/plot_frame.h"

#include <QToolBar>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

namespace {

// Clicks the optics window's toolbar buttons with the mouse and checks what changed in the
// evaluation, the display state, the axes or the open windows. Two series come in through a
// simulated drop, and a button is found by the command number kept in its action's data. The test
// is one long session in which later steps build on the state left by earlier ones. Box answers
// and dialog handlers are queued before the click that needs them, because the dialogs run inside
// that click.
class OpticsToolBarTest : public OpticsWindowTest {
protected:
    // A window with two transmission series.
    TrnFrame* OpenOnTwoSeries() {
        SetSpectrum(0, "Probe A");
        SetSpectrum(1, "Probe B");
        TrnFrame* f = OpenThroughClient();
        if (!f) return nullptr;
        DropRecord drop;
        drop.sets.Append(0);
        drop.sets.Append(1);
        // The record is a local passed by address, so the window must be done with it before this
        // function returns.
        f->Send(shell::WM_DROPDATASETS, kDropTake, reinterpret_cast<win::LPARAM>(&drop));
        Settle();
        return f;
    }
    QToolBar& WindowBar() { return *frame->Harbor()->Bar(1); }
    // An action without data reads as command 0, which is why separators are skipped before the
    // comparison.
    QAction* Action(int command) {
        for (QAction* a : WindowBar().actions())
            if (!a->isSeparator() && a->data().toInt() == command) return a;
        return nullptr;
    }
    // Clicks the button of the command as the mouse does; false when it is
    // missing or disabled.
    bool Click(int command) {
        // The enabled state tested below is only as fresh as this update; without it a click could
        // be judged by the state before the last command.
        frame->Harbor()->UpdateButtons();
        QAction* a = Action(command);
        if (!a || !a->isEnabled()) return false;
        QWidget* button = WindowBar().widgetForAction(a);
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        return true;
    }
    // The cast drops document windows of other kinds, such as the optics window itself, so the
    // size is the number of open plots.
    std::vector<PlotFrame*> Plots() const {
        std::vector<PlotFrame*> out;
        for (DMDIChild* w : client->Windows().DocumentWindows())
            if (auto* p = dynamic_cast<PlotFrame*>(w)) out.push_back(p);
        return out;
    }
};

TEST_F(OpticsToolBarTest, EveryButtonOfTheWindowBarDoesItsCommand) {
    TrnFrame* f = OpenOnTwoSeries();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Evaluation().SeriesCount(), 2);
    client->Windows().ActivateWindow(f);
    Settle();
    // The clicks search the bar on show, so the test ends here if activating the window did not
    // bring up its group.
    ASSERT_EQ(frame->Harbor()->ShownGroup(), 6);
    f->Plot()->Widget()->setFocus();

    {
        // The changed evaluation is offered for saving first: No.
        FileDialogAnswer dialogs("");
        driver.AnswerNextBox(win::IDNO);
        EXPECT_TRUE(Click(CM_TRN_LOADMEASUREMENT));
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, kTrnLoadQuestion);
        // Emptied so that the check at the end of the test sees just the boxes of later clicks.
        driver.ClearBoxes();
        ASSERT_EQ(dialogs.Titles().size(), 1u);
        EXPECT_EQ(dialogs.Titles()[0], kTrnLoadMeasurementTitle);
    }
    QTemporaryDir dir;
    const std::string saved = dir.filePath("knopf.trd").toStdString();
    {
        FileDialogAnswer dialogs(saved);
        EXPECT_TRUE(Click(CM_TRN_SAVEEVALUATION));
        EXPECT_EQ(f->EvaluationPath(), saved);
    }
    {
        // The file information asks for its file first, then shows.
        FileDialogAnswer dialogs("");
        std::string info;
        driver.OnNextModal([&](win::Window& w) {
            // The title is copied before Escape, while the dialog still exists.
            info = w.GetWindowText();
            win::TestDriver::PressKey(w, Qt::Key_Escape);
        });
        EXPECT_TRUE(Click(CM_TRN_FILEINFO));
        EXPECT_EQ(dialogs.Titles().size(), 1u);
        EXPECT_NE(info.find("Datei"), std::string::npos) << info;
    }
    std::string caption;
    driver.OnNextModal([&](win::Window& w) {
        caption = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(Click(CM_TRN_CREATEPLOT));
    EXPECT_EQ(caption, "Plot erstellen");
    EXPECT_TRUE(Plots().empty());
    // The cancelled dialog left no plot to extend, so this command makes the first one.
    EXPECT_TRUE(Click(CM_TRN_EXTENDPLOT));
    EXPECT_EQ(Plots().size(), 1u);
    // The new plot may have taken the activation, and the bar belongs to the active window.
    client->Windows().ActivateWindow(f);
    Settle();
    f->Plot()->Widget()->setFocus();

    EXPECT_TRUE(Click(CM_TRN_SELECT_ALPHA));
    EXPECT_EQ(f->Display().selector, kQtyAlpha);
    EXPECT_TRUE(Click(CM_TRN_SELECT_MEASURED));
    EXPECT_EQ(f->Display().selector, 0);

    EXPECT_TRUE(Click(CM_TRN_SERIES_FIRST));
    EXPECT_EQ(f->Display().seriesMode, kSeriesFirst);
    EXPECT_TRUE(Click(CM_TRN_SERIES_SECOND));
    EXPECT_EQ(f->Display().seriesMode, kSeriesSecond);
    // The mode in force again: both series.
    EXPECT_TRUE(Click(CM_TRN_SERIES_SECOND));
    EXPECT_EQ(f->Display().seriesMode, kSeriesBoth);
    EXPECT_TRUE(Click(CM_TRN_SERIES_ABSCISSA));
    EXPECT_EQ(f->Display().seriesMode, kSeriesAsAbscissa);
    // A second click on the mode in force leads back to both series here too.
    EXPECT_TRUE(Click(CM_TRN_SERIES_ABSCISSA));
    EXPECT_EQ(f->Display().seriesMode, kSeriesBoth);

    Diagram& d = f->Plot()->Dgm();
    // Pairs a command with the axis it should switch. The pointers are taken once, so they must
    // stay valid through the clicks; a missing axis is caught by the assertion in the loop.
    const struct {
        int command;
        Axis* axis;
    } logs[] = {{8416, AxesOf(d).AxisAt(kAxisX, 0)},
                {8417, AxesOf(d).AxisAt(kAxisY, 0)},
                {8418, AxesOf(d).FindAxis(kAxisY, 1, 0)}};
    for (const auto& log : logs) {
        SCOPED_TRACE(log.command);
        ASSERT_NE(log.axis, nullptr);
        // Just the side of the limit 2 is compared, so the check holds whichever scale the axis
        // starts with: from 1 it must end above 2, from 3 at 2 or below.
        const bool before = log.axis->scaleType > 2;
        EXPECT_TRUE(Click(log.command));
        EXPECT_NE(log.axis->scaleType > 2, before);
    }

    // "Ausschnitt": the section dialog; "Modellparameter": the model dialog
    // opens, a second click closes it.
    std::string section;
    // The counter includes the dialogs of the earlier steps, so the difference is what counts.
    const int runs = driver.ModalRuns();
    driver.OnNextModal([&](win::Window& w) {
        section = w.GetWindowText();
        win::TestDriver::PressKey(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(Click(CM_TRN_SECTION));
    EXPECT_EQ(driver.ModalRuns(), runs + 1);
    EXPECT_FALSE(section.empty());
    f->Plot()->Widget()->setFocus();
    EXPECT_TRUE(Click(CM_TRN_MODELDIALOG));
    ASSERT_NE(f->ModelDialog(), nullptr);
    EXPECT_TRUE(f->ModelDialog()->Widget()->isVisible());
    client->Windows().ActivateWindow(f);
    Settle();
    EXPECT_TRUE(Click(CM_TRN_MODELDIALOG));
    // Closed may mean no dialog object, an object without a widget or a hidden widget; the order
    // of the tests keeps null pointers from being followed.
    EXPECT_TRUE(f->ModelDialog() == nullptr || !f->ModelDialog()->Widget() ||
                !f->ModelDialog()->Widget()->isVisible());
    // The streamed text is evaluated only when the check fails, so entry 0 is not read from an
    // empty list.
    EXPECT_TRUE(driver.Boxes().empty()) << driver.Boxes()[0].text;
}

} // namespace
