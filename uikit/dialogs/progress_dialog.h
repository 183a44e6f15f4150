// The progress dialogs: SimpleProgressDialog for jobs that run in one call and
// report through ProgressInfo, ProgressDialog for jobs that run in timer-driven
// steps with Pause/Continue, Cancel and Close, and ProgressLogDialog, which also
// shows a log text that the job fills.
#pragma once

#include "core/progress/progress_info.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>

namespace win {
class ProgressBar;
}

// Dialog templates and controls of the progress dialogs.
inline constexpr int kSimpleProgressTemplate = 1390;
inline constexpr int kSimpleProgressOkTemplate = 1391;
inline constexpr int kProgressTemplate = 1392;
inline constexpr int kProgressLogTemplate = 1393;
inline constexpr int IDC_PROGRESS_BAR = 1396;
inline constexpr int IDC_PROGRESS_FINISH = 1397; // "&Beenden"
inline constexpr int IDC_PROGRESS_TEXT = 1398;
inline constexpr int IDC_PROGRESS_LOG = 1399;
inline constexpr int CM_PROGRESS_START = 1400;
inline constexpr win::UINT kProgressTimerId = 1;

// Step results of ProgressDialog::Step besides a new position (> 0) and 0 (go on
// without a new position).
inline constexpr int kStepDone = -1;      // ended; by default closes as OK
inline constexpr int kStepCancelled = -2; // ended; by default closes as cancelled
inline constexpr int kStepPause = -3;     // the job asks for a pause

class SimpleProgressDialog : public ProgressInfo, public HDialog {
public:
    // templateId 0 means 1390; a null caption keeps the template's; helpId is
    // the topic F1 opens.
    SimpleProgressDialog(win::Window* parent, int templateId = 0, const char* caption = nullptr,
                         int32_t helpId = 0);
    ~SimpleProgressDialog() override;

    VQ_DECLARE_RESPONSE_TABLE(SimpleProgressDialog);

    // Creates the window modeless when it does not exist (state -3); non-zero
    // when a window exists afterwards.
    int32_t CheckAlive() override;
    // True while the window does not exist (not created yet or closed by the user).
    bool IsCancelled() override;
    void SetRangeText(const char* format, int32_t min, int32_t max) override;
    // Positions reach the bar divided by (max + 65535) / 65536 (at least 1), so
    // that the bar's range stays within 16 bits.
    void SetRange(int32_t min, int32_t max) override;
    // Creates the window when needed, moves the bar and, with a position format,
    // shows the position text.
    void SetPos(int32_t pos) override;
    // SetPos (bar position x divisor + delta), then lets all waiting messages
    // through; true while the window still exists (the job may go on).
    bool Advance(int32_t delta) override;
    // The dialog's return value for a job's end code; jobs override it.
    virtual int MapResult(int code) { return code; }

    void Destroy(int retValue = 0) override;

    int32_t Divisor() const { return divisor_; }
    win::ProgressBar* Bar() const { return bar_; }

protected:
    win::ProgressBar* bar_; // owned by the window as its child
    int32_t divisor_ = 1;
};

class ProgressDialog : public SimpleProgressDialog {
public:
    // templateId 0 means 1392; a null caption keeps the template's. F1 opens the
    // topic `helpId`: the help of the work the window shows.
    ProgressDialog(win::Window* parent, int templateId, const char* caption, int32_t helpId);

    VQ_DECLARE_RESPONSE_TABLE(ProgressDialog);

    // One step of the job: a new position (> 0), 0 to go on without a new
    // position, or kStepDone, kStepCancelled, kStepPause or another negative end
    // code (passed through MapResult: -1 closes as OK, anything else as cancelled).
    virtual int Step() { return 0; }
    // Button 1 reads "&Fortsetzen" when paused, "&Pause" otherwise; Cancel and
    // "&Beenden" are enabled exactly when paused.
    virtual void ShowPaused(bool paused);
    // Runs one step when running and re-arms the one-shot timer; returns 1 when the
    // job goes on, 0 when it paused or ended.
    virtual int OnTick();
    // One step with its failures caught; by default a failure is reported as a
    // lack of memory and cancels the job.
    virtual int RunStep();
    // The job ended with `code` (kStepDone, kStepCancelled or another end code):
    // by default the window closes through MapResult.
    virtual void EndSteps(int code);

    // Hides "&Beenden" (0), button 1 (1) or button 2 (2); other indices do nothing.
    void HideButton(int index);
    // What button 1 does: requests a pause while running, otherwise continues.
    void PauseOrContinue();
    // 0 = idle or paused, 1 = running, -1 = a pause has been requested.
    int32_t RunState() const { return runState_; }

protected:
    void SetupWindow() override;
    void SetupLayout() override;

    void CmFinish();
    void CmCancelOrPause();
    void CmPauseOrContinue() { PauseOrContinue(); }
    void CmStart();
    void EvTimer(win::UINT timerId);

    int32_t runState_ = 0;
};

class ProgressLogDialog : public ProgressDialog {
public:
    // templateId 0 means 1393; F1 opens the topic `helpId`.
    ProgressLogDialog(win::Window* parent, int templateId, const char* caption, int32_t helpId);

    // The job's log buffer (not owned; zero-terminated) and, for tail mode, its
    // count of valid characters.
    void SetLogText(char* text, int32_t* validCount) {
        logText_ = text;
        validCount_ = validCount;
    }
    // -1 append mode, -2 replace once, >= 0 tail mode from that character on.
    void SetShownPosition(int32_t pos) { shownPos_ = pos; }
    int32_t ShownPosition() const { return shownPos_; }

    // In tail mode: shown position 0 and the job's log text; otherwise the text of
    // the log edit (false when it is empty).
    bool GetLogText(NewStr& out);

    // Shows the log, then runs the step.
    int OnTick() override;

protected:
    void SetupLayout() override;
    void ShowLog();

    char* logText_ = nullptr;
    int32_t* validCount_ = nullptr;
    int32_t shownPos_ = -1;
};
