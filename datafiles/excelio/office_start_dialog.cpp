// The progress of the office's start and of its first document.
#include "datafiles/excelio/office_start_dialog.h"

#include "datafiles/excelio/calc_app.h"
#include "platform/qt/app.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// What the bar counts up to: a start takes 9 to 14 seconds here, and the bar
// stops short of its end until the office answers.
constexpr int32_t kExpectedMs = 15000;

// Shows `text` with a bar that moves towards the end of `expectedMs` while
// `busy` holds; the windows stay painted. True when the wait ended by itself;
// false when the person closed the dialog of a `cancellable` wait (one that
// cannot be cancelled waits on without its dialog then).
template <class Busy>
bool ProgressWhile(win::Window* owner, const char* text, Busy busy, bool cancellable) {
    if (!busy()) return true;
    SimpleProgressDialog progress(owner ? owner : win::App::Instance().GetMainWindow(), 0,
                                  "Tabellenkalkulation");
    progress.SetRangeText(text, 0, kExpectedMs);
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        progress.SetPos(int32_t(std::min<long long>(ms, kExpectedMs * 95 / 100)));
        // Lets the waiting events through (paint, the progress dialog's buttons).
        if (!progress.Advance(0) && cancellable) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    progress.Destroy(0);
    return true;
}

} // namespace

bool WaitForCalcOfficeStart(win::Window* owner, bool windowed) {
    if (ProgressWhile(
            owner, "LibreOffice/Calc wird gestartet...",
            [windowed] { return CalcOfficeStarting(windowed); }, true))
        return true;
    AbandonCalcOfficeStart(windowed);
    return false;
}

bool StartCalcOfficeWithProgress(win::Window* owner, bool windowed) {
    StartCalcOfficeEarly(windowed);
    return WaitForCalcOfficeStart(owner, windowed);
}

void RunWithOfficeProgress(win::Window* owner, const char* text,
                           const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    ProgressWhile(
        owner, text, [&] { return !done; }, false);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}
