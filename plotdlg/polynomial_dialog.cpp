// The polynomial dialog and its launcher in the plot window.
#include "plotdlg/polynomial_dialog.h"

#include "plotdlg/curve_switch.h"
#include "plotdlg/diagram_lists.h"

#include "plot/device/output_device.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/plot_styles.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/grid/dbl_grid.h"

#include <algorithm>

namespace {

enum : int {
    kCurves = 2611,
    kOrder = 2613,
    kFit0 = 2615,
    kFit1 = 2616,
    kShow0 = 2617,
    kShow1 = 2618,
    kProposeFit = 2620,
    kProposeShow = 2621,
    kColour = 2623,
    kPointDensity = 2631,
    kCompute = 2632,
    kDensityLabel = 2633,
    kDensity = 2634,
    kStyleLikeCurve = 2635,
    kCodeLabel = 2636,
    kPatternCode = 2637,
    kPatterned = 2638,
    kGrid = 2639,
    kShowLabel = 2641,
    kFitLabel = 2642,
    kRangeGroup = 2643,
    kSwappedY = 2644,
    kMode = 2645,
    kQuickLabel = 1136,
};
// Modes 0 and 1 of the eight in the group. ModeRule opens the pattern and density fields only for
// these two, and SwitchOnDisplay goes from the first to the second.
constexpr int kModeOff = 0;
constexpr int kModeExtraCurve = 1;

DblEdit* NewRange(win::Window* parent, int id) {
    return new DblEdit(parent, id);
}

} // namespace

// The coefficient count follows from the order, so it is taken before and after the change. Going
// from 3 to 5 coefficients clears entries 3 and 4 and keeps 0 to 2. Going down clears nothing, but
// a later increase zeroes the entries it takes in again. A negative count is treated as 0.
void ResizeCoefficients(PolynomialRecord& record, int16_t order) {
    const int32_t before = record.CoefficientCount();
    record.order = order;
    const int32_t after = record.CoefficientCount();
    for (int32_t i = std::max(before, 0); i < after && i < kPolyMaxCoefficients; ++i)
        record.coefficients[i] = 0;
}

PolynomDialog::PolynomDialog(win::Window* parent, Diagram* diagram, int32_t curve,
                             const char* title)
    : DiagramDialog(parent, HDialogDef{kPolynomialHelp, kPolynomialTemplate, nullptr, nullptr},
                    diagram),
      windowTitle_(title ? title : ""), wanted_(curve) {
    list_ = new CrvList(this, kCurves, diagram, curve);
    order_ = new S16Edit(this, kOrder, nullptr, 0, 10);
    // An accepted order resizes the grid at once.
    order_->SetFlags(uint16_t(order_->Flags() | kEditAcceptNotify));
    // The grid works directly on the array in record_, the dialog's working copy. It starts with
    // no rows; ShowGrid sets the real count.
    grid_ = new DblGrid(this, kGrid, record_.coefficients, 1, 0, false, nullptr, "a%0d");
    fit0_ = NewRange(this, kFit0);
    fit1_ = NewRange(this, kFit1);
    show0_ = NewRange(this, kShow0);
    show1_ = NewRange(this, kShow1);
    mode_ = new RadioGroup(this, kMode, 8, 1);
    // Without a diagram or an output device the colour field gets no palette.
    OutputDevice* output = diagram ? LayoutOf(*diagram).output : nullptr;
    ColorTable* palette = output ? &output->palette : nullptr;
    colour_ = new ColChkEdit(this, kColour, palette, 0);
    patternCode_ = new S16ChkEdit(this, kPatternCode);
    density_ = new S16ChkEdit(this, kDensity);
    density_->SetInverted();
    // Both take 1 .. 32767 with the box's sign: only 0 lies outside.
    patternCode_->SetRange(1, -1);
    density_->SetRange(1, -1);
    pointDensity_ = new U16Edit(this, kPointDensity, nullptr, 2, 10000);
    SetQuickSelectList(list_, true);
}

void PolynomDialog::SetupWindow() {
    DiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    LoadValues();
}

// GetPolynomial, FitPolynomial and SetPolynomial all receive this value, so loading, fitting and
// storing agree on the dimension.
int32_t PolynomDialog::DimensionWanted() const {
    return diagram_ && SettingsOf(*diagram_).diagramType == kDiagram2D ? 2 : 3;
}

void PolynomDialog::LoadValues() {
    ShowCurve(-1);
}

void PolynomDialog::ShowCurve(int32_t curve) {
    if (!diagram_) return;
    // A curve asked for comes first, then the one shown, then the one from the constructor.
    // LoadValues passes -1, so a reload stays with the shown curve.
    const int32_t want = curve >= 0 ? curve : (shown_ >= 0 ? shown_ : wanted_);
    list_->Refill(diagram_, want);
    SetQuickSelectLabel(this, kQuickLabel);
    LoadCurve();
}

void PolynomDialog::LoadCurve() {
    Curve* c = list_->SelectedCurve();
    if (!c || !diagram_) return;
    // StoreValues writes to this curve and not to the list's selection, which may already be
    // another one.
    shown_ = list_->GetCurValue();
    const DiagramSettings& d = SettingsOf(*diagram_);
    // From here on the dialog edits record_; the curve gets its polynomial back only in
    // StoreValues.
    GetPolynomial(*c, record_, DimensionWanted());
    const bool surface = record_.dimension == 3;
    const bool swapped = c->swapXY != 0;
    if (!surface) {
        SetDlgItemText(kRangeGroup, "Anzeige- und Fitbereich des Polynoms");
        SetDlgItemText(kFitLabel, "A&npassung:");
        SetDlgItemText(kShowLabel, "An&zeige:");
    } else {
        SetDlgItemText(kRangeGroup, "Fitbereich des 3D-Polynoms");
        // With swapped axes the labels change places, while the fields keep the same record
        // entries.
        SetDlgItemText(kFitLabel, swapped ? "&Y:" : "&X:");
        SetDlgItemText(kShowLabel, swapped ? "&X:" : "&Y:");
    }
    ShowDlgItem(this, kSwappedY, !surface && swapped);
    // A surface polynomial over a Z matrix in space is drawn as a surface: the
    // boxes mean transparency and drawing above the curve, and it has no
    // pattern.
    const bool asSurface = surface && c->HasZMatrix() && d.diagramType != kDiagram2D;
    SetDlgItemText(kStyleLikeCurve, asSurface ? "&transparent" : "S&til wie Kurve");
    SetDlgItemText(kPatterned, asSurface ? "üb&er der Kurve" : "&Linien gemustert");
    pointDensity_->EnableWindow(!asSurface);
    for (int id : {kPatternCode, kCodeLabel, kDensity, kDensityLabel})
        ShowDlgItem(this, id, !asSurface);
    // A negative order means that the curve has no polynomial yet. The dialog then offers order 2
    // with zero coefficients; the 3 joins the flags 1 and 2 of Propose and so asks for both
    // ranges.
    if (record_.order < 0) {
        record_.order = 2;
        record_.ClearCoefficients();
        PolynomialRange(*c, record_, 3);
    }
    ShowRanges();
    // The upper limit depends on the record, so it is set anew for each curve. As the value equals
    // record_.order, OrderChanged treats a message from this as no change.
    order_->SetValueRange(record_.order, 0, int16_t(record_.MaxOrder()));
    // The style entries are colour, pattern code and density, in the order 0, 1, 2.
    colour_->SetValue(c->polyStyle[0]);
    density_->SetValue(c->polyStyle[2]);
    patternCode_->SetValue(c->polyStyle[1]);
    pointDensity_->SetValue(d.sampleDensity);
    mode_->Select(std::clamp<int>(c->polyKind, 0, 7), false);
    // The group was set from code, so the rule is applied here directly.
    ModeRule();
    if (d.diagramType == kDiagram2D && !IsLineShown(c->patternDensity))
        EnableDlgItem(this, kStyleLikeCurve, false);
    ShowGrid();
}

void PolynomDialog::ShowRanges() {
    fit0_->SetValue(record_.rangeB[0]);
    fit1_->SetValue(record_.rangeB[1]);
    show0_->SetValue(record_.rangeA[0]);
    show1_->SetValue(record_.rangeA[1]);
}

// The grid has to be told the row count again after each change of order or curve; a negative
// count shows an empty grid.
void PolynomDialog::ShowGrid() {
    grid_->SetData(record_.coefficients, 1, std::max(record_.CoefficientCount(), 0), false, nullptr,
                   "a%0d");
}

void PolynomDialog::ModeRule() {
    const int m = mode_->GetSelection();
    const bool ownStyle = m == kModeOff || m == kModeExtraCurve;
    patternCode_->EnableWindow(ownStyle);
    density_->EnableWindow(ownStyle);
}

// Makes a new order or a fit visible when the polynomial was switched off. Any other mode the user
// has chosen stays.
void PolynomDialog::SwitchOnDisplay() {
    if (mode_->GetSelection() == kModeOff) {
        mode_->Select(kModeExtraCurve, false);
        ModeRule();
    }
}

void PolynomDialog::OrderChanged() {
    if (!list_->SelectedCurve() || !order_->IsValid(true)) return;
    const int16_t order = order_->ParseValue();
    // An unchanged order ends here; otherwise a repeated message would switch the display on
    // without an edit.
    if (order == record_.order) return;
    // Typed coefficients belong to the order shown so far.
    grid_->CanCloseTable();
    ResizeCoefficients(record_, order);
    SwitchOnDisplay();
    ShowGrid();
}

// All fields are committed before record_ is touched, so a refused entry leaves ranges and order
// as they were.
bool PolynomDialog::ReadRangesAndOrder() {
    for (DblEdit* edit : {fit0_, fit1_, show0_, show1_})
        if (!edit->Commit()) return false;
    if (!order_->Commit()) return false;
    record_.rangeB[0] = fit0_->Current();
    record_.rangeB[1] = fit1_->Current();
    record_.rangeA[0] = show0_->Current();
    record_.rangeA[1] = show1_->Current();
    // Catches an order that was typed but has not reached OrderChanged yet. The grid is closed
    // first, since its open cell belongs to the old count.
    if (order_->Current() != record_.order) {
        grid_->CanCloseTable();
        ResizeCoefficients(record_, order_->Current());
    }
    return true;
}

void PolynomDialog::Compute() {
    Curve* c = list_->SelectedCurve();
    if (!c || !grid_->CanCloseTable() || !ReadRangesAndOrder()) return;
    // The fit runs on a copy, so a failure leaves the shown coefficients and order alone.
    // FitPolynomial returns a message on failure and null on success.
    PolynomialRecord fitted = record_;
    const char* message = FitPolynomial(*c, fitted, DimensionWanted());
    if (message) {
        ErrorBox(this, message);
        return;
    }
    // The record is replaced before the order field, so that OrderChanged finds both equal and
    // does not resize the fitted coefficients.
    record_ = fitted;
    order_->SetValue(record_.order);
    ShowGrid();
    SwitchOnDisplay();
}

// Flag 1 asks for the fit range and flag 2 for the display range. The proposal is made in a copy
// and only the range asked for is taken over, so the numbers typed for the other range remain.
void PolynomDialog::Propose(uint32_t flag) {
    Curve* c = list_->SelectedCurve();
    if (!c) return;
    PolynomialRecord proposal = record_;
    PolynomialRange(*c, proposal, flag);
    if (flag & 1) {
        record_.rangeB[0] = proposal.rangeB[0];
        record_.rangeB[1] = proposal.rangeB[1];
        fit0_->SetValue(record_.rangeB[0]);
        fit1_->SetValue(record_.rangeB[1]);
    }
    if (flag & 2) {
        record_.rangeA[0] = proposal.rangeA[0];
        record_.rangeA[1] = proposal.rangeA[1];
        show0_->SetValue(record_.rangeA[0]);
        show1_->SetValue(record_.rangeA[1]);
    }
}

bool PolynomDialog::StoreValues() {
    // When the user picks another curve, the list has already moved on, so the curve is found
    // through shown_. Without one there is nothing to store, which counts as success.
    Curve* c = diagram_ && shown_ >= 0 ? CurvesOf(*diagram_).CurveAt(shown_) : nullptr;
    if (!c) return true;
    // The open grid cell is taken over first, while the coefficient count still matches what the
    // grid shows.
    if (!grid_->CanCloseTable() || !ReadRangesAndOrder()) return false;
    if (!colour_->Commit() || !density_->Commit() || !patternCode_->Commit() ||
        !pointDensity_->Commit())
        return false;
    // Every field has been accepted by now, and the backup has to hold the state before the first
    // assignment.
    BackupIfNone(*diagram_);
    c->polyKind = int16_t(std::max(0, mode_->GetSelection()));
    c->polyStyle[0] = colour_->Current();
    c->polyStyle[2] = density_->Current();
    c->polyStyle[1] = patternCode_->Current();
    SettingsOf(*diagram_).sampleDensity = pointDensity_->Current();
    ReportDiagramChange(*diagram_, kChangePolynomial);
    if (!SetPolynomial(*c, record_, DimensionWanted())) {
        ErrorBox(this, "Die Dimensionalität des Polynoms stimmt nicht mit der der Kurve überein!");
        return false;
    }
    return true;
}

void PolynomDialog::CurveChosen() {
    // The helper gets the curve shown so far and a way to store it. The new curve is loaded only
    // if it reports success, so refused input is not overwritten.
    if (SwitchListedCurve(*list_, shown_, [this] { return StoreValues(); })) LoadCurve();
}

bool PolynomDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    switch (int(id)) {
    case kCurves:
        if (notifyCode == win::LBN_SELCHANGE) {
            CurveChosen();
            return true;
        }
        break;
    case kOrder:
        if (notifyCode == kEditChangeCode) OrderChanged();
        break;
    case kMode:
        if (notifyCode != 0) ModeRule();
        // Messages of the mode group end here, including those with code 0; a change of order
        // still goes on to the base class.
        return true;
    case kCompute:
    case kProposeFit:
    case kProposeShow:
        if (notifyCode == win::BN_CLICKED) {
            if (int(id) == kCompute)
                Compute();
            else
                Propose(int(id) == kProposeFit ? 1 : 2);
            return true;
        }
        break;
    default:
        break;
    }
    return DiagramDialog::EvCommand(id, control, notifyCode);
}

int32_t EditPolynomials(PlotWindow& window, int32_t curve) {
    // The helper supplies the diagram and the title, and the result of the modal run is passed
    // back to the caller.
    return RunDiagramDialog(window, "Polynom - ", [&](Diagram& d, const char* title) {
        PolynomDialog dialog(&window, &d, curve, title);
        return dialog.RunModal();
    });
}
