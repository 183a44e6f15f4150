// Addressing the parts of a diagram for mouse editing, the clipboard and change
// notices: an element is a type bit, an index and a sub-index; its edit flags say
// how the mouse may change it. Elements are named, measured, found under a
// point, deleted, moved and resized here.
#pragma once

#include "plot/model/dbl_rect.h"

#include <cstdint>

class Axis;
class Diagram;

// Element types (one bit each).
enum : int32_t {
    kElemNone = 0,
    kElemDiagram = 1,
    kElemDataArea = 2,
    kElemLegend = 4,
    kElemAxis = 8,
    kElemAxisTitle = 16,
    kElemCurve = 32,
    kElemCurveText = 64,
    kElemTitle = 128,
    kElemCaption = 256,
    kElemColorRef = 512,
    kElemPolynomial = 1024,
};

// Edit flags.
enum : int32_t {
    kEditMoveX = 0x01,
    kEditMoveY = 0x02,
    kEditDepth = 0x04,
    kEditSidesX = 0x08,
    kEditSidesY = 0x10,
    kEditMirror = 0x40,
    kEditAlways = 0x80,
};

// Edges of DiagElement::Resize.
enum : int32_t {
    kEdgeRight = 1,
    kEdgeTop = 2,
    kEdgeLeft = 4,
    kEdgeBottom = 8,
    kEdgeCtrl = 0x100,
};

// Flags of DiagElement::HitTest.
enum : uint32_t {
    kHitFromSameAxis = 0x1, // a repeated click starts at the previous axis itself
    kHitOnlyPreviousType = 0x4,
};

struct DiagElement {
    int32_t type = kElemNone;
    int32_t index = 0;
    int32_t subIndex = 0;
    int32_t editFlags = 131;

    void Init(int32_t newType, int32_t newIndex, int32_t newSubIndex);
    // The edit flags of the element's type in the diagram.
    void SetEditFlags(const Diagram& diagram);
    // The three values, then the edit flags.
    void SetElement(const Diagram& diagram, int32_t newType, int32_t newIndex, int32_t newSubIndex);
    // The code of the highest type bit with 0x100 added; 0 without a type.
    static int32_t EditCode(const DiagElement& element);
    bool Equals(const DiagElement& other) const;

    // The display name into the buffer (size -1: 30 characters), true when it is
    // not empty; diagramNumber (from 0) is shown counted from 1 unless negative.
    bool Name(const Diagram& diagram, char* buffer, int32_t size, int32_t diagramNumber) const;
    // The page rectangle of the element from the last drawing; true when it has a
    // positive width and height. A curve answers whether it is shown, a
    // polynomial whether it is drawn (no rectangle).
    bool Bounds(Diagram& diagram, DblRect& out) const;
    // False when the element does not exist or cannot be deleted.
    bool Delete(Diagram& diagram) const;
    // By (dx, dy) in page units; the step sizes align an axis with the ticks of
    // the axes it crosses. False when nothing was moved.
    bool Move(Diagram& diagram, double dx, double dy, double stepX, double stepY) const;
    // Drags the edges (kEdge* bits) by (dx, dy) in page units. False for types
    // that have no size.
    bool Resize(Diagram& diagram, int32_t edges, double dx, double dy) const;

    // The element types under the page position; the winner into `out` (when
    // given). `previous` lets repeated clicks step through overlapping axes and
    // curves.
    static int32_t HitTest(Diagram& diagram, double x, double y, DiagElement* out,
                           const DiagElement* previous, uint32_t flags);
};

// Point tests against the diagram box and the plot rectangle of the last layout.
bool IsInDiagramBox(const Diagram& diagram, double x, double y);
bool IsInPlotRect(Diagram& diagram, double x, double y);

// Adds d (page units) to the gap between an axis's labels and its title, in
// text lines for X axes and character widths for the others; false when the
// diagram has no text metrics yet.
bool MoveAxisTitle(Diagram& diagram, int32_t axisId, double d);
