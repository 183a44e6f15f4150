// The progress of the office's start.
#include "datafiles/excelio/office_start_dialog.h"

#include "datafiles/excelio/calc_app.h"
#include "uikit/dialogs/progress_dialog.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// What the bar counts up to: a start takes 9 to 14 seconds here, and the bar
// stops short of its end until the office answers.
constexpr int32_t kExpectedMs = 15000;

} // namespace

bool WaitForCalcOfficeStart(win::Window* owner, bool windowed) {
    if (!CalcOfficeStarting(windowed)) return true;
    SimpleProgressDialog progress(owner, 0, "Tabellenkalkulation");
    progress.SetRangeText("LibreOffice/Calc wird gestartet...", 0, kExpectedMs);
    const auto start = std::chrono::steady_clock::now();
    while (CalcOfficeStarting(windowed)) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        progress.SetPos(int32_t(std::min<long long>(ms, kExpectedMs * 95 / 100)));
        // Lets the waiting events through (paint, the progress dialog's buttons).
        if (!progress.Advance(0)) {
            AbandonCalcOfficeStart(windowed);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    progress.Destroy(0);
    return true;
}

bool StartCalcOfficeWithProgress(win::Window* owner, bool windowed) {
    StartCalcOfficeEarly(windowed);
    return WaitForCalcOfficeStart(owner, windowed);
}
