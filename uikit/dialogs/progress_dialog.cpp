// The progress dialogs: synchronous reporting through ProgressInfo and jobs run in
// steps by a one-shot timer.
#include "uikit/dialogs/progress_dialog.h"

#include "uikit/dialogs/uikit_resources.h"

#include "platform/qt/app.h"
#include "platform/qt/ended_widgets.h"
#include "platform/qt/progress_bar.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/dialogs/window_messages.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <cstring>
#include <string>

using namespace win;

namespace {

// Shows how far a job has got, either reported by the job itself through SetPos and Advance or
// driven in steps by a timer. In the stepped dialogs a posted start command leads to OnTick, which
// runs one step, moves the bar and arms the timer for the next. The run state ties this together:
// a button leaves a pause request in it, and the next tick acts on it. The log dialog refreshes
// its text ahead of each tick.
constexpr int kStaticLogLabel = 65534;
constexpr int kStaticLogInfo = 65533;
// Tail mode shows at most this many characters of the log.
constexpr int32_t kTailChars = 5000;

// Evaluated as an argument of the base constructor, so the bar class and the resources are
// registered before the dialog is built from its template.
HDialogDef ProgressDefFor(int templateId, int32_t helpId) {
    RegisterProgressBarClass();
    RegisterUikitResources();
    return HDialogDef{helpId, templateId, nullptr, nullptr};
}

} // namespace

// ---------------------------------------------------------------------------
// SimpleProgressDialog

VQ_DEFINE_RESPONSE_TABLE(SimpleProgressDialog, HDialog)

SimpleProgressDialog::SimpleProgressDialog(Window* parent, int templateId, const char* caption,
                                           int32_t helpId)
    : HDialog(parent, ProgressDefFor(templateId ? templateId : kSimpleProgressTemplate, helpId)),
      bar_(new ProgressBar(this, IDC_PROGRESS_BAR)) {
    if (caption) SetCaption(caption);
    state = -1;
}

SimpleProgressDialog::~SimpleProgressDialog() = default;

// An exception from Create counts as a failed creation, so callers get 0 instead of the exception.
// A window that already exists leaves state untouched.
int32_t SimpleProgressDialog::CheckAlive() {
    if (IsCreated()) return 1;
    state = -3;
    bool created = false;
    try {
        created = Create();
    } catch (...) {
        created = false;
    }
    if (created) ShowWindow(SW_SHOW);
    return created ? 1 : 0;
}

bool SimpleProgressDialog::IsCancelled() {
    return !IsCreated();
}

void SimpleProgressDialog::SetRangeText(const char* format, int32_t min, int32_t max) {
    SetFormat(format);
    SetRange(min, max);
}

void SimpleProgressDialog::SetRange(int32_t min, int32_t max) {
    // 64-bit so that a maximum near INT32_MAX does not overflow.
    const int64_t divisor = (static_cast<int64_t>(max) + 65535) / 65536;
    // A maximum of 200000 gives 265535 / 65536 = 4, so the bar runs to 50000. For a maximum of 0
    // the quotient is 0, and the floor of 1 keeps the divisions below valid.
    divisor_ = static_cast<int32_t>(std::max<int64_t>(divisor, 1));
    bar_->SetRange(min / divisor_, max / divisor_);
    bar_->SetPosition(min / divisor_);
}

void SimpleProgressDialog::SetPos(int32_t pos) {
    // Comes first, so a position reported after the user closed the window opens it again. A job
    // that is to stop then must test IsCancelled or the result of Advance.
    CheckAlive();
    bar_->SetPosition(pos / divisor_);
    if (positionFormat.IsEmpty()) return;
    NewStr text;
    // The text gets the undivided position, unlike the bar.
    text.AssignFmtU(positionFormat.Text(), static_cast<uint32_t>(pos));
    SetDlgItemText(IDC_PROGRESS_TEXT, text.Text());
}

bool SimpleProgressDialog::Advance(int32_t delta) {
    // The bar holds the divided position, so it is scaled back first. The sum is taken in 64 bits
    // and clamped because it can leave the int32 range.
    const int64_t next = static_cast<int64_t>(bar_->GetPosition()) * divisor_ + delta;
    SetPos(static_cast<int32_t>(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX)));
    // Pumping follows SetPos, so a waiting Cancel click is handled before the result is taken and
    // the job learns of it in this same call.
    App::Instance().PumpWaitingMessages();
    return IsCreated();
}

void SimpleProgressDialog::Destroy(int retValue) {
    // The work that showed its progress here ends the dialog, often inside a
    // handler that goes on running (a command file fitting cycle after cycle):
    // Qt's deferred deletion would keep the dialog's widgets until that handler
    // returns. They go at the next pump unless the dialog's own handler (its
    // Cancel button) is what ends it.
    EndingWidget widget(*this, 0);
    HDialog::Destroy(retValue);
    widget.Condemn();
    // Set after the base call, so state ends as the return value whatever that call left in it.
    state = retValue;
}

// ---------------------------------------------------------------------------
// ProgressDialog

VQ_DEFINE_RESPONSE_TABLE(ProgressDialog, SimpleProgressDialog,
                         OnCommand<&ProgressDialog::CmFinish>(IDC_PROGRESS_FINISH),
                         OnCommand<&ProgressDialog::CmCancelOrPause>(IDCANCEL),
                         OnCommand<&ProgressDialog::CmPauseOrContinue>(IDOK),
                         OnCommand<&ProgressDialog::CmStart>(CM_PROGRESS_START),
                         OnTimer<&ProgressDialog::EvTimer>())

ProgressDialog::ProgressDialog(Window* parent, int templateId, const char* caption, int32_t helpId)
    : SimpleProgressDialog(parent, templateId ? templateId : kProgressTemplate, caption, helpId) {}

void ProgressDialog::SetupWindow() {
    SimpleProgressDialog::SetupWindow();
    // Posted, so that the first step runs after the setup has returned. If SetPos creates the
    // window again in the middle of a step, runState_ is 1 and no second start is queued.
    if (runState_ == 0) Post(WM_COMMAND, CM_PROGRESS_START, 0);
}

void ProgressDialog::SetupLayout() {
    for (int id : {IDC_PROGRESS_BAR, IDC_PROGRESS_TEXT})
        SetCtrlLayout(id, kLayoutNone, kLayoutNone, kLayoutKeepDistance, kLayoutNone);
    for (int id : {IDC_PROGRESS_FINISH, IDOK, IDCANCEL})
        SetCtrlLayout(id, kLayoutPercent, kLayoutKeepDistance, kLayoutPercent, kLayoutKeepDistance);
}

void ProgressDialog::ShowPaused(bool paused) {
    SetDlgItemText(IDOK, paused ? "&Fortsetzen" : "&Pause");
    EnableDlgItem(this, IDCANCEL, paused);
    EnableDlgItem(this, IDC_PROGRESS_FINISH, paused);
}

void ProgressDialog::HideButton(int index) {
    static constexpr int kButtons[] = {IDC_PROGRESS_FINISH, IDOK, IDCANCEL};
    if (index < 0 || index > 2) return;
    ShowDlgItem(this, kButtons[index], false);
}

// While running, this leaves a request and lets the current step finish; the next OnTick shows the
// paused state. A second press before that tick keeps the request standing. When paused, the next
// step runs at once.
void ProgressDialog::PauseOrContinue() {
    if (runState_ != 0) {
        runState_ = -1;
        return;
    }
    ShowPaused(false);
    runState_ = 1;
    OnTick();
}

void ProgressDialog::CmFinish() {
    CloseWindow(IDOK);
}

// During a run IDCANCEL becomes a pause request, so the window is not destroyed under a running
// step.
void ProgressDialog::CmCancelOrPause() {
    if (runState_ != 0) {
        runState_ = -1;
        return;
    }
    Destroy(IDCANCEL);
}

void ProgressDialog::CmStart() {
    ShowPaused(false);
    runState_ = 1;
    OnTick();
}

void ProgressDialog::EvTimer(UINT timerId) {
    if (timerId != kProgressTimerId) {
        DefaultProcessing();
        return;
    }
    // One-shot: the timer stops before the step, so a step that pumps messages is not entered
    // again by it. OnTick arms it anew when the job goes on.
    KillTimer(kProgressTimerId);
    OnTick();
}

int ProgressDialog::OnTick() {
    if (runState_ <= 0) {
        ShowPaused(true);
        runState_ = 0;
        return 0;
    }
    const int r = RunStep();
    if (r >= 0) {
        // A step cannot move the bar back to 0 by its result, because 0 means no new position.
        if (r > 0) SetPos(r);
        SetTimer(kProgressTimerId, 1);
        return 1;
    }
    if (r == kStepPause) {
        ShowPaused(true);
        runState_ = 0;
        return 0;
    }
    // Cleared before EndSteps, whose default may post IDCANCEL: with a non-zero state
    // CmCancelOrPause would ask for a pause instead of closing.
    runState_ = 0;
    EndSteps(r);
    return 0;
}

// Every exception from Step gives this message, whatever its cause. The returned code then takes
// the ordinary path for ended jobs in OnTick.
int ProgressDialog::RunStep() {
    try {
        return Step();
    } catch (...) {
        ErrorBoxTitled(this, "Nicht genügend Speicher verfügbar!", "Fehler bei der Berechnung:");
        return kStepCancelled;
    }
}

void ProgressDialog::EndSteps(int code) {
    const int mapped = MapResult(code);
    // With the default MapResult, -1 arrives at CmFinish, while -2 or -7 arrives at
    // CmCancelOrPause. Posting lets OnTick return before the window goes.
    Post(WM_COMMAND, mapped == -1 ? IDC_PROGRESS_FINISH : IDCANCEL, 0);
}

// ---------------------------------------------------------------------------
// ProgressLogDialog

ProgressLogDialog::ProgressLogDialog(Window* parent, int templateId, const char* caption,
                                     int32_t helpId)
    : ProgressDialog(parent, templateId ? templateId : kProgressLogTemplate, caption, helpId) {}

void ProgressLogDialog::SetupLayout() {
    ProgressDialog::SetupLayout();
    SetCtrlLayout(IDC_PROGRESS_LOG, kLayoutNone, kLayoutNone, kLayoutKeepDistance,
                  kLayoutKeepDistance);
    for (int id : {kStaticLogLabel, kStaticLogInfo})
        SetCtrlLayout(id, kLayoutKeepDistance, kLayoutKeepDistance, kLayoutKeepDistance,
                      kLayoutKeepDistance);
}

namespace {

// Puts the caret at the end of a log edit and scrolls it into view.
void CaretToEnd(Edit* log) {
    log->SetSelection(INT32_MAX, -1);
    if (QPlainTextEdit* te = log->TextEdit()) te->ensureCursorVisible();
}

} // namespace

void ProgressLogDialog::ShowLog() {
    auto* log = dynamic_cast<Edit*>(GetDlgItem(IDC_PROGRESS_LOG));
    if (!log || !log->IsCreated()) return;
    if (shownPos_ == -2) {
        log->SetWindowText(logText_ ? logText_ : "");
        CaretToEnd(log);
        if (logText_) logText_[0] = 0;
        return;
    }
    if (shownPos_ == -1) {
        // With nothing new the edit is left alone, so the user's caret and scroll position survive
        // idle ticks.
        if (!logText_ || !logText_[0]) return;
        CaretToEnd(log);
        log->Insert(logText_);
        // Marks the text as taken; otherwise the next tick would append it again.
        logText_[0] = 0;
        return;
    }
    if (shownPos_ < 0 || !logText_) return;
    const int32_t valid =
        validCount_ ? std::max(*validCount_, 0) : static_cast<int32_t>(std::strlen(logText_));
    int32_t from = std::min(shownPos_, valid);
    // With shownPos_ 0 and 12000 valid characters the excess is 7000, so the start moves to 7000
    // and the last 5000 are shown. The new start is kept for later ticks.
    if (valid - from > kTailChars) {
        const int32_t excess = valid - from - kTailChars;
        shownPos_ += excess;
        from += excess;
    }
    log->SetWindowText(std::string(logText_ + from, static_cast<size_t>(valid - from)));
    CaretToEnd(log);
}

int ProgressLogDialog::OnTick() {
    // Comes before the step, so text written by one step appears on the following tick, even when
    // that tick goes on to pause.
    ShowLog();
    return ProgressDialog::OnTick();
}

bool ProgressLogDialog::GetLogText(NewStr& out) {
    if (shownPos_ >= 0) {
        // Undoes the trimming done by ShowLog, which trims again on its next call; the caller gets
        // the whole log, not just the visible tail.
        shownPos_ = 0;
        out.Assign(logText_ ? logText_ : "");
        return !out.IsEmpty();
    }
    out.Assign(GetDlgItemText(IDC_PROGRESS_LOG).c_str());
    return !out.IsEmpty();
}
