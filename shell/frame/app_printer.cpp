// The shared printer over QPrinter: margin shares from the printer's minimum
// margins, the set-up and page set-up dialogs and the orientation fit.
#include "shell/frame/app_printer.h"

#include "platform/qt/window.h"
#include "shell/shell_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

using namespace win;

namespace {

// Both runners are shared by the whole process and stay in force until they are replaced, so a
// test that sets one must clear it again.
AppPrinter::DialogRunner g_setupRunner;
AppPrinter::DialogRunner g_pageSetupRunner;

// An accepted dialog has only changed the settings of `printer`; nothing is printed here.
bool RunSetup(QPrinter& printer, QWidget* parent) {
    if (g_setupRunner) return g_setupRunner(printer, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    return dialog.exec() == QDialog::Accepted;
}

bool RunPageSetup(QPrinter& printer, QWidget* parent) {
    if (g_pageSetupRunner) return g_pageSetupRunner(printer, parent);
    QPageSetupDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// One millimetre is 100 hundredths of a millimetre or 1000/25.4 thousandths of an inch.
double UnitsPerMm(int32_t units) {
    // A units value of -1 has every bit set and would pass as metric here, so callers sort it out
    // first.
    return (units & kMarginsMetric) ? 100.0 : 1000.0 / 25.4;
}

} // namespace

// Swaps left with top and right with bottom, so the field names of the result no longer tell the
// sides. Doing it twice restores the record, which is why both directions share one body.
MarginRecord MarginsToTopFirst(const MarginRecord& r) {
    return {r.top, r.left, r.bottom, r.right, r.units};
}

MarginRecord MarginsFromTopFirst(const MarginRecord& r) {
    return {r.top, r.left, r.bottom, r.right, r.units};
}

void AppPrinter::SetSetupRunnerForTesting(DialogRunner runner) {
    g_setupRunner = std::move(runner);
}

void AppPrinter::SetPageSetupRunnerForTesting(DialogRunner runner) {
    g_pageSetupRunner = std::move(runner);
}

AppPrinter::AppPrinter() {
    // No window exists to report to yet, so the first measurement is stored silently.
    MeasureShares(nullptr);
}

void AppPrinter::MeasureShares(Window* reporter) {
    const QPageLayout layout = Qt().pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QMarginsF least = layout.minimumMargins();
    // The minimum margins come in the layout's own units: 18 points are 18 * 25.4 / 72 = 6.35 mm,
    // a share of about 0.03 on paper 210 mm wide. Units not listed give 0, and both shares then
    // become 0.
    const double toMm = layout.units() == QPageLayout::Millimeter ? 1.0
                        : layout.units() == QPageLayout::Point    ? 25.4 / 72.0
                        : layout.units() == QPageLayout::Inch     ? 25.4
                                                                  : 0.0;
    double x = 0, y = 0;
    if (full.width() > 0 && full.height() > 0 && toMm > 0) {
        x = least.left() * toMm / full.width();
        y = least.top() * toMm / full.height();
    }
    const bool changed = x != shareX_ || y != shareY_;
    shareX_ = x;
    shareY_ = y;
    if (reporter && changed)
        MainFrameMessage(reporter, shell::WM_PRINTERCHANGED, 0, 0, kMfmPost | kMfmClient);
}

bool AppPrinter::Setup(Window* parent) {
    if (!RunSetup(Qt(), parent ? parent->Widget() : nullptr)) return false;
    MeasureShares(parent);
    return true;
}

bool AppPrinter::PageSetup(Window* parent, MarginRecord& margins) {
    QPageLayout layout = Qt().pageLayout();
    // Without given margins the dialog starts from those the printer already has.
    if (margins.units != -1) {
        const double per = UnitsPerMm(margins.units);
        layout.setUnits(QPageLayout::Millimeter);
        layout.setMargins(QMarginsF(margins.left / per, margins.top / per, margins.right / per,
                                    margins.bottom / per));
        Qt().setPageLayout(layout);
    }
    if (!RunPageSetup(Qt(), parent ? parent->Widget() : nullptr)) return false;
    const int32_t units = margins.units == -1 ? kMarginsMetric : margins.units;
    const double per = UnitsPerMm(units);
    const QMarginsF chosen = Qt().pageLayout().margins(QPageLayout::Millimeter);
    // Adding 0.5 before the cut rounds to the nearest unit: 10 mm in thousandths of an inch is
    // 393.7 and becomes 394.
    margins = {int32_t(chosen.left() * per + 0.5), int32_t(chosen.top() * per + 0.5),
               int32_t(chosen.right() * per + 0.5), int32_t(chosen.bottom() * per + 0.5), units};
    MeasureShares(parent);
    return true;
}

bool AppPrinter::Print(Window* window, const std::function<bool(Printer&)>& job) {
    const bool ok = Printer::Print(window, job);
    // Measured after a failed job too, since the job had the printer in its hands and may have
    // changed its page.
    MeasureShares(window);
    return ok;
}

// Only compares and leaves the printer as it is; a ratio of exactly 1 counts as portrait.
bool AppPrinter::OrientationFits(double ratio) {
    const QPageLayout::Orientation wanted =
        ratio > 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    return Qt().pageLayout().orientation() == wanted;
}

AppPrinter* GetAppPrinter(Window* window) {
    // The 0 after the message asks for the pointer, where 1 would open the set-up dialog. The
    // frame keeps ownership and drops the printer in its clean-up, so callers should ask again
    // rather than store it.
    return reinterpret_cast<AppPrinter*>(MainFrameMessage(window, shell::WM_APPPRINTER, 0, 0, 0));
}
