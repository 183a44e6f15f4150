// The diagram window: settings, change notices, scaling for outputs and the
// output device core over win::DC.
#include "plotwin/diag_window.h"

#include "platform/qt/dc.h"
#include "platform/qt/dialog.h"
#include "plot/model/diagram.h"
#include "plotwin/plot_clipboard.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"
#include "uikit/dialogs/window_messages.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using win::DC;

// Draws for a diagram on an attached win::DC and keeps the window's settings, scaling and pointer
// read-out. An output is attached before the drawing calls, which create pens, brushes and fonts
// through Replace; detaching releases the output while the context is still known. Changes pass
// through OnDiagramChanged or NotifyChanged, which tell the parent, mark the window modified and
// ask for a repaint. ScaleForOutput derives the font height and the diagram's place from the
// current scale. The three statics here are shared by all diagram windows, and a captureRange of
// -1 means that the settings have not been read yet.
int32_t DiagWindow::captureRange = -1;
ValueBlockCopy DiagWindow::lastReport;
int32_t DiagWindow::hitTolerance = 10;

namespace {

int32_t ScreenDpiY() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? int32_t(std::lround(s->logicalDotsPerInchY())) : 96;
}

// The product is formed in double and so cannot overflow as an int32_t product could; the result
// is rounded to the nearest integer, and a zero divisor gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    return int32_t(std::lround(double(a) * b / c));
}

// Holds the caption a window shows while its parent has none of its own.
thread_local std::string captionBuffer;

} // namespace

VQ_DEFINE_RESPONSE_TABLE(DiagWindow, win::Window, win::OnMessage<&DiagWindow::EvSize>(win::WM_SIZE),
                         win::OnMouse<&DiagWindow::EvLButtonDown>(win::WM_LBUTTONDOWN),
                         win::OnMouse<&DiagWindow::EvMouseMove>(win::WM_MOUSEMOVE),
                         win::OnMouse<&DiagWindow::EvLButtonUp>(win::WM_LBUTTONUP),
                         win::OnMessage<&DiagWindow::EvSetFocus>(win::WM_SETFOCUS),
                         win::OnKey<&DiagWindow::EvKeyDown>(win::WM_KEYDOWN),
                         win::OnCommand<&DiagWindow::CmCopyCoordinates>(kCmCopyCoordinates));

DiagWindow::DiagWindow(win::Window* parent, const char* titleText) : win::Window(parent, 0) {
    std::strncpy(title, titleText ? titleText : "", sizeof title - 1);
    penColor = PaletteColor(1);
    fillColor = defaultBackground = 0xFFFFFF;
    penWidth = 1;
    outputEnabled = 1;
    ReadProcessSettings();
}

DiagWindow::~DiagWindow() {
    DetachOutput();
}

void DiagWindow::ReadProcessSettings() {
    // A value of 0 or more shows that the settings were read, so later windows share them without
    // opening the profile again.
    if (captureRange >= 0) return;
    std::unique_ptr<ProfileKey> key(SettingsSection("PlotWin", nullptr));
    captureRange = key ? key->ReadInt("CaptureRange", 10) : 10;
    hitTolerance = key ? key->ReadInt("HitTolerance", 10) : 10;
}

void DiagWindow::InitSettings() {
    // This reset also empties the title, so a caller that wants one must set it afterwards. It
    // sends no change notice. The process settings at the end are read only if that has not
    // happened before.
    baseFont = DefaultBaseFont();
    paperWidth = 297;
    paperHeight = 210;
    fNamePrnPos = 1;
    decimalChar = 0;
    multiplChar = 0;
    backgroundColor = kNoColor;
    option = 100;
    title[0] = 0;
    redrawSuspended = 0;
    fontHeight = 5;
    emHeight = 0.01;
    textStyle = 0;
    charset = 0;
    palette.InitDefault();
    ReadProcessSettings();
}

// The callers here own the key they get, hold it in a unique_ptr and expect that it may be null.
ProfileKey* DiagWindow::SettingsSection(const char* section, const char* format) {
    return GetProfileKey(this, section, format);
}

ProfileKey* DiagSettingsSection(DiagWindow* window, bool threeD) {
    return window ? window->SettingsSection(threeD ? "Diag3D" : "Diag2D", nullptr) : nullptr;
}

int32_t DiagWindow::OnDiagramChanged(const void*) {
    // The record is ignored at this level; a derived window decodes it before calling here. Unlike
    // NotifyChanged, this repaints even while redrawSuspended is set.
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    modified = 1;
    redrawPending = 1;
    Redraw(true);
    return 1;
}

void DiagWindow::Redraw(bool erase) {
    // Erasing is requested only while no background colour is set. Before the window is created
    // the call has no effect.
    if (IsCreated()) Invalidate(erase && backgroundColor == kNoColor);
}

void DiagWindow::NotifyChanged() {
    if (Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    modified = 1;
    redrawPending = 1;
    // While redrawing is suspended, redrawPending still records that a repaint is due.
    if (!redrawSuspended) Redraw(true);
}

bool DiagWindow::SetPalette(const ColorTable* colours) {
    // False means nothing changed, either for null or for an equal palette. Repainting after true
    // is left to the caller.
    if (!colours || !palette.Differs(*colours)) return false;
    palette = *colours;
    return true;
}

const char* DiagWindow::CaptionText() const {
    if (!Parent()) return title;
    // The returned text lives in a buffer that the next call on the same thread overwrites,
    // whichever window makes it; a caller that needs it longer has to copy it.
    captionBuffer = Parent()->GetWindowText();
    return captionBuffer.c_str();
}

void DiagWindow::GetFont(win::LOGFONTA& out, int32_t mode) const {
    out = baseFont;
    // baseFont keeps its height in tenths of a point. Mode 0 turns 120 into -16 pixels at 96 dpi,
    // where the minus sign denotes character height; mode 1 turns it into 12 points. With another
    // mode, such as 2, the stored value goes out unchanged.
    const double h = baseFont.lfHeight;
    if (mode == 0)
        out.lfHeight = int32_t(std::floor(h / -720.0 * ScreenDpiY() + 0.5));
    else if (mode == 1)
        out.lfHeight = int32_t(std::floor(h / 10 + 0.5));
}

void DiagWindow::SetFont(const win::LOGFONTA& font, int32_t mode) {
    baseFont = font;
    // The inverse of GetFont: at 96 dpi a height of -16 becomes 120, and a cell height of 32
    // becomes 180 instead of 240.
    const int32_t h = font.lfHeight;
    // A positive height is the cell height, about 4/3 of the character height.
    if (mode == 0)
        baseFont.lfHeight = MulDiv(h, h < 0 ? -720 : 540, ScreenDpiY());
    else if (mode == 1)
        baseFont.lfHeight = h * 10;
    // Marks the font in the output as out of date, so that it is made again from the new base
    // font.
    fontMade = false;
    OnDiagramChanged(nullptr);
}

// Output ----------------------------------------------------------------------------

void DiagWindow::AttachOutput(DC* dc) {
    // The old context must get its own objects back before dc_ changes, because the handles below
    // belong to it.
    if (dc_) DetachOutput();
    dc_ = dc;
    pen_ = brush_ = font_ = oldPen_ = oldBrush_ = oldFont_ = 0;
    // 0 is no polygon fill mode, so the first polygon on the new context sets its mode explicitly.
    fillMode_ = 0;
    penMade = brushMade = fontMade = false;
}

void DiagWindow::DetachOutput() {
    if (!dc_) return;
    // Has to run while dc_ is set, since DevRelease returns at once without a context. The context
    // itself is not deleted here: it belongs to whoever attached it.
    ReleaseOutput();
    dc_ = nullptr;
}

void DiagWindow::Replace(uint32_t& ours, uint32_t& original, uint32_t made) {
    // The new object is selected before the old one is deleted, because an object still selected
    // in a context must not be deleted. Only the first call stores what it displaced as the
    // original; with pens A and then B, the second call displaces A, which is ours and gets
    // deleted.
    const uint32_t previous = dc_->SelectObject(made);
    if (!original) original = previous;
    if (ours) dc_->DeleteObject(ours);
    ours = made;
}

void DiagWindow::DevRelease() {
    if (!dc_) return;
    // Puts the context's own object back first, then deletes ours. Zeroing both handles makes a
    // second call do nothing.
    auto put = [this](uint32_t& ours, uint32_t& original) {
        if (original) dc_->SelectObject(original);
        if (ours) dc_->DeleteObject(ours);
        ours = original = 0;
    };
    put(pen_, oldPen_);
    put(brush_, oldBrush_);
    put(font_, oldFont_);
}

int32_t DiagWindow::DeviceTechnology() const {
    // Without an output the answer is -1, because 0 is itself a valid technology (a plotter).
    return dc_ ? dc_->GetDeviceCaps(win::TECHNOLOGY) : -1;
}

int32_t DiagWindow::DeviceCaps(int32_t index) const {
    return dc_ ? dc_->GetDeviceCaps(index) : 0;
}

void DiagWindow::DevPrepare() {
    // Like the drawing calls below, this uses dc_ without a test and needs an attached output.
    dc_->SetBkMode(win::TRANSPARENT);
    // With TA_UPDATECP text starts at the current position and moves it on, so DevMoveTo places
    // the text and DevText can pass 0, 0.
    dc_->SetTextAlign(win::TA_BASELINE | win::TA_UPDATECP);
}

void DiagWindow::DevMoveTo(win::POINT p) {
    dc_->MoveToEx(p.x, p.y);
}
void DiagWindow::DevLineTo(win::POINT p) {
    dc_->LineTo(p.x, p.y);
}
bool DiagWindow::DevPosition(win::POINT& p) {
    return dc_->GetCurrentPositionEx(p);
}
void DiagWindow::DevPolyline(const win::POINT* points, int32_t n) {
    dc_->Polyline(points, n);
}

void DiagWindow::DevSegmentRun(const win::POINT* points, int32_t n) {
    // PolylineTo starts at the current position and leaves it at the last point, which Polyline
    // does not do. Four points make one move and three segments; n must be at least 1 because the
    // first point is always read.
    dc_->MoveToEx(points[0].x, points[0].y);
    dc_->PolylineTo(points + 1, n - 1);
}

void DiagWindow::DevPolygon(const win::POINT* points, int32_t n, int32_t fillMode) {
    // The mode is sent only when it differs from the last one set on this context.
    if (fillMode != fillMode_) {
        dc_->SetPolyFillMode(fillMode);
        fillMode_ = fillMode;
    }
    dc_->Polygon(points, n);
}

void DiagWindow::DevEllipse(const win::RECT& b, bool filled) {
    if (filled) {
        dc_->Ellipse(b.left, b.top, b.right, b.bottom);
        return;
    }
    // An arc whose start and end coincide runs round the whole ellipse and, unlike Ellipse, does
    // not fill it. Both ends lie at the middle of the right edge.
    const int32_t y = (b.top + b.bottom) / 2;
    dc_->Arc(b.left, b.top, b.right, b.bottom, b.right, y, b.right, y);
}

void DiagWindow::DevFillRect(const win::RECT& rect) {
    // Without a brush made by DevBrush nothing is filled.
    if (brush_) dc_->FillRect(rect, brush_);
}

void DiagWindow::DevPen(win::COLORREF colour, int32_t width, bool null) {
    // The null pen draws no line, which leaves filled shapes without an outline; colour and width
    // do not matter then.
    Replace(pen_, oldPen_,
            null ? dc_->CreatePen(win::PS_NULL, 1, 0)
                 : dc_->CreatePen(win::PS_SOLID, width, colour));
}

void DiagWindow::DevBrush(win::COLORREF colour) {
    Replace(brush_, oldBrush_, dc_->CreateSolidBrush(colour));
}

void DiagWindow::DevFont(const win::LOGFONTA& font) {
    Replace(font_, oldFont_, dc_->CreateFontIndirect(font));
}

bool DiagWindow::DevTextMetrics(win::TEXTMETRIC& tm) {
    return dc_->GetTextMetrics(tm);
}

bool DiagWindow::DevTextExtent(std::string_view text, win::SIZE& size) {
    return dc_->GetTextExtentPoint32(text, size);
}

void DiagWindow::DevText(std::string_view text, win::COLORREF colour, const int32_t* advance) {
    dc_->SetTextColor(colour);
    // The advance is used only for a single character; longer or empty text keeps the font's own
    // spacing.
    if (!advance || text.size() != 1) {
        dc_->ExtTextOut(0, 0, text, nullptr);
        return;
    }
    dc_->ExtTextOut(0, 0, text, advance);
}

void DiagWindow::DevClip(const win::RECT* r) {
    // Intersecting can only narrow the clip region, so a larger rectangle takes effect only after
    // a call with null has reset it.
    if (r)
        dc_->IntersectClipRect(r->left, r->top, r->right, r->bottom);
    else
        dc_->ResetClip();
}

int32_t DiagWindow::DeviceQuery(int32_t code) {
    return OutputDevice::DeviceQuery(code);
}

// Scaling ---------------------------------------------------------------------------

void DiagWindow::KeepFrameAspect(int32_t w, int32_t h) {
    win::Window* parent = Parent();
    // Sizes below 6 pixels, such as those of a collapsed frame, give no usable ratio, and this
    // also keeps h = 0 out of the division below.
    if (sizeMode != 0 || !parent || parent->IsIconic() || w < 6 || h < 6) return;
    // A diagram shown as a control keeps its place in the dialog: it never
    // resizes the dialog to the paper's shape.
    if (dynamic_cast<win::Dialog*>(parent)) return;
    if (parent->Widget() && parent->Widget()->isMaximized()) return;
    const double a = paperWidth / paperHeight;
    // Resizing brings another size event back to this method; within 5 percent of the paper's
    // shape it stops, which ends that cycle.
    if (std::fabs(a / (double(w) / h) - 1) <= 0.05) return;
    const win::RECT wr = parent->GetWindowRect();
    int32_t newW = wr.Width(), newH = wr.Height();
    // The side that is too long shrinks. A client area of 800 by 700 on 297 by 210 paper should be
    // 566 high, so the frame loses 134 pixels of height. Working with the difference leaves its
    // borders and caption untouched.
    if (double(w) / h < a)
        newH = wr.Height() + int32_t(std::lround(w / a)) - h;
    else
        newW = wr.Width() + int32_t(std::lround(h * a)) - w;
    win::POINT topLeft{wr.left, wr.top};
    // A child window is positioned in its parent's client coordinates, while GetWindowRect gives
    // screen coordinates.
    if (parent->Parent()) topLeft = parent->Parent()->ScreenToClient(topLeft);
    parent->SetWindowPos(topLeft.x, topLeft.y, newW, newH, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    // Read again because the frame need not have taken exactly the requested size; the diagram
    // window then fills what there is.
    const win::RECT client = parent->GetClientRect();
    MoveWindow(0, 0, client.Width(), client.Height());
}

int32_t DiagWindow::ScaleForOutput(Diagram& d, double points, uint32_t flags) {
    // Before the first scaling a nominal page 300 units wide in the paper's shape stands in, which
    // also keeps the divisions below from meeting an unset scale.
    if (!scaled) {
        scaleX = 300;
        scaleY = 300 / (paperWidth / paperHeight);
        aspect = paperWidth / paperHeight;
    }
    // Heights are tenths of a point: 12 points give 120. Without a given size, a scaleY of 500
    // gives 100 + 50 = 150, and a smaller scale gives a larger font relative to the page.
    baseFont.lfHeight = points > 0 ? int32_t(std::lround(10 * points))
                                   : std::abs(int32_t(std::lround(50000 / scaleY))) + 50;
    // Margins are fractions of the page with a fixed part in device units. A scaleX of 400 gives
    // 0.05 + 0.04 = 0.09, and 0.12 when bit 2 is clear. In 2-D the width is then 0.95 - 0.12 =
    // 0.83, less 0.04 when bit 8 is clear.
    double my = 20 / scaleY + 0.02, mx = 20 / scaleX + 0.04;
    if (!(flags & 1)) my += 0.03;
    if (!(flags & 2)) mx += 0.03;
    d.SetOrigin(mx, my);
    double w, h, depth = 0;
    if (d.diagramType == kDiagram2D) {
        w = 0.95 - mx;
        h = 0.95 - my;
    } else {
        w = 0.7 - mx;
        h = 0.75 - my;
        depth = d.diagramType == kDiagramContour ? 0.39 : 0.3;
    }
    if (!(flags & 8)) w -= 0.04;
    if (!(flags & 4)) h -= 0.03;
    const int32_t answer = d.SetSize(w, h, depth);
    // The margins above follow the window's size, the font does not quite: on
    // a small window the X axis' title falls below the page's edge and the Y
    // axis' title left of it. Measured with the font as drawn, the diagram
    // moves in by what is missing; the margins above stay the least.
    DblRect texts;
    if (!HasContext() || !d.MeasureAxisTexts(this, texts)) return answer;
    // The wanted gap is a quarter of a line. With a gap of 0.01 and the lowest text at -0.02, up
    // is 0.03. The horizontal gap is divided by the aspect because x counts in page widths, so
    // both gaps are equally long on paper.
    const double gap = d.lineHeight / 4;
    const double up = gap - texts.y0, right = gap / (aspect > 0 ? aspect : 1) - texts.x0;
    if (up <= 0 && right <= 0) return answer;
    // Half the size is the most that is given up, so the diagram never shrinks to nothing.
    const double dy = std::clamp(up, 0.0, h / 2), dx = std::clamp(right, 0.0, w / 2);
    d.SetOrigin(mx + dx, my + dy);
    // What the origin moves in is taken off the size, so the right and top edges stay where they
    // were.
    return d.SetSize(w - dx, h - dy, depth);
}

double DiagWindow::PaperMetric(const DC* dc, int32_t code) const {
    if (!dc) dc = dc_;
    if (!dc) return 0;
    // Codes from 8 on ask for the height and repeat the meanings of 0 to 3 for the width.
    const bool height = code >= 8;
    const int32_t c = height ? code - 8 : code;
    const double s = dc->GetDeviceCaps(height ? win::VERTSIZE : win::HORZSIZE);
    const int32_t tech = dc->GetDeviceCaps(win::TECHNOLOGY);
    if (tech == win::DT_PLOTTER || tech == win::DT_RASPRINTER) {
        const int32_t phys = dc->GetDeviceCaps(height ? win::PHYSICALHEIGHT : win::PHYSICALWIDTH);
        const double o =
            phys > 0
                ? double(dc->GetDeviceCaps(height ? win::PHYSICALOFFSETY : win::PHYSICALOFFSETX)) /
                      phys
                : 0;
        // The unprintable edge is assumed equal on both sides. With 280 mm printable and an offset
        // of 150 in 6000 pixels, o is 0.025: code 1 gives 294 mm, code 2 gives 7 mm and code 3 the
        // fraction itself.
        if (c == 1) return s * (1 + 2 * o);
        if (c == 2) return s * o;
        if (c == 3) return o;
        return s;
    }
    // Other devices have no unprintable edge, so the offset codes give 0 and the rest the plain
    // size.
    return c == 2 || c == 3 ? 0 : s;
}

void DiagWindow::GetPageSize(PageSizeRecord& out) const {
    out.paperWidth = paperWidth;
    out.paperHeight = paperHeight;
    out.marginWidth = 0;
    out.marginHeight = 0;
}

// Dialogs -----------------------------------------------------------------------------

void DiagWindow::EditCaptureRange() {
    // -1, the mark for unread settings, must not reach the dialog, whose range starts at 0.
    int32_t value = captureRange < 0 ? 10 : captureRange;
    IntInputDialog dialog(this, "Fangbereich einstellen",
                          "Breite des Fangbereichs in Pixeln:", &value, 0, 100, 6678);
    if (dialog.RunModal() != win::IDOK) return;
    // Takes effect at once for all diagram windows; without a profile key it lasts only as long as
    // the process.
    captureRange = value;
    std::unique_ptr<ProfileKey> key(SettingsSection("PlotWin", nullptr));
    if (key) key->WriteInt("CaptureRange", captureRange);
}

void DiagWindow::EditHitTolerance() {
    // Here the range starts at 1, so a tolerance of 0 cannot be entered.
    int32_t value = hitTolerance;
    IntInputDialog dialog(this, "Selektionstoleranz einstellen",
                          "Abstandstoleranz für das Markieren mit der Maus in Pixeln:", &value, 1,
                          100, 6679);
    if (dialog.RunModal() != win::IDOK) return;
    hitTolerance = value;
    std::unique_ptr<ProfileKey> key(SettingsSection("PlotWin", nullptr));
    if (key) key->WriteInt("HitTolerance", hitTolerance);
}

// Pointer read-out ------------------------------------------------------------------

void DiagWindow::ShowPointerPosition(uint32_t keyFlags, int32_t extra) {
    Diagram* d = currentDiagram;
    // The conversions below depend on the window's scale and on a finished layout, so nothing is
    // reported until both exist.
    if (!scaled || !d || d->layoutDirty) return;
    const bool threeD = d->diagramType == kDiagram3D;
    const bool shift = (keyFlags & win::MK_SHIFT) != 0, ctrl = (keyFlags & win::MK_CONTROL) != 0;
    const int32_t coords = threeD ? 3 : 2;
    // The low part counts the coordinates and the added bits describe the reading: 3-D with Ctrl
    // gives 3 + 8 = 11, and a point outside the diagram adds 0x40.
    int32_t mode = coords;
    if (ctrl) mode += 8;
    if (shift) mode += 0x10;
    double nx = pointerX, ny = pointerY;
    d->PageToNorm(nx, ny);
    const bool outside = nx < 0 || nx > 1 || ny < 0 || ny > 1;
    if (outside) mode += 0x40;
    double v[3] = {0, 0, 0};
    int32_t digits[3] = {3, 3, 3};
    bool text = true;
    // Shift with Ctrl shows raw page coordinates, Shift alone those relative to the diagram.
    // Otherwise axis values are shown, with Ctrl passed on to the conversion, and only inside the
    // diagram.
    if (shift && ctrl) {
        v[0] = pointerX;
        v[1] = pointerY;
    } else if (shift) {
        v[0] = nx;
        v[1] = ny;
    } else if (!outside) {
        // In 3-D the screen's vertical gives Z; the depth stays 0.
        v[0] = pointerX;
        v[threeD ? 2 : 1] = pointerY;
        d->PageToValues(0, v, ctrl, digits);
        if (threeD) v[1] = 0;
    } else {
        text = false;
    }
    char buffer[160] = {};
    if (text) {
        int used =
            std::snprintf(buffer, sizeof buffer, "%.*lg : %.*lg", digits[0], v[0], digits[1], v[1]);
        // snprintf answers the length it would have needed, so the third value is appended only if
        // the first two fitted.
        if (threeD && used > 0 && size_t(used) < sizeof buffer)
            std::snprintf(buffer + used, sizeof buffer - size_t(used), " : %.*lg", digits[2], v[2]);
    }
    // Outside the diagram 0 is sent in place of a text. The buffer ends with this method, so the
    // pointer must not be kept.
    MainFrameMessage(this, WM_STATUSTEXT, 4, text ? reinterpret_cast<win::LPARAM>(buffer) : 0, 0);
    // The report also goes out when there is no text; the three values are then 0, and the 0x40 in
    // mode tells the receiver why.
    PointerReport r;
    r.values[0] = 5;
    r.values[1] = Parent() ? double(Parent()->Send(WM_WINDOWID)) : 0;
    r.values[2] = extra == -1 ? 33 : 17;
    r.values[4] = 12;
    r.values[5] = mode;
    r.values[6] = nx;
    r.values[7] = ny;
    for (int i = 0; i < 3; ++i)
        r.values[9 + i] = v[i];
    ForwardValueBlock(this, r.values, lastReport, false);
}

// Events ----------------------------------------------------------------------------

win::LRESULT DiagWindow::EvSize(win::WPARAM sizeType, win::LPARAM size) {
    // The default handling comes first, so the aspect correction and the repaint work on a window
    // that has already taken its new size.
    DefaultProcessing();
    KeepFrameAspect(win::LOWORD(uintptr_t(size)), win::HIWORD(uintptr_t(size)));
    if (sizeType == win::SIZE_RESTORED || sizeType == win::SIZE_MAXIMIZED) Redraw(true);
    return 0;
}

// Draws nothing at this level; NativeEvent calls it with a context that exists only during the
// paint event.
void DiagWindow::Paint(DC&, bool) {}

bool DiagWindow::NativeEvent(QWidget* target, QEvent* event) {
    // Only the paint event of the window's own widget is handled here; other events and targets go
    // to the base class.
    if (event->type() == QEvent::Paint && target && target == Widget()) {
        win::WidgetDC dc(target);
        Paint(dc, backgroundColor == kNoColor);
        // The diagram may have moved under the marking: the markers follow it.
        // Their layer lies over the window and is painted right after it in
        // this same pass; asking it to paint from here would ask the window
        // to paint again too, and so on without end.
        if (selection.HasContext() && selection.IsMarked() && !selection.IsDragging() &&
            !ShowMarkers(false))
            selection.CloseContext();
        // The event counts as handled, so the base class does not paint over the result.
        return true;
    }
    return win::Window::NativeEvent(target, event);
}
