// The mouse in an image window: coordinates and pixel values in the status bar,
// the pixel information, drags that define sections with their rubber band, and
// the tools that serve the next click or drag.
#include "core/arrays/arry.h"
#include "core/arrays/arry_cursor.h"
#include "image/calib/correction/corr_iter.h"
#include "image/calib/pixels/dib.h"
#include "image/calib/pixels/image_array_ops.h"
#include "image/calib/settings/image_settings.h"
#include "image/geometry/region_list.h"
#include "image/calib/masters/master_frame.h"
#include "image/window/raw_dark.h"
#include "image/window/stack_correction.h"
#include "image/window/bitmap_frame.h"
#include "image/window/document/image_document.h"
#include "image/window/window_services.h"
#include "image/window/window_part.h"
#include "platform/qt/window.h"
#include "image/window/master_operations.h"
#include "image/window/mouse/window_mouse.h"
#include "image/window/display_operations.h"
#include "image/window/window_settings.h"
#include "image/window/mouse/mouse_tools.h"
#include "platform/base/clipboard.h"
#include "platform/qt/qtext.h"
#include "plotwin/pointer_report.h"
#include "uikit/dialogs/hdialog.h"
#include "uikit/dialogs/message_boxes.h"
#include "image/window/mouse/window_sections.h"
#include "image/window/window_part.h"
#include "image/window/image_window_codes.h"
#include "uikit/dialogs/window_messages.h"

#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ShowDefaultStatus chooses between these two by bit 0 of PixelInfoMode: the first when the bit is
// set and Shift calls the pixel information up, the second when it is clear and Shift hides it.
const char* const kPixelHintShift = "X : Y (R,G,B, W)  |  Rohdaten mit Cntl  |  Shift: Pixelinfo";
const char* const kPixelHintOff = "X : Y (R,G,B, W)  |  Rohdaten mit Cntl  |  Shift: Pixelinfo aus";
const char* const kDragHint =
    "Bearbeitungs- und Ansichtsbereich markieren (Cntl: Ausschnitt 2, Shift: Ausschnitt 3)";

// Only the section tools write into the buffer; the other hints are literals. The result may point
// into the buffer, so the caller must keep it alive while the text is used. A null result makes
// ShowDefaultStatus fall back to the idle hint.
const char* ToolHint(int32_t tool, char* buffer, size_t size) {
    // Tools 0 to 2 are the section indices themselves, while the user counts from one: tool 1
    // reads "Ausschnitt 2".
    if (tool >= 0 && tool <= 2) {
        std::snprintf(buffer, size, "Ausschnitt %d definieren (löschen mit Strg-Klick)", tool + 1);
        return buffer;
    }
    switch (tool) {
    case 34:
        return "Klicken, um Pixel-Info zu kopieren";
    case kToolPeakFit:
    case kToolPeakReflex:
    case kToolPeakReflexNext:
    case kToolPeakScatter:
    case kToolPeakScatterNext:
        return "Einen Peak oder einen Bereich um einen Peak markieren";
    case kToolBrushRect:
        return "Einen Bereich markieren, um darin den Untergrund zu entfernen, Pinsel mit Strg "
               "aktivieren";
    case kToolBrushPaint:
        return "Den Untergrund mit einem Pinsel entfernen";
    case kToolBloomingSource:
    case kToolBloomingRepeat:
        return "Eine Blooming-Quelle markieren";
    case 200:
        return "Einen Bereich markieren";
    case 201:
        return "Bereiche markieren, die in die Bereichsliste aufgenommen werden";
    default:
        return nullptr;
    }
}

// The edges of a frame (client rectangle, inclusive) near a point: 1 the left
// edge, 5 the right one when it is nearer; 2 the top edge, 10 the bottom one when
// it is nearer; each within 3 pixels, along the edge widened by the tolerance.
int32_t EdgeHitBits(const QRect& r, int32_t x, int32_t y, int32_t tolerance) {
    int32_t bits = 0;
    // The right edge is moved one pixel out and the top one pixel up, because DragToImageRect
    // takes the size as the difference of the corners. An inclusive rectangle of 10..29 by 11..30
    // gives the edges 10, 30 and 10, 30, hence 20 by 20.
    const int32_t left = r.left(), right = r.right() + 1;
    const int32_t top = r.top() - 1, bottom = r.bottom();
    if (y >= top - tolerance && y <= bottom + tolerance) {
        const int32_t dl = std::abs(x - left), dr = std::abs(x - right);
        // Bit 1 says that a vertical edge was hit and bit 4 that it is the right one. At equal
        // distance the left edge wins. With the top and bottom bits added, the corners are 3
        // left-top, 7 right-top, 11 left-bottom and 15 right-bottom.
        if (dl <= 3 || dr <= 3) bits |= dr < dl ? 5 : 1;
    }
    if (x >= left - tolerance && x <= right + tolerance) {
        const int32_t dt = std::abs(y - top), db = std::abs(y - bottom);
        if (dt <= 3 || db <= 3) bits |= db < dt ? 10 : 2;
    }
    return bits;
}

// "Ausschnitt wählen:": the three sections as buttons, and the box that clears
// the chosen one instead.
constexpr int kSectionChoiceDialog = 19275;
// The ids have to stay consecutive, because CmSection turns the distance from the first button
// into the section index.
constexpr int kFirstSectionButton = 19276, kLastSectionButton = 19278;
constexpr int kClearSectionBox = 19279;
// The dialog's result for the first section; Cancel ends with IDCANCEL.
constexpr int kChoiceResult = 100;

class SectionChoiceDialog : public HDialog {
public:
    explicit SectionChoiceDialog(win::Window* parent)
        : HDialog(parent, HDialogDef{7674, kSectionChoiceDialog, nullptr, nullptr}) {}
    bool clear = false;
    VQ_DECLARE_RESPONSE_TABLE(SectionChoiceDialog);

private:
    // One handler serves the three buttons. It closes the dialog with 100, 101 or 102, from which
    // DragSection takes kChoiceResult off again to get the section index.
    void CmSection(win::UINT id) {
        // The box is read before Destroy, while the control still exists, and is kept in the
        // public member for the caller.
        clear = IsDlgButtonChecked(kClearSectionBox) != 0;
        Destroy(kChoiceResult + int(id) - kFirstSectionButton);
    }
};

VQ_DEFINE_RESPONSE_TABLE(SectionChoiceDialog, HDialog,
                         win::OnCommandRange<&SectionChoiceDialog::CmSection>(kFirstSectionButton,
                                                                              kLastSectionButton))

} // namespace

// The flat's factor table of the pixel information, built once and kept while
// the flat's pixels (its view included) and the cutoff stay.
struct PixelCalibrationProbe {
    // The address of the flat's first pixel serves as a key for comparison and owns nothing;
    // together with size, cutoff and part it decides whether the table still fits.
    const char* flatFirst = nullptr;
    int32_t flatWidth = 0;
    int32_t flatHeight = 0;
    uint32_t flatCutoff = 0;
    ArrRect flatPart{}; // the part the table was built over (all zero: the whole flat)
    // Multiplication factors, indexed directly by a sample of the flat.
    std::vector<float> flatTable;
};

namespace {

// The coordinates are signed: a drag that leaves the window on the left or at the top gives
// negative values, which the clamping further on relies on.
int32_t PointX(win::LPARAM p) {
    return win::GET_X_LPARAM(p);
}
int32_t PointY(win::LPARAM p) {
    return win::GET_Y_LPARAM(p);
}

// The length is cut to a whole number, and zero or a negative value gives 0. Callers pass a sum of
// squares formed in 64 bits, so long sides do not overflow: 30 and 40 give 50.
int32_t IntSqrt(int64_t v) {
    return v > 0 ? int32_t(std::sqrt(double(v))) : 0;
}

} // namespace

// Draws the band between the drag's two corners, which are sorted first because the mouse may move
// in either direction from the start. Whether there is a band at all is decided by bandShown_
// alone.
void WindowMouse::PaintBand(QPainter& painter) const {
    if (!bandShown_) return;
    // Combining white with the picture by exclusive-or inverts the pixels underneath, so the line
    // shows on dark and on bright parts.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(std::min(startX_, endX_), std::min(startY_, endY_)),
                           QPoint(std::max(startX_, endX_), std::max(startY_, endY_))));
    // Put back so that whatever is painted next with the same painter is not inverted too.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// One static value shared by all image windows. It is handed out by reference so that
// CmPixelInfoShift can flip it in place; bit 0 is the one tested here.
int32_t& WindowMouse::PixelInfoMode() {
    static int32_t mode = 0;
    return mode;
}

// A null text stands for the idle hint, which depends on the pixel information mode at the time of
// the call. Without a frame nothing is shown.
void WindowMouse::ShowDefaultStatus(const char* text) {
    if (!text) text = (WindowMouse::PixelInfoMode() & 1) ? kPixelHintShift : kPixelHintOff;
    if (window_.Frame()) window_.Frame()->SetStatusText(text);
}

// Arms the tool for the next click or drag. A negative number is ignored and leaves the present
// tool in force, so a tool is taken back with ResetMouseTool and not from here.
void WindowMouse::SetMouseTool(int32_t tool) {
    if (tool < 0) return;
    char buffer[96];
    window_.Mouse().ShowDefaultStatus(ToolHint(tool, buffer, sizeof buffer));
    // toolCursor_ records that the cross belongs to a tool. While it is set, the hover and drag
    // code leaves the cursor alone, and a change from one tool to another does not set it again.
    if (!toolCursor_ && window_.AsWindow().Widget()) {
        window_.AsWindow().Widget()->setCursor(Qt::CrossCursor);
        toolCursor_ = true;
    }
    mouseTool_ = tool;
}

// Returns whether a tool was armed, which CmEscape uses to decide if the key press has been used
// up.
bool WindowMouse::ResetMouseTool() {
    // The hint is restored even when no tool is armed, because a cancelled drag without a tool has
    // left the drag hint in the status bar.
    window_.Mouse().ShowDefaultStatus(nullptr);
    if (mouseTool_ == kToolNone) return false;
    if (toolCursor_ && window_.AsWindow().Widget()) window_.AsWindow().Widget()->unsetCursor();
    toolCursor_ = false;
    mouseTool_ = kToolNone;
    return true;
}

// Ends the drag's state and tells whether one was running. The band is not touched: callers clear
// bandShown_ themselves and ask for a repaint.
bool WindowMouse::EndDrag() {
    if (!dragging_) return false;
    dragging_ = false;
    // Without a tool, the cross was set by the button press and goes with the drag; with a tool it
    // stays until ResetMouseTool.
    if (!toolCursor_ && window_.AsWindow().Widget()) window_.AsWindow().Widget()->unsetCursor();
    return true;
}

// Nothing is drawn here. The repaint lets PaintBand show the band at its new corners, or leave it
// out when bandShown_ is false, so the same call also removes it.
void WindowMouse::DrawRubberBand() {
    if (window_.AsWindow().IsCreated()) window_.Invalidate(false);
}

// Escape takes back one thing per press: a running drag together with its tool, otherwise the
// armed tool, and only when there was neither does it go on to the zoom.
void WindowMouse::CmEscape() {
    const bool band = bandShown_;
    // Cleared before the repaint is asked for, so that the band is gone from the next picture.
    bandShown_ = false;
    if (band) DrawRubberBand();
    if (window_.Mouse().EndDrag()) {
        window_.Mouse().ResetMouseTool();
        return;
    }
    if (window_.Mouse().ResetMouseTool()) return;
    window_.DisplayOps().ZoomBy(0);
}

// The command ids of the section tools run in step with the tool numbers: the first gives tool 0,
// the one after it tool 1.
void WindowMouse::CmSectionTool(win::UINT id) {
    window_.Mouse().SetMouseTool(int32_t(id) - CM_BV_SECTIONTOOL_1);
}

void WindowMouse::CeListSectionTool(win::CommandEnabler& ce) {
    ce.Enable(doc_.HasListEntries());
}

// The exclusive-or flips bit 0 and keeps the other bits; the new mode is saved at once.
void WindowMouse::CmPixelInfoShift() {
    WindowMouse::PixelInfoMode() ^= 1;
    SaveImageWindowSettings(view_, kSavePixelInfo);
}

void WindowMouse::CePixelInfoShift(win::CommandEnabler& ce) {
    ce.SetCheck((WindowMouse::PixelInfoMode() & 1) ? 1 : 0);
}

// Turns a client position into a pixel of the displayed picture, with rows counted from the top.
// At scale 2 with a scroll of 100, position 51 becomes 151 and then pixel 75. An active section's
// offset is not included; callers add it where they need the place in the whole image.
void WindowMouse::ClientToImage(int32_t px, int32_t py, int32_t& x, int32_t& y) const {
    const DisplayOperations& display = window_.DisplayOps();
    const int32_t dw = display.GetDib() && (display.Flags() & kViewZoomToWindow)
                           ? int32_t(display.GetDib()->Width() * display.ScaleX())
                           : display.DisplayWidth();
    const int32_t dh = display.GetDib() && (display.Flags() & kViewZoomToWindow)
                           ? int32_t(display.GetDib()->Height() * display.ScaleY())
                           : display.DisplayHeight();
    // A position beside the picture lands on its border pixel. The upper bound is held at 0 or
    // more because std::clamp needs bounds in order, even when the display has no extent.
    const int64_t sx = std::clamp<int64_t>(int64_t{px} + display.ScrollX(), 0, std::max(dw - 1, 0));
    const int64_t sy = std::clamp<int64_t>(int64_t{py} + display.ScrollY(), 0, std::max(dh - 1, 0));
    x = display.ScaleX() != 1.0 ? int32_t(std::floor(sx / display.ScaleX())) : int32_t(sx);
    y = display.ScaleY() != 1.0 ? int32_t(std::floor(sy / display.ScaleY())) : int32_t(sy);
}

// Fetches the undisplayed value at an array position with rows from the bottom, as red, green,
// blue and weight. Positions outside the image and element layouts it cannot read give false, and
// the words are then left as they were.
bool WindowMouse::PixelWords(int32_t x, int32_t y, uint16_t words[4]) const {
    // A grey frame held as its plane answers with the record its sample stands
    // for, without the records of the whole frame being made.
    if (const Arry* plane = doc_.LoadedPlane()) {
        CompactPlaneHeader header;
        if (!IsCompactPlane(*plane, &header) || x < 0 || y < 0 || x >= header.width ||
            y >= header.height)
            return false;
        const dRGB16 pixel = FramePixelAt(*plane, x, y);
        std::memcpy(words, &pixel, sizeof pixel);
        return true;
    }
    const Arry* image = doc_.GetSourceArray();
    if (!image || image->NumDims() != 2 || x < 0 || y < 0 || x >= image->DimSize(0) ||
        y >= image->DimSize(1))
        return false;
    const auto* p = static_cast<const char*>(image->Array2DElementPtr(x, y));
    if (!p) return false;
    double v = 0;
    // An element of four 16-bit words and one of a double both take 8 bytes, so the size cannot
    // tell them apart and the format has to. For a loaded image, bit 0 of the override also
    // selects the words.
    const int32_t code = doc_.Settings().format & kFormatDataMask;
    const bool sixteen =
        doc_.HasLoadedImage() ? (doc_.FormatOverride() & 1) || code == 1 : code == 1;
    if (image->ElemSize() == 8 && sixteen) {
        std::memcpy(words, p, 8);
        return true;
    }
    if (image->ElemSize() == 8)
        std::memcpy(&v, p, 8);
    else
        return false;
    // Here the double is a grey value scaled by 256 and capped: 1.5 gives 384 in all three words,
    // 300 gives 65535, and negative values give 0.
    if (code == 2) {
        const double g = v * 256.0;
        words[0] = words[1] = words[2] = g >= 65535.0 ? 65535 : g > 0 ? uint16_t(g) : 0;
    } else {
        // Otherwise the double holds a packed colour with red in the lowest byte. Each byte moves
        // to the upper half of its word, so the value 255 gives 0xFF00, 0, 0.
        const auto packed = uint32_t(int64_t(v));
        words[0] = uint16_t((packed & 0xFF) << 8);
        words[1] = uint16_t(((packed >> 8) & 0xFF) << 8);
        words[2] = uint16_t(((packed >> 16) & 0xFF) << 8);
    }
    // Neither of these two forms carries a weight, and the tag in the fourth word says so.
    words[3] = kNoWeightTag;
    return true;
}

// Turns the drag's screen corners into a rectangle of the whole image, with rows from the bottom.
// The result is false when the rectangle had to be cut to fit; the rectangle is filled in either
// way.
bool WindowMouse::DragToImageRect(ImageRect& out) const {
    const DisplayOperations& display = window_.DisplayOps();
    const int32_t dh = display.GetDib() && (display.Flags() & kViewZoomToWindow)
                           ? int32_t(display.GetDib()->Height() * display.ScaleY())
                           : display.DisplayHeight();
    double a = (display.ScrollX() + startX_) / display.ScaleX(),
           b = (display.ScrollX() + endX_) / display.ScaleX();
    if (a > b) std::swap(a, b);
    // The screen counts rows downwards and the image upwards, so y is mirrored. With a height of
    // 100, no scroll and scale 1, rows 10 and 30 become 89 and 69; after the swap the rectangle
    // starts at 69.
    double c = (dh - display.ScrollY() - startY_ - 1) / display.ScaleY(),
           d = (dh - display.ScrollY() - endY_ - 1) / display.ScaleY();
    if (c > d) std::swap(c, d);
    // The size is the difference of the two pixel positions, without adding one: a drag from 10 to
    // 30 covers 20 columns.
    int64_t x = int64_t(std::floor(a)), w = int64_t(std::floor(b)) - x;
    int64_t y = int64_t(std::floor(c)), h = int64_t(std::floor(d)) - y;
    // With a restricting section active, the display begins at that section's corner. Its start
    // counts rows from the bottom too, so a plain addition leads to the whole image.
    if (window_.Sections().Active() &&
        window_.Sections().SectionRestricts(window_.Sections().Active())) {
        x += window_.Sections().Active()->x.start;
        y += window_.Sections().Active()->y.start;
    }
    int32_t iw = 0, ih = 0;
    bool clamped = false;
    if (display.ShownSize(iw, ih)) {
        // Cuts start and count to the axis. With an extent of 100, start -5 and count 20 become 0
        // and 15, while start 120 and count 10 become 99 and 1.
        const auto clampAxis = [&clamped](int64_t& s, int64_t& n, int64_t extent) {
            if (s < 0) {
                n += s;
                s = 0;
                clamped = true;
            }
            if (s >= extent) {
                s = extent - 1;
                clamped = true;
            }
            if (s + n > extent) {
                n = extent - s;
                clamped = true;
            }
            // A mere click has count 0, and a rectangle wholly left of the image ends up negative.
            // Raising both to 1 gives the peak tools, which also run on a click, at least one
            // pixel.
            n = std::max<int64_t>(n, 1);
        };
        clampAxis(x, w, iw);
        clampAxis(y, h, ih);
    }
    out.x = AxisRange{uint32_t(x), uint32_t(w), 1};
    out.y = AxisRange{uint32_t(y), uint32_t(h), 1};
    return !clamped;
}

// Composes the text into pixelInfo_, from which the tooltip and the clipboard copy are both
// served. x and y are positions in the display with rows from the top.
void WindowMouse::BuildPixelInfo(int32_t x, int32_t y, bool dragging) {
    const DisplayOperations& screen = window_.DisplayOps();
    char piece[128];
    std::string text;
    std::snprintf(piece, sizeof piece, "Pixel %d, %d", x, y);
    text = piece;
    if (window_.Sections().Active() &&
        window_.Sections().SectionRestricts(window_.Sections().Active())) {
        int32_t iw = 0, ih = 0;
        screen.ShownSize(iw, ih);
        // In brackets follows the place in the whole image, still with rows from the top. In an
        // image 1000 high with a section that starts at 200 and has 300 rows, 500 rows lie above
        // it, so row 10 is shown as 510.
        std::snprintf(piece, sizeof piece, " [%d, %d]",
                      x + int32_t(window_.Sections().Active()->x.start),
                      y + int32_t(ih - window_.Sections().Active()->y.start -
                                  window_.Sections().Active()->y.count));
        text += piece;
    }
    text += ":";
    int32_t iw = 0, ih = 0;
    uint16_t words[4] = {};
    const bool sized = screen.ShownSize(iw, ih);
    // The pixel in the image's array (rows from the bottom).
    const bool cut = window_.Sections().Active() &&
                     window_.Sections().SectionRestricts(window_.Sections().Active());
    const int32_t ax = x + (cut ? int32_t(window_.Sections().Active()->x.start) : 0);
    // The same place with rows from the bottom: in the example above, 999 - 10 - 500 = 489, which
    // is also the section's start plus its height less 11.
    const int32_t ay = ih - 1 - y -
                       (cut ? int32_t(ih - window_.Sections().Active()->y.start -
                                      window_.Sections().Active()->y.count)
                            : 0);
    // Without a known image size the row cannot be mirrored, so nothing is read.
    const bool raw = sized && PixelWords(ax, ay, words);
    uint32_t shown[3] = {};
    const bool display = screen.GetDib() && window_.RedrawLevel() == 0 &&
                         x < screen.GetDib()->Width() && y < screen.GetDib()->Height();
    if (display) {
        // The bitmap is asked with rows from the bottom, hence the mirrored y; the colour comes
        // back with red in the lowest byte.
        const uint32_t c = screen.GetDib()->PixelColor(x, screen.GetDib()->Height() - 1 - y);
        shown[0] = c & 0xFF;
        shown[1] = (c >> 8) & 0xFF;
        shown[2] = (c >> 16) & 0xFF;
        text += doc_.HasWeights() ? "\r\n R, G, B, W" : "\r\n R, G, B";
        std::snprintf(piece, sizeof piece, " = %u, %u, %u", shown[0], shown[1], shown[2]);
        text += piece;
        // The weight comes from the image and not from the bitmap, so it needs a successful raw
        // read.
        if (doc_.HasWeights() && raw) {
            std::snprintf(piece, sizeof piece, ", %d", words[3]);
            text += piece;
        }
    }
    // A site of a Bayer mosaic holds one colour, in its place of the three.
    const int32_t colour = raw && words[0] == words[1] && words[1] == words[2]
                               ? BayerColourOf(doc_.FormatWord(), ax, ay)
                               : -1;
    // The raw line is left out when it would add little: the display shows exactly the upper bytes
    // of the words. With 0x1234 in a channel that is the case at 18; a stretched display differs
    // and gets the line.
    if (raw && !(display && shown[0] == uint32_t(words[0] >> 8) &&
                 shown[1] == uint32_t(words[1] >> 8) && shown[2] == uint32_t(words[2] >> 8))) {
        // Every format takes a single value, and the colour index picks the one with the gap in
        // the right place.
        static constexpr const char* kSite[3] = {
            "\r\n Raw: 0x%x, -- , --", "\r\n Raw:  -- , 0x%x, --", "\r\n Raw:  -- , -- , 0x%x"};
        if (colour >= 0)
            std::snprintf(piece, sizeof piece, kSite[colour], words[0]);
        else
            std::snprintf(piece, sizeof piece, "\r\n RawRGB: 0x%x, 0x%x, 0x%x", words[0], words[1],
                          words[2]);
        text += piece;
    }
    // An image read as it is, without calibration, has no master lines.
    if (!(doc_.LoadedOnDisplay() && (doc_.FormatOverride() & 0x11) == 1))
        AppendCalibrationInfo(text, ax, ay, raw ? words : nullptr, colour);
    if (dragging) {
        const int32_t w = std::abs(endX_ - startX_), h = std::abs(endY_ - startY_);
        std::snprintf(piece, sizeof piece, "\r\n Bereich: %d x %d, / %d", w, h,
                      IntSqrt(int64_t{w} * w + int64_t{h} * h));
        text += piece;
    }
    pixelInfo_ = text;
}

// A press starts a drag straight away; whether it was really a drag or just a click is decided in
// EvLButtonUp from the distance covered.
win::LRESULT WindowMouse::EvLButtonDown(win::WPARAM keys, win::LPARAM point) {
    startX_ = endX_ = PointX(point);
    startY_ = endY_ = PointY(point);
    // In follow_, bit 2 lets x follow the mouse and bit 1 lets y follow. Both are set for a free
    // rectangle; dragging a frame's edge narrows them later.
    follow_ = 3;
    // Zero means that the start point has not been tested against the frames yet. The first move
    // changes it to -1 for no frame, 1 to 3 for a section or 101 and up for a region.
    hitIndex_ = 0;
    dragging_ = true;
    if (!toolCursor_ && window_.AsWindow().Widget())
        window_.AsWindow().Widget()->setCursor(Qt::CrossCursor);
    // Reported after dragging_ is set, so that the report already carries the drag bit.
    window_.Mouse().ReportMouse(66, startX_, startY_, uint32_t(keys));
    return 0;
}

// A brush stroke is dealt with first and ends the handler. Otherwise the corners of the band or
// the cursor are updated first, since the status text, the report and the pixel information that
// follow use them.
win::LRESULT WindowMouse::EvMouseMove(win::WPARAM keys, win::LPARAM point) {
    const DisplayOperations& display = window_.DisplayOps();
    const int32_t px = PointX(point), py = PointY(point);
    const bool left = keys & win::MK_LBUTTON;
    if (dragging_ && left &&
        (mouseTool_ == kToolBrushPaint ||
         (mouseTool_ == kToolBrushRect && (keys & win::MK_CONTROL)))) {
        // Painting with the background brush at the image pixel under the mouse.
        int32_t bx = 0, by = 0, iw = 0, ih = 0;
        window_.Mouse().ClientToImage(px, py, bx, by);
        // BrushStroke gets its position in the whole image with rows from the bottom. Inside a
        // section the display's own height mirrors the row and the section's start is added;
        // without one the image height does it.
        const bool inSection = window_.Sections().Active() &&
                               window_.Sections().SectionRestricts(window_.Sections().Active());
        if (display.GetDib() && display.ShownSize(iw, ih))
            window_.MasterOps().BrushStroke(
                bx + (inSection ? int32_t(window_.Sections().Active()->x.start) : 0),
                inSection ? int32_t(window_.Sections().Active()->y.start) +
                                display.GetDib()->Height() - 1 - by
                          : ih - 1 - by);
        return 0;
    }
    if (dragging_ && left) {
        if (hitIndex_ == 0) {
            // The first move of a drag: one that starts on the edge of a frame
            // moves that edge; the band starts at the frame, its other edges stay.
            hitIndex_ = -1;
            // The start point is tested and not the present position, since the mouse has already
            // moved on by now. An armed tool rules out moving an edge, so its drag can begin on a
            // frame.
            int32_t edges = 0;
            const int32_t hit =
                toolCursor_ ? -1 : window_.Mouse().HitFrameEdge(startX_, startY_, &edges);
            if (hit >= 0) {
                const QRect r = FrameRect(hit);
                const int32_t left = r.left(), right = r.right() + 1;
                const int32_t top = r.top() - 1, bottom = r.bottom();
                follow_ = 0;
                // The drag starts at the edge opposite the one that was hit. For the right edge
                // alone (bits 5), x starts at the left, ends at the right and follows the mouse,
                // while y spans the frame and stays.
                startX_ = (edges & 5) == 5 ? left : right;
                endX_ = startX_ == left ? right : left;
                startY_ = (edges & 10) == 10 ? top : bottom;
                endY_ = startY_ == top ? bottom : top;
                if (edges & 1) follow_ |= 2;
                if (edges & 2) follow_ |= 1;
                // One more than the code of HitFrameEdge, because 0 already means untested here.
                hitIndex_ = hit + 1;
            }
        }
        // An axis that does not follow keeps the frame's old corner, so moving a side edge leaves
        // the height unchanged.
        if (follow_ & 2) endX_ = px;
        if (follow_ & 1) endY_ = py;
        bandShown_ = true;
        window_.Mouse().DrawRubberBand();
    } else if (!dragging_) {
        // Without a drag both corners stay under the pointer, so no extent remains from the last
        // one.
        startX_ = endX_ = px;
        startY_ = endY_ = py;
        if (!toolCursor_ && window_.AsWindow().Widget()) {
            // The cursor shows which edges a drag here would move.
            int32_t edges = 0;
            window_.Mouse().HitFrameEdge(px, py, &edges);
            const bool h = edges & 1, v = edges & 2;
            // Left-top and right-bottom take the falling diagonal; the other two corners, 7 and
            // 11, take the rising one.
            const bool falling = (edges & 15) == 3 || (edges & 15) == 15; // left-top, right-bottom
            if (h && v)
                window_.AsWindow().Widget()->setCursor(falling ? Qt::SizeFDiagCursor
                                                               : Qt::SizeBDiagCursor);
            else if (h)
                window_.AsWindow().Widget()->setCursor(Qt::SizeHorCursor);
            else if (v)
                window_.AsWindow().Widget()->setCursor(Qt::SizeVerCursor);
            else
                window_.AsWindow().Widget()->unsetCursor();
        }
    }
    int32_t x = 0, y = 0;
    window_.Mouse().ClientToImage(px, py, x, y);
    const bool ctrl = keys & win::MK_CONTROL;
    const bool shift = keys & win::MK_SHIFT;
    char text[256];
    int32_t sx = x, sy = y;
    // Ctrl asks for the raw data, so the position is then given in the whole image as well;
    // without it the position is the one in the displayed section.
    if (ctrl && window_.Sections().Active() &&
        window_.Sections().SectionRestricts(window_.Sections().Active())) {
        int32_t iw = 0, ih = 0;
        display.ShownSize(iw, ih);
        sx += int32_t(window_.Sections().Active()->x.start);
        sy += int32_t(ih - window_.Sections().Active()->y.start -
                      window_.Sections().Active()->y.count);
    }
    // n is the running length of the text. The remaining space is computed from it as an unsigned
    // size, so the pieces together have to stay below the 256 characters of the buffer; with the
    // short numbers used here they do.
    int n = std::snprintf(text, sizeof text, "%d : %d", sx, sy);
    if (dragging_ && left) {
        // The size is given in image pixels: 300 pixels on the screen at scale 1.5 read as 200.
        const int32_t w = std::abs(int32_t(std::lround((endX_ - startX_) / display.ScaleX())));
        const int32_t h = std::abs(int32_t(std::lround((endY_ - startY_) / display.ScaleY())));
        n += std::snprintf(text + n, sizeof text - size_t(n), " [%d x %d, / %d]", w, h,
                           IntSqrt(int64_t{w} * w + int64_t{h} * h));
        // Without a tool the hint tells which keys choose the section; with one, the tool's own
        // hint stays.
        if (mouseTool_ == kToolNone) window_.Mouse().ShowDefaultStatus(kDragHint);
    }
    if (display.GetDib() && window_.RedrawLevel() == 0 && !left) {
        int32_t iw = 0, ih = 0;
        uint16_t words[4] = {};
        const bool inSection = window_.Sections().Active() &&
                               window_.Sections().SectionRestricts(window_.Sections().Active());
        const int32_t rx = x + (inSection ? int32_t(window_.Sections().Active()->x.start) : 0);
        // When the image size is unknown the row becomes -1, which PixelWords refuses, so no value
        // from a wrong row can appear.
        const int32_t ry = display.ShownSize(iw, ih)
                               ? (inSection ? int32_t(window_.Sections().Active()->y.start) +
                                                  int32_t(display.GetDib()->Height()) - 1 - y
                                            : ih - 1 - y)
                               : -1;
        // Ctrl shows the image's own words in hexadecimal, and one number is enough when the three
        // are equal. Otherwise the bitmap's colour bytes are shown in decimal.
        if (ctrl) {
            if (window_.Mouse().PixelWords(rx, ry, words)) {
                if (words[0] == words[1] && words[1] == words[2])
                    n += std::snprintf(text + n, sizeof text - size_t(n), " (0x%x", words[0]);
                else
                    n += std::snprintf(text + n, sizeof text - size_t(n), " (0x%x,%x,%x", words[0],
                                       words[1], words[2]);
                if (doc_.HasWeights())
                    n += std::snprintf(text + n, sizeof text - size_t(n), ", %d", words[3]);
                n += std::snprintf(text + n, sizeof text - size_t(n), ")");
            }
        } else if (x < display.GetDib()->Width() && y < display.GetDib()->Height()) {
            const uint32_t c = display.GetDib()->PixelColor(x, display.GetDib()->Height() - 1 - y);
            n += std::snprintf(text + n, sizeof text - size_t(n), " (%u,%u,%u", c & 0xFF,
                               (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            if (doc_.HasWeights() && window_.Mouse().PixelWords(rx, ry, words))
                n += std::snprintf(text + n, sizeof text - size_t(n), ", %d", words[3]);
            n += std::snprintf(text + n, sizeof text - size_t(n), ")");
        }
    }
    // The message carries the address of a buffer on the stack, so the receiver has to be done
    // with it or copy it before this handler returns.
    MainFrameMessage(&window_.AsWindow(), WM_STATUSTEXT, 4, reinterpret_cast<win::LPARAM>(text), 0);
    window_.Mouse().ReportMouse(65, px, py, uint32_t(keys));
    // The pixel information: with Shift, or without it, as the mode says.
    const bool wanted = ((WindowMouse::PixelInfoMode() & 1) != 0) == (shift && !ctrl) ||
                        mouseTool_ == kToolPixelInfo;
    // In mode 1 the information is wanted with Shift, in mode 0 without it. Shift together with
    // Ctrl counts as no Shift, and the pixel information tool asks for it in either mode.
    if (!wanted) {
        // A non-empty text means that the tooltip was last shown from here, so the tip is hidden
        // once and not again on every further move.
        if (!pixelInfo_.empty()) {
            pixelInfo_.clear();
            QToolTip::hideText();
        }
        return 0;
    }
    // Has to run first: the tooltip shows the text that it leaves in pixelInfo_.
    window_.Mouse().BuildPixelInfo(x, y, dragging_ && left);
    if (QWidget* w = window_.AsWindow().Widget())
        QToolTip::showText(w->mapToGlobal(QPoint(px + 16, py + 16)), win::ToQString(pixelInfo_), w);
    return 0;
}

// Finishes the drag in a fixed order: corners, state, report, rectangle, and then the armed tool.
// What no tool has claimed defines a section or moves a frame. When Escape has already ended the
// drag, the release does nothing.
win::LRESULT WindowMouse::EvLButtonUp(win::WPARAM keys, win::LPARAM point) {
    if (!dragging_) return 0;
    endX_ = (follow_ & 2) ? PointX(point) : endX_;
    endY_ = (follow_ & 1) ? PointY(point) : endY_;
    // A drag has to cover both axes. A purely horizontal or vertical pull counts as a click, as it
    // encloses no area.
    const bool drag = endX_ != startX_ && endY_ != startY_;
    const bool ctrl = keys & win::MK_CONTROL;
    const bool shift = keys & win::MK_SHIFT;
    const bool ctrlClick = !drag && ctrl;
    // Kept in a local, since ResetMouseTool clears the member before the later branches compare
    // it.
    const int32_t tool = mouseTool_;
    // Down before any of the branches asks for a repaint, so each of those repaints removes the
    // band.
    bandShown_ = false;
    // Ended before the report, so the report of the release goes out without the drag bit.
    window_.Mouse().EndDrag();
    window_.Mouse().ReportMouse(67, endX_, endY_, uint32_t(keys));
    ImageRect rect;
    window_.Mouse().DragToImageRect(rect);
    if (tool == kToolRegionList) {
        // The tool stays: every further rectangle joins the list too; a Ctrl-click
        // on a frame's edge removes it.
        if (drag)
            window_.Sections().AddRegion(rect);
        else if (ctrlClick)
            window_.Mouse().DeleteFrameAt(endX_, endY_);
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    if (tool == kToolBrushPaint) {
        // The moves have already painted the stroke. On release the brush goes back to the
        // rectangle tool, which stays armed for the next one.
        window_.Mouse().SetMouseTool(kToolBrushRect);
        return 0;
    }
    if (tool == kToolBrushRect) {
        window_.Mouse().DrawRubberBand();
        if (drag) window_.MasterOps().BrushRectangle(rect);
        return 0;
    }
    // There is no test for a drag here: a click on a peak is enough and passes a rectangle of a
    // single pixel.
    if (tool == kToolPeakFit) {
        window_.Mouse().ResetMouseTool();
        window_.Mouse().DrawRubberBand();
        window_.MasterOps().PeakFit(rect);
        return 0;
    }
    if (tool == kToolPeakReflex || tool == kToolPeakReflexNext || tool == kToolPeakScatter ||
        tool == kToolPeakScatterNext) {
        // Reset before the operation runs, so that a tool the operation arms for a next step is
        // not cleared again.
        window_.Mouse().ResetMouseTool();
        window_.Mouse().DrawRubberBand();
        // The order is start and count in x, then start and count in y, with the counts capped at
        // 65535.
        const int32_t mark[4] = {
            int32_t(rect.x.start), int32_t(std::min<uint32_t>(rect.x.count, 65535)),
            int32_t(rect.y.start), int32_t(std::min<uint32_t>(rect.y.count, 65535))};
        window_.MasterOps().ReflexAtPeak(mark, tool);
        return 0;
    }
    // From here on the tools serve once. The ones above have either stayed armed or dealt with
    // their own reset.
    if (tool != kToolNone) window_.Mouse().ResetMouseTool();
    if (tool == kToolPixelInfo) {
        // The text copied is the one that the last mouse move built for the tooltip. The size
        // includes the terminating null, which CF_TEXT requires.
        if (!pixelInfo_.empty() && win::Clipboard::Open(window_.GetHandle())) {
            win::Clipboard::Empty();
            win::Clipboard::SetData(win::CF_TEXT, pixelInfo_.c_str(), pixelInfo_.size() + 1);
            win::Clipboard::Close();
        }
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    if (tool == kToolBloomingSource || tool == kToolBloomingRepeat) {
        window_.Mouse().DrawRubberBand();
        if (drag) window_.MasterOps().AntiBloomingAt(rect, tool);
        return 0;
    }
    if (tool == kToolRectangle) {
        if (drag) window_.Sections().MarkedRect() = rect;
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    // A tool without a branch of its own ends here, which leaves just the section tools 0 to 2 or
    // no tool for the code below.
    if (tool > 2) {
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    // With a section tool armed, a Ctrl-click clears that section wherever it falls; without a
    // tool it has to hit the edge of the frame to be removed.
    if (ctrlClick) {
        if (tool >= 0)
            window_.Sections().ClearSection(tool);
        else
            window_.Mouse().DeleteFrameAt(endX_, endY_);
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    if (!drag) {
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    // Taken before it is reset. Values from 1 up mean that an edge was dragged; both 0 and -1 mean
    // that it was a free rectangle.
    const int32_t hit = hitIndex_;
    hitIndex_ = 0;
    follow_ = 3;
    if (hit >= 101) {
        // The region whose edge was dragged takes the new rectangle.
        RegionList::SetRect(window_.Sections().Regions(), hit - 101, rect);
        doc_.MarkModified();
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    // The section the drag defines.
    int32_t index = tool;
    bool clear = false;
    // An edge that was dragged decides first, then the armed section tool, and only then the keys
    // and the display in DragSection.
    if (hit >= 1 && hit <= 3)
        index = hit - 1;
    else if (index < 0)
        index = window_.Mouse().DragSection(rect, ctrl, shift, clear);
    // The pointer leads into the sections themselves, so the assignment below changes the stored
    // one. An index without a section ends the drag with nothing changed.
    ImageRect* section = window_.Sections().UserSection(index);
    if (!section) {
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    if (clear) {
        window_.Sections().ClearSection(index);
        doc_.MarkModified();
        window_.Mouse().DrawRubberBand();
        return 0;
    }
    // The active section is recognised by its address, not by its values, so it is still the same
    // one after taking the new rectangle.
    const bool wasActive = window_.Sections().Active() == section;
    *section = rect;
    window_.Sections().MarkedRect() = rect;
    // A freshly drawn third section becomes the view at once. Moving the edge of one that is not
    // active just changes its frame, for which a repaint is enough.
    if (wasActive || (index == 2 && hit < 1)) {
        window_.Sections().SetActive(section);
        window_.Redraw(true);
    } else {
        window_.Mouse().DrawRubberBand();
    }
    doc_.MarkModified();
    return 0;
}

win::LRESULT WindowMouse::EvLButtonDblClk(win::WPARAM, win::LPARAM) {
    if (window_.Sections().Active()) {
        doc_.ImageChanged();
        window_.DisplayOps().FitWindow(1);
    }
    return 0;
}

// Fills a block of twelve numbers: window and event, button state, then the position as column,
// row from the bottom and row from the top, once in the display and once in the whole image. The
// callers use 65 for a move, 66 for a press and 67 for a release.
void WindowMouse::ReportMouse(int32_t event, int32_t px, int32_t py, uint32_t keys) {
    // The zeros matter, because SendReport compares the whole block byte by byte, including slots
    // not set here.
    double report[12] = {};
    report[0] = 5;
    report[1] = window_.Frame() ? window_.Frame()->WindowId() : 0;
    report[2] = event;
    report[4] = 7;
    uint32_t state = 2;
    // On release the button is no longer among the keys, so the event itself sets the bit.
    if ((keys & win::MK_LBUTTON) || event == 67) state |= 4;
    if (keys & win::MK_CONTROL) state |= 8;
    if (keys & win::MK_SHIFT) state |= 16;
    if (dragging_) state |= 128;
    report[5] = state;
    int32_t x = 0, y = 0;
    ClientToImage(px, py, x, y);
    int32_t iw = 0, ih = 0;
    window_.DisplayOps().ShownSize(iw, ih);
    // The display's height mirrors the row, which in an active section is the section's height;
    // without a bitmap the image's height takes its place.
    const int32_t h = window_.DisplayOps().GetDib() ? window_.DisplayOps().GetDib()->Height() : ih;
    report[6] = x;
    report[7] = h - 1 - y;
    report[8] = y;
    int32_t ox = 0, oy = 0;
    if (window_.Sections().Active() &&
        window_.Sections().SectionRestricts(window_.Sections().Active())) {
        ox = int32_t(window_.Sections().Active()->x.start);
        oy = int32_t(window_.Sections().Active()->y.start);
    }
    report[9] = x + ox;
    report[10] = h - 1 - y + oy;
    // The rows above the section are added. With an image height of 1000, a section start of 200
    // and 300 rows, row 10 becomes 510, and slot 10 holds 489.
    report[11] = y + (ih - oy - h);
    SendReport(report);
}

void WindowMouse::SendReport(const double* report) {
    // Reports that differ only in the rebuild bits are not sent again.
    double a[12], b[12];
    // The bits are masked in copies, so the block that is kept and sent on stays complete.
    std::memcpy(a, report, sizeof a);
    std::memcpy(b, lastReport_, sizeof b);
    a[5] = double(uint32_t(a[5]) & ~0x300u);
    b[5] = double(uint32_t(b[5]) & ~0x300u);
    const bool same = std::memcmp(a, b, sizeof a) == 0;
    // Stored even when nothing is sent, so the next comparison is with the latest report.
    std::memcpy(lastReport_, report, sizeof lastReport_);
    if (same) return;
    ValueBlockCopy copy;
    ForwardValueBlock(&window_.AsWindow(), report, copy, true);
}

// Uses the codes of HitFrameEdge: 0 to 2 for the sections, 100 and up for the regions. An unknown
// code gives an empty rectangle, which is not valid and therefore cannot be hit.
QRect WindowMouse::FrameRect(int32_t hit) const {
    if (hit >= 0 && hit <= 2) {
        const ImageRect* r = window_.Sections().UserSection(hit);
        return r ? window_.DisplayOps().ImageRectToScreen(*r) : QRect();
    }
    ImageRect r;
    if (hit >= 100 && RegionList::GetRect(window_.Sections().Regions(), hit - 100, r))
        return window_.DisplayOps().ImageRectToScreen(r);
    return {};
}

// Returns the code of the first frame whose edge lies at the point, or -1. Sections come before
// regions and lower numbers first, which settles overlapping frames. The edge bits are written
// only on a hit, so callers start with 0.
int32_t WindowMouse::HitFrameEdge(int32_t px, int32_t py, int32_t* edges) const {
    uint32_t w = 0, h = 0;
    if (!window_.DisplayOps().GetDib() || !doc_.SourceSize(w, h)) return -1;
    const auto hitAt = [&](int32_t hit) {
        const QRect r = window_.Mouse().FrameRect(hit);
        const int32_t bits = r.isValid() ? EdgeHitBits(r, px, py, 3) : 0;
        if (bits && edges) *edges = bits;
        return bits != 0;
    };
    // Hidden outlines are passed over, so the user cannot grab or delete a frame that is not on
    // the screen.
    if (!(window_.DisplayOps().Flags() & kViewSectionOutlinesHidden))
        for (int32_t i = 0; i < 3; ++i) {
            // The active section is the whole display: its frame is not shown.
            const ImageRect* r = window_.Sections().UserSection(i);
            // A section that does not restrict the image has no frame of its own to hit.
            if (r && r != window_.Sections().Active() && window_.Sections().SectionRestricts(r) &&
                hitAt(i))
                return i;
        }
    if (!(window_.DisplayOps().Flags() & kViewRegionOutlinesHidden))
        for (int32_t n = 0; n < RegionList::Count(window_.Sections().Regions()); ++n) {
            ImageRect r;
            if (RegionList::GetRect(window_.Sections().Regions(), n, r) &&
                RectRestrictsImage(w, h, &r) && hitAt(100 + n))
                return 100 + n;
        }
    return -1;
}

// A section is cleared but keeps its place among the three, whereas a region is taken out of the
// list. The result tells whether there was a frame at the point.
bool WindowMouse::DeleteFrameAt(int32_t px, int32_t py) {
    const int32_t hit = HitFrameEdge(px, py);
    if (hit < 0) return false;
    if (hit <= 2)
        window_.Sections().ClearSection(hit);
    else
        RegionList::Remove(window_.Sections().Regions(), hit - 100);
    doc_.MarkModified();
    if (window_.AsWindow().IsCreated()) window_.Invalidate();
    return true;
}

// Chooses the section for a drag without a tool, and -1 means that the user cancelled. Shift goes
// before Ctrl, and both go before the section on display and the image list.
int32_t WindowMouse::DragSection(const ImageRect& rect, bool ctrl, bool shift, bool& clear) {
    clear = false;
    if (shift) return 2;
    if (ctrl) return 1;
    const int32_t active = window_.Sections().ActiveSectionIndex();
    // While one of the first two sections is on display, a new rectangle redefines that one.
    if (active == 0 || active == 1) return active;
    if (!doc_.IsImageListActive()) return 2;
    // With the list on, the first section serves the alignment; a long rectangle
    // can only be meant for the view.
    const uint32_t longest = std::max(rect.x.count, rect.y.count);
    // A longest side of 2000 goes to the view without asking. One of 800 becomes the first section
    // while that is still free, and the user is asked for 1200, or for 800 once the first section
    // is set.
    if (longest > 1536) return 2;
    if (!window_.Sections().SectionRestricts(window_.Sections().UserSection(0)) && longest <= 1024)
        return 0;
    SectionChoiceDialog dialog(DialogOwner(view_));
    const int choice = dialog.Execute() - kChoiceResult;
    // Cancel returns IDCANCEL, which is 2; less 100 it falls below 0 and so cannot be taken for a
    // section.
    if (choice < 0 || choice > 2) return -1;
    clear = dialog.clear;
    return choice;
}

namespace {

// Where the image's pixel (x, y) (rows from the bottom) lies in a master frame:
// the same place in a frame of the image's size; moved by the left and bottom
// margins in a frame of the whole area the crop was cut from (a RAW dark, which
// the reader subtracts before the crop, or a master not cut yet). False when it
// lies outside the frame.
bool PlaceInFrame(ImageDocument& doc, const Arry* frame, int32_t iw, int32_t ih, int32_t& x,
                  int32_t& y) {
    int32_t w = 0, h = 0;
    if (!frame || !FrameSize(*frame, w, h)) return false;
    ArrRect part{};
    bool cut = false;
    // Only a frame that is larger than the crop moves the point: with margins of 16 and 8, pixel
    // (5, 5) lies at (21, 13) in the master.
    if (MasterPartUnderImage(doc, *frame, iw, ih, part, cut) && cut) {
        x += int32_t(part.start0);
        y += int32_t(part.start1);
    }
    // Tested after the move, against the frame's own size. x and y may have been changed even when
    // the result is false, so callers pass copies.
    return x >= 0 && y >= 0 && x < w && y < h;
}

} // namespace

// Adds the lines for flat and dark at one pixel and the value they lead to. The position is in the
// whole image with rows from the bottom. Without raw words just the masters' lines appear, and a
// negative colour means that the pixel is no single Bayer site.
void WindowMouse::AppendCalibrationInfo(std::string& text, int32_t ax, int32_t ay,
                                        const uint16_t raw[4], int32_t bayerColour) {
    const MasterFrame& dark = *doc_.Master(kMasterDark);
    const MasterFrame& flat = *doc_.Master(kMasterFlat);
    const uint16_t proc = doc_.Settings().procFlags;
    // A master counts when it is loaded and its step is switched on as well.
    const bool useDark = !dark.IsEmpty() && (proc & kProcDarkSubtraction);
    const bool useFlat = !flat.IsEmpty() && (proc & kProcFlatField);
    if (!useDark && !useFlat) {
        // With no calibration at all the table is let go, and a later flat builds a new one.
        calibrationProbe_.reset();
        return;
    }
    // The dark as the display subtracts it now: the derived dark follows every
    // setting of the scaling (and is kept by its set while they stay).
    const bool rawDark = useDark && RawDarkInUse(doc_);
    const Arry* darkFrame = useDark ? EffectiveDark(doc_) : nullptr;
    // The flat in the form it is held (a grey master as its plane); its table
    // is built again only when its pixels, its view or the cutoff changed.
    const Arry* flatFrame = useFlat ? &flat.image.HeldForm() : nullptr;
    // Scaled to the 16-bit samples of the flat: a setting of 10 becomes 2560.
    const uint32_t cutoff = uint32_t(doc_.Settings().flatCutoff) * 256;
    int32_t fw = 0, fh = 0;
    // A flat whose size cannot be read is treated as absent, and the factors stay at 1.
    if (flatFrame && !FrameSize(*flatFrame, fw, fh)) flatFrame = nullptr;
    int32_t iw = 0, ih = 0;
    window_.DisplayOps().ShownSize(iw, ih);
    // A flat of the whole area the crop was cut from is normalised over the
    // part under the image, as the display and the jobs do.
    ArrRect part{};
    bool cut = false;
    if (flatFrame && !MasterPartUnderImage(doc_, *flatFrame, iw, ih, part, cut)) cut = false;
    // Set back to zeros, the sign for the whole flat, so that remains in the struct do not count
    // as a changed part and force a new table.
    if (!cut) part = ArrRect{};
    auto& p = calibrationProbe_;
    // This runs while the mouse moves, so the table is rebuilt only when one of its keys differs.
    // The part is compared too, since the same flat gives other factors when normalised over
    // another area.
    if (flatFrame &&
        (!p || p->flatFirst != flatFrame->FirstPtr() || p->flatWidth != fw || p->flatHeight != fh ||
         p->flatCutoff != cutoff || std::memcmp(&p->flatPart, &part, sizeof part) != 0)) {
        p = std::make_shared<PixelCalibrationProbe>();
        p->flatFirst = flatFrame->FirstPtr();
        p->flatWidth = fw;
        p->flatHeight = fh;
        p->flatCutoff = cutoff;
        p->flatPart = part;
        p->flatTable.resize(kFlatTableSize);
        BuildFlatTable(*flatFrame, cutoff, p->flatTable.data(), cut ? &part : nullptr);
    }
    char piece[128];
    // Factor 1 and dark 0 change nothing, so the calculation at the end also holds when just one
    // of the masters is in use or the pixel lies outside a frame.
    float factor[3] = {1.0f, 1.0f, 1.0f};
    uint16_t d[3] = {};
    // Works on copies of the position, because PlaceInFrame moves them and the dark below may have
    // other margins.
    if (int32_t x = ax, y = ay;
        flatFrame && p && !p->flatTable.empty() && PlaceInFrame(doc_, flatFrame, iw, ih, x, y)) {
        const dRGB16 f = FramePixelAt(*flatFrame, x, y);
        factor[0] = p->flatTable[f.r];
        factor[1] = p->flatTable[f.g];
        factor[2] = p->flatTable[f.b];
        std::snprintf(piece, sizeof piece, "\r\n Flat: %.3f", factor[0]);
        text += piece;
        // The other two factors are added when they differ; a grey flat shows a single number.
        if (factor[1] != factor[0] || factor[2] != factor[0]) {
            std::snprintf(piece, sizeof piece, ", %.3f, %.3f", factor[1], factor[2]);
            text += piece;
        }
    }
    // A missing dark comes in as null, for which PlaceInFrame returns false, so d keeps its zeros.
    if (int32_t x = ax, y = ay; PlaceInFrame(doc_, darkFrame, iw, ih, x, y)) {
        const dRGB16 v = FramePixelAt(*darkFrame, x, y);
        d[0] = v.r;
        d[1] = v.g;
        d[2] = v.b;
        std::snprintf(piece, sizeof piece, rawDark ? "\r\n RawDark: 0x%x" : "\r\n Dark: 0x%x",
                      d[0]);
        text += piece;
        if (d[1] != d[0] || d[2] != d[0]) {
            std::snprintf(piece, sizeof piece, ", 0x%x, 0x%x", d[1], d[2]);
            text += piece;
        }
    }
    if (!raw) return;
    // A RAW dark was taken off by the reader before decoding: the words hold the
    // frame less that dark already, and only the flat is left to apply.
    const int32_t subtract[3] = {rawDark ? 0 : int32_t(d[0]), rawDark ? 0 : int32_t(d[1]),
                                 rawDark ? 0 : int32_t(d[2])};
    uint32_t cal[3];
    for (int c = 0; c < 3; ++c) {
        // The dark comes off before the flat is applied, and a pixel darker than the dark stops at
        // 0 instead of going negative.
        const int32_t diff = std::max(0, int32_t(raw[c]) - subtract[c]);
        // Raw 1000 less dark 200 at factor 1.25 gives 1000. The product is capped at 65535 before
        // it is cut to a whole number.
        cal[c] = uint32_t(std::min(65535.0f, float(diff) * factor[c]));
    }
    static constexpr const char* kSite[3] = {"0x%x, -- , --", " -- , 0x%x, --", " -- , -- , 0x%x"};
    // A Bayer site shows its one colour in its place, calculated with that channel's own dark and
    // factor.
    if (bayerColour >= 0) {
        text += "\r\n cal.Raw: ";
        std::snprintf(piece, sizeof piece, kSite[bayerColour], cal[bayerColour]);
    } else {
        std::snprintf(piece, sizeof piece, "\r\n cal.Raw: 0x%x, 0x%x, 0x%x", cal[0], cal[1],
                      cal[2]);
    }
    text += piece;
}
