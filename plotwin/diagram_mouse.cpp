/*
 * Follows a mouse gesture from press to release and draws its dotted frames on a transparent layer
 * above the window. OpenContext prepares the layer and clears the state, Begin fixes the start
 * point, Track moves points or edges, EndDrag leaves a result in the state and Classify reads it.
 * The same start and end points describe a new range while nothing is marked, and a move or resize
 * once an element is. Nothing here changes a diagram: the offset and the resized rectangle are
 * computed for others to use. Markers are thinned out so that a dense curve stays quick to draw.
 */
#include "plotwin/diagram_mouse.h"

#include "platform/base/win_constants.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The layer the gesture's figures are drawn on: transparent, above the window's
// client area, blind to the mouse so that the window keeps getting the events.
class FeedbackLayer : public QWidget {
public:
    // The selection is borrowed, not owned, and must outlive the layer; its destructor deletes the
    // layer for that reason.
    FeedbackLayer(QWidget* parent, const DiagSelection* selection)
        : QWidget(parent), selection_(selection) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        // The layer covers the window at every size by itself: the window's
        // paint, which the layer follows in the same pass, need not ask.
        parent->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        selection_->Paint(painter);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // The filter only listens: false lets the window handle its resize as usual.
        return false;
    }

private:
    const DiagSelection* selection_;
};

int32_t SquaredDistance(win::POINT a, win::POINT b) {
    // Works in 64 bits and caps the result. A dx of 50000 squares to 2500000000, which would
    // overflow 32 bits and could pass for a near point; capped, it still counts as far.
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return int32_t(std::min<int64_t>(dx * dx + dy * dy, INT32_MAX));
}

// A frame of w nested dotted rectangles centred on the outline.
void DrawFrame(QPainter& painter, const win::RECT& r, int32_t width) {
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    pen.setWidth(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Width 3 gives d = -1, 0 and 1, one frame inside, one on and one outside the outline; width 2
    // gives -1 and 0.
    const int32_t first = -(width / 2);
    for (int32_t i = 0; i < width; ++i) {
        const int32_t d = first + i;
        const int32_t l = r.left - d, t = r.top - d, rr = r.right + d, b = r.bottom + d;
        if (rr <= l || b <= t) continue;
        // right and bottom are exclusive, while drawRect covers one pixel more than the size it is
        // given. A rectangle from 0 to 10 is thus passed with size 9 and covers pixels 0 to 9.
        painter.drawRect(QRect(l, t, rr - l - 1, b - t - 1));
    }
}

win::RECT Shifted(const win::RECT& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace

win::RECT RectFromPoints(win::POINT a, win::POINT b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// MarkerList ------------------------------------------------------------------------

void MarkerList::Clear() {
    rect = {};
    offsets.clear();
    minDistance = 0;
    cursor = 0;
}

// Stores the first marker as a rectangle and the others as offsets from it, so this must run
// before Add. The distance is kept squared: a = 3 gives 49, or 7 pixels, and above 20000 for n it
// drops to 24, just under 5 pixels.
void MarkerList::Start(win::POINT first, int32_t a, int32_t n) {
    rect = {first.x - a, first.y - a, first.x + a, first.y + a};
    offsets.assign(1, win::POINT{0, 0});
    minDistance = (2 * a + 1) * (2 * a + 1);
    if (n > 20000) minDistance >>= 1;
    cursor = 0;
}

void MarkerList::Add(win::POINT offset) {
    if (offsets.size() > 5000) {
        // Doubling the squared distance widens the spacing by about 1.4. The first marker is kept,
        // then each one far enough from all those kept so far; the new offset is tested against
        // the thinned list afterwards.
        minDistance *= 2;
        std::vector<win::POINT> kept;
        kept.push_back(offsets.front());
        for (size_t i = 1; i < offsets.size(); ++i) {
            const bool far = std::all_of(kept.begin(), kept.end(), [&](win::POINT p) {
                return SquaredDistance(p, offsets[i]) >= minDistance;
            });
            if (far) kept.push_back(offsets[i]);
        }
        offsets.swap(kept);
        // The old index means nothing in the shortened list.
        cursor = 0;
    }
    if (IsFar(offset, uint32_t(offsets.size()))) offsets.push_back(offset);
}

// Successive points of a curve tend to lie close together, so the search starts at the last hit,
// goes up to the end and then down to 0. It visits every offset before it answers true.
bool MarkerList::IsFar(win::POINT offset, uint32_t end) {
    const uint32_t start = std::min(cursor, end);
    for (uint32_t i = start; i < end; ++i) {
        if (SquaredDistance(offsets[i], offset) < minDistance) {
            cursor = i;
            return false;
        }
    }
    for (uint32_t i = start; i-- > 0;) {
        if (SquaredDistance(offsets[i], offset) < minDistance) {
            cursor = i;
            return false;
        }
    }
    // This is the index the offset gets when Add appends it, so the next search begins at the
    // newest marker.
    cursor = end;
    return true;
}

// For an element shown by one frame: the single zero offset makes Paint draw the rectangle once,
// in place.
void MarkerList::SetRect(const win::RECT& r) {
    rect = r;
    offsets.assign(1, win::POINT{0, 0});
    minDistance = 0;
    cursor = 0;
}

// DiagSelection ---------------------------------------------------------------------

DiagSelection::~DiagSelection() {
    Reset();
}

// An open context is left as it is, with its mark and drag. A new one starts with state 0, so a
// mark has to be set after this call.
bool DiagSelection::OpenContext(QWidget* window) {
    if (!open_) {
        if (!window) return false;
        if (!layer_) layer_ = new FeedbackLayer(window, this);
        // The edges of a marked element are found by the pointer moving over
        // them with no button held.
        window->setMouseTracking(true);
        layer_->setGeometry(window->rect());
        layer_->raise();
        layer_->show();
        open_ = true;
        // Index 4 stands for no edge cursor; RestoreCursor and HoverEdges both test for it.
        cursorIndex = 4;
        hoverMask = 0;
        state = 0;
        resizeMask = 0;
    }
    return open_;
}

// Clears the state, so a caller that wants to leave a result, as EndDrag does, must set it
// afterwards. The layer is only hidden and serves the next context.
void DiagSelection::CloseContext() {
    open_ = false;
    state = 0;
    if (!layer_) return;
    layer_->hide();
    // A widget keeps the cursor it was given: the window's own comes back.
    layer_->parentWidget()->unsetCursor();
}

void DiagSelection::Reset() {
    CloseContext();
    delete layer_.data();
    markers.Clear();
    markers.offsets.shrink_to_fit();
}

void DiagSelection::Refresh() {
    if (!layer_) return;
    if (QWidget* parent = layer_->parentWidget()) layer_->setGeometry(parent->rect());
    layer_->update();
}

void DiagSelection::Begin(win::POINT p, double slope) {
    // Adds the bit and keeps the rest: a press on a marked element can then become a move, and one
    // without a mark starts a range.
    state |= kSelButtonDown;
    k = slope;
    x0 = x1 = p.x;
    y0 = y1 = p.y;
    d0 = d1 = 0;
}

void DiagSelection::SetButtonDown(bool on) {
    if (on)
        state |= kSelButtonDown;
    else
        state &= ~kSelButtonDown;
}

bool DiagSelection::IsDragging() const {
    return open_ && (!IsMarked() || (state & kSelButtonDown));
}

// Serves three cases in turn: pulling a new range, dragging a marked element with the button down,
// and plain hovering over its edges.
void DiagSelection::Track(uint32_t keys, win::POINT p) {
    const bool ctrl = (keys & win::MK_CONTROL) != 0, shift = (keys & win::MK_SHIFT) != 0;
    const bool threeD = k != kNoDepthSlope;
    if (open_ && !IsMarked()) {
        // Steps from the previous point, so they are taken before x1 and y1 change. With Shift
        // both corners move: a range from (10,10) to (50,40) moved 5 to the right becomes (15,10)
        // to (55,40).
        const int32_t mx = p.x - x1, my = p.y - y1;
        if (ctrl && threeD) {
            d1 += mx;
            if (shift) d0 += mx;
        }
        if (shift) {
            x0 += mx;
            y0 += my;
        }
        x1 = p.x;
        y1 = p.y;
        if (layer_) {
            const bool depth = ctrl && threeD;
            layer_->parentWidget()->setCursor(
                depth ? (k > 0 ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor) : Qt::CrossCursor);
        }
        Refresh();
        return;
    }
    if (open_ && (state & kSelButtonDown)) {
        const uint32_t low = state & 0x07;
        if (low != kSelMoving && low != kSelResizing) {
            // No move begins until the pointer leaves the press point, so a still click on a
            // marked element does not end as a move.
            if (p.x == x0 && p.y == y0) return;
            state = (state & ~0x07u) | kSelMoving;
        }
        const int32_t flags = element.editFlags;
        if ((state & 0x07) == kSelResizing) {
            // Only the coordinate across a grabbed edge follows the pointer; a left edge ignores
            // vertical motion.
            if (resizeMask & uint32_t(kEdgeLeft | kEdgeRight)) x1 = p.x;
            if (resizeMask & uint32_t(kEdgeTop | kEdgeBottom)) y1 = p.y;
            RestoreCursor();
        } else {
            if (threeD && (flags & kEditDepth)) {
                const int32_t mx = p.x - x1, my = p.y - y1;
                // With all three flags set, one pointer direction drives the depth, horizontal for
                // a k beyond 1 in size and vertical otherwise. MoveOffset derives the other
                // direction from it.
                const bool all = (flags & 0x07) == 0x07;
                if (all)
                    d1 += std::fabs(k) > 1 ? mx : my;
                else if (ctrl || !(flags & (kEditMoveX | kEditMoveY)))
                    d1 += (flags & kEditMoveX) ? mx : my;
            }
            // A coordinate that may not move keeps its start value, so its offset stays 0.
            if (flags & kEditMoveX) x1 = p.x;
            if (flags & kEditMoveY) y1 = p.y;
        }
        Refresh();
        return;
    }
    x1 = p.x;
    y1 = p.y;
    HoverEdges(p);
}

void DiagSelection::EndDrag() {
    if (!open_) {
        state = 0;
        return;
    }
    if (IsMarked()) {
        state &= ~kSelButtonDown;
        // Holds only for a press that never became a drag, since Track replaces these low bits.
        // The mark bits are put back after closing, and Classify then reports kGestureReleased.
        if ((state & 0x07) == kSelPressedAgain) {
            CloseContext();
            state = kSelMarked | kSelPressedAgain;
        }
    } else {
        CloseContext();
        state = kSelRangeDone;
    }
    Refresh();
}

// An open context with a mark is judged first, then a released mark, then a finished range. With
// limits of 3, a range of 40 by 2 is a click and one of 3 by 3 a range.
int32_t DiagSelection::Classify(int32_t tx, int32_t ty) const {
    if (open_ && IsMarked()) {
        if ((state & 0x07) == kSelMoving) return kGestureMoved;
        if ((state & 0x07) == kSelResizing) return kGestureResized;
        return kGestureMarked;
    }
    if (state & (kSelMarked | kSelPressedAgain)) return kGestureReleased;
    if (!(state & kSelRangeDone)) return kGestureNone;
    if (std::abs(x1 - x0) < tx || std::abs(y0 - y1) < ty) return kGestureClick;
    return kGestureRange;
}

bool DiagSelection::Cancel() {
    if (!open_) return false;
    // Asked before the state changes. A mark at rest is dropped too, but returns false; a move or
    // resize falls back to the plain mark.
    const bool dragging = IsDragging();
    if (IsMarked() && (state & (kSelMoving | kSelResizing))) {
        state = kSelMarked;
    } else {
        CloseContext();
        state = 0;
    }
    Refresh();
    return dragging;
}

void DiagSelection::SetCursorIndex(int32_t index) {
    cursorIndex = index;
    RestoreCursor();
}

void DiagSelection::RestoreCursor() {
    if (!layer_ || cursorIndex == 4) return;
    // The order matches the indices HoverEdges uses: 1 and 3 for horizontal and vertical edges, 0
    // and 2 for the two corner diagonals.
    static const Qt::CursorShape shapes[4] = {Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeFDiagCursor, Qt::SizeHorCursor};
    if (cursorIndex >= 0 && cursorIndex < 4) layer_->parentWidget()->setCursor(shapes[cursorIndex]);
}

void DiagSelection::HoverEdges(win::POINT p) {
    if (!open_ || !IsMarked()) return;
    const int32_t t = 3;
    hoverMask = 0;
    const win::RECT& r = markers.rect;
    const bool ySides = (element.editFlags & kEditSidesY) != 0;
    const bool xSides = (element.editFlags & kEditSidesX) != 0;
    const bool alongX = p.x >= r.left - t && p.x <= r.right + t;
    const bool alongY = p.y >= r.top - t && p.y <= r.bottom + t;
    struct Edge {
        bool usable;
        bool hit;
        int32_t bit;
        int32_t cursor;
    };
    const Edge edges[4] = {
        {ySides, alongX && std::abs(p.y - r.top) <= t, kEdgeTop, 1},
        {xSides, alongY && std::abs(p.x - r.left) <= t, kEdgeLeft, 3},
        {ySides, alongX && std::abs(p.y - r.bottom) <= t, kEdgeBottom, 1},
        {xSides, alongY && std::abs(p.x - r.right) <= t, kEdgeRight, 3},
    };
    // The first usable edge that is hit wins, so on a very flat rectangle the top goes before the
    // bottom.
    for (const Edge& e : edges) {
        if (!e.usable || !e.hit) continue;
        hoverMask = e.bit;
        int32_t cursor = e.cursor;
        const bool horizontalEdge = e.bit == kEdgeTop || e.bit == kEdgeBottom;
        // A corner needs both pairs of sides to be editable, and reaches 9 pixels along the edge
        // instead of 3. With left 100 and top 50, the point (107, 51) hits the top edge, lies 7
        // from the left and so takes both.
        if (horizontalEdge ? xSides : ySides) {
            const bool nearLeft = std::abs(p.x - r.left) <= 3 * t;
            const bool nearRight = std::abs(p.x - r.right) <= 3 * t;
            const bool nearTop = std::abs(p.y - r.top) <= 3 * t;
            const bool nearBottom = std::abs(p.y - r.bottom) <= 3 * t;
            int32_t vertical = 0, horizontal = 0;
            if (horizontalEdge) {
                vertical = e.bit;
                horizontal = nearLeft ? kEdgeLeft : nearRight ? kEdgeRight : 0;
            } else {
                horizontal = e.bit;
                vertical = nearTop ? kEdgeTop : nearBottom ? kEdgeBottom : 0;
            }
            if (vertical && horizontal) {
                hoverMask = vertical | horizontal;
                // True for top left and bottom right, false for the other two corners.
                const bool nwse = (vertical == kEdgeTop) == (horizontal == kEdgeLeft);
                cursor = nwse ? 2 : 0;
            }
        }
        SetCursorIndex(cursor);
        return;
    }
    // Off the edges the window's own cursor shows again.
    if (layer_ && cursorIndex != 4) layer_->parentWidget()->unsetCursor();
    cursorIndex = 4;
}

win::POINT DiagSelection::MoveOffset() const {
    int32_t dx = x1 - x0, dy = y1 - y0;
    if (k == kNoDepthSlope) return {dx, dy};
    const int32_t e = d1 - d0;
    const int32_t flags = element.editFlags;
    // The depth change sets the second coordinate: k = 2 and 20 pixels to the right give (20, 10),
    // k = 0.5 and 20 pixels down give (10, 20). Adding 0.5 before floor rounds negative values to
    // the nearest pixel as well.
    if ((flags & 0x07) == 0x07) {
        if (std::fabs(k) > 1)
            dy = int32_t(std::floor(e / k + 0.5));
        else
            dx = int32_t(std::floor(k * e + 0.5));
    } else if (e != 0) {
        // Depth is added to the movement in the plane: k = 0.5 and e = 20 lift the element by 10
        // pixels.
        if (flags & kEditMoveX)
            dy = (y1 - y0) - int32_t(std::floor(k * e + 0.5));
        else
            dx = (x1 - x0) - int32_t(std::floor(e / k + 0.5));
    }
    return {dx, dy};
}

win::RECT DiagSelection::ResizedRect() const {
    // Starts from the stored rectangle each time, so the steps of a drag do not add up.
    win::RECT r = markers.rect;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    if (resizeMask & kEdgeLeft) r.left += dx;
    if (resizeMask & kEdgeRight) r.right += dx;
    if (resizeMask & kEdgeTop) r.top += dy;
    if (resizeMask & kEdgeBottom) r.bottom += dy;
    if (element.editFlags & kEditMirror) {
        return RectFromPoints({r.left, r.top}, {r.right, r.bottom});
    }
    // Without mirroring a dragged edge stops short of the opposite one.
    if (resizeMask & kEdgeLeft) r.left = std::min(r.left, r.right - 2);
    if (resizeMask & kEdgeRight) r.right = std::max(r.right, r.left + 2);
    if (resizeMask & kEdgeTop) r.top = std::min(r.top, r.bottom - 2);
    if (resizeMask & kEdgeBottom) r.bottom = std::max(r.bottom, r.top + 2);
    return r;
}

void DiagSelection::Paint(QPainter& painter) const {
    if (!open_) return;
    if (!IsMarked()) {
        if (!(state & kSelButtonDown) || (x1 == x0 && y1 == y0)) return;
        const int32_t e = d1 - d0;
        if (e != 0 && k != kNoDepthSlope) {
            // Draws the front and back of a range with depth. From (0,0) to (100,80) with e = 20
            // and k = 0.5, f is 10: the frames run from (20,-10) to (100,80) and from (0,0) to
            // (80,90), equal in size.
            const auto f = int32_t(std::floor(e * k + 0.5));
            DrawFrame(painter, RectFromPoints({x0 + e, y0 - f}, {x1, y1}), 1);
            const win::RECT second = RectFromPoints({x0, y0}, {x1 - e, y1 + f});
            DrawFrame(painter, second, 1);
            // Once Shift has moved the near end as well, a third frame marks the depth at which
            // the gesture began.
            if (d0 != 0 && d1 != 0)
                DrawFrame(painter, Shifted(second, -d0, int32_t(std::floor(d0 * k + 0.5))), 1);
        } else {
            DrawFrame(painter, RectFromPoints({x0, y0}, {x1, y1}), 1);
        }
        return;
    }
    const uint32_t low = state & 0x07;
    if (low == kSelResizing && (state & kSelButtonDown)) {
        DrawFrame(painter, ResizedRect(), 1);
        return;
    }
    const bool moving = low == kSelMoving && (state & kSelButtonDown);
    const win::POINT shift = moving ? MoveOffset() : win::POINT{0, 0};
    const int32_t n = markers.Count();
    // Few markers get thick frames and many get thin ones, so that a dense set stays readable;
    // while moving, every frame is a single line.
    const int32_t width = moving ? 1 : n <= 3 ? 3 : n <= 100 ? 2 : 1;
    for (const win::POINT& o : markers.offsets)
        DrawFrame(painter, Shifted(markers.rect, o.x + shift.x, o.y + shift.y), width);
}
