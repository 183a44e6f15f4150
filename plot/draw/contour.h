// Contour levels of a curve with a z matrix, and the contour pass of the surface
// painter: lines and areas in space at each level and on up to two projection
// sheets, colour maps of the sheets and level labels.
#pragma once

#include <cstdint>
#include <string>

class Curve;
class Diagram;
class TickList;
struct ContourGrid;

// Bits of one placement in the contour option word (placement p at bit 5 p).
enum : uint16_t {
    kContourShown = 0x01,
    kContourAreas = 0x02,
    kContourLabelled = 0x04,
    kContourOverCurve = 0x08,
    kContourSteps = 0x10,
};

// Fields of ContourParams beyond those the curve record names.
enum : int32_t {
    kContourInterpolationOffset = 2,
    kContourFormatOffset = 4,
    kContourFormatSize = 64,
    kContourColorModeOffset = 68,
    kContourLevelModeOffset = 74,
    kContourLevelCountOffset = 76,
    kContourLabelPositionOffset = 78,
    kContourLabelColorOffset = 80,
    kContourLabelSizeOffset = 82,
    kContourValuesOffset = 294,
    kContourValueCount = 20,
};

// Item n (counted cyclically) of a label format list whose items are separated
// by "%|".
std::string LabelFormatItem(const char* list, int32_t n);

// The levels of the curve's contours in z-axis units (decades on a logarithmic
// axis), labelled entries flagged. False when the curve has no z axis, or when
// its z axis or its z values have no spread on which a level could lie (a
// constant surface); an empty list is no failure.
bool ContourLevels(Diagram& diagram, TickList& levels, const Curve& curve);

// The contour pass over a grid whose x are page x (x W + x0), y the depth in
// page units (y D in a 3-D diagram, y B in a contour diagram) and z fractions of
// the z axis. Pass 1 draws the shown placements under the curve, pass 2 those
// over it. Colour-coded contours and maps take their colours from the curve's
// colour path at the level's fraction of the z axis. Returns the number of
// levels at which the line limit was reached.
int32_t DrawContours(Diagram& diagram, const ContourGrid& grid, const TickList& levels,
                     int32_t pass, Curve& curve);

// The colour-filled map of a projection sheet at page height `sheet` (ignored in
// a contour diagram). With `levels`, colour steps: each value becomes the middle
// of its band between two levels (as fractions of the curve's z axis).
void FillColourMap(Diagram& diagram, const ContourGrid& grid, double sheet, const TickList* levels,
                   const Curve& curve);
