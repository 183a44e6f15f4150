// The display of an image window: the display bitmap computed when the redraw
// level asks for it, painted with zoom and scrolling, the frame fitted to the
// image or the image to the window, zoom steps, keyboard and wheel scrolling and
// the colour planes.
#include "core/arrays/arry_parallel.h"
#include "image/calib/settings/image_settings.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_iter.h"
#include "image/window/bitmap_frame.h"
#include "image/window/bitmap_view.h"
#include "image/window/view/window_display.h"
#include "image/window/bitmap_view_state.h"
#include "image/window/view/compute_image.h"
#include "image/window/view/image_commands.h"
#include "image/window/view/live_capture.h"
#include "image/window/view/popup_menus.h"
#include "platform/qt/keys.h"
#include "shell/client/velquo.h"
#include "image/window/section_operations.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/image_window_codes.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The steps of one zoom octave.
constexpr uint16_t kZoomSteps[6] = {192, 256, 320, 384, 512, 576};

// Posted to the notify window at the end of each UpdateDisplay, whether or not a bitmap was
// computed.
constexpr uint32_t kPaintNotice = 0x400 + 214;

// The stock dark grey brush of the background.
const QColor kBackground(64, 64, 64);

} // namespace

// The pipeline on the parts of a window: its document, its display and its
// sections.
bool ComputeImage(ImageWindow& view, Arry* array, uint32_t flags, const ImageRect* rect) {
    // The window itself is passed as the document, since it converts to ImageDocument&; its
    // display and sections are separate parts.
    return ComputeImage(view, view.Display(), view.SectionOps(), array, flags, rect);
}

int32_t RenderedBayerPhase(const ImageWindow& view, const ImageRect* section) {
    return RenderedBayerPhase(view, view.Display(), section);
}

// The three parts are held as references, so the window has to outlive this object.
ScopedViewImage::ScopedViewImage(ImageWindow& view)
    : ScopedViewImage(view, view.Display(), view.SectionOps()) {}

// iter_ starts out null and is filled by the friend classes. As the later member it is destroyed
// before image_, so the iterator is gone by the time the scoped image ends.
DisplayIterHolder::DisplayIterHolder(ImageWindow& view) : image_(view) {}

// Ownership goes to the caller and dib_ is null afterwards: until SetDib hands a bitmap back,
// Paint shows only the background and the sizing methods return early.
std::unique_ptr<Dib> WindowDisplay::TakeDib() {
    return std::move(dib_);
}

// A null argument leaves the present bitmap in place; FreeDib is the way to drop it. The display
// size is not touched here, so a bitmap of another size also needs SetDisplaySize.
void WindowDisplay::SetDib(std::unique_ptr<Dib> dib) {
    if (!dib) return;
    dib_ = std::move(dib);
}

void WindowDisplay::FreeDib() {
    dib_.reset();
}

// Runs at the start of each Paint, so the bitmap is computed only when the window is really drawn.
// At level 0 just the notice is posted. When ComputeImage fails the bitmap is dropped, and the
// level is cleared all the same, so a failing image is not tried again at each paint.
void WindowDisplay::UpdateDisplay() {
    if (window_.RedrawLevel() > 0) {
        // Kept because the level is reset before the test for 3 below.
        const int32_t level = window_.RedrawLevel();
        if (ComputeImage(view_, nullptr, 0, nullptr)) {
            // Cleared before the sizing below, which may resize and invalidate the window: an
            // UpdateDisplay reached from there then finds nothing to compute.
            window_.SetRedrawLevel(0);
            // Only level 3 picks a fitting zoom, and only while the frame follows the image at 100
            // % (256); another zoom is kept across the redraw.
            if (level == 3 && (viewFlags_ & kViewFitFrame) && zoomWord_ == 256)
                window_.Display().ZoomToFit(0);
            // Needed even after ZoomToFit, which sets the size only when the zoom changes, while
            // the new bitmap may have other dimensions.
            window_.Display().SetDisplaySize();
        } else {
            window_.Display().FreeDib();
        }
        window_.SetRedrawLevel(0);
    }
    if (window_.NotifyWindow() != win::HWND::Null)
        win::PostMessage(window_.NotifyWindow(), kPaintNotice, 0, 0);
}

// The size comes from the document, not from dib_, so it can be had before a bitmap exists. On
// false the outputs are left as they were.
bool WindowDisplay::ShownSize(int32_t& width, int32_t& height) const {
    uint32_t w = 0, h = 0;
    if (!doc_.SourceSize(w, h)) return false;
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

// The room left for the picture: the scroll bars lie inside the view's widget, so the visible ones
// are taken off. Without a widget, or when the bars need more than there is, the result is 0, not
// negative.
void WindowDisplay::ClientSize(int32_t& w, int32_t& h) const {
    QWidget* widget = window_.AsWindow().Widget();
    w = widget ? widget->width() : 0;
    h = widget ? widget->height() : 0;
    if (vBar_ && vBar_->isVisible()) w -= vBar_->width();
    if (hBar_ && hBar_->isVisible()) h -= hBar_->height();
    w = std::max(w, 0);
    h = std::max(h, 0);
}

// Stretched to the window, each direction gets its own scale, so proportions are not kept: 800
// columns in a 400 pixel client give 0.5, whatever the rows give. Otherwise zoomWord_ counts in
// 1/256, so 384 is 1.5 in both directions.
void WindowDisplay::DisplayScaleFor(int32_t w, int32_t h, double& sx, double& sy) const {
    if ((viewFlags_ & kViewZoomToWindow) && w > 0 && h > 0) {
        int32_t cw = 0, ch = 0;
        window_.Display().ClientSize(cw, ch);
        sx = double(cw) / w;
        sy = double(ch) / h;
    } else {
        sx = sy = zoomWord_ / 256.0;
    }
}

// Decides which bars are needed from the display size and the widget, then places them, sets their
// ranges and pulls the scroll position into the new range. It has to run after each change of
// either size, because ScrollTo takes its limits from the bars.
void WindowDisplay::LayoutScrollBars() {
    QWidget* widget = window_.AsWindow().Widget();
    if (!widget || !hBar_ || !vBar_) return;
    const int32_t bw = vBar_->sizeHint().width();
    const int32_t bh = hBar_->sizeHint().height();
    int32_t w = widget->width(), h = widget->height();
    const bool fill = viewFlags_ & kViewZoomToWindow;
    bool needH = false, needV = false;
    if (dib_ && !fill) {
        // A scroll bar takes room from the other direction.
        for (int i = 0; i < 2; ++i) {
            // The second round catches a bar made necessary by the other: with a 100 x 100 widget,
            // bars of 15 and a picture of 95 x 120, the first round finds only the vertical one,
            // the second sees 95 > 85 and adds the horizontal one.
            needH = displayW_ > w - (needV ? bw : 0);
            needV = displayH_ > h - (needH ? bh : 0);
        }
    }
    hBar_->setVisible(needH);
    vBar_->setVisible(needV);
    const int32_t cw = w - (needV ? bw : 0), ch = h - (needH ? bh : 0);
    hBar_->setGeometry(0, h - bh, std::max(cw, 0), bh);
    vBar_->setGeometry(w - bw, 0, bw, std::max(ch, 0));
    // Setting a range can change a bar's value; blocking keeps the bars from signalling
    // half-finished positions.
    const QSignalBlocker blockH(hBar_), blockV(vBar_);
    // The largest position is the one where the picture's far edge meets the client's edge: 1000
    // pixels in a client of 400 scroll from 0 to 600. A bar that is not needed gets the range 0 to
    // 0, which brings its scroll position back to 0 below.
    hBar_->setRange(0, needH ? displayW_ - cw : 0);
    vBar_->setRange(0, needV ? displayH_ - ch : 0);
    hBar_->setPageStep(std::max(cw, 1));
    vBar_->setPageStep(std::max(ch, 1));
    hBar_->setSingleStep(lineX_);
    vBar_->setSingleStep(lineY_);
    scrollX_ = std::clamp(scrollX_, 0, hBar_->maximum());
    scrollY_ = std::clamp(scrollY_, 0, vBar_->maximum());
    hBar_->setValue(scrollX_);
    vBar_->setValue(scrollY_);
}

// Takes any position and cuts it to the bars' ranges, so callers may overshoot. A direction whose
// bar is missing or hidden stays at 0.
void WindowDisplay::ScrollTo(int32_t x, int32_t y) {
    const int32_t maxX = hBar_ && hBar_->isVisible() ? hBar_->maximum() : 0;
    const int32_t maxY = vBar_ && vBar_->isVisible() ? vBar_->maximum() : 0;
    x = std::clamp(x, 0, maxX);
    y = std::clamp(y, 0, maxY);
    // At the end of the range a repeated key or wheel step causes no repaint.
    if (x == scrollX_ && y == scrollY_) return;
    scrollX_ = x;
    scrollY_ = y;
    if (hBar_) {
        // The bar follows the position here; its own valueChanged signal would report the same
        // move a second time.
        const QSignalBlocker block(hBar_);
        hBar_->setValue(x);
    }
    if (vBar_) {
        const QSignalBlocker block(vBar_);
        vBar_->setValue(y);
    }
    if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
}

// Has to follow each change of dib_ or zoomWord_, since painting margins, scroll ranges and the
// frame size all rest on displayW_ and displayH_. It ends in FitWindow, which brings the frame and
// the bars into line.
void WindowDisplay::SetDisplaySize() {
    if (!dib_) return;
    // The product is in 1/256 pixels and needs 64 bits: 3000 columns at zoom 192 give 576000,
    // shifted down to 2250. Results below 2 pixels become 1, so the size is never 0.
    const int64_t w = int64_t{zoomWord_} * dib_->Width();
    const int64_t h = int64_t{zoomWord_} * dib_->Height();
    displayW_ = w >= 512 ? int32_t(std::min<int64_t>(w >> 8, INT32_MAX)) : 1;
    displayH_ = h >= 512 ? int32_t(std::min<int64_t>(h >> 8, INT32_MAX)) : 1;
    window_.Display().FitWindow(1);
}

// Sets the scroll line step, resizes the MDI frame to the picture when the view is in that mode,
// and lays out the scroll bars. Without a bitmap nothing happens.
void WindowDisplay::FitWindow(int32_t tries) {
    (void)tries;
    // The resize below can come back through EvSize and Resized while this call is still running.
    // fitting_ stops the recursion and keeps Resized from taking the resize for the user's and
    // switching the fit mode off.
    if (fitting_ || !dib_) return;
    fitting_ = true;
    // One scroll line is the whole part of the zoom, at least 1: at 512 it is 2 screen pixels,
    // which is one image pixel.
    const int32_t line = std::max(1, zoomWord_ >> 8);
    lineX_ = lineY_ = line;
    if ((viewFlags_ & kViewFitFrame) && window_.Frame()) {
        auto* sub = qobject_cast<QMdiSubWindow*>(window_.Frame()->Widget());
        QWidget* widget = window_.AsWindow().Widget();
        // A maximised or minimised frame keeps its size; only the bars are laid out for it.
        if (sub && widget && !sub->isMaximized() && !sub->isMinimized()) {
            // The frame around the view keeps its borders; the view gets the
            // display size, within the MDI client area.
            const int32_t extraW = sub->width() - widget->width();
            const int32_t extraH = sub->height() - widget->height();
            int32_t w = displayW_ + extraW, h = displayH_ + extraH;
            if (QMdiArea* area = window_.Client() ? window_.Client()->Area() : nullptr) {
                const QSize room = area->viewport()->size();
                const int32_t bw = vBar_ ? vBar_->sizeHint().width() : 0;
                const int32_t bh = hBar_ ? hBar_->sizeHint().height() : 0;
                // A picture cut in width will get a horizontal bar, so the height grows by that
                // bar where there is room. With room 1000 x 800, a wanted 1200 x 700 and bars of
                // 15 this gives 1000 x 715. The height is tested afterwards because it may just
                // have grown.
                if (w > room.width()) {
                    w = room.width();
                    h = std::min(h + bh, room.height());
                }
                if (h > room.height()) {
                    h = room.height();
                    w = std::min(w + bw, room.width());
                }
                // The odd line step keeps the zoomed pixels whole.
                if ((zoomWord_ >> 8) == 0 || ((zoomWord_ >> 8) & 1)) lineX_ = lineY_ = line + 1;
            }
            if (w != sub->width() || h != sub->height()) sub->resize(w, h);
        }
    }
    // After the resize, because which bars are needed depends on the widget's final size.
    window_.Display().LayoutScrollBars();
    fitting_ = false;
    if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
}

// The frame size for a picture of the given size, counted as at most 1024 x 768, with the system's
// frame border on both sides. Each direction is cut on its own, so a long picture does not keep
// its proportions here.
void WindowDisplay::InitialSize(int32_t width, int32_t height, int32_t& w, int32_t& h) {
    if (width > 1024) width = 1024;
    if (height > 768) height = 768;
    w = width + 2 * win::GetSystemMetrics(win::SM_CXFRAME) + 20;
    h = height + 2 * win::GetSystemMetrics(win::SM_CYFRAME) + 2;
}

// Works out the next zoom without applying it: 0 goes to 100 %, 1 and -1 go one step along the
// ladder, and other values multiply by s/256, so 512 doubles, within 16 to 4096. `zoom` is written
// only on true; false means the limit is reached or the value would not change.
bool WindowDisplay::StepZoom(int32_t s, uint16_t& zoom) const {
    int32_t c = zoom;
    // A live picture stretched to the window steps on from the scale it is
    // shown at (the mean of both directions), not from 100 %.
    const LiveCapture* live = window_.Frame() ? window_.Frame()->CaptureIfMade() : nullptr;
    if (s != 0 && c == 256 && (viewFlags_ & kViewZoomToWindow) && live && live->PreviewOn() &&
        live->VideoFormat().width > 0 && live->VideoFormat().height > 0) {
        int32_t cw = 0, ch = 0;
        window_.Display().ClientSize(cw, ch);
        // Each term is half of one direction's scale in 1/256, so the sum is the mean: a 1600 x
        // 1200 picture in an 800 x 600 client gives 64 + 64 = 128, or 50 %.
        c = std::clamp(ch * 128 / live->VideoFormat().height + cw * 128 / live->VideoFormat().width,
                       8, 8192);
    }
    int32_t z = c;
    if (s == 0) {
        z = 256;
    } else if (s == 1 || s == -1) {
        // With 0 the doubling below would never end.
        if (c <= 0) c = 1;
        int32_t n = 0;
        int64_t v = c;
        // Brings the zoom into the octave 256 to 511 and counts the octaves in n: 640 becomes 320
        // with n = 1, 192 becomes 384 with n = -1.
        while (v < 256) {
            v *= 2;
            --n;
        }
        while (v > 511) {
            v /= 2;
            ++n;
        }
        int32_t i = 1;
        if (v != 256) {
            // The search stops at index 4 at the latest, as v is below 512. The steps at 0 and 5
            // belong to the neighbouring octaves, so that i + s stays inside the table at both
            // ends.
            i = 2;
            while (i < 5 && kZoomSteps[i] < v)
                ++i;
        }
        // No step up from 128 times (32768) on, which keeps the result within 16 bits, and none
        // down from 3/256 on, which keeps it above 0.
        if (s > 0 && n >= 7) return false;
        if (s < 0 && n <= -7) return false;
        i += s;
        // The step is moved back into its octave: from 640 (v 320, n 1, index 2) one step up takes
        // 384 and shifts it to 768.
        int64_t t = kZoomSteps[i];
        if (n > 0)
            t <<= n;
        else
            t >>= -n;
        z = int32_t(t);
    } else {
        z = std::clamp(int32_t(int64_t{c} * s / 256), 16, 4096);
    }
    if (z < 1 || z > 65535 || z == zoom) return false;
    zoom = uint16_t(z);
    return true;
}

// A chosen zoom ends the stretching to the window but leaves the mode in which the frame follows
// the image, so the frame takes on the new size through SetDisplaySize.
void WindowDisplay::SetZoom(uint16_t z) {
    zoomWord_ = z;
    // Before SetDisplaySize, because the bars are laid out by these flags: while stretching is on
    // none are shown.
    viewFlags_ &= uint16_t(~(kViewZoomToWindow | kViewFromMaximised));
    // Without a bitmap only the zoom is stored; UpdateDisplay sets the size once there is one.
    if (dib_) window_.Display().SetDisplaySize();
    if (!window_.SectionOps().Active()) window_.SectionOps().SetZoomMode(0);
    window_.UpdateTitle();
    if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
}

void WindowDisplay::ZoomBy(int32_t step) {
    uint16_t z = zoomWord_;
    if (window_.Display().StepZoom(step, z)) window_.Display().SetZoom(z);
}

// f is how many times the picture exceeds the room; a value that is not above 0 has it worked out
// from the MDI area. The zoom then moves along the ladder to a step not above 256 / f. For 3000 x
// 2000 in 1000 x 800, f is 3 and the target 85.3, so from 256 it goes down 192, 160, 128, 96 to
// 80.
void WindowDisplay::ZoomToFit(double f) {
    if (!(f > 0)) {
        QMdiArea* area = window_.Client() ? window_.Client()->Area() : nullptr;
        if (!area) return;
        const QSize room = area->viewport()->size();
        int32_t w = 0, h = 0;
        // The bitmap comes first because it may show only a section; the source's size serves
        // while there is none.
        if (dib_) {
            w = dib_->Width();
            h = dib_->Height();
        } else if (!window_.Display().ShownSize(w, h)) {
            return;
        }
        if (room.width() <= 0 || room.height() <= 0) return;
        f = std::max(double(w) / room.width(), double(h) / room.height());
    }
    if (!(f > 0)) return;
    uint16_t z = zoomWord_;
    const double target = 256.0 / f;
    // Climbs to 100 % at most, so a small picture is not enlarged. The climb may pass the target
    // by one step, which the loop below takes back.
    while (z < target && z < 256)
        if (!window_.Display().StepZoom(1, z)) break;
    while (target < z)
        if (!window_.Display().StepZoom(-1, z)) break;
    if (z != zoomWord_) window_.Display().SetZoom(z);
    // After SetZoom, which sets the mode to 0.
    if (!window_.SectionOps().Active()) window_.SectionOps().SetZoomMode(1);
}

// Stretching to the window and fitting the frame exclude each other. Toggling one on switches the
// other off; without toggle both are replaced by what `value` holds, while its other bits are only
// added. Layout and repaint are left to the caller.
void WindowDisplay::SetViewFlags(uint16_t value, bool toggle) {
    uint16_t flags = viewFlags_;
    if (toggle) {
        flags ^= value;
        if ((value & kViewZoomToWindow) && (flags & kViewZoomToWindow)) flags &= ~kViewFitFrame;
        if ((value & kViewFitFrame) && (flags & kViewFitFrame)) flags &= ~kViewZoomToWindow;
    } else {
        flags = uint16_t((flags | value) & ~(kViewZoomToWindow | kViewFitFrame)) |
                (value & (kViewZoomToWindow | kViewFitFrame));
    }
    // The mode is now set explicitly, so Resized must not undo it when the frame leaves the
    // maximised state.
    viewFlags_ = uint16_t(flags & ~kViewFromMaximised);
}

void WindowDisplay::CmFitMode(win::UINT id) {
    SetViewFlags(id == CM_BV_ZOOMTOWINDOW ? kViewZoomToWindow : kViewFitFrame, true);
    window_.Display().FitWindow(1);
    doc_.MarkModified();
    window_.UpdateTitle();
}

void WindowDisplay::CeFitMode(win::CommandEnabler& ce) {
    const uint16_t bit = ce.id == CM_BV_ZOOMTOWINDOW ? kViewZoomToWindow : kViewFitFrame;
    ce.SetCheck((viewFlags_ & bit) ? 1 : 0);
}

// The pop-up menus open over the view, whose commands they then send.
void WindowDisplay::CmPopupMenu(win::UINT id) {
    PopupMenuCommand(window_.AsWindow(), int32_t(id));
}

// Choosing the plane that is already shown alone brings all three back.
void WindowDisplay::CmColorPlane(win::UINT id) {
    const uint16_t all = kProcBackgroundAll;
    uint16_t planes = doc_.Settings().procFlags & all;
    if (id == CM_BV_PLANE_ALL) {
        planes = all;
    } else {
        // The plane ids follow CM_BV_PLANE_ALL in the order of the flag bits, so the second id
        // after it shifts the red bit by 1. Ids and bits have to keep the same order.
        const uint16_t bit = uint16_t(kProcBackgroundRed << (id - CM_BV_PLANE_ALL - 1));
        planes = planes == bit ? all : bit;
    }
    doc_.Settings().procFlags = uint16_t((doc_.Settings().procFlags & ~all) | planes);
    window_.Redraw(true);
    doc_.MarkModified();
}

void WindowDisplay::CePlane(win::CommandEnabler& ce) {
    const uint16_t planes = doc_.Settings().procFlags & kProcBackgroundAll;
    if (ce.id == CM_BV_PLANE_ALL) {
        ce.SetCheck(planes == kProcBackgroundAll ? 1 : 0);
    } else {
        const uint16_t bit = uint16_t(kProcBackgroundRed << (ce.id - CM_BV_PLANE_ALL - 1));
        // No single plane is checked while all are shown; the entry for all has the check then.
        ce.SetCheck((planes & bit) && planes != kProcBackgroundAll ? 1 : 0);
    }
}

void WindowDisplay::CeDisplayPresent(win::CommandEnabler& ce) {
    ce.Enable(dib_ != nullptr);
}

// The cases follow the order of the 16 ids: a line, ten lines, a page, the ends. The first two
// groups run up, down, left, right, the last two left, right, up, down. ScrollTo cuts the result
// to the range.
void WindowDisplay::CmScroll(win::UINT id) {
    int32_t cw = 0, ch = 0;
    window_.Display().ClientSize(cw, ch);
    int32_t dx = 0, dy = 0;
    const int32_t k = int32_t(id) - CM_BV_SCROLL_FIRST;
    switch (k) {
    case 0:
        dy = -lineY_;
        break;
    case 1:
        dy = lineY_;
        break;
    case 2:
        dx = -lineX_;
        break;
    case 3:
        dx = lineX_;
        break;
    case 4:
        dy = -10 * lineY_;
        break;
    case 5:
        dy = 10 * lineY_;
        break;
    case 6:
        dx = -10 * lineX_;
        break;
    case 7:
        dx = 10 * lineX_;
        break;
    case 8:
        dx = -cw;
        break;
    case 9:
        dx = cw;
        break;
    case 10:
        dy = -ch;
        break;
    case 11:
        dy = ch;
        break;
    case 12:
        // Far beyond any range, so that the clamping lands on the first or last position.
        dx = -2147483647;
        break;
    case 13:
        dx = 2147483647;
        break;
    case 14:
        dy = -2147483647;
        break;
    case 15:
        dy = 2147483647;
        break;
    default:
        return;
    }
    // Added in 64 bits, as the jumps to the ends would overflow 32 bits when the position is not
    // 0.
    const int64_t x = std::clamp<int64_t>(int64_t{scrollX_} + dx, 0, INT32_MAX);
    const int64_t y = std::clamp<int64_t>(int64_t{scrollY_} + dy, 0, INT32_MAX);
    window_.Display().ScrollTo(int32_t(x), int32_t(y));
}

win::LRESULT BitmapView::EvSize(win::WPARAM type, win::LPARAM) {
    DefaultProcessing();
    // A minimised window keeps its modes and scroll position; handling its tiny size would switch
    // the frame fitting off.
    if (type == win::SIZE_MINIMIZED) return 0;
    Display().Resized(type == win::SIZE_MAXIMIZED);
    if (IsCreated()) Invalidate(false);
    return 0;
}

// Decides what a new size means for the modes. Until a paint clears kViewFitPending, size changes
// leave the modes alone; later ones count as the user's, unless they come from FitWindow itself.
void WindowDisplay::Resized(bool maximised) {
    if (viewFlags_ & kViewFitPending) {
        FitWindow(0);
    } else if (!fitting_) {
        if (!(viewFlags_ & kViewZoomToWindow)) {
            // The user resized the frame: it no longer follows the image.
            viewFlags_ &= ~kViewFitFrame;
        } else if ((viewFlags_ & kViewFromMaximised) && !maximised) {
            // Stretching that is marked as coming from the maximised state ends once the frame is
            // no longer maximised, and the frame fitting returns if it was marked for that.
            const bool restore = viewFlags_ & kViewRestoreFit;
            viewFlags_ &= ~(kViewZoomToWindow | kViewFromMaximised | kViewRestoreFit);
            if (restore) viewFlags_ |= kViewFitFrame;
        }
        FitWindow(0);
    }
    // FitWindow returns early without a bitmap or when nested, so the bars are placed here for the
    // new size in those cases too.
    LayoutScrollBars();
}

// The high word of wParam is the signed wheel movement, the low word the keys held. With Ctrl each
// event is one zoom step, however large the movement; otherwise it scrolls three lines, or thirty
// with Shift.
win::LRESULT WindowDisplay::EvMouseWheel(win::WPARAM wParam, win::LPARAM) {
    const auto keys = win::LOWORD(uintptr_t(wParam));
    const auto delta = int16_t(win::HIWORD(uintptr_t(wParam)));
    if (keys & win::MK_CONTROL) {
        window_.Display().ZoomBy(delta > 0 ? 1 : -1);
        return 0;
    }
    // With Alt held the wheel scrolls sideways.
    if (win::GetKeyState(win::VK_MENU) < 0) return EvMouseHWheel(wParam, 0);
    int32_t step = window_.Display().ScrollBarStep(true) * 3;
    if (keys & win::MK_SHIFT) step *= 10;
    window_.Display().ScrollTo(window_.Display().ScrollX(),
                               window_.Display().ScrollY() - (delta > 0 ? step : -step));
    return 0;
}

// Also reached from the vertical wheel with Alt held. A positive movement goes right, whereas in
// EvMouseWheel a positive one goes up.
win::LRESULT WindowDisplay::EvMouseHWheel(win::WPARAM wParam, win::LPARAM) {
    const auto keys = win::LOWORD(uintptr_t(wParam));
    const auto delta = int16_t(win::HIWORD(uintptr_t(wParam)));
    int32_t step = window_.Display().ScrollBarStep(false) * 3;
    if (keys & win::MK_SHIFT) step *= 10;
    window_.Display().ScrollTo(window_.Display().ScrollX() + (delta > 0 ? step : -step),
                               window_.Display().ScrollY());
    return 0;
}

WindowDisplay::WindowDisplay(ImageWindow& view) : WindowPart(view) {}
WindowDisplay::~WindowDisplay() = default;

int32_t WindowDisplay::ScrollBarStep(bool vertical) const {
    const QScrollBar* bar = vertical ? vBar_ : hBar_;
    return bar ? bar->singleStep() : 1;
}

void BitmapView::Paint(QWidget* target, const QRect& update) {
    Display().Paint(target, update);
}

// Brings the bitmap up to date first, since that can change the display size and the bars that the
// client size depends on. Then it draws the visible part, averaged when zoomed out and scaled by
// the painter otherwise, the margins, and the outlines on top.
void WindowDisplay::Paint(QWidget* target, const QRect& update) {
    window_.Display().UpdateDisplay();
    QPainter painter(target);
    int32_t cw = 0, ch = 0;
    window_.Display().ClientSize(cw, ch);
    const QRect client(0, 0, cw, ch);
    const QRect area = update.intersected(client);
    if (!dib_) {
        painter.fillRect(area, kBackground);
        viewFlags_ &= ~kViewFitPending;
        return;
    }
    const int32_t w = dib_->Width(), h = dib_->Height();
    int32_t dw = displayW_, dh = displayH_;
    if (viewFlags_ & kViewZoomToWindow) {
        // A stretched picture fills the client exactly, so there is nothing to scroll.
        scrollX_ = scrollY_ = 0;
        dw = cw;
        dh = ch;
    }
    // Stored in members because ImageRectToScreen works with the scales of the last paint; the
    // outlines below rely on them.
    window_.Display().DisplayScaleFor(w, h, scaleX_, scaleY_);
    const double sx = scaleX_, sy = scaleY_;
    // The image columns and rows (counted from the top) under the update area,
    // widened by one pixel so that partial pixels are drawn whole.
    const int32_t x0 = std::max(0, int32_t(std::floor((area.left() + scrollX_) / sx)) - 1);
    // QRect::right is the last pixel inside, hence the + 1. At scale 2, scrolled by 10, screen
    // columns 0 to 99 need image columns 4 up to, but not including, 56.
    const int32_t x1 = std::min(w, int32_t(std::ceil((area.right() + 1 + scrollX_) / sx)) + 1);
    const int32_t t0 = std::max(0, int32_t(std::floor((area.top() + scrollY_) / sy)) - 1);
    const int32_t t1 = std::min(h, int32_t(std::ceil((area.bottom() + 1 + scrollY_) / sy)) + 1);
    painter.setClipRect(area);
    // One shrunk direction is enough to take the averaging path, which also happens when a
    // stretched picture is enlarged in the other.
    if ((sx < 1 || sy < 1) && x1 > x0 && t1 > t0) {
        // Zoomed out: each screen pixel is the mean of up to 4 x 4 image pixels
        // spread over the pixels it covers, computed for the visible screen area
        // only (halftone stretching without touching every image pixel).
        const int32_t left = std::max(area.left(), -scrollX_);
        const int32_t top = std::max(area.top(), -scrollY_);
        const int32_t right = std::min(area.right() + 1, dw - scrollX_);
        const int32_t bottom = std::min(area.bottom() + 1, dh - scrollY_);
        if (right > left && bottom > top) {
            QImage part(right - left, bottom - top, QImage::Format_RGB32);
            // Screen rows in bands on all cores; each writes its own lines.
            uchar* const bits = part.bits();
            // The pointer and line length are fetched before the bands start: QImage::bits may
            // detach the image, which must not happen on several threads.
            const qsizetype lineBytes = part.bytesPerLine();
            ParallelLines(bottom - top, 16, [&](int64_t first, int64_t last) {
                for (int32_t py = top + int32_t(first); py < top + int32_t(last); ++py) {
                    const int32_t r0 = std::min(h - 1, int32_t((py + scrollY_) / sy));
                    // At least one row is taken, so n is never 0 in the division below. At scale
                    // 0.25 screen row 10 covers image rows 40 to 43.
                    const int32_t r1 = std::clamp(int32_t((py + 1 + scrollY_) / sy), r0 + 1, h);
                    // A quarter of the covered rows, at least 1: a span of 8 is read at every
                    // second row, 4 in all.
                    const int32_t rs = std::max(1, (r1 - r0) / 4);
                    auto* out = reinterpret_cast<QRgb*>(bits + (py - top) * lineBytes);
                    for (int32_t px = left; px < right; ++px) {
                        const int32_t c0 = std::min(w - 1, int32_t((px + scrollX_) / sx));
                        const int32_t c1 = std::clamp(int32_t((px + 1 + scrollX_) / sx), c0 + 1, w);
                        const int32_t cs = std::max(1, (c1 - c0) / 4);
                        uint32_t sum[3] = {0, 0, 0};
                        uint32_t n = 0;
                        for (int32_t r = r0; r < r1; r += rs) {
                            const auto* row =
                                reinterpret_cast<const uint8_t*>(dib_->Row(h - 1 - r));
                            for (int32_t c = c0; c < c1; c += cs, ++n) {
                                // The bitmap stores blue, green, red, so the third byte goes into
                                // the red sum.
                                sum[0] += row[3 * c + 2];
                                sum[1] += row[3 * c + 1];
                                sum[2] += row[3 * c];
                            }
                        }
                        *out++ = qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
                    }
                }
            });
            painter.drawImage(QPoint(left, top), part);
        }
    } else if (x1 > x0 && t1 > t0) {
        // Only the visible part is converted; the bitmap's rows run from the bottom.
        QImage part(x1 - x0, t1 - t0, QImage::Format_RGB32);
        for (int32_t t = t0; t < t1; ++t) {
            const auto* in = reinterpret_cast<const uint8_t*>(dib_->Row(h - 1 - t)) + 3 * x0;
            auto* out = reinterpret_cast<QRgb*>(part.scanLine(t - t0));
            for (int32_t x = x0; x < x1; ++x, in += 3)
                *out++ = qRgb(in[2], in[1], in[0]);
        }
        // The place is fractional because the part starts at a whole image pixel, which may lie
        // partly outside the update area; the clip rectangle cuts off the excess.
        const QRectF place(x0 * sx - scrollX_, t0 * sy - scrollY_, (x1 - x0) * sx, (t1 - t0) * sy);
        painter.drawImage(place, part);
    }
    // The margins beyond the display size.
    const int32_t right = dw - scrollX_, bottom = dh - scrollY_;
    if (right < cw) painter.fillRect(QRect(right, 0, cw - right, ch), kBackground);
    // Only up to the right margin, which has already been filled over the full height.
    if (bottom < ch)
        painter.fillRect(QRect(0, bottom, std::min(right, cw), ch - bottom), kBackground);
    window_.Display().PaintOutlines(painter);
    // From the first paint on, a resized frame counts as the user's doing in Resized.
    viewFlags_ &= ~kViewFitPending;
}

// Image rows count from the bottom, screen rows from the top, so the rectangle is flipped within
// the display height. Uses the scales stored by Paint; without a bitmap the result is an empty
// rectangle.
QRect WindowDisplay::ImageRectToScreen(const ImageRect& r) const {
    int32_t iw = 0, ih = 0;
    if (!dib_) return {};
    iw = dib_->Width();
    ih = dib_->Height();
    int64_t x = r.x.start, y = r.y.start;
    // A count of 0xFFFFFFFF means everything from the start to the edge of the bitmap.
    int64_t cw = r.x.count == 0xFFFFFFFF ? iw - x : r.x.count;
    int64_t chh = r.y.count == 0xFFFFFFFF ? ih - y : r.y.count;
    // The bitmap then holds only the active section, so positions are taken relative to its start.
    if (window_.SectionOps().Active() && !window_.SectionOps().Active()->IsWhole()) {
        x -= window_.SectionOps().Active()->x.start;
        y -= window_.SectionOps().Active()->y.start;
    }
    // Screen positions of a rectangle far beyond the picture stay far beyond the
    // window, within what the painter's integers hold.
    const auto screen = [](double v) {
        return int32_t(std::clamp(std::floor(v), -double(1 << 28), double(1 << 28)));
    };
    const int32_t dh = (viewFlags_ & kViewZoomToWindow) ? screen(ih * scaleY_) : displayH_;
    const int32_t left = screen(double(x) * scaleX_) - scrollX_;
    // Unscaled and unscrolled, with a display height of 100, rows 10 to 29 give bottom 89 and top
    // 69; the rectangle then spans screen rows 70 to 89.
    const int32_t bottom = dh - screen(double(y) * scaleY_) - scrollY_ - 1;
    const int32_t top = bottom - screen(double(chh) * scaleY_);
    // QRect built from two points includes both corners, hence the + 1 at the top and the - 1 at
    // the right.
    return QRect(QPoint(left, top + 1), QPoint(left + screen(double(cw) * scaleX_) - 1, bottom));
}

void WindowDisplay::PaintOutlines(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!(viewFlags_ & kViewSectionOutlinesHidden)) {
        static const QColor kColours[3] = {QColor(255, 255, 0), QColor(0, 255, 255),
                                           QColor(255, 0, 255)};
        for (int32_t i = 0; i < 3; ++i) {
            const ImageRect* r = window_.SectionOps().GetSection(i);
            // The active section is not outlined, as the picture already shows just its area;
            // sections that restrict nothing are left out too.
            if (!r || r == window_.SectionOps().Active() ||
                !window_.SectionOps().SectionRestricts(r))
                continue;
            painter.setPen(QPen(kColours[i], 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(ImageRectToScreen(*r));
        }
    }
    // Drawn last, over the outlines, and also when those are hidden.
    window_.Mouse().PaintBand(painter);
}
