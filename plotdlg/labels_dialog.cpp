// The labels dialog and the legend dialog with their launchers in the plot
// window.
#include "plotdlg/labels_dialog.h"

#include "plotdlg/diagram_lists.h"
#include "plotdlg/labels_install.h"
#include "plotdlg/plotdlg_install.h"

#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"

namespace {

// Labels dialog.
enum : int {
    kTitle = 1501,
    kCaption = 1502,
    kCentred = 1503,
    kFontSize = 1505,
    kLineSpacing = 1506,
    kTitleGap = 1507,
    kCaptionGap = 1508,
    kSubSupSize = 1509,
    kSubSupShift = 1510,
    kLabelsBox = 1511,
    kQuickLabel = 1136,
};

// Legend dialog.
enum : int {
    kShown = 2401,
    kCurves = 2402,
    kEntry = 2403,
    kLegendX = 2404,
    kLegendY = 2405,
    kSymbolWidth = 2406,
    kFramed = 2408,
    kTextAsCurve = 2409,
    kLegendBox = 2410,
    kPolynomial = 2413,
    kEntryLabel = 2416,
    kTransparent = 2417,
    kBackground = 2418,
    kLegendTitle = 2421,
    kLegendFont = 2422,
    kFirstOption = 2426,
};
// Centred, to the left, upwards, free in the plot, reversed order.
constexpr int32_t kOptionBits =
    kLegendCentred | kLegendLeft | kLegendUp | kLegendFree | kLegendReversed;
// A typed text change of the kit's text fields.
constexpr win::UINT kTextTyped = 318;

DblEdit* NewDblEdit(win::Window* parent, int id, double min, double max) {
    auto* edit = new DblEdit(parent, id);
    edit->SetRange(min, max);
    return edit;
}

// The box switches diagrams only when the page holds several.
void ShowBoxState(HDialog& dialog, DiagBox& box, const PlotPage* page) {
    box.EnableWindow(page && page->Count() > 1);
    SetQuickSelectLabel(&dialog, kQuickLabel);
}

} // namespace

// BeschrDialog -------------------------------------------------------------------------

BeschrDialog::BeschrDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t focus,
                           const char* title)
    : PageDiagramDialog(parent,
                        HDialogDef{kLabelsDialogHelp, kLabelsDialogTemplate, nullptr, nullptr},
                        page, current, kLabelsBox),
      windowTitle_(title ? title : ""), focus_(focus) {
    title_ = new TxtEdit(this, kTitle, 256);
    caption_ = new TxtEdit(this, kCaption, 256);
    centred_ = new Check16(this, kCentred);
    fontSize_ = NewDblEdit(this, kFontSize, 1e-12, 1e12);
    lineSpacing_ = NewDblEdit(this, kLineSpacing, 0, 100);
    subSupSize_ = NewDblEdit(this, kSubSupSize, 0.1, 1);
    subSupShift_ = NewDblEdit(this, kSubSupShift, 0.1, 1);
    titleGap_ = new DblEdit(this, kTitleGap);
    captionGap_ = new DblEdit(this, kCaptionGap);
    SetQuickSelectList(box_, true);
}

void BeschrDialog::SetupWindow() {
    PageDiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    ShowBoxState(*this, *box_, page_);
}

void BeschrDialog::LoadValues() {
    if (!diagram_) return;
    Diagram& d = *diagram_;
    title_->Bind(d.title, sizeof d.title);
    caption_->Bind(d.caption, sizeof d.caption);
    centred_->SetCheck(d.titleCentered);
    fontSize_->SetValue(d.relFontSize);
    lineSpacing_->SetValue(d.lineSpacing);
    subSupSize_->SetValue(d.subSupSize);
    subSupShift_->SetValue(d.subSupShift);
    titleGap_->SetValue(d.titleGap);
    captionGap_->SetValue(d.captionGap);
    // The field the user double-clicked gets the cursor, once: a later switch of
    // the diagram leaves the focus where it is.
    if (focus_ == 0) title_->SetFocus();
    if (focus_ == 1) caption_->SetFocus();
    focus_ = -1;
}

bool BeschrDialog::StoreValues() {
    if (!diagram_) return true;
    for (DblEdit* edit :
         {fontSize_, lineSpacing_, subSupSize_, subSupShift_, titleGap_, captionGap_})
        if (!edit->Commit()) return false;
    Diagram& d = *diagram_;
    d.BackupIfNone();
    title_->Store();
    caption_->Store();
    d.titleCentered = int16_t(centred_->GetState());
    d.relFontSize = fontSize_->Current();
    d.lineSpacing = lineSpacing_->Current();
    d.subSupSize = subSupSize_->Current();
    d.subSupShift = subSupShift_->Current();
    d.titleGap = titleGap_->Current();
    d.captionGap = captionGap_->Current();
    d.layoutDirty = 1;
    ReportDiagramChange(d, kChangeLabels);
    return true;
}

// LegendeDialog ------------------------------------------------------------------------

LegendeDialog::LegendeDialog(win::Window* parent, PlotPage* page, int32_t current, int32_t request,
                             const char* title)
    : PageDiagramDialog(parent,
                        HDialogDef{kLegendDialogHelp, kLegendDialogTemplate, nullptr, nullptr},
                        page, current, kLegendBox),
      windowTitle_(title ? title : ""), request_(request) {
    shown_ = new Check16(this, kShown);
    title_ = new TxtEdit(this, kLegendTitle, 256);
    list_ = new CrvList(this, kCurves);
    entry_ = new TxtEdit(this, kEntry, 256);
    polynomial_ = new TxtEdit(this, kPolynomial, 256);
    textAsCurve_ = new Check16(this, kTextAsCurve);
    framed_ = new Check16(this, kFramed);
    transparent_ = new Check16(this, kTransparent);
    fontSize_ = new S16Edit(this, kLegendFont, nullptr, 1, 10000);
    background_ = new ColorPickControl(this, kBackground, 0, 0);
    x_ = NewDblEdit(this, kLegendX, -1000, 1000);
    y_ = NewDblEdit(this, kLegendY, -1000, 1000);
    symbolWidth_ = new S16Edit(this, kSymbolWidth, nullptr, 0, 999);
    options_ = new BitCheck(this, kFirstOption, kOptionBits);
    SetQuickSelectList(list_, true);
}

void LegendeDialog::SetupWindow() {
    PageDiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    box_->EnableWindow(page_ && page_->Count() > 1);
}

void LegendeDialog::ShowEntry(int32_t request) {
    request_ = request;
    if (page_) box_->Refill(index_);
    LoadValues();
}

void LegendeDialog::LoadValues() {
    if (!diagram_) return;
    Diagram& d = *diagram_;
    loading_ = true;
    shown_->SetCheck(d.legendShown);
    title_->Bind(d.legendTitle, sizeof d.legendTitle);
    textAsCurve_->SetCheck(d.legendTextColorAsCurve);
    framed_->SetCheck(d.legendFramed);
    transparent_->SetCheck(d.legendTransparent);
    fontSize_->SetValue(d.legendFontSize);
    background_->SetColour(uint32_t(d.legendBackground));
    x_->SetValue(d.legendX);
    y_->SetValue(d.legendY);
    symbolWidth_->SetValue(d.legendSymbolWidth);
    options_->SetBits(d.legendFlags);

    // The entry request picks the curve and the field that gets the cursor.
    int32_t curve = 0;
    TxtEdit* focus = entry_;
    if (request_ <= -10) {
        curve = -request_ - 10;
    } else if (request_ >= 0) {
        const int32_t line = d.LegendEntryAt(request_);
        if (line > 0) {
            curve = line - 1;
        } else if (line < 0) {
            curve = -line - 1;
            focus = polynomial_;
        } else {
            focus = title_;
        }
    }
    request_ = -1;
    list_->Refill(&d, curve);
    LoadEntries();
    loading_ = false;
    showTouched_ = false;
    focus->SetFocus();
}

void LegendeDialog::LoadEntries() {
    const bool wasLoading = loading_;
    loading_ = true;
    Curve* c = list_->SelectedCurve();
    shownCurve_ = c ? list_->GetCurValue() : -1;
    std::string label;
    if (c) {
        label = "&Eintrag zu Kurve " + std::to_string(shownCurve_ + 1) + ":";
        entry_->Bind(c->name, sizeof c->name);
    } else {
        entry_->Bind(nullptr, 0);
        entry_->SetWindowText("");
    }
    SetDlgItemText(kEntryLabel, label.c_str());
    entry_->EnableWindow(c != nullptr);
    const bool polynomial = c && diagram_->PolynomialColour(*c) > 0;
    if (polynomial) {
        polynomial_->Bind(c->name2, sizeof c->name2);
    } else {
        polynomial_->Bind(nullptr, 0);
        polynomial_->SetWindowText("");
    }
    polynomial_->EnableWindow(polynomial);
    loading_ = wasLoading;
}

void LegendeDialog::StoreEntries() {
    if (!diagram_) return;
    diagram_->BackupIfNone();
    Curve* c = shownCurve_ >= 0 ? diagram_->CurveAt(shownCurve_) : nullptr;
    if (c) {
        entry_->Store();
        if (diagram_->PolynomialColour(*c) > 0) polynomial_->Store();
    }
    diagram_->layoutDirty = 1;
}

bool LegendeDialog::StoreValues() {
    if (!diagram_) return true;
    if (!x_->Commit() || !y_->Commit() || !fontSize_->Commit() || !symbolWidth_->Commit())
        return false;
    StoreEntries();
    Diagram& d = *diagram_;
    d.legendShown = int16_t(shown_->GetState());
    title_->Store();
    d.legendTextColorAsCurve = int16_t(textAsCurve_->GetState());
    d.legendFramed = int16_t(framed_->GetState());
    d.legendTransparent = int16_t(transparent_->GetState());
    d.legendFontSize = fontSize_->Current();
    d.legendBackground = int32_t(background_->Colour());
    d.legendX = x_->Current();
    d.legendY = y_->Current();
    d.legendSymbolWidth = symbolWidth_->Current();
    d.legendFlags = uint16_t((d.legendFlags & ~uint32_t(kOptionBits)) |
                             (uint32_t(options_->GetBits()) & uint32_t(kOptionBits)));
    ReportDiagramChange(d, kChangeLegend);
    return true;
}

void LegendeDialog::CurveChosen() {
    // The entries typed for the curve shown so far go into it first.
    if (shownCurve_ >= 0 && shownCurve_ != list_->GetCurValue()) {
        StoreEntries();
        ReportDiagramChange(*diagram_, kChangeLegend);
    }
    LoadEntries();
    entry_->SetFocus();
}

void LegendeDialog::TextTyped() {
    // The first text typed asks for the legend to be shown, unless the user has
    // decided on the box himself.
    if (loading_ || showTouched_) return;
    shown_->SetCheck(1);
}

bool LegendeDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    const int item = int(id);
    if (item == kCurves && notifyCode == win::LBN_SELCHANGE) {
        CurveChosen();
        return true;
    }
    if (item == kShown && notifyCode == win::BN_CLICKED) showTouched_ = true;
    if ((item == kLegendTitle || item == kEntry || item == kPolynomial) &&
        (notifyCode == win::EN_CHANGE || notifyCode == kTextTyped))
        TextTyped();
    return PageDiagramDialog::EvCommand(id, control, notifyCode);
}

// Launchers ----------------------------------------------------------------------------

int32_t EditLabels(PlotWindow& window, int32_t focus) {
    return RunPageDialog(window, "Beschriftung - ",
                         [&](PlotPage& page, int32_t current, const char* title) {
                             BeschrDialog dialog(&window, &page, current, focus, title);
                             return dialog.RunModal();
                         });
}

int32_t EditLegend(PlotWindow& window, int32_t request) {
    return RunPageDialog(window, "Legende - ",
                         [&](PlotPage& page, int32_t current, const char* title) {
                             LegendeDialog dialog(&window, &page, current, request, title);
                             return dialog.RunModal();
                         });
}

namespace {

bool OpenLabels(PlotWindow& window, const ElementDialogRequest& request) {
    EditLabels(window, request.a);
    return true;
}

bool OpenLegend(PlotWindow& window, const ElementDialogRequest& request) {
    EditLegend(window, request.a);
    return true;
}

} // namespace

void InstallLabelDialogs() {
    RegisterPlotdlgResources();
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Labels), &OpenLabels);
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Legend), &OpenLegend);
}
