// Diagrams built by tests that do not need the whole diagram: a new diagram, its
// axes and curves added, its place on the page. The built diagram's parts are
// reached through CurvesOf, AxesOf, ScalingOf and SettingsOf; the diagram itself
// is made and owned through plot/model/diagram_ptr.h.
#pragma once

#include "plot/model/diagram_ptr.h"

#include <cstdint>

class Arry;
class Axis;
class Curve;
class Diagram;
struct AxisDesc;
struct AxisDescEx;

// The diagram's own adding calls (Diagram::AddAxisFromDesc and so on).
Axis* AddAxisFromDesc(Diagram& diagram, const AxisDesc& desc);
Axis* AddAxisFromDescEx(Diagram& diagram, const AxisDescEx& desc);
Axis* AddAxisNamed(Diagram& diagram, int32_t kind, int32_t group, const char* name,
                   double position);
Curve* AddCurveFromArrays(Diagram& diagram, Arry* x, Arry* y, Arry* z, int32_t groupMask,
                          bool adopt, bool useTemplate);

// The diagram's lower left corner and size on the page (Diagram::SetOrigin and
// Diagram::SetSize).
void SetDiagramOrigin(Diagram& diagram, double x, double y);
void SetDiagramSize(Diagram& diagram, double width, double height, double depth);
// The curve template made from curve n (Diagram::MakeTemplateFromCurve).
bool MakeTemplateFromCurve(Diagram& diagram, int32_t n);
