// The curve painters of the diagram types, for code that installs or removes
// one without needing the diagram itself (the painters' own set-up, tests).
#pragma once

#include <cstdint>

class Curve;
class Diagram;

// Draws one curve of a diagram; option comes from Diagram::Draw.
using DiagramCurvePainter = void (*)(Diagram& diagram, Curve& curve, int32_t option);

// Installs the painter of a diagram type (null: that type draws its curves as
// nothing). Types other than 3-D and contour share the 2-D slot.
void SetDiagramCurvePainter(int32_t type, DiagramCurvePainter painter);
