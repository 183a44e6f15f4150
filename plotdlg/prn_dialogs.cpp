// The settings dialogs of a printable diagram window: made on the window's own
// diagram and kept open beside it. The layout and legend dialogs edit a page of
// diagrams; here their page holds the window's one diagram without owning it.
#include "plotdlg/settings_install.h"

#include "plotdlg/axis_dialog.h"
#include "plotdlg/curve_dialog.h"
#include "plotdlg/legend_dialog.h"
#include "plotdlg/polynomial_dialog.h"
#include "plotdlg/size_layout_dialog.h"

#include "plot/model/plot_page.h"
#include "plotwin/diag_prn_win.h"

namespace {

// A page that shows a diagram owned by someone else: the diagram leaves the page
// before the page would delete it.
struct BorrowedPage {
    explicit BorrowedPage(Diagram* diagram) { page.Append(new PlotPageEntry(diagram, 0)); }
    ~BorrowedPage() { page.DetachAt(0); }
    PlotPage page;
};

class PrnLayoutDialog : private BorrowedPage, public LageDialog {
public:
    PrnLayoutDialog(DiagPrnWin& window, const char* caption)
        : BorrowedPage(&window.Dgm()), LageDialog(&window, &page, 0, caption) {}
};

class PrnLegendDialog : private BorrowedPage, public LegendeDialog {
public:
    PrnLegendDialog(DiagPrnWin& window, int32_t entry, const char* caption)
        : BorrowedPage(&window.Dgm()), LegendeDialog(&window, &page, 0, entry, caption) {}
};

// The legend dialog's request for an opener's entry: -2 (none) its first curve.
int32_t LegendRequest(int32_t entry) {
    return entry < 0 ? -1 : entry;
}

HDialog* MakeDialog(DiagPrnWin& window, int32_t kind, int32_t element, int32_t extra,
                    const char* caption) {
    Diagram* d = &window.Dgm();
    switch (kind) {
    case kPrnLayoutDialog:
        return new PrnLayoutDialog(window, caption);
    case kPrnLegendDialog:
        return new PrnLegendDialog(window, LegendRequest(element), caption);
    case kPrnAxisDialog:
        return new AchsenDialog(&window, d, element < 0 ? -1 : element,
                                extra == 1 ? kAxisPageLabels : kAxisPageScale, caption);
    case kPrnCurveDialog:
        return new KurvenDialog(&window, d, element < 0 ? 0 : element, extra, caption);
    case kPrnPolynomialDialog:
        return new PolynomDialog(&window, d, element < 0 ? 0 : element, caption);
    default:
        return nullptr;
    }
}

void SelectElement(HDialog& dialog, int32_t kind, int32_t element, int32_t extra) {
    switch (kind) {
    case kPrnLegendDialog:
        static_cast<LegendeDialog&>(dialog).ShowEntry(LegendRequest(element));
        break;
    case kPrnAxisDialog: {
        auto& axes = static_cast<AchsenDialog&>(dialog);
        axes.Reload(element);
        axes.SwitchPage(extra == 1 ? kAxisPageLabels : kAxisPageScale);
        break;
    }
    case kPrnCurveDialog:
        static_cast<KurvenDialog&>(dialog).ShowCurve(element);
        break;
    case kPrnPolynomialDialog:
        static_cast<PolynomDialog&>(dialog).ShowCurve(element);
        break;
    default:
        break;
    }
}

void RefreshDialog(HDialog& dialog, int32_t kind, int32_t element, const char* caption) {
    switch (kind) {
    case kPrnLayoutDialog:
        static_cast<LageDialog&>(dialog).LoadValues();
        break;
    case kPrnLegendDialog:
        static_cast<LegendeDialog&>(dialog).ShowEntry(LegendRequest(element));
        break;
    case kPrnAxisDialog:
        static_cast<AchsenDialog&>(dialog).Reload(-1);
        break;
    case kPrnCurveDialog: {
        // The dialog adds the curve's name to the caption itself.
        auto& curves = static_cast<KurvenDialog&>(dialog);
        curves.SetBaseTitle(caption);
        curves.ShowCurve(-1);
        break;
    }
    case kPrnPolynomialDialog:
        static_cast<PolynomDialog&>(dialog).ShowCurve(element > 0 ? element : -1);
        break;
    default:
        break;
    }
}

} // namespace

void InstallPrnDialogs() {
    SetPrnDialogHooks({&MakeDialog, &SelectElement, &RefreshDialog});
}
