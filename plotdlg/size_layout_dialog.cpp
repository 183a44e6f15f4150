// The size and layout dialog and its launcher in the plot window.
#include "plotdlg/size_layout_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/qt/printer.h"
#include "plot/model/dbl_rect.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_page.h"
#include "plotwin/diag_window.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plot_print.h"
#include "plotwin/plot_window.h"
#include "shell/frame/app_printer.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/number_edit.h"
#include "uikit/controls/radio_group.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cmath>

namespace {

enum : int {
    kHeight = 1451,
    kWidth = 1452,
    kY = 1453,
    kX = 1454,
    kAngle = 1455,
    kDepth = 1456,
    kFrameGap = 1457,
    kFrame = 1458,
    kShadow = 1459,
    kBackground = 1460,
    kDataArea = 1462,
    kFillPrintable = 1464,
    kFillPlot = 1465,
    kDiagramBox = 1466,
    kAspect = 1467,
    kAngleLabel = 1468,
    kDepthLabel = 1469,
    kFirstEnclosure = 1470,
    kLayout = 1475,
    kQuickLabel = 1136,
};
// Contour projections, legend, colour references, free texts.
constexpr int32_t kEnclosureBits = 0x01 | 0x02 | 0x04 | 0x20;
// Stands in for a width of 0. StoreValues raises smaller widths to this value and LoadValues shows
// it as 0 again, so a typed 0 survives the round trip while relWidth stays above 0.
constexpr double kSmallestWidth = 1e-8;
constexpr int32_t kMarginHelp = 4450;

// Indexed by the area argument of FitIntoPage: 0 is the plot area, 1 the printable area.
const char* const kFitCaptions[2] = {"Diagramm in den Plotbereich einpassen",
                                     "Diagramm in den bedruckbaren Bereich einpassen"};

DblEdit* NewDblEdit(win::Window* parent, int id, double min, double max) {
    auto* edit = new DblEdit(parent, id);
    edit->SetRange(min, max);
    return edit;
}

} // namespace

// Moves and stretches the diagram until its plot rectangle meets the margins. The fields change by
// absolute amounts, because titles and labels around the axes keep their size. With px0 = 0.2, px1
// = 0.8 and rx = 0.1, dx is 0.1 and growW is 0.1 + 0.1 = 0.2, so a width of 0.5 becomes 0.7 and x
// falls by 0.1.
FitProposal ComputeFit(const FitInput& in, double rx, double ry) {
    double dx = in.px0 - rx;
    double growW = (1 - rx - in.px1) + dx;
    double dy = in.py0 - ry - in.titleOffset;
    double growH = (1 - ry - in.py1) + dy;
    FitProposal out;
    out.depth = in.depth;
    if (in.type == kDiagram3D) {
        double depthAdd;
        // The depth axis runs straight up or down, so height and depth share the vertical gain in
        // proportion to their present extents. With height 0.6, ey 0.2 and growH 0.2, depth gets
        // 0.05 and height 0.15.
        if (std::fabs(in.ex) <= 1e-6) {
            depthAdd = (1 - in.height / (std::fabs(in.ey) + in.height)) * growH;
            growH -= depthAdd;
        } else {
            // A slanted depth axis shares the horizontal gain with the width; dividing by projX
            // turns its share back into a length along the axis. With width 0.6, ex 0.2, growW 0.2
            // and projX 0.5, f is 0.75, depth grows by 0.05 / 0.5 = 0.1 and width by 0.15.
            const double f = in.width / (in.width + std::fabs(in.ex));
            depthAdd = std::fabs(in.projX) > 0 ? (1 - f) * growW / std::fabs(in.projX) : 0;
            growW *= f;
            growH -= std::fabs(in.projY) * depthAdd;
            // The longer depth axis can use up more height than there is; the height is then
            // halved instead of turning negative.
            if (in.height + growH < 0) growH = -in.height / 2;
        }
        out.depth = in.depth + depthAdd;
        // A depth axis pointing left or down reaches past the origin, so the origin moves the
        // other way by the added projection.
        if (in.projX < 0) dx += in.projX * depthAdd;
        if (in.projY < 0) dy += in.projY * depthAdd;
    }
    out.height = in.height;
    // A contour diagram keeps its height and puts half of the vertical gain into its depth.
    if (in.type == kDiagramContour)
        out.depth = in.depth + growH / 2;
    else
        out.height = in.height + growH;
    out.width = in.width + growW;
    out.x = in.x - dx;
    out.y = in.y - dy;
    return out;
}

// LageDialog ---------------------------------------------------------------------------

LageDialog::LageDialog(DiagWindow* window, PlotPage* page, int32_t current, const char* title)
    : PageDiagramDialog(window, HDialogDef{kSizeLayoutHelp, kSizeLayoutTemplate, nullptr, nullptr},
                        page, current, kDiagramBox),
      window_(window), windowTitle_(title ? title : "") {
    layout_ = new RadioGroup(this, kLayout, 3, 1);
    x_ = new DblEdit(this, kX);
    y_ = new DblEdit(this, kY);
    width_ = NewDblEdit(this, kWidth, 0, 1e12);
    height_ = NewDblEdit(this, kHeight, 1e-6, 1e12);
    angle_ = new DblEdit(this, kAngle);
    depth_ = new DblEdit(this, kDepth);
    aspect_ = new V16Check(this, kAspect);
    dataArea_ = new ColorPickControl(this, kDataArea, 0, 0);
    frame_ = new V16Check(this, kFrame);
    frameGap_ = new S16Edit(this, kFrameGap, nullptr, 0, 10000);
    shadow_ = new S16Edit(this, kShadow, nullptr, 0, 10000);
    background_ = new ColorPickControl(this, kBackground, 0, 0);
    encloses_ = new BitCheck(this, kFirstEnclosure, kEnclosureBits);
    SetQuickSelectList(box_, true);
}

void LageDialog::SetupWindow() {
    PageDiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    // Keeping the aspect ratio is offered by the layout but has no function.
    aspect_->EnableWindow(false);
    // With a single diagram there is nothing to choose, as on the page a printable window lends to
    // this dialog.
    box_->EnableWindow(page_ && page_->Count() > 1);
    SetQuickSelectLabel(this, kQuickLabel);
    EnableDlgItem(this, kFillPrintable, FindSharedPrinter(window_) != nullptr);
}

// Types 2 to 4 map to buttons 0 to 2, and other types are clamped to the nearest button.
// LayoutChosen comes last so that the space-axis fields match the layout just loaded.
void LageDialog::LoadValues() {
    if (!diagram_) return;
    const Diagram& d = *diagram_;
    layout_->Select(std::clamp(d.diagramType - 2, 0, 2), false);
    x_->SetValue(d.originX);
    y_->SetValue(d.originY);
    width_->SetValue(d.relWidth > kSmallestWidth ? d.relWidth : 0.0);
    height_->SetValue(d.relHeight);
    angle_->SetValue(d.viewAngle);
    depth_->SetValue(d.relDepth);
    dataArea_->SetColour(uint32_t(d.dataAreaColor));
    frame_->SetCheck(d.frameShown);
    frameGap_->SetValue(d.frameGap);
    shadow_->SetValue(d.shadowWidth);
    background_->SetColour(uint32_t(d.backgroundColor));
    encloses_->SetBits(d.frameIncludes);
    LayoutChosen();
}

// Button 0 hides angle and depth, button 1 shows and enables both, and button 2 shows both
// disabled. No selection counts as button 0.
void LageDialog::LayoutChosen() {
    const int s = std::max(0, layout_->GetSelection());
    for (int id : {kAngle, kDepth, kAngleLabel, kDepthLabel})
        ShowDlgItem(this, id, s >= 1);
    EnableDlgItem(this, kAngle, s != 2);
    EnableDlgItem(this, kDepth, s == 1);
}

// Every field in use is committed before the diagram is touched, so an invalid entry returns false
// and leaves the diagram as it was. Angle and depth are skipped for the 2-D layout, where they are
// hidden. Without a diagram there is nothing to store and the result is true.
bool LageDialog::StoreValues() {
    if (!diagram_) return true;
    const int s = std::max(0, layout_->GetSelection());
    for (DblEdit* edit : {x_, width_, y_, height_})
        if (!edit->Commit()) return false;
    if (s >= 1 && (!angle_->Commit() || !depth_->Commit())) return false;
    if (!frameGap_->Commit() || !shadow_->Commit()) return false;
    Diagram& d = *diagram_;
    d.BackupIfNone();
    // Changed before the other fields, so whatever SetType does to them, the dialog's values are
    // written last.
    if (d.diagramType != s + 2) d.SetType(s + 2, false);
    d.originX = x_->Current();
    d.relWidth = std::max(width_->Current(), kSmallestWidth);
    d.originY = y_->Current();
    d.relHeight = height_->Current();
    if (s >= 1) {
        d.SetViewAngle(angle_->Current());
        d.relDepth = depth_->Current();
    }
    d.frameShown = int16_t(frame_->GetState());
    d.frameGap = frameGap_->Current();
    d.shadowWidth = shadow_->Current();
    d.dataAreaColor = int32_t(dataArea_->Colour());
    d.backgroundColor = int32_t(background_->Colour());
    // Replaces the bits that have a check box and keeps the others: 0x19 with boxes 0x22 gives
    // 0x18 | 0x22 = 0x3A.
    d.frameIncludes = uint16_t((d.frameIncludes & ~kEnclosureBits) | encloses_->GetBits());
    d.layoutDirty = 1;
    ReportDiagramChange(d, kChangeSizeLayout);
    return true;
}

// Works from the stored diagram, not from the fields, and therefore asks first when layout or
// angle differ. Yes stores all fields through StoreValues, No fits the diagram as stored, and
// Cancel ends the fitting.
bool LageDialog::FitIntoPage(int32_t area) {
    if (!diagram_ || !window_) return false;
    const char* caption = kFitCaptions[area == 1 ? 1 : 0];
    Diagram& d = *diagram_;
    const int s = std::max(0, layout_->GetSelection());
    // Compared as text, so an angle that the field merely shows rounded does not count as changed.
    const bool angleChanged =
        d.diagramType == kDiagram3D && angle_->GetWindowText() != angle_->FormatValue(d.viewAngle);
    if (s + 2 != d.diagramType || angleChanged) {
        const int answer = TitledMessageBox(
            this, "Soll das geänderte Layout als Grundlage für die Anpassung übernommen werden?",
            caption, win::MB_YESNOCANCEL | win::MB_ICONQUESTION);
        if (answer == win::IDCANCEL) return false;
        if (answer == win::IDYES && !StoreValues()) return false;
    }
    const double w = window_->paperWidth, h = window_->paperHeight;
    if (w <= 0 || h <= 0) return false;
    // In the paper's units, like the margin asked for below; they stay 0 for the plot area or
    // without an AppPrinter.
    double mx = 0, my = 0;
    if (area == 1)
        if (win::Printer* printer = FindSharedPrinter(window_)) {
            // The shares of the printer's unprintable margins, in the order that fits
            // the page's orientation.
            if (auto* shared = dynamic_cast<AppPrinter*>(printer)) {
                double p1 = shared->ShareX(), p2 = shared->ShareY();
                if (!shared->OrientationFits(w / h)) std::swap(p1, p2);
                mx = p1 * w;
                my = p2 * h;
            }
        }
    // A reference into the current arrange values: the input dialog edits the margin there through
    // the pointer, and ComputeFit then gets the entered value.
    double& margin = CurrentArrangeValues().margin;
    const double lowest = 0;
    // Leaves at least 2 mm of the shorter side: for 210 by 297 without printer margins the limit
    // is 105 - 1 = 104.
    const double highest = std::max(0.0, std::min(w - 2 * mx, h - 2 * my) * 0.5 - 1);
    DblInputDialog input(this, caption, "Randbereich in mm:", &margin, &lowest, &highest,
                         kMarginHelp);
    if (input.RunModal() != win::IDOK) return false;
    DblRect plot;
    d.PlotRect(plot);
    FitInput in;
    in.type = d.diagramType;
    in.x = d.originX;
    in.y = d.originY;
    in.width = d.relWidth;
    in.height = d.relHeight;
    in.depth = d.relDepth;
    in.px0 = plot.x0;
    in.py0 = plot.y0;
    in.px1 = plot.x1;
    in.py1 = plot.y1;
    // The plot rectangle holds the title already: nothing more lies above it.
    in.titleOffset = 0;
    in.ex = d.depthDx;
    in.ey = d.depthDy;
    in.projX = d.projCos;
    in.projY = d.projSin;
    const FitProposal p = ComputeFit(in, (margin + mx) / w, (margin + my) / h);
    // Only the fields change here; the diagram takes the proposal when StoreValues next runs.
    x_->SetValue(p.x);
    y_->SetValue(p.y);
    width_->SetValue(p.width);
    height_->SetValue(p.height);
    depth_->SetValue(p.depth);
    return true;
}

bool LageDialog::EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) {
    switch (int(id)) {
    case kLayout:
        if (notifyCode != 0) LayoutChosen();
        return true;
    case kFillPlot:
    case kFillPrintable:
        if (notifyCode == win::BN_CLICKED) {
            FitIntoPage(int(id) == kFillPrintable ? 1 : 0);
            return true;
        }
        break;
    default:
        break;
    }
    return PageDiagramDialog::EvCommand(id, control, notifyCode);
}

// Redraws only once CanClose has agreed, then takes the focus back so that editing can go on.
void LageDialog::Apply() {
    if (!CanClose()) return;
    if (window_) window_->Redraw(true);
    SetFocus();
}

// Launcher -------------------------------------------------------------------------------

int32_t EditSizeLayout(PlotWindow& window) {
    return RunPageDialog(window, "Größe und Layout - ",
                         [&](PlotPage& page, int32_t current, const char* title) {
                             LageDialog dialog(&window, &page, current, title);
                             return dialog.RunModal();
                         });
}
