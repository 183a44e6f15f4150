// AppPrinter, the one printer of all windows, owned by the main frame: it keeps
// the printer's unprintable margins as shares of the paper, tells the windows
// when they change, and fits the paper orientation to a page.
#pragma once

#include "platform/qt/printer.h"

#include <cstdint>
#include <functional>

namespace win {
class Window;
}
class QPrinter;
class QWidget;

// Page margins as the editor's page set-up keeps them; units -1 when none are
// given, bit 8 for hundredths of a millimetre, else thousandths of an inch.
struct MarginRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t units = -1;
};
inline constexpr int32_t kMarginsMetric = 8;
// The same margins in the order top, left, bottom, right.
MarginRecord MarginsToTopFirst(const MarginRecord& r);
MarginRecord MarginsFromTopFirst(const MarginRecord& r);

class AppPrinter : public win::Printer {
public:
    AppPrinter();

    double ShareX() const { return shareX_; }
    double ShareY() const { return shareY_; }
    // The set-up dialog over the window; after OK the shares are measured again.
    bool Setup(win::Window* parent);
    // The page set-up with the record's margins; after OK the record receives the
    // chosen ones. False when cancelled.
    bool PageSetup(win::Window* parent, MarginRecord& margins);
    // Runs a print job; a failure inside it (an exception too) gives false. The
    // shares are measured again afterwards.
    bool Print(win::Window* window, const std::function<bool(win::Printer&)>& job) override;
    // Stores both shares; with a reporting window, a change is posted to the client.
    void MeasureShares(win::Window* reporter);
    bool OrientationFits(double ratio);

    // The dialogs as tests answer them: set-up and page set-up run on the printer
    // and give true for OK. Empty functions restore Qt's dialogs.
    using DialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static void SetSetupRunnerForTesting(DialogRunner runner);
    static void SetPageSetupRunnerForTesting(DialogRunner runner);

private:
    double shareX_ = 0;
    double shareY_ = 0;
};

// The shared printer of the main window, or null.
AppPrinter* GetAppPrinter(win::Window* window);
