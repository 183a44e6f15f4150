// The model view: six curve slots over one diagram, the cached picture of the
// data slots and the paint that draws only the model slots over it.
#include "plotwin/model_view.h"

#include "datafiles/clip_formats.h"
#include "platform/qt/dc.h"
#include "plotwin/fill_rect_p.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/curve_styles.h"
#include "plot/model/diagram.h"
#include "plot/model/plot_styles.h"
#include "platform/qt/menu.h"
#include "plotwin/plot_clipboard.h"
#include "uikit/dialogs/message_boxes.h"

#include <QPainter>

#include <algorithm>
#include <memory>
#include <string>

using win::DC;
using win::RECT;

namespace {

// Keeps curves in slots over one diagram and draws them in two layers, so that a changed model
// curve does not cost a new drawing of the data. A hidden slot's curve belongs to the window, a
// shown one's to the diagram, and SetCurveSlot hands it over; its index in the diagram follows
// from the shown slots before it. Paint copies a cached picture of the diagram with its data slots
// and then draws the model slots on top. Whatever changes the data or the diagram must set
// dataInvalid_, or the old picture is shown again.
constexpr int32_t kLightGrey = 0xC0C0C0;

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < kModelSlotCount;
}

} // namespace

VQ_DEFINE_RESPONSE_TABLE(DiagFitWin, DiagPrnWin,
                         win::OnMouse<&DiagFitWin::EvLButtonDown>(win::WM_LBUTTONDOWN),
                         win::OnCommand<&DiagFitWin::CmCut>(kCmModelCut),
                         win::OnCommand<&DiagFitWin::CmDelete>(kCmModelDelete),
                         win::OnCommand<&DiagFitWin::CmPaste>(kCmModelPaste),
                         win::OnCommandEnable<&DiagFitWin::CeCutOrDelete>(kCmModelCut),
                         win::OnCommandEnable<&DiagFitWin::CeCutOrDelete>(kCmModelDelete),
                         win::OnCommandEnable<&DiagFitWin::CePaste>(kCmModelPaste));

DiagFitWin::DiagFitWin(const char* titleText, win::Window* parent)
    : DiagPrnWin(parent, titleText) {}

DiagFitWin::~DiagFitWin() {
    FreeBackBuffer();
    // Shown curves go with the diagram; hidden ones are the window's.
    for (int32_t i = 0; i < kModelSlotCount; ++i) {
        if (slotStates_[i] == kSlotHidden) delete slotCurves_[i];
    }
}

void DiagFitWin::SetupWindow() {
    DiagPrnWin::SetupWindow();
    Diagram& d = Dgm();
    d.axisTitlesCentered = 1;
    AddDefaultAxis(d, kAxisX, 0);
    if (Axis* y = AddDefaultAxis(d, kAxisY, 0)) y->labelTitleGap = 0.3;
    d.titleGap = 0.1;
}

// Slots ---------------------------------------------------------------------------

int32_t DiagFitWin::ListPosition(int32_t slot) const {
    // Shown slots stand in the diagram in slot order, so the count of those before this one is its
    // index there. With slots 0, 2 and 3 shown, slot 3 has position 2. The slot's own state is not
    // counted, so the same number serves to insert and to unlink it.
    int32_t n = 0;
    for (int32_t i = 0; i < slot; ++i) {
        if (slotStates_[i] == kSlotShown) ++n;
    }
    return n;
}

bool DiagFitWin::AnyModelSlotShown() const {
    for (int32_t i = 0; i < kModelSlotCount; ++i) {
        if (slotStates_[i] == kSlotShown && !IsDataSlot(i)) return true;
    }
    return false;
}

int32_t DiagFitWin::SlotState(int32_t slot) const {
    return ValidSlot(slot) ? slotStates_[slot] : kSlotEmpty;
}

Curve* DiagFitWin::SetSlotData(int32_t slot, Arry* x, Arry* y, int32_t colour) {
    if (!ValidSlot(slot)) return nullptr;
    // Drawing is stopped while the slot is between two curves and put back afterwards to what the
    // caller had.
    const bool wasStopped = DrawingStopped();
    SetDrawingStopped(true);
    // Hiding comes first: it takes a shown curve back from the diagram, and only then may the
    // window delete it.
    SetCurveSlot(slot, false);
    if (slotStates_[slot] == kSlotHidden) delete slotCurves_[slot];
    slotCurves_[slot] = nullptr;
    slotStates_[slot] = kSlotEmpty;
    Curve* curve = Curve::ConstructFromArrays(x, y, nullptr, false, Dgm().diagramType);
    if (curve) {
        curve->SetColor(colour);
        curve->SetRGBColor(3, kNoColor);
        slotCurves_[slot] = curve;
        // The new curve starts hidden, even if the old one was shown; SetCurveSlot has to show it.
        // When no curve could be made, the slot stays empty and null is returned.
        slotStates_[slot] = kSlotHidden;
    }
    SetDrawingStopped(wasStopped);
    return curve;
}

// Moves a curve between window and diagram, and with it the duty to delete it. A slot already in
// the wanted state, or an empty one, is left as it is. Nothing is redrawn and the cached picture
// is not marked as out of date; the caller does that, as DeleteMarkedSlot shows.
Curve* DiagFitWin::SetCurveSlot(int32_t slot, bool show) {
    if (!ValidSlot(slot)) return nullptr;
    const int32_t n = ListPosition(slot);
    if (show && slotStates_[slot] == kSlotHidden) {
        Dgm().InsertCurve(slotCurves_[slot], n);
        slotStates_[slot] = kSlotShown;
    } else if (!show && slotStates_[slot] == kSlotShown) {
        slotCurves_[slot] = Dgm().UnlinkCurve(n);
        // If the diagram gives no curve back, there is nothing left to own and the slot counts as
        // empty.
        slotStates_[slot] = slotCurves_[slot] ? kSlotHidden : kSlotEmpty;
    }
    return CurveOfSlot(slot);
}

Curve* DiagFitWin::CurveOfSlot(int32_t slot) const {
    if (!ValidSlot(slot)) return nullptr;
    // The stored pointer is used only while the slot is not shown; a shown curve is looked up in
    // the diagram, which owns it.
    if (slotStates_[slot] != kSlotShown) return slotCurves_[slot];
    return Dgm().CurveAt(ListPosition(slot));
}

// Answers the style the curve had before, as the same 0, 1 or 2 that can be passed in, or -1 for a
// slot without a curve. Any other style changes nothing and draws nothing, so it merely asks for
// the present one.
int32_t DiagFitWin::SetSlotStyle(int32_t style, int32_t slot) {
    Curve* curve = CurveOfSlot(slot);
    if (!curve) return -1;
    const int32_t previous = curve->symbolType == kSymbolFilledCircle ? 1
                             : curve->symbolType == kSymbolFirstLines ? 2
                                                                      : 0;
    switch (style) {
    case 0:
        curve->SetSymbol(0, 0);
        curve->SetLineStyle(DefaultLineStyle);
        break;
    case 1:
        curve->SetSymbol(kSymbolFilledCircle, 30);
        break;
    case 2:
        curve->SetSymbol(kSymbolFirstLines, 50);
        break;
    default:
        return previous;
    }
    curve->ShowLine(style == 0);
    dataInvalid_ = 1;
    DiagWindow::Redraw(true);
    return previous;
}

// Drawing -------------------------------------------------------------------------

void DiagFitWin::Redraw(bool dataChanged) {
    if (dataChanged) dataInvalid_ = 1;
    // A missing picture or an earlier change still waiting asks for the full redraw too, even when
    // this caller reports no change.
    DiagWindow::Redraw(!cache_ || dataInvalid_);
}

void DiagFitWin::FreeBackBuffer() {
    cache_.reset();
}

DrawStatus DiagFitWin::DrawSlots(bool dataSlots) {
    Diagram& d = Dgm();
    // The status of the data drawing is not the model's: each phase reports
    // only its own problems.
    d.drawStatus.Clear();
    for (int32_t i = 0; i < kModelSlotCount; ++i) {
        if (slotStates_[i] != kSlotShown || IsDataSlot(i) != dataSlots) continue;
        // A severity of 3 or more ends the pass, so the remaining slots stay undrawn; lesser
        // problems let it go on.
        if (d.DrawCurve(ListPosition(i), 0).Severity() > 2) break;
    }
    return d.drawStatus;
}

// Draws the diagram and then the data slots into the cached image and answers the worst severity
// met. The output device is switched to the image meanwhile and handed back to the screen at the
// end, since Paint goes on to draw the model slots through it.
int32_t DiagFitWin::DrawBackBuffer(DC& screen, const RECT& client) {
    if (!cache_)
        cache_ = std::make_unique<QImage>(client.Width(), client.Height(), QImage::Format_RGB32);
    ++cacheDraws_;
    int32_t severity = 0;
    {
        // The memory context lives only in this block, so it is finished with the image before
        // Paint copies from it.
        win::BitmapDC memory(*cache_);
        AttachOutput(&memory);
        SetOutputRect(client);
        const int32_t paper = OutputDevice::backgroundColor;
        FillWith(memory, client, paper == kNoColor ? defaultBackground : paper);
        DrawStatus worst = Dgm().Draw(this, -1, 0);
        // Data slots are drawn only if the diagram itself came out with a severity below 3, and
        // their status replaces its own only when worse.
        if (worst.Severity() < 3) worst.TakeIfWorse(DrawSlots(true));
        severity = worst.Severity();
        if (severity != 0) dataProblem_ = worst;
        DetachOutput();
    }
    // A picture with severity 0 or 1 is kept for later paints; from 2 on the next paint draws it
    // anew.
    dataInvalid_ = severity >= 2;
    AttachOutput(&screen);
    SetOutputRect(client);
    return severity;
}

bool DiagFitWin::Paint(DC& dc, bool, const RECT& update, bool useCache) {
    bool answer = true;
    const RECT client = GetClientRect();
    dataProblem_.Clear();
    DrawStatus modelProblem;
    AttachOutput(&dc);
    if (!DrawingStopped() && SetOutputRect(client)) {
        // Even a caller that wants no cache gets the picture when no model slot is shown, because
        // then it already holds everything there is to see.
        bool use = cache_ && !dataInvalid_ && (useCache || !AnyModelSlotShown());
        if (use && (cache_->width() != client.Width() || cache_->height() != client.Height())) {
            FreeBackBuffer();
            use = false;
        }
        if (!use) {
            if (!(Flags() & kPrnFixedLayout)) {
                // One bit for each axis found, so that a diagram with only the first X and Y axes
                // passes 3. A layout the user fixed is not scaled at all.
                uint32_t present = 0;
                if (Dgm().AxisAt(kAxisX, 0)) present |= 1;
                if (Dgm().AxisAt(kAxisY, 0)) present |= 2;
                if (Dgm().AxisById(3)) present |= 4;
                if (Dgm().AxisById(4)) present |= 8;
                ScaleForOutput(Dgm(), 0, present);
            }
            int32_t severity = 0;
            // Without the cache the diagram is drawn straight onto the given context, and the
            // separate pass for the model slots below is left out.
            if (!useCache) {
                const DrawStatus& status = Dgm().Draw(this, 0, 0);
                severity = status.Severity();
                if (severity != 0) dataProblem_ = status;
            } else {
                severity = DrawBackBuffer(dc, client);
                use = severity < 2;
            }
            // Severity 3 or more stops the drawing. Later paints do not get here while it is
            // stopped, so they cannot lift the stop themselves; with the cache wanted they only
            // fill the area grey.
            SetDrawingStopped(severity > 2);
        }
        if (use) {
            if (auto* painter = dynamic_cast<win::PainterDC*>(&dc)) {
                // Source and target are the same rectangle because the picture has the coordinates
                // of the client area; only the part to be updated is copied, unscaled.
                const QRect part = win::QRectFromRect(update).intersected(cache_->rect());
                painter->Painter().drawImage(part, *cache_, part);
            }
        }
        if (!DrawingStopped() && useCache) {
            modelProblem = DrawSlots(false);
            answer = modelProblem.Severity() != 3;
        }
    } else if (useCache && DrawingStopped()) {
        FillWith(dc, update, kLightGrey);
    }
    DetachOutput();
    // Problems are shown only after the output is detached, because a message box can bring on
    // another paint of this window.
    ReportProblems(modelProblem);
    return answer;
}

void DiagFitWin::ReportProblems(const DrawStatus& model) {
    // A problem that persists would come back with every paint (the picture of
    // a warning stays invalid); each is shown once until a paint is clean.
    auto report = [this](const DrawStatus& status, const char* caption, bool& shown) {
        if (status.Severity() == 0) {
            shown = false;
            return;
        }
        if (shown) return;
        // Set before the box opens, so that a paint arriving while it is up does not open a second
        // one.
        shown = true;
        TitledMessageBox(this, status.Message(), caption, win::MB_OK | win::MB_ICONERROR);
    };
    // Data and model have a flag each, so a lasting problem in one does not silence a new one in
    // the other.
    report(dataProblem_, kDataStoppedCaption, dataReported_);
    report(model, kModelErrorCaption, modelReported_);
}

void DiagFitWin::Paint(DC& dc, bool erase) {
    Paint(dc, erase, GetClientRect(), true);
}

int32_t DiagFitWin::OnDiagramChanged(const void* change) {
    // The pointer carries a number, not an address, and null is code 0, which sets neither flag.
    // The low byte and bit 0x200 are tested apart: 0x109 has the low byte 9 and lacks that bit, so
    // it only causes the redraw.
    const auto code = static_cast<int32_t>(reinterpret_cast<intptr_t>(change));
    // A layout the user edited stays; axis ranges the user set are kept.
    if ((code & 0xFF) == 14) SetFlag(kPrnFixedLayout, true);
    if (code & 0x200) SetFlag(kPrnAxesFixed, true);
    dataInvalid_ = 1;
    // The model view tells its owner nothing: its diagram is no document.
    DiagWindow::Redraw(true);
    return 1;
}

// Editing -------------------------------------------------------------------------

bool DiagFitWin::AllowSlotChange(int32_t, int32_t) {
    // DeleteMarkedSlot asks here for each chosen slot before hiding it; a refused slot stays
    // shown.
    return true;
}

// Curves are hidden, not destroyed, so SetCurveSlot can show them again. A marked data area stands
// for all shown slots, a marked curve for the one at its list position, and the diagram as a whole
// is left alone.
void DiagFitWin::DeleteMarkedSlot() {
    const DiagElement* marked = MarkedObject();
    if (!marked || marked->type == kElemDiagram) return;
    bool chosen[kModelSlotCount] = {};
    if (marked->type == kElemDataArea) {
        for (int32_t i = 0; i < kModelSlotCount; ++i)
            chosen[i] = slotStates_[i] == kSlotShown;
    } else if (marked->type == kElemCurve || marked->type == kElemPolynomial) {
        for (int32_t i = 0; i < kModelSlotCount; ++i) {
            if (slotStates_[i] == kSlotShown && ListPosition(i) == marked->index) chosen[i] = true;
        }
    } else {
        // Axes, texts and other elements have no slot and take the usual way of deletion.
        DeleteMarked();
        return;
    }
    bool hidden = false;
    // From the last list position down, so that the positions below stay valid.
    for (int32_t i = kModelSlotCount - 1; i >= 0; --i) {
        if (!chosen[i] || !AllowSlotChange(1, i)) continue;
        SetCurveSlot(i, false);
        hidden = true;
    }
    if (!hidden) return;
    // The marked element has left the diagram, so its markers must go before the redraw.
    selection.CloseContext();
    Dgm().AutoScaleAll(!(Flags() & kPrnExactLimits));
    dataInvalid_ = 1;
    DiagWindow::Redraw(true);
}

bool DiagFitWin::Paste(bool report) {
    const int32_t format = FindClipboardFormat();
    if (format == kClipCurve || format == kClipDiagram || format == kClipPlot ||
        format == kClipPolynomial) {
        // Curves reach this diagram through the slots, whose list positions a pasted curve would
        // upset. Without report, failures show only in the answer.
        if (report) ErrorBox(this, kModelPasteRefusedText);
        return false;
    }
    DiagElement* marked = selection.IsMarked() ? &selection.element : nullptr;
    if (const char* error = PasteIntoDiagram(GetHandle(), &Dgm(), marked)) {
        if (report) ErrorBoxTitled(this, error, kPasteErrorCaption);
        return false;
    }
    OnDiagramChanged(nullptr);
    return true;
}

void DiagFitWin::EvLButtonDown(win::UINT keys, const win::POINT& at) {
    // While drawing is stopped the picture shows nothing to select.
    if (!DrawingStopped()) DiagWindow::EvLButtonDown(keys, at);
}

bool DiagFitWin::EditKey(uint32_t key) {
    if (key != win::VK_DELETE) return false;
    DeleteMarkedSlot();
    return true;
}

void DiagFitWin::CmCut() {
    // Copying comes first, and if it fails nothing is removed.
    if (const char* error = CopyDiagramElement(GetHandle(), &Dgm(), MarkedObject())) {
        ErrorBox(this, error);
        return;
    }
    DeleteMarkedSlot();
}

void DiagFitWin::CmDelete() {
    DeleteMarkedSlot();
}

void DiagFitWin::CmPaste() {
    Paste(true);
}

void DiagFitWin::CeCutOrDelete(win::CommandEnabler& ce) {
    const DiagElement* marked = MarkedObject();
    ce.Enable(marked && marked->type != kElemNone);
}

void DiagFitWin::CePaste(win::CommandEnabler& ce) {
    ce.Enable(FindClipboardFormat() != kClipPolynomial &&
              CanPasteIntoDiagram(&Dgm(), MarkedObject()));
}

// Mouse zoom and context menus ------------------------------------------------------------

namespace {

// The change code of an axis range set with the mouse.
constexpr intptr_t kAxisRangeChanged = 0x109;

} // namespace

void DiagFitWin::SelectionFractions(double& ax, double& ay, double& bx, double& by) {
    // The two steps depend on each other: pixels become page coordinates, which PageToNorm then
    // turns into fractions in place.
    PixelToDiagram(selection.x0, selection.y0, ax, ay);
    PixelToDiagram(selection.x1, selection.y1, bx, by);
    Dgm().PageToNorm(ax, ay);
    Dgm().PageToNorm(bx, by);
}

void DiagFitWin::FractionRange(const Axis& axis, double a, double b, double& low, double& high) {
    // The ends are sorted by value, so neither the direction of the drag nor a reversed axis
    // matters: fractions 0.8 and 0.2 of a linear axis from 0 to 10 give 2 and 8.
    low = std::min(axis.FractionToValue(a), axis.FractionToValue(b));
    high = std::max(axis.FractionToValue(a), axis.FractionToValue(b));
}

void DiagFitWin::ZoomAxis(Axis& axis, double low, double high, uint32_t keys) {
    // Changes just this axis and draws nothing; AxesZoomed follows once the axes are set.
    if (keys & win::MK_SHIFT)
        axis.SetRange(low, high, 10);
    else
        axis.FitRange(low, high, true);
}

void DiagFitWin::AxesZoomed() {
    Dgm().ResolveAxisLinks();
    // Set here because the change code passed below lacks the bit by which OnDiagramChanged would
    // set it.
    SetFlag(kPrnAxesFixed, true);
    OnDiagramChanged(reinterpret_cast<const void*>(kAxisRangeChanged));
}

void DiagFitWin::TrackContextMenu(int menuId, win::POINT at) {
    const std::unique_ptr<win::Menu> menu = win::Menu::Load(menuId);
    if (!menu || menu->Items().empty()) return;
    // The popup is the submenu of the first entry of the loaded menu; the entry itself is not
    // shown.
    const win::Menu popup(menu->Items().front().items);
    const win::POINT screen = ClientToScreen(at);
    const int command = win::TrackPopupMenu(popup, win::TPM_RIGHTBUTTON | win::TPM_RETURNCMD,
                                            screen.x, screen.y, this);
    // TPM_RETURNCMD makes the menu return the choice instead of sending it, so it is routed by
    // hand; 0 means nothing was chosen.
    if (command > 0) win::Window::RouteCommand(this, win::UINT(command));
}

win::POINT DiagFitWin::ContextMenuPoint(win::LPARAM at) {
    // The halves are signed: 0xFFFF is -1, and screens left of or above the main one have negative
    // coordinates.
    const auto x = int16_t(at & 0xFFFF), y = int16_t((at >> 16) & 0xFFFF);
    // A menu called up by the keyboard comes with -1, -1 and opens at the client area's top left
    // corner.
    if (x < 0 && y < 0) return {0, 0};
    return ScreenToClient({x, y});
}
