// The progress dialogs: the bar divisor and position text of synchronous jobs,
// cancellation by closing, the step protocol of timer-driven jobs with pause,
// continue, cancel and end codes, a throwing step, and the three log modes.
#include "uikit/dialogs/window_messages.h"
#include "uikit/dialogs/progress_dialog.h"

#include "platform/qt/app.h"
#include "platform/qt/progress_bar.h"
#include "platform/testing/test_driver.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace win;

// Any topic: the tests' dialogs name one as the program's do.
constexpr int32_t kCalculationHelp = 7692;
using ::testing::HasSubstr;

// Lets events through until the condition holds; false when it never does.
bool PumpUntil(const std::function<bool()>& done) {
    // The limit counts rounds and not time: a condition that never holds ends the wait after
    // 200000 rounds instead of hanging the test. The condition is checked before each pump, so one
    // that already holds lets no further event through, and tests can rely on the step count they
    // waited for.
    for (int i = 0; i < 200000; ++i) {
        if (done()) return true;
        App::Instance().PumpWaitingMessages();
    }
    // Checks once more for what the last pump may have brought about.
    return done();
}

TEST(SimpleProgressDialog, DividesLargeRangesForTheBar) {
    SimpleProgressDialog dlg(nullptr);
    // The divisor is the range over 65536, rounded up: 200000 / 65536 is about 3.05, so 4, and the
    // bar runs to 200000 / 4 = 50000. Position 100001 / 4 is cut to 25000.
    dlg.SetRange(0, 200000);
    EXPECT_EQ(dlg.Divisor(), 4);
    dlg.SetPos(100001);
    EXPECT_EQ(dlg.Bar()->GetPosition(), 25000);
    ASSERT_NE(dlg.Bar()->Bar(), nullptr); // the window shows what was set before it existed
    EXPECT_EQ(dlg.Bar()->Bar()->minimum(), 0);
    EXPECT_EQ(dlg.Bar()->Bar()->maximum(), 50000);
    EXPECT_EQ(dlg.Bar()->Bar()->value(), 25000);
    dlg.Destroy(IDOK);
}

TEST(SimpleProgressDialog, SmallAndEmptyRangesKeepDivisorOne) {
    SimpleProgressDialog dlg(nullptr);
    // An empty range must not lead to divisor 0, and 65536 is the largest span that still fits
    // undivided. One more, as below, already needs 2.
    for (auto [lo, hi] : {std::pair{0, 0}, std::pair{0, 65536}, std::pair{-5, 100}}) {
        dlg.SetRange(lo, hi);
        EXPECT_EQ(dlg.Divisor(), 1) << lo << ".." << hi;
    }
    dlg.SetRange(0, 65537);
    EXPECT_EQ(dlg.Divisor(), 2);
    dlg.SetRange(0, INT32_MAX); // no overflow in the divisor
    // 2147483647 / 65536 is just below 32768 and is rounded up to it.
    EXPECT_EQ(dlg.Divisor(), 32768);
}

TEST(SimpleProgressDialog, SetPosCreatesTheWindowAndShowsTheTotalFormat) {
    SimpleProgressDialog dlg(nullptr, 0, "Addieren");
    // Before there is a window the state is -1, and that counts as cancelled. A job that asks
    // IsCancelled before its first SetPos or CheckAlive would therefore stop at once.
    EXPECT_EQ(dlg.State(), -1);
    EXPECT_TRUE(dlg.IsCancelled());
    // The text is formatted twice. The total is filled in here, which turns %%d into %d and leaves
    // "%d von 120 Bildern addiert"; each SetPos then fills in the position.
    dlg.SetTotalFormat("%%d von %d Bildern addiert", 120);
    dlg.SetRange(0, 120);
    dlg.SetPos(17);
    ASSERT_TRUE(dlg.IsCreated());
    EXPECT_EQ(dlg.State(), -3);
    EXPECT_FALSE(dlg.IsCancelled());
    EXPECT_EQ(dlg.GetWindowText(), "Addieren");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_TEXT), "17 von 120 Bildern addiert");
    EXPECT_EQ(dlg.Bar()->GetPosition(), 17);
    // Replaces the text and the range together. This format has no total, so its single %d takes
    // the position directly.
    dlg.SetRangeText("Schritt %d", 0, 10);
    dlg.SetPos(3);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_TEXT), "Schritt 3");
    // The code given to Destroy becomes the state, which is how a finished job is told from a
    // cancelled one.
    dlg.Destroy(IDOK);
    EXPECT_EQ(dlg.State(), IDOK);
}

TEST(SimpleProgressDialog, CancelButtonStopsTheJobThroughAdvance) {
    SimpleProgressDialog dlg(nullptr);
    // Opens the window first. Advance is expected to return true below, and a dialog without a
    // window counts as cancelled.
    ASSERT_NE(dlg.CheckAlive(), 0);
    dlg.SetRange(0, 10);
    // Advance moves by a distance, not to a position: 0 + 1 = 1.
    EXPECT_TRUE(dlg.Advance(1));
    EXPECT_EQ(dlg.Bar()->GetPosition(), 1);
    // The user's click waits in the queue; the next advance lets it through.
    dlg.Post(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(dlg.Advance(1));
    EXPECT_TRUE(dlg.IsCancelled());
    EXPECT_EQ(dlg.State(), IDCANCEL);
    // A later position opens the window again.
    dlg.SetPos(5);
    EXPECT_FALSE(dlg.IsCancelled());
    EXPECT_EQ(dlg.State(), -3);
    dlg.Destroy(IDOK);
}

// A job of scripted step results; after the script it keeps returning `tail`.
class ScriptedJob : public ProgressDialog {
public:
    // Positive results are bar positions, 0 means go on without moving the bar, and the negative
    // codes pause or end the job. With the default tail of 0 a job whose script has run out never
    // ends by itself, so such a test must cancel or destroy it.
    ScriptedJob(std::vector<int> script, int tail = 0)
        : ProgressDialog(nullptr, 0, nullptr, kCalculationHelp), script_(std::move(script)),
          tail_(tail) {}
    int Step() override {
        // Counted before the throw, so a step that throws is included. Since the count is at least
        // 1 here, throwAt = 0 means that no step throws.
        ++steps;
        if (throwAt == steps) throw std::runtime_error("kaputt");
        return next_ < script_.size() ? script_[next_++] : tail_;
    }
    int steps = 0;
    int throwAt = 0;

private:
    std::vector<int> script_;
    size_t next_ = 0;
    int tail_;
};

TEST(ProgressDialog, RunsStepsUntilTheEndCode) {
    struct Case {
        const char* name;
        int endCode;
        int result;
    };
    // Only kStepDone ends with IDOK. A negative code without a meaning of its own, here -7, ends
    // the dialog like a cancellation.
    for (const Case& c :
         {Case{"done", kStepDone, IDOK}, Case{"cancelled", kStepCancelled, IDCANCEL},
          Case{"other end code", -7, IDCANCEL}}) {
        ScriptedJob job({5, 0, 0, 9, c.endCode});
        ASSERT_TRUE(job.Create());
        // The steps run from the timer while events are pumped, so the vanished window is the sign
        // of the end. State and bar position can still be read afterwards, because they outlive
        // the window.
        ASSERT_TRUE(PumpUntil([&] { return !job.IsCreated(); })) << c.name;
        // Five script entries and five steps: no tick runs a step after the end code.
        EXPECT_EQ(job.steps, 5) << c.name;
        EXPECT_EQ(job.State(), c.result) << c.name;
        EXPECT_EQ(job.Bar()->GetPosition(), 9) << c.name; // 0 left the bar alone
    }
}

TEST(ProgressDialog, ZeroStepsKeepRunningWithoutMovingTheBar) {
    ScriptedJob job({4}, 0);
    ASSERT_TRUE(job.Create());
    ASSERT_TRUE(PumpUntil([&] { return job.steps >= 20; }));
    EXPECT_EQ(job.RunState(), 1);
    EXPECT_EQ(job.Bar()->GetPosition(), 4);
    EXPECT_EQ(job.GetDlgItemText(IDOK), "&Pause");
    EXPECT_FALSE(job.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    EXPECT_FALSE(job.GetDlgItem(IDC_PROGRESS_FINISH)->IsWindowEnabled());
    // This job would go on forever, so the test closes the dialog itself.
    job.Destroy(IDCANCEL);
}

TEST(ProgressDialog, CancelWhileRunningPausesAndASecondCancelEnds) {
    ScriptedJob job({}, 0);
    ASSERT_TRUE(job.Create());
    ASSERT_TRUE(PumpUntil([&] { return job.steps >= 1; }));
    // Send is handled at once, but it only places the request: the run state goes to -1, and the
    // next tick turns it into 0, the paused state. No step is interrupted halfway.
    job.Send(WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(job.RunState(), -1);
    ASSERT_TRUE(PumpUntil([&] { return job.RunState() == 0; }));
    const int stepsWhenPaused = job.steps;
    EXPECT_TRUE(job.IsCreated());
    EXPECT_EQ(job.GetDlgItemText(IDOK), "&Fortsetzen");
    EXPECT_TRUE(job.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    EXPECT_TRUE(job.GetDlgItem(IDC_PROGRESS_FINISH)->IsWindowEnabled());
    App::Instance().PumpWaitingMessages(); // a paused job gets no ticks
    EXPECT_EQ(job.steps, stepsWhenPaused);
    // In the paused state the same command closes the dialog at once, without waiting for a tick.
    job.Send(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(job.IsCreated());
    EXPECT_EQ(job.State(), IDCANCEL);
}

TEST(ProgressDialog, EscapeWhileRunningPausesAndOffersToContinue) {
    ScriptedJob job({}, 0);
    ASSERT_TRUE(job.Create());
    job.ShowWindow(SW_SHOW);
    // Key presses go to the focus widget, and there is one only in an active window that is shown.
    QApplication::setActiveWindow(job.Widget());
    ASSERT_TRUE(PumpUntil([&] { return job.steps >= 1; }));
    // "Abbrechen" is disabled while the job runs; Escape still reaches the
    // dialog, which takes it as the request to pause.
    ASSERT_FALSE(job.GetDlgItem(IDCANCEL)->IsWindowEnabled());
    // With the Cancel button disabled nothing may have the focus; the key then goes to the dialog
    // itself.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : job.Widget(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return job.RunState() == 0; }));
    EXPECT_TRUE(job.IsCreated());
    EXPECT_EQ(job.GetDlgItemText(IDOK), "&Fortsetzen");
    // Escape while paused ends the dialog as cancelled.
    focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : job.Widget(), Qt::Key_Escape);
    EXPECT_FALSE(job.IsCreated());
    EXPECT_EQ(job.State(), IDCANCEL);
}

TEST(ProgressDialog, JobPauseAndContinueAndFinish) {
    // Steps 1 and 3 move the bar, while steps 2 and 4 pause the job from inside. The waits below
    // check the step count together with the run state, so each stops at its own pause.
    ScriptedJob job({1, kStepPause, 2, kStepPause});
    ASSERT_TRUE(job.Create());
    ASSERT_TRUE(PumpUntil([&] { return job.steps == 2 && job.RunState() == 0; }));
    EXPECT_EQ(job.GetDlgItemText(IDOK), "&Fortsetzen");
    // Continue runs the next step at once.
    job.Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(job.steps, 3);
    EXPECT_EQ(job.RunState(), 1);
    EXPECT_EQ(job.GetDlgItemText(IDOK), "&Pause");
    ASSERT_TRUE(PumpUntil([&] { return job.steps == 4 && job.RunState() == 0; }));
    // Finish ends a paused job as a success, although it never returned kStepDone.
    job.Send(WM_COMMAND, IDC_PROGRESS_FINISH, 0);
    EXPECT_FALSE(job.IsCreated());
    EXPECT_EQ(job.State(), IDOK);
}

TEST(ProgressDialog, PauseButtonAndTimerDrivenTicks) {
    ScriptedJob job({}, 0);
    ASSERT_TRUE(job.Create());
    job.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return job.steps >= 1; }));
    // A tick of the step timer runs exactly one step; other timers run none.
    const int before = job.steps;
    job.Send(WM_TIMER, 7, 0);
    EXPECT_EQ(job.steps, before);
    job.Send(WM_TIMER, kProgressTimerId, 0);
    EXPECT_EQ(job.steps, before + 1);
    // While the job runs this is only a request, as with Cancel. The tick that follows uses it up:
    // it runs no step and sets the run state to 0.
    job.PauseOrContinue();
    EXPECT_EQ(job.RunState(), -1);
    job.Send(WM_TIMER, kProgressTimerId, 0);
    EXPECT_EQ(job.steps, before + 1);
    EXPECT_EQ(job.RunState(), 0);
    // Index 0 is the Finish button, as the check below shows; the Pause button stays visible.
    job.HideButton(0);
    job.HideButton(5); // no such button: nothing
    EXPECT_FALSE(job.GetDlgItem(IDC_PROGRESS_FINISH)->IsWindowVisible());
    EXPECT_TRUE(job.GetDlgItem(IDOK)->IsWindowVisible());
    job.Destroy(IDCANCEL);
}

TEST(ProgressDialog, ThrowingStepIsReportedAndEndsAsCancelled) {
    // Collects the message boxes, so the error report can be examined without a user closing it.
    TestDriver driver;
    ScriptedJob job({3, 4, 5});
    // The first step returns 3 and the second throws, so the entries 4 and 5 are not reached.
    job.throwAt = 2;
    ASSERT_TRUE(job.Create());
    ASSERT_TRUE(PumpUntil([&] { return !job.IsCreated(); }));
    EXPECT_EQ(job.State(), IDCANCEL);
    EXPECT_EQ(job.steps, 2);
    // Stops the test unless there is exactly one box, since the next lines read element 0.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    EXPECT_THAT(driver.Boxes()[0].text, HasSubstr("Nicht genügend Speicher verfügbar!"));
    EXPECT_EQ(driver.Boxes()[0].caption, "Fehler bei der Berechnung:");
}

// A job whose ended code is mapped: -2 counts as success here.
class MappingJob : public ScriptedJob {
public:
    MappingJob() : ScriptedJob({kStepCancelled}) {}
    // Turns the cancel code into -1, which ends the dialog with IDOK. Every other code passes
    // unchanged.
    int MapResult(int code) override { return code == kStepCancelled ? -1 : code; }
};

TEST(ProgressDialog, MapResultDecidesHowTheDialogEnds) {
    MappingJob job;
    ASSERT_TRUE(job.Create());
    ASSERT_TRUE(PumpUntil([&] { return !job.IsCreated(); }));
    EXPECT_EQ(job.State(), IDOK);
}

// The job runs inside the modal loop over the main window and ends it itself.
class MainFrame : public Window {
public:
    MainFrame() { Attr().style = 0; }
};

TEST(ProgressDialog, ModalRunEndsWhenTheJobEnds) {
    TestDriver driver;
    MainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.ShowWindow(SW_SHOW);
    App::Instance().SetMainWindow(&frame);
    class Job : public ProgressDialog {
    public:
        explicit Job(Window* parent) : ProgressDialog(parent, 0, "Rechnen", kCalculationHelp) {}
        // Returns 1 to 49 as positions and the end code at the 50th call, so the bar stops at 49
        // while n is 50.
        int Step() override { return ++n < 50 ? n : kStepDone; }
        int n = 0;
    } job(&frame);
    // Has to be registered before RunModal, which returns only when the job has ended.
    driver.OnNextModal([](Window&) {}); // the job runs without the user
    EXPECT_EQ(job.RunModal(), IDOK);
    EXPECT_EQ(job.n, 50);
    EXPECT_EQ(job.Bar()->GetPosition(), 49);
    // The frame is about to go out of scope, and the application must not keep a pointer to it.
    App::Instance().SetMainWindow(nullptr);
}

// Each test calls OnTick itself, so it decides when the dialog looks at the log text, and no timer
// comes between.
class LogDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dlg.Create()); } // not pumped: the job never starts
    void TearDown() override { dlg.Destroy(IDCANCEL); }
    std::string Shown() const { return dlg.GetDlgItemText(IDC_PROGRESS_LOG); }
    ProgressLogDialog dlg{nullptr, 0, nullptr, kCalculationHelp};
};

TEST_F(LogDialogTest, AppendModeAppendsAndEmptiesTheJobText) {
    char buffer[32] = "eins ";
    // The dialog keeps the address and reads the buffer again on each tick, so the buffer must
    // outlive its use. A null count selects the modes that empty the buffer after showing it.
    dlg.SetLogText(buffer, nullptr);
    dlg.OnTick();
    EXPECT_EQ(Shown(), "eins ");
    // The first character set to 0 tells the job that its text was taken and the buffer can be
    // filled again.
    EXPECT_EQ(buffer[0], 0);
    std::strcpy(buffer, "zwei");
    dlg.OnTick();
    EXPECT_EQ(Shown(), "eins zwei");
    dlg.OnTick(); // nothing new
    EXPECT_EQ(Shown(), "eins zwei");
    NewStr out;
    EXPECT_TRUE(dlg.GetLogText(out));
    EXPECT_STREQ(out.Text(), "eins zwei");
}

TEST_F(LogDialogTest, ReplaceModeShowsTheWholeText) {
    char buffer[32] = "alt";
    dlg.SetLogText(buffer, nullptr);
    dlg.OnTick();
    std::strcpy(buffer, "neu");
    // The value -2 switches from appending to replacing, so "neu" takes the place of "alt" instead
    // of following it.
    dlg.SetShownPosition(-2);
    dlg.OnTick();
    EXPECT_EQ(Shown(), "neu");
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(LogDialogTest, TailModeShowsTheLast5000Characters) {
    std::string log;
    for (int i = 0; i < 12100; ++i)
        log += static_cast<char>('a' + i % 26);
    // The count is passed by address, so a change made later is seen at the next tick. With a
    // count the buffer belongs to the job and is not emptied.
    int32_t valid = 12100;
    dlg.SetLogText(log.data(), &valid);
    // From 100 to 12100 there are 12000 new characters, more than the 5000 shown at most. The
    // display therefore starts at 12100 - 5000 = 7100.
    dlg.SetShownPosition(100);
    dlg.OnTick();
    EXPECT_EQ(dlg.ShownPosition(), 7100);
    EXPECT_EQ(Shown(), log.substr(7100));
    EXPECT_EQ(log.size(), 12100u); // not emptied
    // A shown position beyond the valid count shows nothing new.
    valid = 50;
    dlg.SetShownPosition(80);
    dlg.OnTick();
    EXPECT_EQ(Shown(), "");
    NewStr out;
    // Fetches the whole buffer, not the part on display: the edit is empty at this point, yet all
    // 12100 characters come back. The shown position returns to 0.
    EXPECT_TRUE(dlg.GetLogText(out));
    EXPECT_EQ(dlg.ShownPosition(), 0);
    EXPECT_EQ(std::string(out.Text()), log);
}

TEST_F(LogDialogTest, LayoutFollowsTheDialogSize) {
    dlg.ShowWindow(SW_SHOW);
    auto geometry = [&](int id) { return dlg.GetDlgItem(id)->Widget()->geometry(); };
    const QRect bar = geometry(IDC_PROGRESS_BAR), log = geometry(IDC_PROGRESS_LOG);
    const QRect pause = geometry(IDOK), label = geometry(65534);
    // SetWindowPos takes the outer size, while the controls are laid out in the client area. The
    // assertion after the resize makes sure that both grew by the same 100.
    const RECT outer = dlg.GetWindowRect();
    const int w = dlg.GetClientRect().Width();
    dlg.SetWindowPos(0, 0, outer.Width() + 100, outer.Height() + 50, SWP_NOMOVE);
    ASSERT_EQ(dlg.GetClientRect().Width(), w + 100);
    // The bar only widens, the log grows both ways, and the label keeps its size and moves with
    // the lower right corner.
    EXPECT_EQ(geometry(IDC_PROGRESS_BAR), bar.adjusted(0, 0, 100, 0));
    EXPECT_EQ(geometry(IDC_PROGRESS_LOG), log.adjusted(0, 0, 100, 50));
    EXPECT_EQ(geometry(65534), label.translated(100, 50));
    // The buttons keep their height and move down with the lower edge, but left edge and width are
    // shares of the dialog width, so both grow.
    const QRect moved = geometry(IDOK);
    EXPECT_EQ(moved.top(), pause.top() + 50);
    EXPECT_EQ(moved.height(), pause.height());
    EXPECT_GT(moved.left(), pause.left()); // at the same percentage of a wider dialog
    EXPECT_GT(moved.width(), pause.width());
}

TEST_F(LogDialogTest, EmptyEditGivesNoLogText) {
    NewStr out;
    // No log text was set and no tick has run, so the edit is empty, which is reported as false.
    EXPECT_FALSE(dlg.GetLogText(out));
}

} // namespace
