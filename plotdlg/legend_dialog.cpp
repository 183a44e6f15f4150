// The legend dialog, its miniature and its launcher in the plot window.
#include "plotdlg/legend_dialog.h"

#include "plotdlg/diagram_lists.h"

#include "platform/qt/win_types.h"
#include "plot/model/curve.h"
#include "plot/model/diagram_curves.h"
#include "plot/model/diagram_edits.h"
#include "plot/model/diagram_layout.h"
#include "plot/model/plot_page.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_window.h"
#include "uikit/controls/bound_check.h"
#include "uikit/controls/color_controls.h"
#include "uikit/controls/edit_variants.h"
#include "uikit/controls/hedit.h"
#include "uikit/controls/number_edit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

// The ids tie the controls to EvCommand, which sorts its messages by them. The ids for left, up
// and free are the option boxes that alter the miniature's rectangle.
enum : int {
    kShown = 2401,
    kCurves = 2402,
    kEntry = 2403,
    kLegendX = 2404,
    kLegendY = 2405,
    kSymbolWidth = 2406,
    kPosition = 2407,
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
    kLeftOption = 2427,
    kUpOption = 2428,
    kFreeOption = 2429,
};
// Centred, to the left, upwards, free in the plot, reversed order.
constexpr int32_t kOptionBits =
    kLegendCentred | kLegendLeft | kLegendUp | kLegendFree | kLegendReversed;
// A typed text change of the kit's text fields.
constexpr win::UINT kTextTyped = 318;
// UpdateMiniature starts this timer while the diagram has no layout metrics, and EvTimer stops it
// at the first tick.
constexpr win::UINT kRetryTimer = 1;
constexpr win::UINT kRetryMilliseconds = 200;
constexpr int kCrossArm = 4;

// The widget holds no geometry of its own: at each paint it asks the control, which works from the
// dialog's LegendMiniature. After a change to that struct an Invalidate is therefore enough.
class PositionWidget : public QWidget {
public:
    PositionWidget(QWidget* parent, PositionControl* control)
        : QWidget(parent), control_(control) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // A one pixel pen draws the right and bottom edges of a rectangle just outside its size,
        // so the frame is made one pixel smaller to stay visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawRect(QRectFromRect(control_->LegendPixels()));
        const win::POINT a = control_->AnchorPixel();
        p.drawLine(a.x - kCrossArm, a.y, a.x + kCrossArm, a.y);
        p.drawLine(a.x, a.y - kCrossArm, a.x, a.y + kCrossArm);
    }

private:
    PositionControl* control_;
};

} // namespace

// Estimates the legend's width g and height t from the character metrics and lets the rectangle
// grow from the anchor (f.x, f.y). Example: font size 100, digit width 0.01, line height times
// spacing 0.04, three curves, no measured legend and symbol width 4 give g = 0.15 + 6 * 0.01 =
// 0.21 and t = 0.04 * 4.5 = 0.18. A free legend at (0.1, 0.9) that grows right and down then
// covers x 0.1 to 0.31 and y 0.72 to 0.9.
bool ComputeLegendMiniature(const Diagram& diagram, const LegendFieldValues& f,
                            LegendMiniature& out) {
    const DiagramLayout& d = LayoutOf(diagram);
    // The metrics come from the last layout; before it there is nothing to show.
    if (d.lineHeight <= 0) return false;
    const double s = f.fontSize / 100.0;
    const double c = d.digitWidth;
    const double e = d.lineHeight * d.lineSpacing;
    // Without a measured legend the guess is one line for each curve plus one more, and fifteen
    // characters of text.
    double n = CurvesOf(diagram).curveCount + 1;
    double w = c * s * 15;
    // A measured legend replaces the guess. Its height counts lines, which e and s scale below,
    // while its width is used as it stands.
    if (d.legendShown && d.legendHeight > 0) {
        n = d.legendHeight;
        w = d.legendWidth;
    }
    // The symbol column in characters including its margin. With the 0.75 added in the next step,
    // symbol width 4 takes 6 characters and symbol width 0 takes 1.5.
    const double b = f.symbolWidth != 0 ? f.symbolWidth + 1.25 : 0.75;
    const bool free = f.flags & kLegendFree;
    double g = w + (b + 0.75) * c * s;
    double t = e * (n + 0.5) * s;
    // The sizes so far are in page units, which a free legend keeps. Otherwise they become
    // fractions of the diagram: 0.21 at a relative width of 0.5 gives 0.42. A reference size that
    // is not positive is passed over, which also avoids dividing by zero.
    if (!free) {
        if (d.relWidth > 0) g /= d.relWidth;
        if (d.refHeight > 0) t /= d.refHeight;
    }
    out.left = f.flags & kLegendLeft;
    out.up = f.flags & kLegendUp;
    // Both sides start at the anchor and one of them is then moved away, so x0 stays the left
    // side. With x = 0.8 and g = 0.2, a legend to the left runs from 0.6 to 0.8.
    out.x0 = out.x1 = f.x;
    (out.left ? out.x0 : out.x1) = out.left ? f.x - g : f.x + g;
    out.y0 = out.y1 = f.y;
    (out.up ? out.y1 : out.y0) = out.up ? f.y + t : f.y - t;
    return true;
}

// PositionControl ----------------------------------------------------------------------

PositionControl::PositionControl(win::Window* parent, int id, LegendMiniature* rect)
    : Control(parent, id, win::ControlKind::Custom), rect_(rect) {}

QWidget* PositionControl::MakeWidget(QWidget* parentWidget) {
    return new PositionWidget(parentWidget, this);
}

// Units of 0 to 1 span the client area, and y is turned over because pixels count downwards. In a
// client area of 200 by 100, x 0.1 to 0.31 and y 0.72 to 0.9 become left 20, top 10, right 62 and
// bottom 28. Width and height are rounded on their own, so the drawn size does not change with the
// position.
win::RECT PositionControl::LegendPixels() const {
    const win::RECT client = GetClientRect();
    const double w = client.Width(), h = client.Height();
    const auto px = [](double v) { return int(std::lround(v)); };
    const int left = px(rect_->x0 * w), top = px((1 - rect_->y1) * h);
    return win::RECT{left, top, left + px((rect_->x1 - rect_->x0) * w),
                     top + px((rect_->y1 - rect_->y0) * h)};
}

// The anchor is the corner opposite to the direction of growth: a legend that extends left and up
// has it at the bottom right.
win::POINT PositionControl::AnchorPixel() const {
    const win::RECT r = LegendPixels();
    return win::POINT{rect_->left ? r.right : r.left, rect_->up ? r.bottom : r.top};
}

bool PositionControl::NativeEvent(QWidget* target, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        const win::RECT client = GetClientRect();
        // The size check keeps the divisions below from running on an empty client area.
        if (me->button() == Qt::LeftButton && client.Width() > 0 && client.Height() > 0) {
            // The size must be taken before the corners are overwritten. A click at pixel (50, 25)
            // in 200 by 100 puts the top left corner at x 0.25, y 0.75.
            const double dx = rect_->x1 - rect_->x0, dy = rect_->y1 - rect_->y0;
            rect_->x0 = me->position().x() / client.Width();
            rect_->x1 = rect_->x0 + dx;
            rect_->y1 = 1 - me->position().y() / client.Height();
            rect_->y0 = rect_->y1 - dy;
            Invalidate();
            // The parent reads the new corner from the shared struct while handling this message,
            // so the struct has to be complete by now.
            NotifyParent(win::BN_CLICKED);
            return true;
        }
    }
    return Control::NativeEvent(target, event);
}

// LegendeDialog ------------------------------------------------------------------------

VQ_DEFINE_RESPONSE_TABLE(LegendeDialog, PageDiagramDialog, win::OnTimer<&LegendeDialog::EvTimer>(),
                         win::OnCommand<&LegendeDialog::UpdateMiniature>(kCmUpdateMiniature));

// Only creates the controls and keeps the request; the values come with LoadValues, which uses the
// request up.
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
    x_ = new DblEdit(this, kLegendX);
    x_->SetRange(-1000, 1000);
    y_ = new DblEdit(this, kLegendY);
    y_->SetRange(-1000, 1000);
    symbolWidth_ = new S16Edit(this, kSymbolWidth, nullptr, 0, 999);
    options_ = new BitCheck(this, kFirstOption, kOptionBits);
    // The control and the dialog share miniature_: UpdateMiniature writes it, a click in the
    // control changes it, and MiniatureClicked reads it back.
    position_ = new PositionControl(this, kPosition, &miniature_);
    SetQuickSelectList(list_, true);
}

void LegendeDialog::SetupWindow() {
    PageDiagramDialog::SetupWindow();
    if (!windowTitle_.empty()) SetWindowText(windowTitle_);
    // With a single diagram on the page there is nothing to choose between.
    box_->EnableWindow(page_ && page_->Count() > 1);
}

// The request has to be set before LoadValues, which decodes it and then resets it.
void LegendeDialog::ShowEntry(int32_t request) {
    request_ = request;
    if (page_) box_->Refill(index_);
    LoadValues();
}

void LegendeDialog::LoadValues() {
    if (!diagram_) return;
    DiagramLayout& d = LayoutOf(*diagram_);
    // Filling the fields can raise the same change messages as typing. While this flag is set,
    // EvCommand and TextTyped do not act on them.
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
    // Request -12 means curve 2. A request from 0 up is a legend line: LegendEntryAt gives 3 for
    // the entry of curve 2, -3 for its polynomial entry and 0 for the title. Requests -1 to -9
    // stay with curve 0 and its entry field.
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
    // The request counts once; a later load starts with the first curve again.
    request_ = -1;
    // LoadEntries works from the list's selection, so the list is filled first.
    list_->Refill(diagram_, curve);
    LoadEntries();
    loading_ = false;
    showTouched_ = false;
    focus->SetFocus();
    UpdateMiniature();
}

void LegendeDialog::LoadEntries() {
    // LoadValues calls this with the flag already set, so the old state is put back at the end
    // instead of a plain false.
    const bool wasLoading = loading_;
    loading_ = true;
    Curve* c = list_->SelectedCurve();
    // StoreEntries writes to this curve, even when the list's selection has moved on.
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
    // The second entry can be edited only while the layout gives the curve's polynomial a colour
    // above 0. StoreEntries makes the same test.
    const bool polynomial = c && LayoutOf(*diagram_).PolynomialColour(*c) > 0;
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
    // The backup must hold the old texts, so it comes before the first Store.
    BackupIfNone(*diagram_);
    if (Curve* c = shownCurve_ >= 0 ? CurvesOf(*diagram_).CurveAt(shownCurve_) : nullptr) {
        entry_->Store();
        // A hidden polynomial's text stays as it is.
        if (LayoutOf(*diagram_).PolynomialColour(*c) > 0) polynomial_->Store();
    }
    MarkLayoutDirty(*diagram_);
}

bool LegendeDialog::StoreValues() {
    if (!diagram_) return true;
    // All number fields are checked before anything is written, so a refused entry leaves the
    // diagram unchanged.
    if (!x_->Commit() || !y_->Commit() || !fontSize_->Commit() || !symbolWidth_->Commit())
        return false;
    // This also makes the backup that the assignments below rely on.
    StoreEntries();
    DiagramLayout& d = LayoutOf(*diagram_);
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
    // Only the bits of kOptionBits come from the boxes; the other bits of the word keep their
    // stored value.
    d.legendFlags = uint16_t((d.legendFlags & ~uint32_t(kOptionBits)) |
                             (uint32_t(options_->GetBits()) & uint32_t(kOptionBits)));
    ReportDiagramChange(*diagram_, kChangeLegend);
    Send(win::WM_COMMAND, kCmUpdateMiniature, 0);
    return true;
}

// Reads the typed text without committing it, so the miniature can follow each keystroke. If one
// field is not valid, `out` stays untouched.
bool LegendeDialog::ReadFields(LegendFieldValues& out) {
    if (!x_->IsValid(true) || !y_->IsValid(true) || !fontSize_->IsValid(true) ||
        !symbolWidth_->IsValid(true))
        return false;
    out.x = x_->ParseValue();
    out.y = y_->ParseValue();
    out.fontSize = fontSize_->ParseValue();
    out.symbolWidth = symbolWidth_->ParseValue();
    out.flags = uint32_t(options_->GetBits());
    out.shown = shown_->IsChecked();
    return true;
}

void LegendeDialog::UpdateMiniature() {
    if (!diagram_) return;
    LegendFieldValues fields;
    // A half typed number leaves the last miniature standing; the next change tries again.
    if (!ReadFields(fields)) return;
    if (!ComputeLegendMiniature(*diagram_, fields, miniature_)) {
        // The window has not drawn the diagram yet: ask again shortly.
        SetTimer(kRetryTimer, kRetryMilliseconds);
        return;
    }
    position_->Invalidate();
}

void LegendeDialog::EvTimer(win::UINT id) {
    if (id != kRetryTimer) return;
    // The timer is stopped before the command is sent, because UpdateMiniature may start it again.
    // Stopped afterwards, it would lose that new retry.
    KillTimer(kRetryTimer);
    Send(win::WM_COMMAND, kCmUpdateMiniature, 0);
}

// The clicked point becomes the anchor, and UpdateMiniature lets the rectangle grow from it again.
// With a legend to the left that is 0.2 wide, a click at x 0.5 gives the range 0.3 to 0.5.
void LegendeDialog::MiniatureClicked() {
    // Without the flag, a change message from the x field could recompute miniature_ from the old
    // y and lose the clicked y1 before it is read.
    loading_ = true;
    x_->SetValue(miniature_.x0);
    y_->SetValue(miniature_.y1);
    loading_ = false;
    UpdateMiniature();
}

void LegendeDialog::CurveChosen() {
    // The entries typed for the curve shown so far go into it first.
    if (shownCurve_ >= 0 && shownCurve_ != list_->GetCurValue()) {
        StoreEntries();
        ReportDiagramChange(*diagram_, kChangeLegend);
    }
    // This moves shownCurve_ to the new selection and so has to follow the storing.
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
    const bool typed =
        notifyCode == win::EN_CHANGE || notifyCode == kTextTyped || notifyCode == kEditChangeCode;
    switch (item) {
    case kCurves:
        if (notifyCode == win::LBN_SELCHANGE) {
            CurveChosen();
            return true;
        }
        break;
    case kShown:
        // From now until the next LoadValues, typing no longer sets the box.
        if (notifyCode == win::BN_CLICKED) showTouched_ = true;
        break;
    case kLegendTitle:
    case kEntry:
    case kPolynomial:
        if (typed) TextTyped();
        break;
    case kLegendX:
    case kLegendY:
    case kSymbolWidth:
    case kLegendFont:
        if (typed && !loading_) UpdateMiniature();
        break;
    case kLeftOption:
    case kUpOption:
    case kFreeOption:
        if (notifyCode == win::BN_CLICKED) UpdateMiniature();
        break;
    case kPosition:
        if (notifyCode == win::BN_CLICKED) {
            MiniatureClicked();
            return true;
        }
        break;
    default:
        break;
    }
    return PageDiagramDialog::EvCommand(id, control, notifyCode);
}

// Launcher -----------------------------------------------------------------------------

int32_t EditLegend(PlotWindow& window, int32_t request) {
    // RunPageDialog supplies the page, the current diagram's index and the title; the dialog lives
    // only for its modal run.
    return RunPageDialog(window, "Legende - ",
                         [&](PlotPage& page, int32_t current, const char* title) {
                             LegendeDialog dialog(&window, &page, current, request, title);
                             return dialog.RunModal();
                         });
}

namespace {

bool OpenLegend(PlotWindow& window, const ElementDialogRequest& request) {
    EditLegend(window, request.a);
    return true;
}

} // namespace

void InstallLegendDialog() {
    RegisterPlotElementDialog(static_cast<int32_t>(ElementDialog::Legend), &OpenLegend);
}
