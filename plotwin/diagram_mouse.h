// Marking, moving and resizing the elements of a diagram with the mouse and the
// arrow keys, and dragging ranges: the state of one gesture of a diagram window
// and the marker squares of the marked element. The feedback figures are drawn
// on a transparent layer over the window, so that the diagram itself is painted
// again only when a change is applied.
#pragma once

#include "platform/base/win_types.h"
#include "plot/model/element_address.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class QPainter;
class QWidget;

// The normalised rectangle of two points.
win::RECT RectFromPoints(win::POINT a, win::POINT b);

// The markers of an element: a square (or box) at the first point and the
// offsets of all further points from it; points closer than the minimum
// distance to a kept one are dropped, so that long curves stay cheap to draw.
struct MarkerList {
    win::RECT rect{};
    std::vector<win::POINT> offsets;
    int32_t minDistance = 0; // squared, pixels
    uint32_t cursor = 0;

    int32_t Count() const { return int32_t(offsets.size()); }
    void Clear();
    // First point, half size a of the square, number of points to come.
    void Start(win::POINT first, int32_t a, int32_t n);
    void Add(win::POINT offset);
    // True when no entry in [0, end) lies closer than the minimum distance.
    bool IsFar(win::POINT offset, uint32_t end);
    void SetRect(const win::RECT& r);
};

// State bits of a gesture.
enum : uint32_t {
    kSelMoving = 0x01,
    kSelResizing = 0x02,
    kSelPressedAgain = 0x04,
    kSelRangeDone = 0x40,
    kSelButtonDown = 0x80,
    kSelMarked = 0x100,
};

// What the last gesture was (DiagSelection::Classify).
enum : int32_t {
    kGestureNone = 0,
    kGestureClick = 1,
    kGestureRange = 2,
    kGestureMarked = 3,
    kGestureReleased = 4,
    kGestureMoved = 5,
    kGestureResized = 6,
};

// k of a diagram without a depth axis.
inline constexpr double kNoDepthSlope = 1.2345678987e266;

class DiagSelection {
public:
    DiagSelection() = default;
    ~DiagSelection();
    DiagSelection(const DiagSelection&) = delete;
    DiagSelection& operator=(const DiagSelection&) = delete;

    // The feedback layer over the window's client area ("context"). Open makes
    // it when there is none; Close hides it and ends the gesture.
    bool OpenContext(QWidget* window);
    void CloseContext();
    void Reset();
    bool HasContext() const { return open_; }

    void Begin(win::POINT p, double slope);
    void SetButtonDown(bool on);
    bool IsDragging() const;
    bool IsMarked() const { return (state & kSelMarked) != 0; }
    // The pointer moved (with the window's key flags).
    void Track(uint32_t keys, win::POINT p);
    void EndDrag();
    int32_t Classify(int32_t tx, int32_t ty) const;
    // Esc: true when a drag was cancelled.
    bool Cancel();
    // Edges of the marker rectangle under the pointer; sets the resize cursor.
    void HoverEdges(win::POINT p);
    void RestoreCursor();
    // Shows the layer's current figures again (after a state change).
    void Refresh();

    // Draws the figures of the current state onto the layer.
    void Paint(QPainter& painter) const;
    // The rectangle of the resize outline in pixels.
    win::RECT ResizedRect() const;
    // The displacement of the move outline in pixels.
    win::POINT MoveOffset() const;

    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t d0 = 0, d1 = 0;
    MarkerList markers;
    DiagElement element;
    uint32_t state = 0;
    double k = 0;
    uint32_t resizeMask = 0;
    int32_t cursorIndex = 0;
    int32_t hoverMask = 0;

private:
    void SetCursorIndex(int32_t index);

    bool open_ = false;
    QPointer<QWidget> layer_;
};
